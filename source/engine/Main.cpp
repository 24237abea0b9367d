#include "engine/MultiOutSynth.h"

// The stand-alone wrapper creates the instrument's processor through this.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MultiOutSynth();
}
