#pragma once

#include <JuceHeader.h>

#include <optional>

// File operations for a file that must never be lost or left half-written:
// its content is replaced whole or not at all, it is read only when it is a
// plain file, and moving it aside never replaces anything else.
//
// Symbolic links are followed when reading and writing, so a link stays a
// link and its target gets the new content; moving aside moves the entry
// itself, whatever it is.
class AtomicFile
{
public:
    AtomicFile() = delete;

    enum class Kind
    {
        missing,      // nothing there, or a link to nothing
        regularFile,
        directory,
        inaccessible, // cannot be looked at (no permission, an I/O error)
        other         // a fifo, a device, a socket, a link loop...
    };

    static Kind kindOf (const juce::File& file);

    // The bytes of a regular file, read without ever opening anything else at
    // its place; nothing when it is no regular file, cannot be read, or
    // holds more than maxBytes.
    static std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes);

    // The path that a write through `file` lands on: the file itself, or
    // the end of the chain of links it starts (also when that end does not
    // exist yet).
    static juce::File linkTarget (const juce::File& file);

    // Writes the bytes to a new file beside the target, checks that every
    // byte was written and flushed, and only then renames it over the target,
    // which keeps its permissions and owner. A target that this process may
    // not write to (its mode, or an owner the new file could not be given)
    // is never replaced. On any failure the target stays as it was, the new
    // file is removed, and the result says why in a few words ("the disk is
    // full", "no permission to write", ...).
    static juce::Result replaceContent (const juce::File& target, const void* data, size_t size);

    // Why a write failed, in the same words on every system.
    enum class Reason
    {
        diskFull,
        noPermission,
        other
    };

    static juce::Result failureFor (Reason reason);

    // The temporary files replaceContent makes beside `target` are named so
    // that these find them again, should a write have been killed midway.
    static juce::String temporaryFilePattern (const juce::File& target);

    enum class MoveResult
    {
        moved,
        destinationTaken,
        failed
    };

    // Renames the entry at `from` (a link itself, not its target) to `to`,
    // never replacing anything already at `to`: in one step where the file
    // system can, otherwise by first claiming `to` with a new file of its own.
    static MoveResult moveWithoutReplacing (const juce::File& from, const juce::File& to);
};
