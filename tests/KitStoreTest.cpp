// The kit store: the lock that every instance takes (bounded waits, one lock
// per file whatever path leads to it, exclusion between instances of one
// process and of two), what is set aside and what is left in place, writing
// only where the user may write, and cleaning up after writes that were
// killed. The lock is held here through another store, never by its name.
//
// Windows runs the waits, the exclusion within one process, kits gone from
// the file, the size cap, a remade folder, the cleanup and the size checks.
// What needs the POSIX file system or a second process made with
// posix_spawn (links, permission bits, descriptor limits, fifos, hooked
// rename and link calls) is left out there; the Windows counterparts of a
// refused write are in the write-fault table of the durability tests.

#include "FileSystemFaults.h"
#include "KitsFixture.h"

#include "engine/AtomicFile.h"
#include "engine/KitFileFormat.h"
#include "engine/KitStore.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#if ! JUCE_WINDOWS
 #include <dlfcn.h>
 #include <fcntl.h>
 #include <spawn.h>
 #include <sys/wait.h>
 #include <utime.h>

extern char** environ;

//==============================================================================
// A file system with neither an exclusive rename nor hard links, as some FUSE
// mounts are, for as long as one of these lives.

namespace
{
std::atomic<bool> withoutExclusiveRenameOrLinks { false };

template <typename Function>
Function* realFunction (const char* name)
{
    return reinterpret_cast<Function*> (dlsym (RTLD_NEXT, name));
}

struct FileSystemWithoutLinks
{
    FileSystemWithoutLinks()  { withoutExclusiveRenameOrLinks = true; }
    ~FileSystemWithoutLinks() { withoutExclusiveRenameOrLinks = false; }
};
} // namespace

extern "C" int renameat2 (int oldFolder, const char* oldPath, int newFolder, const char* newPath, unsigned int flags) noexcept
{
    if (withoutExclusiveRenameOrLinks && flags != 0)
    {
        errno = EINVAL;
        return -1;
    }

    using Function = int (int, const char*, int, const char*, unsigned int);
    return realFunction<Function> ("renameat2") (oldFolder, oldPath, newFolder, newPath, flags);
}

extern "C" int link (const char* from, const char* to) noexcept
{
    if (withoutExclusiveRenameOrLinks)
    {
        errno = EPERM;
        return -1;
    }

    using Function = int (const char*, const char*);
    return realFunction<Function> ("link") (from, to);
}

#endif

namespace
{
double millisecondsSince (double start)
{
    return juce::Time::getMillisecondCounterHiRes() - start;
}

// Another instance of this process holding the kit file's lock, on a thread
// of its own. It lets go when destroyed, or after ten seconds at the latest,
// so that a wait without end fails a test instead of hanging it.
class LockHeldElsewhere
{
public:
    LockHeldElsewhere()
    {
        thread = std::thread ([this]
        {
            KitStore other;
            const KitStore::Lock lock (other);
            std::unique_lock<std::mutex> guard (mutex);
            held = lock.isHeld();
            changed.notify_all();
            changed.wait_for (guard, std::chrono::seconds (10), [this] { return letGo; });
        });

        std::unique_lock<std::mutex> guard (mutex);
        changed.wait (guard, [this] { return held.has_value(); });
    }

    ~LockHeldElsewhere()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            letGo = true;
        }
        changed.notify_all();
        thread.join();
    }

    bool isHeld() const { return held.value_or (false); }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<bool> held;
    bool letGo = false;
    std::thread thread;
};

class KitStoreTest : public KitsTest
{
protected:
    void saveThreeAndRestart()
    {
        for (int k = 0; k < 3; ++k)
            save (distinctKit (k));
        restart();
    }

    const juce::StringArray threeKits { "Kit 0", "Kit 1", "Kit 2" };
};
} // namespace

//==============================================================================
// Waits have a limit, at the start and in every kit operation

TEST_F (KitStoreTest, AStartWhileTheLockIsHeldWaitsAQuarterSecondAndWritesNothing)
{
    saveThreeAndRestart();
    const auto before = fileBytes();

    {
        const LockHeldElsewhere held;
        ASSERT_TRUE (held.isHeld());

        processor.reset();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        restart();
        EXPECT_LT (millisecondsSince (start), 1000.0);

        EXPECT_EQ (processor->getKitFileProblem(), "Not read: the kit file is in use");
        EXPECT_TRUE (listedKits().isEmpty());
        save (distinctKit (5));
        EXPECT_FALSE (processor->wasLastSaveStored());
        EXPECT_EQ (processor->getKitFileProblem(), "Not saved: the kit file is in use");
        EXPECT_TRUE (sameBytes (fileBytes(), before));
    }

    // The next kit operation tries again.
    EXPECT_EQ (listedKits(), threeKits);
}

TEST_F (KitStoreTest, EveryKitOperationGivesUpAfterAQuarterSecondAndADeleteWaitsOnce)
{
    saveThreeAndRestart();
    const auto before = fileBytes();
    const LockHeldElsewhere held;

    struct Operation
    {
        const char* what;
        std::function<void()> run;
        const char* problem;
    };

    const Operation operations[] = {
        { "save", [this] { save (distinctKit (5)); }, "Not saved: the kit file is in use" },
        { "load", [this] { load (1); }, "Not reread: the kit file is in use" },
        // As the editor's delete button does it: the names, then the menu.
        { "delete", [this] { processor->retrievePop(); remove (1); }, "Not deleted: the kit file is in use" },
    };

    for (const auto& operation : operations)
    {
        SCOPED_TRACE (operation.what);
        juce::Thread::sleep (1100);   // no earlier wait spares this one

        const auto start = juce::Time::getMillisecondCounterHiRes();
        operation.run();
        const auto took = millisecondsSince (start);

        EXPECT_GE (took, KitStore::messageThreadWaitMs - 10.0);
        EXPECT_LT (took, 2.0 * KitStore::messageThreadWaitMs);
        EXPECT_EQ (processor->getKitFileProblem(), operation.problem);
        EXPECT_TRUE (sameBytes (fileBytes(), before));
    }
}

//==============================================================================
// The lock excludes: other instances in this process, other processes, and
// every path that leads to the same file

TEST (KitStoreLock, TwoStoresInOneProcessExcludeEachOtherAndLettingGoFreesOnlyYourOwn)
{
    const TemporaryHome home;
    KitStore first, second;

    {
        const KitStore::Lock held (first);
        ASSERT_TRUE (held.isHeld());

        // A store that tried, failed and went away lets go of nothing.
        {
            KitStore third;
            const KitStore::Lock tried (third, 0);
            EXPECT_EQ (tried.getProblem(), KitStore::Problem::inUse);
        }

        const KitStore::Lock meanwhile (second, 0);
        EXPECT_EQ (meanwhile.getProblem(), KitStore::Problem::inUse);

        // Holding again through the same store is the same hold.
        const KitStore::Lock nested (first, 0);
        EXPECT_TRUE (nested.isHeld());
    }

    const KitStore::Lock afterwards (second, 0);
    EXPECT_TRUE (afterwards.isHeld());
}

#if ! JUCE_WINDOWS
TEST (KitStoreLock, EveryPathToOneFileTakesOneLock)
{
    const TemporaryHome home;
    const auto real = home.folder.getChildFile ("real/kits.settings");
    ASSERT_TRUE (real.create());
    ASSERT_TRUE (makeSymlink (home.folder.getChildFile ("linked.settings"), real.getFullPathName()));
    ASSERT_TRUE (makeSymlink (home.folder.getChildFile ("folderLink"), "real"));

    KitStore byItsPath (real);
    const KitStore::Lock held (byItsPath);
    ASSERT_TRUE (held.isHeld());

    for (const auto* path : { "linked.settings", "folderLink/kits.settings", "real/../real/kits.settings" })
    {
        SCOPED_TRACE (path);
        KitStore other (home.folder.getChildFile (path));
        const KitStore::Lock attempt (other, 0);
        EXPECT_EQ (attempt.getProblem(), KitStore::Problem::inUse);
    }
}

// A lock file that cannot be opened is no lock: nothing is changed under it.
TEST (KitStoreLock, ALockThatCannotBeOpenedIsNotHeld)
{
    const TemporaryHome home;
    const auto folder = home.folder.getChildFile ("closed");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (setPermissions (folder, 0555));
    KitStore store (folder.getChildFile ("kits.settings"));

    {
        const WithoutRootRights unprivileged (juce::Array<juce::File> { folder });
        const KitStore::Lock lock (store, 0);
        EXPECT_FALSE (lock.isHeld());
        EXPECT_EQ (lock.getProblem(), KitStore::Problem::cannotLock);
        EXPECT_TRUE (lock.allowsReading());
    }

    setPermissions (folder, 0755);
}

// Another process: this test program again, saving five kits. Run only by
// the test below.
TEST (KitStoreHelper, DISABLED_SavesFiveKitsAsAnotherProcess)
{
    const auto* folder = std::getenv ("VELZOR_TEST_KIT_FOLDER");
    ASSERT_NE (folder, nullptr);
    KitStore::setFolderOverride (juce::File (folder));

    MultiOutSynth instance;
    int stored = 0;
    for (int k = 0; k < 5; ++k)
    {
        // The other process may hold the lock past one wait (a slow disk, a
        // sanitizer build on a busy machine), and a wait that ran out spares
        // the next second's tries their wait: the user saves again, for up
        // to half a minute.
        bool saved = false;
        const auto giveUpAt = juce::Time::getMillisecondCounter() + 30000;
        while (! saved && juce::Time::getMillisecondCounter() < giveUpAt)
        {
            saveKitIn (instance, juce::String (getpid()) + "-" + juce::String (k));
            saved = instance.wasLastSaveStored();
            if (! saved)
                juce::Thread::sleep (20);
        }
        stored += saved ? 1 : 0;
    }
    std::_Exit (stored);
}

TEST_F (KitStoreTest, TwoProcessesSavingAtOnceKeepEveryKitTheySaidTheyStored)
{
    const auto folderSetting = "VELZOR_TEST_KIT_FOLDER=" + home.kitFolder().getFullPathName().toStdString();
    std::vector<char*> environment;
    for (char** e = environ; *e != nullptr; ++e)
        environment.push_back (*e);
    environment.push_back (const_cast<char*> (folderSetting.c_str()));
    environment.push_back (nullptr);

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    std::string filter = "--gtest_filter=KitStoreHelper.DISABLED_SavesFiveKitsAsAnotherProcess";
    std::string alsoDisabled = "--gtest_also_run_disabled_tests";
    char* arguments[] = { const_cast<char*> (self.c_str()), filter.data(), alsoDisabled.data(), nullptr };

    pid_t children[2];
    for (auto& child : children)
        ASSERT_EQ (posix_spawn (&child, self.c_str(), nullptr, nullptr, arguments, environment.data()), 0);

    int stored = 0;
    for (const auto child : children)
    {
        int status = 0;
        ASSERT_EQ (waitpid (child, &status, 0), child);
        ASSERT_TRUE (WIFEXITED (status));
        stored += WEXITSTATUS (status);
    }

    EXPECT_EQ (stored, 10);
    EXPECT_EQ (listedKits().size(), stored);
}

#endif

//==============================================================================
// What is set aside, and what stays where it is

// Keys missing from the file read as missing: whatever happened to the file,
// the kits it no longer holds are not listed, and a save does not bring
// them back.
TEST_F (KitStoreTest, KitsGoneFromTheFileStayGone)
{
    struct Change
    {
        const char* what;
        std::function<bool (const juce::File&)> apply;
    };

    const Change changes[] = {
        { "deleted", [] (const juce::File& f) { return f.deleteFile(); } },
        { "emptied", [] (const juce::File& f) { return f.replaceWithData ("", 0) && f.create().wasOk(); } },
        { "moved away", [] (const juce::File& f) { return f.moveFileTo (f.getSiblingFile ("elsewhere")); } },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        saveThreeAndRestart();
        ASSERT_EQ (listedKits(), threeKits);

        ASSERT_TRUE (change.apply (home.kitFile()));
        EXPECT_TRUE (listedKits().isEmpty());

        save (distinctKit (5));
        EXPECT_EQ (listedKits(), juce::StringArray ({ "Kit 5" }));
        restart();
        EXPECT_EQ (listedKits(), juce::StringArray ({ "Kit 5" }));
        remove (1);
        home.kitFolder().getChildFile ("elsewhere").deleteFile();
    }
}

#if ! JUCE_WINDOWS
namespace
{
// Keeps the process from opening any more files while it lives.
class FileDescriptorsUsedUp
{
public:
    FileDescriptorsUsedUp()
    {
        getrlimit (RLIMIT_NOFILE, &previous);
        rlimit fewer = previous;
        fewer.rlim_cur = 256;
        setrlimit (RLIMIT_NOFILE, &fewer);
        for (int fd; (fd = dup (0)) >= 0;)
            taken.push_back (fd);
    }

    ~FileDescriptorsUsedUp()
    {
        for (const auto fd : taken)
            close (fd);
        setrlimit (RLIMIT_NOFILE, &previous);
    }

private:
    rlimit previous {};
    std::vector<int> taken;
};
} // namespace

// An open or read error is no damage: the file stays, nothing is written
// over it, and the kit operations say why.
TEST_F (KitStoreTest, AFileThatCannotBeReadNowStaysAndNothingIsWrittenOverIt)
{
    struct Fault
    {
        const char* what;
        std::function<std::shared_ptr<void>()> bringAbout;
        const char* saveProblem;
    };

    const Fault faults[] = {
        { "no permission to read", [this]
          {
              setPermissions (home.kitFile(), 0);
              return std::make_shared<WithoutRootRights> (everythingIn (home.kitFolder()));
          }, "Not saved: the kit file cannot be read" },
    };

    for (const auto& fault : faults)
    {
        SCOPED_TRACE (fault.what);
        saveThreeAndRestart();
        const auto before = fileBytes();
        processor.reset();

        {
            const auto scoped = fault.bringAbout();
            restart();
            EXPECT_EQ (processor->getKitFileProblem(), "Not read: the kit file cannot be read");
            EXPECT_TRUE (listedKits().isEmpty());
            save (distinctKit (5));
            EXPECT_FALSE (processor->wasLastSaveStored());
            EXPECT_EQ (processor->getKitFileProblem(), fault.saveProblem);
        }

        setPermissions (home.kitFile(), 0644);
        EXPECT_FALSE (home.keptAsideKitFile().exists());
        EXPECT_TRUE (sameBytes (fileBytes(), before));
        EXPECT_EQ (listedKits(), threeKits);
        for (int k = 0; k < 3; ++k)
            remove (1);
    }
}

// With every file descriptor in use the file cannot be opened: it stays.
// (Checked on the store alone: the sanitizers' own checks need descriptors.)
TEST (KitStoreReading, NoFileDescriptorLeftIsNoDamage)
{
    const TemporaryHome home;
    KitStore store;
    const KitStore::Lock lock (store);
    ASSERT_TRUE (lock.isHeld());
    juce::StringPairArray keys (false);
    keys.set ("popnum", "1");
    keys.set ("kitname0", "Kept");
    ASSERT_TRUE (store.write (lock, keys).wasOk());
    const auto before = bytesIn (home.kitFile());

    KitStore::Reading reading;
    {
        const FileDescriptorsUsedUp noneLeft;
        reading = store.read (lock);
    }

    EXPECT_EQ (reading.problem, KitStore::Problem::cannotRead);
    EXPECT_TRUE (sameBytes (bytesIn (home.kitFile()), before));
    EXPECT_FALSE (home.keptAsideKitFile().exists());
    EXPECT_EQ (store.read (lock).keys.getValue ("kitname0", {}), "Kept");
}

#endif

TEST_F (KitStoreTest, AFileOverTheSizeCapStaysAsItIs)
{
    processor.reset();
    std::string huge = propertiesDocument ({ { "popnum", "1" }, { "kitname0", std::string (KitFileFormat::maxFileBytes, 'n') } });
    ASSERT_TRUE (home.kitFile().replaceWithData (huge.data(), huge.size()));
    restart();

    EXPECT_EQ (processor->getKitFileProblem(), "Not read: the kit file cannot be read");
    save (distinctKit (0));
    EXPECT_EQ (processor->getKitFileProblem(), "Not saved: the kit file cannot be read");
    EXPECT_FALSE (home.keptAsideKitFile().exists());
    EXPECT_EQ (home.kitFile().getSize(), (juce::int64) huge.size());
}

#if ! JUCE_WINDOWS
// Where the file system has neither an exclusive rename nor hard links, the
// kept name is claimed with a new file of its own, and the rename replaces
// only that.
TEST_F (KitStoreTest, WithoutExclusiveRenameOrLinksAnUnsafeFileIsStillSetAside)
{
    const auto unsafe = bytesOf (propertiesDocument ({ { "popnum", "abc" }, { "kitname0", "Mine" } }));
    const auto secondAside = home.kitFolder().getChildFile ("VelzorTrial.settings2.unreadable");
    ASSERT_TRUE (home.keptAsideKitFile().replaceWithText ("kept earlier"));

    {
        const FileSystemWithoutLinks withoutLinks;
        restartOn (unsafe);

        EXPECT_EQ (processor->getKitFileProblem(), "");
        EXPECT_EQ (home.keptAsideKitFile().loadFileAsString(), "kept earlier");
        EXPECT_TRUE (sameBytes (bytesIn (secondAside), unsafe));

        save (distinctKit (0));
        EXPECT_TRUE (processor->wasLastSaveStored());
    }

    restart();
    EXPECT_EQ (listedKits(), juce::StringArray ({ "Kit 0" }));
}

// An unsafe file that cannot be moved aside is never opened: the instance
// starts at once without kits, and every kit operation says why.
TEST_F (KitStoreTest, AnUnsafeFileInAFolderThatMayNotBeWrittenIsNeverOpened)
{
    struct Unsafe
    {
        const char* what;
        std::function<bool (const juce::File&)> make;
        EntryKind kind;
    };

    const Unsafe entries[] = {
        { "a fifo", makeFifo, EntryKind::fifo },
        { "a file nested 200,000 deep", [] (const juce::File& at)
          {
              juce::String nested ("<PROPERTIES><VALUE name=\"popnum\" val=\"1\">");
              nested << juce::String::repeatedString ("<a>", 200000) << juce::String::repeatedString ("</a>", 200000)
                     << "</VALUE></PROPERTIES>";
              return at.replaceWithText (nested);
          }, EntryKind::regularFile },
    };

    for (const auto& entry : entries)
    {
        SCOPED_TRACE (entry.what);
        processor.reset();
        ASSERT_TRUE (home.kitFile().deleteFile());
        ASSERT_TRUE (entry.make (home.kitFile()));
        const auto before = entry.kind == EntryKind::regularFile ? bytesIn (home.kitFile()) : juce::MemoryBlock();
        ASSERT_TRUE (setPermissions (home.kitFolder(), 0555));

        {
            const WithoutRootRights unprivileged (everythingIn (home.kitFolder()));
            const FifoWatchdog watchdog (home.kitFile());

            const auto start = juce::Time::getMillisecondCounterHiRes();
            restart();
            EXPECT_LT (millisecondsSince (start), 1000.0);
            EXPECT_FALSE (watchdog.hadToUnblock()) << "the start opened the fifo";

            EXPECT_EQ (processor->getKitFileProblem(), "Not read: the kit file is unsafe and stuck");
            EXPECT_TRUE (listedKits().isEmpty());
            save (distinctKit (0));
            EXPECT_EQ (processor->getKitFileProblem(), "Not saved: the kit file is unsafe and stuck");
            EXPECT_FALSE (watchdog.hadToUnblock()) << "a kit operation opened the fifo";
            processor.reset();
        }

        setPermissions (home.kitFolder(), 0755);
        EXPECT_EQ (entryKind (home.kitFile()), entry.kind);
        if (entry.kind == EntryKind::regularFile)
        {
            EXPECT_TRUE (sameBytes (bytesIn (home.kitFile()), before));
        }
        EXPECT_FALSE (home.keptAsideKitFile().exists());
        ASSERT_TRUE (removeEntry (home.kitFile()));
        restart();
    }
}

//==============================================================================
// Writing only where the user may write

TEST_F (KitStoreTest, AFileTheUserMayNotWriteIsNotReplaced)
{
    struct Case
    {
        const char* what;
        bool othersFile;
    };

    for (const auto& c : { Case { "the user's own file, read-only", false }, Case { "another user's file", true } })
    {
        SCOPED_TRACE (c.what);
        if (c.othersFile && geteuid() != 0)
            continue;   // only root can make another user's file

        save (distinctKit (0));
        const auto before = fileBytes();
        auto handedOver = everythingIn (home.kitFolder());
        if (c.othersFile)
        {
            handedOver.removeFirstMatchingValue (home.kitFile());
            ASSERT_EQ (lchown (home.kitFile().getFullPathName().toRawUTF8(), 0, 0), 0);
        }
        else
        {
            setPermissions (home.kitFile(), 0444);
        }

        struct stat owner {};
        {
            const WithoutRootRights unprivileged (handedOver);
            stat (home.kitFile().getFullPathName().toRawUTF8(), &owner);
            save (distinctKit (1));
        }

        EXPECT_FALSE (processor->wasLastSaveStored());
        EXPECT_EQ (processor->getKitFileProblem(), "Not saved: no permission to write");
        EXPECT_TRUE (sameBytes (fileBytes(), before));
        struct stat after {};
        stat (home.kitFile().getFullPathName().toRawUTF8(), &after);
        EXPECT_EQ (after.st_uid, owner.st_uid);

        setPermissions (home.kitFile(), 0644);
        remove (1);
    }
}

#endif

TEST_F (KitStoreTest, AKitFolderDeletedWhileRunningIsMadeAgainBySave)
{
    save (distinctKit (0));
    ASSERT_TRUE (home.kitFolder().deleteRecursively());

    save (distinctKit (1));

    EXPECT_TRUE (processor->wasLastSaveStored());
    EXPECT_EQ (processor->getKitFileProblem(), "");
    restart();
    EXPECT_EQ (listedKits(), juce::StringArray ({ "Kit 1" }));
}

//==============================================================================
// Cleaning up

TEST_F (KitStoreTest, TemporaryFilesOfKilledWritesGoAfterAMinuteAndNothingIsLeftInVarTmp)
{
    processor.reset();
    const auto pattern = AtomicFile::temporaryFilePattern (home.kitFile());
    const auto stale = home.kitFolder().getChildFile (pattern.replace ("*", "killed"));
    const auto fresh = home.kitFolder().getChildFile (pattern.replace ("*", "running"));
    const auto notOurs = home.kitFolder().getChildFile ("notes.tmp");

    for (const auto& file : { stale, fresh, notOurs })
        ASSERT_TRUE (file.replaceWithText ("partial"));
    const auto twoMinutesAgo = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (2);
    for (const auto& file : { stale, notOurs })
        ASSERT_TRUE (file.setLastModificationTime (twoMinutesAgo));

    restart();
    save (distinctKit (0));
    remove (1);

    EXPECT_FALSE (stale.exists());
    EXPECT_TRUE (fresh.exists());
    EXPECT_TRUE (notOurs.exists());

   #if ! JUCE_WINDOWS
    // Where the framework's inter-process lock kept a lock file for this kit
    // file, one per kit path, never removed.
    const auto hash = juce::String::toHexString (home.kitFile().getFullPathName().hashCode64());
    EXPECT_FALSE (juce::File ("/var/tmp").getChildFile ("VelzorTrial-kits-" + hash).exists());
   #endif
}

//==============================================================================
// Size

namespace
{
std::string documentWithKeys (int numKeys)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"popnum\" val=\"1\"/>\n"
                       "  <VALUE name=\"kitname0\" val=\"Big\"/>\n";
    for (int i = 2; i < numKeys; ++i)
        text += "  <VALUE name=\"extra" + std::to_string (i) + "\" val=\"value of key " + std::to_string (i) + "\"/>\n";
    return text + "</PROPERTIES>\n";
}
} // namespace

// Every kit operation is quick at any size the store takes; a file with more
// keys than that is no kit file and is set aside as quickly.
TEST_F (KitStoreTest, LargeFilesAreQuickToStartWithAndToSave)
{
    const auto tooMany = bytesOf (documentWithKeys (40000));
    auto start = juce::Time::getMillisecondCounterHiRes();
    restartOn (tooMany);
    EXPECT_LT (millisecondsSince (start), 1000.0);
    EXPECT_TRUE (sameBytes (bytesIn (home.keptAsideKitFile()), tooMany));
    EXPECT_TRUE (home.keptAsideKitFile().deleteFile());

    const int most = KitFileFormat::maxOtherKeys + 2;
    const auto mostKeys = bytesOf (documentWithKeys (most));
    start = juce::Time::getMillisecondCounterHiRes();
    restartOn (mostKeys);
    EXPECT_LT (millisecondsSince (start), 1000.0);
    EXPECT_FALSE (home.keptAsideKitFile().exists());

    start = juce::Time::getMillisecondCounterHiRes();
    save (distinctKit (0));
    EXPECT_LT (millisecondsSince (start), 1000.0);
    EXPECT_TRUE (processor->wasLastSaveStored());

    // The file's own keys stay, in their order, before the kit keys added.
    const auto written = readKitFile (home.kitFile());
    EXPECT_EQ (written[2].first, "extra2");
    EXPECT_EQ (written[(size_t) most - 1].first, "extra" + juce::String (most - 1));
    restart();
    EXPECT_FALSE (home.keptAsideKitFile().exists());
    EXPECT_EQ (listedKits(), juce::StringArray ({ "Big", "Kit 0" }));
}
