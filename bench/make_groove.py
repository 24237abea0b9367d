#!/usr/bin/env python3
"""Writes the benchmark's groove: a dense ten-minute drum pattern as a
standard MIDI file (format 0, 120 BPM, channel 10); with --idle SECONDS, an
idle instance's file instead: one note, then that long a silence.

Every sixteenth note each of the eight kit notes is struck with its own
probability, higher on beats than off them; the seed is fixed, so the file is
the same on every run. Each hit is released a thirty-second note later.
"""

import argparse
import random
import struct
import sys

TICKS_PER_QUARTER = 480
SIXTEENTH = TICKS_PER_QUARTER // 4
HIT_LENGTH = SIXTEENTH // 2  # never lands on a sixteenth, so no off meets an on
BPM = 120
CHANNEL = 9  # channel 10, the General MIDI drum channel
SEED = 20240601

# note: (chance on a beat, chance off the beat), tuned for about 15,000 hits
NOTES = {
    36: (0.85, 0.25),
    38: (0.60, 0.30),
    40: (0.55, 0.35),
    41: (0.45, 0.30),
    43: (0.45, 0.35),
    45: (0.55, 0.50),
    47: (0.50, 0.40),
    48: (0.45, 0.35),
}


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    return bytes(reversed(out))


def groove_events(minutes, seed):
    """(tick, order, bytes) for every note; order puts offs before ons."""
    rng = random.Random(seed)
    steps = round(minutes * BPM * 4)  # sixteenths
    events = []
    for step in range(steps):
        on_beat = step % 4 == 0
        tick = step * SIXTEENTH
        for note, (beat_chance, off_chance) in NOTES.items():
            if rng.random() >= (beat_chance if on_beat else off_chance):
                continue
            accent = 96 if on_beat else 60
            velocity = max(1, min(127, accent + rng.randint(-30, 31)))
            events.append((tick, 1, bytes((0x90 | CHANNEL, note, velocity))))
            events.append((tick + HIT_LENGTH, 0, bytes((0x80 | CHANNEL, note, 64))))
    events.sort(key=lambda e: (e[0], e[1]))
    return events


def idle_events(seconds):
    """One hit of track 3's note, then nothing until a last note-off that
    keeps a renderer going for `seconds` (a note-off for a note long ended
    sounds nothing)."""
    note = 40
    end = round(seconds * BPM / 60 * TICKS_PER_QUARTER)
    return [(0, 1, bytes((0x90 | CHANNEL, note, 100))),
            (HIT_LENGTH, 0, bytes((0x80 | CHANNEL, note, 64))),
            (end, 0, bytes((0x80 | CHANNEL, note, 64)))]


def midi_file(events):
    tempo = 60_000_000 // BPM
    track = bytearray()
    track += variable_length(0) + b"\xff\x51\x03" + tempo.to_bytes(3, "big")
    track += variable_length(0) + b"\xff\x58\x04\x04\x02\x18\x08"
    last = 0
    for tick, _, data in events:
        track += variable_length(tick - last) + data
        last = tick
    track += variable_length(TICKS_PER_QUARTER) + b"\xff\x2f\x00"

    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS_PER_QUARTER)
    return header + b"MTrk" + struct.pack(">I", len(track)) + bytes(track)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", nargs="?", default="groove.mid")
    parser.add_argument("--minutes", type=float, default=10.0)
    parser.add_argument("--seed", type=int, default=SEED)
    parser.add_argument("--idle", type=float, metavar="SECONDS",
                        help="one note, then SECONDS of silence, instead of the groove")
    args = parser.parse_args()
    if args.minutes <= 0:
        parser.error("--minutes must be positive")
    if args.idle is not None and args.idle <= 1:
        parser.error("--idle must be longer than one second")

    if args.idle is not None:
        events = idle_events(args.idle)
        with open(args.output, "wb") as f:
            f.write(midi_file(events))
        print(f"{args.output}: one note, then {args.idle:g} s of silence", file=sys.stderr)
        return

    events = groove_events(args.minutes, args.seed)
    with open(args.output, "wb") as f:
        f.write(midi_file(events))

    note_ons = sum(1 for _, order, _ in events if order == 1)
    print(f"{args.output}: {note_ons} note-ons over {args.minutes:g} min at {BPM} BPM",
          file=sys.stderr)


if __name__ == "__main__":
    main()
