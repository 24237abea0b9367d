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

    // The kit count as stored: plain decimal digits, read as at most
    // `maximum`. Nothing for any other text ("-1", "abc"): it would read as no
    // kits, and the next save would write its slots over the kits the file
    // still holds, so a file that holds one is not readable.
    static std::optional<int> readKitCount (const juce::String& stored, int maximum);

    //==============================================================================
    // Stored text. A text that the framework's XML parser would start to read
    // as markup is stored behind an invisible zero-width no-break space, where
    // the parser gives up at once; every other text is stored exactly as it
    // is. Earlier versions let the framework write the file, and its writer
    // parses every stored text again: one that parses comes back re-serialised
    // as a nested element, and some texts make its parser read past their end
    // or never return. The marker keeps such texts plain for those versions,
    // and lets them pass the check every file meets when it is read.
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
    // given back unchanged. Nothing when the bytes are no whole text: a null
    // character anywhere (the framework's text ends there, and the rest would
    // be lost at the next write), an odd byte count in UTF-16, or a surrogate
    // without its partner.
    static std::optional<juce::MemoryBlock> textAsUtf8 (const juce::MemoryBlock& fileBytes);

    // True when the bytes hold a kit file the framework can read safely: an
    // empty file, or XML with the root "PROPERTIES" that passes every check
    // of InputSafety, with stored values its writer can take again, a kit
    // count that is a number and no more than maxKeys keys.
    static bool isReadable (const juce::MemoryBlock& fileBytes);

    // The keys and values of a kit file's bytes, in the file's order, when
    // isReadable; `utf8Text` gets the file's text as plain UTF-8 (see
    // textAsUtf8).
    static std::optional<juce::StringPairArray> readKeys (const juce::MemoryBlock& fileBytes, juce::MemoryBlock& utf8Text);

    static bool hasByteOrderMark (const juce::MemoryBlock& fileBytes);

    // A kit file larger than this is no kit file (ten kits take about 8 kB);
    // one that holds more keys than this is none either (ten kits take 171).
    // Key lookups in the framework's settings object are linear, so this
    // also bounds the time every kit operation takes.
    static constexpr size_t maxFileBytes = 16 * 1024 * 1024;
    static constexpr int maxKeys = 2000;

    // Writes keys and values as the framework's XML properties file, replacing
    // the file in one step once every byte is on disk (see AtomicFile).
    static juce::Result write (const juce::File& file, const juce::StringPairArray& keysAndValues);

    // Moves the entry at the file's place aside to the first free
    // "<name>.unreadable", "<name>2.unreadable"...; a name is claimed in the
    // same step as the move, so nothing kept aside is ever replaced. True
    // when nothing is left at the file's place.
    static bool keepAside (const juce::File& file);
};
