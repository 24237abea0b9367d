#include "StandaloneApp.h"

#include "WrapperSettingsFile.h"

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

StandaloneApp::StandaloneApp()
{
    appProperties.setStorageParameters (WrapperSettingsFile::options());
}

StandaloneApp::~StandaloneApp() = default;

const juce::String StandaloneApp::getApplicationName()              { return juce::CharPointer_UTF8 (JucePlugin_Name); }
const juce::String StandaloneApp::getApplicationVersion()           { return JucePlugin_VersionString; }
bool StandaloneApp::moreThanOneInstanceAllowed()                    { return true; }
void StandaloneApp::anotherInstanceStarted (const juce::String&)    {}

void StandaloneApp::initialise (const juce::String&)
{
    // The settings object reads its file when it is first asked for. Should
    // an unsafe file be stuck in its place, the program runs without
    // settings (default devices, nothing saved) rather than not at all.
    const auto settingsFile = appProperties.getStorageParameters().getDefaultFile();
    auto* settings = WrapperSettingsFile::prepareForOpening (settingsFile) ? appProperties.getUserSettings() : nullptr;

   #ifdef JucePlugin_PreferredChannelConfigurations
    juce::StandalonePluginHolder::PluginInOuts channels[] = { JucePlugin_PreferredChannelConfigurations };
    const juce::Array<juce::StandalonePluginHolder::PluginInOuts> channelConfigurations (channels, juce::numElementsInArray (channels));
   #else
    const juce::Array<juce::StandalonePluginHolder::PluginInOuts> channelConfigurations;
   #endif

    mainWindow = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(),
                                                                 juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                                                 settings, false, juce::String(), nullptr, channelConfigurations);

   #if JUCE_STANDALONE_FILTER_WINDOW_USE_KIOSK_MODE
    juce::Desktop::getInstance().setKioskModeComponent (mainWindow.get(), false);
   #endif

    mainWindow->setVisible (true);
}

void StandaloneApp::shutdown()
{
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
}

void StandaloneApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    // A menu or dialog still open must close first; ask again shortly.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    }
    else
    {
        quit();
    }
}

// The framework's stand-alone wrapper starts the program through this.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
