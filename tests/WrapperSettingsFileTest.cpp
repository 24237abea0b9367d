// The stand-alone wrapper's own settings file is checked before the
// framework's parser reads it: a file that parser cannot read safely is kept
// aside byte for byte, any other file is left exactly as it is.

#include "FileSystemFaults.h"
#include "TestSupport.h"

#include "engine/WrapperSettingsFile.h"

#include <string>

namespace
{
std::string nestedDocument (int depth)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"audioSetup\">";
    for (int i = 0; i < depth; ++i)
        text += "<DEVICESETUP>";
    for (int i = 0; i < depth; ++i)
        text += "</DEVICESETUP>";
    return text + "</VALUE>\n</PROPERTIES>\n";
}

class WrapperSettingsOnDisk : public ::testing::Test
{
protected:
    TemporaryHome home;
    juce::File file = WrapperSettingsFile::options().getDefaultFile();
    juce::File aside = file.getSiblingFile ("VelzorTrial.settings.unreadable");

    void SetUp() override { file.getParentDirectory().createDirectory(); }

    void write (const juce::MemoryBlock& bytes) const
    {
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    int filesInFolder() const
    {
        return file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles);
    }

    // The wrapper's settings as the wrapper writes them: the device set-up as
    // a nested element, window place, input muting, and the instrument's
    // state in the framework's base 64.
    juce::MemoryBlock fileAsTheWrapperWritesIt() const
    {
        MultiOutSynth processor;
        juce::MemoryBlock state;
        processor.getStateInformation (state);

        juce::XmlElement deviceSetup ("DEVICESETUP");
        deviceSetup.setAttribute ("deviceType", "JACK");
        deviceSetup.setAttribute ("audioOutputDeviceName", "system");
        deviceSetup.setAttribute ("audioInputDeviceName", "system");
        deviceSetup.setAttribute ("audioDeviceRate", 48000.0);
        deviceSetup.setAttribute ("audioDeviceBufferSize", 256);
        deviceSetup.setAttribute ("audioDeviceOutChans", "11");
        auto* midiInput = deviceSetup.createNewChildElement ("MIDIINPUT");
        midiInput->setAttribute ("name", "Midi Through Port-0");
        midiInput->setAttribute ("identifier", "14-0");

        {
            juce::PropertiesFile settings (WrapperSettingsFile::options());
            settings.setValue ("audioSetup", &deviceSetup);
            settings.setValue ("shouldMuteInput", true);
            settings.setValue ("filterState", state.toBase64Encoding());
            settings.setValue ("windowX", 151);
            settings.setValue ("windowY", 130);
            settings.setValue ("lastStateFile", home.folder.getChildFile ("Roda de Domingo.xml").getFullPathName());
            EXPECT_TRUE (settings.save());
        }

        return bytesIn (file);
    }
};
} // namespace

TEST_F (WrapperSettingsOnDisk, AnUnsafeFileIsKeptAsideByteForByteAndTheWrapperStartsWithDefaults)
{
    const std::string cases[] = {
        nestedDocument (200000),
        // past the nesting the check allows, though far from a crash
        nestedDocument (300),
        // a text that stops inside a UTF-8 sequence
        "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"windowX\" val=\"\xe2\x82",
        // a document type, which would pull in other files
        "<?xml version=\"1.0\"?>\n<!DOCTYPE PROPERTIES SYSTEM \"/etc/passwd\">\n<PROPERTIES/>\n",
    };

    // The file checked is the one the wrapper reads. Windows ignores HOME:
    // there it is the test's Wine prefix's own, in the roaming application data.
   #if JUCE_WINDOWS
    ASSERT_EQ (file, juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                         .getChildFile ("VelzorTrial/VelzorTrial.settings"));
   #else
    ASSERT_EQ (file, home.folder.getChildFile (".config/VelzorTrial.settings"));
   #endif

    for (const auto& text : cases)
    {
        SCOPED_TRACE (text.substr (0, 80));
        const auto bytes = bytesOf (text);
        write (bytes);

        EXPECT_TRUE (WrapperSettingsFile::prepareForOpening (file));

        EXPECT_FALSE (file.exists());
        EXPECT_TRUE (sameBytes (bytesIn (aside), bytes));

        juce::PropertiesFile settings (WrapperSettingsFile::options());
        EXPECT_TRUE (settings.getAllProperties().getAllKeys().isEmpty());
        EXPECT_EQ (settings.getXmlValue ("audioSetup"), nullptr);

        aside.deleteFile();
    }
}

TEST_F (WrapperSettingsOnDisk, AReadableFileIsNeverTouched)
{
    const auto written = fileAsTheWrapperWritesIt();
    ASSERT_GT (written.getSize(), 0u);

    juce::MemoryBlock withByteOrderMark ("\xef\xbb\xbf", 3);
    withByteOrderMark.append (written.getData(), written.getSize());

    for (const auto& bytes : { written, withByteOrderMark, juce::MemoryBlock() })
    {
        SCOPED_TRACE (bytes.getSize());
        write (bytes);
        if (bytes.getSize() == 0)
        {
            ASSERT_TRUE (file.create());
        }

        EXPECT_TRUE (WrapperSettingsFile::prepareForOpening (file));

        EXPECT_TRUE (sameBytes (bytesIn (file), bytes));
        EXPECT_EQ (filesInFolder(), 1);
    }

    write (written);
    WrapperSettingsFile::prepareForOpening (file);
    juce::PropertiesFile settings (WrapperSettingsFile::options());
    const auto deviceSetup = settings.getXmlValue ("audioSetup");
    ASSERT_NE (deviceSetup, nullptr);
    EXPECT_EQ (deviceSetup->getStringAttribute ("deviceType"), "JACK");
    EXPECT_EQ (deviceSetup->getChildByName ("MIDIINPUT")->getStringAttribute ("identifier"), "14-0");

    juce::MemoryBlock state;
    EXPECT_TRUE (state.fromBase64Encoding (settings.getValue ("filterState")));
    MultiOutSynth processor;
    juce::MemoryBlock expected;
    processor.getStateInformation (expected);
    EXPECT_TRUE (sameBytes (state, expected));
}

// A fifo at the file's place would stop the start in the framework's read,
// waiting for a writer that never comes: it is set aside without being
// opened. (Windows has no fifos.)
#if ! JUCE_WINDOWS
TEST_F (WrapperSettingsOnDisk, AFifoAtItsPlaceIsSetAsideUnopened)
{
    ASSERT_TRUE (makeFifo (file));

    EXPECT_TRUE (WrapperSettingsFile::prepareForOpening (file));

    EXPECT_EQ (entryKind (file), EntryKind::none);
    EXPECT_EQ (entryKind (aside), EntryKind::fifo);
    EXPECT_TRUE (removeEntry (aside));
}

// A file that cannot be read now is no damaged file: it stays where it is,
// and the wrapper does not open it this time.
TEST_F (WrapperSettingsOnDisk, AFileThatCannotBeReadNowStaysInPlaceUnopened)
{
    const auto bytes = fileAsTheWrapperWritesIt();
    write (bytes);
    ASSERT_TRUE (setPermissions (file, 0));

    {
        const WithoutRootRights unprivileged (juce::Array<juce::File> { file });
        EXPECT_FALSE (WrapperSettingsFile::prepareForOpening (file));
    }

    setPermissions (file, 0644);
    EXPECT_FALSE (aside.exists());
    EXPECT_TRUE (sameBytes (bytesIn (file), bytes));
}
#endif
