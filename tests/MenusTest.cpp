/*
 * Checks the instrument, note and style popup menus against tables written out by hand, and what
 * each choice does to the tracks. A choice is made by queuing an item id in menus.results and then
 * calling openButtonClicked, openKeyClicked or factKit. TrackState snapshots taken before and
 * after a choice show that only the chosen track's code, sample, sound or note moved. The state
 * tests pass getStateInformation output to a fresh processor to show that choices are saved and
 * restored.
 */
#include "ExpectedTables.h"
#include "TestSupport.h"

#include "engine/SampleTable.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace
{
// What the user sees in a menu and what each entry chooses: written out here
// rather than taken from the engine's own tables, so a slip in either shows.
struct InstrumentChoice
{
    // The item id the menu returns when this entry is chosen.
    int id;
    const char* label;
    const char* code;   // the sample-table code of the same sample
};

struct Submenu
{
    const char* title;
    // Entries in the order the submenu shows them.
    std::vector<InstrumentChoice> items;
};

// In the order the instrument menu shows them: Shells stands before Wood.
const std::vector<Submenu>& instrumentSubmenus()
{
    // Ids are checked exactly as listed, so both each id and the order within a submenu are
    // pinned. The six submenus hold 7 + 5 + 7 + 16 + 11 + 16 = 62 items.
    static const std::vector<Submenu> submenus {
        { "Bass Drums", { { 11, "BDrum", "Bdrum" }, { 12, "Surdo", "Surdo" }, { 13, "Surdo2", "Surdo2" },
                          { 14, "Alfaia", "Alfaia" }, { 15, "BDIxexa", "BDIxexa" }, { 16, "Zabumba1", "Zab1" },
                          { 17, "Zabumba2", "Zab2" } } },
        { "Snares", { { 21, "Snare", "Snare" }, { 22, "Caixa", "Caixa" }, { 23, "CMaracatu", "Cmar" },
                      { 24, "Caixa L", "Cloop" }, { 25, "SDSamba", "SDSam" } } },
        { "Hats", { { 31, "HiHat", "HiHat" }, { 32, "OpenHiHat", "OpenH" }, { 33, "Crash", "Crash" },
                    { 34, "HHBaiao", "HHb" }, { 355, "HHHigh", "HHh" }, { 36, "HHIxexa", "HHixe" },
                    { 37, "Hat", "Hat" } } },
        { "Shells", { { 51, "Tamborim", "Tamb" }, { 52, "Pandeiro1", "Pand1" }, { 53, "Pandeiro2", "Pand2" },
                      { 54, "Pandeiro Hi", "PanHi" }, { 55, "PandeiroLow", "PanL" }, { 56, "PandeiroLow2", "PanL2" },
                      { 57, "Cuica1", "Cuica1" }, { 58, "Cuica2", "Cuica2" }, { 59, "Bongo1", "Bongo1" },
                      { 510, "Bongo2", "Bongo2" }, { 511, "Conga1", "Conga1" }, { 512, "Conga2", "Conga2" },
                      { 513, "Aguidavi1", "Agui1" }, { 514, "Aguidavi2", "Agui2" }, { 515, "BongoHi", "BongoHi" },
                      { 516, "PanCapoeira", "PanCap" } } },
        { "Wood", { { 41, "Clave", "Clave" }, { 42, "Castanheira", "Castan" }, { 43, "Cowguiro", "Cowgui" },
                    { 44, "Guiro", "Guiro" }, { 45, "RecoReco", "Reco" }, { 46, "Cajon", "Cajon" },
                    { 47, "Cascara", "Casc" }, { 48, "Madeira", "Madei" }, { 49, "Cajon1", "Cajon1" },
                    { 491, "Cajon2", "Cajon2" }, { 492, "Cajon3", "Cajon3" } } },
        { "Extensions", { { 71, "Shaker", "Shaker" }, { 72, "Claps", "Claps" }, { 73, "Repinique", "Repiq" },
                          { 74, "Triloop", "Trilp" }, { 75, "Agogo1", "Agogo1" }, { 76, "Agogo2", "Agogo2" },
                          { 77, "Timbal", "Timbal" }, { 78, "Atabaque", "Atabaq" }, { 79, "Agogo3", "Ago3" },
                          { 791, "Agogo4", "Ago4" }, { 792, "AgogoIxe", "AgoIxe" }, { 793, "AgogoLow", "AgoLow" },
                          { 794, "Apito1", "Apito1" }, { 795, "Apito2", "Apito2" }, { 796, "Chocalho", "Choc" },
                          { 797, "Clap2", "Clap2" } } },
    };
    return submenus;
}

// All submenu items flattened in menu order, 62 in total.
std::vector<InstrumentChoice> allInstrumentChoices()
{
    std::vector<InstrumentChoice> all;
    for (const auto& submenu : instrumentSubmenus())
        all.insert (all.end(), submenu.items.begin(), submenu.items.end());
    return all;
}

// Forty-eight labels split on whitespace, with quotes not treated specially. The octave number
// steps up at A, so A2 follows G#1. Item 2, labelled C1, chooses note 36.
const juce::StringArray noteLabels = juce::StringArray::fromTokens (
    "C1 C#1 D1 D#1 E1 F1 F#1 G1 G#1 "
    "A2 A#2 B2 C2 C#2 D2 D#2 E2 F2 F#2 G2 G#2 "
    "A3 A#3 B3 C3 C#3 D3 D#3 E3 F3 F#3 G3 G#3 "
    "A4 A#4 B4 C4 C#4 D4 D#4 E4 F4 F#4 G4 G#4 "
    "A5 A#5 B5", false);

// Item id i + 1 chooses styleNames[i].
const char* const styleNames[] = {
    "Samba Lento", "Samba", "Samba PA", "Samba Reggae", "Batucada", "Samba de Roda", "Partido Alto", "Muzenza",
    "Bossa Nova", "Afro", "Afro2", "Ixexa", "Rumba", "Bolero", "Guaguanco", "Salsa",
};

struct Entry
{
    juce::String text;
    int id;
    juce::Colour colour;
    // Points at the submenu held by the menu item; it is null for a plain entry.
    const juce::PopupMenu* subMenu;
};

// Reads only the top level of the menu; submenus are reached through each entry's subMenu pointer.
std::vector<Entry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<Entry> entries;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        // Nothing in these menus is disabled, ticked, decorated or a separator.
        EXPECT_TRUE (item.isEnabled) << item.text;
        EXPECT_FALSE (item.isTicked) << item.text;
        EXPECT_FALSE (item.isSeparator) << item.text;
        EXPECT_FALSE (item.isSectionHeader) << item.text;
        EXPECT_EQ (item.image, nullptr) << item.text;
        EXPECT_EQ (item.customComponent, nullptr) << item.text;

        entries.push_back ({ item.text, item.itemID, item.colour, item.subMenu.get() });
    }

    return entries;
}

// Expects the menu to hold exactly these ids and texts, in order, with the default colour and no
// submenus.
void expectPlainItems (const juce::PopupMenu& menu, const std::vector<std::pair<int, juce::String>>& expected)
{
    const auto entries = entriesOf (menu);
    ASSERT_EQ (entries.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (expected[i].second);
        EXPECT_EQ (entries[i].id, expected[i].first);
        EXPECT_EQ (entries[i].text, expected[i].second);
        EXPECT_EQ (entries[i].colour, juce::Colour());
        EXPECT_EQ (entries[i].subMenu, nullptr);
    }
}

// Everything a menu choice may change on the tracks.
struct TrackState
{
    juce::String code, buttonText;
    int kitNote, liveNote;
    // The sample is compared by pointer and size, not by content, which is enough to tell which
    // table row is installed.
    const unsigned char* data;
    int size;

    bool operator== (const TrackState& other) const
    {
        // Compares every field at once, so one == over two snapshots covers all tracks.
        return std::tie (code, buttonText, kitNote, liveNote, data, size)
            == std::tie (other.code, other.buttonText, other.kitNote, other.liveNote, other.data, other.size);
    }
};

// A snapshot of every track's state that a menu choice could change.
std::vector<TrackState> tracksOf (MultiOutSynth& p)
{
    std::vector<TrackState> tracks;
    for (int t = 0; t < MultiOutSynth::numTracks; ++t)
        tracks.push_back ({ p.instCode[t], p.instButton[t].getButtonText(), p.kitNote[t], p.trackNote[t].get(),
                            p.sampleData[t], p.sampleSize[t] });
    return tracks;
}
} // namespace

//==============================================================================
using MenuContents = ProcessorTest;

TEST_F (MenuContents, InstrumentMenuHoldsSixSubmenusThenLoadCustom)
{
    const auto top = entriesOf (processor->instrumentMenu);
    const auto& submenus = instrumentSubmenus();
    // The six submenus are followed by one last entry, Load Custom.
    ASSERT_EQ (top.size(), submenus.size() + 1);

    for (size_t g = 0; g < submenus.size(); ++g)
    {
        SCOPED_TRACE (submenus[g].title);
        EXPECT_EQ (top[g].text, submenus[g].title);
        // Submenu entries carry id 0 and do not choose anything themselves.
        EXPECT_EQ (top[g].id, 0);
        ASSERT_NE (top[g].subMenu, nullptr);

        std::vector<std::pair<int, juce::String>> expected;
        for (const auto& item : submenus[g].items)
            expected.emplace_back (item.id, item.label);
        expectPlainItems (*top[g].subMenu, expected);
    }

    const auto& loadCustom = top.back();
    EXPECT_EQ (loadCustom.text, "Load Custom");
    EXPECT_EQ (loadCustom.id, 81);
    // Load Custom stands out from the plain items by its colour.
    EXPECT_EQ (loadCustom.colour, juce::Colour (0xffffa500));
    EXPECT_EQ (loadCustom.subMenu, nullptr);
}

TEST_F (MenuContents, NoteMenuHoldsDefaultThenFortyEightNotes)
{
    const auto entries = entriesOf (processor->noteMenu);
    // Default followed by the 48 note labels.
    ASSERT_EQ (entries.size(), 49u);

    EXPECT_EQ (entries[0].id, 1);
    EXPECT_EQ (entries[0].text, "Default");
    EXPECT_EQ (entries[0].colour, juce::Colour (0xffffa500));

    ASSERT_EQ (noteLabels.size(), 48);
    for (int i = 1; i < 49; ++i)
    {
        SCOPED_TRACE (i);
        // Note items use ids 2 to 49, one above their index, because id 1 is Default.
        EXPECT_EQ (entries[(size_t) i].id, i + 1);
        EXPECT_EQ (entries[(size_t) i].text, noteLabels[i - 1]);
        EXPECT_EQ (entries[(size_t) i].colour, juce::Colour());
        EXPECT_EQ (entries[(size_t) i].subMenu, nullptr);
    }
}

TEST_F (MenuContents, StyleMenuHoldsSixteenStyles)
{
    std::vector<std::pair<int, juce::String>> expected;
    for (int i = 0; i < 16; ++i)
        expected.emplace_back (i + 1, styleNames[i]);

    expectPlainItems (processor->styleMenu, expected);
}

//==============================================================================
using InstrumentMenu = ProcessorTest;

// Each item loads the sample its label names, under the code that a saved kit
// or state maps back to the same sample.
TEST_F (InstrumentMenu, EveryItemChoosesTheCodeAndSampleOfItsInstrument)
{
    const auto choices = allInstrumentChoices();
    // This count must match the sum of the submenu sizes above.
    ASSERT_EQ (choices.size(), 62u);

    for (size_t i = 0; i < choices.size(); ++i)
    {
        const auto& choice = choices[i];
        // Choices are spread round the tracks, so choice i goes to track (i % numTracks) + 1;
        // choice numTracks lands back on track 1.
        const int track = (int) (i % MultiOutSynth::numTracks) + 1;
        const int index = track - 1;
        SCOPED_TRACE (juce::String (choice.label) + " on track " + juce::String (track));

        const auto* row = SampleTable::find (choice.code);
        ASSERT_NE (row, nullptr);

        const auto before = tracksOf (*processor);
        // Keeping the old sound's address shows that the choice builds a new sound object for the
        // track.
        const auto* soundBefore = processor->sound[index].get();

        menus.results.push_back (choice.id);
        processor->openButtonClicked (track);

        EXPECT_EQ (menus.shown.back(), &processor->instrumentMenu);
        EXPECT_EQ (processor->instCode[index], choice.code);
        EXPECT_EQ (processor->instButton[index].getButtonText(), choice.code);
        EXPECT_EQ (processor->sampleData[index], row->data);
        EXPECT_EQ (processor->sampleSize[index], row->size);
        EXPECT_NE (processor->sound[index].get(), soundBefore) << "the track's sound was not rebuilt";

        // The note stays, and no other track moves.
        EXPECT_EQ (processor->kitNote[index], before[(size_t) index].kitNote);
        EXPECT_EQ (processor->trackNote[index].get(), before[(size_t) index].liveNote);
        auto after = tracksOf (*processor);
        // This track's own entry is copied back from before, so the comparison checks only that no
        // other track changed.
        after[(size_t) index] = before[(size_t) index];
        EXPECT_TRUE (after == before);
    }
}

TEST_F (InstrumentMenu, AChoiceSurvivesASavedStateInAFreshProcessor)
{
    const auto choices = allInstrumentChoices();

    // Choices are applied in batches of one per track; count shortens the last batch when
    // numTracks does not divide 62.
    for (size_t first = 0; first < choices.size(); first += MultiOutSynth::numTracks)
    {
        const size_t count = std::min ((size_t) MultiOutSynth::numTracks, choices.size() - first);
        for (size_t k = 0; k < count; ++k)
        {
            menus.results.push_back (choices[first + k].id);
            processor->openButtonClicked ((int) k + 1);
        }

        juce::MemoryBlock state;
        processor->getStateInformation (state);
        restart();
        // The state goes into a new processor, so only what the state carries can restore the
        // choices.
        processor->setStateInformation (state.getData(), (int) state.getSize());

        for (size_t k = 0; k < count; ++k)
        {
            SCOPED_TRACE (choices[first + k].label);
            const auto* row = SampleTable::find (choices[first + k].code);
            ASSERT_NE (row, nullptr);
            EXPECT_EQ (processor->instCode[k], choices[first + k].code);
            EXPECT_EQ (processor->sampleData[k], row->data);
            EXPECT_EQ (processor->sampleSize[k], row->size);
        }
    }
}

TEST_F (InstrumentMenu, ResultsThatChooseNoInstrumentChangeNothing)
{
    // 0 is a dismissed menu and 81 is Load Custom; neither installs a built-in instrument.
    for (const int result : { 0, 81 })
    {
        SCOPED_TRACE (result);
        const auto before = tracksOf (*processor);

        menus.results.push_back (result);
        processor->openButtonClicked (3);

        EXPECT_EQ (menus.shown.back(), &processor->instrumentMenu);
        EXPECT_TRUE (tracksOf (*processor) == before);
        // The track clicked is still recorded in pendingTrack, even though nothing changed.
        EXPECT_EQ (processor->pendingTrack, 3);
        EXPECT_EQ (processor->kitNameLabel.getText(), Expected::factoryKitName);
    }
}

//==============================================================================
using NoteMenu = ProcessorTest;

TEST_F (NoteMenu, ItemsChooseTheirNoteAndKeepTheInstrument)
{
    struct Case { int track, item, note; };
    // Item n chooses note n + 34: item 2 gives 36 and item 49 gives 83.
    const Case cases[] = {
        { 1, 2, 36 }, { 2, 10, 44 }, { 3, 11, 45 }, { 5, 14, 48 }, { 6, 47, 81 }, { 7, 49, 83 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("item " + juce::String (c.item) + " on track " + juce::String (c.track));
        const int index = c.track - 1;
        const auto before = tracksOf (*processor);

        menus.results.push_back (c.item);
        processor->openKeyClicked (c.track);

        EXPECT_EQ (menus.shown.back(), &processor->noteMenu);
        EXPECT_EQ (processor->kitNote[index], c.note);
        EXPECT_EQ (processor->trackNote[index].get(), c.note);

        auto expected = before;
        // A note choice sets both the kit note and the live note of the track.
        expected[(size_t) index].kitNote = expected[(size_t) index].liveNote = c.note;
        EXPECT_TRUE (tracksOf (*processor) == expected);
        EXPECT_EQ (processor->kitNameLabel.getText(), Expected::factoryKitName);
    }
}

TEST_F (NoteMenu, DefaultRestoresTheTracksFactoryNote)
{
    struct Case { int track, note; };

    for (const auto& c : { Case { 4, 41 }, Case { 8, 48 } })
    {
        SCOPED_TRACE (c.track);
        // Item 30 first sets note 64, so the return to the factory note is visible.
        menus.results.push_back (30);
        processor->openKeyClicked (c.track);
        ASSERT_EQ (processor->kitNote[c.track - 1], 64);

        menus.results.push_back (1);
        processor->openKeyClicked (c.track);
        // Track 4's factory note is 41 and track 8's is 48.
        EXPECT_EQ (processor->kitNote[c.track - 1], c.note);
        EXPECT_EQ (processor->trackNote[c.track - 1].get(), c.note);
    }
}

TEST_F (NoteMenu, DismissingChangesNothing)
{
    const auto before = tracksOf (*processor);

    menus.results.push_back (0);
    processor->openKeyClicked (6);

    EXPECT_EQ (menus.shown.back(), &processor->noteMenu);
    EXPECT_TRUE (tracksOf (*processor) == before);
    // Even a dismissed menu leaves the clicked track recorded in pendingNoteTrack.
    EXPECT_EQ (processor->pendingNoteTrack, 6);
}

TEST_F (NoteMenu, ANoteChoiceSurvivesASavedStateInAFreshProcessor)
{
    // Item 20 is note 54 on track 2; it must come back in a fresh processor.
    menus.results.push_back (20);
    processor->openKeyClicked (2);

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    restart();
    processor->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (processor->kitNote[1], 54);
    EXPECT_EQ (processor->trackNote[1].get(), 54);
}
