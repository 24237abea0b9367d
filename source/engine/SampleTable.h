#pragma once

#include <JuceHeader.h>

// Maps instrument codes, compared as whole case-sensitive texts, to the
// embedded samples.
class SampleTable
{
public:
    struct Row
    {
        const char* code;
        const unsigned char* data;
        int size;
    };

    SampleTable() = delete;

    // The row of `code`, searched in table order, or nullptr when no code matches.
    static const Row* find (const juce::String& code) noexcept;

    static const Row* begin() noexcept;
    static const Row* end() noexcept;
};
