/*
 * Checks that the embedded sample and picture arrays match their files on disk, that each row of
 * SampleTable decodes as 16-bit audio with the expected channels, rate and length, and that the
 * background picture decodes at its size. The first test walks the embedded table built below,
 * comparing against the resource folder. The second walks SampleTable's rows on their own and
 * reads each from memory. The third decodes the picture array directly.
 */
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "Images.h"
#include "engine/SampleTable.h"

namespace
{
juce::File resourceFolder()
{
    // The path comes from a macro fixed at build time, so the byte comparison runs against
    // whatever folder the build names.
    return juce::File (VELZOR_RESOURCE_DIR);
}

// Pairs a file name with the array and byte count that Images holds for it.
struct Embedded
{
    const char* file;
    const unsigned char* data;
    int size;
};

// Stringizes name and ext into the file name and pastes them into the array names: (surdo, wav)
// yields "surdo.wav", Images::resource_Images_surdo_wav and Images::resource_Images_surdo_wavSize,
// so an entry with no matching array fails to compile.
#define VELZOR_EMBEDDED(name, ext) { #name "." #ext, Images::resource_Images_##name##_##ext, Images::resource_Images_##name##_##ext##Size }
const Embedded embedded[] = {
    VELZOR_EMBEDDED (surdo, wav), VELZOR_EMBEDDED (bdrum, wav), VELZOR_EMBEDDED (tamborim, wav),
    VELZOR_EMBEDDED (pandeiro1, wav), VELZOR_EMBEDDED (pandeiro2, wav), VELZOR_EMBEDDED (panhi, wav),
    VELZOR_EMBEDDED (panlow, wav), VELZOR_EMBEDDED (shaker, wav), VELZOR_EMBEDDED (cuica1, wav),
    VELZOR_EMBEDDED (cuica2, wav), VELZOR_EMBEDDED (hh, wav), VELZOR_EMBEDDED (cajon2, wav),
    VELZOR_EMBEDDED (claps, wav), VELZOR_EMBEDDED (reco, wav), VELZOR_EMBEDDED (repique, wav),
    VELZOR_EMBEDDED (triloop, wav), VELZOR_EMBEDDED (surdob, wav), VELZOR_EMBEDDED (caixa, wav),
    VELZOR_EMBEDDED (agogo1, wav), VELZOR_EMBEDDED (agogo2, wav), VELZOR_EMBEDDED (atabaq, wav),
    VELZOR_EMBEDDED (timbal, wav), VELZOR_EMBEDDED (panlow2, wav), VELZOR_EMBEDDED (openh, wav),
    VELZOR_EMBEDDED (congao, wav), VELZOR_EMBEDDED (congac, wav), VELZOR_EMBEDDED (bongol, wav),
    VELZOR_EMBEDDED (bongoh, wav), VELZOR_EMBEDDED (castan, wav), VELZOR_EMBEDDED (snare, wav),
    VELZOR_EMBEDDED (casc, wav), VELZOR_EMBEDDED (clave, wav), VELZOR_EMBEDDED (cowguiro, wav),
    VELZOR_EMBEDDED (guiro, wav), VELZOR_EMBEDDED (alfaia, wav), VELZOR_EMBEDDED (bdixexa, wav),
    VELZOR_EMBEDDED (crash, wav), VELZOR_EMBEDDED (hhhigh, wav), VELZOR_EMBEDDED (hhixexa, wav),
    VELZOR_EMBEDDED (hhbaiao, wav), VELZOR_EMBEDDED (cmar, wav), VELZOR_EMBEDDED (caloop, wav),
    VELZOR_EMBEDDED (madeira, wav), VELZOR_EMBEDDED (agocapo, wav), VELZOR_EMBEDDED (agofun, wav),
    VELZOR_EMBEDDED (agoixe, wav), VELZOR_EMBEDDED (agomar, wav), VELZOR_EMBEDDED (aguidavi1, wav),
    VELZOR_EMBEDDED (aguidavi2, wav), VELZOR_EMBEDDED (apito, wav), VELZOR_EMBEDDED (apito2, wav),
    VELZOR_EMBEDDED (bongohi, wav), VELZOR_EMBEDDED (cajon3, wav), VELZOR_EMBEDDED (zab1, wav),
    VELZOR_EMBEDDED (zab2, wav), VELZOR_EMBEDDED (prato, wav), VELZOR_EMBEDDED (pancap, wav),
    VELZOR_EMBEDDED (choc, wav), VELZOR_EMBEDDED (clap2, wav), VELZOR_EMBEDDED (sdsamba, wav),
    VELZOR_EMBEDDED (cajon1, wav), VELZOR_EMBEDDED (sambabackpan, png),
};
#undef VELZOR_EMBEDDED

// Channels of each code's sample; every sample runs at 44.1 kHz but the crash.
struct ExpectedFormat
{
    const char* code;
    int channels;
};

// Only membership of a code here is read: a listed code must open with one channel, and any other
// code must open with two.
const ExpectedFormat monoCodes[] = {
    { "Surdo", 1 }, { "Bdrum", 1 }, { "Tamb", 1 }, { "Pand1", 1 }, { "Pand2", 1 }, { "Shaker", 1 },
    { "Cuica1", 1 }, { "Cuica2", 1 }, { "Timbal", 1 }, { "Alfaia", 1 }, { "Crash", 1 }, { "Cmar", 1 },
};
} // namespace

TEST (EmbeddedResources, EveryArrayHoldsItsFileByteForByte)
{
    for (const auto& e : embedded)
    {
        SCOPED_TRACE (e.file);
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (resourceFolder().getChildFile (e.file).loadFileAsData (onDisk));
        // An ASSERT ends the whole test at the first size mismatch, so the memcmp below only runs
        // over two buffers of equal length.
        ASSERT_EQ ((size_t) e.size, onDisk.getSize());
        EXPECT_EQ (0, std::memcmp (onDisk.getData(), e.data, onDisk.getSize()));
    }
}

TEST (EmbeddedResources, EverySampleOpensAtItsChannelsAndRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (auto* row = SampleTable::begin(); row != SampleTable::end(); ++row)
    {
        SCOPED_TRACE (row->code);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (
            std::make_unique<juce::MemoryInputStream> (row->data, (size_t) row->size, false)));
        // createReaderFor returns null when none of the registered formats recognises the bytes;
        // the test stops there rather than dereferencing it.
        ASSERT_NE (nullptr, reader);

        const juce::String code (row->code);
        const bool mono = std::any_of (std::begin (monoCodes), std::end (monoCodes),
                                       [&] (const auto& m) { return code == m.code; });
        EXPECT_EQ (mono ? 1u : 2u, reader->numChannels);
        // Crash alone is expected at 48 kHz; every other code is expected at 44.1 kHz.
        EXPECT_EQ (code == "Crash" ? 48000.0 : 44100.0, reader->sampleRate);
        EXPECT_EQ (16u, reader->bitsPerSample);
        EXPECT_GT (reader->lengthInSamples, 0);
        // Caps the duration: at 44.1 kHz the sample must hold fewer than 176400 frames.
        EXPECT_LT ((double) reader->lengthInSamples / reader->sampleRate, 4.0);

        // The RIFF length covers the whole file.
        EXPECT_EQ ((juce::uint32) row->size - 8, juce::ByteOrder::littleEndianInt (row->data + 4));
    }
}

// Reads the picture from its embedded array, so it passes or fails independently of the file on
// disk.
TEST (EmbeddedResources, BackgroundPictureDecodesAt720By480)
{
    auto image = juce::ImageFileFormat::loadFrom (Images::resource_Images_sambabackpan_png,
                                                  (size_t) Images::resource_Images_sambabackpan_pngSize);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (720, image.getWidth());
    EXPECT_EQ (480, image.getHeight());
}
