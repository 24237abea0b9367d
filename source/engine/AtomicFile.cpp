#include "AtomicFile.h"

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>

 #include <algorithm>
 #include <string>
 #include <utility>
#else
 #include <cerrno>
 #include <cstdio>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

juce::Result AtomicFile::failureFor (Reason reason)
{
    switch (reason)
    {
        case Reason::diskFull:      return juce::Result::fail ("the disk is full");
        case Reason::noPermission:  return juce::Result::fail ("no permission to write");
        case Reason::other:         break;
    }

    return juce::Result::fail ("the file cannot be written");
}

// A write's temporary file: "." + the target's name + "." + random hex + ".tmp".
namespace
{
constexpr const char* temporaryPrefix = ".";
constexpr const char* temporarySuffix = ".tmp";
} // namespace

juce::String AtomicFile::temporaryFilePattern (const juce::File& target)
{
    return juce::String (temporaryPrefix) + target.getFileName() + ".*" + temporarySuffix;
}

#if JUCE_WINDOWS
//==============================================================================
// Windows: Win32 calls, so that nothing but a file on a disk is read, every
// write is counted, the bytes are on the disk before the new file takes the
// old one's name, and that rename replaces in one step.

namespace
{
std::wstring pathOf (const juce::File& file)
{
    return file.getFullPathName().toWideCharPointer();
}

juce::Result failure (DWORD error)
{
    switch (error)
    {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
       #ifdef ERROR_DISK_QUOTA_EXCEEDED
        case ERROR_DISK_QUOTA_EXCEEDED:
       #endif
            return AtomicFile::failureFor (AtomicFile::Reason::diskFull);

        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_PRIVILEGE_NOT_HELD:
            return AtomicFile::failureFor (AtomicFile::Reason::noPermission);

        default:
            return AtomicFile::failureFor (AtomicFile::Reason::other);
    }
}

struct Handle
{
    explicit Handle (HANDLE h) : handle (h) {}
    ~Handle() { close(); }
    Handle (const Handle&) = delete;
    Handle& operator= (const Handle&) = delete;

    bool isValid() const { return handle != INVALID_HANDLE_VALUE; }

    bool close()
    {
        const auto closed = ! isValid() || CloseHandle (handle) != 0;
        handle = INVALID_HANDLE_VALUE;
        return closed;
    }

    HANDLE handle;
};

// The entry at the path, links followed; opened for nothing but asking what it is.
Handle openForQuery (const std::wstring& path)
{
    return Handle (CreateFileW (path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

AtomicFile::Kind kindOfHandle (HANDLE handle)
{
    if (GetFileType (handle) != FILE_TYPE_DISK)
        return AtomicFile::Kind::other;

    BY_HANDLE_FILE_INFORMATION info {};
    if (! GetFileInformationByHandle (handle, &info))
        return AtomicFile::Kind::other;

    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? AtomicFile::Kind::directory
                                                                   : AtomicFile::Kind::regularFile;
}

// Whether another program holds the file open without letting it be renamed.
bool isInUse (const std::wstring& path)
{
    const Handle probe (CreateFileW (path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return ! probe.isValid() && GetLastError() == ERROR_SHARING_VIOLATION;
}

bool writeAll (HANDLE handle, const char* data, size_t size, DWORD& error)
{
    while (size > 0)
    {
        const auto chunk = (DWORD) std::min (size, (size_t) (1 << 20));
        DWORD written = 0;
        if (! WriteFile (handle, data, chunk, &written, nullptr))
        {
            error = GetLastError();
            return false;
        }

        // A write that takes nothing and reports no error would loop forever.
        if (written == 0)
        {
            error = ERROR_DISK_FULL;
            return false;
        }

        data += written;
        size -= written;
    }

    return true;
}

// A new file beside `path`, created exclusively so that nothing else is ever
// opened or replaced.
Handle createTemporaryBeside (const std::wstring& path, std::wstring& temporaryPath, DWORD& error)
{
    const auto slash = path.find_last_of (L"\\/");
    const auto folder = path.substr (0, slash + 1);
    const auto name = path.substr (slash + 1);

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temporaryPath = folder + juce::String (temporaryPrefix).toWideCharPointer() + name + L"."
                      + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).toWideCharPointer()
                      + juce::String (temporarySuffix).toWideCharPointer();
        Handle file (CreateFileW (temporaryPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.isValid())
            return Handle (std::exchange (file.handle, INVALID_HANDLE_VALUE));

        error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return Handle (INVALID_HANDLE_VALUE);
    }

    return Handle (INVALID_HANDLE_VALUE);
}
} // namespace

AtomicFile::Kind AtomicFile::kindOf (const juce::File& file)
{
    const auto entry = openForQuery (pathOf (file));
    if (! entry.isValid())
    {
        const auto error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME
                   ? Kind::missing : Kind::inaccessible;
    }

    return kindOfHandle (entry.handle);
}

std::optional<juce::MemoryBlock> AtomicFile::readRegularFile (const juce::File& file, size_t maxBytes)
{
    Handle in (CreateFileW (pathOf (file).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size {};
    if (! in.isValid() || kindOfHandle (in.handle) != Kind::regularFile
        || ! GetFileSizeEx (in.handle, &size) || (juce::uint64) size.QuadPart > maxBytes)
        return std::nullopt;

    juce::MemoryOutputStream bytes;
    char chunk[16384];

    for (;;)
    {
        DWORD got = 0;
        if (! ReadFile (in.handle, chunk, sizeof (chunk), &got, nullptr) || bytes.getDataSize() + got > maxBytes)
            return std::nullopt;
        if (got == 0)
            break;
        bytes.write (chunk, got);
    }

    return bytes.getMemoryBlock();
}

juce::File AtomicFile::linkTarget (const juce::File& file)
{
    return file.isSymbolicLink() ? file.getLinkedTarget() : file;
}

juce::Result AtomicFile::replaceContent (const juce::File& target, const void* data, size_t size)
{
    const auto destination = pathOf (linkTarget (target));

    // A folder at the file's place is never replaced, nor a file the user
    // marked read-only (Windows refuses that rename itself; Wine does not).
    const auto attributes = GetFileAttributesW (destination.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
    {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return failure (ERROR_DIRECTORY);

        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
            return failure (ERROR_ACCESS_DENIED);
    }

    DWORD error = 0;
    std::wstring temporaryPath;
    auto out = createTemporaryBeside (destination, temporaryPath, error);
    if (! out.isValid())
        return failure (error);

    bool ok = writeAll (out.handle, static_cast<const char*> (data), size, error);

    if (ok && ! FlushFileBuffers (out.handle))
    {
        error = GetLastError();
        ok = false;
    }

    if (! out.close() && ok)
    {
        error = GetLastError();
        ok = false;
    }

    // One step on NTFS: the old content or the new, never a mix. The rename
    // itself is on the disk when the call returns.
    if (ok && ! MoveFileExW (temporaryPath.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    {
        error = GetLastError();
        ok = false;

        // A file that another program keeps open (a backup, a virus scanner)
        // refuses the rename as "access denied" too; it is in use, which is
        // no matter of permission.
        if (error == ERROR_ACCESS_DENIED && isInUse (destination))
            error = ERROR_SHARING_VIOLATION;
    }

    if (! ok)
    {
        DeleteFileW (temporaryPath.c_str());
        return failure (error);
    }

    return juce::Result::ok();
}

AtomicFile::MoveResult AtomicFile::moveWithoutReplacing (const juce::File& from, const juce::File& to)
{
    // Without MOVEFILE_REPLACE_EXISTING the rename fails when `to` exists.
    if (MoveFileExW (pathOf (from).c_str(), pathOf (to).c_str(), MOVEFILE_WRITE_THROUGH))
        return MoveResult::moved;

    const auto error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? MoveResult::destinationTaken : MoveResult::failed;
}

#else
//==============================================================================
// POSIX: system calls, so that nothing is opened that is not a regular file,
// every write is counted and the last steps are atomic renames.

namespace
{
std::string pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

juce::Result failure (int error)
{
    switch (error)
    {
        case ENOSPC:
        case EFBIG:
       #ifdef EDQUOT
        case EDQUOT:
       #endif
            return AtomicFile::failureFor (AtomicFile::Reason::diskFull);

        case EACCES:
        case EPERM:
        case EROFS:
            return AtomicFile::failureFor (AtomicFile::Reason::noPermission);

        default:
            return AtomicFile::failureFor (AtomicFile::Reason::other);
    }
}

// The path that a write through `path` lands on: links followed one by one,
// also when the last one points at nothing yet.
std::string resolveLinks (std::string path)
{
    for (int hops = 0; hops < 40; ++hops)
    {
        struct stat info {};
        if (lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return path;

        std::string linked (4096, '\0');
        const auto length = readlink (path.c_str(), linked.data(), linked.size());
        if (length <= 0 || (size_t) length >= linked.size())
            return path;

        linked.resize ((size_t) length);
        if (linked.front() == '/')
            path = linked;
        else
            path = path.substr (0, path.find_last_of ('/') + 1) + linked;
    }

    return path;
}

bool writeAll (int fd, const char* data, size_t size, int& error)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }

        // A write that takes nothing and reports no error would loop forever.
        if (written == 0)
        {
            error = ENOSPC;
            return false;
        }

        data += written;
        size -= (size_t) written;
    }

    return true;
}

// A new file beside `path`, created exclusively so that nothing else is ever
// opened or replaced; -1 with `error` set when none can be made.
int createTemporaryBeside (const std::string& path, std::string& temporaryPath, int& error)
{
    const auto slash = path.find_last_of ('/');
    const auto folder = path.substr (0, slash + 1);
    const auto name = path.substr (slash + 1);

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temporaryPath = folder + temporaryPrefix + name + "." + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).toStdString() + temporarySuffix;
        const int fd = ::open (temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0)
            return fd;

        if (errno != EEXIST)
        {
            error = errno;
            return -1;
        }
    }

    error = EEXIST;
    return -1;
}
} // namespace

AtomicFile::Kind AtomicFile::kindOf (const juce::File& file)
{
    struct stat info {};
    if (::stat (pathOf (file).c_str(), &info) != 0)
    {
        if (errno == ENOENT || errno == ENOTDIR)
            return Kind::missing;

        return errno == ELOOP ? Kind::other : Kind::inaccessible;
    }

    if (S_ISREG (info.st_mode))
        return Kind::regularFile;

    return S_ISDIR (info.st_mode) ? Kind::directory : Kind::other;
}

std::optional<juce::MemoryBlock> AtomicFile::readRegularFile (const juce::File& file, size_t maxBytes)
{
    // Not blocking: should a fifo have taken the file's place since it was
    // looked at, the open returns at once and the check below refuses it.
    const int fd = ::open (pathOf (file).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;

    std::optional<juce::MemoryBlock> result;
    struct stat info {};

    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (juce::uint64) info.st_size <= maxBytes)
    {
        juce::MemoryOutputStream bytes;
        char chunk[16384];
        bool ok = true;

        for (;;)
        {
            const auto got = ::read (fd, chunk, sizeof (chunk));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 || bytes.getDataSize() + (size_t) got > maxBytes)
            {
                ok = false;
                break;
            }
            if (got == 0)
                break;
            bytes.write (chunk, (size_t) got);
        }

        if (ok)
            result = bytes.getMemoryBlock();
    }

    ::close (fd);
    return result;
}

juce::File AtomicFile::linkTarget (const juce::File& file)
{
    return juce::File (juce::String (resolveLinks (pathOf (file))));
}

juce::Result AtomicFile::replaceContent (const juce::File& target, const void* data, size_t size)
{
    const auto destination = resolveLinks (pathOf (target));

    // A rename needs only the folder's permission; the file's own says
    // whether it may be replaced.
    struct stat old {};
    const bool replacing = ::stat (destination.c_str(), &old) == 0 && S_ISREG (old.st_mode);
    if (replacing && ::faccessat (AT_FDCWD, destination.c_str(), W_OK, AT_EACCESS) != 0)
        return failure (errno);

    int error = 0;
    std::string temporaryPath;
    const int fd = createTemporaryBeside (destination, temporaryPath, error);
    if (fd < 0)
        return failure (error);

    // The new file takes the old one's permissions and owner; where the
    // owner cannot be kept, the file is not replaced.
    if (replacing)
    {
        struct stat made {};
        if (::fchmod (fd, old.st_mode & 07777) != 0 || ::fstat (fd, &made) != 0)
            error = errno;
        else if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown (fd, old.st_uid, old.st_gid) != 0)
            error = errno;
    }

    bool ok = error == 0 && writeAll (fd, static_cast<const char*> (data), size, error);

    if (ok && ::fsync (fd) != 0)
    {
        error = errno;
        ok = false;
    }

    if (::close (fd) != 0 && ok)
    {
        error = errno;
        ok = false;
    }

    if (ok && ::rename (temporaryPath.c_str(), destination.c_str()) != 0)
    {
        error = errno;
        ok = false;
    }

    if (! ok)
    {
        ::unlink (temporaryPath.c_str());
        return failure (error);
    }

    // The rename itself reaches the disk with its folder.
    const auto folder = destination.substr (0, destination.find_last_of ('/') + 1);
    const int folderFd = ::open (folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0)
    {
        ::fsync (folderFd);
        ::close (folderFd);
    }

    return juce::Result::ok();
}

AtomicFile::MoveResult AtomicFile::moveWithoutReplacing (const juce::File& from, const juce::File& to)
{
    const auto source = pathOf (from);
    const auto destination = pathOf (to);

   #if JUCE_LINUX
    if (::renameat2 (AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
        return MoveResult::moved;

    if (errno == EEXIST)
        return MoveResult::destinationTaken;

    if (errno != EINVAL && errno != ENOSYS)
        return MoveResult::failed;
   #elif JUCE_MAC
    if (::renamex_np (source.c_str(), destination.c_str(), RENAME_EXCL) == 0)
        return MoveResult::moved;

    if (errno == EEXIST)
        return MoveResult::destinationTaken;

    if (errno != ENOTSUP)
        return MoveResult::failed;
   #endif

    // A file system without an exclusive rename: a new name for the entry
    // claims the destination (it fails when that exists), then the old goes.
    if (::link (source.c_str(), destination.c_str()) == 0)
    {
        ::unlink (source.c_str());
        return MoveResult::moved;
    }

    if (errno == EEXIST)
        return MoveResult::destinationTaken;

    // Nor hard links (some FUSE mounts): a new empty file claims the name,
    // which only this program can have made, and the rename replaces it.
    const int placeholder = ::open (destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (placeholder < 0)
        return errno == EEXIST ? MoveResult::destinationTaken : MoveResult::failed;

    ::close (placeholder);
    if (::rename (source.c_str(), destination.c_str()) == 0)
        return MoveResult::moved;

    ::unlink (destination.c_str());
    return MoveResult::failed;
}
#endif
