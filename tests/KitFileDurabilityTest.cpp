// The kit file keeps every kit whatever happens around it: a write that fails
// (a full disk or a folder it may not write to; on Windows a read-only file
// or one another program holds open), a folder at its place, a second
// instance saving and deleting at the same time, and a fifo, socket, device
// or link at its place.

#include "FileSystemFaults.h"
#include "KitsFixture.h"


#include <atomic>
#include <thread>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/wait.h>
#endif

namespace
{
class KitFileDurability : public KitsTest
{
protected:
    // Files in the kit folder besides the kit file itself: a write that
    // failed must leave no temporary file behind.
    juce::StringArray strayFiles()
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (home.kitFolder(), false, "*", juce::File::findFilesAndDirectories))
            if (entry.getFile() != home.kitFile() && ! entry.getFile().hasFileExtension ("lock"))
                names.add (entry.getFile().getFileName());
        return names;
    }
};

} // namespace

//==============================================================================
// A write that fails leaves the file as it was and says so

TEST_F (KitFileDurability, AFailedWriteLeavesTheFileByteForByteAndSaysWhy)
{
    for (const auto& fault : writeFaults)
    {
        SCOPED_TRACE (fault.what);
        for (int k = 0; k < 3; ++k)
            save (distinctKit (k));
        const auto before = bytesIn (home.kitFile());

        struct Operation { const char* what; std::function<void()> run; const char* problem; };
        const Operation operations[] = {
            { "save", [this] { save (distinctKit (5)); }, "Not saved: " },
            { "delete", [this] { remove (2); }, "Not deleted: " },
        };

        for (const auto& operation : operations)
        {
            SCOPED_TRACE (operation.what);
            {
                const ScopedWriteFault scoped (fault, home.kitFile());
                operation.run();
            }

            EXPECT_FALSE (processor->wasLastSaveStored());
            EXPECT_EQ (processor->getKitFileProblem(), juce::String (operation.problem) + fault.reason);
            EXPECT_TRUE (sameBytes (bytesIn (home.kitFile()), before));
            EXPECT_EQ (strayFiles(), juce::StringArray());
            EXPECT_EQ (listedKits(), juce::StringArray ({ "Kit 0", "Kit 1", "Kit 2" }));
        }

        // Once the fault is gone, the next save works and forgets the problem.
        save (distinctKit (6));
        EXPECT_TRUE (processor->wasLastSaveStored());
        EXPECT_EQ (processor->getKitFileProblem(), juce::String());
        restart();
        EXPECT_EQ (listedKits(), juce::StringArray ({ "Kit 0", "Kit 1", "Kit 2", "Kit 6" }));

        remove (4);
        ASSERT_TRUE (processor->wasLastSaveStored());
        for (int k = 0; k < 3; ++k)
            remove (1);
        ASSERT_TRUE (listedKits().isEmpty());
    }
}

TEST_F (KitFileDurability, AFolderAtTheKitFilesPlaceStaysAndNothingLooksSaved)
{
    processor.reset();
    ASSERT_TRUE (home.kitFile().deleteFile());
    ASSERT_TRUE (home.kitFile().getChildFile ("inside").create());
    restart();

    save (distinctKit (0));

    EXPECT_FALSE (processor->wasLastSaveStored());
    EXPECT_TRUE (processor->getKitFileProblem().startsWith ("Not saved: "));
    EXPECT_TRUE (home.kitFile().getChildFile ("inside").existsAsFile());
    EXPECT_TRUE (listedKits().isEmpty());
}

TEST_F (KitFileDurability, TheAllTenSlotsTakenCaseSaysSoToo)
{
    for (int k = 0; k < 10; ++k)
        save (distinctKit (k));
    save ("Eleventh");
    EXPECT_FALSE (processor->wasLastSaveStored());
    EXPECT_EQ (processor->getKitFileProblem(), "Not saved: all ten kit slots are taken");
}

// POSIX permission bits; on Windows a read-only file is among the write
// faults above.
#if ! JUCE_WINDOWS
TEST_F (KitFileDurability, ARewrittenFileKeepsItsPermissions)
{
    save (distinctKit (0));
    ASSERT_TRUE (setPermissions (home.kitFile(), 0640));

    save (distinctKit (1));
    remove (1);

    EXPECT_EQ (permissionsOf (home.kitFile()), (mode_t) 0640);
    EXPECT_EQ (listedKits(), juce::StringArray ({ "Kit 1" }));
}
#endif

//==============================================================================
// Two instances on one kit file

TEST_F (KitFileDurability, TwoInstancesSavingInTurnKeepEachOthersKits)
{
    MultiOutSynth other;
    MenuScript otherMenus;
    otherMenus.install (other);

    const auto saveIn = [] (MultiOutSynth& instance, const char* name)
    {
        saveKitIn (instance, name);
        EXPECT_TRUE (instance.wasLastSaveStored()) << name;
    };

    saveIn (*processor, "A1");
    saveIn (other, "B1");
    saveIn (*processor, "A2");
    saveIn (other, "B2");

    const juce::StringArray all { "A1", "B1", "A2", "B2" };
    EXPECT_EQ (listedKits(), all);
    other.retrievePop();
    EXPECT_EQ (other.userKitMenu.getNumItems(), 4);

    // The other instance deletes A1 while this one's delete menu is open on
    // A2: the kit chosen is the one deleted, wherever it has moved.
    processor->showMenu = [&] (juce::PopupMenu&)
    {
        otherMenus.results.push_back (1);
        other.deleteKit();
        return 3;
    };
    processor->deleteKit();

    menus.install (*processor);
    EXPECT_EQ (listedKits(), juce::StringArray ({ "B1", "B2" }));
    restart();
    EXPECT_EQ (listedKits(), juce::StringArray ({ "B1", "B2" }));
}

// An instance holds the kit file's lock (as while it writes). Another
// processor in this process, built meanwhile, gives up on it; its failed
// save and its destruction must leave the lock held, so this processor's
// save still finds it taken. Once the holder lets go, saving works again.
TEST_F (KitFileDurability, AnotherProcessorGivingUpOrGoingAwayNeverFreesALockHeldMeanwhile)
{
    KitStore writer;
    {
        const KitStore::Lock held (writer);
        ASSERT_TRUE (held.isHeld());

        {
            MultiOutSynth other;
            MenuScript otherMenus;
            otherMenus.install (other);
            saveKitIn (other, "B1");
            EXPECT_FALSE (other.wasLastSaveStored());
        }

        KitStore probe;
        EXPECT_EQ (KitStore::Lock (probe, 0).getProblem(), KitStore::Problem::inUse);
        save ("A1");
        EXPECT_FALSE (processor->wasLastSaveStored());
    }

    save ("A1");
    EXPECT_TRUE (processor->wasLastSaveStored());
    EXPECT_EQ (listedKits(), juce::StringArray ({ "A1" }));
}

// Another instance holds the kit file's lock while it writes its own kit: a
// save waits for it, then reads what it wrote, and both kits stay.
TEST_F (KitFileDurability, ASaveWaitsForAnotherInstancesWriteAndKeepsItsKit)
{
    KitStore other;
    std::atomic<bool> holding { false };

    std::thread writer ([&]
    {
        const KitStore::Lock lock (other);
        holding = true;
        juce::Thread::sleep (100);

        juce::StringPairArray keys (false);
        keys.set ("popnum", "1");
        keys.set ("kitname0", "Other");
        EXPECT_TRUE (other.write (lock, keys).wasOk());
    });

    while (! holding)
        std::this_thread::yield();
    save ("Mine");
    writer.join();

    EXPECT_TRUE (processor->wasLastSaveStored());
    EXPECT_EQ (listedKits(), juce::StringArray ({ "Other", "Mine" }));
}

//==============================================================================
// Things other than a plain file at the kit file's place, and links. Windows
// has no fifos or Unix sockets to put there, and its symbolic links need a
// privilege that users lack by default; these tests make them with POSIX
// calls, and run on Linux only.

#if ! JUCE_WINDOWS

namespace
{
struct StrangeEntry
{
    const char* what;
    std::function<bool (const juce::File&)> make;
    EntryKind kind;
};
} // namespace

TEST_F (KitFileDurability, AnythingButAFileAtItsPlaceIsSetAsideUnopened)
{
    int socketFd = -1;
    const StrangeEntry entries[] = {
        { "a fifo", makeFifo, EntryKind::fifo },
        { "a socket", [&socketFd] (const juce::File& at) { return (socketFd = makeSocket (at)) >= 0; }, EntryKind::socket },
        { "a link to an endless device", [] (const juce::File& at) { return makeSymlink (at, "/dev/zero"); }, EntryKind::symlink },
    };

    for (const auto& entry : entries)
    {
        SCOPED_TRACE (entry.what);
        processor.reset();
        ASSERT_TRUE (home.kitFile().deleteFile());
        ASSERT_TRUE (entry.make (home.kitFile()));

        {
            const FifoWatchdog watchdog (home.kitFile());
            restart();
            EXPECT_FALSE (watchdog.hadToUnblock()) << "the start opened the fifo";
        }

        const auto aside = home.keptAsideKitFile();
        EXPECT_EQ (entryKind (aside), entry.kind);
        EXPECT_EQ (entryKind (home.kitFile()), EntryKind::regularFile);
        EXPECT_TRUE (listedKits().isEmpty());

        save (distinctKit (0));
        EXPECT_TRUE (processor->wasLastSaveStored());
        EXPECT_EQ (listedKits(), juce::StringArray ({ "Kit 0" }));
        EXPECT_TRUE (removeEntry (aside));
        remove (1);
    }

    if (socketFd >= 0)
        close (socketFd);
}

// A kit file kept elsewhere through a link is read through it and written
// through it: the link stays a link, and its target gets the kits.
TEST_F (KitFileDurability, ALinkToAFileIsFollowedBothWays)
{
    const auto elsewhere = home.folder.getChildFile ("synced/kits.settings");
    save (distinctKit (0));
    processor.reset();
    ASSERT_TRUE (elsewhere.getParentDirectory().createDirectory());
    ASSERT_TRUE (home.kitFile().moveFileTo (elsewhere));
    ASSERT_TRUE (makeSymlink (home.kitFile(), "../../synced/kits.settings"));
    restart();

    EXPECT_EQ (listedKits(), juce::StringArray ({ "Kit 0" }));
    save (distinctKit (1));
    remove (1);

    EXPECT_EQ (entryKind (home.kitFile()), EntryKind::symlink);
    EXPECT_EQ (home.kitFile().getLinkedTarget(), elsewhere);
    EXPECT_EQ (readKitFile (elsewhere)[171 - 10], std::make_pair (juce::String ("kitname0"), juce::String ("Kit 1")));
    restart();
    EXPECT_EQ (listedKits(), juce::StringArray ({ "Kit 1" }));
}
#endif
