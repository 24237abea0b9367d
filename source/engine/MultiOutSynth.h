#pragma once

#include <JuceHeader.h>

#include <array>
#include <functional>

#include "KitStore.h"
#include "TrackRebuildGuard.h"
#include "TrackSynthesiser.h"
#include "parameters/PluginParameters.h"

// The instrument's audio processor: eight sampled drum tracks, each answering
// one MIDI note, with mute, volume, pan and pitch, an effects chain on tracks
// 3 to 6, a master level, the instrument, note, style and user-kit menus, the
// kits with their settings file, and the saved plug-in state.
class MultiOutSynth : public juce::AudioProcessor,
                      public juce::MidiKeyboardState::Listener
{
public:
    static constexpr int numTracks = PluginParameters::numTracks;
    static constexpr int numFxTracks = PluginParameters::numFxTracks;
    static constexpr int firstFxTrack = 3;
    static constexpr int numUserKits = 10;
    static constexpr int voicesPerTrack = 3;

    // What the block's MIDI storage holds without growing: this many short
    // events from the host, plus the auditions the keyboard state adds to
    // them (it keeps those of the last half second, one per click).
    static constexpr int reservedShortEventsPerBlock = 2048;
    static constexpr int reservedAuditionsPerBlock = 128;

    MultiOutSynth();
    ~MultiOutSynth() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;
    bool canAddBus (bool isInput) const override;
    bool canRemoveBus (bool isInput) const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void updateTrackProperties (const TrackProperties& properties) override;

    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;

    //==============================================================================
    // Track sounds
    void trackPlay();
    void loadKitArray();
    void updateReader1();
    void updateReader2();
    void updateReader3();
    void updateReader4();
    void updateReader5();
    void updateReader6();
    void updateReader7();
    void updateReader8();

    // Rebuilds the sound of track `track` (1 to 8), waiting for a rebuild of
    // the same track on the audio thread to finish first.
    void updateReader (int track);

    // Instrument and note menus
    void openButtonClicked (int track);
    void openFileMenu();
    void loadwave();
    void openKeyClicked (int track);
    void openKeyMenu();
    void changenote();

    // Kits and the kit settings file
    void initProperties();
    void factKit();
    void getKits();
    void getKitArray();
    void savingKits();
    // False when the last savingKits or delKitArray stored nothing (all ten
    // slots taken, a text that cannot be stored, a kit file in use, unsafe or
    // unreadable, a write that failed), so the editor can keep the name open.
    // The problem says why in a few words that fit the kit panel; it is empty
    // after a kit operation that worked.
    bool wasLastSaveStored() const noexcept;
    const juce::String& getKitFileProblem() const noexcept;
    void retrievePop();
    void retrieveKit();
    void writeToSett();
    void writePop();
    void deleteKit();
    void delKitArray();

    // The kit settings object's file: <application data>/VelzorTrial/VelzorTrial.settings.
    juce::File getKitSettingsFile();

    //==============================================================================
    // Per-track arrays are indexed by track number - 1; user-kit slots 0 to 9.
    RelaxedAtomic<int> trackNote[numTracks];
    int pendingNote = 0;
    const int defaultNote[numTracks] { 36, 38, 40, 41, 43, 45, 47, 48 };
    int appliedPitch[numTracks] {};
    juce::Label kitNameLabel { {}, {} };
    juce::Label trackNameLabel { {}, {} };
    const unsigned char* pendingSampleData = nullptr;
    int pendingSampleSize = 0;
    int pendingTrack = 1;
    int pendingNoteTrack = 1;
    const unsigned char* sampleData[numTracks] {};
    int sampleSize[numTracks] {};
    juce::String instCode[numTracks];
    int kitNote[numTracks] {};
    juce::String userKitInst[numUserKits][numTracks];
    int userKitNote[numUserKits][numTracks] {};
    juce::String pendingName;
    juce::TextButton instButton[numTracks];
    juce::String userKitName[numUserKits];
    juce::TextEditor kitNameEditor { {}, 0 };
    juce::PopupMenu instrumentMenu, bassDrumsMenu, snaresMenu, hatsMenu, woodMenu, shellsMenu, extensionsMenu;
    juce::PopupMenu noteMenu;
    juce::PopupMenu styleMenu;
    juce::PopupMenu userKitMenu;
    int selectedUserKit = 0;
    juce::MidiKeyboardState keyboardState;
    juce::AudioProcessorValueTreeState parameters;
    juce::UndoManager undoManager;
    PluginParameters params;
    juce::AudioBuffer<float> workBuffer;
    juce::ApplicationProperties settings;
    juce::IIRFilter filters[16];
    juce::Reverb reverbs[numFxTracks];
    juce::Reverb::Parameters reverbParams;
    juce::AudioFormatManager formatManager;
    TrackSynthesiser synth[numTracks];
    juce::ReferenceCountedObjectPtr<juce::SynthesiserSound> sound[numTracks];

    // Every operation that shows a menu shows it through this, so that the
    // choice can be made without a screen; returns the chosen id, 0 when
    // dismissed.
    std::function<int (juce::PopupMenu&)> showMenu;

private:
    // Rebuilds track `index`'s sound; the caller holds the track's guard.
    void rebuildTrack (int index);
    // The audio thread's rebuild: skipped, and false, while the track is busy.
    bool tryRebuildTrack (int index);

    void rewriteNoteOn (juce::MidiMessage& message);
    // Renders one track into the work buffer, runs its effects, pans it and adds it to the output.
    void renderAndMixTrack (int index, const juce::MidiBuffer& midi, juce::AudioBuffer<float>& output, int numSamples);

    // Reloads the stored kits and shows the user-kit menu; true when a slot was chosen.
    bool chooseUserKit();

    // The kit keys in memory: the settings object's, once it is open.
    juce::PropertySet& kitKeys();
    int storedKitCount();
    void installFactoryCodes();

    // Every kit operation reads the kit file afresh under the store's lock,
    // and one that changes it writes it, whole or not at all, before it
    // returns, so that instances never write over each other's kits. False
    // when the file could not be read; the kits in memory then stay as they
    // were, and kitFileState says why.
    bool reloadKitFile();
    // Reloads every slot for a change made under the held lock; false, with
    // the problem said, when the lock or a readable file is not to be had.
    bool reloadForChange (const KitStore::Lock& lock);
    // Writes the change made in memory; the operation counts as stored only
    // when the whole file reached the disk, and otherwise says why.
    void storeKitChange (const KitStore::Lock& lock);

    std::array<TrackRebuildGuard, numTracks> rebuildGuards;
    bool lastSaveStored = false;
    juce::String kitFileProblem;
    KitStore kitStore;
    KitStore::Problem kitFileState = KitStore::Problem::none;

    // The framework reads the kit file when it opens its settings object, so
    // that happens only once the store has checked the file under its lock;
    // until then the kits in memory are these: none.
    bool kitSettingsOpen = false;
    juce::PropertySet noKitKeys { false };

    // The block's MIDI is copied into storage of our own, reserved in
    // prepareToPlay, before anything is added to it or rewritten: the host's
    // buffer may have no room to spare, and growing it would allocate on the
    // audio thread. Only short messages (three bytes at most) are copied:
    // every reader of the block builds a message object for each event, that
    // of a long one (system exclusive) allocates, and no track uses any
    // message longer than three bytes.
    juce::MidiBuffer incomingMidi, rewrittenMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiOutSynth)
};
