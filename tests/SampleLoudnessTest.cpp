#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "ExpectedTables.h"
#include "engine/SampleTable.h"

#include <algorithm>
#include <cmath>
#include <limits>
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

// K-weighted, the 400 ms after the onset (the first sample above -40 dB of
// the peak), no gating, channel powers summed, a mono file counted on both
// channels as the engine plays it.
double loudnessLufs (const Sample& s)
{
    const double onsetLevel = peakOf (s) * std::pow (10.0, -40.0 / 20.0);
    int onset = s.length();
    for (const auto& c : s.channels)
        for (int i = 0; i < onset; ++i)
            if (std::abs (c[(size_t) i]) > onsetLevel)
                onset = i;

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

// How far the 20 ms that end 100 ms before the last sample sit below the
// loudest 20 ms. Before the first sample is silence.
double endDropDbOf (const Sample& s)
{
    const int n = s.length();
    const int window = (int) std::lround (0.02 * s.rate);
    std::vector<double> sums ((size_t) n + 1, 0.0);
    for (int i = 0; i < n; ++i)
    {
        double power = 0;
        for (const auto& c : s.channels)
            power += c[(size_t) i] * c[(size_t) i];
        sums[(size_t) i + 1] = sums[(size_t) i] + power;
    }

    double loudest = n < window ? sums[(size_t) n] : 0.0;
    for (int i = 0; i + window <= n; ++i)
        loudest = std::max (loudest, sums[(size_t) (i + window)] - sums[(size_t) i]);

    const int stop = n - (int) std::lround (0.1 * s.rate);
    const double late = stop > 0 ? sums[(size_t) stop] - sums[(size_t) std::max (0, stop - window)] : 0.0;
    if (late <= 0.0)
        return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10 (loudest / late);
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

double factoryKitMedian()
{
    std::vector<double> levels;
    for (const char* code : Expected::factoryCodes)
        levels.push_back (loudnessLufs (decode (*SampleTable::find (code))));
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

        const bool inFactoryKit = std::any_of (std::begin (Expected::factoryCodes), std::end (Expected::factoryCodes),
                                               [&] (const char* code) { return juce::String (code) == row->code; });
        if (inFactoryKit)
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
