/*
 * Tests that each track's sound follows its instrument code: a known code points the track at its
 * embedded sample, while an unknown or unreadable one keeps the previous sample bytes, and the
 * sound answers only the track's note. Playback checks render one full-velocity note and measure
 * the result by its last non-zero sample, which moves with the pitch ratio and with the device
 * rate against the recorded rate. Helpers decode an embedded sample straight from the sample table
 * for comparison, and read the process's peak resident memory to show that a note far outside the
 * MIDI range allocates nothing large.
 */
#include "ExpectedTables.h"
#include "TestSupport.h"

#include "Images.h"
#include "engine/SampleTable.h"

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
 #include <psapi.h>
#else
 #include <sys/resource.h>
#endif

#include <cmath>
#include <limits>

namespace
{
// Reads an embedded sample through the framework's basic formats, with no processor involved; an
// unknown code, or bytes no format reads, gives an empty buffer, and the recorded rate is reported
// only when a pointer is given.
juce::AudioBuffer<float> decode (const char* code, double* sampleRate = nullptr)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const auto* row = SampleTable::find (code);
    if (row == nullptr)
        return {};

    // The stream wraps the table's bytes without copying them, so the row must outlive the reader,
    // which it does as static data.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (
        std::make_unique<juce::MemoryInputStream> (row->data, (size_t) row->size, false)));
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> samples ((int) reader->numChannels, (int) reader->lengthInSamples);
    // Reads the whole length, from the reader's first sample into the buffer's first sample.
    reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;
    return samples;
}

// Scans backwards from the end, checking every channel, so the first non-zero sample found marks
// where the sound stops; an empty or silent buffer gives -1. A 1000-sample buffer whose sound
// stops at index 799 returns 799.
int lastSoundingIndex (const juce::AudioBuffer<float>& buffer)
{
    for (int i = buffer.getNumSamples(); --i >= 0;)
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            if (buffer.getSample (c, i) != 0.0f)
                return i;

    return -1;
}

// The peak, not current, usage: a rise between two readings means the work in between touched that
// much more memory at some point, even if it was freed again.
long peakResidentKilobytes()
{
   #if JUCE_WINDOWS
    PROCESS_MEMORY_COUNTERS counters {};
    K32GetProcessMemoryInfo (GetCurrentProcess(), &counters, sizeof (counters));
    return (long) (counters.PeakWorkingSetSize / 1024);
   #else
    // On this branch ru_maxrss is returned unchanged.
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
   #endif
}

class TrackSoundsTest : public ProcessorTest
{
protected:
    // Tracks are numbered from 1 here, so track 2 writes instCode[1]; trackPlay applies the code.
    void useCode (int track, const juce::String& code)
    {
        processor->instCode[track - 1] = code;
        processor->trackPlay();
    }

    // Takes a plain value, such as a pitch in semitones, and converts it into the 0..1 range the
    // host uses; an unknown id fails the test.
    void setParameter (const char* id, float plainValue)
    {
        auto* p = processor->parameters.getParameter (id);
        ASSERT_NE (nullptr, p);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    // One full-velocity note at the start of a block long enough for any sample to end.
    juce::AudioBuffer<float> play (int note, double rate = 44100.0, int numSamples = 1 << 18)
    {
        // The default block of 1 << 18 = 262144 samples is nearly six seconds at 44100 Hz.
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
        return render (midi, numSamples, rate);
    }
};
} // namespace

TEST_F (TrackSoundsTest, EveryCodeSelectsItsEmbeddedSample)
{
    for (const auto& row : Expected::sampleRows)
    {
        SCOPED_TRACE (row.code);
        // Starting each row from the same known sample.
        useCode (2, "Surdo");
        useCode (2, row.code);

        EXPECT_EQ (row.data, processor->sampleData[1]);
        EXPECT_EQ (row.size, processor->sampleSize[1]);
        EXPECT_EQ (juce::String (row.code), processor->instButton[1].getButtonText());
        EXPECT_TRUE (processor->sound[1]->appliesToNote (38));
    }
}

TEST_F (TrackSoundsTest, CodesMatchOnlyWholeAndCaseSensitive)
{
    // Wrong case, added spaces, a truncated code, an empty code and a code that is not in the
    // table must all be refused: only an exact match selects a sample.
    for (const char* code : { "bdrum", "Bdrum ", " Bdrum", "BDRUM", "Bdru", "", "Cajon4" })
    {
        SCOPED_TRACE (juce::String ("'") + code + "'");
        useCode (2, "Surdo");
        auto* soundBefore = processor->sound[1].get();

        useCode (2, code);

        EXPECT_EQ (Images::resource_Images_surdo_wav, processor->sampleData[1]);
        EXPECT_EQ (Images::resource_Images_surdo_wavSize, processor->sampleSize[1]);
        EXPECT_EQ (juce::String (code), processor->instCode[1]);
        EXPECT_EQ (juce::String (code), processor->instButton[1].getButtonText());

        // Rebuilt from the kept sample, still answering the track's note.
        EXPECT_NE (soundBefore, processor->sound[1].get());
        EXPECT_TRUE (processor->sound[1]->appliesToNote (38));
    }
}

TEST_F (TrackSoundsTest, FactoryKitGivesEachTrackItsSampleAndNote)
{
    for (int t = 0; t < MultiOutSynth::numTracks; ++t)
    {
        const auto* row = Expected::sampleRowOf (Expected::factoryCodes[t]);
        const int note = Expected::factoryNotes[t];
        ASSERT_NE (row, nullptr);
        SCOPED_TRACE (row->code);

        EXPECT_EQ (juce::String (row->code), processor->instCode[t]);
        EXPECT_EQ (row->data, processor->sampleData[t]);
        EXPECT_EQ (row->size, processor->sampleSize[t]);
        EXPECT_EQ (note, processor->trackNote[t].get());

        auto& sound = *processor->sound[t];
        EXPECT_EQ (&sound, processor->synth[t].getSound (0).get());
        EXPECT_TRUE (sound.appliesToNote (note));
        // The neighbouring notes show the sound answers exactly one note.
        EXPECT_FALSE (sound.appliesToNote (note - 1));
        EXPECT_FALSE (sound.appliesToNote (note + 1));
        // The lowest and highest MIDI channels both answer, so any channel plays the track.
        EXPECT_TRUE (sound.appliesToChannel (1));
        EXPECT_TRUE (sound.appliesToChannel (16));
    }
}

TEST_F (TrackSoundsTest, PitchOffsetMovesTheRootNoteAwayFromTheTrackNote)
{
    // The sampler plays a root note below the track note faster; a sample
    // that plays faster ends sooner, by exactly the pitch ratio.
    const int recordedLength = lastSoundingIndex (play (36));
    // The tolerance below scales with this length, so a very short sound would make the check
    // meaningless.
    ASSERT_GT (recordedLength, 1000);

    struct Case { int pit; double ratio; };
    // Each ratio is 2 to the power pit/12: pit 6 gives sqrt(2), so a 40000-sample sound ends near
    // 28284.
    for (const auto& c : { Case { 6, std::sqrt (2.0) }, Case { -6, 1.0 / std::sqrt (2.0) }, Case { 3, std::pow (2.0, 0.25) },
                           Case { 0, 1.0 } })
    {
        SCOPED_TRACE ("pit " + juce::String (c.pit));
        setParameter ("pitch1", (float) c.pit);
        ASSERT_EQ (c.pit, processor->params.pit[0].get());

        const int length = lastSoundingIndex (play (36));
        // Two samples plus 0.2 percent: for 40000 recorded samples, about 82 samples either way.
        EXPECT_NEAR (recordedLength / c.ratio, length, 2.0 + recordedLength * 0.002);
        // Only the root note moves; the note the track answers stays 36.
        EXPECT_EQ (36, processor->trackNote[0].get());
    }
}

TEST_F (TrackSoundsTest, SamplesPlayTheirOwnChannelsMonoOnBoth)
{
    // Full track volume, so the expected output differs from the recording only by the pan's half.
    setParameter ("vol1", 1.0f);

    for (const char* code : { "Surdo", "Tamb", "PanL", "HiHat" })
    {
        SCOPED_TRACE (code);
        useCode (1, code);
        const auto recorded = decode (code);
        ASSERT_GT (recorded.getNumSamples(), 0);

        const auto out = play (36);

        // Full velocity, centre pan: half of each recorded channel on each side.
        for (int c = 0; c < 2; ++c)
        {
            // A mono recording feeds both sides from its one channel; a stereo one gives each side
            // its own channel.
            const int source = juce::jmin (c, recorded.getNumChannels() - 1);
            float worst = 0.0f;
            for (int i = 0; i < recorded.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (out.getSample (c, i) - 0.5f * recorded.getSample (source, i)));
            EXPECT_LT (worst, 1e-5f) << "channel " << c;
        }

        // For mono recordings the two sides must be bit-identical, not merely close.
        if (recorded.getNumChannels() == 1)
        {
            for (int i = 0; i < recorded.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << "sample " << i;
        }
    }
}

TEST_F (TrackSoundsTest, CrashSoundsAtItsRecordedPitchOnEveryDeviceRate)
{
    double recordedRate = 0.0;
    const auto recorded = decode ("Crash", &recordedRate);
    // The recording's rate is 48000 Hz, so the 44100 Hz case forces a rate conversion.
    ASSERT_EQ (48000.0, recordedRate);
    const double recordedSeconds = lastSoundingIndex (recorded) / recordedRate;

    useCode (1, "Crash");

    for (double deviceRate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (deviceRate);
        // Compares durations in seconds: a sound recorded as 48000 samples at 48000 Hz must end
        // near sample 44100 when played at 44100 Hz, within one millisecond.
        const double playedSeconds = lastSoundingIndex (play (36, deviceRate)) / deviceRate;
        EXPECT_NEAR (recordedSeconds, playedSeconds, 0.001);
    }
}

TEST_F (TrackSoundsTest, UnreadableBytesKeepThePreviousSound)
{
    static const char text[] = "these bytes are no sound file of any kind";
    struct Case { const char* what; const void* data; int size; };
    // Plain text, a RIFF header cut after its first 12 bytes, and a null pointer with size zero.
    const Case cases[] = {
        { "text", text, (int) sizeof (text) },
        { "RIFF header without chunks", Images::resource_Images_bdrum_wav, 12 },
        { "nothing", nullptr, 0 },
    };

    auto* factorySound = processor->sound[1].get();
    int newNote = 60;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Each case takes a fresh note (61, 62, 63), so a note left over from an earlier case
        // cannot pass for this one.
        processor->kitNote[1] = ++newNote;
        // pendingTrack counts from 1, so 2 targets index 1.
        processor->pendingTrack = 2;
        processor->pendingName = "Junk";
        processor->pendingSampleData = static_cast<const unsigned char*> (c.data);
        processor->pendingSampleSize = c.size;
        processor->loadwave();

        EXPECT_EQ (factorySound, processor->sound[1].get());
        ASSERT_EQ (1, processor->synth[1].getNumSounds());
        EXPECT_EQ (factorySound, processor->synth[1].getSound (0).get());
        EXPECT_TRUE (factorySound->appliesToNote (38));

        // The track already answers the new note, but nothing sounds on it.
        EXPECT_EQ (newNote, processor->trackNote[1].get());
        EXPECT_EQ (juce::String ("Junk"), processor->instButton[1].getButtonText());
        // A short block is enough, since nothing should sound at all.
        EXPECT_EQ (-1, lastSoundingIndex (play (newNote, 44100.0, 4096)));
    }
}

TEST_F (TrackSoundsTest, NoteOutsideTheMidiRangeAnswersNothingAndCostsNothing)
{
    struct Case { int note; int pit; };
    // Notes just and far past either end of the MIDI range, and each int extreme paired with the
    // pitch offset that points back toward the range.
    const Case cases[] = {
        { 128, 0 }, { 200, 0 }, { -1, 0 },
        { std::numeric_limits<int>::max(), -6 },
        { std::numeric_limits<int>::min(), 6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("note " + juce::String (c.note) + ", pit " + juce::String (c.pit));
        const auto peakBefore = peakResidentKilobytes();
        auto* soundBefore = processor->sound[0].get();

        processor->params.pit[0] = c.pit;
        processor->kitNote[0] = c.note;
        // Rebuilds track 1's sound from the note and pitch set above; the new sound object is
        // checked next.
        processor->updateReader1();

        EXPECT_EQ (c.note, processor->trackNote[0].get());
        ASSERT_NE (soundBefore, processor->sound[0].get());
        for (int n = 0; n < 128; ++n)
            EXPECT_FALSE (processor->sound[0]->appliesToNote (n)) << n;

        // A note set with a bit for note 2147483647 alone would take 256 MB.
        EXPECT_LT (peakResidentKilobytes() - peakBefore, 32 * 1024);
    }
}
