#pragma once

#include <JuceHeader.h>

#include "parameters/PluginParameters.h"

class MultiOutSynth;

// The instrument's window: eight track strips, the effects section, the
// master knob and the kit browser, on a fixed 720 x 480 background picture.
// It binds its 43 parameter controls to the processor's parameters for as long
// as it lives, and shows the components the processor lends to every editor
// (the kit-name and track-name labels, the instrument buttons and the kit-name
// field) without owning them.
class HalvaneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    private juce::Button::Listener,
                                    private juce::Slider::Listener
{
public:
    static constexpr int numTracks = PluginParameters::numTracks;
    static constexpr int numFxTracks = PluginParameters::numFxTracks;

    explicit HalvaneAudioProcessorEditor (MultiOutSynth& p);
    ~HalvaneAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    void setUpCaptions();
    void setUpLentLabels();
    void setUpInstrumentButtons();
    void setUpSliders();
    void setUpButtons();
    void setUpKitBrowser();

    // Kit browser: Idle, Naming (a kit name is being typed) and Deleted are
    // nothing but sets of shown and hidden components.
    void saveKitClicked();
    void cancelClicked();
    void saveClicked();
    void deleteClicked();
    void deleteConfirmClicked();

    // One short line under the name field that says why a save or delete
    // stored nothing; hidden otherwise.
    void showKitFileProblem();

    PluginParameters& params;
    juce::Image background;
    juce::Slider hpfSlider, lpfSlider, reverbSlider;
    MultiOutSynth& audioProcessor;

    juce::Label panCaption { {}, {} }, keyCaption { {}, {} }, volumeCaption { {}, {} }, muteCaption { {}, {} },
                masterCaption { {}, {} }, drumKitsCaption { {}, {} }, loadCaption { {}, {} }, instCaption { {}, {} },
                pitchCaption { {}, {} }, hpfCaption { {}, {} }, lpfCaption { {}, {} }, revCaption { {}, {} },
                trackNameCaption { {}, {} }, drumKitCaption { {}, {} }, fxCaption { {}, {} }, trackFxCaption { {}, {} };

    juce::Slider masterSlider;
    juce::Slider volumeSliders[numTracks];
    juce::Slider pitchSliders[numTracks];
    juce::Slider panSliders[numTracks];
    juce::TextButton loadButtons[numTracks];
    juce::TextButton muteButtons[numTracks];
    juce::TextButton fxButtons[numFxTracks]; // tracks 3 to 6
    juce::TextButton lpfButton, hpfButton, reverbButton;
    juce::TextButton saveKitButton, factoryKitButton, userKitButton, deleteButton, cancelButton, saveButton, deleteConfirmButton;
    juce::TextButton keyButtons[numTracks];
    juce::Label kitFileProblemLine { {}, {} };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvaneAudioProcessorEditor)
};
