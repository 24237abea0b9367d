#pragma once

// File-system faults that a test can bring about without special rights: a
// full disk, a folder the program may not write to, and things other than
// plain files at a file's place.

#include <JuceHeader.h>

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#else
 #include <atomic>
 #include <csignal>
 #include <fcntl.h>
 #include <string>
 #include <thread>
 #include <sys/resource.h>
 #include <sys/socket.h>
 #include <sys/stat.h>
 #include <sys/un.h>
 #include <unistd.h>
#endif

#include <memory>

// How a write can be made to fail, and the reason the user then reads.
struct WriteFault
{
    enum class Kind { diskFull, readOnlyFolder, readOnlyFile, heldOpen };

    Kind kind;
    const char* what;
    const char* reason;
};

#if JUCE_WINDOWS
//==============================================================================
// Windows, as far as Wine brings faults about: a full disk cannot be made
// without a file system of its own (Wine has no per-process size limit and
// the tests no quota), and a folder's read-only attribute does not stop
// files being made in it. A read-only file and a file that another program
// keeps open (a backup or virus scanner, sharing reads only) both refuse to
// be replaced.
inline const WriteFault writeFaults[] = {
    { WriteFault::Kind::readOnlyFile, "a file marked read-only", "no permission to write" },
    { WriteFault::Kind::heldOpen, "a file that another program holds open", "the file cannot be written" },
};

// Brings the fault about for the file while it lives.
class ScopedWriteFault
{
public:
    ScopedWriteFault (const WriteFault& fault, const juce::File& target)
        : file (target), kind (fault.kind)
    {
        if (kind == WriteFault::Kind::readOnlyFile)
            file.setReadOnly (true);
        else
            holder = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    ~ScopedWriteFault()
    {
        if (holder != INVALID_HANDLE_VALUE)
            CloseHandle (holder);
        if (kind == WriteFault::Kind::readOnlyFile)
            file.setReadOnly (false);
    }

    ScopedWriteFault (const ScopedWriteFault&) = delete;
    ScopedWriteFault& operator= (const ScopedWriteFault&) = delete;

private:
    juce::File file;
    WriteFault::Kind kind;
    HANDLE holder = INVALID_HANDLE_VALUE;
};

#else
//==============================================================================
// A full disk for this process: every write past `bytes` fails with EFBIG
// (the signal that would end the process is ignored meanwhile).
class DiskFullAfter
{
public:
    explicit DiskFullAfter (rlim_t bytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    ~DiskFullAfter()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler) (int) = SIG_DFL;
};

// Runs as an unprivileged user while it lives when the tests run as root,
// who could write anywhere; otherwise the test's own user is unprivileged.
// Files given are first handed to that user, as a user's own files are theirs.
class WithoutRootRights
{
public:
    static constexpr uid_t unprivilegedUser = 65534;

    explicit WithoutRootRights (const juce::Array<juce::File>& handedOver = {})
    {
        if (geteuid() != 0)
            return;

        for (const auto& file : handedOver)
            [[maybe_unused]] const auto given = lchown (file.getFullPathName().toRawUTF8(), unprivilegedUser, (gid_t) -1);

        switched = seteuid (unprivilegedUser) == 0;
    }

    ~WithoutRootRights()
    {
        if (switched)
            [[maybe_unused]] const auto back = seteuid (0);
    }

private:
    bool switched = false;
};

// A folder and every entry in it.
inline juce::Array<juce::File> everythingIn (const juce::File& folder)
{
    juce::Array<juce::File> files { folder };
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        files.add (entry.getFile());
    return files;
}

inline bool makeFifo (const juce::File& at)
{
    return mkfifo (at.getFullPathName().toRawUTF8(), 0644) == 0;
}

// A Unix socket bound at the path (bound only, not listening); returns its
// descriptor, which the caller closes, or -1.
inline int makeSocket (const juce::File& at)
{
    const int fd = socket (AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    at.getFullPathName().copyToUTF8 (address.sun_path, sizeof (address.sun_path));
    if (bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
    {
        close (fd);
        return -1;
    }
    return fd;
}

inline bool makeSymlink (const juce::File& at, const juce::String& target)
{
    return symlink (target.toRawUTF8(), at.getFullPathName().toRawUTF8()) == 0;
}

// Removes the entry itself, whatever it is (the framework skips some kinds).
inline bool removeEntry (const juce::File& at)
{
    return unlink (at.getFullPathName().toRawUTF8()) == 0;
}

enum class EntryKind { none, regularFile, directory, fifo, socket, symlink, other };

// What the entry itself is, without following a link.
inline EntryKind entryKind (const juce::File& at)
{
    struct stat info {};
    if (lstat (at.getFullPathName().toRawUTF8(), &info) != 0)
        return EntryKind::none;
    if (S_ISLNK (info.st_mode))  return EntryKind::symlink;
    if (S_ISREG (info.st_mode))  return EntryKind::regularFile;
    if (S_ISDIR (info.st_mode))  return EntryKind::directory;
    if (S_ISFIFO (info.st_mode)) return EntryKind::fifo;
    if (S_ISSOCK (info.st_mode)) return EntryKind::socket;
    return EntryKind::other;
}

inline mode_t permissionsOf (const juce::File& file)
{
    struct stat info {};
    stat (file.getFullPathName().toRawUTF8(), &info);
    return info.st_mode & 07777;
}

inline bool setPermissions (const juce::File& file, mode_t mode)
{
    return chmod (file.getFullPathName().toRawUTF8(), mode) == 0;
}

// Anything that opened the fifo at `path` for reading would wait for a writer
// forever. This writer looks every few milliseconds while it lives: its open
// succeeds only while someone reads the fifo, and then it lets that reader
// go, so a test fails instead of hanging. With no reader the open fails
// (ENXIO); a plain file at the place is opened without harm and is no fifo.
class FifoWatchdog
{
public:
    explicit FifoWatchdog (const juce::File& fifo)
        : path (fifo.getFullPathName().toStdString()), thread ([this] { watch(); })
    {
    }

    ~FifoWatchdog()
    {
        stop = true;
        thread.join();
    }

    bool hadToUnblock() const { return unblocked; }

private:
    void watch()
    {
        while (! stop)
        {
            juce::Thread::sleep (10);
            const int fd = open (path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
                continue;

            struct stat info {};
            if (fstat (fd, &info) == 0 && S_ISFIFO (info.st_mode))
                unblocked = true;
            close (fd);
        }
    }

    const std::string path;
    std::atomic<bool> stop { false }, unblocked { false };
    std::thread thread;
};

inline const WriteFault writeFaults[] = {
    { WriteFault::Kind::diskFull, "a full disk", "the disk is full" },
    { WriteFault::Kind::readOnlyFolder, "a folder without write permission", "no permission to write" },
};

// Brings the fault about for the file while it lives: the disk fills after
// half the file's size, or its folder loses its write permission.
class ScopedWriteFault
{
public:
    ScopedWriteFault (const WriteFault& fault, const juce::File& target)
        : folder (target.getParentDirectory())
    {
        if (fault.kind == WriteFault::Kind::diskFull)
            diskFull = std::make_unique<DiskFullAfter> ((rlim_t) target.getSize() / 2);
        else
        {
            setPermissions (folder, 0555);
            unprivileged = std::make_unique<WithoutRootRights> (everythingIn (folder));
        }
    }

    ~ScopedWriteFault()
    {
        unprivileged.reset();
        diskFull.reset();
        setPermissions (folder, 0755);
    }

    ScopedWriteFault (const ScopedWriteFault&) = delete;
    ScopedWriteFault& operator= (const ScopedWriteFault&) = delete;

private:
    juce::File folder;
    std::unique_ptr<DiskFullAfter> diskFull;
    std::unique_ptr<WithoutRootRights> unprivileged;
};
#endif
