#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "ExpectedTables.h"
#include "engine/SampleTable.h"

#include <algorithm>
#include <array>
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
constexpr double sustainedToleranceDb = 3.0;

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

// Strokes played as they were recorded, only tuned: their overtones stay put.
const char* const unwarpedStrokes[] = { "PanL", "PanL2" };

// Cymbals held to two seconds and levelled on both loudness measures.
const char* const sustained[] = { "Crash", "OpenH" };

// The agogo bells held in the hand: each beats as it rings and is damped
// within a second. The last three are the lower bells, which must differ by
// more than their pitch.
const char* const handBells[] = { "Ago3", "Agogo2", "Ago4", "AgoLow" };
const char* const lowerBells[] = { "Agogo2", "Ago4", "AgoLow" };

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

    // Second-order Butterworth high-pass (the audio-EQ cookbook's).
    static Biquad highPass (double hz, double rate)
    {
        const double w0 = 2.0 * juce::MathConstants<double>::pi * hz / rate;
        const double cw = std::cos (w0), alpha = std::sin (w0) / (2.0 * std::sqrt (0.5));
        const double a0 = 1.0 + alpha;
        return { (1.0 + cw) / 2.0 / a0, -(1.0 + cw) / a0, (1.0 + cw) / 2.0 / a0, -2.0 * cw / a0, (1.0 - alpha) / a0 };
    }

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

// K-weighted like loudnessLufs, over the loudest 100 ms anywhere in the file:
// how loud a hit sounds at its peak.
double shortTermLoudnessLufs (const Sample& s)
{
    const int window = (int) std::lround (0.1 * s.rate);
    std::vector<double> power ((size_t) s.length(), 0.0);
    for (auto c : s.channels)
    {
        kWeight (c, s.rate);
        for (size_t i = 0; i < power.size(); ++i)
            power[i] += c[i] * c[i];
    }
    double run = 0, loudest = 0;
    for (size_t i = 0; i < power.size(); ++i)
    {
        run += power[i] - (i >= (size_t) window ? power[i - (size_t) window] : 0.0);
        loudest = std::max (loudest, run);
    }
    if (s.channels.size() == 1)
        loudest *= 2.0;

    return -0.691 + 10.0 * std::log10 (loudest / window);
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

// Least squares for y = sum of coef[k] * basis[i][k], by the normal
// equations; error, when given, receives the sum of squared residuals.
template <size_t N>
std::array<double, N> leastSquares (const std::vector<std::array<double, N>>& basis, const std::vector<double>& y,
                                    double* error = nullptr)
{
    double m[N][N + 1] = {};
    for (size_t i = 0; i < basis.size(); ++i)
        for (size_t r = 0; r < N; ++r)
        {
            for (size_t c = 0; c < N; ++c)
                m[r][c] += basis[i][r] * basis[i][c];
            m[r][N] += basis[i][r] * y[i];
        }
    for (size_t col = 0; col < N; ++col)
        for (size_t r = col + 1; r < N; ++r)
        {
            const double factor = m[r][col] / m[col][col];
            for (size_t c = col; c <= N; ++c)
                m[r][c] -= factor * m[col][c];
        }
    std::array<double, N> coef {};
    for (size_t r = N; r-- > 0;)
    {
        double v = m[r][N];
        for (size_t c = r + 1; c < N; ++c)
            v -= m[r][c] * coef[c];
        coef[r] = v / m[r][r];
    }
    if (error != nullptr)
    {
        *error = 0;
        for (size_t i = 0; i < basis.size(); ++i)
        {
            double fit = 0;
            for (size_t k = 0; k < N; ++k)
                fit += coef[k] * basis[i][k];
            *error += (fit - y[i]) * (fit - y[i]);
        }
    }
    return coef;
}

struct DecayBreak
{
    // seconds after the loudest 10 ms; levelDb below it; slopes in dB/s
    double seconds, levelDb, slopeBefore, slopeAfter;

    double steepening() const { return slopeBefore < 0 ? slopeAfter / slopeBefore : 0.0; }
};

// 10 ms RMS levels 1 ms apart, in dB under the loudest.
std::vector<double> envelopeDb (const Sample& s)
{
    const int window = (int) std::lround (0.01 * s.rate);
    const int hop = (int) std::lround (0.001 * s.rate);
    const auto sums = powerSums (s);
    std::vector<double> db;
    for (int i = 0; i + window <= s.length(); i += hop)
        db.push_back (10.0 * std::log10 (std::max (1e-30, (sums[(size_t) (i + window)] - sums[(size_t) i]) / window)));
    const double top = *std::max_element (db.begin(), db.end());
    for (auto& v : db)
        v -= top;
    return db;
}

// The dB envelope (10 ms RMS, 1 ms apart) from 20 ms after the peak, past
// the stick's strike, until it has fallen 60 dB, fitted with two joined
// line segments: where they meet, and how much steeper the second is.
DecayBreak decayBreakOf (const Sample& s)
{
    const auto db = envelopeDb (s);
    const auto peakFrame = (size_t) (std::max_element (db.begin(), db.end()) - db.begin());
    std::vector<double> y;
    for (size_t i = peakFrame + 20; i < db.size() && db[i] > -60.0; ++i)
        y.push_back (db[i]);

    DecayBreak best { 0, 0, 0, 0 };
    double bestError = std::numeric_limits<double>::infinity();
    const int n = (int) y.size();
    for (int b = 2; b < n - 2; ++b)
    {
        // y = a + s t + k max (0, t - tb)
        std::vector<std::array<double, 3>> basis;
        for (int i = 0; i < n; ++i)
            basis.push_back ({ 1.0, i * 0.001, std::max (0.0, (i - b) * 0.001) });
        double error = 0;
        const auto coef = leastSquares (basis, y, &error);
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

// The share of the first 30 ms after the onset that lies above 2 kHz, in dB:
// the crack of a slap against the tone of an open stroke.
double slapShareDb (const Sample& s)
{
    const auto x = mono (s);
    const int onset = onsetOf (s);
    const int n = std::min ((int) std::lround (0.03 * s.rate), s.length() - onset);
    double high = 0, total = 0;
    for (int k = 1; k < n / 2; ++k)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * k / n;
        std::complex<double> sum (0.0, 0.0);
        for (int i = 0; i < n; ++i)
            sum += x[(size_t) (onset + i)] * std::polar (1.0, -w * i);
        const double energy = std::norm (sum);
        total += energy;
        if (k * s.rate / n > 2000.0)
            high += energy;
    }
    return 10.0 * std::log10 (high / total);
}

// The note a drum is heard at: the strongest partial from 30 to 200 ms after
// the onset, past the slap.
double drumPitchHz (const Sample& s)
{
    const int onset = onsetOf (s) + (int) std::lround (0.03 * s.rate);
    const int length = std::min ((int) std::lround (0.17 * s.rate), s.length() - onset);
    return strongestPartialHz (mono (s), onset, length, 80.0, 1500.0, 1.0, s.rate);
}

// Seconds from the onset until the sound has fallen 40 dB for good (to the
// middle of the last 10 ms above that).
double secondsToFortyDbDown (const Sample& s)
{
    const auto db = envelopeDb (s);
    size_t last = 0;
    for (size_t i = 0; i < db.size(); ++i)
        if (db[i] > -40.0)
            last = i;
    return (double) last * 0.001 + 0.005 - onsetOf (s) / s.rate;
}

// How the strongest partial of a bell swells and fades as it rings: its level
// (heterodyned, 125 ms average, 10 ms apart) from 100 ms after the onset until
// it is 40 dB down, less the straight line of its decay. Returns the ripple
// from trough to crest in dB and the rate of the strongest swell in Hz
// (0.5 to 8 Hz).
struct Beat
{
    double rippleDb, hz;
};

Beat beatOf (const Sample& s)
{
    const auto x = mono (s);
    const double hz = bellPitchHz (s);
    const int onset = onsetOf (s);
    const int average = (int) std::lround (0.125 * s.rate), hop = (int) std::lround (0.01 * s.rate);
    const int stop = onset + (int) std::lround ((secondsToFortyDbDown (s) - 0.05) * s.rate);

    std::vector<double> t, level;
    for (int start = onset + (int) std::lround (0.1 * s.rate) - average / 2; start + average <= stop; start += hop)
    {
        std::complex<double> sum (0.0, 0.0);
        const double w = 2.0 * juce::MathConstants<double>::pi * hz / s.rate;
        for (int i = start; i < start + average; ++i)
            sum += x[(size_t) i] * std::polar (1.0, -w * i);
        t.push_back ((start + average / 2 - onset) / s.rate);
        level.push_back (20.0 * std::log10 (std::abs (sum) + 1e-30));
    }
    if (t.size() < 10)
        return { 0.0, 0.0 };

    // The straight line of the decay, and on top of it the swell that
    // explains most of what the line leaves (a least-squares sinusoid, which
    // finds the rate even when the ring lasts only a cycle or two).
    std::vector<std::array<double, 2>> line;
    for (double v : t)
        line.push_back ({ 1.0, v });
    double lineError = 0;
    const auto decay = leastSquares (line, level, &lineError);
    std::vector<double> rest;
    for (size_t i = 0; i < t.size(); ++i)
        rest.push_back (level[i] - decay[0] - decay[1] * t[i]);

    Beat beat { *std::max_element (rest.begin(), rest.end()) - *std::min_element (rest.begin(), rest.end()), 0.0 };
    double leastError = lineError;
    for (double f = 0.5; f <= 8.0; f += 0.05)
    {
        std::vector<std::array<double, 4>> swell;
        for (double v : t)
            swell.push_back ({ 1.0, v, std::cos (2.0 * juce::MathConstants<double>::pi * f * v),
                               std::sin (2.0 * juce::MathConstants<double>::pi * f * v) });
        double error = 0;
        leastSquares (swell, level, &error);
        if (error < leastError)
        {
            leastError = error;
            beat.hz = f;
        }
    }
    return beat;
}

// The strongest partial of a bell between 2.3 and 6 times its note, from 100
// to 400 ms after the onset, as a ratio to the note: set by the bell's shape.
double upperPartialRatio (const Sample& s)
{
    const double note = bellPitchHz (s);
    const int onset = onsetOf (s) + (int) std::lround (0.1 * s.rate);
    const int length = std::min ((int) std::lround (0.3 * s.rate), s.length() - onset);
    return strongestPartialHz (mono (s), onset, length, 2.3 * note, 6.0 * note, 2.0, s.rate) / note;
}

// How far, in semitones, the strongest overtone between 180 and 450 Hz (above
// a pandeiro's bass tone, which a high-pass takes out) has moved from the
// first 100 ms after the onset to the 100 ms from 250 ms on: the later one is
// the strongest partial within a fourth of the first.
double overtoneGlideSemitones (const Sample& s)
{
    auto x = mono (s);
    const auto highPass = Biquad::highPass (180.0, s.rate);
    highPass.run (x);
    highPass.run (x);
    const int onset = onsetOf (s);
    const int length = (int) std::lround (0.1 * s.rate);
    const double early = strongestPartialHz (x, onset + (int) std::lround (0.01 * s.rate), length, 180.0, 450.0, 1.0, s.rate);
    const double fourth = std::pow (2.0, 5.0 / 12.0);
    const double late = strongestPartialHz (x, onset + (int) std::lround (0.25 * s.rate), length, early / fourth,
                                            early * fourth, 1.0, s.rate);
    return 12.0 * std::log2 (late / early);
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

double factoryKitMedian (double (*measure) (const Sample&) = loudnessLufs)
{
    std::vector<double> levels;
    for (const char* code : Expected::factoryCodes)
        levels.push_back (measure (decode (code)));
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
        EXPECT_NEAR (-20.0, shortTermLoudnessLufs (sine (997.0, 0.1, 1.0, rate, 2)), 0.05);
    }

    // A steady tone reads the same on both measures; a 100 ms burst in a
    // second of near silence is 6 dB louder on the short one.
    auto burst = sine (997.0, 0.1, 1.0, 44100.0, 2);
    for (auto& c : burst.channels)
        for (size_t i = 4410; i < c.size(); ++i)
            c[i] *= 1e-3;
    EXPECT_NEAR (loudnessLufs (burst) + 6.0, shortTermLoudnessLufs (burst), 0.1);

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
    const double shortTermMedian = factoryKitMedian (shortTermLoudnessLufs);

    for (auto* row = SampleTable::begin(); row != SampleTable::end(); ++row)
    {
        SCOPED_TRACE (row->code);
        const auto sample = decode (*row);
        ASSERT_GT (sample.length(), 0);

        const double loudness = loudnessLufs (sample);
        const double shortTerm = shortTermLoudnessLufs (sample);
        const double tolerance = isOneOf (row->code, std::begin (sustained), std::end (sustained))
                                     ? sustainedToleranceDb
                                     : toleranceFromFactoryMedianDb;
        EXPECT_NEAR (median, loudness, tolerance);
        EXPECT_NEAR (shortTermMedian, shortTerm, tolerance);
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

TEST (SampleMeasures, SpotASlapABeatAHandDampedBellAndAWanderingOvertone)
{
    const double rate = 44100.0;

    // An open tone has next to nothing above 2 kHz; with a crack of equal
    // level at 5 kHz half its energy lies there.
    auto tone = sine (400.0, 0.4, 0.3, rate, 1), slapped = tone;
    const auto crack = sine (5000.0, 0.4, 0.3, rate, 1);
    for (size_t i = 0; i < slapped.channels[0].size(); ++i)
        slapped.channels[0][i] += crack.channels[0][i];
    EXPECT_LT (slapShareDb (tone), -30.0);
    EXPECT_NEAR (-3.0, slapShareDb (slapped), 0.5);
    EXPECT_NEAR (400.0, drumPitchHz (tone), 1.0);

    // A bell dying at 50 dB/s is 40 dB down after 0.8 s. Rung as one mode it
    // decays smoothly; as two modes 2 Hz apart it swells and fades.
    Sample smooth, beating;
    smooth.rate = beating.rate = rate;
    std::vector<double> one ((size_t) (1.5 * rate)), two (one.size());
    for (size_t i = 0; i < one.size(); ++i)
    {
        const double t = (double) i / rate, decay = std::pow (10.0, -50.0 * t / 20.0);
        const double w = 2.0 * juce::MathConstants<double>::pi * t;
        one[i] = 0.5 * decay * std::sin (w * 1000.0);
        two[i] = 0.5 * decay * (0.7 * std::sin (w * 1001.0) + 0.3 * std::sin (w * 999.0));
    }
    smooth.channels = { one };
    beating.channels = { two };
    EXPECT_NEAR (0.8, secondsToFortyDbDown (smooth), 0.01);
    EXPECT_LT (beatOf (smooth).rippleDb, 0.5);
    const auto beat = beatOf (beating);
    EXPECT_GT (beat.rippleDb, 5.0);
    EXPECT_NEAR (2.0, beat.hz, 0.3);

    // A bell whose partials sit at 1, 2.7 and 4.1 times its note.
    Sample bell;
    bell.rate = rate;
    bell.channels.assign (1, std::vector<double> ((size_t) (0.6 * rate)));
    for (size_t i = 0; i < bell.channels[0].size(); ++i)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * (double) i / rate;
        bell.channels[0][i] = 0.5 * std::sin (w * 800.0) + 0.1 * std::sin (w * 2160.0) + 0.2 * std::sin (w * 3280.0);
    }
    EXPECT_NEAR (4.1, upperPartialRatio (bell), 0.01);

    // Over a steady bass tone, a steady overtone against one that glides
    // down a major third from 120 to 240 ms.
    auto steady = sine (100.0, 0.5, 0.5, rate, 1), gliding = steady;
    const auto overtone = sine (300.0, 0.05, 0.5, rate, 1);
    double phase = 0;
    for (size_t i = 0; i < steady.channels[0].size(); ++i)
    {
        steady.channels[0][i] += overtone.channels[0][i];
        gliding.channels[0][i] += 0.05 * std::sin (phase);
        const double glide = std::clamp ((i / rate - 0.12) / 0.12, 0.0, 1.0);
        phase += 2.0 * juce::MathConstants<double>::pi * 300.0 * std::pow (2.0, -4.0 * glide / 12.0) / rate;
    }
    EXPECT_NEAR (0.0, overtoneGlideSemitones (steady), 0.05);
    EXPECT_NEAR (-4.0, overtoneGlideSemitones (gliding), 0.3);
}

TEST (SampleSounds, TheTimbalIsSlappedAndTunedAboveTheCongas)
{
    const auto timbal = decode ("Timbal"), open = decode ("Conga1"), closed = decode ("Conga2");
    EXPECT_GE (drumPitchHz (timbal), 395.0);
    // Apart from the conga's open tone: brighter at the stroke and tuned above it.
    EXPECT_GT (slapShareDb (timbal), slapShareDb (open) + 3.0);
    EXPECT_GT (drumPitchHz (timbal), drumPitchHz (open) * std::pow (2.0, 2.0 / 12.0));
    // Apart from the conga's closed slap: its tone rings on after the slap.
    EXPECT_GT (secondsToFortyDbDown (timbal), 2.0 * secondsToFortyDbDown (closed));
}

TEST (SampleRings, HandBellsBeatAndAreDampedWithinASecond)
{
    for (const char* code : handBells)
    {
        SCOPED_TRACE (code);
        const auto bell = decode (code);
        const double down = secondsToFortyDbDown (bell);
        EXPECT_GE (down, 0.75);
        EXPECT_LE (down, 1.05);
        const auto beat = beatOf (bell);
        EXPECT_GE (beat.rippleDb, 3.0);
        EXPECT_GE (beat.hz, 0.8);
        EXPECT_LE (beat.hz, 3.5);
    }
}

TEST (SampleRings, TheLowerBellsDifferBeyondTheirPitch)
{
    std::vector<double> ratios;
    for (const char* code : lowerBells)
        ratios.push_back (upperPartialRatio (decode (code)));
    for (size_t a = 0; a < ratios.size(); ++a)
        for (size_t b = a + 1; b < ratios.size(); ++b)
        {
            SCOPED_TRACE (std::string (lowerBells[a]) + " and " + lowerBells[b]);
            EXPECT_GT (std::abs (ratios[a] / ratios[b] - 1.0), 0.02) << ratios[a] << " and " << ratios[b];
        }
}

TEST (SampleEndings, SustainedCymbalsLastTwoSecondsAndFadeFromThirtyDbDown)
{
    for (const char* code : sustained)
    {
        SCOPED_TRACE (code);
        const auto cymbal = decode (code);
        EXPECT_LE (cymbal.length() / cymbal.rate, 2.0 + 1e-9);
        // The dying fade lasts at least 200 ms: just before it the cymbal is
        // already 30 dB down.
        const auto db = envelopeDb (cymbal);
        EXPECT_LT (db[db.size() - 250], -30.0);
    }
}

TEST (SamplePitch, TunedStrokesKeepTheirOvertonesInPlace)
{
    for (const char* code : unwarpedStrokes)
    {
        SCOPED_TRACE (code);
        EXPECT_LT (std::abs (overtoneGlideSemitones (decode (code))), 1.0);
    }
}
