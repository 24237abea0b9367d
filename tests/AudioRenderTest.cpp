/*
 * Renders blocks from the fixture's MultiOutSynth and checks the sound and voices that come out
 * against the parameter mirrors the test writes directly. The helpers form a small measuring kit:
 * fullLevel takes a track's level at velocity 127 and full volume, heardVelocity turns a later
 * peak back into the velocity byte against it, soundingLength times a note across blocks so
 * pitches compare by length, and voicesOf counts the track's voices. Every case that plays notes
 * calls silence afterwards, so the next block hears only the notes it starts. The reverb and rate
 * cases call startAfresh so each begins with no tail carried over.
 */
#include "TestSupport.h"

#include "engine/MenuTables.h"

#include <cmath>
#include <optional>
#include <vector>

namespace
{
// The rate every test prepares at unless startAfresh is given another; the device-rate test sets
// it against 48000.
constexpr double deviceRate = 44100.0;
// Every rendered block holds 4096 samples, and soundingLength counts in these units: its 64 blocks
// are 262144 samples, about 5.9 seconds at 44100.
constexpr int blockSize = 4096;

// Each message sits at sample 0, so all of them act at the start of the block.
juce::MidiBuffer events (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer midi;
    for (const auto& message : messages)
        midi.addEvent (message, 0);
    return midi;
}

// MIDI channel 1; the velocity is a byte, and 0 makes the message a note-off, which one case
// relies on.
juce::MidiMessage noteOn (int note, int velocity)
{
    return juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity);
}

// The largest absolute sample of the whole block on one channel.
float peak (const juce::AudioBuffer<float>& buffer, int channel)
{
    return buffer.getMagnitude (channel, 0, buffer.getNumSamples());
}

// Walks every channel and sample of a, so b needs at least as many. With gainOfB 1.5, a block
// exactly 1.5 times b gives 0, which the master-level test demands to the bit.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, float gainOfB = 1.0f)
{
    float largest = 0.0f;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (channel, i) - gainOfB * b.getSample (channel, i)));
    return largest;
}

// 2 to the power semitones / 12: 3 gives about 1.189, so a 10000-sample note lasts about 8409
// samples.
float pitchRatio (int semitones)
{
    return std::pow (2.0f, (float) semitones / 12.0f);
}
} // namespace

// A processor prepared once, as the wrapper does: preparing again would clear
// track 3's reverb, whose tail some cases follow across blocks.
class AudioRenderTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        prepare (*processor, deviceRate);
    }

    static void prepare (MultiOutSynth& p, double rate) { p.prepareToPlay (rate, blockSize); }

    // Restarts and prepares again, which drops any reverb tail; a rate other than 44100 can be
    // given.
    void startAfresh (double rate = deviceRate)
    {
        restart();
        prepare (*processor, rate);
    }

    // The MIDI is taken by value, so the caller's buffer keeps its events; soundingLength clears
    // its own to send the note once.
    juce::AudioBuffer<float> block (juce::MidiBuffer midi = {}, int numChannels = 2)
    {
        juce::AudioBuffer<float> out (numChannels, blockSize);
        processor->processBlock (out, midi);
        return out;
    }

    // Returns only the first block of the note.
    juce::AudioBuffer<float> play (int note, int velocity) { return block (events ({ noteOn (note, velocity) })); }

    // Cuts every voice, so the next block hears only the notes it starts.
    void silence()
    {
        for (auto& trackSynth : processor->synth)
            trackSynth.allNotesOff (0, false);
    }

    // Tracks are counted from 1 here, trackNote from 0.
    int noteOf (int track) const { return processor->trackNote[track - 1]; }

    // The level of `track` on `channel` at velocity 127 and full volume. The
    // sampler's gain is velocity / 127, so a level against this one reads
    // back the velocity byte the rewrite gave the note.
    float fullLevel (int track, int channel)
    {
        // The volume is set to 1 and restored afterwards, so the level is unscaled and a case's
        // own or starting volume survives the call; silencing on both sides keeps earlier voices
        // and this note out of the case's block.
        auto& volume = processor->params.vol[track - 1];
        const float kept = volume;
        volume = 1.0f;
        silence();
        const float level = peak (play (noteOf (track), 127), channel);
        silence();
        volume = kept;
        return level;
    }

    // A level 80/127 of full reads back as velocity 80.
    static float heardVelocity (float level, float full) { return 127.0f * level / full; }

    // How long a note of `track` sounds: the sampler reads its sample faster
    // by the pitch ratio, so lengths compare pitches.
    int soundingLength (int track)
    {
        silence();
        auto midi = events ({ noteOn (noteOf (track), 127) });
        // One past the last non-zero sample on channel 0, counted from the note-on; it stays 0 if
        // the note never sounds.
        int end = 0;

        for (int b = 0; b < 64; ++b)
        {
            const auto out = block (midi);
            midi.clear();

            for (int i = 0; i < blockSize; ++i)
                if (out.getSample (0, i) != 0.0f)
                    end = b * blockSize + i + 1;

            // Stops at the first block with no sound after the note has sounded. A note ending at
            // sample 5000 gives end 5001 in block 1; block 2 starts at 8192, which is past 5001,
            // so the loop stops.
            if (end > 0 && end <= b * blockSize)
                break;
        }

        return end;
    }

    struct VoiceCount
    {
        int active = 0, released = 0;
    };

    // A voice released but still sounding counts in both fields.
    VoiceCount voicesOf (int track)
    {
        VoiceCount count;
        auto& trackSynth = processor->synth[track - 1];
        for (int v = 0; v < trackSynth.getNumVoices(); ++v)
        {
            const auto* voice = trackSynth.getVoice (v);
            count.active += voice->isVoiceActive() ? 1 : 0;
            count.released += voice->isPlayingButReleased() ? 1 : 0;
        }
        return count;
    }

    // Gives the menu the note's id (the note less MenuTables::noteIdOffset) as its answer, then
    // calls openKeyClicked for the track, which the tests check by reading trackNote.
    void chooseNote (int track, int note)
    {
        menus.results = { note - MenuTables::noteIdOffset };
        processor->openKeyClicked (track);
    }
};

//==============================================================================
TEST_F (AudioRenderTest, NoteOnVelocityIsScaledByTheTrackVolumeAndTruncated)
{
    struct Case
    {
        const char* what;
        int track;
        std::optional<float> volume;   // none: as the processor starts
        int velocity;                  // 0: an audition from the keyboard state (25)
        float heard;
    };

    // Velocity times volume, truncated: 100 at 0.8 gives 80, 127 at 0.8 gives 101.6 and so 101,
    // the audition's 25 at 0.8 gives 20, and 100 just below 0.8 gives 79.
    const Case cases[] = {
        { "100 at 0.8", 1, 0.8f, 100, 80.0f },
        { "127 at 0.8 (101.6 truncated)", 4, 0.8f, 127, 101.0f },
        { "audition at 0.8", 6, 0.8f, 0, 20.0f },
        { "volume 0 turns the note-on into a note-off", 8, 0.0f, 100, 0.0f },
        // The start volume is the tree's 0.01 step nearest 0.8, just below it.
        { "100 at the start volume", 2, std::nullopt, 100, 79.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Taken before the case's volume is written; fullLevel restores the starting volume, which
        // the case without a volume keeps.
        const float full = fullLevel (c.track, 0);
        ASSERT_GT (full, 0.0f);

        if (c.volume)
            processor->params.vol[c.track - 1] = *c.volume;

        juce::AudioBuffer<float> out;
        if (c.velocity == 0)
        {
            // An audition through the keyboard state instead of a MIDI event; the empty-MIDI block
            // picks it up.
            processor->keyboardState.noteOn (1, noteOf (c.track), 0.2f);
            out = block();
        }
        else
        {
            out = play (noteOf (c.track), c.velocity);
        }

        // The 0.01 tolerance lets only whole bytes through: 101.6 would miss 101 by 0.6.
        EXPECT_NEAR (heardVelocity (peak (out, 0), full), c.heard, 0.01f);
        silence();
    }
}

TEST_F (AudioRenderTest, TwoTracksOnOneNoteShareTheRewrittenVelocity)
{
    struct Case
    {
        const char* what;
        bool lowerMuted, upperMuted;
        float lowerHeard, upperHeard;
    };

    // Track 1 at volume 0.8 and track 2 at 0.5 both answer note 36; a note-on of 100.
    const Case cases[] = {
        { "both unmuted: scaled by each in turn", false, false, 40.0f, 40.0f },
        { "upper muted: both keep the lower's velocity", false, true, 80.0f, 80.0f },
        { "lower muted: velocity 0 for both", true, false, 0.0f, 0.0f },
    };

    // Moves track 2 onto track 1's note 36, so one note-on reaches both tracks.
    chooseNote (2, 36);
    ASSERT_EQ (noteOf (2), 36);

    // Track 1 alone on the left, track 2 alone on the right; both at full
    // volume, so a note of 127 reaches each unscaled.
    processor->params.pann[0] = 0.0f;
    processor->params.pann[1] = 1.0f;
    processor->params.vol[0] = 1.0f;
    processor->params.vol[1] = 1.0f;
    const float fullLeft = fullLevel (1, 0);
    const float fullRight = fullLevel (2, 1);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor->params.vol[0] = 0.8f;
        processor->params.vol[1] = 0.5f;
        processor->params.ismu[0] = c.lowerMuted;
        processor->params.ismu[1] = c.upperMuted;

        // One message serves both tracks and is rewritten in turn: 100 times 0.8 is 80, then times
        // 0.5 is 40, and both channels hear the last byte.
        const auto out = play (36, 100);
        EXPECT_NEAR (heardVelocity (peak (out, 0), fullLeft), c.lowerHeard, 0.01f);
        EXPECT_NEAR (heardVelocity (peak (out, 1), fullRight), c.upperHeard, 0.01f);
        silence();
    }
}

TEST_F (AudioRenderTest, MutedTrackReleasesTheVoiceStillSoundingItsNote)
{
    play (noteOf (1), 100);
    ASSERT_EQ (voicesOf (1).active, 1);

    processor->params.ismu[0] = true;
    // The second note-on arrives while muted; the expected counts show the sounding voice released
    // and no new one started.
    play (noteOf (1), 100);

    EXPECT_EQ (voicesOf (1).active, 1);
    EXPECT_EQ (voicesOf (1).released, 1);
}

TEST_F (AudioRenderTest, MessagesThatAreNoTrackNoteOnPassUnchanged)
{
    struct Case
    {
        const char* what;
        std::vector<juce::MidiMessage> messages;
        int released;
    };

    const int note = noteOf (1);
    const Case cases[] = {
        { "note-on of velocity 0 is a note-off", { noteOn (note, 0) }, 1 },
        { "note-off", { juce::MidiMessage::noteOff (1, note) }, 1 },
        { "sustain pedal holds the note past its note-off",
          { juce::MidiMessage::controllerEvent (1, 64, 127), juce::MidiMessage::noteOff (1, note) }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts its own voice at velocity 100 before sending its messages.
        play (note, 100);

        juce::MidiBuffer midi;
        for (const auto& message : c.messages)
            midi.addEvent (message, 0);
        block (midi);

        EXPECT_EQ (voicesOf (1).active, 1);
        EXPECT_EQ (voicesOf (1).released, c.released);

        // Lifts the pedal and cuts the voice, so the next case starts with neither held.
        block (events ({ juce::MidiMessage::controllerEvent (1, 64, 0) }));
        silence();
    }
}

TEST_F (AudioRenderTest, NoteOfNoTrackSoundsNothing)
{
    // Note 60 belongs to no track here, as the zero voice counts confirm.
    const auto out = play (60, 127);

    EXPECT_EQ (peak (out, 0), 0.0f);
    EXPECT_EQ (peak (out, 1), 0.0f);
    for (int track = 1; track <= MultiOutSynth::numTracks; ++track)
        EXPECT_EQ (voicesOf (track).active, 0) << "track " << track;
}

//==============================================================================
TEST_F (AudioRenderTest, PanSplitsAMonoTrackBetweenTheTwoChannels)
{
    struct Case
    {
        float pan, left, right;   // shares of the unpanned level
    };

    const Case cases[] = { { 0.0f, 1.0f, 0.0f }, { 0.5f, 0.5f, 0.5f }, { 1.0f, 0.0f, 1.0f } };

    processor->params.pann[0] = 0.0f;
    // Taken at pan 0, where the left channel carries the whole level, so the shares are measured
    // against it.
    const float whole = fullLevel (1, 0);
    // Matches fullLevel's full volume, so a 127 note compares with the measured whole.
    processor->params.vol[0] = 1.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pan);
        processor->params.pann[0] = c.pan;

        const auto out = play (noteOf (1), 127);
        EXPECT_FLOAT_EQ (peak (out, 0) / whole, c.left);
        EXPECT_FLOAT_EQ (peak (out, 1) / whole, c.right);
        silence();
    }
}

TEST_F (AudioRenderTest, MasterLevelScalesTheMixWithoutLimiting)
{
    const auto reference = play (noteOf (1), 127);
    silence();

    // 1.5 shows nothing is limited above 1; 0 shows the mix goes fully silent.
    for (const float level : { 1.5f, 0.0f })
    {
        SCOPED_TRACE (level);
        processor->params.level = level;

        const auto out = play (noteOf (1), 127);
        EXPECT_EQ (largestDifference (out, reference, level), 0.0f);
        silence();
    }
}

TEST_F (AudioRenderTest, OnlyTheFirstTwoChannelsCarryTheMixWhateverTheBufferHeld)
{
    for (const bool withNote : { false, true })
    {
        SCOPED_TRACE (withNote ? "a note" : "no note");
        juce::AudioBuffer<float> out (4, blockSize);
        // The 0.5 prefill would show any channel left untouched: channels 2 and 3 must come back
        // as zeros, and 0 and 1 as zeros without a note.
        for (int channel = 0; channel < 4; ++channel)
            juce::FloatVectorOperations::fill (out.getWritePointer (channel), 0.5f, blockSize);

        auto midi = withNote ? events ({ noteOn (noteOf (1), 127) }) : juce::MidiBuffer();
        processor->processBlock (out, midi);

        EXPECT_EQ (peak (out, 0) > 0.0f, withNote);
        EXPECT_EQ (peak (out, 1) > 0.0f, withNote);
        EXPECT_EQ (peak (out, 2), 0.0f);
        EXPECT_EQ (peak (out, 3), 0.0f);
        silence();
    }
}

TEST_F (AudioRenderTest, ProcessorEmitsNoMidi)
{
    processor->keyboardState.noteOn (1, noteOf (2), 0.2f);
    auto midi = events ({ noteOn (noteOf (1), 100), juce::MidiMessage::noteOff (1, 60),
                          juce::MidiMessage::controllerEvent (1, 7, 100), juce::MidiMessage::pitchWheel (1, 9000) });

    juce::AudioBuffer<float> out (2, blockSize);
    processor->processBlock (out, midi);

    // processBlock leaves the buffer empty even with an audition and unrelated messages in it.
    EXPECT_TRUE (midi.isEmpty());
}

//==============================================================================
TEST_F (AudioRenderTest, EffectsRunOnlyOnTracks3To6WithTheTrackSwitchOn)
{
    struct Case
    {
        int track;
        bool trackSwitch;
        bool processed;
    };

    const Case cases[] = {
        { 1, true, false }, { 2, true, false }, { 7, true, false }, { 8, true, false },
        { 3, true, true },  { 4, true, true },  { 5, true, true },  { 6, true, true },
        { 3, false, false }, { 4, false, false }, { 5, false, false }, { 6, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("track " + std::to_string (c.track) + (c.trackSwitch ? " switched on" : " switched off"));
        // A fresh start per case, so no tail from the previous case reaches the dry or processed
        // block.
        startAfresh();
        auto& params = processor->params;

        // Rendered before this case sets any switch or amount.
        const auto dry = play (noteOf (c.track), 127);
        silence();

        // Every other switch on, every stage on.
        switchWholeEffectsChainOn (params);
        // Every slot is switched on except the one whose fx + firstFxTrack equals the case's
        // track, which takes the case's trackSwitch.
        for (int fx = 0; fx < MultiOutSynth::numFxTracks; ++fx)
            params.eff[fx] = fx + MultiOutSynth::firstFxTrack != c.track || c.trackSwitch;
        params.high = 2000.0f;
        params.notch = 3000.0f;
        params.rev = 0.3f;

        const auto out = play (noteOf (c.track), 127);
        if (c.processed)
            EXPECT_GT (largestDifference (out, dry), 1.0e-3f);
        else
            EXPECT_EQ (largestDifference (out, dry), 0.0f);
    }
}

TEST_F (AudioRenderTest, SwitchedOffReverbKeepsItsTailForWhenItRunsAgain)
{
    struct Case
    {
        const char* what;
        RelaxedAtomic<bool>& (*switchOf) (PluginParameters&);
    };

    const Case cases[] = {
        { "track switch", [] (PluginParameters& p) -> RelaxedAtomic<bool>& { return p.eff[0]; } },
        { "reverb switch", [] (PluginParameters& p) -> RelaxedAtomic<bool>& { return p.isRev; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startAfresh();
        auto& params = processor->params;
        params.eff[0] = true;
        params.isRev = true;
        params.rev = 0.3f;

        // Track 3 through the reverb; silencing then leaves only the tail to sound.
        play (noteOf (3), 127);
        silence();

        auto& stageSwitch = c.switchOf (params);
        stageSwitch = false;
        // With either switch off the block must be silent, yet the next block with it on still
        // carries the tail, so the tail is held rather than cleared.
        const auto paused = block();
        stageSwitch = true;
        const auto resumed = block();

        EXPECT_EQ (peak (paused, 0), 0.0f);
        EXPECT_GT (peak (resumed, 0), 1.0e-3f);
    }
}

TEST_F (AudioRenderTest, OnlyTrack3ReverbFollowsTheDeviceRate)
{
    struct Case
    {
        double rate;
        bool reverb;
        bool tracksAlike;
    };

    // Tracks 3 and 4 play the same sample through the same filter Q, so only
    // their reverbs can tell them apart.
    const Case cases[] = { { 44100.0, true, true }, { 48000.0, false, true }, { 48000.0, true, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.rate) + (c.reverb ? " with reverb" : " without reverb"));
        startAfresh (c.rate);

        // A second processor with track 4 given track 3's instrument and prepared at the same
        // rate, so only the two tracks' reverbs can differ.
        MultiOutSynth other;
        other.instCode[3] = processor->instCode[2];
        other.trackPlay();
        prepare (other, c.rate);

        MultiOutSynth* const processors[2] = { processor.get(), &other };
        const int tracks[2] = { 3, 4 };
        std::vector<juce::AudioBuffer<float>> outputs;

        for (int k = 0; k < 2; ++k)
        {
            auto& params = processors[k]->params;
            params.eff[tracks[k] - MultiOutSynth::firstFxTrack] = true;
            params.isRev = c.reverb;
            params.rev = 0.3f;

            // The note and a stretch of its tail, block after block.
            constexpr int numBlocks = 4;
            // Four blocks, 16384 samples of note and tail.
            auto& output = outputs.emplace_back (2, numBlocks * blockSize);
            // processBlock empties the buffer, so the note-on reaches only the first block.
            auto midi = events ({ noteOn (processors[k]->trackNote[tracks[k] - 1], 127) });
            juce::AudioBuffer<float> out (2, blockSize);

            for (int b = 0; b < numBlocks; ++b)
            {
                processors[k]->processBlock (out, midi);
                for (int channel = 0; channel < 2; ++channel)
                    output.copyFrom (channel, b * blockSize, out, channel, 0, blockSize);
            }
        }

        if (c.tracksAlike)
            EXPECT_EQ (largestDifference (outputs[0], outputs[1]), 0.0f);
        else
            EXPECT_GT (largestDifference (outputs[0], outputs[1]), 1.0e-4f);
        // Keeps the equal cases from passing on two silent outputs.
        EXPECT_GT (peak (outputs[0], 0), 0.0f);
    }
}

//==============================================================================
TEST_F (AudioRenderTest, PitchChangeRebuildsTheTrackAtItsNextNoteOnce)
{
    const int unpitched = soundingLength (2);
    const auto* before = processor->sound[1].get();

    // Setting the pitch alone leaves the sound as it was; the rebuild waits for a note.
    processor->params.pit[1] = 3;
    EXPECT_EQ (processor->sound[1].get(), before);

    const int pitched = soundingLength (2);
    const auto* rebuilt = processor->sound[1].get();
    EXPECT_NE (rebuilt, before);
    EXPECT_EQ (processor->appliedPitch[1], 3);
    EXPECT_NEAR ((float) unpitched / (float) pitched, pitchRatio (3), 0.01f);

    // A third note at the same pitch keeps the rebuilt sound, so the rebuild happens once.
    soundingLength (2);
    EXPECT_EQ (processor->sound[1].get(), rebuilt);
}

TEST_F (AudioRenderTest, NoteChosenAfterAPitchChangeKeepsThatPitchWhenThePitchReturns)
{
    const int unpitched = soundingLength (2);

    processor->params.pit[1] = 2;
    soundingLength (2);
    ASSERT_EQ (processor->appliedPitch[1], 2);

    // The note menu rebuilds the track with the pitch of the moment.
    processor->params.pit[1] = 5;
    // The menu is used while pit holds 5, so the chosen sound is built at 5 semitones.
    chooseNote (2, 60);
    ASSERT_EQ (noteOf (2), 60);
    const auto* chosen = processor->sound[1].get();

    processor->params.pit[1] = 2;
    // Returning pit to 2 brings no rebuild here, and the length still matches 5 semitones.
    const int length = soundingLength (2);

    EXPECT_EQ (processor->sound[1].get(), chosen);
    EXPECT_NEAR ((float) unpitched / (float) length, pitchRatio (5), 0.01f);
}

TEST_F (AudioRenderTest, PitchOfAMutedTrackArrivesAtItsFirstNoteAfterUnmuting)
{
    const int unpitched = soundingLength (2);
    const auto* before = processor->sound[1].get();

    processor->params.ismu[1] = true;
    processor->params.pit[1] = -4;
    // The note sent while muted neither rebuilds the sound nor moves appliedPitch off 0.
    play (noteOf (2), 127);
    EXPECT_EQ (processor->sound[1].get(), before);
    EXPECT_EQ (processor->appliedPitch[1], 0);

    processor->params.ismu[1] = false;
    const int length = soundingLength (2);

    EXPECT_NE (processor->sound[1].get(), before);
    EXPECT_EQ (processor->appliedPitch[1], -4);
    // -4 semitones gives a ratio of about 0.794, so the note lasts about 1.26 times its unpitched
    // length.
    EXPECT_NEAR ((float) unpitched / (float) length, pitchRatio (-4), 0.01f);
}
