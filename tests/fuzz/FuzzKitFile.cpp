// Arbitrary bytes as the kit settings file: a processor starts with it, loads
// the last listed kit, saves a kit and deletes the first one, each written to
// disk before it returns; for one input in five the disk is full meanwhile.
// Besides crashes, hangs and undefined behaviour: a file the processor does
// not take is kept aside byte for byte, one with a byte-order mark becomes
// plain UTF-8 with the same text, a save or delete that stored something left
// a file it takes at the next start, and one that stored nothing left the
// file byte for byte as it was and says why.

#include "FuzzSupport.h"
#include "../FileSystemFaults.h"

#include "engine/KitFileFormat.h"

#include <cstring>
#include <optional>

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

// The framework's own comparison hands memcmp the null data of an empty block.
bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.getSize() == 0 || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

juce::MemoryBlock kitFileBytes()
{
    juce::MemoryBlock bytes;
    VelzorFuzz::kitFile().loadFileAsData (bytes);
    return bytes;
}

// Runs a kit operation that writes the file, on a full disk when asked: every
// write past half the file's present size fails.
template <typename Operation>
void writeThrough (MultiOutSynth& processor, bool diskFull, Operation operation)
{
    const auto before = kitFileBytes();
    {
        std::optional<DiskFullAfter> fault;
        if (diskFull)
            fault.emplace ((rlim_t) before.getSize() / 2);
        operation();
    }

    const auto after = kitFileBytes();
    if (processor.wasLastSaveStored())
    {
        VelzorFuzz::check (! diskFull, "a write on a full disk looked stored");
        VelzorFuzz::check (KitFileFormat::isReadable (after) && after.getSize() > 0, "a stored kit left no readable file");
    }
    else
    {
        VelzorFuzz::check (sameBytes (after, before), "an operation that stored nothing changed the file");
    }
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

        const auto holdsTheInput = [data, size] (const juce::File& file)
        {
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            return bytes.getSize() == size && (size == 0 || std::memcmp (bytes.getData(), data, size) == 0);
        };

        if (! holdsTheInput (VelzorFuzz::kitFile()) && countAsideFiles() == 0)
        {
            // A file with a byte-order mark is rewritten as plain UTF-8 holding the same text.
            const auto text = KitFileFormat::textAsUtf8 (juce::MemoryBlock (data, size));
            juce::MemoryBlock rewritten;
            VelzorFuzz::kitFile().loadFileAsData (rewritten);
            VelzorFuzz::check (text.has_value() && sameBytes (rewritten, *text), "a kit file was changed but not kept aside");
        }
        else if (! holdsTheInput (VelzorFuzz::kitFile()))
        {
            VelzorFuzz::check (countAsideFiles() == 1, "a refused kit file was not kept aside");
            VelzorFuzz::check (holdsTheInput (VelzorFuzz::kitFolder().getChildFile (VELZOR_KIT_SETTINGS_NAME ".settings.unreadable")),
                               "the kept-aside kit file differs from the original");
            VelzorFuzz::check (VelzorFuzz::kitFile().getSize() == 0, "a refused kit file was not replaced by an empty one");
        }

        processor.showMenu = lastItem;
        processor.getKits();
        VelzorFuzz::renderAndCheck (processor);

        const bool diskFull = size % 5 == 3;
        processor.kitNameEditor.setText ("fuzz");
        writeThrough (processor, diskFull, [&processor] { processor.savingKits(); });
        VelzorFuzz::check (processor.wasLastSaveStored() || processor.getKitFileProblem().isNotEmpty(),
                           "a save that stored nothing said nothing");

        processor.showMenu = firstItem;
        writeThrough (processor, diskFull, [&processor] { processor.deleteKit(); });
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
