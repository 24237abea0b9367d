#include "PluginParameters.h"

#include "engine/InputSafety.h"

#include <cmath>
#include <functional>
#include <limits>

#define VELZOR_DEFINE_STATICS(stem, id, name, start, end, interval, text, discrete, mirror) \
    const juce::String PluginParameters::stem##_Id { id };                                 \
    const juce::String PluginParameters::stem##_Name { juce::translate (name) };           \
    const juce::String PluginParameters::stem##_Label {};
VELZOR_PARAMETER_TABLE (VELZOR_DEFINE_STATICS)
#undef VELZOR_DEFINE_STATICS

namespace
{
enum class TextKind { Decimal, Whole, Switch };

std::unique_ptr<PluginParameters::Tree::Listener> makeListener (RelaxedAtomic<float>& mirror)
{
    return std::make_unique<PluginParameters::FloatListener> (mirror, 1.0f);
}

std::unique_ptr<PluginParameters::Tree::Listener> makeListener (RelaxedAtomic<int>& mirror)
{
    return std::make_unique<PluginParameters::IntegerListener> (mirror);
}

std::unique_ptr<PluginParameters::Tree::Listener> makeListener (RelaxedAtomic<bool>& mirror)
{
    return std::make_unique<PluginParameters::BoolListener> (mirror);
}

float plainValueOf (const RelaxedAtomic<float>& mirror) { return mirror; }
float plainValueOf (const RelaxedAtomic<int>& mirror)   { return (float) mirror.get(); }
float plainValueOf (const RelaxedAtomic<bool>& mirror)  { return mirror ? 1.0f : 0.0f; }

struct Row
{
    const juce::String& id;
    const juce::String& name;
    const juce::String& label;
    float start, end, interval;
    TextKind text;
    bool discrete;
};

const std::array<Row, PluginParameters::numParameters>& table()
{
#define VELZOR_ROW(stem, id, name, start, end, interval, text, discrete, mirror) \
    Row { PluginParameters::stem##_Id, PluginParameters::stem##_Name, PluginParameters::stem##_Label, start, end, interval, TextKind::text, discrete },
    static const std::array<Row, PluginParameters::numParameters> rows { { VELZOR_PARAMETER_TABLE (VELZOR_ROW) } };
#undef VELZOR_ROW
    return rows;
}
} // namespace

//==============================================================================
PluginParameters::FloatListener::FloatListener (RelaxedAtomic<float>& targetToWrite, float scaleToApply)
    : target (targetToWrite), scale (scaleToApply)
{
}

// A value that is not a number passes the tree's range limit unchanged (a
// host may set one): a float or integer mirror then keeps the value it had,
// so the audio never turns into NaN and no conversion is undefined. A switch
// reads it as off.
void PluginParameters::FloatListener::parameterChanged (const juce::String&, float newValue)
{
    if (! std::isnan (newValue))
        target = scale * newValue;
}

PluginParameters::IntegerListener::IntegerListener (RelaxedAtomic<int>& targetToWrite)
    : target (targetToWrite)
{
}

void PluginParameters::IntegerListener::parameterChanged (const juce::String&, float newValue)
{
    // The tree limits values to the range; this limit only keeps the
    // conversion defined for a value from anywhere else.
    if (! std::isnan (newValue))
        target = (int) juce::jlimit (-2147483648.0, 2147483647.0, (double) newValue);
}

PluginParameters::BoolListener::BoolListener (RelaxedAtomic<bool>& targetToWrite)
    : target (targetToWrite)
{
}

void PluginParameters::BoolListener::parameterChanged (const juce::String&, float newValue)
{
    target = newValue >= 0.5f;
}

//==============================================================================
PluginParameters::PluginParameters (Tree& tree)
    : parameters (tree)
{
    int index = 0;
#define VELZOR_MAKE_LISTENER(stem, id, name, start, end, interval, text, discrete, mirror) \
    listeners[(size_t) index++] = makeListener (mirror);
    VELZOR_PARAMETER_TABLE (VELZOR_MAKE_LISTENER)
#undef VELZOR_MAKE_LISTENER

    level = 1.0f;
    for (auto& v : vol)  v = 0.8f;
    for (auto& p : pann) p = 0.5f;
    high = 50.0f;
    notch = 10.0f;
    rev = 0.0f;
    for (auto& p : pit)  p = 0;
    for (auto& m : ismu) m = false;
    isHi = false;
    isNo = false;
    isRev = false;
    for (auto& e : eff)  e = false;
}

PluginParameters::~PluginParameters() = default;

void PluginParameters::createAllParameters()
{
    // Each parameter starts at its mirror's value.
    std::array<std::function<float()>, numParameters> mirrorValues;
    {
        int index = 0;
#define VELZOR_MIRROR(stem, id, name, start, end, interval, text, discrete, mirror) \
    mirrorValues[(size_t) index++] = [this] { return plainValueOf (mirror); };
        VELZOR_PARAMETER_TABLE (VELZOR_MIRROR)
#undef VELZOR_MIRROR
    }

    for (size_t i = 0; i < (size_t) numParameters; ++i)
    {
        const auto& row = table()[i];

        const juce::ParameterID identifier { row.id, 1 };
        const auto range = row.interval > 0.0f ? juce::NormalisableRange<float> (row.start, row.end, row.interval)
                                               : juce::NormalisableRange<float> (row.start, row.end);

        // A host may set a value that is not finite, and the framework hands
        // it on: not-a-number passes its range limit. Its text is that of
        // the value the mirror kept, which is what the instrument plays; an
        // infinity shows the range's end on its side.
        const auto shown = [start = row.start, end = row.end, mirrorValue = mirrorValues[i]] (float value)
        {
            return juce::jlimit (start, end, std::isnan (value) ? mirrorValue() : value);
        };

        auto attributes = juce::AudioProcessorValueTreeStateParameterAttributes().withLabel (row.label);
        switch (row.text)
        {
            case TextKind::Decimal:
                attributes = attributes.withStringFromValueFunction ([shown] (float v, int) { return decimalText (shown (v)); })
                                       .withValueFromStringFunction (numberReading);
                break;
            case TextKind::Whole:
                attributes = attributes.withStringFromValueFunction ([shown] (float v, int) { return wholeNumberText (shown (v)); })
                                       .withValueFromStringFunction (numberReading);
                break;
            case TextKind::Switch:
                attributes = attributes.withStringFromValueFunction ([shown] (float v, int) { return switchText (shown (v)); })
                                       .withValueFromStringFunction (switchReading);
                break;
        }

        if (row.discrete)
            attributes = attributes.withMeta (false).withAutomatable (true).withDiscrete (true);

        auto parameter = std::make_unique<Tree::Parameter> (identifier, row.name, range, mirrorValues[i](), attributes);

        parameters.createAndAddParameter (std::move (parameter));
        parameters.addParameterListener (row.id, listeners[i].get());
    }
}

//==============================================================================
void PluginParameters::attachAll (const std::array<juce::Component*, numParameters>& controls)
{
    detachControls();

    for (size_t i = 0; i < (size_t) numParameters; ++i)
    {
        const auto& row = table()[i];
        auto& slot = attachments[i];

        if (row.text == TextKind::Switch)
        {
            auto* button = dynamic_cast<juce::Button*> (controls[i]);
            jassert (button != nullptr);
            if (button != nullptr)
                slot.button = std::make_unique<Tree::ButtonAttachment> (parameters, row.id, *button);
        }
        else
        {
            auto* slider = dynamic_cast<juce::Slider*> (controls[i]);
            jassert (slider != nullptr);
            if (slider != nullptr)
                slot.slider = std::make_unique<Tree::SliderAttachment> (parameters, row.id, *slider);
        }
    }
}

void PluginParameters::detachControls()
{
    // Pitch, pan and effect amounts first, then the master level, then the rest.
    auto detach = [this] (size_t index)
    {
        attachments[index].slider.reset();
        attachments[index].button.reset();
    };

    for (size_t i = 1; i <= 19; ++i)
        detach (i);
    detach (0);
    for (size_t i = 20; i < (size_t) numParameters; ++i)
        detach (i);
}

bool PluginParameters::isAttached (int index) const noexcept
{
    const auto& slot = attachments[(size_t) index];
    return slot.slider != nullptr || slot.button != nullptr;
}

//==============================================================================
juce::String PluginParameters::decimalText (float value)   { return juce::String (value); }
juce::String PluginParameters::wholeNumberText (float value) { return juce::String ((int) value); }
juce::String PluginParameters::switchText (float value)    { return value < 0.5f ? juce::String ("off") : juce::String ("on"); }
float PluginParameters::numberReading (const juce::String& text)
{
    // The framework's own reader overflows its exponent counter on absurd
    // exponents and reads "1e4294967296" as 1; this one reads it as the
    // infinity it is, which the range then limits like any number.
    // "nan" reads as not-a-number, which no range limit catches: it counts
    // as text that holds no number, which reads as 0.
    const auto value = InputSafety::readNumber (text);
    if (std::isnan (value))
        return 0.0f;

    // Kept a float: a double beyond the float range has no defined conversion.
    constexpr auto largest = (double) std::numeric_limits<float>::max();
    return (float) juce::jlimit (-largest, largest, value);
}
float PluginParameters::switchReading (const juce::String& text) { return text == "on" ? 1.0f : 0.0f; }
