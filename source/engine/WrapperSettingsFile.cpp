#include "WrapperSettingsFile.h"

#include "AtomicFile.h"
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
    // A fifo or a device at its place would stop the start in the
    // framework's read; only a plain file is read, and only by us first.
    const auto kind = AtomicFile::kindOf (file);
    if (kind == AtomicFile::Kind::missing || kind == AtomicFile::Kind::directory)
        return true;

    if (kind == AtomicFile::Kind::other)
        return KitFileFormat::keepAside (file);

    // A file that cannot be looked at or read now is no damaged file: it
    // stays, and the program runs without settings this time.
    const auto bytes = kind == AtomicFile::Kind::regularFile ? AtomicFile::readRegularFile (file, KitFileFormat::maxFileBytes)
                                                             : std::nullopt;
    if (! bytes.has_value())
        return false;

    // The wrapper's values are the kit file's kinds: plain texts, a base-64
    // state, and the device set-up stored as a nested element, which the
    // kit file's check measures with the whole document.
    return KitFileFormat::isReadable (*bytes) || KitFileFormat::keepAside (file);
}
