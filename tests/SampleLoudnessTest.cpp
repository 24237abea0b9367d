#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "ExpectedTables.h"
#include "engine/SampleTable.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <stdexcept>
#include <vector>

// Any instrument chosen from the menu must play at the factory kit's level
// and end without a click of a cut ring. These figures are measured on the
// embedded files themselves, so they hold without the sound sources that
// tools/make_samples.py reads.
namespace
{
constexpr double toleranceFromFactoryMedianDb = 4.0;
constexpr double factoryKitSpreadDb = 2.0;
constexpr double peakCeilingDbfs = -1.0;
constexpr double endDropDb = 24.0;
constexpr double cymbalEndDropDb = 20.0;

// Loops, whistles and scrapes stop as they are; cymbals ring in a wash and
// need a little less drop.
enum class Ending { diesAway, cymbal, asRecorded };

struct EndingRule
{
    const char* code;
    Ending ending;
};

const EndingRule endingRules[] = {
    { "Trilp", Ending::asRecorded },  { "Cloop", Ending::asRecorded }, { "Apito1", Ending::asRecorded },
    { "Apito2", Ending::asRecorded }, { "Reco", Ending::asRecorded },  { "Guiro", Ending::asRecorded },
    { "Cowgui", Ending::asRecorded }, { "Crash", Ending::cymbal },      { "OpenH", Ending::cymbal },
    { "HiHat", Ending::cymbal },      { "HHh", Ending::cymbal },        { "HHixe", Ending::cymbal },
    { "HHb", Ending::cymbal },        { "Hat", Ending::cymbal },
};

// The two loops wrap their tails round to their start, so their first
// millisecond is the end of the bar.
const char* const loops[] = { "Trilp", "Cloop" };

// Struck bells and the repique's metal shell ring on after the strike; each
// is a recording whose ring a fade could cut short.
const char* const bells[] = { "Agogo1", "Agogo2", "Ago3", "Ago4", "AgoIxe", "AgoLow", "Repiq" };

// The pandeiro strokes whose sound is a bass tone of the skin.
const char* const pandeiroBassTones[] = { "Pand1", "PanL", "PanL2", "PanCap" };

bool isOneOf (const juce::String& code, const char* const* first, const char* const* last)
{
    return std::any_of (first, last, [&] (const char* c) { return code == c; });
}

Ending endingOf (const juce::String& code)
{
    for (const auto& rule : endingRules)
        if (code == rule.code)
            return rule.ending;

    return Ending::diesAway;
}

struct Biquad
{
    double b0, b1, b2, a1, a2;

    void run (std::vector<double>& x) const
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (auto& v : x)
        {
            const double out = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1; x1 = v; y2 = y1; y1 = out;
            v = out;
        }
    }
};

// The BS.1770 pre-filter and RLB high-pass designed at the file's own rate
// from their analogue prototypes; at 48 kHz these are the standard's coefficients.
void kWeight (std::vector<double>& x, double rate)
{
    {
        const double k = std::tan (juce::MathConstants<double>::pi * 1681.974450955533 / rate);
        const double q = 0.7071752369554196;
        const double vh = std::pow (10.0, 3.999843853973347 / 20.0);
        const double vb = std::pow (vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        Biquad { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 }.run (x);
    }
    {
        const double k = std::tan (juce::MathConstants<double>::pi * 38.13547087602444 / rate);
        const double q = 0.5003270373238773;
        const double a0 = 1.0 + k / q + k * k;
        Biquad { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 }.run (x);
    }
}

struct Sample
{
    std::vector<std::vector<double>> channels;
    double rate = 0;

    int length() const { return channels.empty() ? 0 : (int) channels[0].size(); }
};

double peakOf (const Sample& s)
{
    double peak = 0;
    for (const auto& c : s.channels)
        for (double v : c)
            peak = std::max (peak, std::abs (v));
    return peak;
}

double toDb (double gain) { return 20.0 * std::log10 (gain); }

// The first sample above -40 dB of the peak.
int onsetOf (const Sample& s)
{
    const double onsetLevel = peakOf (s) * std::pow (10.0, -40.0 / 20.0);
    int onset = s.length();
    for (const auto& c : s.channels)
        for (int i = 0; i < onset; ++i)
            if (std::abs (c[(size_t) i]) > onsetLevel)
                onset = i;
    return onset;
}

// K-weighted, the 400 ms after the onset, no gating, channel powers summed, a mono file counted on both
// channels as the engine plays it.
double loudnessLufs (const Sample& s)
{
    const int onset = onsetOf (s);
    const int window = (int) std::lround (0.4 * s.rate);
    double power = 0;
    for (auto c : s.channels)
    {
        kWeight (c, s.rate);
        double sum = 0;
        for (int i = onset; i < std::min (s.length(), onset + window); ++i)
            sum += c[(size_t) i] * c[(size_t) i];
        power += sum / window;
    }
    if (s.channels.size() == 1)
        power *= 2.0;

    return -0.691 + 10.0 * std::log10 (power);
}

// The running sum of the power of all channels: element i holds the sum over
// the first i samples, so any window's energy is one difference.
std::vector<double> powerSums (const Sample& s)
{
    std::vector<double> sums ((size_t) s.length() + 1, 0.0);
    for (int i = 0; i < s.length(); ++i)
    {
        double power = 0;
        for (const auto& c : s.channels)
            power += c[(size_t) i] * c[(size_t) i];
        sums[(size_t) i + 1] = sums[(size_t) i] + power;
    }
    return sums;
}

// How far the 20 ms that end 100 ms before the last sample sit below the
// loudest 20 ms. Before the first sample is silence.
double endDropDbOf (const Sample& s)
{
    const int n = s.length();
    const int window = (int) std::lround (0.02 * s.rate);
    const auto sums = powerSums (s);

    double loudest = n < window ? sums[(size_t) n] : 0.0;
    for (int i = 0; i + window <= n; ++i)
        loudest = std::max (loudest, sums[(size_t) (i + window)] - sums[(size_t) i]);

    const int stop = n - (int) std::lround (0.1 * s.rate);
    const double late = stop > 0 ? sums[(size_t) stop] - sums[(size_t) std::max (0, stop - window)] : 0.0;
    if (late <= 0.0)
        return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10 (loudest / late);
}

// How loud the first millisecond is against the peak: a fade-in laid on the
// hit itself leaves the attack there, softened.
double firstMillisecondDb (const Sample& s)
{
    const int n = std::min (s.length(), (int) std::lround (0.001 * s.rate));
    double first = 0;
    for (const auto& c : s.channels)
        for (int i = 0; i < n; ++i)
            first = std::max (first, std::abs (c[(size_t) i]));
    return first > 0 ? toDb (first / peakOf (s)) : -std::numeric_limits<double>::infinity();
}

struct DecayBreak
{
    // seconds after the loudest 10 ms; levelDb below it; slopes in dB/s
    double seconds, levelDb, slopeBefore, slopeAfter;

    double steepening() const { return slopeBefore < 0 ? slopeAfter / slopeBefore : 0.0; }
};

// The dB envelope (10 ms RMS, 1 ms apart) from 20 ms after the peak, past
// the stick's strike, until it has fallen 60 dB, fitted with two joined
// line segments: where they meet, and how much steeper the second is.
DecayBreak decayBreakOf (const Sample& s)
{
    const int window = (int) std::lround (0.01 * s.rate);
    const int hop = (int) std::lround (0.001 * s.rate);
    const auto sums = powerSums (s);

    std::vector<double> db;
    for (int i = 0; i + window <= s.length(); i += hop)
        db.push_back (10.0 * std::log10 (std::max (1e-30, (sums[(size_t) (i + window)] - sums[(size_t) i]) / window)));
    const auto peakFrame = (size_t) (std::max_element (db.begin(), db.end()) - db.begin());
    const double top = db[peakFrame];
    std::vector<double> y;
    for (size_t i = peakFrame + 20; i < db.size() && db[i] - top > -60.0; ++i)
        y.push_back (db[i] - top);

    DecayBreak best { 0, 0, 0, 0 };
    double bestError = std::numeric_limits<double>::infinity();
    const int n = (int) y.size();
    for (int b = 2; b < n - 2; ++b)
    {
        // Least squares for y = a + s t + k max (0, t - tb), by the normal equations.
        double m[3][4] = {};
        for (int i = 0; i < n; ++i)
        {
            const double f[3] = { 1.0, i * 0.001, std::max (0.0, (i - b) * 0.001) };
            for (int r = 0; r < 3; ++r)
            {
                for (int c = 0; c < 3; ++c)
                    m[r][c] += f[r] * f[c];
                m[r][3] += f[r] * y[(size_t) i];
            }
        }
        for (int col = 0; col < 3; ++col)
            for (int r = col + 1; r < 3; ++r)
            {
                const double factor = m[r][col] / m[col][col];
                for (int c = col; c < 4; ++c)
                    m[r][c] -= factor * m[col][c];
            }
        double coef[3];
        for (int r = 2; r >= 0; --r)
        {
            double v = m[r][3];
            for (int c = r + 1; c < 3; ++c)
                v -= m[r][c] * coef[c];
            coef[r] = v / m[r][r];
        }

        double error = 0;
        for (int i = 0; i < n; ++i)
        {
            const double fit = coef[0] + coef[1] * i * 0.001 + coef[2] * std::max (0.0, (i - b) * 0.001);
            error += (fit - y[(size_t) i]) * (fit - y[(size_t) i]);
        }
        if (error < bestError)
        {
            bestError = error;
            best = { 0.02 + b * 0.001, coef[0] + coef[1] * b * 0.001, coef[1], coef[1] + coef[2] };
        }
    }
    return best;
}

// The frequency between lo and hi Hz (on a grid of stepHz) where the
// Hann-windowed x[start, start + length) is strongest.
double strongestPartialHz (const std::vector<double>& x, int start, int length, double lo, double hi, double stepHz,
                           double rate)
{
    std::vector<double> windowed ((size_t) length);
    for (int i = 0; i < length; ++i)
        windowed[(size_t) i] = x[(size_t) (start + i)]
                               * (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (i + 0.5) / length));

    double best = lo, bestMagnitude = -1;
    for (double hz = lo; hz <= hi; hz += stepHz)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
        const std::complex<double> step (std::cos (w), -std::sin (w));
        std::complex<double> phasor (1.0, 0.0), sum (0.0, 0.0);
        for (double v : windowed)
        {
            sum += phasor * v;
            phasor *= step;
        }
        if (std::abs (sum) > bestMagnitude)
        {
            bestMagnitude = std::abs (sum);
            best = hz;
        }
    }
    return best;
}

std::vector<double> mono (const Sample& s)
{
    std::vector<double> x ((size_t) s.length(), 0.0);
    for (const auto& c : s.channels)
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += c[i] / (double) s.channels.size();
    return x;
}

// How far, in semitones, the strongest partial between 40 and 600 Hz moves
// over the first 400 ms after the onset, in 46 ms frames 10 ms apart, while
// the sound is within 30 dB of its loudest frame.
double bassToneMotionSemitones (const Sample& s)
{
    const auto x = mono (s);
    const int onset = onsetOf (s);
    const int frame = 2048, hop = (int) std::lround (0.01 * s.rate);
    const int stop = std::min (s.length(), onset + (int) std::lround (0.4 * s.rate));

    std::vector<std::pair<double, double>> frames; // energy, Hz
    for (int start = onset; start + frame <= stop; start += hop)
    {
        double energy = 0;
        for (int i = start; i < start + frame; ++i)
            energy += x[(size_t) i] * x[(size_t) i];
        frames.emplace_back (energy, strongestPartialHz (x, start, frame, 40.0, 600.0, 1.0, s.rate));
    }
    double loudest = 0;
    for (const auto& f : frames)
        loudest = std::max (loudest, f.first);

    double lowest = std::numeric_limits<double>::infinity(), highest = 0;
    for (const auto& f : frames)
        if (f.first > loudest * 1e-3)
        {
            lowest = std::min (lowest, f.second);
            highest = std::max (highest, f.second);
        }
    return 12.0 * std::log2 (highest / lowest);
}

// The strongest partial of the 200 ms after the onset: the note a bell is heard at.
double bellPitchHz (const Sample& s)
{
    const int onset = onsetOf (s);
    const int length = std::min ((int) std::lround (0.2 * s.rate), s.length() - onset);
    return strongestPartialHz (mono (s), onset, length, 200.0, 8000.0, 2.0, s.rate);
}

Sample decode (const SampleTable::Row& row)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (
        std::make_unique<juce::MemoryInputStream> (row.data, (size_t) row.size, false)));
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);

    Sample s;
    s.rate = reader->sampleRate;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        s.channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
    return s;
}

// The embedded sample of an instrument code; a code that names none ends the
// test with that said, rather than with a null row read.
Sample decode (const char* code)
{
    const auto* row = SampleTable::find (code);
    if (row == nullptr)
        throw std::runtime_error (std::string ("no sample for the code ") + code);
    return decode (*row);
}

double factoryKitMedian()
{
    std::vector<double> levels;
    for (const char* code : Expected::factoryCodes)
        levels.push_back (loudnessLufs (decode (code)));
    std::sort (levels.begin(), levels.end());
    return 0.5 * (levels[levels.size() / 2 - 1] + levels[levels.size() / 2]);
}

Sample sine (double hz, double amplitude, double seconds, double rate, int channels)
{
    Sample s;
    s.rate = rate;
    std::vector<double> c ((size_t) (seconds * rate));
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate);
    s.channels.assign ((size_t) channels, c);
    return s;
}
} // namespace

TEST (SampleMeasures, MatchTheLoudnessStandardAndSpotACutRing)
{
    // BS.1770's reference: a 997 Hz sine at -20 dBFS in two channels reads -20 LUFS.
    for (double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        EXPECT_NEAR (-20.0, loudnessLufs (sine (997.0, 0.1, 1.0, rate, 2)), 0.05);
        EXPECT_NEAR (-20.0, loudnessLufs (sine (997.0, 0.1, 1.0, rate, 1)), 0.05);
    }

    // A bell ringing at a steady level and stopped dead is what the ending rule is for.
    auto cut = sine (900.0, 0.5, 0.5, 44100.0, 1);
    EXPECT_LT (endDropDbOf (cut), 1.0);

    // The same bell dying away by 60 dB over its length passes.
    auto dying = cut;
    for (size_t i = 0; i < dying.channels[0].size(); ++i)
        dying.channels[0][i] *= std::pow (10.0, -3.0 * (double) i / (double) dying.channels[0].size());
    EXPECT_GT (endDropDbOf (dying), endDropDb);
}

TEST (SampleLevels, EverySamplePlaysAtTheFactoryKitsLevelWithHeadroom)
{
    const double median = factoryKitMedian();

    for (auto* row = SampleTable::begin(); row != SampleTable::end(); ++row)
    {
        SCOPED_TRACE (row->code);
        const auto sample = decode (*row);
        ASSERT_GT (sample.length(), 0);

        const double loudness = loudnessLufs (sample);
        EXPECT_NEAR (median, loudness, toleranceFromFactoryMedianDb);
        EXPECT_LE (toDb (peakOf (sample)), peakCeilingDbfs + 0.005);

        if (isOneOf (row->code, std::begin (Expected::factoryCodes), std::end (Expected::factoryCodes)))
        {
            EXPECT_NEAR (median, loudness, factoryKitSpreadDb);
        }
    }
}

TEST (SampleEndings, EverySoundHasDiedAwayBeforeItsEnd)
{
    for (auto* row = SampleTable::begin(); row != SampleTable::end(); ++row)
    {
        SCOPED_TRACE (row->code);
        const auto ending = endingOf (row->code);
        if (ending == Ending::asRecorded)
            continue;

        EXPECT_GE (endDropDbOf (decode (*row)), ending == Ending::cymbal ? cymbalEndDropDb : endDropDb);
    }
}

TEST (SampleMeasures, SpotASoftenedAttackAChokedRingAndAGlide)
{
    const double rate = 44100.0;

    // A hit that starts on its first sample, with and without silence before it.
    auto hit = sine (900.0, 0.5, 0.3, rate, 1);
    EXPECT_GT (firstMillisecondDb (hit), -30.0);
    hit.channels[0].insert (hit.channels[0].begin(), 44, 0.0);
    EXPECT_LT (firstMillisecondDb (hit), -30.0);

    // A bell dying at 40 dB/s, and the same bell faded at 400 dB/s from -15 dB.
    auto ringing = sine (900.0, 0.5, 1.5, rate, 1);
    auto choked = ringing;
    for (size_t i = 0; i < ringing.channels[0].size(); ++i)
    {
        const double t = (double) i / rate;
        ringing.channels[0][i] *= std::pow (10.0, -40.0 * t / 20.0);
        choked.channels[0][i] *= std::pow (10.0, (t < 0.375 ? -40.0 * t : -15.0 - 400.0 * (t - 0.375)) / 20.0);
    }
    EXPECT_LT (decayBreakOf (ringing).steepening(), 1.5);
    const auto cut = decayBreakOf (choked);
    EXPECT_NEAR (0.375, cut.seconds, 0.01);
    EXPECT_NEAR (-15.0, cut.levelDb, 1.0);
    EXPECT_NEAR (10.0, cut.steepening(), 1.0);

    // A tabla's bass stroke gliding up a fourth against a steady frame-drum tone.
    Sample steady = sine (110.0, 0.5, 0.5, rate, 1), gliding = steady;
    double phase = 0;
    for (size_t i = 0; i < gliding.channels[0].size(); ++i)
    {
        const double t = (double) i / rate;
        gliding.channels[0][i] = 0.5 * std::sin (phase);
        phase += 2.0 * juce::MathConstants<double>::pi * 103.0 * std::pow (2.0, 5.0 * std::min (t, 0.4) / 0.4 / 12.0) / rate;
    }
    EXPECT_LT (bassToneMotionSemitones (steady), 0.2);
    EXPECT_GT (bassToneMotionSemitones (gliding), 4.0);

    EXPECT_NEAR (900.0, bellPitchHz (hit), 2.0);
}

TEST (SampleAttacks, EveryHitStartsAfterAMillisecondOfNearSilence)
{
    for (auto* row = SampleTable::begin(); row != SampleTable::end(); ++row)
    {
        if (isOneOf (row->code, std::begin (loops), std::end (loops)))
            continue;
        SCOPED_TRACE (row->code);
        EXPECT_LE (firstMillisecondDb (decode (*row)), -30.0);
    }
}

TEST (SampleRings, BellsRingOutWithoutAFadeTakingOverWhileLoud)
{
    for (const char* code : bells)
    {
        SCOPED_TRACE (code);
        const auto decay = decayBreakOf (decode (code));
        if (decay.levelDb > -30.0)
        {
            EXPECT_LE (decay.steepening(), 2.5) << "break " << decay.seconds << " s after the peak, " << decay.levelDb << " dB";
        }
    }
}

TEST (SamplePitch, PandeiroBassTonesHoldTheirPitch)
{
    for (const char* code : pandeiroBassTones)
    {
        SCOPED_TRACE (code);
        EXPECT_LE (bassToneMotionSemitones (decode (code)), 1.5);
    }
}

TEST (SamplePitch, TheLowAgogoSoundsBelowTheSecondAgogo)
{
    EXPECT_LT (bellPitchHz (decode ("AgoLow")), bellPitchHz (decode ("Agogo2")));
}
