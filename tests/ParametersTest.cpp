/*
 * Checks the plug-in's parameters as the host sees them against a table of rows: identifiers,
 * names, ranges, defaults, text conversion in both directions, and what happens to values and
 * texts that are not finite. Each row carries a reader for the processor field its listener
 * writes, so the tests can check that moving a parameter changes exactly its own mirror and keeps
 * it inside the row's range. The fixture finds parameters by identifier and converts plain values
 * to and from text through the parameter's normalised range, the path a host takes. The listener
 * tests build listeners on their own, with no processor, to pin down how a float becomes a bool,
 * an int or a float.
 */
#include "TestSupport.h"

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

namespace
{
using MirrorReader = float (*) (const PluginParameters&);

// Reads one mirror field as a float, so every row can be compared alike.
#define MIRROR(field) [] (const PluginParameters& p) { return (float) p.field; }

// Start, end and interval are the normalisable range in plain units; an interval of 0 marks a
// continuous range. The mapping is linear, so normalisedDefault is (plainDefault - start) / (end -
// start): level's 1.0 in 0 to 1.5 gives 2/3, and pan's 0.5 in 0 to 1 gives 0.5.
struct ParameterRow
{
    const char* id;
    const char* name;
    float start, end, interval;
    bool discrete;
    float plainDefault, normalisedDefault;
    // Switch rows hold "on" here, and the overflow test uses that to tell switches from number
    // rows.
    const char* textAtEnd;
    // Reads the same field for every row so that bool, int and float mirrors can all be compared
    // as floats against start, end and plainDefault.
    MirrorReader mirror;
};

// The host's view of the 43 parameters, in the order the host lists them.
const ParameterRow parameterRows[] = {
    { "level",  "Master Vol",     0.0f,  1.5f,     0.0f,  false, 1.0f,  2.0f / 3.0f, "1.5",   MIRROR (level) },
    { "pitch1", "Pitch 1",       -6.0f,  6.0f,     1.0f,  true,  0.0f,  0.5f,        "6",     MIRROR (pit[0]) },
    { "pitch2", "Pitch 2",       -6.0f,  6.0f,     1.0f,  true,  0.0f,  0.5f,        "6",     MIRROR (pit[1]) },
    { "pitch3", "Pitch 3",       -6.0f,  6.0f,     1.0f,  false, 0.0f,  0.5f,        "6",     MIRROR (pit[2]) },
    { "pitch4", "Pitch 4",       -6.0f,  6.0f,     1.0f,  true,  0.0f,  0.5f,        "6",     MIRROR (pit[3]) },
    { "pitch5", "Pitch 5",       -6.0f,  6.0f,     1.0f,  true,  0.0f,  0.5f,        "6",     MIRROR (pit[4]) },
    { "pitch6", "Pitch 6",       -6.0f,  6.0f,     1.0f,  true,  0.0f,  0.5f,        "6",     MIRROR (pit[5]) },
    { "pitch7", "Pitch 7",       -6.0f,  6.0f,     1.0f,  true,  0.0f,  0.5f,        "6",     MIRROR (pit[6]) },
    { "pitch8", "Pitch 8",       -6.0f,  6.0f,     1.0f,  true,  0.0f,  0.5f,        "6",     MIRROR (pit[7]) },
    { "pan1",   "Pan 1",          0.0f,  1.0f,     0.05f, true,  0.5f,  0.5f,        "1",     MIRROR (pann[0]) },
    { "pan2",   "Pan 2",          0.0f,  1.0f,     0.05f, true,  0.5f,  0.5f,        "1",     MIRROR (pann[1]) },
    { "pan3",   "Pan 3",          0.0f,  1.0f,     0.05f, true,  0.5f,  0.5f,        "1",     MIRROR (pann[2]) },
    { "pan4",   "Pan 4",          0.0f,  1.0f,     0.05f, true,  0.5f,  0.5f,        "1",     MIRROR (pann[3]) },
    { "pan5",   "Pan 5",          0.0f,  1.0f,     0.05f, true,  0.5f,  0.5f,        "1",     MIRROR (pann[4]) },
    { "pan6",   "Pan 6",          0.0f,  1.0f,     0.05f, true,  0.5f,  0.5f,        "1",     MIRROR (pann[5]) },
    { "pan7",   "Pan 7",          0.0f,  1.0f,     0.05f, true,  0.5f,  0.5f,        "1",     MIRROR (pann[6]) },
    { "pan8",   "Pan 8",          0.0f,  1.0f,     0.05f, true,  0.5f,  0.5f,        "1",     MIRROR (pann[7]) },
    { "high",   "HP Filter Amt", 50.0f,  22000.0f, 0.0f,  false, 50.0f, 0.0f,        "22000", MIRROR (high) },
    { "notch",  "LP Filter Amt", 10.0f,  10000.0f, 0.0f,  false, 10.0f, 0.0f,        "10000", MIRROR (notch) },
    { "reverb", "Reverb Amt",     0.0f,  0.3f,     0.0f,  false, 0.0f,  0.0f,        "0.3",   MIRROR (rev) },
    { "ef3",    "T3Fx On",        0.0f,  1.0f,     1.0f,  true,  0.0f,  0.0f,        "on",    MIRROR (eff[0]) },
    { "ef4",    "T4Fx On",        0.0f,  1.0f,     1.0f,  true,  0.0f,  0.0f,        "on",    MIRROR (eff[1]) },
    { "ef5",    "T5Fx On",        0.0f,  1.0f,     1.0f,  true,  0.0f,  0.0f,        "on",    MIRROR (eff[2]) },
    { "ef6",    "T6Fx On",        0.0f,  1.0f,     1.0f,  true,  0.0f,  0.0f,        "on",    MIRROR (eff[3]) },
    { "hpf",    "HPF On",         0.0f,  1.0f,     1.0f,  true,  0.0f,  0.0f,        "on",    MIRROR (isHi) },
    { "lpf",    "LPF On",         0.0f,  1.0f,     1.0f,  true,  0.0f,  0.0f,        "on",    MIRROR (isNo) },
    { "rev",    "Rev On",         0.0f,  1.0f,     1.0f,  true,  0.0f,  0.0f,        "on",    MIRROR (isRev) },
    { "vol1",   "vol 1",          0.0f,  1.0f,     0.01f, false, 0.8f,  0.8f,        "1",     MIRROR (vol[0]) },
    { "vol2",   "vol 2",          0.0f,  1.0f,     0.01f, false, 0.8f,  0.8f,        "1",     MIRROR (vol[1]) },
    { "vol3",   "vol 3",          0.0f,  1.0f,     0.01f, false, 0.8f,  0.8f,        "1",     MIRROR (vol[2]) },
    { "vol4",   "vol 4",          0.0f,  1.0f,     0.01f, false, 0.8f,  0.8f,        "1",     MIRROR (vol[3]) },
    { "vol5",   "vol 5",          0.0f,  1.0f,     0.01f, false, 0.8f,  0.8f,        "1",     MIRROR (vol[4]) },
    { "vol6",   "vol 6",          0.0f,  1.0f,     0.01f, false, 0.8f,  0.8f,        "1",     MIRROR (vol[5]) },
    { "vol7",   "vol 7",          0.0f,  1.0f,     0.01f, false, 0.8f,  0.8f,        "1",     MIRROR (vol[6]) },
    { "vol8",   "vol 8",          0.0f,  1.0f,     0.01f, false, 0.8f,  0.8f,        "1",     MIRROR (vol[7]) },
    { "ismu1",  "Mute On1",       0.0f,  1.0f,     1.0f,  true,  0.0f,  0.0f,        "on",    MIRROR (ismu[0]) },
    { "ismu2",  "Mute On2",       0.0f,  1.0f,     1.0f,  true,  0.0f,  0.0f,        "on",    MIRROR (ismu[1]) },
    { "ismu3",  "Mute On3",       0.0f,  1.0f,     1.0f,  true,  0.0f,  0.0f,        "on",    MIRROR (ismu[2]) },
    { "ismu4",  "Mute On4",       0.0f,  1.0f,     1.0f,  true,  0.0f,  0.0f,        "on",    MIRROR (ismu[3]) },
    { "ismu5",  "Mute On5",       0.0f,  1.0f,     1.0f,  true,  0.0f,  0.0f,        "on",    MIRROR (ismu[4]) },
    { "ismu6",  "Mute On6",       0.0f,  1.0f,     1.0f,  true,  0.0f,  0.0f,        "on",    MIRROR (ismu[5]) },
    { "ismu7",  "Mute On7",       0.0f,  1.0f,     1.0f,  true,  0.0f,  0.0f,        "on",    MIRROR (ismu[6]) },
    { "ismu8",  "Mute On8",       0.0f,  1.0f,     1.0f,  true,  0.0f,  0.0f,        "on",    MIRROR (ismu[7]) },
};
#undef MIRROR

class ParametersTest : public ProcessorTest
{
protected:
    // Throws on an unknown identifier, so a misspelt id ends the test with a message rather than a
    // null dereference.
    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* p = processor->parameters.getParameter (id);
        if (p == nullptr)
            throw std::runtime_error (std::string ("no parameter ") + id);
        return *p;
    }

    // Maps a plain value into 0 to 1 with the parameter's own range before asking for text, giving
    // the text a host would show for that plain value.
    juce::String textOf (const char* id, float plainValue)
    {
        auto& p = parameter (id);
        return p.getText (p.convertTo0to1 (plainValue), 1024);
    }

    // The inverse of textOf: text becomes a normalised value, then a plain one. Per the cases
    // below, "2.7" on pitch1 comes back as 3.0 and "99999" on notch as 10000.
    float readingOf (const char* id, const juce::String& text)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValueForText (text));
    }
};
} // namespace

TEST_F (ParametersTest, HostSeesTheFortyThreeParametersInTableOrder)
{
    const auto& list = processor->getParameters();
    // Asserted before the loop so that list[i] and parameterRows[i] always index the same position
    // within bounds.
    ASSERT_EQ ((int) std::size (parameterRows), list.size());

    for (int i = 0; i < list.size(); ++i)
    {
        const auto& row = parameterRows[i];
        SCOPED_TRACE (row.id);

        // An ASSERT inside the loop ends the whole test at the first parameter that is not a
        // ranged one, because the checks after it would dereference null.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        ASSERT_NE (nullptr, p);

        EXPECT_EQ (juce::String (row.id), p->getParameterID());
        EXPECT_EQ (1, p->getVersionHint());
        EXPECT_EQ (juce::String (row.name), p->getName (1024));
        EXPECT_TRUE (p->getLabel().isEmpty());

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (row.start, range.start);
        EXPECT_FLOAT_EQ (row.end, range.end);
        EXPECT_FLOAT_EQ (row.interval, range.interval);
        // A skew of 1 keeps the mapping linear, which is what the row's normalisedDefault assumes.
        EXPECT_FLOAT_EQ (1.0f, range.skew);

        EXPECT_EQ (row.discrete, p->isDiscrete());
        EXPECT_FALSE (p->isBoolean());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_EQ (juce::AudioProcessorParameter::genericParameter, p->getCategory());

        // The default is checked three ways: as declared, converted back to plain units, and as
        // the current value, which also shows that nothing moved the parameter before the test.
        EXPECT_NEAR (row.normalisedDefault, p->getDefaultValue(), 1e-6f);
        EXPECT_NEAR (row.plainDefault, p->convertFrom0to1 (p->getDefaultValue()), 1e-4f);
        EXPECT_NEAR (row.normalisedDefault, p->getValue(), 1e-6f);

        // The text at the range's end shows the row's converter kind, and
        // reading it back must land on the end again.
        EXPECT_EQ (juce::String (row.textAtEnd), p->getText (1.0f, 1024));
        // Reading the end text back must give exactly normalised 1.0, whether the row is a switch
        // ("on") or a number ("22000").
        EXPECT_FLOAT_EQ (1.0f, p->getValueForText (row.textAtEnd));
    }
}

// pitch1 is discrete and pitch3 is not, yet both have interval 1. Sampling 1001 evenly spaced
// normalised points must give only the 13 whole values from -6 to 6; the set merges duplicates.
TEST_F (ParametersTest, PitchesHaveThirteenWholeValuesWhetherDiscreteOrNot)
{
    for (const char* id : { "pitch1", "pitch3" })
    {
        SCOPED_TRACE (id);
        auto& p = parameter (id);

        std::set<float> legal;
        for (int i = 0; i <= 1000; ++i)
            legal.insert (p.convertFrom0to1 ((float) i / 1000.0f));

        // 13u keeps the comparison unsigned against the set's size.
        EXPECT_EQ (13u, legal.size());
        for (float v : legal)
            EXPECT_EQ (v, std::trunc (v));
        EXPECT_EQ (-6.0f, *legal.begin());
        EXPECT_EQ (6.0f, *legal.rbegin());
    }
}

TEST_F (ParametersTest, ValuesBecomeTextByTheRowsKind)
{
    struct Case { const char* id; float value; const char* text; };
    // Switch text turns on at 0.5, so 0.49 shows "off". Decimal text shows 1.0 as "1" and a tiny
    // value such as 0.00005 in exponent form, "5e-05".
    const Case cases[] = {
        // switch text
        { "ef3", 0.0f, "off" }, { "ismu1", 0.49f, "off" }, { "hpf", 0.5f, "on" }, { "rev", 1.0f, "on" },
        // whole-number text
        { "pitch1", -6.0f, "-6" }, { "pitch3", 6.0f, "6" }, { "pitch8", 0.0f, "0" },
        // decimal text
        { "level", 1.5f, "1.5" }, { "level", 1.0f, "1" }, { "vol1", 0.8f, "0.8" }, { "pan2", 0.05f, "0.05" },
        { "high", 22000.0f, "22000" }, { "reverb", 0.00005f, "5e-05" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.value));
        EXPECT_EQ (juce::String (c.text), textOf (c.id, c.value));
    }

    // The framework snaps what the parameters pass on, so only a direct call
    // shows the whole-number conversion truncating toward zero.
    EXPECT_EQ (juce::String ("2"), PluginParameters::wholeNumberText (2.99f));
    // Truncation toward zero gives "0" for -0.9, not "-1".
    EXPECT_EQ (juce::String ("0"), PluginParameters::wholeNumberText (-0.9f));
    EXPECT_EQ (juce::String ("-6"), PluginParameters::wholeNumberText (-6.0f));
    EXPECT_EQ (juce::String ("off"), PluginParameters::switchText (0.49f));
    EXPECT_EQ (juce::String ("on"), PluginParameters::switchText (0.5f));
    // NaN is not below 0.5, so the switch text shows "on".
    EXPECT_EQ (juce::String ("on"), PluginParameters::switchText (std::numeric_limits<float>::quiet_NaN()));
}

TEST_F (ParametersTest, TextsBecomeValuesByTheRowsKind)
{
    struct Case { const char* id; const char* text; float value; };
    // Each "nan" case expects what plain 0 gives once limited to the range: high gives its start,
    // 50, notch gives 10, and pitch2 gives 0, its middle. "abc" on high reads the same way. For
    // switches, any text other than the exact lowercase "on" reads as 0.
    const Case cases[] = {
        // only the exact word switches on
        { "ef3", "on", 1.0f }, { "ismu8", "off", 0.0f }, { "hpf", "On", 0.0f }, { "lpf", "", 0.0f },
        { "rev", " on", 0.0f }, { "ef6", "on ", 0.0f }, { "ismu1", "ON", 0.0f }, { "ef4", "1", 0.0f },
        { "ef5", "true", 0.0f },
        // numbers, then snapped and limited by the range
        { "level", "0.35", 0.35f }, { "vol1", "0.35", 0.35f }, { "pitch1", "2.7", 3.0f }, { "pitch3", "-2.7", -3.0f },
        { "high", "abc", 50.0f }, { "notch", "99999", 10000.0f },
        // not-a-number holds no number; infinities are limited like any number
        { "level", "nan", 0.0f }, { "high", "NaN", 50.0f }, { "notch", "-nan", 10.0f }, { "pitch2", "NAN", 0.0f },
        { "pan1", " nan", 0.0f }, { "reverb", "-NaN", 0.0f }, { "vol3", "nan", 0.0f },
        { "vol4", "inf", 1.0f }, { "level", "1e999", 1.5f }, { "pitch5", "-inf", -6.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " '" + c.text + "'");
        EXPECT_NEAR (c.value, readingOf (c.id, c.text), 1e-5f);
    }
}

// The framework's number reader overflows its exponent counter on absurd
// exponents ("1e4294967296" read as 1); typed, every such number must read
// like the infinity (or the zero) it stands for, for every parameter.
TEST_F (ParametersTest, TypedNumbersWithOverflowingExponentsReadLikeTheirLimit)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { const char* text; float plain; };
    const Case cases[] = {
        { "1e4294967296", inf }, { "1e2147483648", inf }, { "1e18446744073709551616", inf }, { "1e999", inf },
        { "-1e4294967296", -inf }, { "-1e2147483648", -inf }, { "-1e18446744073709551616", -inf }, { "-1e999", -inf },
        { "1e-4294967296", 0.0f }, { "1e-2147483649", 0.0f }, { "-1e-4294967296", 0.0f },
    };

    for (const auto& row : parameterRows)
    {
        // Switch rows read every one of these number texts as 0, because only "on" turns them on.
        const bool isSwitch = juce::String (row.textAtEnd) == "on";

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (row.id) + " '" + c.text + "'");
            // Number rows expect the plain value limited to the range: on high (50 to 22000),
            // "1e4294967296" gives 22000, "-1e999" gives 50, and "1e-4294967296" reads as 0 and is
            // raised to 50.
            const float expected = isSwitch ? 0.0f : juce::jlimit (row.start, row.end, c.plain);
            EXPECT_NEAR (expected, readingOf (row.id, c.text), 1e-5f);
        }
    }
}

// A host may set a value that is no number or an infinite one. The text
// shown for it is always one of the parameter's own: for no number, the
// text of the value the instrument kept; for an infinity, that of the range's
// end on its side.
TEST_F (ParametersTest, ValuesThatAreNotFiniteShowTheTextOfAValueInTheRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto& params = processor->params;

    for (const auto& row : parameterRows)
    {
        SCOPED_TRACE (row.id);
        auto& p = parameter (row.id);
        // Both end texts are captured before the parameter moves, for comparison with the infinite
        // cases below.
        const auto textAtStart = p.getText (0.0f, 1024);
        const auto textAtEnd = p.getText (1.0f, 1024);

        // Setting 0.75 moves the mirror off its default, so the NaN text can be checked against a
        // value the parameter actually holds: level keeps 1.125.
        p.setValueNotifyingHost (0.75f);
        const float kept = row.mirror (params);
        EXPECT_EQ (p.getText (nan, 1024), textOf (row.id, kept));
        EXPECT_EQ (p.getText (inf, 1024), textAtEnd);
        EXPECT_EQ (p.getText (-inf, 1024), textAtStart);

        // Setting NaN must leave the mirror at a value inside the range, and the current text must
        // match it.
        p.setValueNotifyingHost (nan);
        EXPECT_EQ (p.getCurrentValueAsText(), textOf (row.id, row.mirror (params)));
        EXPECT_GE (row.mirror (params), row.start);
        EXPECT_LE (row.mirror (params), row.end);

        // Infinities set by a host land on the range end on their own side, as the start and end
        // texts captured earlier show.
        p.setValueNotifyingHost (inf);
        EXPECT_EQ (p.getCurrentValueAsText(), textAtEnd);
        p.setValueNotifyingHost (-inf);
        EXPECT_EQ (p.getCurrentValueAsText(), textAtStart);
    }
}

TEST_F (ParametersTest, EachParameterWritesOnlyItsOwnMirror)
{
    auto& params = processor->params;

    for (const auto& row : parameterRows)
    {
        SCOPED_TRACE (row.id);
        EXPECT_FLOAT_EQ (row.plainDefault, row.mirror (params));
    }

    // Moving the parameters to their range ends one at a time exposes any
    // listener bound to a neighbour's field ("reverb" vs "rev", "notch" vs "lpf").
    const int count = (int) std::size (parameterRows);
    // Parameters are moved to 1.0 cumulatively and never reset. After step k, rows 0 to k must sit
    // at their ends and every later row at its default. For example, after "reverb" (row 19), the
    // "rev" switch row still reads 0.
    for (int changed = 0; changed < count; ++changed)
    {
        parameter (parameterRows[changed].id).setValueNotifyingHost (1.0f);

        for (int i = 0; i < count; ++i)
        {
            const auto& row = parameterRows[i];
            SCOPED_TRACE (juce::String ("after ") + parameterRows[changed].id + ", mirror of " + row.id);
            // A listener writing a neighbour's field shows up as a later row leaving its default,
            // or an earlier row losing its end value.
            EXPECT_FLOAT_EQ (i <= changed ? row.end : row.plainDefault, row.mirror (params));
        }
    }
}

TEST (ParameterListeners, EachWritesItsOwnMirrorWhateverIdentifierItIsGiven)
{
    struct BoolCase { float value; bool written; };
    // Each listener is given another parameter's identifier ("vol1" for a bool), so a correct
    // write shows the identifier plays no part. The mirror starts at the opposite of the expected
    // value, so a write is always visible. A bool turns true at 0.5 or more, and NaN gives false.
    for (const auto& c : { BoolCase { 0.5f, true }, BoolCase { 0.49f, false }, BoolCase { 1.0f, true },
                           BoolCase { 0.0f, false }, BoolCase { std::numeric_limits<float>::quiet_NaN(), false } })
    {
        SCOPED_TRACE (c.value);
        RelaxedAtomic<bool> mirror { ! c.written };
        PluginParameters::BoolListener listener (mirror);
        listener.parameterChanged ("vol1", c.value);
        EXPECT_EQ (c.written, mirror.get());
    }

    struct IntCase { float value; int written; };
    // Integer mirrors truncate toward zero: 2.99 gives 2 and -0.9 gives 0.
    for (const auto& c : { IntCase { 2.99f, 2 }, IntCase { -0.9f, 0 }, IntCase { -6.0f, -6 }, IntCase { 6.0f, 6 } })
    {
        SCOPED_TRACE (c.value);
        RelaxedAtomic<int> mirror { 99 };
        PluginParameters::IntegerListener listener (mirror);
        listener.parameterChanged ("level", c.value);
        EXPECT_EQ (c.written, mirror.get());
    }

    RelaxedAtomic<float> mirror { 0.0f };
    PluginParameters::FloatListener listener (mirror, 1.0f);
    listener.parameterChanged ("ismu3", 0.35f);
    // The float is stored as handed in, unrounded, even though the identifier belongs to a switch.
    EXPECT_EQ (0.35f, mirror.get());
}

// A value that is not a number gets past the tree's range limit; handed one,
// the number mirrors keep what they held and nothing is undefined.
TEST (ParameterListeners, KeepTheirValueWhenHandedNotANumber)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();

    RelaxedAtomic<float> level { 0.35f };
    PluginParameters::FloatListener floatListener (level, 1.0f);
    // A NaN leaves the float mirror at its earlier 0.35.
    floatListener.parameterChanged ("level", nan);
    EXPECT_EQ (0.35f, level.get());

    RelaxedAtomic<int> pitch { 3 };
    PluginParameters::IntegerListener integerListener (pitch);
    integerListener.parameterChanged ("pitch1", nan);
    EXPECT_EQ (3, pitch.get());
    // Values beyond int's range saturate: 1e30 gives int's maximum and negative infinity gives its
    // minimum, rather than an undefined conversion.
    integerListener.parameterChanged ("pitch1", 1e30f);
    EXPECT_EQ (std::numeric_limits<int>::max(), pitch.get());
    integerListener.parameterChanged ("pitch1", -std::numeric_limits<float>::infinity());
    EXPECT_EQ (std::numeric_limits<int>::min(), pitch.get());
}

// Typed into a host's text field, "nan" lands inside the range: every
// mirror stays a number and the instrument keeps sounding.
TEST_F (ParametersTest, NotANumberTypedForAnyNumberParameterNeverReachesTheAudio)
{
    for (const auto& row : parameterRows)
    {
        auto& p = parameter (row.id);
        // The value parsed from "nan" is set through the host path, then the normalised value and
        // the mirror are checked for every row, switches included.
        p.setValueNotifyingHost (p.getValueForText ("nan"));
        SCOPED_TRACE (row.id);
        EXPECT_FALSE (std::isnan (p.getValue()));
        EXPECT_GE (row.mirror (processor->params), row.start);
        EXPECT_LE (row.mirror (processor->params), row.end);
    }

    // The loop above left mirrors at whatever "nan" read as, such as level at 0, which would
    // silence the output. They are reset to sounding values so that the finiteness check runs on
    // real signal.
    auto& params = processor->params;
    params.level = 1.0f;
    for (auto& v : params.vol)
        v = 0.8f;
    for (auto& p : params.pann)
        p = 0.5f;
    switchWholeEffectsChainOn (params);

    juce::MidiBuffer midi;
    // Each track's own note starts at sample 0, so all tracks and the whole effects chain process
    // the 2048 rendered samples.
    for (int t = 0; t < MultiOutSynth::numTracks; ++t)
        midi.addEvent (juce::MidiMessage::noteOn (1, processor->trackNote[t], (juce::uint8) 100), 0);
    const auto out = render (midi, 2048);

    // An ASSERT stops at the first non-finite sample and reports its channel and index, rather
    // than one failure per sample.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (channel, i))) << "channel " << channel << ", sample " << i;
}

TEST (ParameterStatics, ConfusableNamesStayApart)
{
    // Pairs that are easy to confuse are pinned: rev_Id is "reverb" while isRev_Id is "rev", and
    // notch_Id "notch" names the LP filter amount while isNo_Id is "lpf".
    EXPECT_EQ (juce::String ("Master Vol"), PluginParameters::level_Name);
    EXPECT_EQ (juce::String ("reverb"), PluginParameters::rev_Id);
    EXPECT_EQ (juce::String ("Reverb Amt"), PluginParameters::rev_Name);
    EXPECT_EQ (juce::String ("rev"), PluginParameters::isRev_Id);
    EXPECT_EQ (juce::String ("Rev On"), PluginParameters::isRev_Name);
    EXPECT_EQ (juce::String ("notch"), PluginParameters::notch_Id);
    EXPECT_EQ (juce::String ("LP Filter Amt"), PluginParameters::notch_Name);
    EXPECT_EQ (juce::String ("lpf"), PluginParameters::isNo_Id);
    EXPECT_EQ (juce::String ("hpf"), PluginParameters::isHi_Id);
    EXPECT_EQ (juce::String ("pitch3"), PluginParameters::pit3_Id);
    EXPECT_EQ (juce::String ("pan1"), PluginParameters::pann1_Id);
    EXPECT_EQ (juce::String ("ef3"), PluginParameters::eff3_Id);
    EXPECT_EQ (juce::String ("Mute On8"), PluginParameters::ismu8_Name);

    // Every label checked is empty, which matches the empty getLabel the table test expects from
    // each parameter.
    for (const auto* label : { &PluginParameters::level_Label, &PluginParameters::rev_Label, &PluginParameters::isRev_Label,
                               &PluginParameters::pit3_Label, &PluginParameters::ismu8_Label })
        EXPECT_TRUE (label->isEmpty());
}
