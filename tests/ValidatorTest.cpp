// What a demanding host checks before it trusts an instrument: the state
// survives a round trip byte for byte, automation at any rate and block size
// never puts a non-finite or denormal sample on the output, processors and
// editors come and go without leaking, and hostile saved data (states and kit
// files that crashed, hung or overflowed the framework's readers under the
// fuzzers and sanitizers) is refused at the boundary without losing anything.

#include "TestSupport.h"

#include "engine/MenuTables.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#endif

#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define VELZOR_HAS_LSAN 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__)
 #define VELZOR_HAS_LSAN 1
#endif
#if VELZOR_HAS_LSAN
 #include <sanitizer/lsan_interface.h>
#endif

namespace
{
std::vector<float> parameterValues (juce::AudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// Each value in 0..1; one in four lands exactly on an end of the range, where
// filters, gains and pitch offsets are at their extremes.
void randomiseParameters (juce::AudioProcessor& processor, std::mt19937& random)
{
    std::uniform_real_distribution<float> anywhere (0.0f, 1.0f);
    std::uniform_int_distribution<int> pick (0, 7);

    for (auto* parameter : processor.getParameters())
    {
        const int choice = pick (random);
        parameter->setValueNotifyingHost (choice == 0 ? 0.0f : choice == 1 ? 1.0f : anywhere (random));
    }
}

// Note-ons and note-offs at random positions: mostly the tracks' notes, some
// anywhere in the MIDI range.
juce::MidiBuffer randomNotes (const MultiOutSynth& processor, int numSamples, std::mt19937& random)
{
    std::uniform_int_distribution<int> count (0, 6), position (0, numSamples - 1), track (0, MultiOutSynth::numTracks - 1),
                                       anyNote (0, 127), velocity (1, 127), kind (0, 9);
    juce::MidiBuffer midi;

    for (int i = count (random); --i >= 0;)
    {
        const int k = kind (random);
        const int note = k < 7 ? processor.trackNote[track (random)].get() : anyNote (random);

        if (juce::isPositiveAndBelow (note, 128))
            midi.addEvent (k == 9 ? juce::MidiMessage::noteOff (1, note)
                                  : juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity (random)),
                           position (random));
    }

    return midi;
}

// The host's view of a block: a buffer of this length, rendered in place.
void renderBlock (MultiOutSynth& processor, juce::AudioBuffer<float>& buffer, int numSamples, juce::MidiBuffer& midi)
{
    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numSamples);
    processor.processBlock (block, midi);
}

// The plug-in state's binary wrapping around an XML text, the way the
// framework writes it (with its terminating zero) or cut right after the text.
std::vector<char> binaryState (const std::string& text, bool withTerminator = true)
{
    const auto length = (juce::uint32) text.size() + (withTerminator ? 1u : 0u);
    std::vector<char> bytes (8 + length, 0);
    for (int i = 0; i < 4; ++i)
    {
        bytes[(size_t) i] = (char) ((0x21324356u >> (8 * i)) & 0xffu);
        bytes[(size_t) i + 4] = (char) ((length >> (8 * i)) & 0xffu);
    }
    std::copy (text.begin(), text.end(), bytes.begin() + 8);
    return bytes;
}

void restore (MultiOutSynth& processor, const std::vector<char>& bytes)
{
    // A buffer of exactly this size, so that AddressSanitizer sees any read past it.
    std::unique_ptr<char[]> exact (new char[bytes.size()]);
    std::copy (bytes.begin(), bytes.end(), exact.get());
    processor.setStateInformation (exact.get(), (int) bytes.size());
}

juce::MemoryBlock saveState (MultiOutSynth& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

bool answersAnyNote (MultiOutSynth& processor, int index)
{
    auto& synth = processor.synth[index];
    for (int s = 0; s < synth.getNumSounds(); ++s)
        for (int note = 0; note < 128; ++note)
            if (synth.getSound (s)->appliesToNote (note))
                return true;
    return false;
}

bool isDenormal (float sample)
{
    return std::fpclassify (sample) == FP_SUBNORMAL;
}
} // namespace

//==============================================================================
// State round trip

class StateRoundTrip : public ProcessorTest,
                       public ::testing::WithParamInterface<unsigned>
{
};

TEST_P (StateRoundTrip, SavedRestoredIntoAFreshProcessorAndSavedAgainIsByteIdentical)
{
    const unsigned seed = GetParam();

    if (seed != 0)
    {
        std::mt19937 random (seed);
        randomiseParameters (*processor, random);

        // A chosen instrument and note on a random track, through the menus.
        std::uniform_int_distribution<int> track (1, MultiOutSynth::numTracks), note (MenuTables::firstNoteId, MenuTables::lastNoteId);
        const auto& snares = MenuTables::group (MenuTables::snares);
        menus.results = { snares.items[seed % (unsigned) snares.numItems].id, note (random) };
        processor->openButtonClicked (track (random));
        processor->openKeyClicked (track (random));

        // A kit name with markup characters and text beyond ASCII.
        processor->kitNameLabel.setText (juce::String::fromUTF8 ("Ma\xc3\xa7" "a <&> \"\xe5\xa4\xaa\xe9\xbc\x93\" ") + juce::String (seed),
                                         juce::dontSendNotification);
    }

    const auto first = saveState (*processor);

    MultiOutSynth fresh;
    fresh.setStateInformation (first.getData(), (int) first.getSize());
    const auto second = saveState (fresh);

    EXPECT_EQ (first, second) << "first:\n" << MultiOutSynth::getXmlFromBinary (first.getData(), (int) first.getSize())->toString()
                              << "\nsecond:\n" << MultiOutSynth::getXmlFromBinary (second.getData(), (int) second.getSize())->toString();
    EXPECT_EQ (parameterValues (*processor), parameterValues (fresh));
}

// Seed 0 is the untouched processor; the others carry random settings.
INSTANTIATE_TEST_SUITE_P (Validator, StateRoundTrip, ::testing::Values (0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

//==============================================================================
// Automation sweep

struct SweepCase
{
    double rate;
    int preparedBlock;
};

// Names the case in test listings instead of a byte dump.
static void PrintTo (const SweepCase& c, std::ostream* out) { *out << c.rate << " Hz, " << c.preparedBlock << " samples"; }

class AutomationSweep : public ProcessorTest,
                        public ::testing::WithParamInterface<SweepCase>
{
};

TEST_P (AutomationSweep, EverySampleIsFiniteAndNoneIsDenormal)
{
    const auto [rate, prepared] = GetParam();
    std::mt19937 random ((unsigned) rate + (unsigned) prepared);
    std::uniform_int_distribution<int> shorter (1, prepared);

    processor->prepareToPlay (rate, prepared);
    juce::AudioBuffer<float> buffer (2, prepared);

    // About half a second of audio, with the parameters jumping every block;
    // every third block is shorter than prepared, as hosts send at loop ends.
    const int numBlocks = juce::jmax (12, (int) (rate / 2) / prepared);

    for (int block = 0; block < numBlocks; ++block)
    {
        const int numSamples = block % 3 == 2 ? shorter (random) : prepared;
        randomiseParameters (*processor, random);
        auto midi = randomNotes (*processor, numSamples, random);

        renderBlock (*processor, buffer, numSamples, midi);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel);
            for (int i = 0; i < numSamples; ++i)
            {
                ASSERT_TRUE (std::isfinite (samples[i])) << "block " << block << " channel " << channel << " sample " << i;
                ASSERT_FALSE (isDenormal (samples[i])) << "block " << block << " channel " << channel << " sample " << i;
            }
        }
    }
}

static std::vector<SweepCase> sweepCases()
{
    std::vector<SweepCase> cases;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int block : { 64, 65, 127, 128, 333, 512, 1000, 1024 })
            cases.push_back ({ rate, block });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (Validator, AutomationSweep, ::testing::ValuesIn (sweepCases()),
                          [] (const auto& testInfo) { return juce::String ((int) testInfo.param.rate).toStdString() + "Hz_"
                                                         + std::to_string (testInfo.param.preparedBlock); });

//==============================================================================
// Lifetimes

// Leaks found by LeakSanitizer at this point are objects nothing can reach
// any more; the framework's singletons stay reachable and are not reported.
static void expectNoLeakSoFar()
{
#if VELZOR_HAS_LSAN
    EXPECT_EQ (__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found unreachable memory (report above)";
#endif
}

// LeakSanitizer sees every leak but exists only in the sanitizer build. In
// every build the track sounds, which own the samples and are the largest
// things a processor makes, must go with it: a sound still held by anything but
// the test, once its processor is gone, has leaked (or a voice playing it has).
TEST (ValidatorLifetime, TwentyProcessorsCreatedUsedAndDestroyedLeakNothing)
{
    TemporaryHome home;
    std::mt19937 random (20);
    std::vector<juce::ReferenceCountedObjectPtr<juce::SynthesiserSound>> sounds;
    const auto keepSounds = [&sounds] (const MultiOutSynth& p) { sounds.insert (sounds.end(), std::begin (p.sound), std::end (p.sound)); };

    for (int i = 0; i < 20; ++i)
    {
        auto processor = std::make_unique<MultiOutSynth>();
        keepSounds (*processor);
        processor->prepareToPlay (44100.0, 256);
        randomiseParameters (*processor, random);

        juce::AudioBuffer<float> buffer (2, 256);
        auto midi = randomNotes (*processor, 256, random);
        renderBlock (*processor, buffer, 256, midi);

        // Restoring rebuilds every track: both generations of sounds must go.
        const auto state = saveState (*processor);
        processor->setStateInformation (state.getData(), (int) state.getSize());
        keepSounds (*processor);
        processor->releaseResources();
        processor.reset();

        for (const auto& sound : sounds)
            ASSERT_EQ (sound->getReferenceCount(), 1) << "processor " << i;
        sounds.clear();
    }

    expectNoLeakSoFar();
}

TEST_F (ProcessorTest, FiftyEditorsOpenedAndClosedLeakNothingAndLeaveNoAttachment)
{
    const bool canShowWindows = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;

    for (int i = 0; i < 50; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        if (canShowWindows)
        {
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        editor.reset();
        EXPECT_EQ (processor->getActiveEditor(), nullptr);

        for (int slot = 0; slot < PluginParameters::numParameters; ++slot)
            ASSERT_FALSE (processor->params.isAttached (slot)) << "editor " << i << " left slot " << slot << " attached";
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    expectNoLeakSoFar();
}

//==============================================================================
// Hostile plug-in states

// What a refused state must leave untouched.
struct Snapshot
{
    std::vector<float> parameters;
    juce::StringArray codes;
    std::vector<int> notes;
    juce::String kitName;

    static Snapshot of (MultiOutSynth& processor)
    {
        Snapshot s { parameterValues (processor), {}, {}, processor.kitNameLabel.getText() };
        for (int t = 0; t < MultiOutSynth::numTracks; ++t)
        {
            s.codes.add (processor.instCode[t]);
            s.notes.push_back (processor.kitNote[t]);
        }
        return s;
    }

    bool operator== (const Snapshot& other) const
    {
        return parameters == other.parameters && codes == other.codes && notes == other.notes && kitName == other.kitName;
    }
};

struct HostileState
{
    const char* name;
    std::string text;
    bool withTerminator;
};

static void PrintTo (const HostileState& c, std::ostream* out) { *out << c.name; }

class HostileStateTest : public ProcessorTest,
                         public ::testing::WithParamInterface<HostileState>
{
};

// The parser read past the end of these texts, or never returned from them.
TEST_P (HostileStateTest, IsRefusedAndRestoresNothing)
{
    processor->params.level = 0.25f;   // the mirror only: the parameter stays at its default
    const auto before = Snapshot::of (*processor);

    restore (*processor, binaryState (GetParam().text, GetParam().withTerminator));

    EXPECT_TRUE (Snapshot::of (*processor) == before);
    EXPECT_EQ (processor->instCode[0], "Surdo");
    EXPECT_EQ (processor->kitNameLabel.getText(), "Samba Lento");
}

INSTANTIATE_TEST_SUITE_P (Validator, HostileStateTest, ::testing::Values (
    HostileState { "IncompleteUtf8AtTheEnd", "<VelzorTrial inst0=\"Bdrum\" disKit=\"x\xc3", false },
    HostileState { "IncompleteUtf8BeforeTheTerminator", "<VelzorTrial inst0=\"Bdrum\" disKit=\"x\xe5\xa4", true },
    HostileState { "IncompleteUtf8InText", "<VelzorTrial inst0=\"Bdrum\">\xf0\x9f", false },
    HostileState { "ProcessingInstructionBeforeText", "<VelzorTrial inst0=\"Bdrum\"><?x?>d</VelzorTrial>", true },
    HostileState { "ProcessingInstructionInAChild", "<VelzorTrial inst0=\"Bdrum\"><PARAM><?x?>d</PARAM></VelzorTrial>", true },
    // Found by the fuzzer: the tree kept one value and the parameter another,
    // so a restored state changed at its next save and restore.
    HostileState { "RepeatedAttributeInAParameter", "<VelzorTrial inst0=\"Bdrum\"><PARAM id=\"high\" value=\"1373\" value=\"6.0\"/></VelzorTrial>", true },
    // Found by the fuzzer: the parser stepped over the end of the text after
    // an unfinished character reference.
    HostileState { "UnfinishedCharacterReferenceAtTheEnd", "<VelzorTrial inst0=\"Bdrum\">&#x", false },
    HostileState { "UnfinishedCharacterReferenceAfterABadAttribute", "<VelzorTrial inst0=\"Bdrum\"><PARAM a\" value=\"&#x0", false },
    HostileState { "RepeatedAttributeInTheRoot", "<VelzorTrial inst0=\"Bdrum\" inst0=\"Tamb\"/>", true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// A stored note as far from the MIDI range as an int goes must neither build
// a note set of that size nor trip the framework's number reader.
class FarNoteTest : public ProcessorTest,
                    public ::testing::WithParamInterface<const char*>
{
};

TEST_P (FarNoteTest, InAStateGivesATrackThatAnswersNoNote)
{
    const std::string note = GetParam();
    restore (*processor, binaryState ("<VelzorTrial inst0=\"Bdrum\" note0=\"36\" inst1=\"Surdo\" note1=\"" + note
                                      + "\" disKit=\"far\"/>"));

    EXPECT_EQ (processor->kitNameLabel.getText(), "far");
    EXPECT_TRUE (answersAnyNote (*processor, 0));
    EXPECT_FALSE (answersAnyNote (*processor, 1));
}

TEST_P (FarNoteTest, InAKitFileGivesATrackThatAnswersNoNote)
{
    const std::string note = GetParam();
    processor.reset();
    home.kitFolder().createDirectory();
    ASSERT_TRUE (home.kitFile().replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
        "  <VALUE name=\"popnum\" val=\"1\"/>\n  <VALUE name=\"kitname0\" val=\"far\"/>\n"
        "  <VALUE name=\"0tr1\" val=\"Surdo\"/>\n  <VALUE name=\"0note1\" val=\"" + juce::String (note) + "\"/>\n"
        "</PROPERTIES>\n"));
    restart();

    menus.results = { 1 };
    processor->getKits();

    EXPECT_EQ (processor->kitNameLabel.getText(), "far");
    EXPECT_FALSE (answersAnyNote (*processor, 1));
}

INSTANTIATE_TEST_SUITE_P (Validator, FarNoteTest, ::testing::Values ("2147483647", "-2147483648", "-2147483647", "4294967295", "99999999999999999999"));

// Values the framework's number reader overflowed on, or that are no finite
// number, leave their parameter as it was; a finite value with an exponent is
// still read.
struct ParamValueCase
{
    const char* name;
    const char* child;   // the element that carries the value: PARAM, or any other tag with an id
    const char* value;
    float expectedLevel; // -1: unchanged
};

static void PrintTo (const ParamValueCase& c, std::ostream* out) { *out << c.name; }

class ParamValueTest : public ProcessorTest,
                       public ::testing::WithParamInterface<ParamValueCase>
{
};

TEST_P (ParamValueTest, IsReadAtTheBoundary)
{
    auto* level = processor->parameters.getParameter ("level");
    level->setValueNotifyingHost (level->convertTo0to1 (0.5f));
    auto* vol3 = processor->parameters.getParameter ("vol3");

    const auto& c = GetParam();
    restore (*processor, binaryState (std::string ("<VelzorTrial inst0=\"Surdo\" note0=\"36\">")
                                      + "<" + c.child + " id=\"level\" value=\"" + c.value + "\"/>"
                                      + "<PARAM id=\"vol3\" value=\"0.3\"/></VelzorTrial>"));

    const float expected = c.expectedLevel < 0 ? 0.5f : c.expectedLevel;
    EXPECT_FLOAT_EQ (level->convertFrom0to1 (level->getValue()), expected);
    EXPECT_FLOAT_EQ (processor->params.level, expected);
    EXPECT_FLOAT_EQ (vol3->convertFrom0to1 (vol3->getValue()), 0.3f) << "the rest of the state is restored";

    // Whatever was read, the output stays finite.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
    const auto out = render (midi, 256);
    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (out.getSample (0, i)));
}

INSTANTIATE_TEST_SUITE_P (Validator, ParamValueTest, ::testing::Values (
    ParamValueCase { "HugeNegativeExponent", "PARAM", "-1e3066666", -1 },
    ParamValueCase { "HugePositiveExponent", "PARAM", "1e3066666", -1 },
    ParamValueCase { "ExponentBeyondInt", "PARAM", "1e99999999999", -1 },
    ParamValueCase { "TinyExponent", "PARAM", "1e-3066666", 0.0f },
    ParamValueCase { "FiniteExponent", "PARAM", "1.2E0", 1.2f },
    ParamValueCase { "NotANumber", "PARAM", "nan", -1 },
    ParamValueCase { "Infinity", "PARAM", "inf", -1 },
    ParamValueCase { "NegativeInfinity", "PARAM", "-inf", -1 },
    ParamValueCase { "FourHundredDigits", "PARAM", "1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000", -1 },
    // The framework connects a parameter to any child element with its id, whatever the tag.
    ParamValueCase { "OtherTagNotANumber", "VALUE", "nan", -1 },
    ParamValueCase { "OtherTagHugeExponent", "X", "-1e3066666", -1 },
    ParamValueCase { "OtherTagFiniteExponent", "X", "1.2E0", 1.2f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
// Hostile kit settings files

struct HostileKitFile
{
    const char* name;
    std::string text;
};

static void PrintTo (const HostileKitFile& c, std::ostream* out) { *out << c.name; }

// After a kit file was kept aside, the program starts with no kits and the
// next kit saved is the only one listed after a restart.
class KeptAsideKitFileTest : public ProcessorTest
{
protected:
    void expectAFreshKitSavesAlone()
    {
        processor->kitNameEditor.setText ("fresh");
        processor->savingKits();
        restart();
        processor->retrievePop();
        ASSERT_EQ (processor->userKitMenu.getNumItems(), 1);
        EXPECT_EQ (processor->userKitName[0], "fresh");
    }
};

class HostileKitFileTest : public KeptAsideKitFileTest,
                           public ::testing::WithParamInterface<HostileKitFile>
{
};

// The parser read past the end of these files or never returned from them:
// the file is kept aside unchanged under another name and the program starts
// with no kits, able to save new ones.
TEST_P (HostileKitFileTest, IsKeptAsideAndTheProgramStartsWithNoKits)
{
    processor.reset();
    home.kitFolder().createDirectory();
    const auto& text = GetParam().text;
    ASSERT_TRUE (home.kitFile().replaceWithData (text.data(), text.size()));
    restart();

    juce::MemoryBlock aside;
    ASSERT_TRUE (home.keptAsideKitFile().loadFileAsData (aside));
    EXPECT_EQ (aside, juce::MemoryBlock (text.data(), text.size()));

    processor->retrievePop();
    EXPECT_EQ (processor->userKitMenu.getNumItems(), 0);

    expectAFreshKitSavesAlone();
}

const std::string kitFileHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"popnum\" val=\"1\"/>\n";

INSTANTIATE_TEST_SUITE_P (Validator, HostileKitFileTest, ::testing::Values (
    HostileKitFile { "IncompleteUtf8AtTheEnd", kitFileHead + "  <VALUE name=\"kitname0\" val=\"x\xc3" },
    HostileKitFile { "ProcessingInstructionBeforeText", kitFileHead + "<?x?>d</PROPERTIES>\n" },
    // The framework parses every stored value again when it writes the file.
    HostileKitFile { "StoredValueTheWriterWouldParse", kitFileHead + "  <VALUE name=\"kitname0\" val=\"&lt;a&gt;&lt;?x?&gt;d&lt;/a&gt;\"/>\n</PROPERTIES>\n" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// The framework's writer parses a stored text that begins with '<' as XML,
// and its parser never returns from some texts or reads past their end: a
// name is stored as typed all the same, and comes back as typed after a
// restart, next to the kit stored before it.
class KitNameTest : public ProcessorTest,
                    public ::testing::WithParamInterface<const char*>
{
};

TEST_P (KitNameTest, IsStoredAsTyped)
{
    processor->kitNameEditor.setText ("kept");
    processor->savingKits();

    const auto name = juce::String::fromUTF8 (GetParam());
    processor->kitNameEditor.setText (name);
    processor->savingKits();
    EXPECT_TRUE (processor->wasLastSaveStored());
    restart();

    processor->retrievePop();
    ASSERT_EQ (processor->userKitMenu.getNumItems(), 2);
    EXPECT_EQ (processor->userKitName[0], "kept");
    EXPECT_EQ (processor->userKitName[1].toStdString(), std::string (GetParam()));
}

INSTANTIATE_TEST_SUITE_P (Validator, KitNameTest, ::testing::Values (
    "<a><?x?>d</a>", "<a>&#x", "<3 Samba &#1", "<Rio> &#x;", "<!DOCTYPE x>", "R&#B", "Samba &#x &lt; <?"));

// The framework reads the kit file through the file itself, so a document
// type naming another file pulls that file's text into the values, out of
// reach of the check on the kit file's own bytes.
TEST_F (KeptAsideKitFileTest, AKitFileThatNamesAnotherFileIsKeptAside)
{
    processor.reset();
    home.kitFolder().createDirectory();
    ASSERT_TRUE (home.kitFolder().getChildFile ("kits.dtd").replaceWithText ("<!ENTITY name \"&lt;a&gt;&lt;?x?&gt;d&lt;/a&gt;\">"));
    const juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE PROPERTIES SYSTEM \"kits.dtd\">\n"
                              "<PROPERTIES>\n  <VALUE name=\"popnum\" val=\"1\"/>\n  <VALUE name=\"kitname0\" val=\"&name;\"/>\n</PROPERTIES>\n";
    ASSERT_TRUE (home.kitFile().replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    restart();

    EXPECT_EQ (home.keptAsideKitFile().loadFileAsString(), text);

    expectAFreshKitSavesAlone();
}

// Nesting as deep as the bytes allow must not exhaust the stack of the
// framework's recursive parser.
TEST_F (ProcessorTest, DeeplyNestedDataIsRefused)
{
    std::string nested;
    for (int i = 0; i < 200000; ++i)
        nested += "<a>";

    restore (*processor, binaryState ("<VelzorTrial inst0=\"Bdrum\">" + nested));
    EXPECT_EQ (processor->instCode[0], "Surdo");

    processor.reset();
    home.kitFolder().createDirectory();
    ASSERT_TRUE (home.kitFile().replaceWithText ("<PROPERTIES>" + juce::String (nested)));
    restart();
    EXPECT_TRUE (home.keptAsideKitFile().existsAsFile());
}
