#include "AtomicFile.h"

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <cerrno>
 #include <cstdio>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

#if JUCE_WINDOWS
//==============================================================================
// Windows: the framework's own file calls, with every step checked.

AtomicFile::Kind AtomicFile::kindOf (const juce::File& file)
{
    if (file.isDirectory())
        return Kind::directory;

    if (! file.exists())
        return Kind::missing;

    const auto attributes = GetFileAttributesW (file.getFullPathName().toWideCharPointer());
    return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? Kind::other : Kind::regularFile;
}

std::optional<juce::MemoryBlock> AtomicFile::readRegularFile (const juce::File& file, size_t maxBytes)
{
    if (kindOf (file) != Kind::regularFile || file.getSize() > (juce::int64) maxBytes)
        return std::nullopt;

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.getSize() > maxBytes)
        return std::nullopt;

    return bytes;
}

juce::File AtomicFile::linkTarget (const juce::File& file)
{
    return file.isSymbolicLink() ? file.getLinkedTarget() : file;
}

juce::String AtomicFile::temporaryFilePattern (const juce::File& target)
{
    // juce::TemporaryFile's hidden name: "." + name + "_temp" + hex + extension.
    return "." + target.getFileNameWithoutExtension() + "_temp*" + target.getFileExtension();
}

juce::Result AtomicFile::replaceContent (const juce::File& target, const void* data, size_t size)
{
    const auto destination = linkTarget (target);
    if (destination.existsAsFile() && ! destination.hasWriteAccess())
        return juce::Result::fail ("no permission to write");

    juce::TemporaryFile temporary (destination, juce::TemporaryFile::useHiddenFile);
    const auto fail = [&temporary] { temporary.deleteTemporaryFile(); return juce::Result::fail ("the file cannot be written"); };

    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk() || ! out.write (data, size))
            return fail();

        out.flush();
        if (out.getStatus().failed())
            return fail();
    }

    if (temporary.getFile().getSize() != (juce::int64) size || ! temporary.overwriteTargetFileWithTemporary())
        return fail();

    return juce::Result::ok();
}

AtomicFile::MoveResult AtomicFile::moveWithoutReplacing (const juce::File& from, const juce::File& to)
{
    if (MoveFileExW (from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer(), 0))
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
constexpr const char* temporaryPrefix = ".";
constexpr const char* temporarySuffix = ".tmp";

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
            return juce::Result::fail ("the disk is full");

        case EACCES:
        case EPERM:
        case EROFS:
            return juce::Result::fail ("no permission to write");

        default:
            return juce::Result::fail ("the file cannot be written");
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

juce::String AtomicFile::temporaryFilePattern (const juce::File& target)
{
    return juce::String (temporaryPrefix) + target.getFileName() + ".*" + temporarySuffix;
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
