// Arbitrary bytes as the kit settings file: a processor starts with it, loads
// the last listed kit, saves a kit, deletes the first one and writes the file.
// Besides crashes, hangs and undefined behaviour: a file the processor does
// not take is kept aside byte for byte, one with a byte-order mark becomes
// plain UTF-8 with the same text, and the file the processor writes is always
// one it takes at the next start.

#include "FuzzSupport.h"

#include "engine/KitFileFormat.h"

#include <cstring>

namespace
{
int countAsideFiles()
{
    return VelzorFuzz::kitFolder().getNumberOfChildFiles (juce::File::findFiles, VELZOR_KIT_SETTINGS_NAME ".settings.unreadable*");
}

// Answers the user-kit menus with the last (load) or first (delete) item and
// every other menu with its first item.
int lastItem (juce::PopupMenu& menu)
{
    int last = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        last = it.getItem().itemID;
    return last;
}

int firstItem (juce::PopupMenu& menu)
{
    juce::PopupMenu::MenuItemIterator it (menu);
    return it.next() ? it.getItem().itemID : 0;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    VelzorFuzz::startOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto folder = VelzorFuzz::kitFolder();
    folder.deleteRecursively();
    folder.createDirectory();
    VelzorFuzz::check (VelzorFuzz::kitFile().replaceWithData (data, size), "cannot write the kit file");

    {
        MultiOutSynth processor;

        const auto sameBytes = [data, size] (const juce::File& file)
        {
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            return bytes.getSize() == size && (size == 0 || std::memcmp (bytes.getData(), data, size) == 0);
        };

        if (! sameBytes (VelzorFuzz::kitFile()) && countAsideFiles() == 0)
        {
            // A file with a byte-order mark is rewritten as plain UTF-8 holding the same text.
            const auto text = KitFileFormat::textAsUtf8 (juce::MemoryBlock (data, size));
            juce::MemoryBlock rewritten;
            VelzorFuzz::kitFile().loadFileAsData (rewritten);
            VelzorFuzz::check (text.has_value() && rewritten == *text, "a kit file was changed but not kept aside");
        }
        else if (! sameBytes (VelzorFuzz::kitFile()))
        {
            VelzorFuzz::check (countAsideFiles() == 1, "a refused kit file was not kept aside");
            VelzorFuzz::check (sameBytes (VelzorFuzz::kitFolder().getChildFile (VELZOR_KIT_SETTINGS_NAME ".settings.unreadable")),
                               "the kept-aside kit file differs from the original");
            VelzorFuzz::check (VelzorFuzz::kitFile().getSize() == 0, "a refused kit file was not replaced by an empty one");
        }

        processor.showMenu = lastItem;
        processor.getKits();
        VelzorFuzz::renderAndCheck (processor);

        processor.kitNameEditor.setText ("fuzz");
        processor.savingKits();

        processor.showMenu = firstItem;
        processor.deleteKit();
        processor.retrievePop();
    }

    // What the processor wrote on its way out must be taken at the next start.
    const int asideBefore = countAsideFiles();
    {
        MultiOutSynth restarted;
        VelzorFuzz::check (countAsideFiles() == asideBefore, "the processor refused a kit file it wrote itself");
    }

    VelzorFuzz::drainMessages();
    return 0;
}
