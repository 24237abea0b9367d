#pragma once

#include <JuceHeader.h>

#include <optional>

// How kits are kept in the kit settings file, the framework's XML properties
// file: the names of its keys, the form in which a kit's texts are stored so
// that they come back exactly as they were, and the check that a file found
// on disk is one the framework can open safely before it does.
class KitFileFormat
{
public:
    KitFileFormat() = delete;

    //==============================================================================
    // Keys: slots 0 to 9, tracks 0 to 7.
    static const char* const countKey;                  // "popnum"
    static juce::String kitNameKey (int slot);          // "kitname3"
    static juce::String codeKey (int slot, int track);  // "3tr5"
    static juce::String noteKey (int slot, int track);  // "3note5"

    //==============================================================================
    // Stored text. The framework parses every stored text as XML when it
    // writes the file and keeps one that parses as a nested element, which
    // comes back re-serialised; its parser can also read past the end of some
    // texts or never return from them. A text that its parser would start to
    // read as markup is therefore stored behind an invisible zero-width
    // no-break space, where the parser gives up at once; every other text is
    // stored exactly as it is.
    static juce::String toStoredText (const juce::String& text);
    static juce::String fromStoredText (const juce::String& stored);

    // True when the text can be stored and read back unchanged without
    // making the file one that is kept aside at the next start.
    static bool canStore (const juce::String& text);

    //==============================================================================
    // The file. Text editors may save it with a byte-order mark, in UTF-8 or
    // UTF-16 of either byte order; the framework reads such a file too.

    // The text of a kit file as UTF-8 bytes, decoded from the encoding that
    // its byte-order mark names; a file without one is taken as UTF-8 and
    // given back unchanged. Nothing when UTF-16 bytes are no whole text:
    // an odd byte count or a surrogate without its partner.
    static std::optional<juce::MemoryBlock> textAsUtf8 (const juce::MemoryBlock& fileBytes);

    // True when the bytes hold a kit file the framework can read safely: an
    // empty file, or XML with the root "PROPERTIES" that passes every check
    // of InputSafety, with stored values its writer can take again.
    static bool isReadable (const juce::MemoryBlock& fileBytes);

    // Called before the framework opens the file. A file it cannot read
    // safely is moved aside, byte for byte, to "<name>.unreadable" (or the
    // next free name), so that no kit in it is lost and the program starts
    // with none. A readable file with a byte-order mark is rewritten as plain
    // UTF-8, the encoding the framework writes, with the same text.
    static void prepareForOpening (const juce::File& file);

    // Moves the file aside, byte for byte, to "<name>.unreadable" (or the
    // next free name); true when it is no longer at its place.
    static bool keepAside (const juce::File& file);
};
