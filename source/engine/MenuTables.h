#pragma once

#include <JuceHeader.h>

// The fixed contents of the instrument, style and note menus.
class MenuTables
{
public:
    struct InstrumentItem
    {
        int id;
        const char* label;
        const char* code;   // the sample-table code the item chooses
    };

    struct InstrumentGroup
    {
        const char* title;
        const InstrumentItem* items;
        int numItems;
    };

    enum GroupIndex { bassDrums, snares, hats, wood, shells, extensions, numGroups };

    static constexpr int loadCustomId = 81;
    static constexpr int defaultNoteId = 1;
    static constexpr int firstNoteId = 2;
    static constexpr int lastNoteId = 49;
    static constexpr int noteIdOffset = 34;   // item id + 34 = MIDI note
    static constexpr int numStyles = 16;

    MenuTables() = delete;

    static const InstrumentGroup& group (GroupIndex index) noexcept;

    // The item with this menu id, or nullptr (0, "Load Custom" and unknown ids).
    static const InstrumentItem* findInstrument (int id) noexcept;

    static const char* styleName (int index) noexcept;   // 0 to 15

    // The note menu's label for a MIDI note from 36 to 83: the pitch class and
    // an octave digit that counts octaves beginning at A.
    static juce::String noteLabel (int midiNote);
};
