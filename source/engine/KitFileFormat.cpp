#include "KitFileFormat.h"

#include "InputSafety.h"

#include <vector>

namespace
{
constexpr juce::juce_wchar storedTextMarker = 0xfeff;

bool startsWith (const juce::MemoryBlock& bytes, std::initializer_list<unsigned char> prefix)
{
    if (bytes.getSize() < prefix.size())
        return false;

    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    return std::equal (prefix.begin(), prefix.end(), data);
}

bool startsWithUtf8Mark (const juce::MemoryBlock& bytes)     { return startsWith (bytes, { 0xef, 0xbb, 0xbf }); }
bool startsWithUtf16BigEndianMark (const juce::MemoryBlock& bytes)    { return startsWith (bytes, { 0xfe, 0xff }); }
bool startsWithUtf16LittleEndianMark (const juce::MemoryBlock& bytes) { return startsWith (bytes, { 0xff, 0xfe }); }

bool hasByteOrderMark (const juce::MemoryBlock& bytes)
{
    return startsWithUtf8Mark (bytes) || startsWithUtf16BigEndianMark (bytes) || startsWithUtf16LittleEndianMark (bytes);
}

std::optional<juce::MemoryBlock> utf16AsUtf8 (const juce::MemoryBlock& bytes, bool bigEndian)
{
    const auto size = bytes.getSize();
    if (size % 2 != 0)
        return std::nullopt;

    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    const auto unitAt = [data, bigEndian] (size_t at) -> juce::uint32
    {
        return bigEndian ? (juce::uint32) (data[at] << 8 | data[at + 1])
                         : (juce::uint32) (data[at + 1] << 8 | data[at]);
    };

    std::vector<juce::juce_wchar> codePoints;
    codePoints.reserve (size / 2);

    for (size_t at = 2; at < size; at += 2)
    {
        auto unit = unitAt (at);

        if (unit >= 0xdc00 && unit <= 0xdfff)
            return std::nullopt;

        if (unit >= 0xd800 && unit <= 0xdbff)
        {
            at += 2;
            if (at >= size)
                return std::nullopt;

            const auto low = unitAt (at);
            if (low < 0xdc00 || low > 0xdfff)
                return std::nullopt;

            unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
        }

        // The text ends at a null character, as the framework's does.
        if (unit == 0)
            break;

        codePoints.push_back ((juce::juce_wchar) unit);
    }

    codePoints.push_back (0);
    const juce::String text (juce::CharPointer_UTF32 (codePoints.data()));
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// The framework's writer gives up at once on a text that does not begin with
// '<' (after blanks), so only such a text needs the checks of a whole
// document.
bool isSafeStoredValue (const juce::String& value)
{
    const auto* utf8 = value.toRawUTF8();
    const auto size = value.getNumBytesAsUTF8();

    if (! value.trimStart().startsWithChar ('<'))
        return InputSafety::isValidUtf8 (utf8, size);

    return InputSafety::isSafeXmlText (utf8, size);
}

bool isSafePropertiesText (const juce::MemoryBlock& text)
{
    if (text.getSize() == 0)
        return true;

    const auto* data = static_cast<const char*> (text.getData());
    if (! InputSafety::isSafeXmlText (data, text.getSize()))
        return false;

    auto xml = juce::parseXMLIfTagMatches (juce::String::fromUTF8 (data, (int) text.getSize()), "PROPERTIES");
    if (xml == nullptr)
        return false;

    // The framework parses every stored value again when it writes the file.
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        if (! isSafeStoredValue (value->getStringAttribute ("val")))
            return false;

    return true;
}

} // namespace

bool KitFileFormat::keepAside (const juce::File& file)
{
    const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable").getNonexistentSibling (false);

    if (file.moveFileTo (aside))
        return true;

    return file.copyFileTo (aside) && file.replaceWithData (nullptr, 0);
}

//==============================================================================
const char* const KitFileFormat::countKey = "popnum";

juce::String KitFileFormat::kitNameKey (int slot)          { return "kitname" + juce::String (slot); }
juce::String KitFileFormat::codeKey (int slot, int track)  { return juce::String (slot) + "tr" + juce::String (track); }
juce::String KitFileFormat::noteKey (int slot, int track)  { return juce::String (slot) + "note" + juce::String (track); }

//==============================================================================
juce::String KitFileFormat::toStoredText (const juce::String& text)
{
    if (text.trimStart().startsWithChar ('<') || text.startsWithChar (storedTextMarker))
        return juce::String::charToString (storedTextMarker) + text;

    return text;
}

juce::String KitFileFormat::fromStoredText (const juce::String& stored)
{
    return stored.startsWithChar (storedTextMarker) ? stored.substring (1) : stored;
}

bool KitFileFormat::canStore (const juce::String& text)
{
    // What is stored must pass the check of the next start.
    return isSafeStoredValue (toStoredText (text));
}

//==============================================================================
std::optional<juce::MemoryBlock> KitFileFormat::textAsUtf8 (const juce::MemoryBlock& fileBytes)
{
    if (startsWithUtf16BigEndianMark (fileBytes))
        return utf16AsUtf8 (fileBytes, true);

    if (startsWithUtf16LittleEndianMark (fileBytes))
        return utf16AsUtf8 (fileBytes, false);

    if (startsWithUtf8Mark (fileBytes))
        return juce::MemoryBlock (juce::addBytesToPointer (fileBytes.getData(), 3), fileBytes.getSize() - 3);

    return fileBytes;
}

bool KitFileFormat::isReadable (const juce::MemoryBlock& fileBytes)
{
    const auto text = textAsUtf8 (fileBytes);
    return text.has_value() && isSafePropertiesText (*text);
}

void KitFileFormat::prepareForOpening (const juce::File& file)
{
    if (! file.existsAsFile())
        return;

    juce::MemoryBlock bytes;
    const auto text = file.loadFileAsData (bytes) ? textAsUtf8 (bytes) : std::nullopt;

    if (! text.has_value() || ! isSafePropertiesText (*text))
    {
        keepAside (file);
        return;
    }

    // Should the rewrite fail, the framework still reads the file its own way.
    if (hasByteOrderMark (bytes))
        file.replaceWithData (text->getData(), text->getSize());
}
