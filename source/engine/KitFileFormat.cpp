#include "KitFileFormat.h"

#include "AtomicFile.h"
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

        if (unit == 0)
            return std::nullopt;

        codePoints.push_back ((juce::juce_wchar) unit);
    }

    codePoints.push_back (0);
    const juce::String text (juce::CharPointer_UTF32 (codePoints.data()));
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// What the framework's XML parser skips as blanks depends on the C library's
// locale (an ideographic space is one in "C.UTF-8" and not in "C"). These are
// the characters any locale may take as blanks: Unicode's white space (with
// the Mongolian vowel separator, white space until Unicode 6.3) and the four
// information separators, so the answer never depends on the locale.
bool isBlank (juce::juce_wchar c)
{
    return (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x20) || c == 0x85 || c == 0xa0 || c == 0x1680
        || c == 0x180e || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f
        || c == 0x205f || c == 0x3000;
}

bool startsAsMarkup (const juce::String& text)
{
    auto c = text.getCharPointer();
    while (isBlank (*c))
        ++c;
    return *c == '<';
}

// The framework's parser gives up at once on a text that does not begin with
// '<' (after blanks), so only such a text needs the checks of a whole
// document.
bool isSafeStoredValue (const juce::String& value)
{
    const auto* utf8 = value.toRawUTF8();
    const auto size = value.getNumBytesAsUTF8();

    if (! startsAsMarkup (value))
        return InputSafety::isValidUtf8 (utf8, size);

    return InputSafety::isSafeXmlText (utf8, size);
}

// The value of a VALUE element as the framework reads it.
juce::String storedValueOf (const juce::XmlElement& value)
{
    if (auto* nested = value.getFirstChildElement())
        return nested->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    return value.getStringAttribute ("val");
}

// The keys and values of a kit file's text, when the framework can read it
// safely: an empty text holds none.
std::optional<juce::StringPairArray> parseSafely (const juce::MemoryBlock& text)
{
    juce::StringPairArray keys (false);
    if (text.getSize() == 0)
        return keys;

    const auto* data = static_cast<const char*> (text.getData());
    if (! InputSafety::isSafeXmlText (data, text.getSize()))
        return std::nullopt;

    auto xml = juce::parseXMLIfTagMatches (juce::String::fromUTF8 (data, (int) text.getSize()), "PROPERTIES");
    if (xml == nullptr || xml->getNumChildElements() > KitFileFormat::maxKeys)
        return std::nullopt;

    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
    {
        // Older versions let the framework write the file, which parses
        // every stored value again as it does.
        if (! isSafeStoredValue (value->getStringAttribute ("val")))
            return std::nullopt;

        const auto name = value->getStringAttribute ("name");
        const auto stored = storedValueOf (*value);

        if (name == KitFileFormat::countKey && ! KitFileFormat::readKitCount (stored, 0).has_value())
            return std::nullopt;

        if (name.isNotEmpty())
            keys.set (name, stored);
    }

    return keys;
}

} // namespace

bool KitFileFormat::keepAside (const juce::File& file)
{
    for (int number = 1; number < 10000; ++number)
    {
        const auto aside = file.getSiblingFile (file.getFileName() + (number > 1 ? juce::String (number) : juce::String())
                                                + ".unreadable");

        switch (AtomicFile::moveWithoutReplacing (file, aside))
        {
            case AtomicFile::MoveResult::moved:             return true;
            case AtomicFile::MoveResult::destinationTaken:  continue;
            case AtomicFile::MoveResult::failed:            return false;
        }
    }

    return false;
}

//==============================================================================
const char* const KitFileFormat::countKey = "popnum";

std::optional<int> KitFileFormat::readKitCount (const juce::String& stored, int maximum)
{
    if (stored.isEmpty() || ! stored.containsOnly ("0123456789"))
        return std::nullopt;

    int count = 0;
    for (auto c = stored.getCharPointer(); ! c.isEmpty() && count < maximum; ++c)
        count = juce::jmin (maximum, count * 10 + (int) (*c - '0'));
    return count;
}

juce::String KitFileFormat::kitNameKey (int slot)          { return "kitname" + juce::String (slot); }
juce::String KitFileFormat::codeKey (int slot, int track)  { return juce::String (slot) + "tr" + juce::String (track); }
juce::String KitFileFormat::noteKey (int slot, int track)  { return juce::String (slot) + "note" + juce::String (track); }

//==============================================================================
juce::String KitFileFormat::toStoredText (const juce::String& text)
{
    if (startsAsMarkup (text) || text.startsWithChar (storedTextMarker))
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

    const auto start = startsWithUtf8Mark (fileBytes) ? 3u : 0u;
    const auto* bytes = static_cast<const char*> (fileBytes.getData());

    if (std::find (bytes + start, bytes + fileBytes.getSize(), '\0') != bytes + fileBytes.getSize())
        return std::nullopt;

    return juce::MemoryBlock (bytes + start, fileBytes.getSize() - start);
}

bool KitFileFormat::hasByteOrderMark (const juce::MemoryBlock& bytes)
{
    return startsWithUtf8Mark (bytes) || startsWithUtf16BigEndianMark (bytes) || startsWithUtf16LittleEndianMark (bytes);
}

std::optional<juce::StringPairArray> KitFileFormat::readKeys (const juce::MemoryBlock& fileBytes, juce::MemoryBlock& utf8Text)
{
    // A marked file that holds nothing but its mark would be rewritten as an
    // empty one, which is no rewrite but a deletion: it is refused as well.
    auto text = textAsUtf8 (fileBytes);
    if (! text.has_value() || (text->getSize() == 0 && fileBytes.getSize() > 0))
        return std::nullopt;

    utf8Text = std::move (*text);
    return parseSafely (utf8Text);
}

bool KitFileFormat::isReadable (const juce::MemoryBlock& fileBytes)
{
    juce::MemoryBlock text;
    return readKeys (fileBytes, text).has_value();
}

juce::Result KitFileFormat::write (const juce::File& file, const juce::StringPairArray& keysAndValues)
{
    // Every value is written as text; the framework would write one that
    // parses as XML as a nested element, which need not read back the same.
    juce::XmlElement document ("PROPERTIES");
    for (int i = 0; i < keysAndValues.size(); ++i)
    {
        auto* value = document.createNewChildElement ("VALUE");
        value->setAttribute ("name", keysAndValues.getAllKeys()[i]);
        value->setAttribute ("val", keysAndValues.getAllValues()[i]);
    }

    const auto text = document.toString();
    return AtomicFile::replaceContent (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
