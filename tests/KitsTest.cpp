/*
 * Tests of the user kits kept in the kit settings file: saving, loading, deleting, factory styles,
 * file layout, and files that are odd or damaged. Each test queues a menu answer in menus.results
 * before calling getKits, deleteKit or factKit, because those calls read their choice from the
 * faked menu. Afterwards it checks the bytes on disk, the names the user-kit menu lists and the
 * kit the processor now plays. restart starts a new processor on the same home, and restartOn does
 * the same after first replacing the file's bytes. Unreadable files must be kept aside whole and
 * replaced by an empty file; readable ones must be left untouched.
 */
#include "KitsFixture.h"
#include "TextEncodings.h"

#include "engine/SampleTable.h"

#include <array>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

//==============================================================================
TEST_F (KitsTest, AFreshHomeGetsAnEmptyKitFileAndNoKits)
{
    // A fresh home's kit file is created at once but left empty (zero bytes), so nothing is
    // written until a kit is saved.
    EXPECT_EQ (processor->getKitSettingsFile(), home.kitFile());
    EXPECT_TRUE (home.kitFile().existsAsFile());
    EXPECT_EQ (home.kitFile().getSize(), 0);
    EXPECT_TRUE (listedKits().isEmpty());

    // An empty menu offers nothing to choose: it answers as dismissed.
    processor->getKits();
    // With no queued answer, both calls still show their menus.
    processor->deleteKit();
    ASSERT_EQ (menus.shown.size(), 2u);
    EXPECT_EQ (menus.shown[0]->getNumItems(), 0);
    EXPECT_EQ (menus.shown[1]->getNumItems(), 0);
    // Neither an empty load nor an empty delete touches the current kit or the file.
    expectCurrentKit (factoryKit());
    expectNothingPending();
    EXPECT_EQ (home.kitFile().getSize(), 0);
}

TEST_F (KitsTest, TheFirstSaveWritesAllSlotsInKeyOrder)
{
    // Kit 4 is used so the codes and notes in slot 0 differ from the factory kit and from any
    // other slot.
    const auto kit = distinctKit (4);
    save (kit);
    expectNothingPending();

    // The layout pinned here is popnum first, then the code and note of every track of all ten
    // slots, then the ten names. Unused slots get empty codes and note 0.
    KeyValues expected { { "popnum", "1" } };
    for (int k = 0; k < 10; ++k)
        for (int t = 0; t < numTracks; ++t)
        {
            expected.emplace_back (trackKey (k, "tr", t), k == 0 ? kit.codes[(size_t) t] : juce::String());
            expected.emplace_back (trackKey (k, "note", t), juce::String (k == 0 ? kit.notes[(size_t) t] : 0));
        }
    for (int k = 0; k < 10; ++k)
        expected.emplace_back ("kitname" + juce::String (k), k == 0 ? kit.name : juce::String());

    // 1 count + 10 slots × 2 keys × numTracks + 10 names = 171, which holds only for eight tracks;
    // a change in track count fails here first.
    ASSERT_EQ (expected.size(), 171u);
    const auto written = readKitFile (home.kitFile());
    ASSERT_EQ (written.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Keys are compared by position, so the write order is tested as well as the content.
        EXPECT_EQ (written[i].first, expected[i].first) << "entry " << i;
        EXPECT_EQ (written[i].second, expected[i].second) << written[i].first;
    }
}

TEST_F (KitsTest, KitsSavedBeforeARestartStayBeforeTheNextOne)
{
    save (distinctKit (0));
    save (distinctKit (1));
    // The third save happens in a processor that has never loaded the first two kits.
    restart();
    save (distinctKit (2));

    // A fresh processor holds no kits in memory: a save that rewrote the slots
    // without reloading them first would blank the codes and notes of the others.
    EXPECT_EQ (listedKits(), juce::StringArray ({ "Kit 0", "Kit 1", "Kit 2" }));
    // Slot k is zero-based, but menu item k + 1 loads it.
    for (int k = 0; k < 3; ++k)
    {
        expectSlot (k, distinctKit (k));
        load (k + 1);
        expectCurrentKit (distinctKit (k));
    }
}

// A program ended right after a save (a crash, a power cut, a host that
// kills it) keeps the kit: every change is on disk when the operation
// returns, before the message loop runs again.
TEST_F (KitsTest, EveryChangeIsOnDiskWhenTheOperationReturns)
{
    // The whole file, from popnum to the last name key, is already on disk when save returns.
    save (distinctKit (0));
    EXPECT_TRUE (processor->wasLastSaveStored());
    EXPECT_EQ (readKitFile (home.kitFile()).front(), std::make_pair (juce::String ("popnum"), juce::String ("1")));
    EXPECT_EQ (readKitFile (home.kitFile()).back(), std::make_pair (juce::String ("kitname9"), juce::String()));

    save (distinctKit (1));
    // Deleting item 1 moves the second kit into slot 0.
    remove (1);
    EXPECT_TRUE (processor->wasLastSaveStored());
    const auto written = readKitFile (home.kitFile());
    ASSERT_FALSE (written.empty());
    EXPECT_EQ (written.front(), std::make_pair (juce::String ("popnum"), juce::String ("1")));
    // Index 161 is kitname0: popnum and the 160 track entries come before the first name key.
    EXPECT_EQ (written[171 - 10], std::make_pair (juce::String ("kitname0"), juce::String ("Kit 1")));

    // Nothing is left for the framework to write later.
    EXPECT_FALSE (kitSettings().needsToBeSaved());
}

TEST_F (KitsTest, LoadingAKitInstallsItAndLeavesTheFileAlone)
{
    for (int k = 0; k < 3; ++k)
        save (distinctKit (k));
    // Reset the current kit so that the load below visibly replaces it.
    setCurrentKit (factoryKit());
    expectNothingPending();
    const auto before = fileBytes();

    // Menu item 2 is slot 1, which holds distinctKit (1).
    load (2);

    EXPECT_EQ (processor->selectedUserKit, 2);
    expectCurrentKit (distinctKit (1));
    EXPECT_FALSE (kitSettings().needsToBeSaved());
    expectNothingPending();
    // A load writes nothing: the file bytes match those taken before it.
    EXPECT_EQ (fileBytes(), before);
}

TEST_F (KitsTest, DismissingTheKitMenusChangesNothing)
{
    for (int k = 0; k < 2; ++k)
        save (distinctKit (k));
    expectNothingPending();
    const auto before = fileBytes();
    const auto current = currentKit();

    // A result of 0 is a dismissed menu, both for loading and for deleting.
    load (0);
    remove (0);

    // selectedUserKit stays 0 because no kit was chosen.
    EXPECT_EQ (processor->selectedUserKit, 0);
    expectCurrentKit (current);
    expectNothingPending();
    EXPECT_EQ (fileBytes(), before);
}

TEST_F (KitsTest, EveryStyleInstallsTheFactoryCodesAndKeepsTheNotes)
{
    save (distinctKit (2));

    // The style ids 1 to 16 match the style menu's item ids.
    for (int style = 1; style <= 16; ++style)
    {
        SCOPED_TRACE ("style " + juce::String (style));
        load (1);
        menus.results.push_back (20);   // note 54 on track 2
        processor->openKeyClicked (2);
        // The notes are taken after the hand-set note, so the check shows a style keeps notes the
        // user changed rather than restoring the factory ones.
        const auto notesBefore = currentKit().notes;

        menus.results.push_back (style);
        processor->factKit();

        EXPECT_EQ (menus.shown.back(), &processor->styleMenu);
        // A style also sets the name label to the factory kit name, since factoryKit() carries
        // that name.
        auto expected = factoryKit();
        expected.notes = notesBefore;
        expectCurrentKit (expected);
        EXPECT_EQ (processor->kitNote[1], 54);
    }

    load (1);
    const auto loaded = currentKit();
    // Dismissing the style menu leaves the loaded kit in place.
    menus.results.push_back (0);
    processor->factKit();
    expectCurrentKit (loaded);
}

//==============================================================================
// Deleting

TEST_F (KitsTest, DeletingTheFirstOfThreeMovesTheOthersDown)
{
    for (int k = 0; k < 3; ++k)
        save (distinctKit (k));
    load (2);
    // The current kit is taken before the delete to show that deleting never changes what is
    // playing.
    const auto current = currentKit();

    remove (1);

    // The count drops from 3 to 2, and the later kits move down one slot each.
    EXPECT_EQ (kitSettings().getValue ("popnum"), "2");
    EXPECT_EQ (listedKits(), juce::StringArray ({ "Kit 1", "Kit 2" }));
    expectSlot (0, distinctKit (1));
    expectSlot (1, distinctKit (2));
    // The slot freed at the end gets empty name and codes but the factory notes, unlike the zero
    // notes that a first save writes into unused slots.
    Kit emptied { {}, {}, {} };
    std::copy (std::begin (defaultNotes), std::end (defaultNotes), emptied.notes.begin());
    expectSlot (9, emptied);
    expectCurrentKit (current);
}

class FullKitFile : public KitsTest
{
protected:
    // All ten slots are filled with kits 0 to 9. The current kit is then set back to factory so
    // the tests can show a delete leaves it alone.
    void SetUp() override
    {
        KitsTest::SetUp();
        for (int k = 0; k < 10; ++k)
            save (distinctKit (k));
        setCurrentKit (factoryKit());
    }
};

TEST_F (FullKitFile, DeletingTheFirstKeepsTheTenth)
{
    // Removing item 1 shifts kits 1 to 9 into slots 0 to 8.
    remove (1);

    EXPECT_EQ (kitSettings().getValue ("popnum"), "9");
    for (int k = 0; k < 9; ++k)
        expectSlot (k, distinctKit (k + 1));
    Kit emptied { {}, {}, {} };
    std::copy (std::begin (defaultNotes), std::end (defaultNotes), emptied.notes.begin());
    expectSlot (9, emptied);
    expectCurrentKit (factoryKit());
}

TEST_F (FullKitFile, DeletingTheTenthClearsOnlyItsName)
{
    // Deleting the last slot has nothing to move down. Only its name is cleared, and its codes and
    // notes stay in the file.
    remove (10);

    EXPECT_EQ (kitSettings().getValue ("popnum"), "9");
    for (int k = 0; k < 9; ++k)
        expectSlot (k, distinctKit (k));
    auto tenth = distinctKit (9);
    tenth.name = {};
    expectSlot (9, tenth);
    EXPECT_EQ (listedKits().size(), 9);
    expectCurrentKit (factoryKit());
}

TEST_F (FullKitFile, AnEleventhSaveStoresNothing)
{
    expectNothingPending();
    const auto before = fileBytes();

    // This name is not among the ten, so the save would need an eleventh slot.
    save (distinctKit (7).name + " again");

    EXPECT_FALSE (kitSettings().needsToBeSaved());
    EXPECT_EQ (kitSettings().getValue ("popnum"), "10");
    for (int k = 0; k < 10; ++k)
        expectSlot (k, distinctKit (k));
    // After a restart the file still holds exactly the bytes from before the refused save.
    restart();
    EXPECT_EQ (fileBytes(), before);
}

//==============================================================================
// Odd counts and keys, as only a file changed outside the program can hold

TEST_F (KitsTest, ACountAboveTenListsTenKits)
{
    // Slots 1 to 8 have no name keys here. The count of 12 still lists only ten entries, and names
    // past kitname9 are not read.
    restartOn (bytesOf (propertiesDocument ({ { "popnum", "12" }, { "kitname0", "First" }, { "kitname9", "Tenth" },
                                              { "kitname10", "Eleventh" }, { "kitname11", "Twelfth" } })));

    const auto listed = listedKits();
    ASSERT_EQ (listed.size(), 10);
    EXPECT_EQ (listed[0], "First");
    EXPECT_EQ (listed[9], "Tenth");

    // With ten slots counted, this save leaves nothing pending.
    save ("Thirteenth");
    EXPECT_FALSE (kitSettings().needsToBeSaved());
}

// A count that is no number would list no kits, and the first save would
// write its slots over the kits the file still holds: such a file is kept
// aside whole, and the program starts with none.
TEST_F (KitsTest, ACountThatIsNoNumberKeepsTheFileAsideWithItsKits)
{
    // Negative values, letters, an empty string, a leading space and trailing characters must all
    // count as no number.
    for (const auto* count : { "-1", "-5", "abc", "", " 2", "2x" })
    {
        SCOPED_TRACE (count);
        const auto contents = bytesOf (propertiesDocument ({ { "popnum", count }, { "kitname0", "Ghost" }, { "0tr0", "Snare" },
                                                             { "0note0", "60" }, { "kitname1", "Spirit" } }));
        restartOn (contents);

        const auto aside = home.keptAsideKitFile();
        ASSERT_TRUE (aside.existsAsFile());
        // The kept-aside copy must be byte for byte what was on disk, so the Ghost and Spirit kits
        // can still be recovered.
        EXPECT_TRUE (sameBytes (bytesIn (aside), contents));
        EXPECT_TRUE (listedKits().isEmpty());

        // The first save after a kept-aside file starts over at slot 0 with a count of 1.
        save (distinctKit (3));
        EXPECT_EQ (kitSettings().getValue ("popnum"), "1");
        expectSlot (0, distinctKit (3));
        EXPECT_EQ (listedKits(), juce::StringArray ({ "Kit 3" }));
        // The aside file is removed so the next case starts without one.
        aside.deleteFile();
    }
}

TEST_F (KitsTest, KeysCompareCaseSensitively)
{
    // Upper-case keys are not the keys the program reads, yet the file is readable, so it is not
    // kept aside.
    restartOn (bytesOf (propertiesDocument ({ { "POPNUM", "3" }, { "KITNAME0", "Shouted" } })));

    EXPECT_TRUE (listedKits().isEmpty());
    EXPECT_FALSE (home.keptAsideKitFile().exists());

    save ("Quiet");
    EXPECT_EQ (listedKits(), juce::StringArray ({ "Quiet" }));
    // The save writes its own lower-case keys and leaves the upper-case POPNUM in the file as it
    // was.
    EXPECT_EQ (kitSettings().getValue ("POPNUM"), "3");
}

//==============================================================================
// Damaged kit files

namespace
{
// One damaged kit file and what must come of it. listedNames holds the names the menu must then
// list, in UTF-8.
struct DamagedFile
{
    const char* what;
    std::string contents;
    // When true, the file must be kept aside whole and replaced by an empty kit file; when false,
    // it must stay as it was.
    bool unreadable;
    std::vector<std::string> listedNames;
};

std::vector<DamagedFile> damagedFiles()
{
    const auto twoKits = propertiesDocument ({ { "popnum", "2" }, { "0tr0", "Snare" }, { "0note0", "60" },
                                               { "kitname0", "One" }, { "kitname1", "Two" } });
    // A name of 102400 bytes, to show that size alone neither makes a file unreadable nor breaks
    // the menu.
    const std::string hugeName (100 * 1024, 'n');

    // The length argument on the binary case keeps its embedded zero bytes. An absurd count lists
    // ten entries, One and nine empty names, while a negative or non-numeric count makes the file
    // unreadable.
    return {
        { "an empty file", "", false, {} },
        { "text that is not XML", "popnum=3\nkitname0=Rock\n", true, {} },
        { "binary bytes", std::string ("PROP\x01\x00\x00\x00\xff\xfe", 10), true, {} },
        { "truncated XML", twoKits.substr (0, twoKits.size() / 2), true, {} },
        { "another root element", "<SETTINGS><VALUE name=\"popnum\" val=\"1\"/></SETTINGS>", true, {} },
        { "an incomplete UTF-8 sequence at the end", twoKits + "\xe2\x98", true, {} },
        { "a processing instruction inside an element", "<PROPERTIES><?x?>d</PROPERTIES>", true, {} },
        { "a stored value that holds a processing instruction inside an element",
          propertiesDocument ({ { "popnum", "1" }, { "kitname0", "&lt;a&gt;&lt;?x?&gt;d&lt;/a&gt;" } }), true, {} },
        { "wrong-case keys", propertiesDocument ({ { "Popnum", "2" }, { "KitName0", "One" } }), false, {} },
        { "an absurd count", propertiesDocument ({ { "popnum", "99999999999" }, { "kitname0", "One" } }),
          false, { "One", "", "", "", "", "", "", "", "", "" } },
        { "a count below zero", propertiesDocument ({ { "popnum", "-5" }, { "kitname0", "One" } }), true, {} },
        { "a count that is no number", propertiesDocument ({ { "popnum", "abc" }, { "kitname0", "One" } }), true, {} },
        { "a null byte after the document", twoKits + std::string (1, '\0') + "<more/>", true, {} },
        { "absurd and non-numeric notes",
          propertiesDocument ({ { "popnum", "1" }, { "0tr0", "Snare" }, { "0note0", "1e400" }, { "0note1", "abc" },
                                { "0note2", "-99999999999" }, { "kitname0", "Odd" } }),
          false, { "Odd" } },
        { "a 100 kB name", propertiesDocument ({ { "popnum", "1" }, { "kitname0", hugeName } }), false, { hugeName } },
        { "a well-formed file", twoKits, false, { "One", "Two" } },
    };
}
} // namespace

TEST_F (KitsTest, DamagedFilesNeitherCrashNorLoseAnything)
{
    for (const auto& damaged : damagedFiles())
    {
        SCOPED_TRACE (damaged.what);
        const auto contents = bytesOf (damaged.contents);
        // Each case starts from its own file bytes in a new processor.
        restartOn (contents);

        const auto aside = home.keptAsideKitFile();
        const auto keptAside = bytesIn (aside);

        if (damaged.unreadable)
        {
            EXPECT_TRUE (aside.existsAsFile());
            EXPECT_TRUE (sameBytes (keptAside, contents));
            EXPECT_TRUE (home.kitFile().existsAsFile());
            EXPECT_EQ (home.kitFile().getSize(), 0);
        }
        else
        {
            EXPECT_FALSE (aside.exists());
            // A readable file, even one with odd keys or values, must not be rewritten just by
            // being opened.
            EXPECT_TRUE (sameBytes (fileBytes(), contents));
        }

        juce::StringArray expectedNames;
        for (const auto& name : damaged.listedNames)
            expectedNames.add (juce::String::fromUTF8 (name.data(), (int) name.size()));
        EXPECT_EQ (listedKits(), expectedNames);

        // Whatever is listed loads without harm, and the next save lands after it.
        if (! expectedNames.isEmpty())
        {
            load (1);
            EXPECT_EQ (processor->kitNameLabel.getText(), expectedNames[0]);
            // Odd note values must still leave the playing note and the kit note in step on every
            // track.
            for (int t = 0; t < numTracks; ++t)
                EXPECT_EQ (processor->trackNote[t].get(), processor->kitNote[t]);
        }

        save ("After");
        const auto listed = listedKits();
        // With ten names listed the slots are full, and an eleventh save stores nothing, so
        // "After" is checked only for shorter lists.
        if (expectedNames.size() < 10)
        {
            EXPECT_EQ (listed[listed.size() - 1], "After");
        }

        restart();
        // After another restart the list must be unchanged, so what was saved is what the file
        // holds.
        EXPECT_EQ (listedKits(), listed);
        aside.deleteFile();
    }
}

TEST_F (KitsTest, OddNotesLoadAsFarAsTheyCan)
{
    restartOn (bytesOf (propertiesDocument ({ { "popnum", "1" }, { "0tr0", "Snare" }, { "0tr1", "NoSuchCode" },
                                              { "0note0", "60" }, { "0note1", "abc" }, { "kitname0", "Odd" } })));
    // The sample of track 2 is taken before the load to show that an unknown code leaves it in
    // place.
    const auto* surdoBefore = processor->sampleData[1];

    load (1);

    EXPECT_EQ (processor->instCode[0], "Snare");
    EXPECT_EQ (processor->sampleData[0], SampleTable::find ("Snare")->data);
    EXPECT_EQ (processor->kitNote[0], 60);
    // An unknown code is still installed as the track's code, even though no sample is found for
    // it.
    EXPECT_EQ (processor->instCode[1], "NoSuchCode");
    EXPECT_EQ (processor->sampleData[1], surdoBefore);
    // A note that is no number loads as 0.
    EXPECT_EQ (processor->kitNote[1], 0);
    // A track with no code key in the file gets an empty code.
    EXPECT_EQ (processor->instCode[2], "");
}

//==============================================================================
// Names and codes that look like markup

TEST_F (KitsTest, NamesSurviveASaveARestartAndAReloadByteForByte)
{
    // Quotes, ampersands, angle brackets and multi-byte UTF-8 must all reach the file escaped and
    // come back unchanged.
    const std::initializer_list<const char*> names {
        "<b>&\"'",
        "Maracat\xc3\xba \xe2\x98\x80",   // "Maracatú ☀"
        "a & b < c > d",
        "<3 Rio",
    };

    for (const auto* name : names)
        save (juce::String::fromUTF8 (name));
    restart();

    // This also checks that loading each name sets the label to it exactly and that nothing was
    // kept aside.
    expectListedAndLoadedByteForByte (names);
}

// The framework keeps a value that parses as XML as a nested element and
// writes that element back out on reload, which need not give the same text.
TEST_F (KitsTest, NamesThatAreWellFormedXmlSurviveARestartByteForByte)
{
    // Each of these parses as an element, including an empty one and a self-closing one with an
    // attribute.
    const std::initializer_list<const char*> names {
        "<b>Forro</b>",
        "<b>Forr\xc3\xb3</b>",   // "<b>Forró</b>"
        "<b></b>",
        "<b>\"Rio\"</b>",
        "<i a='1'/>",
    };

    for (const auto* name : names)
        save (juce::String::fromUTF8 (name));
    restart();

    expectListedAndLoadedByteForByte (names);
}

// Codes reach the file as names do: one that would stop the framework's
// writer comes back as it was.
TEST_F (KitsTest, CodesThatLookLikeBrokenMarkupComeBackAsTheyWere)
{
    auto kit = distinctKit (1);
    // One code holds a processing instruction inside an element and another holds a broken
    // character reference.
    kit.codes[3] = "<a><?x?>d</a>";
    kit.codes[5] = "<3 Samba &#1";
    save (kit);
    // The save must report success, so these codes are stored rather than refused.
    EXPECT_TRUE (processor->wasLastSaveStored());
    restart();

    load (1);
    expectCurrentKit (kit);
}

// Text that is not Unicode (a lone surrogate, which only a restored state or
// a pasted text can hold) would make the whole file unreadable at the next
// start: nothing is stored, and the save says so.
TEST_F (KitsTest, TextThatIsNotUnicodeIsRefusedAndTheSaveSaysSo)
{
    save (distinctKit (0));
    EXPECT_TRUE (processor->wasLastSaveStored());
    expectNothingPending();
    const auto before = fileBytes();
    // U+D800 is a high surrogate with no partner, so it is not a valid Unicode character.
    const auto loneSurrogate = juce::String::charToString (0xd800);

    struct Case { const char* what; bool inName; };
    // The same refusal is checked for a bad name and for a bad code on track 4.
    for (const auto& c : { Case { "in the name", true }, Case { "in a code", false } })
    {
        SCOPED_TRACE (c.what);
        setCurrentKit (distinctKit (1));
        if (! c.inName)
            processor->instCode[3] = "Snare" + loneSurrogate;

        // The kit-name case uses the surrogate alone as the name; the code case uses a plain name.
        save (c.inName ? loneSurrogate : juce::String ("Plain"));

        EXPECT_FALSE (processor->wasLastSaveStored());
        EXPECT_FALSE (kitSettings().needsToBeSaved());
        // The refused save adds no kit, so only the earlier Kit 0 is listed.
        EXPECT_EQ (listedKits(), juce::StringArray ({ "Kit 0" }));
    }

    restart();
    // Both refusals leave the file exactly as it was before them.
    EXPECT_EQ (fileBytes(), before);
}

// A kit file that a text editor saved with a byte-order mark keeps its kits.
TEST_F (KitsTest, KitFilesSavedWithAByteOrderMarkKeepTheirKits)
{
    // The document is held as UTF-32 so that each encoding the helper lists can be produced from
    // the same text.
    const std::u32string document = U"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                    U"  <VALUE name=\"popnum\" val=\"2\"/>\n  <VALUE name=\"0tr0\" val=\"Snare\"/>\n"
                                    U"  <VALUE name=\"0note0\" val=\"60\"/>\n  <VALUE name=\"kitname0\" val=\"Forr\u00f3\"/>\n"
                                    U"  <VALUE name=\"kitname1\" val=\"Samba \U0001F941\"/>\n</PROPERTIES>\n";

    for (const auto encoding : allEncodings)
    {
        SCOPED_TRACE (nameOf (encoding));
        restartOn (bytesOf (encode (document, encoding)));

        EXPECT_FALSE (home.keptAsideKitFile().exists());
        juce::StringArray expected;
        // The expected names are built from UTF-8 bytes, independent of the encoding under test.
        expected.add (juce::String::fromUTF8 ("Forr\xc3\xb3"));
        expected.add (juce::String::fromUTF8 ("Samba \xf0\x9f\xa5\x81"));
        EXPECT_EQ (listedKits(), expected);

        load (1);
        EXPECT_EQ (processor->instCode[0], "Snare");
        EXPECT_EQ (processor->kitNote[0], 60);

        // A save after reading the file must keep both earlier kits: three are listed after the
        // restart.
        save ("Third");
        restart();
        EXPECT_EQ (listedKits().size(), 3);
    }
}
