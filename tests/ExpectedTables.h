/*
 * Holds the tests' own copy of the factory kit and of the sample table, where each row pairs an
 * instrument code with an embedded sample's bytes and byte count from Images. The three factory
 * arrays run in parallel, indexed by track. sampleRowOf walks the rows in order and gives the
 * first one whose code matches.
 */
#pragma once

#include <JuceHeader.h>

#include "Images.h"

// What the tests expect of the instrument's fixed tables: the factory kit and
// the sample table's rows. Written out here, once, rather than taken from the
// engine's own tables, so a slip in either shows.
namespace Expected
{
// Fixes the length of each factory array: more initializers than this fail to compile, and fewer
// would leave null codes and zero notes at the end.
constexpr int numTracks = 8;

inline constexpr const char* factoryKitName = "Samba Lento";
// Track i's code goes with factoryNotes[i], so track 3 is "PanL" on note 41; each of these eight
// codes also has a row in sampleRows.
inline constexpr const char* factoryCodes[numTracks] = { "Surdo", "Bdrum", "Tamb", "PanL", "PanHi", "Shaker", "Cuica1", "Cuica2" };
inline constexpr int factoryNotes[numTracks] = { 36, 38, 40, 41, 43, 45, 47, 48 };

// An instrument code and the embedded sample it selects.
struct SampleRow
{
    const char* code;
    // Points at the embedded resource bytes named in the row, not at a copy of them.
    const unsigned char* data;
    // Comes from the resource's matching Size symbol, so it always pairs with data.
    int size;
};

// Pastes the name into both symbols, so ("Surdo", surdo_wav) becomes { "Surdo",
// Images::resource_Images_surdo_wav, Images::resource_Images_surdo_wavSize }; it is undefined
// right after the table so includers never see it.
#define VELZOR_EXPECTED_ROW(code, name) { code, Images::resource_Images_##name, Images::resource_Images_##name##Size }
inline const SampleRow sampleRows[] = {
    VELZOR_EXPECTED_ROW ("Surdo", surdo_wav),      VELZOR_EXPECTED_ROW ("Bdrum", bdrum_wav),        VELZOR_EXPECTED_ROW ("Tamb", tamborim_wav),
    VELZOR_EXPECTED_ROW ("Pand1", pandeiro1_wav),  VELZOR_EXPECTED_ROW ("Pand2", pandeiro2_wav),    VELZOR_EXPECTED_ROW ("PanHi", panhi_wav),
    VELZOR_EXPECTED_ROW ("PanL", panlow_wav),      VELZOR_EXPECTED_ROW ("Shaker", shaker_wav),      VELZOR_EXPECTED_ROW ("Cuica1", cuica1_wav),
    VELZOR_EXPECTED_ROW ("Cuica2", cuica2_wav),    VELZOR_EXPECTED_ROW ("HiHat", hh_wav),           VELZOR_EXPECTED_ROW ("Cajon", cajon2_wav),
    VELZOR_EXPECTED_ROW ("Claps", claps_wav),      VELZOR_EXPECTED_ROW ("Reco", reco_wav),          VELZOR_EXPECTED_ROW ("Repiq", repique_wav),
    VELZOR_EXPECTED_ROW ("Trilp", triloop_wav),    VELZOR_EXPECTED_ROW ("Surdo2", surdob_wav),      VELZOR_EXPECTED_ROW ("Caixa", caixa_wav),
    VELZOR_EXPECTED_ROW ("Agogo1", agogo1_wav),    VELZOR_EXPECTED_ROW ("Agogo2", agogo2_wav),      VELZOR_EXPECTED_ROW ("Atabaq", atabaq_wav),
    VELZOR_EXPECTED_ROW ("Timbal", timbal_wav),    VELZOR_EXPECTED_ROW ("PanL2", panlow2_wav),      VELZOR_EXPECTED_ROW ("OpenH", openh_wav),
    VELZOR_EXPECTED_ROW ("Conga1", congao_wav),    VELZOR_EXPECTED_ROW ("Conga2", congac_wav),      VELZOR_EXPECTED_ROW ("Bongo1", bongol_wav),
    VELZOR_EXPECTED_ROW ("Bongo2", bongoh_wav),    VELZOR_EXPECTED_ROW ("Castan", castan_wav),      VELZOR_EXPECTED_ROW ("Snare", snare_wav),
    VELZOR_EXPECTED_ROW ("Casc", casc_wav),        VELZOR_EXPECTED_ROW ("Clave", clave_wav),        VELZOR_EXPECTED_ROW ("Cowgui", cowguiro_wav),
    VELZOR_EXPECTED_ROW ("Guiro", guiro_wav),      VELZOR_EXPECTED_ROW ("Alfaia", alfaia_wav),      VELZOR_EXPECTED_ROW ("BDIxexa", bdixexa_wav),
    VELZOR_EXPECTED_ROW ("Crash", crash_wav),      VELZOR_EXPECTED_ROW ("HHh", hhhigh_wav),         VELZOR_EXPECTED_ROW ("HHixe", hhixexa_wav),
    VELZOR_EXPECTED_ROW ("HHb", hhbaiao_wav),      VELZOR_EXPECTED_ROW ("Cmar", cmar_wav),          VELZOR_EXPECTED_ROW ("Cloop", caloop_wav),
    VELZOR_EXPECTED_ROW ("Madei", madeira_wav),    VELZOR_EXPECTED_ROW ("Ago3", agocapo_wav),       VELZOR_EXPECTED_ROW ("Ago4", agofun_wav),
    VELZOR_EXPECTED_ROW ("AgoIxe", agoixe_wav),    VELZOR_EXPECTED_ROW ("AgoLow", agomar_wav),      VELZOR_EXPECTED_ROW ("Agui1", aguidavi1_wav),
    VELZOR_EXPECTED_ROW ("Agui2", aguidavi2_wav),  VELZOR_EXPECTED_ROW ("Apito1", apito_wav),       VELZOR_EXPECTED_ROW ("Apito2", apito2_wav),
    VELZOR_EXPECTED_ROW ("BongoHi", bongohi_wav),  VELZOR_EXPECTED_ROW ("Cajon2", cajon2_wav),      VELZOR_EXPECTED_ROW ("Cajon3", cajon3_wav),
    VELZOR_EXPECTED_ROW ("Zab1", zab1_wav),        VELZOR_EXPECTED_ROW ("Zab2", zab2_wav),          VELZOR_EXPECTED_ROW ("Hat", prato_wav),
    VELZOR_EXPECTED_ROW ("PanCap", pancap_wav),    VELZOR_EXPECTED_ROW ("Choc", choc_wav),          VELZOR_EXPECTED_ROW ("Clap2", clap2_wav),
    VELZOR_EXPECTED_ROW ("SDSam", sdsamba_wav),    VELZOR_EXPECTED_ROW ("Cajon1", cajon1_wav),
};
#undef VELZOR_EXPECTED_ROW

// The expected row of `code`, or nullptr for a code the table should not hold.
inline const SampleRow* sampleRowOf (const juce::String& code)
{
    // Compares juce::String with each row's char pointer, an exact, case-sensitive match, so
    // "surdo" finds nothing.
    for (const auto& row : sampleRows)
        if (code == row.code)
            return &row;
    // Also the result for an empty code, since no row's code is empty.
    return nullptr;
}
} // namespace Expected
