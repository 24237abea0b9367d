/*
 * Keeps the fixed menu data behind MenuTables as static arrays: six instrument groups, each a
 * titled span of items pairing a menu id with a label and a sample-table code, plus sixteen style
 * names. group and styleName index these arrays directly, findInstrument searches every group for
 * an id, and noteLabel builds a note name from a MIDI number. Nothing changes after static
 * initialisation, so returned pointers and references stay valid for the whole program.
 */
#include "MenuTables.h"

#include <iterator>

namespace
{
// Each entry is { menu id, label shown in the menu, sample-table code }; the ids of one group
// share their leading digit.
const MenuTables::InstrumentItem bassDrumItems[] = {
    { 11, "BDrum", "Bdrum" }, { 12, "Surdo", "Surdo" }, { 13, "Surdo2", "Surdo2" }, { 14, "Alfaia", "Alfaia" },
    { 15, "BDIxexa", "BDIxexa" }, { 16, "Zabumba1", "Zab1" }, { 17, "Zabumba2", "Zab2" },
};

const MenuTables::InstrumentItem snareItems[] = {
    { 21, "Snare", "Snare" }, { 22, "Caixa", "Caixa" }, { 23, "CMaracatu", "Cmar" }, { 24, "Caixa L", "Cloop" },
    { 25, "SDSamba", "SDSam" },
};

const MenuTables::InstrumentItem hatItems[] = {
    { 31, "HiHat", "HiHat" }, { 32, "OpenHiHat", "OpenH" }, { 33, "Crash", "Crash" }, { 34, "HHBaiao", "HHb" },
    { 355, "HHHigh", "HHh" }, { 36, "HHIxexa", "HHixe" }, { 37, "Hat", "Hat" },
};

const MenuTables::InstrumentItem woodItems[] = {
    { 41, "Clave", "Clave" }, { 42, "Castanheira", "Castan" }, { 43, "Cowguiro", "Cowgui" }, { 44, "Guiro", "Guiro" },
    { 45, "RecoReco", "Reco" }, { 46, "Cajon", "Cajon" }, { 47, "Cascara", "Casc" }, { 48, "Madeira", "Madei" },
    { 49, "Cajon1", "Cajon1" }, { 491, "Cajon2", "Cajon2" }, { 492, "Cajon3", "Cajon3" },
};

const MenuTables::InstrumentItem shellItems[] = {
    { 51, "Tamborim", "Tamb" }, { 52, "Pandeiro1", "Pand1" }, { 53, "Pandeiro2", "Pand2" },
    { 54, "Pandeiro Hi", "PanHi" }, { 55, "PandeiroLow", "PanL" }, { 56, "PandeiroLow2", "PanL2" },
    { 57, "Cuica1", "Cuica1" }, { 58, "Cuica2", "Cuica2" }, { 59, "Bongo1", "Bongo1" }, { 510, "Bongo2", "Bongo2" },
    { 511, "Conga1", "Conga1" }, { 512, "Conga2", "Conga2" }, { 513, "Aguidavi1", "Agui1" },
    { 514, "Aguidavi2", "Agui2" }, { 515, "BongoHi", "BongoHi" }, { 516, "PanCapoeira", "PanCap" },
};

const MenuTables::InstrumentItem extensionItems[] = {
    { 71, "Shaker", "Shaker" }, { 72, "Claps", "Claps" }, { 73, "Repinique", "Repiq" }, { 74, "Triloop", "Trilp" },
    { 75, "Agogo1", "Agogo1" }, { 76, "Agogo2", "Agogo2" }, { 77, "Timbal", "Timbal" }, { 78, "Atabaque", "Atabaq" },
    { 79, "Agogo3", "Ago3" }, { 791, "Agogo4", "Ago4" }, { 792, "AgogoIxe", "AgoIxe" }, { 793, "AgogoLow", "AgoLow" },
    { 794, "Apito1", "Apito1" }, { 795, "Apito2", "Apito2" }, { 796, "Chocalho", "Choc" }, { 797, "Clap2", "Clap2" },
};

// The count comes from the array's own size, so adding or removing an item needs no separate
// count.
template <size_t N>
constexpr MenuTables::InstrumentGroup makeGroup (const char* title, const MenuTables::InstrumentItem (&items)[N])
{
    return { title, items, (int) N };
}

// Filled in this order; the instrument menu lists Shells before Wood.
const MenuTables::InstrumentGroup groups[] = {
    makeGroup ("Bass Drums", bassDrumItems),
    makeGroup ("Snares", snareItems),
    makeGroup ("Hats", hatItems),
    makeGroup ("Wood", woodItems),
    makeGroup ("Shells", shellItems),
    makeGroup ("Extensions", extensionItems),
};

// A style's position here is its index; the style menu gives each entry the id index + 1.
const char* const styles[] = {
    "Samba Lento", "Samba", "Samba PA", "Samba Reggae", "Batucada", "Samba de Roda", "Partido Alto", "Muzenza",
    "Bossa Nova", "Afro", "Afro2", "Ixexa", "Rumba", "Bolero", "Guaguanco", "Salsa",
};
} // namespace

// Indexed by GroupIndex, so the groups array must stay in the enum's order, bassDrums at 0 through
// extensions at 5.
const MenuTables::InstrumentGroup& MenuTables::group (GroupIndex index) noexcept
{
    return groups[(size_t) index];
}

const MenuTables::InstrumentItem* MenuTables::findInstrument (int id) noexcept
{
    // Groups are searched in array order and items in order, and the first match wins; ids in no
    // group, such as 0 or loadCustomId, fall through to nullptr.
    for (const auto& g : groups)
        for (int i = 0; i < g.numItems; ++i)
            if (g.items[i].id == id)
                return &g.items[i];

    return nullptr;
}

const char* MenuTables::styleName (int index) noexcept
{
    return styles[(size_t) index];
}

juce::String MenuTables::noteLabel (int midiNote)
{
    static const char* const pitchClasses[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int pitchClass = midiNote % 12;
    // Octaves count from A: 45 has pitch class 9, so 45 / 12 - 1 = 2 gives "A2", while 44 has
    // pitch class 8, so 44 / 12 - 2 = 1 gives "G#1".
    const int octave = pitchClass >= 9 ? midiNote / 12 - 1 : midiNote / 12 - 2;
    return juce::String (pitchClasses[pitchClass]) + juce::String (octave);
}
