#include "InputSafety.h"

#include <cstdlib>
#include <cstring>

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

        if      ((lead & 0xe0) == 0xc0) { length = 2; codePoint = lead & 0x1fu; }
        else if ((lead & 0xf0) == 0xe0) { length = 3; codePoint = lead & 0x0fu; }
        else if ((lead & 0xf8) == 0xf0) { length = 4; codePoint = lead & 0x07u; }
        else return false;

        if (size - i < length)
            return false;

        for (size_t k = 1; k < length; ++k)
        {
            const auto continuation = bytes[i + k];
            if ((continuation & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (continuation & 0x3fu);
        }

        static constexpr unsigned int smallestOfLength[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (codePoint < smallestOfLength[length] || codePoint > 0x10ffff
             || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += length;
    }

    return true;
}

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

bool InputSafety::isSafeXmlText (const char* data, size_t size) noexcept
{
    return isValidUtf8 (data, size) && hasNoInnerProcessingInstruction (data, size);
}

juce::MemoryBlock InputSafety::xmlTextOfBinaryState (const void* data, int sizeInBytes)
{
    static constexpr juce::uint32 magicXmlNumber = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};

    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (storedLength <= 0)
        return {};

    return { juce::addBytesToPointer (data, 8), (size_t) juce::jmin (sizeInBytes - 8, storedLength) };
}

double InputSafety::readNumber (const juce::String& text) noexcept
{
    // strtod saturates huge exponents to infinity instead of overflowing.
    const auto utf8 = text.trimStart().toStdString();
    return std::strtod (utf8.c_str(), nullptr);
}
