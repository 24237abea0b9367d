#include "KitStore.h"

#include "AtomicFile.h"
#include "KitFileFormat.h"

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <cerrno>
 #include <climits>
 #include <cstdlib>
 #include <fcntl.h>
 #include <sys/file.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
juce::File& folderOverride()
{
    static juce::File folder;
    return folder;
}

enum class Attempt { locked, busy, failed };

// After a wait that ran out, a lock that is asked for again this soon is
// tried once, not waited for: one user action reads the kits more than once.
constexpr juce::uint32 noSecondWaitMs = 1000;
constexpr int pollIntervalMs = 5;
} // namespace

//==============================================================================
// The lock file's handle, holding the lock while it lives.

#if JUCE_WINDOWS
struct KitStore::HeldLock
{
    // A lock taken through one handle excludes every other handle, in this
    // process as much as in others.
    static std::unique_ptr<HeldLock> open (const juce::File& path)
    {
        const auto handle = CreateFileW (path.getFullPathName().toWideCharPointer(), GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return nullptr;

        auto lock = std::make_unique<HeldLock>();
        lock->handle = handle;
        return lock;
    }

    ~HeldLock()
    {
        if (locked)
        {
            OVERLAPPED whole {};
            UnlockFileEx (handle, 0, 1, 0, &whole);
        }
        CloseHandle (handle);
    }

    Attempt tryLock()
    {
        OVERLAPPED whole {};
        if (LockFileEx (handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole))
        {
            locked = true;
            return Attempt::locked;
        }

        const auto error = GetLastError();
        return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? Attempt::busy : Attempt::failed;
    }

    HANDLE handle = INVALID_HANDLE_VALUE;
    bool locked = false;
};

#else
struct KitStore::HeldLock
{
    // flock locks belong to the open file, not to the process: another
    // store's descriptor excludes this one even in the same process, and
    // closing it frees only its own lock.
    static std::unique_ptr<HeldLock> open (const juce::File& path)
    {
        const auto name = path.getFullPathName().toStdString();
        int fd = ::open (name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);

        // A folder that may not be written to (or a read-only mount) still
        // has the lock file that a writer made there.
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
            fd = ::open (name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);

        if (fd < 0)
            return nullptr;

        struct stat info {};
        if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        {
            ::close (fd);
            return nullptr;
        }

        auto lock = std::make_unique<HeldLock>();
        lock->fd = fd;
        return lock;
    }

    ~HeldLock()
    {
        // Closing the descriptor lets go of its lock.
        ::close (fd);
    }

    Attempt tryLock()
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            return Attempt::locked;

        return errno == EWOULDBLOCK || errno == EINTR ? Attempt::busy : Attempt::failed;
    }

    int fd = -1;
};
#endif

//==============================================================================
KitStore::KitStore()
    : KitStore (defaultFolder().getChildFile (VELZOR_KIT_SETTINGS_NAME ".settings"))
{
}

KitStore::KitStore (const juce::File& kitFile)
    : file (kitFile)
{
}

KitStore::~KitStore() = default;

juce::File KitStore::defaultFolder()
{
    if (folderOverride() != juce::File())
        return folderOverride();

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile (VELZOR_KIT_SETTINGS_NAME);
}

void KitStore::setFolderOverride (const juce::File& folder)
{
    folderOverride() = folder;
}

juce::String KitStore::describe (Problem problem)
{
    switch (problem)
    {
        case Problem::none:            return {};
        case Problem::inUse:           return "the kit file is in use";
        case Problem::cannotLock:      return "the kit file cannot be locked";
        case Problem::cannotRead:      return "the kit file cannot be read";
        case Problem::unsafeAndStuck:  return "the kit file is unsafe and stuck";
    }

    return {};
}

//==============================================================================
KitStore::Lock::Lock (KitStore& storeToLock, int waitMs)
    : store (storeToLock), problem (store.acquire (waitMs))
{
}

KitStore::Lock::~Lock()
{
    if (isHeld())
        store.release();
}

juce::File KitStore::lockFile() const
{
    // Beside the file that the path leads to, with its folder's own links
    // followed too, so that every path to one kit file names one lock.
    const auto target = AtomicFile::linkTarget (file);
    auto folder = target.getParentDirectory();

   #if ! JUCE_WINDOWS
    char resolved[PATH_MAX];
    if (::realpath (folder.getFullPathName().toRawUTF8(), resolved) != nullptr)
        folder = juce::File (juce::String::fromUTF8 (resolved));
   #endif

    return folder.getChildFile ("." + target.getFileName() + ".lock");
}

KitStore::Problem KitStore::acquire (int waitMs)
{
    if (holds > 0)
    {
        ++holds;
        return Problem::none;
    }

    const auto now = juce::Time::getMillisecondCounter();
    if (waitRanOut && now - waitRanOutAt < noSecondWaitMs)
        waitMs = 0;

    // The kit folder is made again should it have gone: the lock lies in it.
    const auto path = lockFile();
    path.getParentDirectory().createDirectory();

    auto candidate = HeldLock::open (path);
    if (candidate == nullptr)
        return Problem::cannotLock;

    for (;;)
    {
        const auto attempt = candidate->tryLock();
        if (attempt == Attempt::locked)
            break;

        if (attempt == Attempt::failed)
            return Problem::cannotLock;

        const auto waited = juce::Time::getMillisecondCounter() - now;
        if (waited >= (juce::uint32) juce::jmax (0, waitMs))
        {
            waitRanOut = true;
            waitRanOutAt = juce::Time::getMillisecondCounter();
            return Problem::inUse;
        }

        juce::Thread::sleep (pollIntervalMs);
    }

    waitRanOut = false;
    held = std::move (candidate);
    holds = 1;

    if (! cleanedUp)
    {
        cleanedUp = true;
        removeTemporariesOfKilledWrites();
    }

    return Problem::none;
}

void KitStore::release()
{
    jassert (holds > 0);
    if (--holds == 0)
        held.reset();
}

void KitStore::removeTemporariesOfKilledWrites()
{
    // A write still running in another instance holds the lock, so what is
    // found now is left over; the minute spares a clock that runs behind.
    const auto target = AtomicFile::linkTarget (file);
    const auto cutoff = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1);

    for (const auto& entry : juce::RangedDirectoryIterator (target.getParentDirectory(), false,
                                                            AtomicFile::temporaryFilePattern (target), juce::File::findFiles))
        if (entry.getModificationTime() < cutoff)
            entry.getFile().deleteFile();
}

//==============================================================================
KitStore::Reading KitStore::read (const Lock& lock)
{
    jassert (lock.isHeld());
    juce::ignoreUnused (lock);

    Reading reading;

    const auto setAside = [this, &reading]
    {
        if (! KitFileFormat::keepAside (file))
            reading.problem = Problem::unsafeAndStuck;
        return reading;
    };

    switch (AtomicFile::kindOf (file))
    {
        case AtomicFile::Kind::missing:
        case AtomicFile::Kind::directory:     return reading;
        case AtomicFile::Kind::inaccessible:  reading.problem = Problem::cannotRead; return reading;
        case AtomicFile::Kind::other:         return setAside();
        case AtomicFile::Kind::regularFile:   break;
    }

    // An open or read error is no damage: the file stays as it is.
    const auto bytes = AtomicFile::readRegularFile (file, KitFileFormat::maxFileBytes);
    if (! bytes.has_value())
    {
        reading.problem = Problem::cannotRead;
        return reading;
    }

    juce::MemoryBlock text;
    auto keys = KitFileFormat::readKeys (*bytes, text);
    if (! keys.has_value())
        return setAside();

    // Should the rewrite fail, the file keeps its mark and the same text.
    if (KitFileFormat::hasByteOrderMark (*bytes))
        AtomicFile::replaceContent (file, text.getData(), text.getSize());

    reading.keys = std::move (*keys);
    return reading;
}

void KitStore::createIfMissing (const Lock& lock)
{
    jassert (lock.isHeld());
    juce::ignoreUnused (lock);

    if (AtomicFile::kindOf (file) == AtomicFile::Kind::missing)
        AtomicFile::linkTarget (file).create();
}

juce::Result KitStore::write (const Lock& lock, const juce::StringPairArray& keys)
{
    jassert (lock.isHeld());
    juce::ignoreUnused (lock);

    AtomicFile::linkTarget (file).getParentDirectory().createDirectory();
    return KitFileFormat::write (file, keys);
}
