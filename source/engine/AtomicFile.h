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
        other         // a fifo, a device, a socket, a link loop...
    };

    static Kind kindOf (const juce::File& file);

    // The bytes of a regular file, read without ever opening anything else at
    // its place; nothing when it is no regular file, cannot be read, or
    // holds more than maxBytes.
    static std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes);

    // Writes the bytes to a new file beside the target, checks that every
    // byte was written and flushed, and only then renames it over the target,
    // which keeps its permissions. On any failure the target stays as it was,
    // the new file is removed, and the result says why in a few words
    // ("the disk is full", "no permission to write", ...).
    static juce::Result replaceContent (const juce::File& target, const void* data, size_t size);

    // Why a write failed, in the same words on every system.
    enum class Reason
    {
        diskFull,
        noPermission,
        other
    };

    static juce::Result failureFor (Reason reason);

    enum class MoveResult
    {
        moved,
        destinationTaken,
        failed
    };

    // Renames the entry at `from` (a link itself, not its target) to `to`,
    // in one step that fails rather than replace anything already at `to`.
    static MoveResult moveWithoutReplacing (const juce::File& from, const juce::File& to);
};
