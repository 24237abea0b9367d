// Numbers under a host's locale. Plug-in hosts call setlocale (LC_ALL, ""),
// and under a comma-decimal language the C library reads "0.5" as 0 and
// writes 0.5 as "0,5". Every number the instrument reads or writes (typed
// parameter values, the plug-in state, the kit file) must not care.
//
// On Linux the locale de_DE.UTF-8 must exist (tools/install-deps.sh makes
// it); Windows names its locales its own way.

#include "TestSupport.h"

#include "engine/InputSafety.h"

#include <clocale>
#include <cstdlib>
#include <string>

namespace
{
#if JUCE_WINDOWS
constexpr const char* commaLocale = "German_Germany.1252";
#else
constexpr const char* commaLocale = "de_DE.UTF-8";
#endif

class LocaleTest : public ProcessorTest
{
protected:
    std::string previous;

    void SetUp() override
    {
        ProcessorTest::SetUp();
        previous = std::setlocale (LC_ALL, nullptr);
        ASSERT_NE (std::setlocale (LC_ALL, commaLocale), nullptr)
            << commaLocale << " is missing: tools/install-deps.sh makes it (localedef -i de_DE -f UTF-8 de_DE.UTF-8)";

        // The test means something only where the C library itself is fooled.
        ASSERT_EQ (std::strtod ("0.5", nullptr), 0.0);
    }

    void TearDown() override { std::setlocale (LC_ALL, previous.c_str()); }

    float plainValue (const char* id)
    {
        auto* p = processor->parameters.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }
};
} // namespace

TEST_F (LocaleTest, NumbersReadTheSameUnderACommaDecimalLocale)
{
    struct Case { const char* text; double value; };
    const Case cases[] = {
        { "0.5", 0.5 }, { "-2.25", -2.25 }, { " 1.5e2", 150.0 }, { "+0.125", 0.125 }, { "3e-1", 0.3 },
        { "1e999", HUGE_VAL }, { "-1e999", -HUGE_VAL }, { "1e-999", 0.0 }, { "0,5", 0.0 }, { "abc", 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (InputSafety::readNumber (c.text), c.value) << c.text;
}

TEST_F (LocaleTest, TypedParameterValuesReadWithAPoint)
{
    struct Case { const char* id; const char* text; float value; };
    const Case cases[] = { { "level", "0.75", 0.75f }, { "pan3", "0.3", 0.3f }, { "reverb", "0.125", 0.125f }, { "high", "1e3", 1000.0f } };

    for (const auto& c : cases)
    {
        auto* p = processor->parameters.getParameter (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (c.text)), c.value, 1.0e-4f) << c.id << " = " << c.text;
    }
}

TEST_F (LocaleTest, StateWrittenAndReadWithPointsAndExponents)
{
    auto& level = *processor->parameters.getParameter ("level");
    level.setValueNotifyingHost (level.convertTo0to1 (1.25f));

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    const auto text = InputSafety::xmlTextOfBinaryState (state.getData(), (int) state.getSize()).toString();
    EXPECT_TRUE (text.contains ("\"1.25\"")) << text;
    EXPECT_FALSE (text.contains ("1,25")) << text;

    // Another instance reads it back, and reads a value with an exponent, which
    // takes the instrument's own reader, as well.
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    for (auto* param : xml->getChildIterator())
        if (param->getStringAttribute ("id") == "pan3")
            param->setAttribute ("value", "3.5e-1");

    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    restart();
    processor->setStateInformation (edited.getData(), (int) edited.getSize());

    EXPECT_FLOAT_EQ (plainValue ("level"), 1.25f);
    EXPECT_NEAR (plainValue ("pan3"), 0.35f, 1.0e-6f);
    EXPECT_FLOAT_EQ (processor->params.level, 1.25f);
}
