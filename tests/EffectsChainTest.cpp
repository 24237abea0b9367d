// The effects chain of tracks 3 to 6, heard sample by sample against a chain
// built here from the framework's own filters and reverb.
//
// Two processors play the same note on the same track. One runs with every
// effects switch off and the track panned to the middle at master level 1, so
// its output is exactly half the track's dry signal. The other runs the chain;
// the reference takes the dry signal through high-pass, low-pass and reverb,
// then pan and master, and must land on the same samples. The track plays a
// stereo sound made here whose two channels differ, so a channel that borrows
// the other one's filter, or a swapped pair, cannot hide behind identical
// inputs; and the sound does not change when the embedded samples do.

#include "TestSupport.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr int maxBlockSize = 512;

// Several blocks, one of them short, so filter and reverb state crosses block edges.
constexpr int blockSizes[] = { 512, 512, 200, 512, 512, 512, 512, 512 };
constexpr int noteStart = 100;

constexpr float highPassHz = 700.0f;
constexpr float lowPassHz = 2500.0f;
constexpr float reverbAmount = 0.25f;   // not the framework's 0.33, so a wet level left at its default shows
constexpr float pan = 0.3f;
constexpr float masterLevel = 0.9f;

// Differences of a few float roundings at most; a fault in the chain moves samples by far more.
constexpr float tolerance = 1.0e-6f;

// Decaying noise on the left, a decaying tone with a little other noise on the right.
juce::AudioBuffer<float> stereoSignal()
{
    constexpr int length = 2500;
    juce::AudioBuffer<float> signal (2, length);
    juce::Random leftNoise (11), rightNoise (23);

    for (int i = 0; i < length; ++i)
    {
        const float tone = std::sin (juce::MathConstants<float>::twoPi * 330.0f * (float) i / 44100.0f);
        signal.setSample (0, i, (leftNoise.nextFloat() * 2.0f - 1.0f) * 0.6f * std::exp (-(float) i / 800.0f));
        signal.setSample (1, i, (0.5f * tone + 0.1f * (rightNoise.nextFloat() * 2.0f - 1.0f)) * std::exp (-(float) i / 1500.0f));
    }
    return signal;
}

juce::MemoryBlock asWav (const juce::AudioBuffer<float>& signal)
{
    juce::MemoryBlock wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        new juce::MemoryOutputStream (wav, false), 44100.0, (unsigned int) signal.getNumChannels(), 32, {}, 0));
    writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
    writer.reset();   // completes the header and hands the bytes over
    return wav;
}

// Gives `track` a sound of `wav` that answers the track's note at its own pitch.
void playOnTrack (MultiOutSynth& processor, int track, const juce::MemoryBlock& wav)
{
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (
        new juce::MemoryInputStream (wav, false), true));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->numChannels, 2u);

    const int note = processor.trackNote[track - 1];
    juce::BigInteger notes;
    notes.setBit (note);

    auto* sound = new juce::SamplerSound ("chain", *reader, notes, note, 0.0, 0.1, 1.0);
    auto& synth = processor.synth[track - 1];
    synth.clearSounds();
    synth.addSound (sound);
    processor.sound[track - 1] = sound;
}

// The chain of one effects track, made of nothing but the framework's classes.
class ReferenceChain
{
public:
    ReferenceChain (int track, double deviceRate, bool highPass, bool lowPass, bool reverb)
        : runHighPass (highPass), runLowPass (lowPass), runReverb (reverb)
    {
        // The coefficients are designed for 44.1 kHz whatever the device; only track 5 is Butterworth.
        const double q = track == 5 ? 1.0 / std::sqrt (2.0) : 1.0;
        for (auto& f : highPassFilters)
            f.setCoefficients (juce::IIRCoefficients::makeHighPass (44100.0, highPassHz, q));
        for (auto& f : lowPassFilters)
            f.setCoefficients (juce::IIRCoefficients::makeLowPass (44100.0, lowPassHz, q));

        // Only track 3's reverb follows the device; the others keep the 44.1 kHz they start with.
        if (track == 3)
            reverbUnit.setSampleRate (deviceRate);

        juce::Reverb::Parameters settings;
        settings.roomSize = 0.8f;
        settings.damping = 1.0f;
        settings.wetLevel = reverbAmount;
        settings.dryLevel = 0.7f;
        settings.width = 1.0f;
        settings.freezeMode = 0.0f;
        reverbUnit.setParameters (settings);
    }

    // Runs the enabled stages on a dry stereo block in place, then pan and master.
    void process (juce::AudioBuffer<float>& block)
    {
        // As in the audio callback, so the two flush the same tiny values.
        juce::ScopedNoDenormals noDenormals;
        const int n = block.getNumSamples();

        for (int channel = 0; channel < 2; ++channel)
        {
            if (runHighPass)
                highPassFilters[channel].processSamples (block.getWritePointer (channel), n);
            if (runLowPass)
                lowPassFilters[channel].processSamples (block.getWritePointer (channel), n);
        }

        if (runReverb)
            reverbUnit.processStereo (block.getWritePointer (0), block.getWritePointer (1), n);

        juce::FloatVectorOperations::multiply (block.getWritePointer (0), 1.0f - pan, n);
        juce::FloatVectorOperations::multiply (block.getWritePointer (1), pan, n);
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::multiply (block.getWritePointer (channel), masterLevel, n);
    }

private:
    const bool runHighPass, runLowPass, runReverb;
    juce::IIRFilter highPassFilters[2], lowPassFilters[2];
    juce::Reverb reverbUnit;
};

struct ChainCase
{
    int track;
    bool highPass, lowPass, reverb;
    double rate;
};

void PrintTo (const ChainCase& c, std::ostream* os)
{
    *os << "track " << c.track << (c.highPass ? " high-pass" : "") << (c.lowPass ? " low-pass" : "")
        << (c.reverb ? " reverb" : "") << " at " << c.rate << " Hz";
}

std::vector<ChainCase> chainCases()
{
    std::vector<ChainCase> cases;
    for (const double rate : { 44100.0, 48000.0 })
        for (int track = 3; track <= 6; ++track)
            for (int stages = 0; stages < 8; ++stages)
                cases.push_back ({ track, (stages & 1) != 0, (stages & 2) != 0, (stages & 4) != 0, rate });
    return cases;
}

std::string caseName (const ::testing::TestParamInfo<ChainCase>& info)
{
    const auto& c = info.param;
    std::string name = "Track" + std::to_string (c.track) + "_";
    name += c.highPass ? "HighPass" : "";
    name += c.lowPass ? "LowPass" : "";
    name += c.reverb ? "Reverb" : "";
    name += ! (c.highPass || c.lowPass || c.reverb) ? "NoStage" : "";
    return name + "_" + std::to_string ((int) c.rate) + "Hz";
}

// The case's track plays `wav`, its stages and their settings are set, and
// the processor is prepared for the case's rate.
void prepareCase (MultiOutSynth& p, const ChainCase& c, const juce::MemoryBlock& wav)
{
    playOnTrack (p, c.track, wav);
    p.prepareToPlay (c.rate, maxBlockSize);

    auto& params = p.params;
    params.isHi = c.highPass;
    params.isNo = c.lowPass;
    params.isRev = c.reverb;
    params.high = highPassHz;
    params.notch = lowPassHz;
    params.rev = reverbAmount;
}

// One block, with a full-velocity note on the track's note at noteStart.
juce::AudioBuffer<float> renderTrackBlock (MultiOutSynth& p, int track, int numSamples, bool withNote)
{
    juce::MidiBuffer midi;
    if (withNote)
        midi.addEvent (juce::MidiMessage::noteOn (1, p.trackNote[track - 1], (juce::uint8) 127), noteStart);

    juce::AudioBuffer<float> out (2, numSamples);
    p.processBlock (out, midi);
    return out;
}

class EffectsChainTest : public ::testing::TestWithParam<ChainCase>
{
protected:
    TemporaryHome home;
    MultiOutSynth dryProcessor, chainProcessor;

    void SetUp() override
    {
        const auto& c = GetParam();
        const auto wav = asWav (stereoSignal());

        for (auto* p : { &dryProcessor, &chainProcessor })
            prepareCase (*p, c, wav);

        // Every effects track switched on, though only one sounds: a chain that
        // shares a filter or reverb with another track hears that track's silence.
        for (int fx = 0; fx < MultiOutSynth::numFxTracks; ++fx)
        {
            dryProcessor.params.eff[fx] = false;
            chainProcessor.params.eff[fx] = true;
        }

        dryProcessor.params.pann[c.track - 1] = 0.5f;
        dryProcessor.params.level = 1.0f;
        chainProcessor.params.pann[c.track - 1] = pan;
        chainProcessor.params.level = masterLevel;
    }

    static juce::AudioBuffer<float> renderBlock (MultiOutSynth& p, int numSamples, bool withNote)
    {
        return renderTrackBlock (p, GetParam().track, numSamples, withNote);
    }
};
} // namespace

TEST_P (EffectsChainTest, MatchesTheFrameworksFiltersAndReverbSampleBySample)
{
    const auto& c = GetParam();
    ReferenceChain reference (c.track, c.rate, c.highPass, c.lowPass, c.reverb);

    int blockStart = 0;
    float loudest = 0.0f;

    for (const int n : blockSizes)
    {
        const bool first = blockStart == 0;
        auto expected = renderBlock (dryProcessor, n, first);
        const auto heard = renderBlock (chainProcessor, n, first);

        // Half the dry track on each side, from the middle pan at level 1.
        expected.applyGain (2.0f);
        reference.process (expected);

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < n; ++i)
            {
                ASSERT_NEAR (heard.getSample (channel, i), expected.getSample (channel, i), tolerance)
                    << (channel == 0 ? "left" : "right") << " channel, sample " << blockStart + i;
            }
            loudest = std::max (loudest, heard.getMagnitude (channel, 0, n));
        }

        blockStart += n;
    }

    // The comparison meant something: the track was heard.
    EXPECT_GT (loudest, 0.01f);
}

INSTANTIATE_TEST_SUITE_P (EveryTrackStageAndRate, EffectsChainTest, ::testing::ValuesIn (chainCases()), caseName);

//==============================================================================
// An effects chain on silence: once its tail has died away it sleeps and its
// track carries exact zeros; the next note wakes it as if it had never run.
namespace
{
class EffectsChainSleepTest : public ::testing::TestWithParam<ChainCase>
{
protected:
    TemporaryHome home;
    MultiOutSynth sleeper, fresh;

    void SetUp() override
    {
        const auto& c = GetParam();
        const auto wav = asWav (stereoSignal());

        for (auto* p : { &sleeper, &fresh })
        {
            prepareCase (*p, c, wav);
            switchWholeEffectsChainOn (p->params);
        }
    }

    static juce::AudioBuffer<float> render (MultiOutSynth& p, bool withNote)
    {
        return renderTrackBlock (p, GetParam().track, maxBlockSize, withNote);
    }

    static bool allZero (const juce::AudioBuffer<float>& block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < block.getNumSamples(); ++i)
                if (block.getSample (channel, i) != 0.0f)
                    return false;
        return true;
    }
};
} // namespace

TEST_P (EffectsChainSleepTest, SleepsOnlyAfterItsTailThenWritesZerosAndWakesFromAClearedState)
{
    const double rate = GetParam().rate;
    const int blocksPerSecond = (int) std::ceil (rate / maxBlockSize);

    render (sleeper, true);

    // Two seconds on, the reverb still rings well above the threshold.
    float ringing = 0.0f;
    for (int b = 1; b < 2 * blocksPerSecond; ++b)
    {
        const auto block = render (sleeper, false);
        ringing = juce::jmax (block.getMagnitude (0, 0, maxBlockSize), block.getMagnitude (1, 0, maxBlockSize));
    }
    EXPECT_GT (ringing, 10.0f * EffectsChainSleep::silenceThreshold);

    // Ten seconds on, the tail is over: nothing but zeros any more.
    int firstSilentBlock = -1;
    for (int b = 2 * blocksPerSecond; b < 10 * blocksPerSecond; ++b)
    {
        const bool silent = allZero (render (sleeper, false));
        if (silent && firstSilentBlock < 0)
            firstSilentBlock = b;
        if (! silent)
            firstSilentBlock = -1;
    }
    ASSERT_GE (firstSilentBlock, 0) << "the chain never fell silent";

    // The next note sounds exactly as it does through a chain that never
    // ran; that one has had one silent block, as the sleeper had, to settle
    // the reverb's parameter smoothing.
    render (fresh, false);
    for (int b = 0; b < 4; ++b)
    {
        const auto woken = render (sleeper, b == 0);
        const auto expected = render (fresh, b == 0);

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < maxBlockSize; ++i)
            {
                ASSERT_EQ (woken.getSample (channel, i), expected.getSample (channel, i))
                    << (channel == 0 ? "left" : "right") << " channel, block " << b << ", sample " << i;
            }
        }

        if (b == 0)
        {
            EXPECT_GT (woken.getMagnitude (0, maxBlockSize), 0.01f);
        }
    }
}

std::vector<ChainCase> sleepCases()
{
    std::vector<ChainCase> cases;
    for (const double rate : { 44100.0, 48000.0 })
        for (int track = 3; track <= 6; ++track)
            cases.push_back ({ track, true, true, true, rate });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (EveryTrackAndRate, EffectsChainSleepTest, ::testing::ValuesIn (sleepCases()), caseName);
