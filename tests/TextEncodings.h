#pragma once

// Texts encoded as editors save them, for tests of files read from disk.

#include <JuceHeader.h>

#include <string>
#include <vector>

inline std::string utf8Of (const std::u32string& text)
{
    const juce::String s (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (text.c_str())));
    return s.toStdString();
}

enum class Encoding { utf8WithMark, utf16LittleEndian, utf16BigEndian };

// Encodes code points as an editor would save them, byte-order mark first.
// Lone surrogates pass through, so damaged UTF-16 can be written too.
inline std::string encode (const std::u32string& text, Encoding encoding)
{
    if (encoding == Encoding::utf8WithMark)
        return "\xef\xbb\xbf" + utf8Of (text);

    std::vector<char32_t> units;
    for (const auto c : text)
    {
        if (c >= 0x10000)
        {
            units.push_back (0xd800 + ((c - 0x10000) >> 10));
            units.push_back (0xdc00 + ((c - 0x10000) & 0x3ff));
        }
        else
        {
            units.push_back (c);
        }
    }

    const bool big = encoding == Encoding::utf16BigEndian;
    std::string bytes = big ? "\xfe\xff" : "\xff\xfe";
    for (const auto unit : units)
    {
        const char high = (char) (unit >> 8), low = (char) (unit & 0xff);
        bytes += big ? high : low;
        bytes += big ? low : high;
    }
    return bytes;
}

inline const char* nameOf (Encoding encoding)
{
    switch (encoding)
    {
        case Encoding::utf8WithMark:       return "UTF-8 with a byte-order mark";
        case Encoding::utf16LittleEndian:  return "UTF-16 little-endian";
        case Encoding::utf16BigEndian:     return "UTF-16 big-endian";
    }
    return "";
}

inline const Encoding allEncodings[] = { Encoding::utf8WithMark, Encoding::utf16LittleEndian, Encoding::utf16BigEndian };
