#pragma once

#include <JuceHeader.h>

// Checks applied to outside bytes (a restored plug-in state, the kit settings
// file) before the framework's XML parser sees them. The parser in use reads
// past the end of a text that stops inside a UTF-8 sequence, and never returns
// from a processing instruction that is followed by text inside an element;
// both are refused here.
class InputSafety
{
public:
    InputSafety() = delete;

    static bool isValidUtf8 (const char* data, size_t size) noexcept;

    // True when no processing instruction appears once the root element has
    // begun (the declaration before it is fine).
    static bool hasNoInnerProcessingInstruction (const char* data, size_t size) noexcept;

    // True when elements nest no deeper than maxNestingDepth: the parser
    // recurses once per level, and deeper nesting can exhaust the stack.
    static bool nestsWithinLimit (const char* data, size_t size) noexcept;
    static constexpr int maxNestingDepth = 256;

    // True when the text declares no document type. Neither our states nor
    // our kit files have one; with one, the parser reading from a file pulls
    // in the text of any file the declaration names, past every check made
    // here.
    static bool hasNoDocumentType (const char* data, size_t size) noexcept;

    // True when every character reference (&#...; or &#x...;) is complete:
    // digits, no more than the parser reads, then the semicolon. On any other
    // the parser steps over one character more, past the end of the text
    // when the reference ends it.
    static bool hasOnlyCompleteCharacterReferences (const char* data, size_t size) noexcept;

    // All of the above.
    static bool isSafeXmlText (const char* data, size_t size) noexcept;

    // True when some element of the document names one attribute twice. The
    // parser keeps both; element reads take the first, the value tree keeps
    // the last, so a restore and a save of such a document would not agree.
    static bool repeatsAnAttribute (const juce::XmlElement& document);

    // The XML text carried inside the framework's binary wrapping of a plug-in
    // state, exactly as the framework would hand it to its parser, or an empty
    // block when the wrapping itself is unreadable.
    static juce::MemoryBlock xmlTextOfBinaryState (const void* data, int sizeInBytes);

    // Reads a number the way the framework's reader does for well-behaved
    // texts, without its overflow on absurd exponents: the leading number of
    // the text, 0 when there is none. May return a value that is not finite.
    // The same in every locale.
    static double readNumber (const juce::String& text) noexcept;

private:
    // The reading of a number beyond a double's range, from its text
    // [first, end): infinity or zero, with its sign.
    static double outOfRangeReading (const char* first, const char* end) noexcept;
};
