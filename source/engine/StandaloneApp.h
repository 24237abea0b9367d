#pragma once

#include <JuceHeader.h>

#include <memory>

namespace juce { class StandaloneFilterWindow; }

// The stand-alone program: the framework's own stand-alone application,
// except that the wrapper's settings file is checked before the framework's
// parser reads it, so that a damaged file never stops the start.
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp();
    ~StandaloneApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE (StandaloneApp)
};
