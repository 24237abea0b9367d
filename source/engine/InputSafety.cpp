/*
 * Checks raw text before it goes to the XML parser: valid UTF-8, no processing instruction after
 * the root element opens, no document type, only complete numeric character references and nesting
 * no deeper than maxNestingDepth, all combined by isSafeXmlText. Once parsed, repeatsAnAttribute
 * looks for an element naming an attribute twice. xmlTextOfBinaryState takes the text out of a
 * binary state block, and readNumber reads a number the same way in every locale, handing
 * overflowing input to outOfRangeReading.
 */
#include "InputSafety.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

bool InputSafety::isValidUtf8 (const char* data, size_t size) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (data);
    size_t i = 0;

    while (i < size)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t length = 0;
        unsigned int codePoint = 0;

        // The lead byte gives the sequence length and its payload bits, e.g. 0xC3 gives length 2
        // with bits 0x03; a stray continuation byte (10xxxxxx) or 0xF8 and above is rejected.
        if      ((lead & 0xe0) == 0xc0) { length = 2; codePoint = lead & 0x1fu; }
        else if ((lead & 0xf0) == 0xe0) { length = 3; codePoint = lead & 0x0fu; }
        else if ((lead & 0xf8) == 0xf0) { length = 4; codePoint = lead & 0x07u; }
        else return false;

        // Cannot underflow, since i < size here; a sequence cut off by the end of the text fails.
        if (size - i < length)
            return false;

        for (size_t k = 1; k < length; ++k)
        {
            const auto continuation = bytes[i + k];
            if ((continuation & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (continuation & 0x3fu);
        }

        // Indexed by length: a code point that fits in fewer bytes is an overlong form (C0 80
        // decodes to 0, below 0x80), and surrogates or values above 0x10FFFF are no characters.
        static constexpr unsigned int smallestOfLength[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (codePoint < smallestOfLength[length] || codePoint > 0x10ffff
             || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += length;
    }

    return true;
}

// The first '<' not followed by '?' or '!' (a closing '</' too) marks the root as open; any later
// "<?" fails, e.g. "<?xml?><a><?x?>" fails on the third tag. Bytes are scanned raw, so a "<?"
// inside a comment or CDATA fails as well.
bool InputSafety::hasNoInnerProcessingInstruction (const char* data, size_t size) noexcept
{
    bool insideRoot = false;

    for (size_t i = 0; i + 1 < size; ++i)
    {
        if (data[i] != '<')
            continue;

        const char next = data[i + 1];

        if (next == '?')
        {
            if (insideRoot)
                return false;
        }
        else if (next != '!')
        {
            insideRoot = true;
        }
    }

    return true;
}

bool InputSafety::nestsWithinLimit (const char* data, size_t size) noexcept
{
    const auto startsWith = [data, size] (size_t at, const char* token)
    {
        const auto length = std::strlen (token);
        return size - at >= length && std::memcmp (data + at, token, length) == 0;
    };

    // Where `token` ends, searching from `from`; the end of the text when absent.
    const auto skipPast = [data, size] (size_t from, const char* token)
    {
        const auto length = std::strlen (token);
        for (size_t i = from; i + length <= size; ++i)
            if (std::memcmp (data + i, token, length) == 0)
                return i + length;
        return size;
    };

    // Counted as the parser recurses: comments, character data, processing
    // instructions and declarations open no level; inside a tag, quoted
    // values are skipped whole, so a "/>" within one closes nothing.
    int depth = 0;
    size_t i = 0;

    while (i < size)
    {
        if (data[i] != '<')
        {
            ++i;
            continue;
        }

        if (startsWith (i, "<!--"))           { i = skipPast (i + 4, "-->"); continue; }
        if (startsWith (i, "<![CDATA["))      { i = skipPast (i + 9, "]]>"); continue; }
        if (startsWith (i, "<?"))             { i = skipPast (i + 2, "?>"); continue; }
        if (startsWith (i, "<!"))             { i = skipPast (i + 2, ">"); continue; }

        if (startsWith (i, "</"))
        {
            // A stray closing tag can take depth below zero; that only makes the limit harder to
            // reach.
            --depth;
            i = skipPast (i + 2, ">");
            continue;
        }

        // Each opening tag counts before its end is found, so a self-closing tag still counts
        // against the limit for that moment.
        if (++depth > maxNestingDepth)
            return false;

        for (++i; i < size; ++i)
        {
            const char c = data[i];

            if (c == '"' || c == '\'')
            {
                const char quote[] = { c, 0 };
                // skipPast returns the index after the closing quote; one less lets the loop's ++i
                // land there. An unclosed quote gives size - 1, ending the scan.
                i = skipPast (i + 1, quote) - 1;
            }
            else if (c == '>')
            {
                // i is past the '<' here, so data[i - 1] is inside the text; "<a/>" opens and
                // closes a level.
                if (data[i - 1] == '/')
                    --depth;
                ++i;
                break;
            }
        }
    }

    return true;
}

bool InputSafety::hasNoDocumentType (const char* data, size_t size) noexcept
{
    static constexpr char declaration[] = "<!DOCTYPE";
    const auto length = sizeof (declaration) - 1;

    for (size_t i = 0; i + length <= size; ++i)
        if (std::memcmp (data + i, declaration, length) == 0)
            return false;

    return true;
}

bool InputSafety::hasOnlyCompleteCharacterReferences (const char* data, size_t size) noexcept
{
    for (size_t i = 0; i + 1 < size; ++i)
    {
        if (data[i] != '&' || data[i + 1] != '#')
            continue;

        size_t at = i + 2;
        const bool hex = at < size && (data[at] == 'x' || data[at] == 'X');
        if (hex)
            ++at;

        // The parser's own limits: eight hexadecimal or twelve decimal digits.
        const size_t maxDigits = hex ? 8 : 12;
        size_t digits = 0;

        // The cast through unsigned char keeps bytes above 0x7F from turning into negative
        // characters.
        while (at < size && (hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) data[at]) >= 0
                                  : (data[at] >= '0' && data[at] <= '9')))
        {
            ++at;
            ++digits;
        }

        // "&#x41;" passes with two hex digits; "&#;", "&#65" at the end of the text, or thirteen
        // decimal digits fail.
        if (digits == 0 || digits > maxDigits || at >= size || data[at] != ';')
            return false;

        // Resumes at the ';' so the scan goes on past this reference.
        i = at;
    }

    return true;
}

bool InputSafety::isSafeXmlText (const char* data, size_t size) noexcept
{
    return isValidUtf8 (data, size) && hasNoInnerProcessingInstruction (data, size)
            && hasNoDocumentType (data, size) && hasOnlyCompleteCharacterReferences (data, size)
            && nestsWithinLimit (data, size);
}

bool InputSafety::repeatsAnAttribute (const juce::XmlElement& document)
{
    // A list rather than recursion: nesting depth is up to the document.
    std::vector<const juce::XmlElement*> pending { &document };

    while (! pending.empty())
    {
        const auto* element = pending.back();
        pending.pop_back();

        // A fresh set per element: the same name on a parent and a child is no repeat.
        std::set<juce::String> names;
        for (int i = 0; i < element->getNumAttributes(); ++i)
            if (! names.insert (element->getAttributeName (i)).second)
                return true;

        for (const auto* child : element->getChildIterator())
            pending.push_back (child);
    }

    return false;
}

juce::MemoryBlock InputSafety::xmlTextOfBinaryState (const void* data, int sizeInBytes)
{
    static constexpr juce::uint32 magicXmlNumber = 0x21324356;

    // The block is a 32-bit little-endian magic number, a 32-bit length and then the text, so
    // eight bytes or fewer hold no text.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};

    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (storedLength <= 0)
        return {};

    // The stored length is capped by the bytes actually there: with 20 bytes and a stored 100, 12
    // bytes are returned.
    return { juce::addBytesToPointer (data, 8), (size_t) juce::jmin (sizeInBytes - 8, storedLength) };
}

double InputSafety::readNumber (const juce::String& text) noexcept
{
    // std::from_chars reads the same in every locale: a host that calls
    // setlocale (LC_ALL, "") under a comma-decimal language leaves strtod
    // reading "0.5" as 0.
    const auto utf8 = text.trimStart().toStdString();
    const char* first = utf8.data();
    const char* const last = first + utf8.size();

    // std::from_chars accepts no leading '+', so one is skipped; "+-5" keeps it and reads as
    // invalid, giving 0.
    if (first != last && *first == '+' && (last - first) > 1 && first[1] != '-')
        ++first;

    double value = 0.0;
    const auto [end, error] = std::from_chars (first, last, value);

    // Text that starts with no number reads as 0.
    if (error == std::errc::invalid_argument)
        return 0.0;

    if (error == std::errc::result_out_of_range)
        return outOfRangeReading (first, end);

    return value;
}

// "1e400": one digit before the point gives 1, plus 400 gives 401, so infinity. "0.0001e-400":
// three zeros after the point give -3, minus 400 gives -403, so zero. "-1e400" gives minus
// infinity.
double InputSafety::outOfRangeReading (const char* first, const char* end) noexcept
{
    // A number too large or too small for a double: infinity or zero with its
    // sign, by the decimal exponent of its first significant digit.
    const bool negative = first != end && *first == '-';
    if (negative)
        ++first;

    // Digits before the point count up from the first significant one;
    // zeros after the point before any significant digit count down.
    long long exponent = 0;
    bool significant = false, fraction = false;
    const char* p = first;

    for (; p != end && *p != 'e' && *p != 'E'; ++p)
    {
        if (*p == '.')
        {
            fraction = true;
            continue;
        }

        significant = significant || *p != '0';

        // Zeros before the point that come before any significant digit change nothing, so
        // "001e400" counts the same as "1e400".
        if (significant && ! fraction)
            ++exponent;
        else if (! significant && fraction)
            --exponent;
    }

    if (p != end)
    {
        ++p;
        const bool negativeExponent = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+'))
            ++p;

        long long written = 0;
        for (; p != end; ++p)
            written = std::min (written * 10 + (*p - '0'), 1000000000000LL);

        exponent += negativeExponent ? -written : written;
    }

    // A positive exponent means a value of at least one, which only overflows upward; zero or
    // below can only underflow.
    const double magnitude = exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}
