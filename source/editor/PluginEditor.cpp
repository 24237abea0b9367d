#include "PluginEditor.h"

#include "engine/MultiOutSynth.h"

HalvaneAudioProcessorEditor::HalvaneAudioProcessorEditor (MultiOutSynth& p)
    : AudioProcessorEditor (&p)
{
    setSize (720, 480);
}

HalvaneAudioProcessorEditor::~HalvaneAudioProcessorEditor() = default;
