// Writes the fuzzers' seed corpus: real saved states and real kit settings
// files, made by a processor the way a user makes them.
//
//   velzor_fuzz_seeds <folder>   writes <folder>/state/* and <folder>/kitfile/*

#include "FuzzSupport.h"

#include "engine/MenuTables.h"

#include <random>

namespace
{
// Creates the folder first, then overwrites the named file with the bytes. A failed write aborts
// the whole run through VelzorFuzz::check, so a seed is never silently missing from the corpus.
void write (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& bytes)
{
    folder.createDirectory();
    VelzorFuzz::check (folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize()), "cannot write a seed");
}

// Returns the same bytes that the state fuzzer later feeds to setStateInformation, so each seed is
// a state the processor actually produced.
juce::MemoryBlock stateOf (MultiOutSynth& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

// Replaces the menu callback so that the next menu-opening call gets `result` without showing a
// menu. The choice stays in effect until choose is called again.
void choose (MultiOutSynth& processor, int result)
{
    processor.showMenu = [result] (juce::PopupMenu&) { return result; };
}

// Writes five seeds: "default" and "changed1" to "changed4". The generator has the fixed seed 7,
// so the parameter values are the same on every run.
void writeStates (const juce::File& folder)
{
    MultiOutSynth processor;
    write (folder, "default", stateOf (processor));

    std::mt19937 random (7);
    std::uniform_real_distribution<float> anywhere (0.0f, 1.0f);

    // Example for i = 3: the menu group is 3 % numGroups, the item is 3 % numItems of that group,
    // the chosen note id is firstNoteId + 15 on key 6, and the kit is named "Kit 3". Only pass 2
    // uses a name with non-ASCII and XML-special characters.
    for (int i = 1; i <= 4; ++i)
    {
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (anywhere (random));

        const auto& group = MenuTables::group ((MenuTables::GroupIndex) (i % MenuTables::numGroups));
        choose (processor, group.items[i % group.numItems].id);
        processor.openButtonClicked (i);
        choose (processor, MenuTables::firstNoteId + 5 * i);
        processor.openKeyClicked (9 - i);
        processor.kitNameLabel.setText (i == 2 ? juce::String::fromUTF8 ("Maracatu \xc3\xa7 <&> \xe5\xa4\xaa\xe9\xbc\x93") : "Kit " + juce::String (i),
                                        juce::dontSendNotification);

        write (folder, "changed" + juce::String (i), stateOf (processor));
    }
}

// Deleting the kit folder first means pass 1 starts with no kit file on disk. Snapshots are taken
// after passes 1, 3 and 10.
void writeKitFiles (const juce::File& folder)
{
    const auto file = VelzorFuzz::kitFile();
    VelzorFuzz::kitFolder().deleteRecursively();

    const auto snapshot = [&] (const juce::String& name)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        write (folder, name, bytes);
    };

    for (int k = 1; k <= 10; ++k)
    {
        {
            MultiOutSynth processor;
            choose (processor, MenuTables::group (MenuTables::hats).items[0].id);
            // k % 8 + 1 stays within 1 to 8. For example, k = 8 gives 1 and k = 10 gives 3.
            processor.openButtonClicked (k % 8 + 1);
            choose (processor, MenuTables::firstNoteId + k);
            processor.openKeyClicked (k % 8 + 1);
            processor.kitNameEditor.setText (k == 3 ? juce::String::fromUTF8 ("Ijex\xc3\xa1 <&>") : "Kit " + juce::String (k));
            processor.savingKits();
        }

        if (k == 1 || k == 3 || k == 10)
            snapshot ("kits" + juce::String (k));
    }

    // The same kits as a text editor may save them: with a byte-order mark.
    {
        // The text is the kit file as left by pass 10. The first stream holds it as UTF-8 with no
        // mark; the second holds it as UTF-16 with its byte-order mark.
        const auto text = file.loadFileAsString();
        juce::MemoryOutputStream utf8, utf16;
        utf8.writeText (text, false, false, nullptr);
        utf16.writeText (text, true, true, nullptr);
        juce::MemoryBlock withMark ("\xef\xbb\xbf", 3);
        withMark.append (utf8.getData(), utf8.getDataSize());
        write (folder, "kits10-utf8-mark", withMark);
        write (folder, "kits10-utf16", utf16.getMemoryBlock());
    }

    {
        MultiOutSynth processor;
        // Menu result 2 is pending when deleteKit runs. The snapshot comes after this scope ends.
        choose (processor, 2);
        processor.deleteKit();
    }
    snapshot ("kits10-deleted2");
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }

    // Must run before any processor exists. It points HOME and the kit folder at the temporary
    // home, which kitFile() and writeKitFiles rely on.
    VelzorFuzz::startOnce();
    // A relative corpus path is resolved against the current working directory.
    const juce::File corpus (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    writeStates (corpus.getChildFile ("state"));
    writeKitFiles (corpus.getChildFile ("kitfile"));

    // Only the temporary home is removed; the corpus folder stays.
    VelzorFuzz::home().deleteRecursively();
    return 0;
}
