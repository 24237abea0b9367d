// Arbitrary bytes as a saved plug-in state: restored, played for one block,
// saved. Besides crashes, hangs and undefined behaviour, a restored state
// must come back unchanged from a second save and restore.

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    VelzorFuzz::startOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return -1;

    {
        MultiOutSynth processor;
        processor.showMenu = [] (juce::PopupMenu&) { return 0; };

        processor.setStateInformation (data, (int) size);
        VelzorFuzz::renderAndCheck (processor);

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);

        processor.setStateInformation (saved.getData(), (int) saved.getSize());
        juce::MemoryBlock savedAgain;
        processor.getStateInformation (savedAgain);

        if (saved != savedAgain)
        {
            const auto text = [] (const juce::MemoryBlock& state)
            {
                const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
                return xml != nullptr ? xml->toString() : juce::String ("(unreadable)");
            };
            std::fprintf (stderr, "saved:\n%s\nsaved again:\n%s\n", text (saved).toRawUTF8(), text (savedAgain).toRawUTF8());
            VelzorFuzz::fail ("a saved state does not survive its own restore");
        }
    }

    VelzorFuzz::drainMessages();
    return 0;
}
