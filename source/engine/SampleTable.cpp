/*
 * Keeps a fixed table that pairs each instrument code with the bytes and byte count of one
 * embedded sample, and answers lookups by a linear scan in table order. begin and end expose the
 * same array, so callers can walk every row. The table sits in an anonymous namespace and is
 * reachable only through these three functions.
 */
#include "SampleTable.h"

#include "Images.h"

#include <iterator>

namespace
{
// The macro pastes the resource name into both the data symbol and its Size symbol, so each row's
// pointer and size always come from the same embedded resource.
#define VELZOR_SAMPLE(code, resource) { code, Images::resource_Images_##resource, Images::resource_Images_##resource##Size }

// Rows are searched first to last, so a code listed twice would only ever find its earlier row.
// Two codes may share one resource: "Cajon" and "Cajon2" both play cajon2_wav.
const SampleTable::Row rows[] = {
    VELZOR_SAMPLE ("Surdo",   surdo_wav),
    VELZOR_SAMPLE ("Bdrum",   bdrum_wav),
    VELZOR_SAMPLE ("Tamb",    tamborim_wav),
    VELZOR_SAMPLE ("Pand1",   pandeiro1_wav),
    VELZOR_SAMPLE ("Pand2",   pandeiro2_wav),
    VELZOR_SAMPLE ("PanHi",   panhi_wav),
    VELZOR_SAMPLE ("PanL",    panlow_wav),
    VELZOR_SAMPLE ("Shaker",  shaker_wav),
    VELZOR_SAMPLE ("Cuica1",  cuica1_wav),
    VELZOR_SAMPLE ("Cuica2",  cuica2_wav),
    VELZOR_SAMPLE ("HiHat",   hh_wav),
    VELZOR_SAMPLE ("Cajon",   cajon2_wav),
    VELZOR_SAMPLE ("Claps",   claps_wav),
    VELZOR_SAMPLE ("Reco",    reco_wav),
    VELZOR_SAMPLE ("Repiq",   repique_wav),
    VELZOR_SAMPLE ("Trilp",   triloop_wav),
    VELZOR_SAMPLE ("Surdo2",  surdob_wav),
    VELZOR_SAMPLE ("Caixa",   caixa_wav),
    VELZOR_SAMPLE ("Agogo1",  agogo1_wav),
    VELZOR_SAMPLE ("Agogo2",  agogo2_wav),
    VELZOR_SAMPLE ("Atabaq",  atabaq_wav),
    VELZOR_SAMPLE ("Timbal",  timbal_wav),
    VELZOR_SAMPLE ("PanL2",   panlow2_wav),
    VELZOR_SAMPLE ("OpenH",   openh_wav),
    VELZOR_SAMPLE ("Conga1",  congao_wav),
    VELZOR_SAMPLE ("Conga2",  congac_wav),
    VELZOR_SAMPLE ("Bongo1",  bongol_wav),
    VELZOR_SAMPLE ("Bongo2",  bongoh_wav),
    VELZOR_SAMPLE ("Castan",  castan_wav),
    VELZOR_SAMPLE ("Snare",   snare_wav),
    VELZOR_SAMPLE ("Casc",    casc_wav),
    VELZOR_SAMPLE ("Clave",   clave_wav),
    VELZOR_SAMPLE ("Cowgui",  cowguiro_wav),
    VELZOR_SAMPLE ("Guiro",   guiro_wav),
    VELZOR_SAMPLE ("Alfaia",  alfaia_wav),
    VELZOR_SAMPLE ("BDIxexa", bdixexa_wav),
    VELZOR_SAMPLE ("Crash",   crash_wav),
    VELZOR_SAMPLE ("HHh",     hhhigh_wav),
    VELZOR_SAMPLE ("HHixe",   hhixexa_wav),
    VELZOR_SAMPLE ("HHb",     hhbaiao_wav),
    VELZOR_SAMPLE ("Cmar",    cmar_wav),
    VELZOR_SAMPLE ("Cloop",   caloop_wav),
    VELZOR_SAMPLE ("Madei",   madeira_wav),
    VELZOR_SAMPLE ("Ago3",    agocapo_wav),
    VELZOR_SAMPLE ("Ago4",    agofun_wav),
    VELZOR_SAMPLE ("AgoIxe",  agoixe_wav),
    VELZOR_SAMPLE ("AgoLow",  agomar_wav),
    VELZOR_SAMPLE ("Agui1",   aguidavi1_wav),
    VELZOR_SAMPLE ("Agui2",   aguidavi2_wav),
    VELZOR_SAMPLE ("Apito1",  apito_wav),
    VELZOR_SAMPLE ("Apito2",  apito2_wav),
    VELZOR_SAMPLE ("BongoHi", bongohi_wav),
    VELZOR_SAMPLE ("Cajon2",  cajon2_wav),
    VELZOR_SAMPLE ("Cajon3",  cajon3_wav),
    VELZOR_SAMPLE ("Zab1",    zab1_wav),
    VELZOR_SAMPLE ("Zab2",    zab2_wav),
    VELZOR_SAMPLE ("Hat",     prato_wav),
    VELZOR_SAMPLE ("PanCap",  pancap_wav),
    VELZOR_SAMPLE ("Choc",    choc_wav),
    VELZOR_SAMPLE ("Clap2",   clap2_wav),
    VELZOR_SAMPLE ("SDSam",   sdsamba_wav),
    // The spare cajon: chosen from the instrument menu's "Cajon1" item.
    VELZOR_SAMPLE ("Cajon1",  cajon1_wav),
};

#undef VELZOR_SAMPLE
} // namespace

const SampleTable::Row* SampleTable::find (const juce::String& code) noexcept
{
    // The scan stops at the first match, so its cost grows with the row's position in the table.
    for (const auto& row : rows)
        if (code == row.code)
            return &row;

    // An empty code also ends here, since every row's code has text; callers must check for null
    // before reading data or size.
    return nullptr;
}

// std::begin and std::end give the first row and one past the last, so begin() and end() together
// form a range that a range-based for loop can walk.
const SampleTable::Row* SampleTable::begin() noexcept { return std::begin (rows); }
const SampleTable::Row* SampleTable::end() noexcept   { return std::end (rows); }
