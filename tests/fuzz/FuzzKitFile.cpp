// Arbitrary bytes as the kit settings file: a processor starts with it, loads
// the last listed kit, saves a kit and deletes the first one, each written to
// disk before it returns; for one input in five the disk is full meanwhile,
// and for one in ten another process saves kits of its own at the same time.
// Besides crashes, hangs and undefined behaviour: a file the processor does
// not take is kept aside byte for byte, one with a byte-order mark becomes
// plain UTF-8 with the same text, a save or delete that stored something left
// a file it takes at the next start, and one that stored nothing left the
// file byte for byte as it was and says why. With the other process saving,
// every kit either instance said it stored is in the file at the end, less
// the one deleted.

#include "FuzzSupport.h"
#include "../FileSystemFaults.h"

#include "engine/KitFileFormat.h"
#include "engine/KitStore.h"

#include <cstring>
#include <map>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
int countAsideFiles()
{
    return VelzorFuzz::kitFolder().getNumberOfChildFiles (juce::File::findFiles, VELZOR_KIT_SETTINGS_NAME ".settings.unreadable*");
}

// Answers the user-kit menu with its last item (a load).
int lastItem (juce::PopupMenu& menu)
{
    int last = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        last = it.getItem().itemID;
    return last;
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

using KitNames = std::map<juce::String, int>;

// How many stored kits bear each name.
KitNames kitNamesOnDisk()
{
    juce::MemoryBlock text;
    const auto keys = KitFileFormat::readKeys (kitFileBytes(), text);
    VelzorFuzz::check (keys.has_value(), "the kit file is no longer readable");

    KitNames names;
    const int count = KitFileFormat::readKitCount (keys->getValue (KitFileFormat::countKey, "0"), MultiOutSynth::numUserKits).value_or (0);
    for (int k = 0; k < count; ++k)
        ++names[KitFileFormat::fromStoredText (keys->getValue (KitFileFormat::kitNameKey (k), {}))];
    return names;
}

// Another instance in another process, saving three kits named "other" as
// fast as it can through a store of its own; its exit status is the number
// it stored. Only the store is used in the child of the fork.
pid_t startOtherInstanceSaving()
{
    const pid_t child = fork();
    if (child != 0)
        return child;

    KitStore store;
    int stored = 0;
    for (int i = 0; i < 3; ++i)
    {
        const KitStore::Lock lock (store);
        auto reading = store.read (lock);
        if (! lock.isHeld() || reading.problem != KitStore::Problem::none)
            continue;

        const int slot = KitFileFormat::readKitCount (reading.keys.getValue (KitFileFormat::countKey, "0"), MultiOutSynth::numUserKits).value_or (0);
        if (slot >= MultiOutSynth::numUserKits)
            continue;

        reading.keys.set (KitFileFormat::countKey, juce::String (slot + 1));
        reading.keys.set (KitFileFormat::kitNameKey (slot), "other");
        for (int t = 0; t < MultiOutSynth::numTracks; ++t)
        {
            reading.keys.set (KitFileFormat::codeKey (slot, t), "Snare");
            reading.keys.set (KitFileFormat::noteKey (slot, t), juce::String (60 + t));
        }

        if (store.write (lock, reading.keys).wasOk())
            ++stored;
    }

    _exit (stored);
}

// Runs a kit operation that writes the file, on a full disk when asked: every
// write past half the file's present size fails.
template <typename Operation>
void writeThrough (MultiOutSynth& processor, bool diskFull, bool othersWriting, Operation operation)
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
    else if (! othersWriting)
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

        const bool diskFull = size % 5 == 3;
        const bool othersWriting = size % 10 == 9;
        const auto namesBefore = othersWriting ? kitNamesOnDisk() : KitNames();
        const pid_t other = othersWriting ? startOtherInstanceSaving() : 0;

        processor.showMenu = lastItem;
        processor.getKits();
        VelzorFuzz::renderAndCheck (processor);

        processor.kitNameEditor.setText ("fuzz");
        writeThrough (processor, diskFull, othersWriting, [&processor] { processor.savingKits(); });
        const bool saved = processor.wasLastSaveStored();
        VelzorFuzz::check (saved || processor.getKitFileProblem().isNotEmpty(), "a save that stored nothing said nothing");

        std::optional<juce::String> chosenForDeletion;
        processor.showMenu = [&chosenForDeletion] (juce::PopupMenu& menu)
        {
            juce::PopupMenu::MenuItemIterator it (menu);
            if (! it.next())
                return 0;
            chosenForDeletion = it.getItem().text;
            return it.getItem().itemID;
        };
        writeThrough (processor, diskFull, othersWriting, [&processor] { processor.deleteKit(); });
        const bool deleted = chosenForDeletion.has_value() && processor.wasLastSaveStored();
        processor.retrievePop();

        if (othersWriting)
        {
            int status = 0;
            VelzorFuzz::check (waitpid (other, &status, 0) == other && WIFEXITED (status), "the other instance did not finish");

            auto expected = namesBefore;
            expected["fuzz"] += saved ? 1 : 0;
            expected["other"] += WEXITSTATUS (status);
            if (deleted)
                expected[*chosenForDeletion] -= 1;

            auto found = kitNamesOnDisk();
            for (const auto* name : { "fuzz", "other" })
                VelzorFuzz::check (found[name] == expected[name], "a kit said to be stored is not in the file");
        }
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
