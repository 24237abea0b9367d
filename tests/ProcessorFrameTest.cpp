/*
 * Checks what a newly built processor holds and how its framework hooks behave. expectFactoryFrame
 * describes the factory state, and it is run again after a user kit has been saved and the
 * processor restarted, to show that saved kits do not alter new processors. Other tests check that
 * the kit file written by savingKits is complete once the processor is gone. They also cover the
 * one to sixteen output bus limits, what prepareToPlay and releaseResources change, the single
 * fixed program and track names.
 */
#include "ExpectedTables.h"
#include "TestSupport.h"

#include <vector>

namespace
{
using Expected::factoryCodes;
using Expected::factoryNotes;

// What every new processor holds, whatever the kit settings file contains.
void expectFactoryFrame (MultiOutSynth& p)
{
    // There is no input bus and exactly one enabled stereo output named "Output #1".
    EXPECT_EQ (0, p.getBusCount (true));
    // ASSERT, because the bus pointer below is dereferenced.
    ASSERT_EQ (1, p.getBusCount (false));
    auto* output = p.getBus (false, 0);
    EXPECT_EQ (juce::String ("Output #1"), output->getName());
    EXPECT_EQ (juce::AudioChannelSet::stereo(), output->getDefaultLayout());
    EXPECT_TRUE (output->isEnabled());

    EXPECT_EQ (juce::String (Expected::factoryKitName), p.kitNameLabel.getText());
    EXPECT_TRUE (p.trackNameLabel.getText().isEmpty());

    for (int t = 0; t < MultiOutSynth::numTracks; ++t)
    {
        SCOPED_TRACE ("track " + juce::String (t + 1));
        EXPECT_EQ (juce::String (factoryCodes[t]), p.instCode[t]);
        EXPECT_EQ (juce::String (factoryCodes[t]), p.instButton[t].getButtonText());
        EXPECT_EQ (factoryNotes[t], p.trackNote[t].get());
        EXPECT_EQ (factoryNotes[t], p.kitNote[t]);
        EXPECT_EQ (factoryNotes[t], p.defaultNote[t]);

        // Each track's synth has three voices and a single sound, the same object the processor
        // keeps in sound[t].
        EXPECT_EQ (3, p.synth[t].getNumVoices());
        ASSERT_EQ (1, p.synth[t].getNumSounds());
        EXPECT_EQ (p.sound[t].get(), p.synth[t].getSound (0).get());
    }

    // Every user kit slot is blank, with an empty name and empty instruments, and holds the
    // factory notes.
    for (int k = 0; k < MultiOutSynth::numUserKits; ++k)
    {
        SCOPED_TRACE ("slot " + juce::String (k));
        EXPECT_TRUE (p.userKitName[k].isEmpty());
        for (int t = 0; t < MultiOutSynth::numTracks; ++t)
        {
            EXPECT_EQ (factoryNotes[t], p.userKitNote[k][t]);
            EXPECT_TRUE (p.userKitInst[k][t].isEmpty());
        }
    }

    EXPECT_EQ (juce::Identifier ("VelzorTrial"), p.parameters.state.getType());
    EXPECT_EQ (0, p.userKitMenu.getNumItems());
    // The work buffer has no channels until prepareToPlay sizes it.
    EXPECT_EQ (0, p.workBuffer.getNumChannels());

    EXPECT_EQ (juce::String ("Multi Out Synth PlugIn"), p.getName());
    EXPECT_EQ (1, p.getNumPrograms());
    EXPECT_EQ (0, p.getCurrentProgram());
    EXPECT_EQ (0.0, p.getTailLengthSeconds());
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
}

// Stores a kit that differs from the factory kit in every respect the file keeps.
void storeUserKit (MultiOutSynth& p, const juce::String& name)
{
    // Track one gets a different code and note, so the stored kit differs from the factory kit.
    p.instCode[0] = "Crash";
    p.kitNote[0] = 60;
    p.trackPlay();
    p.kitNameEditor.setText (name);
    p.savingKits();
}

juce::String storedValue (const juce::File& kitFile, const juce::String& key)
{
    // Looks through the VALUE children for one whose name attribute is key and returns its val
    // attribute. The bracketed strings mark an unparsable file or an absent key in failure
    // messages.
    auto xml = juce::parseXML (kitFile);
    if (xml == nullptr)
        return "<unreadable>";

    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == key)
            return value->getStringAttribute ("val");

    return "<missing>";
}

std::vector<float> impulseResponse (juce::Reverb& reverb)
{
    // Fully wet with no dry signal, so the output is the reverb's response alone.
    juce::Reverb::Parameters wet;
    wet.wetLevel = 1.0f;
    wet.dryLevel = 0.0f;
    reverb.setParameters (wet);

    std::vector<float> left (4096, 0.0f), right (4096, 0.0f);
    // A unit impulse on both channels at sample 0.
    left[0] = right[0] = 1.0f;
    reverb.processStereo (left.data(), right.data(), (int) left.size());
    // Left followed by right, 8192 values in all.
    left.insert (left.end(), right.begin(), right.end());
    return left;
}

using ProcessorFrameTest = ProcessorTest;
} // namespace

TEST_F (ProcessorFrameTest, FreshProcessorHoldsTheFactoryFrame)
{
    expectFactoryFrame (*processor);
}

TEST_F (ProcessorFrameTest, StoredUserKitsDoNotChangeANewProcessor)
{
    storeUserKit (*processor, "Mine");
    restart();

    // The kit file now holds the stored kit, yet the new processor still matches the factory
    // frame.
    ASSERT_EQ (juce::String ("1"), storedValue (home.kitFile(), "popnum"));
    expectFactoryFrame (*processor);
}

TEST_F (ProcessorFrameTest, SavedKitIsOnDiskOnceTheProcessorIsGone)
{
    storeUserKit (*processor, "Mine");
    // The processor is destroyed before the file is read, so the file must be complete without it.
    processor.reset();

    ASSERT_TRUE (home.kitFile().existsAsFile());
    EXPECT_EQ (juce::String ("1"), storedValue (home.kitFile(), "popnum"));
    EXPECT_EQ (juce::String ("Mine"), storedValue (home.kitFile(), "kitname0"));
    // Slot 0 keeps track one's changed code and note, while track two keeps its factory code.
    EXPECT_EQ (juce::String ("Crash"), storedValue (home.kitFile(), "0tr0"));
    EXPECT_EQ (juce::String ("60"), storedValue (home.kitFile(), "0note0"));
    EXPECT_EQ (juce::String ("Bdrum"), storedValue (home.kitFile(), "0tr1"));
}

TEST_F (ProcessorFrameTest, BusesAreOneToSixteenOutputsAndNoInput)
{
    struct Case { int outputs; bool canAddOutput, canRemoveOutput; };
    // Moves the output count up and back across the limits: at 1 no output can be removed, at 16
    // none can be added, and inputs can never be added.
    const Case cases[] = { { 1, true, false }, { 2, true, true }, { 15, true, true }, { 16, false, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("outputs " + juce::String (c.outputs));
        // Each loop stops at the target or when the processor refuses a change, and the ASSERT
        // below then catches a refusal.
        while (processor->getBusCount (false) < c.outputs && processor->addBus (false)) {}
        while (processor->getBusCount (false) > c.outputs && processor->removeBus (false)) {}
        ASSERT_EQ (c.outputs, processor->getBusCount (false));

        EXPECT_EQ (c.canAddOutput, processor->canAddBus (false));
        EXPECT_EQ (c.canRemoveOutput, processor->canRemoveBus (false));
        EXPECT_FALSE (processor->canAddBus (true));
        EXPECT_FALSE (processor->canRemoveBus (true));
        EXPECT_FALSE (processor->addBus (true));
        EXPECT_EQ (0, processor->getBusCount (true));
    }

    // The last case leaves 16 outputs, so a seventeenth is refused.
    EXPECT_FALSE (processor->addBus (false));
    EXPECT_EQ (16, processor->getBusCount (false));
}

TEST_F (ProcessorFrameTest, PrepareToPlayRetunesSynthsTrackThreeReverbAndWorkBuffer)
{
    // Every synth takes the new rate, and the work buffer becomes two channels of the block size.
    processor->prepareToPlay (48000.0, 256);

    for (auto& trackSynth : processor->synth)
        EXPECT_EQ (48000.0, trackSynth.getSampleRate());
    EXPECT_EQ (2, processor->workBuffer.getNumChannels());
    EXPECT_EQ (256, processor->workBuffer.getNumSamples());

    // A second call with a larger block resizes the buffer.
    processor->prepareToPlay (48000.0, 1024);
    EXPECT_EQ (2, processor->workBuffer.getNumChannels());
    EXPECT_EQ (1024, processor->workBuffer.getNumSamples());

    // A reverb's rate shows only in its delay lengths, so compare impulse
    // responses with reverbs tuned to each rate.
    juce::Reverb at44k, at48k;
    // at44k keeps juce::Reverb's default rate of 44100 Hz.
    at48k.setSampleRate (48000.0);
    const auto expected44k = impulseResponse (at44k);
    const auto expected48k = impulseResponse (at48k);
    // The two rates must give different responses, otherwise the checks below would prove nothing.
    ASSERT_NE (expected44k, expected48k);

    // Only the first effects reverb, the one for track three, is retuned; the others stay at the
    // default rate.
    EXPECT_EQ (expected48k, impulseResponse (processor->reverbs[0]));
    for (int fx = 1; fx < MultiOutSynth::numFxTracks; ++fx)
    {
        SCOPED_TRACE ("reverb of track " + juce::String (fx + 3));
        EXPECT_EQ (expected44k, impulseResponse (processor->reverbs[fx]));
    }
}

TEST_F (ProcessorFrameTest, ReleaseResourcesKeepsBufferVoicesAndSounds)
{
    processor->prepareToPlay (44100.0, 512);

    juce::SynthesiserSound* soundsBefore[MultiOutSynth::numTracks];
    for (int t = 0; t < MultiOutSynth::numTracks; ++t)
        soundsBefore[t] = processor->sound[t].get();

    // Nothing that prepareToPlay set up is freed: the buffer size, the voices and the sound
    // objects all stay.
    processor->releaseResources();

    EXPECT_EQ (2, processor->workBuffer.getNumChannels());
    EXPECT_EQ (512, processor->workBuffer.getNumSamples());
    for (int t = 0; t < MultiOutSynth::numTracks; ++t)
    {
        SCOPED_TRACE ("track " + juce::String (t + 1));
        EXPECT_EQ (3, processor->synth[t].getNumVoices());
        ASSERT_EQ (1, processor->synth[t].getNumSounds());
        EXPECT_EQ (soundsBefore[t], processor->synth[t].getSound (0).get());
        EXPECT_EQ (soundsBefore[t], processor->sound[t].get());
    }
}

TEST_F (ProcessorFrameTest, TheOneProgramCannotBeChangedOrRenamed)
{
    // Switching to a program that does not exist and renaming the program are both ignored.
    processor->setCurrentProgram (3);
    processor->changeProgramName (0, "Renamed");

    EXPECT_EQ (0, processor->getCurrentProgram());
    EXPECT_EQ (1, processor->getNumPrograms());
    // Every index, including out-of-range ones, gives an empty name.
    for (int index : { 0, 1, 7, -1 })
        EXPECT_TRUE (processor->getProgramName (index).isEmpty()) << index;
}

TEST_F (ProcessorFrameTest, TrackPropertiesNameTheTrackLabelOnly)
{
    juce::AudioProcessor::TrackProperties properties;

    properties.name = "Drums";
    processor->updateTrackProperties (properties);
    EXPECT_EQ (juce::String ("Drums"), processor->trackNameLabel.getText());

    // An empty name clears the label.
    properties.name = {};
    processor->updateTrackProperties (properties);
    EXPECT_TRUE (processor->trackNameLabel.getText().isEmpty());

    // Track properties leave the kit name label untouched.
    EXPECT_EQ (juce::String (Expected::factoryKitName), processor->kitNameLabel.getText());
}
