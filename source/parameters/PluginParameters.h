#pragma once

#include <JuceHeader.h>

#include <array>
#include <memory>

#include "ParameterTable.h"
#include "RelaxedAtomic.h"

// The instrument's parameter set: the mirror fields the engine reads, the
// listeners that copy every parameter change into its mirror, the bindings of
// the editor's controls, and the names of the 43 parameters.
class PluginParameters
{
public:
    using Tree = juce::AudioProcessorValueTreeState;

    struct FloatListener : Tree::Listener
    {
        FloatListener (RelaxedAtomic<float>& targetToWrite, float scaleToApply);
        ~FloatListener() override = default;
        void parameterChanged (const juce::String& parameterID, float newValue) override;

        RelaxedAtomic<float>& target;
        float scale;
    };

    struct IntegerListener : Tree::Listener
    {
        explicit IntegerListener (RelaxedAtomic<int>& targetToWrite);
        ~IntegerListener() override = default;
        void parameterChanged (const juce::String& parameterID, float newValue) override;

        RelaxedAtomic<int>& target;
    };

    struct BoolListener : Tree::Listener
    {
        explicit BoolListener (RelaxedAtomic<bool>& targetToWrite);
        ~BoolListener() override = default;
        void parameterChanged (const juce::String& parameterID, float newValue) override;

        RelaxedAtomic<bool>& target;
    };

    static constexpr int numParameters = 43;
    static constexpr int numTracks = 8;
    static constexpr int numFxTracks = 4;

    explicit PluginParameters (Tree& tree);
    ~PluginParameters();

    PluginParameters (const PluginParameters&) = delete;
    PluginParameters& operator= (const PluginParameters&) = delete;

    // Creates the 43 parameters in table order, each defaulting to its
    // mirror's current value, and registers each listener with its parameter.
    void createAllParameters();

    // Binds 43 controls to the 43 parameters; the position of a control alone
    // decides its parameter (table order: sliders for the continuous and
    // stepped rows, buttons for the switches).
    template <typename... Controls>
    void attachControls (Controls&... controls)
    {
        static_assert (sizeof... (Controls) == numParameters, "one control per parameter, in table order");
        attachAll ({ { static_cast<juce::Component*> (&controls)... } });
    }

    void detachControls();

    // True while slot `index` (table order) holds an attachment.
    bool isAttached (int index) const noexcept;

    // Mirror fields: the current value of every parameter, as the engine uses it.
    RelaxedAtomic<bool> ismu[numTracks];
    RelaxedAtomic<float> vol[numTracks];
    RelaxedAtomic<bool> isHi, isNo, isRev;
    RelaxedAtomic<float> level;
    RelaxedAtomic<int> pit[numTracks];
    RelaxedAtomic<float> pann[numTracks];
    RelaxedAtomic<float> high, notch, rev;
    RelaxedAtomic<bool> eff[numFxTracks];

    Tree& parameters;

    // Identifier, display name and label of every parameter: level_Id,
    // level_Name, level_Label, pit1_Id, ...
#define VELZOR_DECLARE_STATICS(stem, id, name, start, end, interval, text, discrete, mirror) \
    static const juce::String stem##_Id, stem##_Name, stem##_Label;
    VELZOR_PARAMETER_TABLE (VELZOR_DECLARE_STATICS)
#undef VELZOR_DECLARE_STATICS

    // The three conversions between values and texts that the parameters use.
    static juce::String decimalText (float value);
    static juce::String wholeNumberText (float value);
    static juce::String switchText (float value);
    static float numberReading (const juce::String& text);
    static float switchReading (const juce::String& text);

private:
    struct AttachmentSlot
    {
        std::unique_ptr<Tree::SliderAttachment> slider;
        std::unique_ptr<Tree::ButtonAttachment> button;
    };

    void attachAll (const std::array<juce::Component*, numParameters>& controls);

    std::array<AttachmentSlot, numParameters> attachments;
    std::array<std::unique_ptr<Tree::Listener>, numParameters> listeners;
};
