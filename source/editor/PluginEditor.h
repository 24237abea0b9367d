#pragma once

#include <JuceHeader.h>

class MultiOutSynth;

class HalvaneAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit HalvaneAudioProcessorEditor (MultiOutSynth& p);
    ~HalvaneAudioProcessorEditor() override;
};
