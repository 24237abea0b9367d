#pragma once

#include <JuceHeader.h>

// The stand-alone wrapper's own settings file: the audio device set-up, the
// window's place and the last plug-in state, in the framework's XML
// properties format, like the kit file. The framework's parser reads it
// before any of the instrument's code runs, and a damaged file could bring
// the program down at every start; it is checked first, with the kit file's
// checks.
class WrapperSettingsFile
{
public:
    WrapperSettingsFile() = delete;

    // The wrapper's storage options: <user folder>/.config/VelzorTrial.settings
    // on Linux, as the framework's own stand-alone application has them.
    static juce::PropertiesFile::Options options();

    // Called before the wrapper opens the file. A file the framework cannot
    // read safely is moved aside, byte for byte, to "<name>.unreadable" (or
    // the next free name), and the program starts with default device
    // settings; any other file is not touched. False when it must not be
    // opened: an unsafe file still in its place (it could not be moved), or
    // one that cannot be read now (no permission, an I/O error).
    static bool prepareForOpening (const juce::File& file);
};
