// The kit settings file's encoding and safety, without a processor: files
// that editors save with a byte-order mark, files that are kept aside, and
// texts that must come back exactly as they were stored.

#include "TestSupport.h"

#include "FileSystemFaults.h"
#include "TextEncodings.h"
#include "engine/KitFileFormat.h"
#include "engine/KitStore.h"

#include <atomic>
#include <clocale>
#include <string>
#include <thread>
#include <vector>

namespace
{
// "Forró" and "Samba 🥁": one character from beyond the 16-bit range, which
// UTF-16 writes as a surrogate pair.
const std::u32string forro = U"Forr\u00f3";
const std::u32string samba = U"Samba \U0001F941";

std::u32string kitDocument (const std::u32string& firstName, const std::u32string& secondName)
{
    return U"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
           U"  <VALUE name=\"popnum\" val=\"2\"/>\n"
           U"  <VALUE name=\"0tr0\" val=\"Snare\"/>\n"
           U"  <VALUE name=\"kitname0\" val=\"" + firstName + U"\"/>\n"
           U"  <VALUE name=\"kitname1\" val=\"" + secondName + U"\"/>\n"
           U"</PROPERTIES>\n";
}

std::string utf32LittleEndian (const std::u32string& text)
{
    std::string bytes ("\xff\xfe\0\0", 4);
    for (const auto c : text)
        for (int shift = 0; shift < 32; shift += 8)
            bytes += (char) ((c >> shift) & 0xff);
    return bytes;
}

// A kit file in a temporary folder, and the framework's properties object on it.
class KitFileOnDisk : public ::testing::Test
{
protected:
    TemporaryHome home;
    juce::File file = home.folder.getChildFile ("kits.settings");
    juce::File aside = home.folder.getChildFile ("kits.settings.unreadable");

    // What every kit operation does first: the store reads the file under
    // its lock, setting aside what it cannot take.
    void readThroughStore() const
    {
        KitStore store (file);
        const KitStore::Lock lock (store);
        ASSERT_TRUE (lock.isHeld());
        store.read (lock);
    }

    std::unique_ptr<juce::PropertiesFile> open() const
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return std::make_unique<juce::PropertiesFile> (file, options);
    }
};
} // namespace

//==============================================================================
TEST_F (KitFileOnDisk, AFileWithAByteOrderMarkKeepsItsKitsAndBecomesPlainUtf8)
{
    const auto document = kitDocument (forro, samba);

    for (const auto encoding : allEncodings)
    {
        SCOPED_TRACE (nameOf (encoding));
        const auto bytes = encode (document, encoding);
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

        readThroughStore();

        EXPECT_FALSE (aside.exists());
        EXPECT_TRUE (sameBytes (bytesIn (file), bytesOf (utf8Of (document))));

        const auto kits = open();
        EXPECT_EQ (kits->getIntValue ("popnum"), 2);
        EXPECT_EQ (kits->getValue ("0tr0"), "Snare");
        EXPECT_EQ (kits->getValue ("kitname0").toStdString(), utf8Of (forro));
        EXPECT_EQ (kits->getValue ("kitname1").toStdString(), utf8Of (samba));
    }
}

TEST_F (KitFileOnDisk, DecodedTextMeetsTheSameChecksAndIsOtherwiseKeptAsideByteForByte)
{
    struct Case
    {
        const char* what;
        std::string bytes;
    };

    const std::u32string innerInstruction = U"<PROPERTIES><?x?>d</PROPERTIES>";
    const std::u32string documentType = U"<!DOCTYPE PROPERTIES SYSTEM \"other.dtd\"><PROPERTIES/>";
    const std::u32string brokenReference = kitDocument (U"&#x", U"B");
    auto oddLength = encode (kitDocument (U"A", U"B"), Encoding::utf16LittleEndian);
    oddLength.pop_back();

    const Case cases[] = {
        { "an inner processing instruction in UTF-16", encode (innerInstruction, Encoding::utf16LittleEndian) },
        { "a document type in UTF-16", encode (documentType, Encoding::utf16BigEndian) },
        { "an incomplete character reference after a UTF-8 mark", encode (brokenReference, Encoding::utf8WithMark) },
        { "UTF-16 with an odd number of bytes", oddLength },
        { "UTF-16 with a lone high surrogate", encode (kitDocument (std::u32string (1, 0xd800) + U"x", U"B"), Encoding::utf16LittleEndian) },
        { "UTF-16 with a lone low surrogate", encode (kitDocument (std::u32string (1, 0xdc00), U"B"), Encoding::utf16BigEndian) },
        { "UTF-16 that is not a kit file", encode (U"popnum=2", Encoding::utf16LittleEndian) },

        // Text that is not all of the file: a rewrite would drop the rest, or
        // write an empty file, which deletes it.
        { "UTF-16 whose first character is a null", std::string ("\xff\xfe\0\0", 4) + encode (kitDocument (U"A", U"B"), Encoding::utf16LittleEndian).substr (2) },
        { "UTF-32 with its byte-order mark", utf32LittleEndian (kitDocument (U"A", U"B")) },
        { "UTF-16 with a null inside", encode (kitDocument (std::u32string (U"A") + char32_t (0) + U"B", U"C"), Encoding::utf16BigEndian) },
        { "a UTF-8 mark and nothing else", "\xef\xbb\xbf" },
        { "a UTF-16 mark and nothing else", "\xff\xfe" },
        { "UTF-8 with a null after the document", utf8Of (kitDocument (U"A", U"B")) + std::string (1, '\0') + "<more/>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto original = bytesOf (c.bytes);
        ASSERT_TRUE (file.replaceWithData (original.getData(), original.getSize()));
        EXPECT_FALSE (KitFileFormat::isReadable (original));

        readThroughStore();

        juce::MemoryBlock keptAside;
        ASSERT_TRUE (aside.loadFileAsData (keptAside));
        EXPECT_TRUE (sameBytes (keptAside, original));
        EXPECT_FALSE (file.exists() && file.getSize() > 0);
        aside.deleteFile();
    }
}

TEST_F (KitFileOnDisk, AFileWithoutAMarkIsLeftAsItIs)
{
    const auto document = bytesOf (utf8Of (kitDocument (forro, samba)));
    ASSERT_TRUE (file.replaceWithData (document.getData(), document.getSize()));

    readThroughStore();

    EXPECT_FALSE (aside.exists());
    EXPECT_TRUE (sameBytes (bytesIn (file), document));
}

//==============================================================================
// Whatever a user types, and whatever a code holds, is written by the
// framework and read back at the next start exactly as it was.
TEST_F (KitFileOnDisk, EveryStorableTextComesBackAsItWas)
{
    const char* const texts[] = {
        "<3 Samba &#1", "<Rio> &#x;", "<a><?x?>d</a>", "<!DOCTYPE x>",
        "<b>Forr\xc3\xb3</b>", "<b></b>", "<i a='1'/>", "  <a/>", "\t<a>&#x",
        "\xef\xbb\xbf<b/>", "\xef\xbb\xbfplain", "<?xml version=\"1.0\"?><a/>",
        "x<?xml version=\"1.0\"?><a/>", "a & b < c > d", "R&#B", "Maracat\xc3\xba \xf0\x9f\xa5\x81", "",
    };

    {
        const auto kits = open();
        int key = 0;
        for (const auto* text : texts)
        {
            const auto typed = juce::String::fromUTF8 (text);
            SCOPED_TRACE (text);
            EXPECT_TRUE (KitFileFormat::canStore (typed));

            // The framework's writer parses what starts as markup, and some
            // of these texts would stop it from ever returning.
            const auto stored = KitFileFormat::toStoredText (typed);
            ASSERT_FALSE (stored.trimStart().startsWithChar ('<'));

            kits->setValue ("k" + juce::String (key++), stored);
        }
        ASSERT_TRUE (kits->save());
    }

    EXPECT_TRUE (KitFileFormat::isReadable (bytesIn (file)));
    readThroughStore();
    ASSERT_FALSE (aside.exists());

    const auto kits = open();
    int key = 0;
    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (KitFileFormat::fromStoredText (kits->getValue ("k" + juce::String (key++))).toStdString(), std::string (text));
    }
}

TEST (KitFileStoredText, OnlyTextThatIsNotUnicodeCannotBeStored)
{
    EXPECT_FALSE (KitFileFormat::canStore (juce::String::charToString (0xd800)));
    EXPECT_FALSE (KitFileFormat::canStore ("<" + juce::String::charToString (0xdfff)));
    EXPECT_TRUE (KitFileFormat::canStore (juce::String::charToString (0x1f941)));
}

//==============================================================================
// Writing the file: whole or not at all

TEST_F (KitFileOnDisk, ARewriteThatFailsLeavesTheMarkedFileAsItWas)
{
    const auto original = bytesOf (encode (kitDocument (forro, samba), Encoding::utf16LittleEndian));

    for (const auto& fault : writeFaults)
    {
        SCOPED_TRACE (fault.what);
        ASSERT_TRUE (file.replaceWithData (original.getData(), original.getSize()));

        {
            const ScopedWriteFault scoped (fault, file);
            readThroughStore();
        }

        EXPECT_TRUE (sameBytes (bytesIn (file), original));
        EXPECT_EQ (home.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*.tmp"), 0);
    }
}

//==============================================================================
// Setting a file aside

TEST_F (KitFileOnDisk, KeepingAsideTakesTheNextFreeNameAndReplacesNothing)
{
    const auto twice = home.folder.getChildFile ("kits.settings2.unreadable");
    ASSERT_TRUE (aside.replaceWithText ("first"));
    ASSERT_TRUE (twice.replaceWithText ("second"));
    ASSERT_TRUE (file.replaceWithText ("third"));

    EXPECT_TRUE (KitFileFormat::keepAside (file));

    EXPECT_FALSE (file.exists());
    EXPECT_EQ (aside.loadFileAsString(), "first");
    EXPECT_EQ (twice.loadFileAsString(), "second");
    EXPECT_EQ (home.folder.getChildFile ("kits.settings3.unreadable").loadFileAsString(), "third");
}

// Two programs setting files aside at once may pick the same free name: the
// name is claimed in the same step as the move, so neither kept copy
// replaces the other. ("kits.settings" takes "kits.settings2.unreadable"
// once "kits.settings.unreadable" is taken, as "kits.settings2" does first.)
TEST_F (KitFileOnDisk, TwoFilesSetAsideAtOnceNeverReplaceEachOther)
{
    const auto other = home.folder.getChildFile ("kits.settings2");

    for (int round = 0; round < 300; ++round)
    {
        SCOPED_TRACE (round);
        for (const auto& entry : juce::RangedDirectoryIterator (home.folder, false))
            entry.getFile().deleteFile();

        ASSERT_TRUE (aside.replaceWithText ("taken"));
        ASSERT_TRUE (file.replaceWithText ("mine"));
        ASSERT_TRUE (other.replaceWithText ("theirs"));

        std::atomic<int> waiting { 2 };
        const auto keepAsideTogether = [&waiting] (const juce::File& f)
        {
            --waiting;
            while (waiting > 0)
                std::this_thread::yield();
            KitFileFormat::keepAside (f);
        };

        std::thread first (keepAsideTogether, file), second (keepAsideTogether, other);
        first.join();
        second.join();

        juce::StringArray kept;
        for (const auto& entry : juce::RangedDirectoryIterator (home.folder, false, "*.unreadable"))
            kept.add (entry.getFile().loadFileAsString());
        kept.sort (false);
        ASSERT_EQ (kept, juce::StringArray ({ "mine", "taken", "theirs" }));
    }
}

//==============================================================================
// Blanks before markup, whatever the C library's locale

TEST (KitFileStoredText, MarkupAfterAnyBlankIsStoredMarkedAndCheckedInEveryLocale)
{
    const juce::juce_wchar blanks[] = { ' ', '\t', 0x85, 0xa0, 0x1680, 0x2000, 0x2028, 0x205f, 0x3000 };

   #if JUCE_WINDOWS
    // The Windows C runtime has no UTF-8 locale: the user's own, as a host sets it.
    const char* const locales[] = { "C", "" };
   #else
    const char* const locales[] = { "C", "C.UTF-8" };
   #endif

    for (const auto* locale : locales)
    {
        SCOPED_TRACE (locale);
        ASSERT_NE (std::setlocale (LC_ALL, locale), nullptr);

        for (const auto blank : blanks)
        {
            SCOPED_TRACE ((int) blank);
            const auto typed = juce::String::charToString (blank) + "<a>&#x";

            EXPECT_EQ (KitFileFormat::fromStoredText (KitFileFormat::toStoredText (typed)), typed);
            EXPECT_TRUE (KitFileFormat::toStoredText (typed).startsWithChar (0xfeff));

            // Stored unmarked by an earlier version, it is checked as markup.
            juce::XmlElement document ("PROPERTIES");
            auto* value = document.createNewChildElement ("VALUE");
            value->setAttribute ("name", "kitname0");
            value->setAttribute ("val", typed);
            const auto text = document.toString();
            EXPECT_FALSE (KitFileFormat::isReadable ({ text.toRawUTF8(), text.getNumBytesAsUTF8() }));
        }
    }

    std::setlocale (LC_ALL, "C");
}
