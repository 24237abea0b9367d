/*
 * Checks how the processor saves and restores its state, which is a magic number, a little-endian
 * text length, UTF-8 XML text and a zero byte. wrapped builds that layout and documentIn takes it
 * apart, both without the framework's help. The tests build XML by hand with document and restore
 * it through restore, which runs setStateInformation under a Deadline watchdog. They then compare
 * snapshots taken by the ...Of helpers before and after. Tests that loop over cases call restart
 * or startWithUserKitNotes before each case, so one case cannot affect the next.
 */
#include "ExpectedTables.h"
#include "TestSupport.h"

#include "engine/SampleTable.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// Compared with the first four bytes of every state; the otherMagic case shows that a different
// value makes a state unreadable.
constexpr juce::uint32 stateMagic = 0x21324356;

// Factory notes as a vector, so whole note lists can be compared with a single EXPECT_EQ.
const std::vector<int> defaultNotes (std::begin (Expected::factoryNotes), std::end (Expected::factoryNotes));

// Aborts the run rather than let a restore that never returns hang it.
class Deadline
{
public:
    // The watcher thread starts here and waits on finishedCondition for up to limit. The predicate
    // form ignores spurious wake-ups and returns at once if finished is already set, so only a
    // restore that is truly late aborts.
    explicit Deadline (std::chrono::seconds limit)
        : watcher ([this, limit]
                   {
                       std::unique_lock<std::mutex> lock (mutex);
                       if (! finishedCondition.wait_for (lock, limit, [this] { return finished; }))
                       {
                           std::fprintf (stderr, "setStateInformation did not return within %d s\n", (int) limit.count());
                           std::abort();
                       }
                   })
    {
    }

    // finished is set under the mutex before notifying, so the watcher either sees it in its
    // predicate or is woken by the notify, and a prompt return never aborts. join makes the
    // destructor wait until the watcher has exited.
    ~Deadline()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }
        finishedCondition.notify_one();
        watcher.join();
    }

private:
    std::mutex mutex;
    std::condition_variable finishedCondition;
    bool finished = false;
    // Declared last because members initialise in declaration order, so mutex, finishedCondition
    // and finished already exist when this thread starts using them.
    std::thread watcher;
};

// The framework's binary wrapping, written out byte by byte.
juce::MemoryBlock wrapped (const std::string& text)
{
    // Writes the four-byte magic, the four-byte text length, the text bytes and one zero byte. For
    // the text "ab" that is 4 + 4 + 2 + 1 = 11 bytes, and the stored length of 2 leaves out the
    // terminator.
    juce::MemoryOutputStream out;
    out.writeInt ((int) stateMagic);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Reads the wrapping back without the framework's help.
std::unique_ptr<juce::XmlElement> documentIn (const juce::MemoryBlock& state)
{
    const auto size = state.getSize();
    // Nine bytes is the smallest possible wrapping: the two four-byte ints plus the terminator of
    // an empty text.
    if (size < 9)
    {
        ADD_FAILURE() << "state of " << size << " bytes";
        return {};
    }

    const auto* bytes = static_cast<const char*> (state.getData());
    // The length sits in bytes 4 to 7, right after the magic.
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), stateMagic);
    // The total must be exactly header, text and terminator, so any extra or missing bytes fail
    // the test.
    EXPECT_EQ ((size_t) length + 9, size);
    EXPECT_EQ (bytes[size - 1], 0);
    // Parses only the counted text, not the terminator; parseXML gives null for text it cannot
    // parse, and callers assert against that.
    return juce::parseXML (juce::String::fromUTF8 (bytes + 8, (int) length));
}

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Keeps the element's own attribute order, so comparisons check order as well as content.
Attributes attributesOf (const juce::XmlElement& element)
{
    Attributes attributes;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        attributes.emplace_back (element.getAttributeName (i).toStdString(), element.getAttributeValue (i).toStdString());
    return attributes;
}

// Names only, for tests about attribute order where the values do not matter.
std::vector<std::string> namesOf (const Attributes& attributes)
{
    std::vector<std::string> names;
    for (const auto& attribute : attributes)
        names.push_back (attribute.first);
    return names;
}

// The 43 mirror fields in table order, as numbers.
std::vector<float> mirrorsOf (const PluginParameters& p)
{
// Each table row expands to one mirror value followed by a comma, so the braces below become an
// initializer list with one entry per row.
#define VELZOR_MIRROR_VALUE(stem, id, name, start, end, interval, text, discrete, mirror) (float) p.mirror.get(),
    return { VELZOR_PARAMETER_TABLE (VELZOR_MIRROR_VALUE) };
#undef VELZOR_MIRROR_VALUE
}

// Normalised 0 to 1 values in the processor's parameter order; exact equality shows a restore
// reproduced them bit for bit.
std::vector<float> parameterValuesOf (MultiOutSynth& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

std::vector<std::string> codesOf (const MultiOutSynth& p)
{
    std::vector<std::string> codes;
    for (const auto& code : p.instCode)
        codes.push_back (code.toStdString());
    return codes;
}

std::vector<int> kitNotesOf (const MultiOutSynth& p)
{
    return { std::begin (p.kitNote), std::end (p.kitNote) };
}

std::vector<int> liveNotesOf (const MultiOutSynth& p)
{
    std::vector<int> notes;
    for (const auto& note : p.trackNote)
        notes.push_back (note);
    return notes;
}

// Pointer addresses identify the sound objects, so a different pointer after a restore shows that
// a track's sound was replaced.
std::vector<const void*> soundsOf (const MultiOutSynth& p)
{
    std::vector<const void*> sounds;
    for (const auto& sound : p.sound)
        sounds.push_back (sound.get());
    return sounds;
}

std::vector<std::string> buttonTextsOf (const MultiOutSynth& p)
{
    std::vector<std::string> texts;
    for (const auto& button : p.instButton)
        texts.push_back (button.getButtonText().toStdString());
    return texts;
}

// Looks the id up in the processor's parameter tree and reports the id if it is absent.
juce::RangedAudioParameter& parameter (MultiOutSynth& p, const char* id)
{
    auto* found = p.parameters.getParameter (id);
    EXPECT_NE (found, nullptr) << id;
    return *found;
}

// value is in the parameter's own range, such as -4 for a pitch, and is converted to 0 to 1 before
// it is set and the host is notified.
void setParameter (MultiOutSynth& p, const char* id, float value)
{
    auto& target = parameter (p, id);
    target.setValueNotifyingHost (target.convertTo0to1 (value));
}

// Inverse of setParameter: converts the normalised value back to the parameter's own range.
float valueOf (MultiOutSynth& p, const char* id)
{
    auto& target = parameter (p, id);
    return target.convertFrom0to1 (target.getValue());
}

// A document that changes everything a state can hold.
const std::string changingBody =
    R"(inst0="Snare" note0="60" inst1="Clave" note1="61" inst2="Guiro" note2="62" inst3="Crash" note3="63" )"
    R"(inst4="HiHat" note4="64" inst5="Caixa" note5="65" inst6="Conga1" note6="66" inst7="Agogo2" note7="67" )"
    R"(disKit="Other kit"><PARAM id="level" value="0.25"/><PARAM id="pan1" value="0.1"/>)";

// Joins an XML declaration, the opening tag, body and inside, then the closing tag. Either body
// must hold the '>' that ends the opening tag or inside must supply it, so document ("A",
// "x=\"1\"", ">") gives <A x="1"></A> after the declaration.
std::string document (const std::string& tag, const std::string& body, const std::string& inside = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + tag + " " + body + inside + "</" + tag + ">";
}
} // namespace

class PluginStateTest : public ProcessorTest
{
protected:
    // The Deadline lives until setStateInformation returns, and its destructor then stops the
    // watcher; a restore still running after ten seconds aborts the whole run.
    static void restore (MultiOutSynth& p, const juce::MemoryBlock& state)
    {
        const Deadline deadline (std::chrono::seconds (10));
        p.setStateInformation (state.getData(), (int) state.getSize());
    }

    void restore (const juce::MemoryBlock& state) { restore (*processor, state); }

    // Every user kit row is filled with note after restart, so a later check can tell whether a
    // restore reset the rows.
    void startWithUserKitNotes (int note)
    {
        restart();
        for (auto& row : processor->userKitNote)
            std::fill (std::begin (row), std::end (row), note);
    }

    static juce::MemoryBlock saved (MultiOutSynth& p)
    {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        return state;
    }
};

//==============================================================================
TEST_F (PluginStateTest, RoundTripRestoresParametersCodesNotesAndKitName)
{
    // The fixed seed gives the same parameter values on every run.
    juce::Random random (20240611);
    for (auto* parameter : processor->getParameters())
    {
        auto& ranged = *dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // Mapping a random 0 to 1 value into the parameter's range and back yields a value the
        // parameter can hold, so the saved and restored values can match exactly.
        const float legal = ranged.convertFrom0to1 (random.nextFloat());
        ranged.setValueNotifyingHost (ranged.convertTo0to1 (legal));
    }
    // Enough tracks sounding for the renders below to compare something.
    for (int t = 0; t < MultiOutSynth::numTracks; t += 2)
        setParameter (*processor, ("ismu" + std::to_string (t + 1)).c_str(), 0.0f);
    // Replaces the random level with 1 for the renders below.
    setParameter (*processor, "level", 1.0f);

    // Eight codes and the notes 50 to 57 differ from the factory kit, so a restore that kept
    // factory values would fail.
    const std::vector<std::string> codes { "Snare", "Clave", "Guiro", "Crash", "HiHat", "Caixa", "Conga1", "Agogo2" };
    for (int t = 0; t < MultiOutSynth::numTracks; ++t)
    {
        processor->instCode[t] = codes[(size_t) t];
        processor->kitNote[t] = 50 + t;
    }
    processor->trackPlay();
    processor->kitNameLabel.setText ("Round trip", juce::dontSendNotification);

    // The second processor is filled from the first one's state, while the fixture's processor
    // keeps its own values for comparison.
    MultiOutSynth restored;
    restore (restored, saved (*processor));

    EXPECT_EQ (parameterValuesOf (restored), parameterValuesOf (*processor));
    EXPECT_EQ (mirrorsOf (restored.params), mirrorsOf (processor->params));
    EXPECT_EQ (codesOf (restored), codes);
    EXPECT_EQ (kitNotesOf (restored), kitNotesOf (*processor));
    // The restored live notes must equal the kit notes that were saved.
    EXPECT_EQ (liveNotesOf (restored), kitNotesOf (*processor));
    EXPECT_EQ (restored.kitNameLabel.getText(), "Round trip");
    // Each track's sample data must be the table entry for its restored code.
    for (int t = 0; t < MultiOutSynth::numTracks; ++t)
        EXPECT_EQ (restored.sampleData[t], SampleTable::find (codes[(size_t) t])->data) << "track " << t + 1;

    // Both play the eight notes alike: samples, notes, pitches, levels, pans and effects.
    juce::AudioBuffer<float> outputs[2] = { juce::AudioBuffer<float> (2, 4096), juce::AudioBuffer<float> (2, 4096) };
    // Both processors get the same note-ons 50 to 57 at velocity 110 at sample 0, with the same
    // rate and block size, so any difference in restored state shows up in the output.
    MultiOutSynth* const processors[2] = { processor.get(), &restored };
    for (int k = 0; k < 2; ++k)
    {
        juce::MidiBuffer midi;
        for (int t = 0; t < MultiOutSynth::numTracks; ++t)
            midi.addEvent (juce::MidiMessage::noteOn (1, 50 + t, (juce::uint8) 110), 0);
        processors[k]->prepareToPlay (44100.0, 4096);
        processors[k]->processBlock (outputs[k], midi);
    }

    // Guards against two silent renders passing the comparison below.
    ASSERT_GT (outputs[0].getMagnitude (0, 4096), 0.0f);
    // Samples must be equal exactly; ASSERT stops at the first mismatch instead of reporting
    // thousands.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (outputs[1].getSample (channel, i), outputs[0].getSample (channel, i)) << channel << ", " << i;
}

TEST_F (PluginStateTest, FreshStateCarriesTheFactoryKitAfterTheTreeAttributes)
{
    const auto xml = documentIn (saved (*processor));
    ASSERT_NE (xml, nullptr);

    EXPECT_EQ (xml->getTagName(), "VelzorTrial");
    // An inst and note pair for each track in track order, then disKit last, and no other
    // attributes.
    const Attributes expected {
        { "inst0", "Surdo" },  { "note0", "36" }, { "inst1", "Bdrum" },  { "note1", "38" },
        { "inst2", "Tamb" },   { "note2", "40" }, { "inst3", "PanL" },   { "note3", "41" },
        { "inst4", "PanHi" },  { "note4", "43" }, { "inst5", "Shaker" }, { "note5", "45" },
        { "inst6", "Cuica1" }, { "note6", "47" }, { "inst7", "Cuica2" }, { "note7", "48" },
        { "disKit", "Samba Lento" },
    };
    EXPECT_EQ (attributesOf (*xml), expected);
    // One child element per parameter.
    EXPECT_EQ (xml->getNumChildElements(), PluginParameters::numParameters);
}

TEST_F (PluginStateTest, RestoredAndSavedAgainKeepsTheDocumentsAttributeOrder)
{
    struct Case
    {
        const char* what;
        std::string attributes;
        std::vector<std::string> savedOrder;
    };

    // The first case keeps a shuffled full set in the document's own order. The second lacks every
    // inst attribute, and saving lists the attributes that were present first, then the missing
    // ones in track order.
    const Case cases[] = {
        { "all present, shuffled",
          R"(disKit="K" note7="48" inst7="Cuica2" inst0="Surdo" note0="36" note6="47" inst6="Cuica1" )"
          R"(inst1="Bdrum" note1="38" inst2="Tamb" note2="40" inst3="PanL" note3="41" )"
          R"(inst4="PanHi" note4="43" inst5="Shaker" note5="45")",
          { "disKit", "note7", "inst7", "inst0", "note0", "note6", "inst6", "inst1", "note1", "inst2", "note2",
            "inst3", "note3", "inst4", "note4", "inst5", "note5" } },
        { "missing ones appended in the usual order",
          R"(disKit="K" note0="36" note1="38" note2="40" note3="41" note4="43" note5="45" note6="47" note7="48")",
          { "disKit", "note0", "note1", "note2", "note3", "note4", "note5", "note6", "note7",
            "inst0", "inst1", "inst2", "inst3", "inst4", "inst5", "inst6", "inst7" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The inside text '>' closes the opening tag, giving a root with attributes and no
        // children.
        restore (wrapped (document ("VelzorTrial", c.attributes, ">")));

        const auto xml = documentIn (saved (*processor));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (namesOf (attributesOf (*xml)), c.savedOrder);
    }
}

//==============================================================================
TEST_F (PluginStateTest, NotesFallBackToTheDefaultsWhenTheFirstIsMissingOrZero)
{
    struct Case
    {
        const char* what;
        std::string notes;
        std::vector<int> expected;
        bool userKitRowsReset;
    };

    const std::string codes =
        R"(inst0="Surdo" inst1="Bdrum" inst2="Tamb" inst3="PanL" inst4="PanHi" inst5="Shaker" inst6="Cuica1" inst7="Cuica2" )";
    const std::string laterNotes = R"(note1="61" note2="62" note3="63" note4="64" note5="65" note6="66" note7="67" )";

    // A missing, zero or non-numeric note0 gives the factory notes and resets every user kit row.
    // A missing note for a later track leaves only that track at 0 and leaves the rows untouched.
    const Case cases[] = {
        { "no note attributes", "", defaultNotes, true },
        { "note0 is 0", R"(note0="0" )" + laterNotes, defaultNotes, true },
        { "note0 is no number", R"(note0="abc" )" + laterNotes, defaultNotes, true },
        { "another track's note missing", R"(note0="60" note1="61" note2="62" note4="64" note5="65" note6="66" note7="67" )",
          { 60, 61, 62, 0, 64, 65, 66, 67 }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Rows filled with 99 show whether the restore reset them.
        startWithUserKitNotes (99);
        // Resetting the rows must not change the kit file on disk, which is compared after the
        // restore.
        const auto kitFileBefore = home.kitFile().loadFileAsString();

        // The codes, the case's notes and disKit form the opening tag's attributes, and '>' closes
        // the tag.
        restore (wrapped (document ("VelzorTrial", codes + c.notes + R"(disKit="K")", ">")));

        EXPECT_EQ (kitNotesOf (*processor), c.expected);
        EXPECT_EQ (liveNotesOf (*processor), c.expected);
        for (const auto& row : processor->userKitNote)
            EXPECT_EQ (std::vector<int> (std::begin (row), std::end (row)),
                       c.userKitRowsReset ? defaultNotes : std::vector<int> (8, 99));
        EXPECT_EQ (home.kitFile().loadFileAsString(), kitFileBefore);
    }
}

TEST_F (PluginStateTest, StateWithoutCodesEmptiesThemAndLeavesTheTracksAlone)
{
    const auto sounds = soundsOf (*processor);
    const auto buttons = buttonTextsOf (*processor);
    const auto liveNotes = liveNotesOf (*processor);

    restore (wrapped (document ("VelzorTrial",
                                R"(note0="60" note1="61" note2="62" note3="63" note4="64" note5="65" note6="66" note7="67" disKit="K")",
                                ">")));

    // Eight empty strings: every code is cleared.
    EXPECT_EQ (codesOf (*processor), std::vector<std::string> (8));
    EXPECT_EQ (kitNotesOf (*processor), (std::vector<int> { 60, 61, 62, 63, 64, 65, 66, 67 }));
    // Sounds, button texts and live notes stay as they were, so no track was reloaded.
    EXPECT_EQ (soundsOf (*processor), sounds);
    EXPECT_EQ (buttonTextsOf (*processor), buttons);
    EXPECT_EQ (liveNotesOf (*processor), liveNotes);

    // With the first code empty, even unreadable data reloads nothing.
    restore (wrapped ("not a document"));
    EXPECT_EQ (soundsOf (*processor), sounds);

    // After saving, each inst attribute is present but empty; the "absent" default would show if
    // one were left out.
    const auto xml = documentIn (saved (*processor));
    ASSERT_NE (xml, nullptr);
    for (int t = 0; t < MultiOutSynth::numTracks; ++t)
    {
        const auto name = "inst" + juce::String (t);
        EXPECT_TRUE (xml->hasAttribute (name)) << name;
        EXPECT_EQ (xml->getStringAttribute (name, "absent"), "") << name;
    }
}

TEST_F (PluginStateTest, MissingKitNameEmptiesTheLabelQuietly)
{
    struct TextChanges : juce::Label::Listener
    {
        int count = 0;
        void labelTextChanged (juce::Label*) override { ++count; }
    } changes;
    processor->kitNameLabel.addListener (&changes);

    // The document has no disKit attribute.
    restore (wrapped (document ("VelzorTrial", R"(inst0="Surdo" note0="36")", ">")));
    EXPECT_EQ (processor->kitNameLabel.getText(), "");
    // The label was emptied without notifying its listeners.
    EXPECT_EQ (changes.count, 0);

    // The listener does hear a change that is announced.
    processor->kitNameLabel.setText ("Announced", juce::sendNotification);
    EXPECT_EQ (changes.count, 1);
    // Removed before changes goes out of scope, so the label keeps no pointer to a destroyed
    // listener.
    processor->kitNameLabel.removeListener (&changes);
}

TEST_F (PluginStateTest, UnreadableStatesRestoreNothingButStillReloadTheTracks)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock state;
    };

    // This document is accepted as it stands; each case below breaks one thing about it.
    const auto accepted = wrapped (document ("VelzorTrial", changingBody));
    auto otherMagic = accepted;
    // Raising the first byte by one changes the magic number and leaves the rest intact.
    otherMagic[0] = (char) (otherMagic[0] + 1);

    // The 8 and 4 byte cases cut the state inside its header. The UTF-8 case appends bytes that
    // start a sequence without finishing it. The last case nests a processing instruction inside
    // the root element.
    const Case cases[] = {
        { "8 bytes", juce::MemoryBlock (accepted.getData(), 8) },
        { "4 bytes", juce::MemoryBlock (accepted.getData(), 4) },
        { "another magic number", otherMagic },
        { "text that is no XML", wrapped ("this is not a document") },
        { "another root tag", wrapped (document ("Velzor", changingBody)) },
        { "text ending inside a UTF-8 sequence", wrapped (document ("VelzorTrial", changingBody) + "\xe2\x82") },
        { "processing instruction inside an element", wrapped (document ("VelzorTrial", changingBody, "<?x?>d")) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        restart();
        // Snapshot of what the failed restore must leave alone.
        const auto values = parameterValuesOf (*processor);
        const auto codes = codesOf (*processor);
        const auto notes = kitNotesOf (*processor);
        const auto sounds = soundsOf (*processor);

        restore (c.state);

        EXPECT_EQ (parameterValuesOf (*processor), values);
        EXPECT_EQ (codesOf (*processor), codes);
        EXPECT_EQ (kitNotesOf (*processor), notes);
        // The label keeps the factory kit name, so the rejected document's disKit was not applied.
        EXPECT_EQ (processor->kitNameLabel.getText(), Expected::factoryKitName);

        // Unlike a state without codes, every rejected state still gives each track a new sound
        // object, although nothing was taken from the state.
        const auto reloaded = soundsOf (*processor);
        for (int t = 0; t < MultiOutSynth::numTracks; ++t)
            EXPECT_NE (reloaded[(size_t) t], sounds[(size_t) t]) << "track " << t + 1;
    }

    // The same document, well formed and under a tag in other letter case, is taken.
    for (const char* tag : { "VelzorTrial", "velzortrial" })
    {
        SCOPED_TRACE (tag);
        restart();
        // No inside text is needed, because changingBody closes the opening tag itself and holds
        // the PARAM children.
        restore (wrapped (document (tag, changingBody)));

        // Both the parameter and its mirror in params take the stored level, so the root tag
        // matches without regard to letter case.
        EXPECT_FLOAT_EQ (valueOf (*processor, "level"), 0.25f);
        EXPECT_FLOAT_EQ (processor->params.level, 0.25f);
        EXPECT_EQ (processor->instCode[3], "Crash");
        EXPECT_EQ (processor->kitNote[7], 67);
        EXPECT_EQ (processor->kitNameLabel.getText(), "Other kit");
    }
}

TEST_F (PluginStateTest, ParameterValueThatIsNoFiniteNumberKeepsTheCurrentValue)
{
    // "nan" and "inf" are non-finite, and the third value's exponent lies far outside any
    // floating-point range; each must be ignored.
    for (const char* stored : { "nan", "inf", "-1e3066666" })
    {
        SCOPED_TRACE (stored);
        restart();
        // Known values to compare against after the restore.
        setParameter (*processor, "level", 1.2f);
        setParameter (*processor, "pitch3", -4.0f);

        const std::string params = std::string (R"(<PARAM id="level" value=")") + stored + R"("/>)"
                                   + R"(<PARAM id="pitch3" value=")" + stored + R"("/>)"
                                   + R"(<PARAM id="pan1" value="0.25"/>)";
        // The body ends the opening tag itself, so params go in as child elements.
        restore (wrapped (document ("VelzorTrial", R"(inst0="Surdo" note0="36">)", params)));

        EXPECT_FLOAT_EQ (valueOf (*processor, "level"), 1.2f);
        EXPECT_FLOAT_EQ (processor->params.level, 1.2f);
        EXPECT_FLOAT_EQ (valueOf (*processor, "pitch3"), -4.0f);
        // pitch3 mirrors into pit[2], because ids count tracks from one and the array counts from
        // zero.
        EXPECT_EQ (processor->params.pit[2], -4);
        // pan1 holds a valid value and is still applied, so the bad values do not stop the rest of
        // the document.
        EXPECT_FLOAT_EQ (valueOf (*processor, "pan1"), 0.25f);
    }
}
