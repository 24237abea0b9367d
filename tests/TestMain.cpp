#include <JuceHeader.h>
#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    // Without an application object JUCE keeps its forgiving X error handler
    // out of the way only in a real app; with none it never installs the
    // strict one either, so real windows and menus work under Xvfb.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    ::testing::InitGoogleTest (&argc, argv);

    // One framework initialisation for the whole process: creating and
    // destroying it repeatedly is not supported.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
