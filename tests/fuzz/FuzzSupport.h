#pragma once

#include <JuceHeader.h>

#include <cstdio>
#include <cstdlib>

#include "engine/KitStore.h"
#include "engine/MultiOutSynth.h"

// What every fuzz target needs: the framework started once for the whole run
// (it cannot be started and stopped repeatedly), HOME and the kit folder pointed
// at a private temporary folder so the kit settings file is ours to write, and a check
// that stops the run with a message the fuzzer keeps with the input.
namespace VelzorFuzz
{
inline juce::File& home()
{
    static juce::File folder;
    return folder;
}

inline void startOnce()
{
    if (home() != juce::File())
        return;

    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    // Never destroyed: the fuzzer ends the process with exit(), and the
    // framework must outlive every processor until then.
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (framework);

    home() = juce::File::createTempFile ("velzor-fuzz-home");
    home().createDirectory();
    setenv ("HOME", home().getFullPathName().toRawUTF8(), 1);
    KitStore::setFolderOverride (home().getChildFile (".config/" VELZOR_KIT_SETTINGS_NAME));
}

inline juce::File kitFolder()   { return home().getChildFile (".config/" VELZOR_KIT_SETTINGS_NAME); }
inline juce::File kitFile()     { return kitFolder().getChildFile (VELZOR_KIT_SETTINGS_NAME ".settings"); }

// Lets the framework's queued messages run now and then, so that nothing
// piles up over millions of inputs.
inline void drainMessages()
{
    static int count = 0;
    if (++count % 64 == 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "velzor fuzz check failed: %s\n", what);
    std::abort();
}

inline void check (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

// One block with a note-on for every track note in the MIDI range; every
// output sample must be a finite number.
inline void renderAndCheck (MultiOutSynth& processor)
{
    constexpr int numSamples = 256;
    processor.prepareToPlay (44100.0, numSamples);

    juce::MidiBuffer midi;
    for (int t = 0; t < MultiOutSynth::numTracks; ++t)
        if (juce::isPositiveAndBelow (processor.trackNote[t].get(), 128))
            midi.addEvent (juce::MidiMessage::noteOn (1, processor.trackNote[t].get(), (juce::uint8) 100), t);

    juce::AudioBuffer<float> buffer (2, numSamples);
    processor.processBlock (buffer, midi);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < numSamples; ++i)
            check (std::isfinite (buffer.getSample (channel, i)), "output sample is not finite");
}
} // namespace VelzorFuzz
