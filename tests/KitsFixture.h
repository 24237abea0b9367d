#pragma once

// A processor in a temporary home with its kit operations at hand, and kits
// and kit files to feed it, for the tests of kits and of the kit file.

#include "ExpectedTables.h"
#include "TestSupport.h"

#include "engine/SampleTable.h"

#include <array>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

inline constexpr int numTracks = MultiOutSynth::numTracks;

using Expected::factoryCodes;
inline const auto& defaultNotes = Expected::factoryNotes;

struct Kit
{
    juce::String name;
    std::array<juce::String, numTracks> codes;
    std::array<int, numTracks> notes;
};

// Ten kits that differ in every code and note, so a kit in the wrong slot shows.
inline Kit distinctKit (int k)
{
    const auto numRows = (int) (SampleTable::end() - SampleTable::begin());
    Kit kit { "Kit " + juce::String (k), {}, {} };
    for (int t = 0; t < numTracks; ++t)
    {
        kit.codes[(size_t) t] = SampleTable::begin()[(k * numTracks + t + 3) % numRows].code;
        kit.notes[(size_t) t] = 50 + 3 * k + t;
    }
    return kit;
}

using KeyValues = std::vector<std::pair<juce::String, juce::String>>;

// The keys and values of a kit settings file as it stands on disk, in order.
inline KeyValues readKitFile (const juce::File& file)
{
    KeyValues entries;
    auto xml = juce::parseXMLIfTagMatches (file, "PROPERTIES");
    if (xml == nullptr)
    {
        ADD_FAILURE() << "not a properties file: " << file.getFullPathName();
        return entries;
    }

    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        entries.emplace_back (value->getStringAttribute ("name"), value->getStringAttribute ("val"));
    return entries;
}

inline juce::String trackKey (int slot, const char* kind, int track)
{
    return juce::String (slot) + kind + juce::String (track);
}

// A properties file written by hand, the way another program or a damaged
// disk could leave it.
inline std::string propertiesDocument (std::initializer_list<std::pair<const char*, std::string>> values)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
    for (const auto& [name, val] : values)
        text += "  <VALUE name=\"" + std::string (name) + "\" val=\"" + val + "\"/>\n";
    return text + "</PROPERTIES>\n";
}

class KitsTest : public ProcessorTest
{
protected:
    juce::PropertiesFile& kitSettings() { return *processor->settings.getUserSettings(); }

    // Every kit operation writes the file before it returns and the framework
    // never writes it itself, so saveIfNeeded writes nothing: it holds only
    // when no change waits in the properties object, which is what is checked.
    void expectNothingPending() { ASSERT_TRUE (processor->settings.saveIfNeeded()); }

    juce::MemoryBlock fileBytes() { return bytesIn (home.kitFile()); }

    void setCurrentKit (const Kit& kit)
    {
        for (int t = 0; t < numTracks; ++t)
        {
            processor->instCode[t] = kit.codes[(size_t) t];
            processor->kitNote[t] = kit.notes[(size_t) t];
        }
        processor->trackPlay();
    }

    void save (const juce::String& name) { saveKitIn (*processor, name); }

    void save (const Kit& kit)
    {
        setCurrentKit (kit);
        save (kit.name);
    }

    // The names the user-kit menu lists, after checking its ids run 1, 2, 3...
    juce::StringArray listedKits()
    {
        processor->retrievePop();
        juce::StringArray names;
        for (juce::PopupMenu::MenuItemIterator it (processor->userKitMenu); it.next();)
        {
            EXPECT_EQ (it.getItem().itemID, names.size() + 1);
            names.add (it.getItem().text);
        }
        return names;
    }

    void load (int item)
    {
        menus.results.push_back (item);
        processor->getKits();
    }

    void remove (int item)
    {
        menus.results.push_back (item);
        processor->deleteKit();
    }

    void expectListedAndLoadedByteForByte (std::initializer_list<const char*> names)
    {
        const auto listed = listedKits();
        ASSERT_EQ (listed.size(), (int) names.size());

        int item = 1;
        for (const auto* name : names)
        {
            SCOPED_TRACE (name);
            EXPECT_EQ (listed[item - 1].toStdString(), std::string (name));

            load (item++);
            EXPECT_EQ (processor->kitNameLabel.getText().toStdString(), std::string (name));
        }
        EXPECT_FALSE (home.keptAsideKitFile().exists());
    }

    void expectSlot (int slot, const Kit& kit)
    {
        SCOPED_TRACE ("slot " + juce::String (slot));
        auto& file = kitSettings();
        EXPECT_EQ (file.getValue ("kitname" + juce::String (slot)), kit.name);
        for (int t = 0; t < numTracks; ++t)
        {
            EXPECT_EQ (file.getValue (trackKey (slot, "tr", t)), kit.codes[(size_t) t]);
            EXPECT_EQ (file.getValue (trackKey (slot, "note", t)), juce::String (kit.notes[(size_t) t]));
        }
    }

    void expectCurrentKit (const Kit& kit)
    {
        EXPECT_EQ (processor->kitNameLabel.getText(), kit.name);
        for (int t = 0; t < numTracks; ++t)
        {
            SCOPED_TRACE ("track " + juce::String (t + 1));
            EXPECT_EQ (processor->instCode[t], kit.codes[(size_t) t]);
            EXPECT_EQ (processor->instButton[t].getButtonText(), kit.codes[(size_t) t]);
            EXPECT_EQ (processor->kitNote[t], kit.notes[(size_t) t]);
            EXPECT_EQ (processor->trackNote[t].get(), kit.notes[(size_t) t]);
            if (const auto* row = SampleTable::find (kit.codes[(size_t) t]))
            {
                EXPECT_EQ (processor->sampleData[t], row->data);
            }
        }
    }

    Kit currentKit()
    {
        Kit kit { processor->kitNameLabel.getText(), {}, {} };
        for (int t = 0; t < numTracks; ++t)
        {
            kit.codes[(size_t) t] = processor->instCode[t];
            kit.notes[(size_t) t] = processor->kitNote[t];
        }
        return kit;
    }

    // Replaces the kit file and starts the program on it.
    void restartOn (const juce::MemoryBlock& contents)
    {
        processor.reset();
        ASSERT_TRUE (home.kitFolder().createDirectory());
        ASSERT_TRUE (home.kitFile().replaceWithData (contents.getData(), contents.getSize()));
        restart();
    }
};

inline Kit factoryKit()
{
    Kit kit { Expected::factoryKitName, {}, {} };
    for (int t = 0; t < numTracks; ++t)
    {
        kit.codes[(size_t) t] = factoryCodes[t];
        kit.notes[(size_t) t] = defaultNotes[t];
    }
    return kit;
}
