#include "WrapperSettingsFile.h"

#include "KitFileFormat.h"

juce::PropertiesFile::Options WrapperSettingsFile::options()
{
    juce::PropertiesFile::Options options;
    options.applicationName = juce::CharPointer_UTF8 (JucePlugin_Name);
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
   #if JUCE_LINUX || JUCE_BSD
    options.folderName = "~/.config";
   #else
    options.folderName = "";
   #endif
    return options;
}

bool WrapperSettingsFile::prepareForOpening (const juce::File& file)
{
    if (! file.existsAsFile())
        return true;

    // The wrapper's values are the kit file's kinds: plain texts, a base-64
    // state, and the device set-up stored as a nested element, which the
    // kit file's check measures with the whole document.
    juce::MemoryBlock bytes;
    if (file.loadFileAsData (bytes) && KitFileFormat::isReadable (bytes))
        return true;

    return KitFileFormat::keepAside (file);
}
