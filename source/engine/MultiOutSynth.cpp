#include "MultiOutSynth.h"

#include "InputSafety.h"
#include "KitFileFormat.h"
#include "MenuTables.h"
#include "SampleTable.h"
#include "editor/PluginEditor.h"

#include <cmath>

namespace
{
const char* const factoryCodes[MultiOutSynth::numTracks] = { "Surdo", "Bdrum", "Tamb", "PanL", "PanHi", "Shaker", "Cuica1", "Cuica2" };
const char* const factoryKitName = "Samba Lento";

// The tracks render in this order (indices of tracks 3, 4, 5, 6, 1, 2, 7, 8).
constexpr int renderOrder[] = { 2, 3, 4, 5, 0, 1, 6, 7 };

// Notes and controllers, all that a track answers, take three bytes at most.
constexpr int shortMessageBytes = 3;

// The effects chain's filter coefficients are always computed for this rate.
constexpr double filterDesignRate = 44100.0;

int showSynchronously (juce::PopupMenu& menu)
{
    // An empty menu has nothing to choose; the framework's modal loop would only flash.
    if (menu.getNumItems() == 0)
        return 0;

    return menu.show();
}

} // namespace

//==============================================================================
MultiOutSynth::MultiOutSynth()
    : AudioProcessor (BusesProperties().withOutput ("Output #1", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, &undoManager),
      params (parameters),
      showMenu (showSynchronously)
{
    params.createAllParameters();
    parameters.state = juce::ValueTree (juce::Identifier ("VelzorTrial"));
    formatManager.registerBasicFormats();
    keyboardState.addListener (this);

    reverbParams.dryLevel = 0.7f;
    reverbParams.roomSize = 0.8f;
    reverbParams.damping = 1.0f;

    // Menus: the six instrument submenus, the instrument menu, styles, notes.
    juce::PopupMenu* submenus[MenuTables::numGroups] = { &bassDrumsMenu, &snaresMenu, &hatsMenu, &woodMenu, &shellsMenu, &extensionsMenu };
    for (int g = 0; g < MenuTables::numGroups; ++g)
    {
        const auto& group = MenuTables::group ((MenuTables::GroupIndex) g);
        for (int i = 0; i < group.numItems; ++i)
            submenus[g]->addItem (group.items[i].id, group.items[i].label);
    }

    for (auto g : { MenuTables::bassDrums, MenuTables::snares, MenuTables::hats, MenuTables::shells, MenuTables::wood, MenuTables::extensions })
        instrumentMenu.addSubMenu (MenuTables::group (g).title, *submenus[g]);
    instrumentMenu.addColouredItem (MenuTables::loadCustomId, "Load Custom", juce::Colours::orange);

    for (int i = 0; i < MenuTables::numStyles; ++i)
        styleMenu.addItem (i + 1, MenuTables::styleName (i));

    noteMenu.addColouredItem (MenuTables::defaultNoteId, "Default", juce::Colours::orange);
    for (int id = MenuTables::firstNoteId; id <= MenuTables::lastNoteId; ++id)
        noteMenu.addItem (id, MenuTables::noteLabel (id + MenuTables::noteIdOffset));

    initProperties();

    // The factory kit.
    installFactoryCodes();
    kitNameLabel.setText (factoryKitName, juce::sendNotification);
    for (int t = 0; t < numTracks; ++t)
        kitNote[t] = defaultNote[t];
    for (auto& row : userKitNote)
        std::copy (std::begin (defaultNote), std::end (defaultNote), std::begin (row));

    trackPlay();

    for (auto& trackSynth : synth)
        for (int v = 0; v < voicesPerTrack; ++v)
            trackSynth.addVoice (new juce::SamplerVoice());
}

MultiOutSynth::~MultiOutSynth() = default;

//==============================================================================
const juce::String MultiOutSynth::getName() const { return "Multi Out Synth PlugIn"; }

void MultiOutSynth::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    for (auto& trackSynth : synth)
        trackSynth.setCurrentPlaybackSampleRate (sampleRate);

    // Only track 3's reverb follows the device; the others stay at the 44.1 kHz they start with.
    if (sampleRate > 0.0)
        reverbs[0].setSampleRate (sampleRate);

    workBuffer.setSize (2, juce::jmax (0, maximumExpectedSamplesPerBlock));

    // Room for 2,048 short events from the host plus 128 auditions without
    // growing (19,584 bytes): the buffers store each event as its sample
    // position, its size and its bytes, 4 + 2 + 3 bytes for a short message.
    constexpr size_t bytesPerShortEvent = sizeof (juce::int32) + sizeof (juce::uint16) + (size_t) shortMessageBytes;
    constexpr size_t reservedBytes = (size_t) (reservedShortEventsPerBlock + reservedAuditionsPerBlock) * bytesPerShortEvent;
    incomingMidi.ensureSize (reservedBytes);
    rewrittenMidi.ensureSize (reservedBytes);
}

void MultiOutSynth::releaseResources() {}

bool MultiOutSynth::canAddBus (bool isInput) const
{
    return ! isInput && getBusCount (false) < 16;
}

bool MultiOutSynth::canRemoveBus (bool isInput) const
{
    return ! isInput && getBusCount (false) > 1;
}

double MultiOutSynth::getTailLengthSeconds() const { return 0.0; }
bool MultiOutSynth::acceptsMidi() const { return false; }
bool MultiOutSynth::producesMidi() const { return false; }

juce::AudioProcessorEditor* MultiOutSynth::createEditor()
{
    return new HalvaneAudioProcessorEditor (*this);
}

bool MultiOutSynth::hasEditor() const { return true; }
int MultiOutSynth::getNumPrograms() { return 1; }
int MultiOutSynth::getCurrentProgram() { return 0; }
void MultiOutSynth::setCurrentProgram (int) {}
const juce::String MultiOutSynth::getProgramName (int) { return {}; }
void MultiOutSynth::changeProgramName (int, const juce::String&) {}

void MultiOutSynth::updateTrackProperties (const TrackProperties& properties)
{
    trackNameLabel.setText (properties.name, juce::sendNotification);
}

void MultiOutSynth::handleNoteOn (juce::MidiKeyboardState*, int, int, float) {}
void MultiOutSynth::handleNoteOff (juce::MidiKeyboardState*, int, int, float) {}

//==============================================================================
// Track sounds

void MultiOutSynth::trackPlay()
{
    for (int t = 0; t < numTracks; ++t)
    {
        if (const auto* row = SampleTable::find (instCode[t]))
        {
            TrackRebuildGuard::Scoped guard (rebuildGuards[(size_t) t]);
            sampleData[t] = row->data;
            sampleSize[t] = row->size;
        }
    }

    loadKitArray();
}

void MultiOutSynth::loadKitArray()
{
    updateReader1();
    updateReader2();
    updateReader3();
    updateReader4();
    updateReader5();
    updateReader6();
    updateReader7();
    updateReader8();

    for (int t = 0; t < numTracks; ++t)
        instButton[t].setButtonText (instCode[t]);
}

void MultiOutSynth::updateReader1() { updateReader (1); }
void MultiOutSynth::updateReader2() { updateReader (2); }
void MultiOutSynth::updateReader3() { updateReader (3); }
void MultiOutSynth::updateReader4() { updateReader (4); }
void MultiOutSynth::updateReader5() { updateReader (5); }
void MultiOutSynth::updateReader6() { updateReader (6); }
void MultiOutSynth::updateReader7() { updateReader (7); }
void MultiOutSynth::updateReader8() { updateReader (8); }

void MultiOutSynth::updateReader (int track)
{
    if (track < 1 || track > numTracks)
        return;

    TrackRebuildGuard::Scoped guard (rebuildGuards[(size_t) track - 1]);
    rebuildTrack (track - 1);
}

bool MultiOutSynth::tryRebuildTrack (int index)
{
    auto& guard = rebuildGuards[(size_t) index];
    if (! guard.tryEnter())
        return false;

    rebuildTrack (index);
    guard.exit();
    return true;
}

void MultiOutSynth::rebuildTrack (int index)
{
    const int note = kitNote[index];
    trackNote[index] = note;

    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (
        std::make_unique<juce::MemoryInputStream> (sampleData[index], (size_t) juce::jmax (0, sampleSize[index]), false)));

    if (reader == nullptr)
        return;

    // A note outside the MIDI range answers nothing; it needs no bit at all.
    juce::BigInteger notes;
    if (juce::isPositiveAndBelow (note, 128))
        notes.setBit (note);

    const auto root = (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                                                       (juce::int64) note - params.pit[index].get());

    auto* newSound = new juce::SamplerSound ("Voice", *reader, notes, root, 0.0, 2.0, 10.0);

    synth[index].removeSound (0);
    sound[index] = newSound;
    synth[index].addSound (newSound);
}

//==============================================================================
// Audio render

void MultiOutSynth::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();

    workBuffer.clear();
    buffer.clear();

    // The wrapper never sends a longer block than it prepared us for; should
    // anything else do so, stay silent rather than write past the work buffer.
    if (numSamples > workBuffer.getNumSamples())
    {
        midiMessages.clear();
        return;
    }

    incomingMidi.clear();
    for (const auto metadata : midiMessages)
        if (metadata.numBytes <= shortMessageBytes)
            incomingMidi.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);

    keyboardState.processNextMidiBuffer (incomingMidi, 0, numSamples, true);

    for (const auto metadata : incomingMidi)
    {
        auto message = metadata.getMessage();
        rewriteNoteOn (message);
        rewrittenMidi.addEvent (message, metadata.samplePosition);
    }

    for (const int index : renderOrder)
        renderAndMixTrack (index, rewrittenMidi, buffer, numSamples);

    rewrittenMidi.clear();
    buffer.applyGain (0, numSamples, params.level);
    midiMessages.clear();
}

void MultiOutSynth::rewriteNoteOn (juce::MidiMessage& message)
{
    if (! message.isNoteOn())
        return;

    const int noteNumber = message.getNoteNumber();
    juce::uint8 velocity = 0; // shared by the eight comparisons of one event

    for (int t = 0; t < numTracks; ++t)
    {
        if (noteNumber != trackNote[t])
            continue;

        if (! params.ismu[t])
        {
            if (params.pit[t] != appliedPitch[t] && tryRebuildTrack (t))
                appliedPitch[t] = params.pit[t];

            velocity = (juce::uint8) (int) ((float) message.getVelocity() * params.vol[t]);
        }

        message = juce::MidiMessage::noteOn (message.getChannel(), trackNote[t], velocity);
    }
}

void MultiOutSynth::renderAndMixTrack (int index, const juce::MidiBuffer& midi, juce::AudioBuffer<float>& output, int numSamples)
{
    synth[index].renderNextBlock (workBuffer, midi, 0, numSamples);

    const int fx = index - (firstFxTrack - 1);

    if (juce::isPositiveAndBelow (fx, numFxTracks) && params.eff[fx])
    {
        // Only track 5 uses the Butterworth Q.
        const double q = index == 4 ? 1.0 / std::sqrt (2.0) : 1.0;
        auto* left = workBuffer.getWritePointer (0);
        auto* right = workBuffer.getWritePointer (1);

        if (params.isHi)
        {
            const auto coefficients = juce::IIRCoefficients::makeHighPass (filterDesignRate, params.high, q);
            filters[2 * fx].setCoefficients (coefficients);
            filters[8 + 2 * fx].setCoefficients (coefficients);
            filters[2 * fx].processSamples (left, numSamples);
            filters[8 + 2 * fx].processSamples (right, numSamples);
        }

        if (params.isNo)
        {
            const auto coefficients = juce::IIRCoefficients::makeLowPass (filterDesignRate, params.notch, q);
            filters[2 * fx + 1].setCoefficients (coefficients);
            filters[9 + 2 * fx].setCoefficients (coefficients);
            filters[2 * fx + 1].processSamples (left, numSamples);
            filters[9 + 2 * fx].processSamples (right, numSamples);
        }

        if (params.isRev)
        {
            reverbParams.wetLevel = params.rev;
            reverbs[fx].setParameters (reverbParams);
            reverbs[fx].processStereo (left, right, numSamples);
        }
    }

    const float pan = params.pann[index];
    workBuffer.applyGain (1, 0, numSamples, pan);
    workBuffer.applyGain (0, 0, numSamples, 1.0f - pan);

    for (int channel = 0; channel < juce::jmin (2, output.getNumChannels()); ++channel)
        output.addFrom (channel, 0, workBuffer, channel, 0, numSamples);

    workBuffer.clear (0, numSamples);
}

//==============================================================================
// Instrument and note menus

void MultiOutSynth::openButtonClicked (int track)
{
    pendingTrack = track;
    openFileMenu();
}

void MultiOutSynth::openFileMenu()
{
    const int result = showMenu (instrumentMenu);

    // "Load Custom" has nothing to load: every sample is embedded.
    const auto* item = MenuTables::findInstrument (result);
    if (item == nullptr)
        return;

    const auto* row = SampleTable::find (item->code);
    jassert (row != nullptr);
    if (row == nullptr)
        return;

    pendingName = item->code;
    pendingSampleData = row->data;
    pendingSampleSize = row->size;
    loadwave();
}

void MultiOutSynth::loadwave()
{
    const int t = pendingTrack;
    if (t < 1 || t > numTracks)
        return;

    const int index = t - 1;
    instButton[index].setButtonText (pendingName);
    instCode[index] = pendingName;

    TrackRebuildGuard::Scoped guard (rebuildGuards[(size_t) index]);
    sampleData[index] = pendingSampleData;
    sampleSize[index] = pendingSampleSize;
    rebuildTrack (index);
}

void MultiOutSynth::openKeyClicked (int track)
{
    pendingNoteTrack = track;
    openKeyMenu();
}

void MultiOutSynth::openKeyMenu()
{
    const int result = showMenu (noteMenu);

    if (result == MenuTables::defaultNoteId)
    {
        if (pendingNoteTrack < 1 || pendingNoteTrack > numTracks)
            return;

        pendingNote = defaultNote[pendingNoteTrack - 1];
    }
    else if (result >= MenuTables::firstNoteId && result <= MenuTables::lastNoteId)
    {
        pendingNote = result + MenuTables::noteIdOffset;
    }
    else
    {
        return;
    }

    changenote();
}

void MultiOutSynth::changenote()
{
    const int t = pendingNoteTrack;
    if (t < 1 || t > numTracks)
        return;

    const int index = t - 1;
    TrackRebuildGuard::Scoped guard (rebuildGuards[(size_t) index]);
    trackNote[index] = pendingNote;
    kitNote[index] = pendingNote;
    rebuildTrack (index);
}

//==============================================================================
// Kits and the kit settings file

void MultiOutSynth::initProperties()
{
    juce::PropertiesFile::Options options;
    options.applicationName = VELZOR_KIT_SETTINGS_NAME;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = kitStore.getFile().getParentDirectory().getFullPathName();
    options.storageFormat = juce::PropertiesFile::storeAsXML;

    // The framework's own writing ignores a short write and replaces the file
    // all the same, and waits seconds before it writes: the kit operations
    // write the file through the store (storeKitChange), and the framework
    // never does. It gets no lock either: it would wait for one without end.
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;
    settings.setStorageParameters (options);

    // Should another instance hold the lock past the wait, the instance
    // starts without kits and reads the file at its next kit operation.
    const KitStore::Lock lock (kitStore);
    if (! reloadKitFile())
        kitFileProblem = "Not read: " + KitStore::describe (kitFileState);

    // What was set aside leaves its place empty too.
    if (lock.isHeld())
        kitStore.createIfMissing (lock);
}

juce::File MultiOutSynth::getKitSettingsFile()
{
    return kitStore.getFile();
}

juce::PropertySet& MultiOutSynth::kitKeys()
{
    if (kitSettingsOpen)
        return *settings.getUserSettings();

    return noKitKeys;
}

int MultiOutSynth::storedKitCount()
{
    // More than ten slots never exist; a file with a count that is no number
    // is never loaded.
    return KitFileFormat::readKitCount (kitKeys().getValue (KitFileFormat::countKey, "0"), numUserKits).value_or (0);
}

bool MultiOutSynth::reloadKitFile()
{
    const KitStore::Lock lock (kitStore);
    auto reading = lock.isHeld() ? kitStore.read (lock) : KitStore::Reading { lock.getProblem(), {} };

    kitFileState = reading.problem;
    if (kitFileState != KitStore::Problem::none)
        return false;

    if (! kitSettingsOpen)
    {
        // The one read of the framework's own, of a file just found safe,
        // under the lock. A key missing from the file must read as missing:
        // the settings object the framework opens beside it on the same
        // path holds only what the file held then.
        settings.getUserSettings()->setFallbackPropertySet (nullptr);
        kitSettingsOpen = true;
    }

    auto& file = *settings.getUserSettings();
    const juce::ScopedLock keysLock (file.getLock());
    file.getAllProperties() = std::move (reading.keys);
    file.setNeedsToBeSaved (false);
    return true;
}

bool MultiOutSynth::reloadForChange (const KitStore::Lock& lock)
{
    if (! lock.isHeld())
    {
        kitFileProblem << KitStore::describe (lock.getProblem());
        return false;
    }

    retrievePop();
    retrieveKit();

    if (kitFileState != KitStore::Problem::none)
    {
        kitFileProblem << KitStore::describe (kitFileState);
        return false;
    }

    return true;
}

void MultiOutSynth::storeKitChange (const KitStore::Lock& lock)
{
    const auto written = kitStore.write (lock, kitKeys().getAllProperties());
    settings.getUserSettings()->setNeedsToBeSaved (false);

    // What failed to reach the disk is not kept in memory either: the keys,
    // the names and the slots go back to what the file holds.
    if (written.failed())
    {
        retrievePop();
        retrieveKit();
        kitFileProblem << written.getErrorMessage();
        return;
    }

    lastSaveStored = true;
    kitFileProblem = {};
}

void MultiOutSynth::installFactoryCodes()
{
    for (int t = 0; t < numTracks; ++t)
        instCode[t] = factoryCodes[t];
}

void MultiOutSynth::factKit()
{
    if (showMenu (styleMenu) == 0)
        return;

    installFactoryCodes();
    trackPlay();
    kitNameLabel.setText (factoryKitName, juce::sendNotification);
}

void MultiOutSynth::retrievePop()
{
    reloadKitFile();

    const int count = storedKitCount();
    userKitMenu.clear();

    for (int i = 0; i < count; ++i)
    {
        userKitName[i] = KitFileFormat::fromStoredText (kitKeys().getValue (KitFileFormat::kitNameKey (i), {}));
        userKitMenu.addItem (i + 1, userKitName[i]);
    }
}

void MultiOutSynth::retrieveKit()
{
    auto& file = kitKeys();

    for (int k = 0; k < numUserKits; ++k)
    {
        for (int t = 0; t < numTracks; ++t)
        {
            userKitInst[k][t] = KitFileFormat::fromStoredText (file.getValue (KitFileFormat::codeKey (k, t), {}));
            userKitNote[k][t] = file.getIntValue (KitFileFormat::noteKey (k, t), 0);
        }
    }
}

bool MultiOutSynth::chooseUserKit()
{
    retrievePop();
    retrieveKit();

    // The kits of the last read are offered all the same, and the line says
    // that the file was not read again.
    kitFileProblem = kitFileState == KitStore::Problem::none ? juce::String() : "Not reread: " + KitStore::describe (kitFileState);

    selectedUserKit = showMenu (userKitMenu);
    return selectedUserKit >= 1 && selectedUserKit <= numUserKits;
}

void MultiOutSynth::getKits()
{
    if (chooseUserKit())
        getKitArray();
}

void MultiOutSynth::getKitArray()
{
    const int k = selectedUserKit - 1;
    if (k < 0 || k >= numUserKits)
        return;

    auto& file = kitKeys();

    for (int t = 0; t < numTracks; ++t)
    {
        const auto codeKey = KitFileFormat::codeKey (k, t);
        instCode[t] = file.containsKey (codeKey) ? KitFileFormat::fromStoredText (file.getValue (codeKey)) : userKitInst[k][t];
        const int note = file.getIntValue (KitFileFormat::noteKey (k, t), userKitNote[k][t]);

        TrackRebuildGuard::Scoped guard (rebuildGuards[(size_t) t]);
        kitNote[t] = note;
    }

    trackPlay();
    kitNameLabel.setText (userKitName[k], juce::sendNotification);
}

void MultiOutSynth::savingKits()
{
    lastSaveStored = false;
    kitFileProblem = "Not saved: ";

    const KitStore::Lock lock (kitStore);
    if (! reloadForChange (lock))
        return;

    // Ten slots are all there is: an eleventh kit is not stored.
    const int slot = storedKitCount();
    if (slot >= numUserKits)
    {
        kitFileProblem << "all ten kit slots are taken";
        return;
    }

    const auto name = kitNameEditor.getText();

    // Only a text that is not Unicode (a lone surrogate) cannot be stored;
    // storing it would make the whole file unreadable at the next start.
    if (! KitFileFormat::canStore (name)
         || ! std::all_of (std::begin (instCode), std::end (instCode), KitFileFormat::canStore))
    {
        kitFileProblem << "the kit holds text that cannot be stored";
        return;
    }

    userKitName[slot] = name;
    kitKeys().setValue (KitFileFormat::countKey, slot + 1);

    for (int t = 0; t < numTracks; ++t)
    {
        userKitInst[slot][t] = instCode[t];
        userKitNote[slot][t] = kitNote[t];
    }

    writeToSett();
    writePop();

    storeKitChange (lock);
}

bool MultiOutSynth::wasLastSaveStored() const noexcept
{
    return lastSaveStored;
}

const juce::String& MultiOutSynth::getKitFileProblem() const noexcept
{
    return kitFileProblem;
}

void MultiOutSynth::writeToSett()
{
    auto& file = kitKeys();

    for (int k = 0; k < numUserKits; ++k)
    {
        for (int t = 0; t < numTracks; ++t)
        {
            file.setValue (KitFileFormat::codeKey (k, t), KitFileFormat::toStoredText (userKitInst[k][t]));
            file.setValue (KitFileFormat::noteKey (k, t), userKitNote[k][t]);
        }
    }
}

void MultiOutSynth::writePop()
{
    for (int k = 0; k < numUserKits; ++k)
        kitKeys().setValue (KitFileFormat::kitNameKey (k), KitFileFormat::toStoredText (userKitName[k]));
}

void MultiOutSynth::deleteKit()
{
    if (chooseUserKit())
        delKitArray();
}

void MultiOutSynth::delKitArray()
{
    lastSaveStored = false;
    kitFileProblem = "Not deleted: ";

    const int chosen = selectedUserKit - 1;
    if (chosen < 0 || chosen >= numUserKits)
        return;

    const KitStore::Lock lock (kitStore);

    // The file may have changed while the menu was open: the chosen kit is
    // found again in what it holds now, and nothing is deleted when it is gone.
    const auto chosenName = userKitName[chosen];
    std::array<juce::String, numTracks> chosenInst;
    std::array<int, numTracks> chosenNote;
    std::copy (std::begin (userKitInst[chosen]), std::end (userKitInst[chosen]), chosenInst.begin());
    std::copy (std::begin (userKitNote[chosen]), std::end (userKitNote[chosen]), chosenNote.begin());

    const auto sameKit = [&] (int k)
    {
        return userKitName[k] == chosenName && std::equal (chosenInst.begin(), chosenInst.end(), userKitInst[k])
            && std::equal (chosenNote.begin(), chosenNote.end(), userKitNote[k]);
    };

    if (! reloadForChange (lock))
        return;

    const int stored = storedKitCount();
    int deleted = chosen < stored && sameKit (chosen) ? chosen : -1;
    for (int k = 0; k < stored && deleted < 0; ++k)
        if (sameKit (k))
            deleted = k;

    if (deleted < 0)
    {
        kitFileProblem = {};
        return;
    }

    auto& file = kitKeys();

    for (int i = deleted; i < numUserKits - 1; ++i)
        userKitName[i] = userKitName[i + 1];
    userKitName[numUserKits - 1] = {};

    for (int k = 0; k < numUserKits; ++k)
        file.setValue (KitFileFormat::kitNameKey (k), KitFileFormat::toStoredText (userKitName[k]));

    // Every later slot moves down before the last one is emptied, so the
    // tenth kit survives the deletion of any earlier one. Deleting the tenth
    // itself moves nothing and clears only its name.
    if (deleted < numUserKits - 1)
    {
        for (int k = deleted; k < numUserKits - 1; ++k)
        {
            for (int t = 0; t < numTracks; ++t)
            {
                userKitInst[k][t] = userKitInst[k + 1][t];
                userKitNote[k][t] = userKitNote[k + 1][t];
            }
        }

        for (int t = 0; t < numTracks; ++t)
        {
            userKitInst[numUserKits - 1][t] = {};
            userKitNote[numUserKits - 1][t] = defaultNote[t];
        }
    }

    writeToSett();

    file.setValue (KitFileFormat::countKey, stored - 1);

    storeKitChange (lock);
}

//==============================================================================
// Plug-in state

void MultiOutSynth::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();
    std::unique_ptr<juce::XmlElement> xml (state.createXml());
    if (xml == nullptr)
        return;

    for (int t = 0; t < numTracks; ++t)
    {
        xml->setAttribute ("inst" + juce::String (t), instCode[t]);
        xml->setAttribute ("note" + juce::String (t), kitNote[t]);
    }

    xml->setAttribute ("disKit", kitNameLabel.getText());
    copyXmlToBinary (*xml, destData);
}

void MultiOutSynth::setStateInformation (const void* data, int sizeInBytes)
{
    std::unique_ptr<juce::XmlElement> xml;

    // Refuse what the framework's parser cannot take safely: such a state is as unreadable as any other.
    const auto text = InputSafety::xmlTextOfBinaryState (data, sizeInBytes);
    if (text.getSize() > 0 && InputSafety::isSafeXmlText (static_cast<const char*> (text.getData()), text.getSize()))
        xml = getXmlFromBinary (data, sizeInBytes);

    // An element that names one attribute twice is not well-formed XML either.
    if (xml != nullptr && InputSafety::repeatsAnAttribute (*xml))
        xml.reset();

    if (xml != nullptr && xml->hasTagName (parameters.state.getType().toString()))
    {
        for (int t = 0; t < numTracks; ++t)
        {
            instCode[t] = xml->getStringAttribute ("inst" + juce::String (t));
            const int note = xml->getIntAttribute ("note" + juce::String (t));

            TrackRebuildGuard::Scoped guard (rebuildGuards[(size_t) t]);
            kitNote[t] = note;
        }

        if (kitNote[0] == 0)
        {
            for (int t = 0; t < numTracks; ++t)
            {
                TrackRebuildGuard::Scoped guard (rebuildGuards[(size_t) t]);
                kitNote[t] = defaultNote[t];
            }

            for (auto& row : userKitNote)
                std::copy (std::begin (defaultNote), std::end (defaultNote), std::begin (row));
        }

        const auto kitName = xml->getStringAttribute ("disKit");

        // A stored value that is no finite number leaves its parameter as it
        // was, and a number with an exponent is read here rather than by the
        // framework's reader, which overflows on absurd exponents. The
        // parameter tree takes its values from any child with a parameter's
        // id, whatever the child's tag, so every child is checked.
        for (auto* param : xml->getChildIterator())
        {
            if (! param->hasAttribute ("value"))
                continue;

            const auto stored = param->getStringAttribute ("value");
            const double value = InputSafety::readNumber (stored);

            if (! std::isfinite (value))
            {
                if (auto* parameter = parameters.getParameter (param->getStringAttribute ("id")))
                    param->setAttribute ("value", parameter->convertFrom0to1 (parameter->getValue()));
                else
                    param->removeAttribute ("value");
            }
            else if (stored.containsAnyOf ("eE"))
            {
                param->setAttribute ("value", value);
            }
        }

        parameters.replaceState (juce::ValueTree::fromXml (*xml));
        kitNameLabel.setText (kitName, juce::dontSendNotification);
    }

    if (instCode[0].isNotEmpty())
        trackPlay();
}
