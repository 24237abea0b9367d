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

    // Both of the above.
    static bool isSafeXmlText (const char* data, size_t size) noexcept;

    // The XML text carried inside the framework's binary wrapping of a plug-in
    // state, exactly as the framework would hand it to its parser, or an empty
    // block when the wrapping itself is unreadable.
    static juce::MemoryBlock xmlTextOfBinaryState (const void* data, int sizeInBytes);

    // Reads a number the way the framework's reader does for well-behaved
    // texts, without its overflow on absurd exponents: the leading number of
    // the text, 0 when there is none. May return a value that is not finite.
    static double readNumber (const juce::String& text) noexcept;
};
