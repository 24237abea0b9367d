#pragma once

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "engine/KitStore.h"
#include "engine/MultiOutSynth.h"

// A fresh temporary folder for its lifetime, holding the kit folder of every
// processor made meanwhile (through the store's folder override, which every
// platform honours) and, as HOME, the wrapper's own settings file, so that
// nothing touches the real home folder.
class TemporaryHome
{
public:
    TemporaryHome()
        : folder (juce::File::createTempFile ("velzor-home"))
    {
        folder.createDirectory();
       #if ! JUCE_WINDOWS
        if (const char* old = std::getenv ("HOME"))
            previous = old;
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
       #endif
        KitStore::setFolderOverride (kitFolder());
    }

    ~TemporaryHome()
    {
        KitStore::setFolderOverride ({});
       #if ! JUCE_WINDOWS
        if (previous.empty())
            unsetenv ("HOME");
        else
            setenv ("HOME", previous.c_str(), 1);
       #endif
        folder.deleteRecursively();
    }

    juce::File kitFolder() const   { return folder.getChildFile (".config/VelzorTrial"); }
    juce::File kitFile() const     { return kitFolder().getChildFile (VELZOR_KIT_SETTINGS_NAME ".settings"); }

    // Where a kit file the program cannot take is kept aside, byte for byte.
    juce::File keptAsideKitFile() const { return kitFolder().getChildFile (VELZOR_KIT_SETTINGS_NAME ".settings.unreadable"); }

    const juce::File folder;

private:
    std::string previous;
};

// Byte-for-byte equality of two blocks. The framework's own comparison hands
// memcmp the null data of an empty block, which UBSan rightly refuses.
inline bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize()
        && (a.getSize() == 0 || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

// The file's bytes as they stand on disk; empty when there is none.
inline juce::MemoryBlock bytesIn (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

inline juce::MemoryBlock bytesOf (const std::string& text)
{
    return { text.data(), text.size() };
}

// Saves the instrument's current kit under `name`, as the name field and the
// save button do; the kit file is written before this returns.
inline void saveKitIn (MultiOutSynth& instance, const juce::String& name)
{
    instance.kitNameEditor.setText (name, false);
    instance.savingKits();
}

// Every effects track switched on, and every stage of the chain.
inline void switchWholeEffectsChainOn (PluginParameters& params)
{
    for (auto& trackSwitch : params.eff)
        trackSwitch = true;
    params.isHi = true;
    params.isNo = true;
    params.isRev = true;
}

// Answers the processor's menus from a script instead of a screen: each
// showing takes the next result (0 = dismissed) and remembers the menu.
struct MenuScript
{
    std::deque<int> results;
    std::vector<juce::PopupMenu*> shown;

    void install (MultiOutSynth& processor)
    {
        processor.showMenu = [this] (juce::PopupMenu& menu)
        {
            shown.push_back (&menu);
            if (results.empty())
                return 0;
            const int r = results.front();
            results.pop_front();
            return r;
        };
    }
};

// A processor built in a temporary home, with its menus scripted.
class ProcessorTest : public ::testing::Test
{
protected:
    TemporaryHome home;
    std::unique_ptr<MultiOutSynth> processor = std::make_unique<MultiOutSynth>();
    MenuScript menus;

    void SetUp() override { menus.install (*processor); }

    // Destroys the processor and builds a new one in the same home, as a
    // restart of the program does.
    void restart()
    {
        processor.reset();
        processor = std::make_unique<MultiOutSynth>();
        menus.install (*processor);
    }

    // Renders one block after preparing for it; returns the output.
    juce::AudioBuffer<float> render (juce::MidiBuffer& midi, int numSamples = 512, double rate = 44100.0)
    {
        juce::AudioBuffer<float> out (2, numSamples);
        processor->prepareToPlay (rate, numSamples);
        processor->processBlock (out, midi);
        return out;
    }
};
