#!/usr/bin/env python3
"""Cut the instrument's embedded percussion samples from freely licensed recordings.

Writes the 61 WAV files of resources/, resources/NOTICE and resources/SAMPLES.md
from four Debian packages (paths below):

  fluid-soundfont-gm                    FluidR3_GM.sf2            MIT
  musescore-general-soundfont-lossless  MuseScore_General_Full.sf2
                                        (drumline samples CC0, cymbal samples MIT)
  sonic-pi-samples                      samples/*.flac            CC0
  csound-soundfont                      sf_GMbank.sf2             public domain

Only the Python 3 standard library and the `sox` program are used.  Run from
anywhere:  python3 tools/make_samples.py [--out DIR]

How a file is made
  1. Source: a SoundFont key is rendered as a synthesizer would play it at a
     fixed velocity: the zone's own root key (overridingRootKey, not the
     header's originalPitch), its coarse/fine tune and sample pitch correction
     (detunes under 10 cents are dropped; they would only cost a resampling
     pass), its low-pass filter (2-pole, Q 0.707) and its volume envelope
     (delay/attack/hold/decay/sustain; the note is held, so no release).
     Linked stereo pairs are found by zone pan -500/+500 or the "(L)"/"(R)"
     name suffix because sampleLink is unset in these fonts; a key that plays
     one mono sample twice gives that sample once.  MuseScore drumline
     samples and sonic-pi files are used as recorded.  Pitch shifts and rate
     changes go through `sox rate -v` on 32-bit float raw data, so sox never
     dithers.
  2. Layers are normalised to their own peak, scaled by their gain in dB and
     summed.  A mono layer in a stereo file gets a slight constant-power pan
     plus two quiet (-20 dB) early reflections at different delays per
     channel, which gives a small real stereo image; a stereo source feeding a
     mono file is averaged.
  3. A 2nd-order 20 Hz high-pass removes DC.  Leading silence is cut 1 ms
     before the first sample above -40 dB (relative to the peak), with a fade
     in over that millisecond; a source that starts on the hit (its first
     millisecond within 30 dB of the peak) gets silence before the hit
     instead, so no fade lies on the attack.  The tail ends where the 5 ms
     peak envelope last exceeds -50 dB, capped at the file's maximum length,
     with a short raised-cosine fade.  Every sound but the loops, whistles and scrapes
     must have died away by its end: 100 ms before the last sample its 20 ms
     level is at least 24 dB (cymbals 20 dB) below its loudest 20 ms.  Where
     the source or the cap stops it earlier, a fade falling evenly in dB to
     -60 dB takes over, lengthened until the rule holds.
  4. Level: every file is brought to the same loudness, -21 LUFS measured as
     the engine plays it: K-weighted (ITU-R BS.1770 pre-filter and RLB
     high-pass at the file's rate), the 400 ms after the onset, no gating,
     channel powers summed and a mono file counted on both channels.  The
     peak stays at or below -1 dBFS; a file whose first transient stops it
     more than 2.5 dB short gets that transient limited (6 dB at most),
     until it is 2 dB short.
     Any instrument chosen from the menu thus plays at the factory kit's
     level.
  5. The float signal is rounded to 16-bit without dither and written by
     hand: RIFF/WAVE, a 16-byte "fmt " chunk (format tag 1) and "data", RIFF
     size = file length - 8, no LIST chunk.  hh.wav also carries a 28-byte
     "JUNK" chunk before "fmt " and agogo1.wav an "iXML" chunk after "data",
     so the loader meets both layouts in the factory files.

The two loops (triloop, caloop) are sequenced from single hits on a 100 BPM
sixteenth grid, two beats long; their tails wrap to the start so they repeat
seamlessly, and only 1 ms of fade in and 5 ms of fade out mark the seam.

Source choices that are not obvious: the FluidR3 key 60 sample is the higher
of its two bongos, so it feeds bongoh (high) and key 61 feeds bongol (low);
the tamborim is the small "spock" drum of the MuseScore tenor set.  No
packaged recording is a pandeiro, a cajon or a moving cuica: the pandeiros
lay the one tambourine recording (jingles) over hand strokes on a skin
(sonic-pi's tabla strokes: open bass tones, slaps, a muted stroke), the
open bass tones damped like a frame drum; the cajons are built from a box's dry low body,
a hand stroke and snare wires (see box_body); the cuicas are the FluidR3
recordings with a pitch sweep played over them.  The pandeiro bass strokes
are played with their tabla glide taken out (see hold_pitch).  The FluidR3
agogo recordings stop (faded by their maker) while the bell still rings:
their strongest partials carry the ring on (see ring_on).

Everything is deterministic: the same packages give byte-identical files
(no time stamps, no randomness, no dither).

The script ends with a check of every written file (its own parse of the
RIFF chunks plus `sox --i`): format, length, peak, loudness within 4 dB of
the factory kit's median, the ending rule and the total size (under 8 MiB);
it exits non-zero on any problem.  It writes SAMPLES.md beside the WAVs
(each file's source, processing, loudness, peak and end drop) and prints a
table with the DC offset and the share of energy below 200 Hz and above
4 kHz as a rough spectral sanity check.
"""

import argparse
import array
import math
import os
import re
import struct
import subprocess
import sys

FLUID_SF2 = '/usr/share/sounds/sf2/FluidR3_GM.sf2'
MUSE_SF2 = '/usr/share/sounds/sf2/MuseScore_General_Full.sf2'
CSOUND_SF2 = '/usr/share/sounds/sf2/sf_GMbank.sf2'
SONICPI_DIR = '/usr/share/sonic-pi/samples'
COPYRIGHT = '/usr/share/doc/{}/copyright'

RATE = 44100
PEAK_DBFS = -1.0
FACTORY_KIT = ('surdo', 'bdrum', 'tamborim', 'panlow', 'panhi', 'shaker',
               'cuica1', 'cuica2')
VELOCITY = 100

# Loudness as the engine plays a sample: K-weighted, the first 400 ms after
# the onset (the first sample above -40 dB of the peak), no gating, channel
# powers summed and a mono file counted on both channels.
LOUDNESS_WINDOW = 0.400
ONSET_DB = -40.0
# Every file is levelled to this loudness, so a menu choice keeps the level.
# A file whose peak stops it more than half a dB beyond LIMIT_SHORTFALL_DB
# short has its first transient limited (by MAX_LIMIT_DB at most) until it
# is LIMIT_SHORTFALL_DB short, instead of staying quiet.
TARGET_LOUDNESS = -21.0
LIMIT_SHORTFALL_DB = 2.0
MAX_LIMIT_DB = 6.0
LOUDNESS_TOLERANCE_DB = 4.0
# The loudest 100 ms, K-weighted as above, is how loud a hit sounds at its
# peak; every file stays within LOUDNESS_TOLERANCE_DB of the factory kit's
# median on it too, and the sustained sounds, levelled on both measures,
# within SUSTAINED_TOLERANCE_DB on each.
SHORT_WINDOW = 0.100
SUSTAINED = ('crash', 'openh')
SUSTAINED_TOLERANCE_DB = 3.0
# A fade-in may only shape a lead-in this far below the peak; louder, it
# would lie on the hit itself.
LEAD_IN_DB = -30.0
# How a sound must end: 100 ms before its last sample the 20 ms window is at
# least this far below its loudest 20 ms.  Cymbals ring in a wash that a
# listener hears as a fade already, so they get a little less.
END_WINDOW = 0.020
END_LEAD = 0.100
END_DROP_DB = 24.0
CYMBAL_END_DROP_DB = 20.0
CYMBALS = ('crash', 'openh', 'hh', 'hhhigh', 'hhixexa', 'hhbaiao', 'prato')
# Loops, whistles and scrapes stop as they are: their end is part of the sound.
ENDS_AS_RECORDED = ('triloop', 'caloop', 'apito', 'apito2', 'reco', 'guiro', 'cowguiro')
MAX_TOTAL_BYTES = 8 * 1024 * 1024


def db_to_gain(db):
    return 10.0 ** (db / 20.0)


def gain_to_db(g):
    return 20.0 * math.log10(g) if g > 0 else -999.0


# ---------------------------------------------------------------- SoundFont 2

GEN_START, GEN_END, GEN_START_COARSE, GEN_END_COARSE = 0, 1, 4, 12
GEN_FILTER_FC, GEN_PAN = 8, 17
GEN_ENV_DELAY, GEN_ENV_ATTACK, GEN_ENV_HOLD, GEN_ENV_DECAY, GEN_ENV_SUSTAIN = 33, 34, 35, 36, 37
GEN_INSTRUMENT, GEN_KEY_RANGE, GEN_VEL_RANGE = 41, 43, 44
GEN_COARSE_TUNE, GEN_FINE_TUNE, GEN_SAMPLE_ID = 51, 52, 53
GEN_SCALE_TUNING, GEN_ROOT_KEY = 56, 58
# Generators that only select zones; every other preset value is an offset.
PRESET_SELECTORS = (GEN_INSTRUMENT, GEN_KEY_RANGE, GEN_VEL_RANGE)


def _records(data, fmt):
    size = struct.calcsize(fmt)
    return [struct.unpack_from(fmt, data, i) for i in range(0, len(data) - size + 1, size)]


def _cstr(raw):
    return raw.split(b'\0', 1)[0].decode('latin-1')


class SoundFont:
    """Just enough of a RIFF/sfbk reader to find and render drum zones."""

    def __init__(self, path):
        self.path = path
        self.file = open(path, 'rb')
        riff, size, form = struct.unpack('<4sI4s', self.file.read(12))
        if riff != b'RIFF' or form != b'sfbk':
            raise ValueError(path + ' is not a SoundFont 2 file')
        self.chunks = {}
        self._walk(12, 8 + size)
        pdta = {name: self._read_chunk(name) for name in
                (b'phdr', b'pbag', b'pgen', b'inst', b'ibag', b'igen', b'shdr')}
        self.presets = _records(pdta[b'phdr'], '<20sHHHIII')
        self.pbag = _records(pdta[b'pbag'], '<HH')
        self.pgen = _records(pdta[b'pgen'], '<HH')
        self.insts = _records(pdta[b'inst'], '<20sH')
        self.ibag = _records(pdta[b'ibag'], '<HH')
        self.igen = _records(pdta[b'igen'], '<HH')
        self.samples = _records(pdta[b'shdr'], '<20sIIIIIBbHH')
        self.smpl_offset = self.chunks[b'smpl'][0]

    def _walk(self, pos, end):
        while pos + 8 <= end:
            self.file.seek(pos)
            cid, size = struct.unpack('<4sI', self.file.read(8))
            if cid == b'LIST':
                self._walk(pos + 12, pos + 8 + size)
            else:
                self.chunks[cid] = (pos + 8, size)
            pos += 8 + size + (size & 1)  # odd chunks carry a pad byte

    def _read_chunk(self, name):
        offset, size = self.chunks[name]
        self.file.seek(offset)
        return self.file.read(size)

    @staticmethod
    def _zones(bags, gens, first, last, terminal):
        zones = []
        for b in range(first, last):
            zone = {}
            for oper, amount in gens[bags[b][0]:bags[b + 1][0]]:
                zone[oper] = amount
            zones.append(zone)
        global_zone = {}
        if zones and terminal not in zones[0]:
            global_zone = zones.pop(0)
        return global_zone, zones

    @staticmethod
    def _in_range(zone, gen, value):
        if gen not in zone:
            return True
        amount = zone[gen]
        return (amount & 0xFF) <= value <= (amount >> 8)

    @staticmethod
    def _signed(amount):
        return amount - 0x10000 if amount >= 0x8000 else amount

    def preset_name(self, bank, program):
        return _cstr(self._preset(bank, program)[0])

    def _preset(self, bank, program):
        for p in self.presets[:-1]:
            if p[1] == program and p[2] == bank:
                return p
        raise KeyError('no preset %d:%d in %s' % (bank, program, self.path))

    def key_zones(self, bank, program, key, velocity=VELOCITY):
        """(sample index, merged signed generators) for every zone sounding key."""
        index = self.presets.index(self._preset(bank, program))
        pglobal, pzones = self._zones(self.pbag, self.pgen, self.presets[index][3],
                                      self.presets[index + 1][3], GEN_INSTRUMENT)
        out = []
        for pz in pzones:
            pzone = dict(pglobal)
            pzone.update(pz)
            if not (self._in_range(pzone, GEN_KEY_RANGE, key)
                    and self._in_range(pzone, GEN_VEL_RANGE, velocity)):
                continue
            inst = pz[GEN_INSTRUMENT]
            iglobal, izones = self._zones(self.ibag, self.igen, self.insts[inst][1],
                                          self.insts[inst + 1][1], GEN_SAMPLE_ID)
            for iz in izones:
                izone = dict(iglobal)
                izone.update(iz)
                if not (self._in_range(izone, GEN_KEY_RANGE, key)
                        and self._in_range(izone, GEN_VEL_RANGE, velocity)):
                    continue
                merged = {g: self._signed(v) for g, v in izone.items()
                          if g not in (GEN_KEY_RANGE, GEN_VEL_RANGE)}
                merged[GEN_SAMPLE_ID] = izone[GEN_SAMPLE_ID]
                for g, v in pzone.items():
                    if g not in PRESET_SELECTORS:
                        merged[g] = merged.get(g, 0) + self._signed(v)
                out.append((izone[GEN_SAMPLE_ID], merged))
        return out

    def sample_index(self, name):
        found = [i for i, s in enumerate(self.samples[:-1]) if _cstr(s[0]) == name]
        if len(found) != 1:
            raise KeyError('%d samples named %r in %s' % (len(found), name, self.path))
        return found[0]

    def sample_name(self, index):
        return _cstr(self.samples[index][0])

    def sample_rate(self, index):
        return self.samples[index][5]

    def read(self, index, start_offset=0, end_offset=0):
        hdr = self.samples[index]
        start, end = hdr[1] + start_offset, hdr[2] + end_offset
        self.file.seek(self.smpl_offset + 2 * start)
        pcm = array.array('h')
        pcm.frombytes(self.file.read(2 * (end - start)))
        if sys.byteorder == 'big':
            pcm.byteswap()
        return [v / 32768.0 for v in pcm]


# --------------------------------------------------------------------- DSP

def sox_resample(x, in_rate, out_rate):
    """Band-limited rate change through sox on float data (never dithered)."""
    peak = max(1e-9, max(abs(v) for v in x))
    scale = 0.5 / peak  # sox clips float data at full scale
    raw = array.array('f', (v * scale for v in x))
    if sys.byteorder == 'big':
        raw.byteswap()
    fmt = ['-t', 'raw', '-e', 'floating-point', '-b', '32', '-L', '-c', '1']
    cmd = (['sox', '-D', '-V1'] + fmt + ['-r', '%.6f' % in_rate, '-']
           + fmt + ['-r', str(out_rate), '-', 'rate', '-v', str(out_rate)])
    out = subprocess.run(cmd, input=raw.tobytes(), stdout=subprocess.PIPE, check=True).stdout
    y = array.array('f')
    y.frombytes(out)
    if sys.byteorder == 'big':
        y.byteswap()
    return [v / scale for v in y]


def sox_decode(path):
    fmt = ['-t', 'raw', '-e', 'floating-point', '-b', '32', '-L']
    info = subprocess.run(['sox', '--i', '-r', path], stdout=subprocess.PIPE,
                          check=True, text=True).stdout
    chans = int(subprocess.run(['sox', '--i', '-c', path], stdout=subprocess.PIPE,
                               check=True, text=True).stdout)
    out = subprocess.run(['sox', '-D', '-V1', path] + fmt + ['-'],
                         stdout=subprocess.PIPE, check=True).stdout
    y = array.array('f')
    y.frombytes(out)
    if sys.byteorder == 'big':
        y.byteswap()
    return [list(y[c::chans]) for c in range(chans)], int(float(info))


def biquad(x, b0, b1, b2, a1, a2):
    y = [0.0] * len(x)
    x1 = x2 = y1 = y2 = 0.0
    for i, v in enumerate(x):
        out = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1, y2, y1 = x1, v, y1, out
        y[i] = out
    return y


def rbj(kind, freq, rate, q=0.7071067811865476):
    """Normalised biquad coefficients (b0, b1, b2, a1, a2), audio-EQ cookbook."""
    w0 = 2.0 * math.pi * freq / rate
    cw, alpha = math.cos(w0), math.sin(w0) / (2.0 * q)
    if kind == 'lowpass':
        b = [(1 - cw) / 2, 1 - cw, (1 - cw) / 2]
        a = [1 + alpha, -2 * cw, 1 - alpha]
    elif kind == 'highpass':
        b = [(1 + cw) / 2, -(1 + cw), (1 + cw) / 2]
        a = [1 + alpha, -2 * cw, 1 - alpha]
    else:
        raise ValueError(kind)
    return (b[0] / a[0], b[1] / a[0], b[2] / a[0], a[1] / a[0], a[2] / a[0])


def k_weight(x, rate):
    """ITU-R BS.1770 K-weighting at any rate.

    Both stages are designed from their analogue prototypes (the form of
    Brecht De Man's derivation), which gives the standard's own 48 kHz
    coefficients exactly: b = 1.53512486, -2.69169619, 1.19839281;
    a = -1.69065929, 0.73248077 for the shelf, and a = -1.99004745,
    0.99007225 with b = 1, -2, 1 for the high-pass.
    """
    k = math.tan(math.pi * 1681.974450955533 / rate)
    q = 0.7071752369554196
    vh = 10.0 ** (3.999843853973347 / 20.0)
    vb = vh ** 0.4996667741545416
    a0 = 1.0 + k / q + k * k
    x = biquad(x, (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
               2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0)
    k = math.tan(math.pi * 38.13547087602444 / rate)
    q = 0.5003270373238773
    a0 = 1.0 + k / q + k * k
    return biquad(x, 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0)


def timecents(value):
    return 2.0 ** (value / 1200.0)


def volume_envelope(n, rate, gens):
    """Held-note SF2 volume envelope: linear attack, then a dB-linear decay."""
    delay = timecents(gens.get(GEN_ENV_DELAY, -12000)) * rate
    attack = timecents(gens.get(GEN_ENV_ATTACK, -12000)) * rate
    hold = timecents(gens.get(GEN_ENV_HOLD, -12000)) * rate
    decay = timecents(gens.get(GEN_ENV_DECAY, -12000)) * rate
    sustain_db = min(max(gens.get(GEN_ENV_SUSTAIN, 0), 0), 1440) / 10.0
    env = [0.0] * n
    for i in range(n):
        t = i - delay
        if t < 0:
            continue
        if t < attack:
            env[i] = t / attack
            continue
        t -= attack + hold
        if t <= 0:
            env[i] = 1.0
            continue
        att_db = min(100.0 * t / decay, sustain_db)
        env[i] = 0.0 if att_db >= 100.0 else db_to_gain(-att_db)
    return env


def peak(chans):
    return max(max(abs(v) for v in c) for c in chans if c)


def scaled(chans, g):
    return [[v * g for v in c] for c in chans]


# --------------------------------------------------------------- sources

class Sound:
    """Float channels at RATE plus the credit lines of what went into them."""

    def __init__(self, chans, credits):
        self.chans = chans
        self.credits = credits

    @property
    def length(self):
        return max(len(c) for c in self.chans)


_fonts = {}


def font(path):
    if path not in _fonts:
        _fonts[path] = SoundFont(path)
    return _fonts[path]


def pitch_shift(x, rate, semitones):
    ratio = 2.0 ** (semitones / 12.0)
    if abs(semitones) < 0.1 and rate == RATE:
        return x
    return sox_resample(x, rate * ratio, RATE)


def onset_index(chans, threshold_db):
    """The first sample of any channel above threshold_db of the peak (the length when none is)."""
    limit = peak(chans) * db_to_gain(threshold_db)
    return min(next((i for i, v in enumerate(c) if abs(v) > limit), len(c)) for c in chans)


def trim_onset(x, threshold_db=-50.0):
    """Drop a source's own leading silence so layers line up on their attacks."""
    chans = x if isinstance(x[0], list) else [x]
    first = max(0, onset_index(chans, threshold_db) - int(0.001 * RATE))
    return [c[first:] for c in chans]


# The drum kits read from General MIDI SoundFonts: (package, file, licence).
GM_FONTS = {
    FLUID_SF2: ('fluid-soundfont-gm', 'FluidR3_GM.sf2', None),
    CSOUND_SF2: ('csound-soundfont', 'sf_GMbank.sf2', 'public domain'),
}


def gm_drum(path, key, program=0, shift=0.0, filtered=True):
    """A drum key of a GM SoundFont as the synth plays it (stereo when the key is a pair).

    filtered=False leaves out the zone's low-pass: the sf_GMbank quinto
    zones close it at 1.8 kHz, which dulls the very crack a slap is for.
    """
    sf = font(path)
    zones = sf.key_zones(128, program, key)
    seen, picked = set(), []
    for sid, gens in zones:
        if sid not in seen:  # keys playing one mono sample twice: take one zone
            seen.add(sid)
            picked.append((sid, gens))
    if len(picked) > 2 or not picked:
        raise ValueError('key %d of program %d has %d samples' % (key, program, len(picked)))
    if len(picked) == 2:
        def side(item):
            sid, gens = item
            name = sf.sample_name(sid)
            if name.rstrip().endswith('(L)') or gens.get(GEN_PAN, 0) < 0:
                return 0
            return 1
        picked.sort(key=side)
        if [side(p) for p in picked] != [0, 1]:
            raise ValueError('key %d: cannot tell left from right' % key)
    chans = []
    for sid, gens in picked:
        hdr = sf.samples[sid]
        x = sf.read(sid, gens.get(GEN_START, 0) + 32768 * gens.get(GEN_START_COARSE, 0),
                    gens.get(GEN_END, 0) + 32768 * gens.get(GEN_END_COARSE, 0))
        root = gens.get(GEN_ROOT_KEY, -1)
        if root < 0:
            root = hdr[6]
        semis = ((key - root) * gens.get(GEN_SCALE_TUNING, 100) / 100.0
                 + gens.get(GEN_COARSE_TUNE, 0)
                 + (gens.get(GEN_FINE_TUNE, 0) + hdr[7]) / 100.0)
        if abs(semis) < 0.1:
            semis = 0.0
        x = pitch_shift(x, hdr[5], semis + shift)
        fc = gens.get(GEN_FILTER_FC, 13500)
        if fc < 13500 and filtered:
            hz = 8.176 * 2.0 ** (fc / 1200.0)
            if hz < 0.45 * RATE:
                x = biquad(x, *rbj('lowpass', hz, RATE))
        env = volume_envelope(len(x), RATE, gens)
        chans.append([v * e for v, e in zip(x, env)])
    package, filename, licence = GM_FONTS[path]
    names = ' + '.join("'%s'" % sf.sample_name(sid).strip() for sid, _ in picked)
    what = '%s: %s, drum bank 128 preset %d "%s", key %d (sample %s%s)' % (
        package, filename, program, sf.preset_name(128, program), key, names,
        ', ' + licence if licence else '')
    if shift:
        what += ', transposed %+g semitones' % shift
    if not filtered:
        what += ', without the zone\'s low-pass'
    return Sound(trim_onset(chans), [what])


def fluid(key, program=0, shift=0.0):
    return gm_drum(FLUID_SF2, key, program, shift)


def csound(key, shift=0.0, filtered=True):
    return gm_drum(CSOUND_SF2, key, 0, shift, filtered)


def muse(name, shift=0.0):
    sf = font(MUSE_SF2)
    sid = sf.sample_index(name)
    x = pitch_shift(sf.read(sid), sf.sample_rate(sid), shift)
    licence = 'MIT, Copyright 2016 Michael Schorsch' if re.match(r'\d\d_\d\d_', name) else \
        'CC0, MuseScore Drumline by S. Christian Collins and Amir Oosman'
    what = 'musescore-general-soundfont-lossless: MuseScore_General_Full.sf2, sample \'%s\' (%s)' % (
        name, licence)
    if shift:
        what += ', transposed %+g semitones' % shift
    return Sound(trim_onset([x]), [what])


def sonicpi(name, shift=0.0):
    chans, rate = sox_decode(os.path.join(SONICPI_DIR, name + '.flac'))
    chans = [pitch_shift(c, rate, shift) for c in chans]
    what = 'sonic-pi-samples: samples/%s.flac (CC0)' % name
    if shift:
        what += ', transposed %+g semitones' % shift
    return Sound(trim_onset(chans), [what])


def read_at_speed(x, step):
    """Read x from sample 1 on, moving by step(position, output index) samples
    each output sample, with cubic (Catmull-Rom) interpolation in between."""
    out, pos, i = [], 1.0, 0
    while pos < len(x) - 2:
        k = int(pos)
        f = pos - k
        p0, p1, p2, p3 = x[k - 1], x[k], x[k + 1], x[k + 2]
        out.append(p1 + 0.5 * f * (p2 - p0 + f * (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3
                                                  + f * (3.0 * (p1 - p2) + p3 - p0))))
        pos += step(pos, i)
        i += 1
    return out


def varispeed(x, bend):
    """Play x at a speed that follows bend, a list of (seconds, semitones) points.

    Between points the offset moves along a half cosine; after the last it
    holds.
    """
    def offset(t):
        if t <= bend[0][0]:
            return bend[0][1]
        for (t0, s0), (t1, s1) in zip(bend, bend[1:]):
            if t < t1:
                u = (t - t0) / (t1 - t0)
                return s0 + (s1 - s0) * 0.5 * (1.0 - math.cos(math.pi * u))
        return bend[-1][1]

    return read_at_speed(x, lambda pos, i: 2.0 ** (offset(i / RATE) / 12.0))


def shape(sound, lowpass=None, highpass=None, damp=None, bend=None):
    """Filter, damp or bend a source; the credit lines say what was done.

    damp (seconds, dB per second): from that moment the sound dies at that
    rate, as a hand laid on the head stops it ringing.
    """
    chans, done = sound.chans, []
    if bend:
        chans = [varispeed(c, bend) for c in chans]
        done.append('pitch bent %s' % ', '.join('%+g st at %g ms' % (st, t * 1000) for t, st in bend))
    if highpass:
        chans = [biquad(c, *rbj('highpass', highpass, RATE)) for c in chans]
        done.append('high-passed at %g Hz' % highpass)
    if lowpass:
        chans = [biquad(c, *rbj('lowpass', lowpass, RATE)) for c in chans]
        done.append('low-passed at %g Hz' % lowpass)
    if damp:
        start, rate_db = damp
        first = int(start * RATE)
        chans = [c[:first] + [v * db_to_gain(-rate_db * (i + 1) / RATE) for i, v in enumerate(c[first:])]
                 for c in chans]
        done.append('damped from %g ms at %g dB/s' % (start * 1000, rate_db))
    # A source that stops abruptly gets 5 ms of fade so a layer never clicks.
    chans = [list(c) for c in chans]
    raised_cosine_fade(chans, int(0.005 * RATE))
    return Sound(chans, [line + ', ' + ', '.join(done) for line in sound.credits] if done else sound.credits)


# ------------------------------------------------------ rings and pitch

def fft(re_, im=None):
    """Iterative radix-2 FFT of a power-of-two length; returns (re, im)."""
    n = len(re_)
    re_, im = list(re_), list(im) if im is not None else [0.0] * n
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            re_[i], re_[j] = re_[j], re_[i]
            im[i], im[j] = im[j], im[i]
    size = 2
    while size <= n:
        half = size // 2
        step = -2.0 * math.pi / size
        tw = [(math.cos(step * k), math.sin(step * k)) for k in range(half)]
        for start in range(0, n, size):
            for k in range(half):
                wr, wi = tw[k]
                a, b = start + k, start + k + half
                tr = re_[b] * wr - im[b] * wi
                ti = re_[b] * wi + im[b] * wr
                re_[b], im[b] = re_[a] - tr, im[a] - ti
                re_[a] += tr
                im[a] += ti
        size *= 2
    return re_, im


def hann(n):
    return [0.5 - 0.5 * math.cos(2.0 * math.pi * (i + 0.5) / n) for i in range(n)]


def spectrum_peaks(x, lo, hi, count, pad=1 << 15):
    """The count strongest spectral peaks of x between lo and hi Hz: (Hz, linear magnitude).

    Hann window, zero padding and a parabola through the log magnitudes
    around each maximum place a peak to a fraction of a bin.
    """
    w = hann(len(x))
    re_, im = fft([v * g for v, g in zip(x, w)] + [0.0] * (pad - len(x)))
    mag = [math.hypot(a, b) + 1e-30 for a, b in zip(re_[:pad // 2], im[:pad // 2])]
    bin_hz = RATE / pad
    # Peaks inside the window's main lobe or its first side lobes belong to
    # the stronger partial next to them.
    lobe = max(2, int(3.0 * pad / len(x)))
    found = []
    for k in range(max(1, int(lo / bin_hz)), min(pad // 2 - 1, int(hi / bin_hz))):
        if mag[k] >= mag[k - 1] and mag[k] > mag[k + 1]:
            a, b, c = (math.log(mag[k - 1]), math.log(mag[k]), math.log(mag[k + 1]))
            shift = 0.5 * (a - c) / (a - 2.0 * b + c) if a - 2.0 * b + c < 0 else 0.0
            found.append(((k + shift) * bin_hz, mag[k], k))
    found.sort(key=lambda f: -f[1])
    kept = []
    for hz, m, k in found:
        if all(abs(k - k2) > lobe for _, _, k2 in kept):
            kept.append((hz, m, k))
        if len(kept) == count:
            break
    return [(hz, m) for hz, m, _ in kept]


def tone_level(x, hz):
    """Magnitude of x at one frequency, Hann-windowed."""
    w = hann(len(x))
    step = 2.0 * math.pi * hz / RATE
    re_ = im = 0.0
    for i, (v, g) in enumerate(zip(x, w)):
        re_ += v * g * math.cos(step * i)
        im -= v * g * math.sin(step * i)
    return math.hypot(re_, im)


def solve(a, b):
    """Gaussian elimination with partial pivoting for a small dense system."""
    n = len(b)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for col in range(n):
        piv = max(range(col, n), key=lambda r: abs(m[r][col]))
        m[col], m[piv] = m[piv], m[col]
        if abs(m[col][col]) < 1e-18:
            continue
        for r in range(col + 1, n):
            f = m[r][col] / m[col][col]
            if f:
                for c in range(col, n + 1):
                    m[r][c] -= f * m[col][c]
    out = [0.0] * n
    for r in range(n - 1, -1, -1):
        if abs(m[r][r]) < 1e-18:
            continue
        out[r] = (m[r][n] - sum(m[r][c] * out[c] for c in range(r + 1, n))) / m[r][r]
    return out


RING_PARTIALS = 10
RING_FRAME = 0.030
RING_CROSSFADE = 0.040


class Bell:
    """How a modelled ring departs from the recording it was measured on.

    join: seconds where the model takes over (crossfaded over RING_CROSSFADE);
      None joins at the end of the fitting span.  Joined early, right after
      the stick's strike, the bell's own partials are the model's.
    stretch: each partial's ratio to the strongest is raised to this power; a
      bell's shape and wall set these ratios, so two bells of one pitch still
      differ.
    decay: the measured decay rates times this (a thicker or thinner wall).
    beat_hz, beat_share: the strongest partial is a pair of modes beat_hz
      apart, the weaker holding beat_share of its amplitude, as in a bell that
      is not perfectly round; the ring then swells and fades as it dies.
    hand_db: dB per second more on every partial from the join on: the hand
      on the bell's handle damps it.
    """

    def __init__(self, join=None, stretch=1.0, decay=1.0, beat_hz=0.0, beat_share=0.0, hand_db=0.0):
        self.join, self.stretch, self.decay = join, stretch, decay
        self.beat_hz, self.beat_share, self.hand_db = beat_hz, beat_share, hand_db

    def describe(self):
        parts = []
        if self.stretch != 1.0:
            parts.append('partial ratios to the power %g' % self.stretch)
        if self.decay != 1.0:
            parts.append('decay rates x%g' % self.decay)
        if self.beat_hz:
            parts.append('strongest partial beating at %g Hz' % self.beat_hz)
        if self.hand_db:
            parts.append('hand damping %g dB/s' % self.hand_db)
        return ', '.join(parts)


RECORDED_BELL = Bell()


def ring_on(sound, fit_from, fit_to, until, bell=RECORDED_BELL):
    """Let a bell ring on past the end of its recording.

    A one-shot recording that stops (or was faded by its maker) while the
    bell still rings is continued from its own strongest partials: over
    fit_from..fit_to seconds, where the recording still rings freely, each
    partial's frequency, decay rate, level and phase are measured, and the
    partials are played on from there, crossfaded in over RING_CROSSFADE
    from bell.join (by default the end of that span), so the decay carries
    on at the rate it had until the sound has died away (at most `until`
    seconds long).  bell says how the played ring departs from the measured
    one.
    """
    a, b = int(fit_from * RATE), int(fit_to * RATE)
    mono = to_layout(sound, 1)[0]
    span = mono[a:b]
    partials = spectrum_peaks(span, 150.0, 12000.0, RING_PARTIALS)
    strongest = partials[0][1]
    partials = [p for p in partials if p[1] > strongest * db_to_gain(-40.0)]
    frame, hop = int(RING_FRAME * RATE), int(RING_FRAME * RATE / 3)
    starts = list(range(a, b - frame + 1, hop))
    rates = []
    for hz, _ in partials:
        ts = [(s + frame / 2 - a) / RATE for s in starts]
        ls = [gain_to_db(tone_level(mono[s:s + frame], hz) + 1e-12) for s in starts]
        mt, ml = sum(ts) / len(ts), sum(ls) / len(ls)
        slope = (sum((t - mt) * (l - ml) for t, l in zip(ts, ls))
                 / sum((t - mt) ** 2 for t in ts))
        # A partial that does not fall over the span is beating with a
        # neighbour; played on without decay it would never end.
        rates.append(max(-slope, 3.0))
    # Amplitude and phase of every partial in every channel, jointly by
    # least squares, so close partials do not steal from each other.
    n = b - a
    basis = []
    for (hz, _), rate_db in zip(partials, rates):
        w = 2.0 * math.pi * hz / RATE
        d = db_to_gain(-rate_db / RATE)
        env = [d ** i for i in range(n)]
        basis.append([e * math.cos(w * (a + i)) for i, e in enumerate(env)])
        basis.append([e * math.sin(w * (a + i)) for i, e in enumerate(env)])
    gram = [[sum(p * q for p, q in zip(u, v)) for v in basis] for u in basis]
    total = int(until * RATE)
    fade = int(RING_CROSSFADE * RATE)
    x0 = b - fade if bell.join is None else int(bell.join * RATE)
    # The played partials keep the measured phase in the middle of the
    # crossfade, so a retuned partial joins its recording without a notch.
    mid = x0 + fade // 2
    top = partials[0][0]
    played = []
    for k, ((hz, _), rate_db) in enumerate(zip(partials, rates)):
        w = 2.0 * math.pi * hz / RATE
        w_played = 2.0 * math.pi * top * (hz / top) ** bell.stretch / RATE
        d_measured = db_to_gain(-rate_db / RATE)
        d = db_to_gain(-(rate_db * bell.decay + bell.hand_db) / RATE)
        # Each partial is one mode, or for the strongest with a beat, two
        # modes split evenly around it.
        if k == 0 and bell.beat_hz:
            half = math.pi * bell.beat_hz / RATE
            modes = [(w_played + half, 1.0 - bell.beat_share), (w_played - half, bell.beat_share)]
        else:
            modes = [(w_played, 1.0)]
        played.append((w, d_measured, d, modes))
    out = []
    for c in sound.chans:
        coef = solve(gram, [sum(p * q for p, q in zip(u, c[a:b])) for u in basis])
        tail = [0.0] * (total - x0)
        for k, (w, d_measured, d, modes) in enumerate(played):
            ca, cb = coef[2 * k], coef[2 * k + 1]
            # Level and phase at the middle of the crossfade as measured.
            amp = d_measured ** (mid - a)
            phase = w * mid
            for wm, share in modes:
                for i in range(total - x0):
                    t = x0 + i
                    arg = phase + wm * (t - mid)
                    tail[i] += share * amp * d ** (t - mid) * (ca * math.cos(arg) + cb * math.sin(arg))
        mixed = list(c[:x0])
        for i in range(fade):
            g = 0.5 * (1.0 - math.cos(math.pi * (i + 0.5) / fade))
            rec = c[x0 + i] if x0 + i < len(c) else 0.0
            mixed.append(rec * (1.0 - g) + tail[i] * g)
        mixed.extend(tail[fade:])
        out.append(mixed)
    held = ', '.join('%.0f Hz at %.0f dB/s' % (hz, r) for (hz, _), r in zip(partials[:4], rates[:4]))
    note = 'rings on past %.0f ms from its %d strongest partials measured over %.0f-%.0f ms (%s ...)' % (
        (fit_to if bell.join is None else bell.join + RING_CROSSFADE) * 1000, len(partials),
        fit_from * 1000, fit_to * 1000, held)
    if bell.describe():
        note += ', played with ' + bell.describe()
    return Sound(out, [line + ', ' + note for line in sound.credits])


def pitch_track(x, lo, hi, frame=2048, hop=441, span=0.4, within_db=30.0):
    """(seconds, Hz) of the strongest partial between lo and hi Hz, while the sound is loud."""
    pad = 1 << 15
    w = hann(frame)
    track = []
    for s in range(0, min(len(x), int(span * RATE)) - frame + 1, hop):
        seg = x[s:s + frame]
        energy = sum(v * v for v in seg)
        peaks = spectrum_peaks(seg, lo, hi, 1, pad)
        if peaks:
            track.append(((s + frame / 2) / RATE, peaks[0][0], energy))
    loudest = max(e for _, _, e in track)
    return [(t, hz) for t, hz, e in track if e > loudest * db_to_gain(-within_db) ** 2]


def hold_pitch(sound, lo, hi):
    """Play a skin stroke with its bass tone held at the pitch it is struck at.

    A tabla's bass drum glides because the player's wrist presses the head;
    a frame drum's head keeps its pitch.  The strongest partial between lo
    and hi Hz is tracked over the first 400 ms and the stroke is resampled
    so that it stays where it started.
    """
    mono = to_layout(sound, 1)[0]
    track = pitch_track(mono, lo, hi)
    target = track[0][1]

    def speed(src_t):
        if src_t <= track[0][0]:
            return 1.0
        for (t0, f0), (t1, f1) in zip(track, track[1:]):
            if src_t < t1:
                return target / (f0 + (f1 - f0) * (src_t - t0) / (t1 - t0))
        return target / track[-1][1]

    # Reading faster raises the pitch: the read speed is the ratio of the held
    # pitch to the recording's pitch at this point.
    out = [read_at_speed(x, lambda pos, i: speed(pos / RATE)) for x in sound.chans]
    moved = 12.0 * math.log2(max(f for _, f in track) / min(f for _, f in track))
    note = 'bass tone held at %.0f Hz (the recording glides %.1f semitones)' % (target, moved)
    return Sound(out, [line + ', ' + note for line in sound.credits])


# ----------------------------------------------------------------- mixing

REFLECTIONS = ((0.0073, 0.0111), (0.0131, 0.0089))  # (left, right) delays in s
REFLECTION_GAIN = db_to_gain(-20.0)


def widen(x, pan):
    """Mono to stereo with a slight pan and a hint of room, kept mono-compatible."""
    angle = (pan + 1.0) * math.pi / 4.0
    gl, gr = math.cos(angle) * math.sqrt(2.0), math.sin(angle) * math.sqrt(2.0)
    tail = int(max(max(d) for d in REFLECTIONS) * RATE) + 1
    out = []
    for side, g in enumerate((gl, gr)):
        y = [v * g for v in x] + [0.0] * tail
        for delays in REFLECTIONS:
            d = int(round(delays[side] * RATE))
            for i, v in enumerate(x):
                y[i + d] += v * REFLECTION_GAIN
        out.append(y)
    return out


def to_layout(sound, channels, pan=0.0):
    chans = sound.chans
    if channels == 1:
        if len(chans) == 1:
            return [list(chans[0])]
        n = max(len(c) for c in chans)
        padded = [c + [0.0] * (n - len(c)) for c in chans]
        return [[sum(vs) / len(chans) for vs in zip(*padded)]]
    if len(chans) == 2:
        return [list(c) for c in chans]
    return widen(chans[0], pan)


def mix(channels, layers):
    """layers: (Sound, gain dB, pan, delay s); each layer is first normalised to its peak."""
    out = [[] for _ in range(channels)]
    credits = []
    for sound, gain_db, pan, delay in layers:
        chans = to_layout(sound, channels, pan)
        g = db_to_gain(gain_db) / peak(chans)
        start = int(round(delay * RATE))
        for c in range(channels):
            need = start + len(chans[c])
            if len(out[c]) < need:
                out[c].extend([0.0] * (need - len(out[c])))
            dst = out[c]
            for i, v in enumerate(chans[c]):
                dst[start + i] += v * g
        note = '' if gain_db == 0.0 else ' [layer at %g dB]' % gain_db
        credits.extend(line + note for line in sound.credits)
    n = max(len(c) for c in out)
    for c in out:
        c.extend([0.0] * (n - len(c)))
    return Sound(out, credits)


def sequence(channels, length, hits, title, choke_s=None):
    """Place hits (time s, Sound, gain dB, pan) on a loop of `length` seconds.

    A new hit chokes the previous one when choke_s is set (a hand closing
    on a triangle).  Whatever rings past the loop end wraps to its start.
    """
    n = int(round(length * RATE))
    out = [[0.0] * n for _ in range(channels)]
    credits = [title]
    times = [h[0] for h in hits] + [None]
    for k, (t, sound, gain_db, pan) in enumerate(hits):
        chans = to_layout(sound, channels, pan)
        g = db_to_gain(gain_db) / peak(chans)
        start = int(round(t * RATE))
        stop = None
        if choke_s is not None and times[k + 1] is not None:
            stop = int(round(times[k + 1] * RATE)) - start
        fade = int(choke_s * RATE) if choke_s else 0
        for c in range(channels):
            for i, v in enumerate(chans[c]):
                w = g
                if stop is not None and i >= stop:
                    if i >= stop + fade:
                        break
                    w *= 0.5 * (1.0 + math.cos(math.pi * (i - stop) / fade))
                out[c][(start + i) % n] += v * w
        for line in sound.credits:
            if '  ' + line not in credits:
                credits.append('  ' + line)
    return Sound(out, credits)


# ----------------------------------------------------------- finishing

def dc_block(chans):
    coeffs = rbj('highpass', 20.0, RATE)
    return [biquad(c, *coeffs) for c in chans]


def raised_cosine_fade(chans, fade):
    for c in chans:
        length = len(c)
        for i in range(min(fade, length)):
            c[length - fade + i] *= 0.5 * (1.0 + math.cos(math.pi * (i + 1) / fade))


def dying_fade(chans, fade):
    """A fade that falls evenly in dB to -60 dB, as a damped ring does, then closes."""
    for c in chans:
        length = len(c)
        fade = min(fade, length)
        for i in range(fade):
            c[length - fade + i] *= db_to_gain(-60.0 * (i + 1) / fade)
    raised_cosine_fade(chans, int(0.005 * RATE))


def end_drop_db(chans, rate):
    """How far the 20 ms that end 100 ms before the last sample sit below the loudest 20 ms."""
    n = len(chans[0])
    w = int(round(END_WINDOW * rate))
    sums = [0.0]
    for i in range(n):
        sums.append(sums[-1] + sum(c[i] * c[i] for c in chans))
    loudest = max(sums[i + w] - sums[i] for i in range(max(1, n - w + 1))) if n >= w else sums[-1]
    stop = n - int(round(END_LEAD * rate))
    late = sums[stop] - sums[max(0, stop - w)] if stop > 0 else 0.0
    if late <= 0.0 or loudest <= 0.0:
        return math.inf
    return 10.0 * math.log10(loudest / late)


def cut(chans, max_seconds, loop=False, drop_db=None):
    """Trim leading silence and the tail, then fade; returns channels at RATE.

    With drop_db set, a tail that the source or max_seconds ends while it
    still rings gets a dying fade, lengthened until the sound has died away
    100 ms before its end (a margin of 1 dB covers the later rate change).
    """
    pk = peak(chans)
    n = len(chans[0])
    pre = int(0.001 * RATE)
    if loop:
        start, end, ringing = 0, n, False
    else:
        first = onset_index(chans, ONSET_DB)
        start = max(0, first - pre)
        block = int(0.005 * RATE)
        off = pk * db_to_gain(-50.0)
        end = start
        for b in range(start, n, block):
            if any(max(abs(v) for v in c[b:b + block]) > off for c in chans):
                end = min(n, b + block)
        limit = start + int(max_seconds * RATE)
        ringing = end > limit
        end = min(end, limit)
    out = [c[start:end] for c in chans]
    length = end - start
    if not loop and first < pre and max(max(abs(v) for v in c[:pre]) for c in out) > pk * db_to_gain(LEAD_IN_DB):
        # The source starts on the hit: a fade-in would lie on the attack and
        # soften it, so the missing lead-in is silence instead.
        out = [[0.0] * (pre - first) + c for c in out]
        length = len(out[0])
    else:
        for c in out:
            for i in range(min(pre, length)):
                c[i] *= i / pre
    if loop:
        raised_cosine_fade(out, int(0.005 * RATE))
        return out
    if drop_db is None or not ringing:
        natural = [list(c) for c in out]
        raised_cosine_fade(natural, min(max(int(0.008 * RATE), int(0.1 * length)), int(0.05 * RATE)))
        if drop_db is None or end_drop_db(natural, RATE) >= drop_db + 1.0:
            return natural
    return die_away(out, RATE, drop_db + 1.0)


def die_away(chans, rate, drop_db):
    """A dying fade, lengthened from 200 ms until the tail sits drop_db below the loudest 20 ms."""
    length = len(chans[0])
    fade = int(0.2 * rate)
    while True:
        faded = [list(c) for c in chans]
        dying_fade(faded, fade)
        if fade >= length or end_drop_db(faded, rate) >= drop_db:
            return faded
        fade += int(0.05 * rate)


def loudness(chans, rate):
    """K-weighted loudness of the 400 ms after the onset, channel powers summed, in LUFS."""
    first = onset_index(chans, ONSET_DB)
    w = int(round(LOUDNESS_WINDOW * rate))
    total = 0.0
    for c in chans:
        k = k_weight(c, rate)[first:first + w]
        total += sum(v * v for v in k) / w
    if len(chans) == 1:
        total *= 2.0  # the engine plays a mono file on both sides
    return -0.691 + 10.0 * math.log10(total)


def short_loudness(chans, rate):
    """K-weighted loudness of the loudest 100 ms anywhere in the file, in LUFS (as loudness())."""
    w = int(round(SHORT_WINDOW * rate))
    power = [0.0] * len(chans[0])
    for c in chans:
        for i, v in enumerate(k_weight(c, rate)):
            power[i] += v * v
    run = sum(power[:w])
    loudest = run
    for i in range(w, len(power)):
        run += power[i] - power[i - w]
        loudest = max(loudest, run)
    total = loudest / w * (2.0 if len(chans) == 1 else 1.0)
    return -0.691 + 10.0 * math.log10(total)


def level_both(results):
    """Bring the sustained sounds midway between the two loudness measures.

    A cymbal that rings on has its energy spread: levelled on the 400 ms after
    the onset alone, its loudest 100 ms sits well under the kit's.  The gain
    that puts both measures equally far (and opposite) from the factory
    kit's medians splits the difference, with the peak kept under the ceiling.
    """
    kit = [r for r in results if r[0] in FACTORY_KIT]
    median_long = median([loudness(r[4], r[3]) for r in kit])
    median_short = median([short_loudness(r[4], r[3]) for r in kit])
    out = []
    for name, codes, channels, rate, chans, credits in results:
        if name in SUSTAINED:
            off = 0.5 * (loudness(chans, rate) - median_long + short_loudness(chans, rate) - median_short)
            g = min(db_to_gain(-off), db_to_gain(PEAK_DBFS) / peak(chans))
            chans = scaled(chans, g)
            credits = credits + ['level: midway between the 400 ms and the loudest 100 ms measures (%+.1f dB)'
                                 % gain_to_db(g)]
        out.append((name, codes, channels, rate, chans, credits))
    return out


def median(values):
    v = sorted(values)
    return 0.5 * (v[(len(v) - 1) // 2] + v[len(v) // 2])


def limit(chans, ceiling):
    """Turn the few samples above ceiling down, 1 ms ahead of them, recovering over 40 ms."""
    n = len(chans[0])
    look = int(0.001 * RATE)
    need = [min(1.0, ceiling / max(1e-12, max(abs(c[i]) for c in chans))) for i in range(n)]
    held = [min(need[i:i + look + 1]) for i in range(n)]
    recover = math.exp(-1.0 / (0.040 * RATE))
    gain, g = [0.0] * n, 1.0
    for i, h in enumerate(held):
        g = h if h < g else h + (g - h) * recover
        gain[i] = g
    smooth = [min(gain[max(0, i - look):i + 1]) for i in range(n)]
    return [[v * smooth[i] for i, v in enumerate(c)] for c in chans]


def level(chans, rate):
    """Scale to TARGET_LOUDNESS with the peak at most PEAK_DBFS (or, limited, to
    LIMIT_SHORTFALL_DB below it); returns (channels, note)."""
    ceiling = db_to_gain(PEAK_DBFS)
    short = TARGET_LOUDNESS - loudness(scaled(chans, ceiling / peak(chans)), rate)
    if short <= 0.0:
        return scaled(chans, db_to_gain(TARGET_LOUDNESS - loudness(chans, rate))), ''
    if short <= LIMIT_SHORTFALL_DB + 0.5:
        return scaled(chans, ceiling / peak(chans)), ''
    # Its first transient stands far above the body of the sound: lift the
    # whole and limit that transient, or the file would sit too quiet.
    lift = short - LIMIT_SHORTFALL_DB
    for _ in range(6):
        limited = limit(scaled(chans, ceiling * db_to_gain(lift) / peak(chans)), ceiling)
        limited = scaled(limited, ceiling / peak(limited))
        missing = TARGET_LOUDNESS - LIMIT_SHORTFALL_DB - loudness(limited, rate)
        if missing <= 0.1 or lift >= MAX_LIMIT_DB:
            break
        lift = min(MAX_LIMIT_DB, lift + missing)
    return limited, 'transient limited by %.1f dB' % lift


def quantise(chans):
    pcm = array.array('h')
    n = len(chans[0])
    for i in range(n):
        for c in chans:
            pcm.append(max(-32768, min(32767, int(round(c[i] * 32767.0)))))
    if sys.byteorder == 'big':
        pcm.byteswap()
    return pcm.tobytes()


IXML = (b'<?xml version="1.0" encoding="UTF-8"?>\n'
        b'<BWFXML><IXML_VERSION>1.5</IXML_VERSION>'
        b'<NOTE>agogo high bell, see NOTICE</NOTE></BWFXML>\n')


def wav_bytes(data, channels, rate, junk=False, ixml=False):
    fmt = struct.pack('<HHIIHH', 1, channels, rate, rate * channels * 2, channels * 2, 16)
    body = b'WAVE'
    if junk:
        body += b'JUNK' + struct.pack('<I', 28) + bytes(28)
    body += b'fmt ' + struct.pack('<I', 16) + fmt
    body += b'data' + struct.pack('<I', len(data)) + data
    if len(data) & 1:
        body += b'\0'
    if ixml:
        text = IXML if len(IXML) % 2 == 0 else IXML + b' '
        body += b'iXML' + struct.pack('<I', len(text)) + text
    return b'RIFF' + struct.pack('<I', len(body)) + body


# ----------------------------------------------------------------- the kit

BPM = 100.0
SIXTEENTH = 60.0 / BPM / 4.0


def triangle_loop():
    mute, open_ = fluid(80), fluid(81)
    # Forro triangle, per beat: closed, closed, open, closed.
    pattern = [(mute, 0.0), (mute, -6.0), (open_, -1.5), (mute, -5.0)] * 2
    hits = [(i * SIXTEENTH, s, g, 0.0) for i, (s, g) in enumerate(pattern)]
    return sequence(2, 8 * SIXTEENTH, hits, 'two-beat loop at %g BPM sequenced from single hits of:' % BPM,
                    choke_s=0.012)


def caixa_loop():
    accent, tap, rim = muse('MSnr-hit 3'), muse('MSnr-hit 4'), muse('MSnr-rim shot 3')
    # Samba caixa sixteenths: accents on the last sixteenth of each beat and
    # the downbeat, a rim shot to close the bar, soft strokes in between.
    pattern = [(accent, 0.0, -0.10), (tap, -13.0, 0.10), (tap, -10.0, -0.10), (accent, -2.0, 0.10),
               (tap, -12.0, -0.10), (tap, -9.0, 0.10), (tap, -11.0, -0.10), (rim, -3.0, 0.10)]
    hits = [(i * SIXTEENTH, s, g, p) for i, (s, g, p) in enumerate(pattern)]
    return sequence(2, 8 * SIXTEENTH, hits,
                    'two-beat loop at %g BPM sequenced from single hits of:' % BPM)


# Pitch offsets (seconds, semitones) played over the recorded cuicas.
CUICA_HIGH_BEND = [(0.0, -6.0), (0.20, 2.0), (0.45, 0.0), (1.0, -2.0)]
CUICA_LOW_BEND = [(0.0, -5.0), (0.28, 3.0), (0.60, 0.0), (1.2, -1.0)]


# No freely licensed cajon recording is packaged.  A cajon is a hand on a
# wooden box: the box's dry low body (a soft kick drum, low-passed and
# damped so it does not ring like a drum shell), the hand's own dry stroke
# (tabla strokes on a skin) and, on slaps, the rattle of the snare wires
# inside (a snare drum's upper band, damped).
def box_body(shift=0.0):
    return shape(sonicpi('drum_bass_soft', shift=shift), lowpass=300.0, damp=(0.03, 110.0))


def snare_wires(rate_db):
    return shape(fluid(38), highpass=3500.0, damp=(0.02, rate_db))


def cajon_bass():
    return [(box_body(), 0.0, 0.0, 0.0), (sonicpi('tabla_ke3'), -8.0, -0.1, 0.0)]


def cajon_slap():
    return [(sonicpi('tabla_te1'), 0.0, 0.1, 0.0), (snare_wires(60.0), -8.0, 0.0, 0.0),
            (box_body(), -16.0, 0.0, 0.0)]


def cajon_middle():
    return [(sonicpi('tabla_te_m'), 0.0, -0.1, 0.0), (box_body(4.0), -8.0, 0.0, 0.0),
            (snare_wires(80.0), -16.0, 0.0, 0.0)]


# Where each FluidR3 agogo recording still rings freely (seconds at its own
# pitch): after the stick's strike, before the fade its maker put on it.
AGOGO_RING = {67: (0.05, 0.17), 68: (0.06, 0.23)}


def agogo(key, shift=0.0, bell=RECORDED_BELL):
    stretch = 2.0 ** (-shift / 12.0)
    fit_from, fit_to = AGOGO_RING[key]
    if bell.join is not None:
        bell = Bell(bell.join * stretch, bell.stretch, bell.decay, bell.beat_hz, bell.beat_share, bell.hand_db)
    return ring_on(fluid(key, shift=shift), fit_from * stretch, fit_to * stretch, 2.0, bell)


# The packages hold two agogo bells (FluidR3's; MuseScore's are the same
# recordings, and sf_GMbank's one bell is a short, dead tock).  So Agogo2,
# Ago4 and AgoLow are one recording and Ago3 the high one, and from just
# after the strike each rings as a bell of its own: its partials spread or
# drawn together, its wall thicker or thinner, its main partial a pair of
# modes that beat, the lowest damped by the hand on its handle.  Each has
# fallen 40 dB after 0.8 to 1 s, in the file and also when a short note lets
# the sampler's release begin early.
LOW_AGOGO = Bell(join=0.03, decay=0.9, beat_hz=1.7, beat_share=0.3)
MIDDLE_AGOGO = Bell(join=0.03, stretch=1.05, beat_hz=2.6, beat_share=0.3)
LOWEST_AGOGO = Bell(join=0.03, stretch=0.95, decay=0.85, beat_hz=1.5, beat_share=0.3, hand_db=11.0)
HIGH_AGOGO = Bell(join=0.025, stretch=1.04, decay=0.55, beat_hz=2.2, beat_share=0.25)


def timbal():
    return [(csound(63, shift=2.7, filtered=False), 0.0, 0.0, 0.0),
            (shape(csound(62, shift=5.0, filtered=False), damp=(0.04, 150.0)), -3.0, 0.0, 0.0),
            (shape(sonicpi('tabla_na'), highpass=1500.0, damp=(0.03, 200.0)), -3.0, 0.0, 0.0)]


# The crash and the open hat are held to 2 s: a cymbal left to ring after a
# hit is slowly choked, so from these moments (s, dB/s) it dies faster and is
# 30 dB down before the last dying fade begins.
CRASH_DAMP = (0.6, 10.0)
OPEN_HAT_DAMP = (1.0, 6.0)


def one(src, pan=0.0):
    return [(src, 0.0, pan, 0.0)]


# name -> (instrument codes, channels, max seconds, builder)
# A builder returns mix layers, or a ready Sound for the loops.
KIT = [
    ('surdo', 'Surdo', 1, 1.3, lambda: one(muse('MBass-6 hit 1'))),
    ('bdrum', 'Bdrum', 1, 0.8, lambda: one(fluid(36))),
    ('tamborim', 'Tamb', 1, 0.5, lambda: one(muse('MTnr-sp1 hit 1'))),
    ('pandeiro1', 'Pand1', 1, 0.7, lambda: [(shape(sonicpi('tabla_ghe1'), damp=(0.12, 40.0)), 0.0, 0.0, 0.0),
                                            (fluid(54), -7.0, 0.0, 0.0)]),
    ('pandeiro2', 'Pand2', 1, 0.7, lambda: [(sonicpi('tabla_te2'), 0.0, 0.0, 0.0), (fluid(54), -5.0, 0.0, 0.0)]),
    ('panhi', 'PanHi', 2, 0.7, lambda: [(shape(fluid(54), highpass=2500.0), 0.0, 0.0, 0.0),
                                        (sonicpi('tabla_na_s'), -12.0, 0.1, 0.0)]),
    ('panlow', 'PanL', 2, 0.8, lambda: [(shape(sonicpi('tabla_ghe5'), damp=(0.10, 35.0)), 0.0, -0.1, 0.0),
                                        (fluid(54), -11.0, 0.0, 0.0)]),
    ('shaker', 'Shaker', 1, 0.7, lambda: one(fluid(82))),
    # The recorded cuicas barely move (3 and 1.2 semitones); a player's
    # fingers on the skin sweep the pitch much further, up and back.
    ('cuica1', 'Cuica1', 1, 1.1, lambda: one(shape(fluid(78), bend=CUICA_HIGH_BEND))),
    ('cuica2', 'Cuica2', 1, 1.25, lambda: one(shape(fluid(79), bend=CUICA_LOW_BEND))),
    ('hh', 'HiHat', 2, 0.6, lambda: one(fluid(42))),
    ('cajon2', 'Cajon/Cajon2', 2, 0.5, cajon_bass),
    ('claps', 'Claps', 2, 0.6, lambda: one(fluid(39))),
    ('reco', 'Reco', 2, 0.6, lambda: one(fluid(73))),
    # The recording holds the shell's whole ring: it is not cut short.
    ('repique', 'Repiq', 2, 1.5, lambda: one(fluid(65))),
    ('triloop', 'Trilp', 2, 8 * SIXTEENTH, triangle_loop),
    ('surdob', 'Surdo2', 2, 1.0, lambda: one(muse('MBass-5 hit 1'), -0.1)),
    ('caixa', 'Caixa', 2, 0.7, lambda: one(muse('MSnr-hit 3'), 0.1)),
    ('agogo1', 'Agogo1', 2, 2.0, lambda: one(agogo(67))),
    ('agogo2', 'Agogo2', 2, 2.0, lambda: one(agogo(68, bell=LOW_AGOGO))),
    ('atabaq', 'Atabaq', 2, 0.9, lambda: one(fluid(64))),
    # The Brazilian timbal is a tall, tight hand drum played with a sharp
    # slap: a quinto (the smallest conga, another recording than Conga1's)
    # tuned up to 400 Hz, its own closed slap over the first 40 ms and the
    # crack of fingers on a tight head above it.  The Latin timbale (key 66)
    # is played with sticks.
    ('timbal', 'Timbal', 1, 0.9, timbal),
    # tabla_ghe6 keeps its bass pitch as a frame drum does, so the stroke is
    # only tuned, never warped, and its overtones stay where they are.
    ('panlow2', 'PanL2', 2, 0.9, lambda: [(shape(sonicpi('tabla_ghe6', shift=1.4), damp=(0.05, 50.0)), 0.0, 0.1, 0.0),
                                          (sonicpi('tabla_te_ne'), -9.0, -0.1, 0.0),
                                          (fluid(54), -10.0, 0.0, 0.0)]),
    ('openh', 'OpenH', 2, 2.0, lambda: one(shape(fluid(46), damp=OPEN_HAT_DAMP))),
    ('congao', 'Conga1', 2, 0.9, lambda: one(fluid(63))),
    ('congac', 'Conga2', 2, 0.5, lambda: one(fluid(62))),
    ('bongol', 'Bongo1', 2, 0.6, lambda: one(fluid(61))),
    ('bongoh', 'Bongo2', 2, 0.5, lambda: one(fluid(60))),
    ('castan', 'Castan', 2, 0.3, lambda: one(fluid(85), -0.15)),
    ('snare', 'Snare', 2, 0.7, lambda: one(fluid(38))),
    ('casc', 'Casc', 2, 0.5, lambda: one(muse('MSnr-shell 1'), 0.15)),
    ('clave', 'Clave', 2, 0.4, lambda: one(fluid(75))),
    ('cowguiro', 'Cowgui', 2, 0.6, lambda: [(fluid(56), 0.0, 0.0, 0.0), (fluid(73), -4.0, 0.0, 0.0)]),
    ('guiro', 'Guiro', 2, 0.8, lambda: one(fluid(74))),
    ('alfaia', 'Alfaia', 1, 1.2, lambda: one(muse('MBass-4 hit 3'))),
    ('bdixexa', 'BDIxexa', 2, 0.8, lambda: one(fluid(36, program=1))),
    ('crash', 'Crash', 1, 2.0, lambda: one(shape(fluid(49), damp=CRASH_DAMP))),
    ('hhhigh', 'HHh', 2, 0.5, lambda: one(fluid(44))),
    ('hhixexa', 'HHixe', 2, 0.4, lambda: one(sonicpi('drum_cymbal_closed'), 0.15)),
    ('hhbaiao', 'HHb', 2, 0.4, lambda: one(sonicpi('drum_cymbal_pedal'), 0.15)),
    ('cmar', 'Cmar', 1, 0.7, lambda: one(fluid(38, program=2))),
    ('caloop', 'Cloop', 2, 8 * SIXTEENTH, caixa_loop),
    ('madeira', 'Madei', 2, 0.4, lambda: one(fluid(76))),
    # Ago3 and Ago4 a tone above the high and below the low bell, AgoLow a
    # fourth below the low bell, each ringing as a bell of its own (above).
    ('agocapo', 'Ago3', 2, 2.0, lambda: one(agogo(67, shift=2.0, bell=HIGH_AGOGO))),
    ('agofun', 'Ago4', 2, 2.0, lambda: one(agogo(68, shift=-2.0, bell=MIDDLE_AGOGO))),
    ('agoixe', 'AgoIxe', 2, 0.6, lambda: one(fluid(56))),
    ('agomar', 'AgoLow', 2, 2.0, lambda: one(agogo(68, shift=-5.0, bell=LOWEST_AGOGO), -0.1)),
    ('aguidavi1', 'Agui1', 2, 0.3, lambda: one(fluid(31))),
    ('aguidavi2', 'Agui2', 2, 0.4, lambda: one(muse('MSnr-stick click 1'), -0.15)),
    ('apito', 'Apito1', 2, 0.4, lambda: one(fluid(71), 0.1)),
    ('apito2', 'Apito2', 2, 0.6, lambda: one(fluid(72), -0.1)),
    # FluidR3 holds one high bongo recording (MuseScore's is the same one).
    ('bongohi', 'BongoHi', 2, 0.5, lambda: one(fluid(60, shift=3.0))),
    ('cajon3', 'Cajon3', 2, 0.6, cajon_slap),
    ('zab1', 'Zab1', 2, 1.0, lambda: one(muse('MBass-3 hit 1'), 0.1)),
    ('zab2', 'Zab2', 2, 0.6, lambda: one(muse('MBass-3 rim 4'), -0.1)),
    ('prato', 'Hat', 2, 1.5, lambda: one(muse('58_79_CRASHCHOKE1'), 0.1)),
    ('pancap', 'PanCap', 2, 0.9,
     lambda: [(shape(hold_pitch(sonicpi('tabla_ghe2'), 40.0, 600.0), damp=(0.15, 30.0)), 0.0, 0.0, 0.0),
              (fluid(54, shift=-2.0), -5.0, 0.0, 0.0)]),
    ('choc', 'Choc', 2, 0.5, lambda: [(fluid(82), 0.0, 0.0, 0.0), (fluid(54), -6.0, 0.0, 0.0)]),
    ('clap2', 'Clap2', 2, 0.6, lambda: one(fluid(39, shift=-2.5))),
    ('sdsamba', 'SDSam', 2, 0.7, lambda: one(muse('MSnr-rim shot 3'), -0.1)),
    ('cajon1', 'Cajon1', 2, 0.5, cajon_middle),
]

OUTPUT_RATE = {'crash': 48000}
JUNK_FILE, IXML_FILE = 'hh', 'agogo1'


def end_rule(name):
    """The drop in dB a file's tail must reach, or None when it ends as recorded."""
    if name in ENDS_AS_RECORDED:
        return None
    return CYMBAL_END_DROP_DB if name in CYMBALS else END_DROP_DB


def build(entry):
    name, codes, channels, max_s, builder = entry
    made = builder()
    loop = isinstance(made, Sound)
    sound = made if loop else mix(channels, made)
    chans = dc_block(sound.chans)
    chans = cut(chans, max_s, loop=loop, drop_db=end_rule(name))
    rate = OUTPUT_RATE.get(name, RATE)
    if rate != RATE:
        chans = [sox_resample(c, RATE, rate) for c in chans]
    # Limiting a transient lowers the loudest 20 ms, which the ending rule is
    # measured against; the check at the end measures it on every file.
    chans, note = level(chans, rate)
    credits = sound.credits + (['level: ' + note] if note else [])
    return name, codes, channels, rate, chans, credits


# ---------------------------------------------------------------- NOTICE

def debian_paragraphs(text):
    return [p for p in re.split(r'\n\s*\n', text)]


def copyright_stanzas(package, files, licence):
    """The header of a package's copyright file, the stanzas of the files used and the licence's text.

    Only files under `licence` (CC0, public domain) may be embedded in a
    GPL-3 program without terms of their own; any other stops the build.
    """
    text = open(COPYRIGHT.format(package), encoding='utf-8').read()
    header = [line for line in debian_paragraphs(text)[0].split('\n')
              if line.startswith(('Upstream-Name:', 'Upstream-Contact:', 'Source:'))]
    keep, found = ['\n'.join(header)], set()
    for para in debian_paragraphs(text):
        first = para.lstrip('\n').split('\n', 1)[0].strip()
        if first.startswith('Files:') and first[len('Files:'):].strip() in files:
            if 'License: ' + licence not in para.split('\n'):
                raise ValueError('%s is not %s' % (first, licence))
            found.add(first[len('Files:'):].strip())
            keep.append(para.strip('\n'))
        elif first == 'License: ' + licence:
            keep.append(para.strip('\n'))
    if found != set(files):
        raise ValueError('%s: no copyright stanza for %s' % (package, sorted(set(files) - found)))
    return '\n\n'.join(keep)


def notice(results):
    rule = '=' * 72
    lines = [
        'Sample credits for the files in this directory',
        rule,
        '',
        'Every WAV file here was cut, mixed, trimmed and level-matched by',
        'tools/make_samples.py from recordings shipped in four Debian packages.',
        'The sources and their licences follow; all of them allow embedding the',
        'samples in this GPL-3 program.',
        '',
        '  fluid-soundfont-gm', '    /usr/share/sounds/sf2/FluidR3_GM.sf2',
        '    Fluid (R3) SoundFont, Copyright (c) 2000-2002, 2008 Frank Wen. MIT.',
        '  musescore-general-soundfont-lossless',
        '    /usr/share/sounds/sf2/MuseScore_General_Full.sf2',
        '    MuseScore Drumline samples (MBass-, MSnr-, MTnr-): CC0, by',
        '    S. Christian Collins and Amir Oosman.  Marching cymbal samples',
        '    (58_xx): MIT, Copyright 2016 Michael Schorsch.',
        '  sonic-pi-samples', '    /usr/share/sonic-pi/samples/*.flac',
        '    CC0 (each file; authors listed below, credited as a courtesy).',
        '  csound-soundfont', '    /usr/share/sounds/sf2/sf_GMbank.sf2',
        '    Public domain (its copyright stanza is quoted below).',
        '',
        'Files', '-----', '',
    ]
    sp_used = []
    for name, codes, channels, rate, chans, credits in results:
        lines.append('%s.wav (%s, %s, %d Hz)' % (name, codes, 'mono' if channels == 1 else 'stereo', rate))
        for c in credits:
            lines.append('  ' + c)
            m = re.search(r'samples/(\S+)\.flac', c)
            if m and m.group(1) not in sp_used:
                sp_used.append(m.group(1))
        lines.append('')
    for title, package, body in (
            ('fluid-soundfont-gm', 'fluid-soundfont-gm', None),
            ('musescore-general-soundfont-lossless', 'musescore-general-soundfont-lossless', None),
            ('sonic-pi-samples (the stanzas of the files used, and the CC0 text)', 'sonic-pi-samples',
             copyright_stanzas('sonic-pi-samples', ['etc/samples/%s.flac' % u for u in sp_used], 'CC0')),
            ('csound-soundfont (the stanza of the SoundFont used)', 'csound-soundfont',
             copyright_stanzas('csound-soundfont', ['samples/sf_GMbank.sf2'], 'public-domain'))):
        if body is None:
            body = open(COPYRIGHT.format(package), encoding='utf-8').read().strip('\n')
        lines += [rule, 'Licence: ' + title,
                  'copied from /usr/share/doc/%s/copyright' % package, rule, '', body, '']
    return '\n'.join(lines)


# ---------------------------------------------------------------- checking

def parse_wav(blob):
    """Our own strict parse: returns (channels, rate, bits, frames as float channels, chunk ids)."""
    riff, size, wave = struct.unpack_from('<4sI4s', blob, 0)
    if riff != b'RIFF' or wave != b'WAVE' or size != len(blob) - 8:
        raise ValueError('bad RIFF header')
    pos, ids, fmt, data = 12, [], None, None
    while pos + 8 <= len(blob):
        cid, csz = struct.unpack_from('<4sI', blob, pos)
        ids.append(cid.decode('latin-1'))
        body = blob[pos + 8:pos + 8 + csz]
        if cid == b'fmt ':
            if csz != 16:
                raise ValueError('fmt chunk is %d bytes' % csz)
            fmt = struct.unpack('<HHIIHH', body)
        elif cid == b'data':
            data = body
        pos += 8 + csz + (csz & 1)
    if pos != len(blob) or fmt is None or data is None:
        raise ValueError('bad chunk layout')
    tag, chans, rate, byte_rate, align, bits = fmt
    if tag != 1 or bits != 16 or align != 2 * chans or byte_rate != rate * align:
        raise ValueError('not 16-bit PCM')
    pcm = array.array('h')
    pcm.frombytes(data)
    if sys.byteorder == 'big':
        pcm.byteswap()
    return chans, rate, bits, [[v / 32768.0 for v in pcm[c::chans]] for c in range(chans)], ids


def sox_info(path):
    out = subprocess.run(['sox', '--i', path], stdout=subprocess.PIPE, check=True, text=True).stdout
    fields = dict(re.findall(r'^(\w[\w ]*?)\s*:\s*(.*)$', out, re.M))
    return int(fields['Channels']), int(fields['Sample Rate']), fields['Precision']


def band_shares(chans, rate):
    low = rbj('lowpass', 200.0, rate)
    high = rbj('highpass', 4000.0, rate)
    total = lo = hi = 0.0
    for c in chans:
        total += sum(v * v for v in c)
        lo += sum(v * v for v in biquad(c, *low))
        hi += sum(v * v for v in biquad(c, *high))
    return lo / total, hi / total


def short_credit(line):
    """A credit line of NOTICE, shortened for the table."""
    line = re.sub(r'fluid-soundfont-gm: FluidR3_GM.sf2, drum bank 128 preset (\d+) "([^"]+)", key (\d+) '
                  r"\(sample ((?:'[^']*'(?: \+ )?)+)\)",
                  lambda m: 'FluidR3 %s key %s (%s)' % (m.group(2), m.group(3), m.group(4).replace("'", '')), line)
    line = re.sub(r'csound-soundfont: sf_GMbank.sf2, drum bank 128 preset (\d+) "([^"]+)", key (\d+) '
                  r"\(sample '([^']*)', public domain\)",
                  lambda m: 'sf_GMbank %s key %s (%s)' % (m.group(2), m.group(3), m.group(4)), line)
    line = re.sub(r"musescore-general-soundfont-lossless: MuseScore_General_Full.sf2, sample '([^']+)' \([^)]*\)",
                  r'MuseScore General \1', line)
    line = re.sub(r'sonic-pi-samples: samples/(\S+)\.flac \(CC0\)', r'sonic-pi \1', line)
    return line.strip().replace('|', '/')


def measure(out_dir, expected):
    """Reads every written file back: (name, codes, chans, rate, seconds, loudness, peak dB, end drop, bytes)."""
    rows = []
    for name, codes, channels, rate in expected:
        blob = open(os.path.join(out_dir, name + '.wav'), 'rb').read()
        ch, r, bits, chans, ids = parse_wav(blob)
        rows.append((name, codes, chans, r, len(chans[0]) / r, loudness(chans, r),
                     gain_to_db(peak(chans)), end_drop_db(chans, r), len(blob), short_loudness(chans, r)))
    return rows


def factory_median(rows, column=5):
    return median([row[column] for row in rows if row[0] in FACTORY_KIT])


def write_table(path, rows, results):
    median = factory_median(rows)
    short_median = factory_median(rows, 9)
    credits = {r[0]: r[5] for r in results}
    lines = [
        '# The embedded samples: sources, processing, level',
        '',
        'Written by tools/make_samples.py; do not edit.  Sources and licences in NOTICE.',
        '',
        'Loudness: K-weighted (BS.1770 filters), the 400 ms after the onset, no gating, channel',
        'powers summed, a mono file counted on both channels; in LUFS.  Target %.1f LUFS; the' % TARGET_LOUDNESS,
        'factory kit median is %.2f LUFS and every file stays within %.0f dB of it.' % (median, LOUDNESS_TOLERANCE_DB),
        'Short-term: the same, over the loudest 100 ms; the factory kit median is %.2f LUFS, every' % short_median,
        'file stays within %.0f dB of it and the crash and open hat within %.0f dB on both measures.' % (
            LOUDNESS_TOLERANCE_DB, SUSTAINED_TOLERANCE_DB),
        'End drop: how far the 20 ms ending 100 ms before the last sample sit below the loudest',
        '20 ms (at least %.0f dB, cymbals %.0f dB; "as recorded": loops, whistles and scrapes).' % (
            END_DROP_DB, CYMBAL_END_DROP_DB),
        '',
        '| file | code | channels, rate | seconds | loudness LUFS | to median dB | short-term to median dB | peak dBFS | end drop dB | source and processing |',
        '|---|---|---|---|---|---|---|---|---|---|',
    ]
    for name, codes, chans, rate, sec, loud, pk, drop, size, short in rows:
        rule = end_rule(name)
        drop_text = 'as recorded' if rule is None else ('silent' if math.isinf(drop) else '%.1f' % drop)
        lines.append('| %s.wav | %s | %s, %d | %.3f | %.2f | %+.2f | %+.2f | %.2f | %s | %s |' % (
            name, codes, 'mono' if len(chans) == 1 else 'stereo', rate, sec, loud, loud - median, short - short_median, pk,
            drop_text, '; '.join(short_credit(c) for c in credits[name]).replace(':; ', ': ')))
    with open(path, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')


def check(out_dir, expected, rows):
    print('%-10s %-12s %2s %6s %6s %7s %7s %7s %8s %5s %5s' % (
        'file', 'code', 'ch', 'rate', 'sec', 'peak', 'LUFS', 'drop', 'dc', '<200', '>4k'))
    problems, total = [], 0
    median = factory_median(rows)
    short_median = factory_median(rows, 9)
    for (name, codes, channels, rate), row in zip(expected, rows):
        path = os.path.join(out_dir, name + '.wav')
        blob = open(path, 'rb').read()
        total += len(blob)
        ch, r, bits, chans, ids = parse_wav(blob)
        sch, sr, prec = sox_info(path)
        want_ids = ['fmt ', 'data']
        if name == JUNK_FILE:
            want_ids = ['JUNK'] + want_ids
        if name == IXML_FILE:
            want_ids = want_ids + ['iXML']
        n = len(chans[0])
        sec = n / r
        pk = peak(chans)
        loud, drop = row[5], row[7]
        dc = max(abs(sum(c) / n) for c in chans)
        lo, hi = band_shares(chans, r)
        print('%-10s %-12s %2d %6d %6.3f %7.2f %7.2f %7.1f %8.5f %5.2f %5.2f' % (
            name, codes, ch, r, sec, gain_to_db(pk), loud, min(drop, 99.0), dc, lo, hi))
        if (ch, r) != (channels, rate) or (sch, sr) != (channels, rate) or prec != '16-bit':
            problems.append('%s: %d ch %d Hz (sox %d ch %d Hz %s)' % (name, ch, r, sch, sr, prec))
        if ids != want_ids:
            problems.append('%s: chunks %s' % (name, ids))
        if sec >= 4.0:
            problems.append('%s: %.2f s' % (name, sec))
        if gain_to_db(pk) > PEAK_DBFS + 0.005 or pk < db_to_gain(-24.0):
            problems.append('%s: peak %.2f dBFS' % (name, gain_to_db(pk)))
        if abs(loud - median) > LOUDNESS_TOLERANCE_DB:
            problems.append('%s: loudness %.2f LUFS, %.2f dB from the factory median' % (name, loud, loud - median))
        short = row[9] - short_median
        if abs(short) > LOUDNESS_TOLERANCE_DB:
            problems.append('%s: loudest 100 ms %.2f dB from the factory median' % (name, short))
        if name in SUSTAINED and max(abs(short), abs(loud - median)) > SUSTAINED_TOLERANCE_DB:
            problems.append('%s: %.2f dB (400 ms) and %.2f dB (100 ms) from the medians' % (name, loud - median, short))
        rule = end_rule(name)
        if rule is not None and drop < rule:
            problems.append('%s: ends only %.1f dB below its loudest 20 ms' % (name, drop))
        if dc > 0.002:
            problems.append('%s: DC %.4f' % (name, dc))
        if max(abs(c[-1]) for c in chans) > 0.001:
            problems.append('%s: does not fade to silence' % name)
    print('total %d bytes in %d files' % (total, len(expected)))
    if total >= MAX_TOTAL_BYTES:
        problems.append('all files together %d bytes' % total)
    return problems


# ------------------------------------------------------------------- main

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('--out', default=os.path.join(here, '..', 'resources'))
    args = ap.parse_args()
    out_dir = os.path.normpath(args.out)
    os.makedirs(out_dir, exist_ok=True)

    results = []
    for entry in KIT:
        results.append(build(entry))
        print('built %s' % entry[0], file=sys.stderr)
    results = level_both(results)

    for name, codes, channels, rate, chans, credits in results:
        blob = wav_bytes(quantise(chans), channels, rate,
                         junk=(name == JUNK_FILE), ixml=(name == IXML_FILE))
        with open(os.path.join(out_dir, name + '.wav'), 'wb') as f:
            f.write(blob)
    with open(os.path.join(out_dir, 'NOTICE'), 'w', encoding='utf-8') as f:
        f.write(notice(results))

    expected = [(r[0], r[1], r[2], r[3]) for r in results]
    rows = measure(out_dir, expected)
    write_table(os.path.join(out_dir, 'SAMPLES.md'), rows, results)
    problems = check(out_dir, expected, rows)
    for p in problems:
        print('PROBLEM ' + p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
