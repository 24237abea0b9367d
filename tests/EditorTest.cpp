/*
 * Checks the plugin editor from outside its class: where each child sits, how sliders, captions
 * and buttons look, which parameter each control moves, what opening and closing the editor does
 * to parameters and to the components the processor lends, and how clicks move the kit browser
 * through its states. Each Control pairs a finder function with an element index, and at(),
 * slider() and button() turn it into the live component of the editor that EditorTest opens in
 * SetUp. Clicks go through the message queue, and runPendingMessages drains it, so a test sees
 * events in the order a user would cause them. Parameter values are read in bindings() order,
 * which is also the parameter table's order that mirrorsOf and attachInOrder follow, so index i
 * names the same parameter in all three. HostSpy records what a host would be told, and the kit
 * browser cases check which controls are visible, the kit file on disk and the menus shown.
 */
#include "ExpectedTables.h"
#include "FileSystemFaults.h"
#include "TestSupport.h"

#include "editor/PluginEditor.h"
#include "engine/MenuTables.h"

#include <map>
#include <optional>
#include <utility>

namespace
{
// The editor keeps its controls private and gives them no component IDs. A
// member pointer named in an explicit instantiation is the one way the
// language lets code outside a class name its private members, so every
// control here is found by the member that holds it, never by its place among
// the editor's children. The components the processor lends are found on the
// processor.
namespace control
{
using Editor = HalvaneAudioProcessorEditor;

// Access checks do not apply to the names used in an explicit instantiation, so instantiating this
// template with &Editor::member is allowed even though the member is private. The friend defined
// inside is the only place the pointer escapes.
template <typename Tag, typename Tag::Pointer pointer>
struct MemberReach
{
    // This defines the friend that each tag struct declares. Argument-dependent lookup on a Tag
    // argument finds it, so memberPointer (Tag {}) returns the private member pointer. Each tag
    // may be instantiated once, or the friend would be defined twice.
    friend typename Tag::Pointer memberPointer (Tag) { return pointer; }
};

// For an array member the Member type is the whole array, e.g. juce::Slider[Editor::numTracks], so
// the pointer names the array and findMember indexes it.
template <typename Member>
using PointerTo = Member Editor::*;

// One control: how to find the component that holds it, and its element when
// that is a per-track row.
struct Control
{
    // Resolves the control in a given editor and is handed the element. It stays nullptr only in
    // typeKitName, which therefore compares unequal to every real control.
    juce::Component& (*find) (Editor&, int) = nullptr;
    // Index within an array member; findMember ignores it for single members. It must stay below
    // the array's size.
    int element = 0;

    // Gives a later element of the same family: pitchSliders + 3 has the same finder with element
    // 3, i.e. the fourth pitch knob.
    constexpr Control operator+ (int offset) const { return { find, element + offset }; }
    // Both parts must match, so two elements of one family differ, and a family's first element
    // equals the bare constant (element 0).
    bool operator== (const Control& other) const { return find == other.find && element == other.element; }
};

// Works out the member through the tag's friend, then indexes it when it is an array and otherwise
// returns it whole, ignoring element.
template <typename Tag>
juce::Component& findMember (Editor& editor, int element)
{
    // member is a reference to the editor's own field, not a copy, so the returned component is
    // the one on screen.
    auto& member = editor.*memberPointer (Tag {});
    // decltype of a reference variable is a reference type, so the reference is stripped before
    // asking whether the field is an array.
    if constexpr (std::is_array_v<std::remove_reference_t<decltype (member)>>)
        return member[element];
    else
        return member;
}

// The lent components belong to the processor. The dynamic_cast on a reference throws
// std::bad_cast if the editor's processor is of another type.
MultiOutSynth& processorOf (Editor& editor) { return dynamic_cast<MultiOutSynth&> (*editor.getAudioProcessor()); }

// Each use declares a tag carrying the member's pointer type, instantiates MemberReach with the
// real member pointer, and defines a constexpr Control of the same name, so control::hpfSlider is
// the Control for the editor's hpfSlider.
#define VELZOR_EDITOR_CONTROL(member, ...)                                         \
    struct member##Tag                                                             \
    {                                                                              \
        using Pointer = PointerTo<__VA_ARGS__>;                                    \
        friend Pointer memberPointer (member##Tag);                                \
    };                                                                             \
    template struct MemberReach<member##Tag, &Editor::member>;                     \
    constexpr Control member { &findMember<member##Tag> };

// The type given after each name must be the member's declared type exactly. Otherwise
// &Editor::member does not convert to the tag's Pointer and the file does not compile.
VELZOR_EDITOR_CONTROL (trackNameCaption, juce::Label)
VELZOR_EDITOR_CONTROL (drumKitCaption, juce::Label)
VELZOR_EDITOR_CONTROL (hpfCaption, juce::Label)
VELZOR_EDITOR_CONTROL (lpfCaption, juce::Label)
VELZOR_EDITOR_CONTROL (revCaption, juce::Label)
VELZOR_EDITOR_CONTROL (pitchCaption, juce::Label)
VELZOR_EDITOR_CONTROL (trackFxCaption, juce::Label)
VELZOR_EDITOR_CONTROL (instCaption, juce::Label)
VELZOR_EDITOR_CONTROL (keyCaption, juce::Label)
VELZOR_EDITOR_CONTROL (loadCaption, juce::Label)
VELZOR_EDITOR_CONTROL (panCaption, juce::Label)
VELZOR_EDITOR_CONTROL (volumeCaption, juce::Label)
VELZOR_EDITOR_CONTROL (muteCaption, juce::Label)
VELZOR_EDITOR_CONTROL (masterCaption, juce::Label)
VELZOR_EDITOR_CONTROL (drumKitsCaption, juce::Label)
VELZOR_EDITOR_CONTROL (fxCaption, juce::Label)
VELZOR_EDITOR_CONTROL (pitchSliders, juce::Slider[Editor::numTracks])
VELZOR_EDITOR_CONTROL (panSliders, juce::Slider[Editor::numTracks])
VELZOR_EDITOR_CONTROL (volumeSliders, juce::Slider[Editor::numTracks])
VELZOR_EDITOR_CONTROL (hpfSlider, juce::Slider)
VELZOR_EDITOR_CONTROL (lpfSlider, juce::Slider)
VELZOR_EDITOR_CONTROL (reverbSlider, juce::Slider)
VELZOR_EDITOR_CONTROL (masterSlider, juce::Slider)
VELZOR_EDITOR_CONTROL (loadButtons, juce::TextButton[Editor::numTracks])
VELZOR_EDITOR_CONTROL (muteButtons, juce::TextButton[Editor::numTracks])
VELZOR_EDITOR_CONTROL (fxButtons, juce::TextButton[Editor::numFxTracks])
VELZOR_EDITOR_CONTROL (keyButtons, juce::TextButton[Editor::numTracks])
VELZOR_EDITOR_CONTROL (hpfButton, juce::TextButton)
VELZOR_EDITOR_CONTROL (lpfButton, juce::TextButton)
VELZOR_EDITOR_CONTROL (reverbButton, juce::TextButton)
VELZOR_EDITOR_CONTROL (saveKitButton, juce::TextButton)
VELZOR_EDITOR_CONTROL (cancelButton, juce::TextButton)
VELZOR_EDITOR_CONTROL (saveButton, juce::TextButton)
VELZOR_EDITOR_CONTROL (factoryKitButton, juce::TextButton)
VELZOR_EDITOR_CONTROL (userKitButton, juce::TextButton)
VELZOR_EDITOR_CONTROL (deleteButton, juce::TextButton)
VELZOR_EDITOR_CONTROL (deleteConfirmButton, juce::TextButton)
VELZOR_EDITOR_CONTROL (kitFileProblemLine, juce::Label)
#undef VELZOR_EDITOR_CONTROL

constexpr Control trackNameLabel { [] (Editor& e, int) -> juce::Component& { return processorOf (e).trackNameLabel; } };
// Captureless lambdas convert to plain function pointers, which is why these finders can sit in
// constexpr Controls next to the member-based ones.
constexpr Control kitNameLabel { [] (Editor& e, int) -> juce::Component& { return processorOf (e).kitNameLabel; } };
constexpr Control kitNameEditor { [] (Editor& e, int) -> juce::Component& { return processorOf (e).kitNameEditor; } };
// The element picks a slot of the processor's instButton array, so instButtons + t is track t +
// 1's instrument button.
constexpr Control instButtons { [] (Editor& e, int t) -> juce::Component& { return processorOf (e).instButton[t]; } };

// All the editor shows.
constexpr int count = 94;
} // namespace control

using control::Control;

// The per-track rows below (bindings, placements with eight x values) are written for this many
// tracks.
constexpr int numTracks = 8;
// The pack size for attachInOrder and the length of every vector indexed in parameter order.
constexpr int numParameters = PluginParameters::numParameters;

// The control bound to each parameter, in parameter order.
struct Binding
{
    // Which control should move the parameter.
    Control child;
    // The id under which the parameter tree holds the parameter.
    juce::String parameterId;
};

// Builds the list in parameter-table order: level at 0, pitch1-8 at 1-8, pan1-8 at 9-16, high,
// notch and reverb at 17-19, ef3-ef6 at 20-23, hpf, lpf and rev at 24-26, vol1-8 at 27-34, ismu1-8
// at 35-42. A test indexes mirrors and attachment order by the same position, so reordering a push
// here breaks those tests.
std::vector<Binding> bindings()
{
    std::vector<Binding> list { { control::masterSlider, "level" } };
    for (int t = 0; t < numTracks; ++t)
        list.push_back ({ control::pitchSliders + t, "pitch" + juce::String (t + 1) });
    for (int t = 0; t < numTracks; ++t)
        list.push_back ({ control::panSliders + t, "pan" + juce::String (t + 1) });
    list.insert (list.end(), { { control::hpfSlider, "high" }, { control::lpfSlider, "notch" }, { control::reverbSlider, "reverb" } });
    // Four effect buttons, whose ids start at "ef3": element f binds "ef" + (f + 3).
    for (int f = 0; f < 4; ++f)
        list.push_back ({ control::fxButtons + f, "ef" + juce::String (f + 3) });
    list.insert (list.end(), { { control::hpfButton, "hpf" }, { control::lpfButton, "lpf" }, { control::reverbButton, "rev" } });
    for (int t = 0; t < numTracks; ++t)
        list.push_back ({ control::volumeSliders + t, "vol" + juce::String (t + 1) });
    for (int t = 0; t < numTracks; ++t)
        list.push_back ({ control::muteButtons + t, "ismu" + juce::String (t + 1) });
    return list;
}

// Every mirror field, in parameter order.
std::vector<double> mirrorsOf (const PluginParameters& p)
{
    // The table macro expands once per parameter row, reading that row's mirror field as a double,
    // so entry i lines up with bindings()[i] only while both keep table order.
    return {
#define VELZOR_MIRROR(stem, id, name, start, end, interval, text, discrete, mirror) (double) p.mirror.get(),
        VELZOR_PARAMETER_TABLE (VELZOR_MIRROR)
#undef VELZOR_MIRROR
    };
}

// The index pack expands to controls[0] ... controls[N - 1] as separate references, the form
// attachControls takes. controls must hold at least numParameters entries, each pointing at the
// kind of control its parameter expects.
template <size_t... index>
void attachInOrder (PluginParameters& params, const std::vector<juce::Component*>& controls, std::index_sequence<index...>)
{
    params.attachControls (*controls[index]...);
}

// Lets everything already posted to the message thread run: clicks, asynchronous slider updates.
void runPendingMessages()
{
    // Messages run in the order posted, so when this marker has run, everything posted before it
    // has run too. Anything those messages post in turn may still be waiting.
    bool reached = false;
    juce::MessageManager::callAsync ([&reached] { reached = true; });
    while (! reached)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

// A click as the framework delivers it: posted, then handled on the message thread.
void click (juce::Button& button)
{
    // triggerClick posts the click rather than running it, so without draining the queue the
    // button's callbacks would not yet have run when the test checks.
    button.triggerClick();
    runPendingMessages();
}

// Moves a slider a good way from where it stands, as a drag would.
double moveSlider (juce::Slider& slider)
{
    // Jumps to the opposite half of the travel: from 0.49 to 0.8 or from 0.5 to 0.2. The value
    // thus moves at least 0.3 of the travel, enough to survive snapping to the interval. The
    // synchronous notification lets listeners run before the call returns.
    const double proportion = slider.valueToProportionOfLength (slider.getValue()) < 0.5 ? 0.8 : 0.2;
    slider.setValue (slider.proportionOfLengthToValue (proportion), juce::sendNotificationSync);
    // Returns the value after the slider snapped it to its interval, which is the value the bound
    // parameter should hold.
    return slider.getValue();
}

// What the host would see: every parameter change and gesture.
struct HostSpy : juce::AudioProcessorListener
{
    // Registers on construction and unregisters in the destructor, so a spy must not outlive the
    // processor it watches.
    explicit HostSpy (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostSpy() override { processor.removeListener (this); }

    // Records each change's parameter index in the order the host would hear it.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.push_back (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { gestures.push_back (index); }
    // Encoded as -1 - index so that ending index 0 gives -1, distinct from beginning index 0.
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { gestures.push_back (-1 - index); }

    juce::AudioProcessor& processor;
    std::vector<int> changed;
    std::vector<int> gestures; // begin: index, end: -1 - index
};

// Each test gets a fresh processor from ProcessorTest and an editor opened on it. The editor is
// owned here, so closeEditor destroys it.
class EditorTest : public ProcessorTest
{
protected:
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    void SetUp() override
    {
        ProcessorTest::SetUp();
        openEditor();
    }

    void openEditor()
    {
        // createEditor returns an owning raw pointer. The reset takes it over and deletes any
        // editor held before.
        editor.reset (processor->createEditor());
        // Never on screen, but hit-testing needs it visible.
        editor->setVisible (true);
    }

    // After this, at() and its helpers may not be used until openEditor runs again.
    void closeEditor() { editor.reset(); }

    // Resolves a Control against whichever editor is open now. Controls are therefore valid across
    // closeEditor and openEditor, unlike component references taken earlier.
    juce::Component& at (Control c) { return c.find (dynamic_cast<HalvaneAudioProcessorEditor&> (*editor), c.element); }
    // The reference dynamic_cast throws if the control is not a slider, which also catches a
    // binding that names the wrong kind of control.
    juce::Slider& slider (Control c) { return dynamic_cast<juce::Slider&> (at (c)); }
    juce::Button& button (Control c) { return dynamic_cast<juce::Button&> (at (c)); }

    // The raw value in the parameter's own range (vol5 reads 0.8, not a normalised value).
    float parameter (const juce::String& id) { return processor->parameters.getRawParameterValue (id)->load(); }
    // The index in the processor's parameter list, the same number HostSpy records.
    int parameterIndex (const juce::String& id) { return processor->parameters.getParameter (id)->getParameterIndex(); }

    // Values in bindings() order, so element i of two snapshots compares the same parameter.
    std::vector<float> allParameters()
    {
        std::vector<float> values;
        for (const auto& binding : bindings())
            values.push_back (parameter (binding.parameterId));
        return values;
    }

    // Takes the note-ons and -offs that the keyboard state has queued.
    std::vector<juce::MidiMessage> takeQueuedNotes()
    {
        // The keyboard state queues note events from the editor and hands them out here. The call
        // also empties its queue, so a second call returns only events queued since.
        juce::MidiBuffer queued;
        processor->keyboardState.processNextMidiBuffer (queued, 0, 512, true);
        std::vector<juce::MidiMessage> messages;
        for (const auto metadata : queued)
            messages.push_back (metadata.getMessage());
        return messages;
    }

    std::string browserState()
    {
        // The order is name field, Save Kit, Delete, Cancel, Save, Delete?; each pattern below
        // follows it.
        const bool shown[] = { at (control::kitNameEditor).isVisible(), at (control::saveKitButton).isVisible(),
                               at (control::deleteButton).isVisible(), at (control::cancelButton).isVisible(),
                               at (control::saveButton).isVisible(), at (control::deleteConfirmButton).isVisible() };
        // Idle shows Save Kit and Delete; Naming shows the field, Cancel and Save; Deleted shows
        // Cancel and Delete?. Any other combination is reported as "none".
        const std::pair<std::string, std::array<bool, 6>> states[] = {
            { "Idle", { false, true, true, false, false, false } },
            { "Naming", { true, false, false, true, true, false } },
            { "Deleted", { false, false, false, true, false, true } },
        };

        // Checked before the patterns, so hidden kit buttons are reported whatever the other
        // controls show.
        if (! at (control::factoryKitButton).isVisible() || ! at (control::userKitButton).isVisible())
            return "kit buttons hidden";

        for (const auto& [name, pattern] : states)
            if (std::equal (pattern.begin(), pattern.end(), std::begin (shown)))
                return name;
        return "none";
    }

    // The user-kit names that the kit settings file holds on disk; every kit
    // operation has written it before it returned.
    std::vector<juce::String> kitNamesInFile()
    {
        // Collects the name/val pairs of the file's VALUE elements. A missing or unparsable file
        // leaves the pairs empty.
        juce::StringPairArray values;
        if (auto xml = juce::parseXML (home.kitFile()))
            for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
                values.set (value->getStringAttribute ("name"), value->getStringAttribute ("val"));

        std::vector<juce::String> names;
        // "popnum" holds the number of stored kits, and kit k's name is stored under "kitname" +
        // k, so names come back in slot order.
        for (int k = 0; k < values["popnum"].getIntValue(); ++k)
            names.push_back (values["kitname" + juce::String (k)]);
        return names;
    }

    void expectLayout();
};

// Every child's rectangle; a row with several x values covers a family, element by element.
struct Place
{
    // Label printed with a failure.
    const char* what;
    // The family's first element; row element i is first + i.
    Control first;
    // One x per element. y has either one entry shared by all elements or one per element, as for
    // the 2x2 grid of fxButtons.
    std::vector<int> x, y;
    int width, height;
};

// Several rows share one rectangle, such as Save Kit, Delete? and Save at 593,230; the browser
// shows only one of them at a time, so they never clash on screen.
const Place placements[] = {
    { "masterSlider", control::masterSlider, { 596 }, { 10 }, 65, 65 },
    { "masterCaption", control::masterCaption, { 596 }, { 42 }, 65, 65 },
    { "drumKitCaption", control::drumKitCaption, { 368 }, { 20 }, 100, 20 },
    { "trackNameCaption", control::trackNameCaption, { 375 }, { 50 }, 100, 20 },
    { "kitNameLabel", control::kitNameLabel, { 447 }, { 20 }, 100, 20 },
    { "trackNameLabel", control::trackNameLabel, { 447 }, { 50 }, 100, 20 },
    { "volumeSliders", control::volumeSliders, { 68, 118, 168, 220, 271, 322, 373, 423 }, { 150 }, 15, 120 },
    { "pitchSliders", control::pitchSliders, { 50, 102, 152, 202, 253, 304, 354, 404 }, { 354 }, 50, 50 },
    { "panSliders", control::panSliders, { 50, 102, 152, 202, 253, 304, 354, 404 }, { 404 }, 50, 50 },
    { "loadButtons", control::loadButtons, { 61, 111, 161, 213, 264, 314, 365, 416 }, { 117 }, 30, 20 },
    { "keyButtons", control::keyButtons, { 73, 123, 173, 225, 276, 327, 378, 428 }, { 100 }, 8, 8 },
    { "muteButtons", control::muteButtons, { 64, 114, 166, 217, 268, 318, 369, 418 }, { 282 }, 24, 20 },
    { "fxButtons", control::fxButtons, { 478, 514, 478, 514 }, { 377, 377, 416, 416 }, 24, 20 },
    { "instButtons", control::instButtons, { 52, 103, 154, 205, 256, 307, 358, 409 }, { 320 }, 45, 20 },
    { "factoryKitButton", control::factoryKitButton, { 593 }, { 120 }, 70, 20 },
    { "userKitButton", control::userKitButton, { 593 }, { 160 }, 70, 20 },
    { "drumKitsCaption", control::drumKitsCaption, { 593 }, { 195 }, 70, 20 },
    { "saveKitButton", control::saveKitButton, { 593 }, { 230 }, 70, 20 },
    { "deleteConfirmButton", control::deleteConfirmButton, { 593 }, { 230 }, 70, 20 },
    { "saveButton", control::saveButton, { 593 }, { 230 }, 70, 20 },
    { "deleteButton", control::deleteButton, { 593 }, { 270 }, 70, 20 },
    { "cancelButton", control::cancelButton, { 593 }, { 270 }, 70, 20 },
    { "kitFileProblemLine", control::kitFileProblemLine, { 572 }, { 250 }, 112, 20 },
    { "kitNameEditor", control::kitNameEditor, { 578 }, { 195 }, 100, 20 },
    { "hpfSlider", control::hpfSlider, { 578 }, { 354 }, 50, 50 },
    { "lpfSlider", control::lpfSlider, { 628 }, { 354 }, 50, 50 },
    { "reverbSlider", control::reverbSlider, { 603 }, { 404 }, 50, 50 },
    { "hpfButton", control::hpfButton, { 614 }, { 360 }, 8, 8 },
    { "lpfButton", control::lpfButton, { 664 }, { 360 }, 8, 8 },
    { "reverbButton", control::reverbButton, { 639 }, { 410 }, 8, 8 },
    { "hpfCaption", control::hpfCaption, { 584 }, { 388 }, 70, 20 },
    { "lpfCaption", control::lpfCaption, { 634 }, { 388 }, 70, 20 },
    { "revCaption", control::revCaption, { 610 }, { 436 }, 70, 20 },
    { "fxCaption", control::fxCaption, { 596 }, { 300 }, 65, 65 },
    { "trackFxCaption", control::trackFxCaption, { 472 }, { 346 }, 70, 20 },
    { "keyCaption", control::keyCaption, { 460 }, { 95 }, 70, 20 },
    { "loadCaption", control::loadCaption, { 460 }, { 117 }, 70, 20 },
    { "muteCaption", control::muteCaption, { 460 }, { 282 }, 70, 20 },
    { "volumeCaption", control::volumeCaption, { 460 }, { 193 }, 70, 20 },
    { "panCaption", control::panCaption, { 217 }, { 400 }, 70, 20 },
    { "instCaption", control::instCaption, { 460 }, { 320 }, 70, 20 },
    { "pitchCaption", control::pitchCaption, { 217 }, { 346 }, 70, 20 },
};

// Checks that the editor has 94 children, that each placement element is a direct child at its
// exact rectangle, and that placed components and children match one to one.
void EditorTest::expectLayout()
{
    ASSERT_EQ (editor->getNumChildComponents(), control::count);

    // Every place names a child of this editor, the lent components included,
    // and every child has exactly one place.
    std::map<const juce::Component*, int> timesPlaced;
    for (const auto& place : placements)
    {
        for (size_t i = 0; i < place.x.size(); ++i)
        {
            auto& component = at (place.first + (int) i);
            // A single y is shared by every element of the row.
            const int y = place.y.size() == 1 ? place.y[0] : place.y[i];
            EXPECT_EQ (component.getParentComponent(), editor.get()) << place.what << " element " << i;
            EXPECT_EQ (component.getBounds(), juce::Rectangle<int> (place.x[i], y, place.width, place.height))
                << place.what << " element " << i;
            ++timesPlaced[&component];
        }
    }

    // 94 distinct components placed, with 94 children, each placed once, means no child is missing
    // from the table and none is listed twice.
    EXPECT_EQ (timesPlaced.size(), (size_t) control::count);
    for (auto* child : editor->getChildren())
        EXPECT_EQ (timesPlaced[child], 1) << "a child at " << child->getBounds().toString();
}

//==============================================================================
TEST_F (EditorTest, EveryChildSitsAtItsFixedPlace)
{
    // The editor has a fixed size; every placement assumes this 720 by 480 area.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 720, 480));
    expectLayout();

    // Laying out again moves nothing.
    editor->resized();
    expectLayout();
}

TEST_F (EditorTest, LaterChildrenTakeTheClicksWhereTheyOverlap)
{
    // getComponentAt returns the topmost child at a point, and a child added later lies over an
    // earlier one. Each point lies inside two children: (617,363) falls in hpfButton (614..622,
    // 360..368) and in hpfSlider (578..628, 354..404), and the button must win.
    const std::pair<juce::Point<int>, Control> hits[] = {
        { { 617, 363 }, control::hpfButton },      // switches inside their knobs
        { { 667, 363 }, control::lpfButton },
        { { 642, 413 }, control::reverbButton },
        { { 600, 360 }, control::hpfSlider },      // knobs over the "Fx" caption
        { { 620, 70 }, control::masterSlider },    // knob over the "Master" caption
        { { 230, 360 }, control::pitchSliders + 3 }, // knobs over "Pitch", either side of its middle
        { { 270, 360 }, control::pitchSliders + 4 },
        { { 455, 25 }, control::kitNameLabel },    // lent labels over their captions
        { { 455, 55 }, control::trackNameLabel },
        { { 600, 205 }, control::drumKitsCaption }, // the kit-name field is hidden while idle
    };

    for (const auto& [point, expected] : hits)
        EXPECT_EQ (editor->getComponentAt (point), &at (expected)) << point.toString();

    // Opening the name field makes it the topmost child at (600,205) over the caption. A
    // TextEditor has inner children, so a hit on one of them also counts.
    click (button (control::saveKitButton));
    auto* hit = editor->getComponentAt (juce::Point<int> (600, 205));
    EXPECT_TRUE (hit == &processor->kitNameEditor || processor->kitNameEditor.isParentOf (hit));
}

TEST_F (EditorTest, SlidersHaveTheirOwnRangesStylesAndPopups)
{
    struct Family
    {
        const char* what;
        Control first;
        int count;
        juce::Slider::SliderStyle style;
        double minimum, maximum, interval;
        // hpf and lpf are skewed so that mid-travel gives 1000; for the others the midpoint is
        // (min + max) / 2, e.g. 0 for pitch's -6 to 6.
        double atHalfTravel; // 0: whatever a linear travel gives
        // Expected thumb colour as ARGB.
        juce::uint32 thumb;
        // Whether a press shows the value popup; only master and volume do.
        bool popup;
    };

    const auto rotary = juce::Slider::RotaryVerticalDrag;
    const Family families[] = {
        { "pitchSliders", control::pitchSliders, 8, rotary, -6, 6, 1, 0, 0xff008000, false },
        { "panSliders", control::panSliders, 8, rotary, 0, 1, 0.05, 0, 0xff808080, false },
        { "hpfSlider", control::hpfSlider, 1, rotary, 50, 22000, 0, 1000, 0xff9acd32, false },
        { "lpfSlider", control::lpfSlider, 1, rotary, 10, 10000, 0, 1000, 0xff9acd32, false },
        { "reverbSlider", control::reverbSlider, 1, rotary, 0, 0.3, 0, 0, 0xff9acd32, false },
        { "masterSlider", control::masterSlider, 1, rotary, 0, 1.5, 0.01, 0, 0xff8a2be2, true },
        { "volumeSliders", control::volumeSliders, 8, juce::Slider::LinearVertical, 0, 1, 0.01, 0, 0xff8a2be2, true },
    };

    for (const auto& family : families)
    {
        for (int i = 0; i < family.count; ++i)
        {
            SCOPED_TRACE (std::string (family.what) + " element " + std::to_string (i));
            auto& s = slider (family.first + i);
            EXPECT_EQ (s.getSliderStyle(), family.style);
            EXPECT_EQ (s.getMinimum(), family.minimum);
            EXPECT_EQ (s.getMaximum(), family.maximum);
            EXPECT_EQ (s.getInterval(), family.interval);
            EXPECT_EQ (s.getTextBoxPosition(), juce::Slider::NoTextBox);
            EXPECT_EQ (s.findColour (juce::Slider::thumbColourId).getARGB(), family.thumb);

            // Chooses the expected value at half travel: the skew point when one is given,
            // otherwise the midpoint, e.g. 0.75 for master.
            const double half = family.atHalfTravel > 0 ? family.atHalfTravel : (family.minimum + family.maximum) / 2;
            // The tolerance allows half an interval for stepped sliders plus a millionth of the
            // maximum for rounding, e.g. 0.022 for hpf, whose interval is 0.
            EXPECT_NEAR (s.proportionOfLengthToValue (0.5), half, family.maximum * 1e-6 + family.interval / 2);

            // A press shows the value popup inside the editor while dragging.
            const juce::Point<float> centre = s.getLocalBounds().getCentre().toFloat();
            const auto now = juce::Time::getCurrentTime();
            // A synthetic left-button press at the slider's centre, with the slider as both source
            // and event component, delivered straight to mouseDown without hit-testing.
            const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys::leftButtonModifier,
                                          0, 0, 0, 0, 0, &s, &s, now, centre, now, 1, false);
            s.mouseDown (press);
            auto* popup = s.getCurrentPopupDisplay();
            EXPECT_EQ (popup != nullptr, family.popup);
            if (popup != nullptr)
            {
                // The popup is placed inside the editor, not on the desktop.
                EXPECT_EQ (popup->getParentComponent(), editor.get());
            }
            // Releasing with the same event ends the drag so the next slider starts clean.
            s.mouseUp (press);
        }
    }

    // The popup text is the parameter's text with the slider's suffix.
    const std::pair<Control, juce::String> suffixes[] = {
        { control::masterSlider, " Volume " }, { control::volumeSliders, " Volume" },
        { control::volumeSliders + 1, " Volume2" }, { control::volumeSliders + 4, " Volume5" },
        { control::volumeSliders + 7, " Volume8" }, { control::panSliders, "" },
    };
    // Volume suffixes carry the track number from track 2 on (" Volume2"), track 1 has none, the
    // master suffix ends in a space and pan has none. The text for 0.5 is the parameter's
    // decimalText followed by that suffix.
    for (const auto& [index, suffix] : suffixes)
    {
        EXPECT_EQ (slider (index).getTextValueSuffix(), suffix);
        EXPECT_EQ (slider (index).getTextFromValue (0.5), PluginParameters::decimalText (0.5f) + suffix);
    }
}

TEST_F (EditorTest, CaptionsAndButtonsShowTheirTextsAndColours)
{
    // Expected text, font height, text colour as ARGB.
    struct Caption { Control index; const char* text; float height; juce::uint32 colour; };
    const Caption captions[] = {
        { control::trackNameCaption, "Track Name:", 14, 0xff00ff00 }, { control::drumKitCaption, "Drum Kit:", 14, 0xff00ff00 },
        { control::hpfCaption, "hpf", 10, 0xff808080 }, { control::lpfCaption, "lpf", 10, 0xff808080 },
        { control::revCaption, "rev", 10, 0xff808080 }, { control::pitchCaption, "Pitch", 10, 0xffffffff },
        { control::trackFxCaption, "Track Fx", 10, 0xffffffff }, { control::instCaption, "Inst", 12, 0xffd3d3d3 },
        { control::keyCaption, "Key", 9, 0xffff0000 }, { control::loadCaption, "Load", 12, 0xffffffff },
        { control::panCaption, "Pan", 10, 0xffffffff }, { control::volumeCaption, "Volume", 12, 0xffffffff },
        { control::muteCaption, "Mute", 12, 0xffffffff }, { control::masterCaption, "Master", 12, 0xffd3d3d3 },
        { control::drumKitsCaption, "Drum Kits", 12, 0xffd3d3d3 }, { control::fxCaption, "Fx", 12, 0xffd3d3d3 },
    };
    for (const auto& caption : captions)
    {
        auto& label = dynamic_cast<juce::Label&> (at (caption.index));
        EXPECT_EQ (label.getText(), caption.text);
        EXPECT_EQ (label.getFont().getHeight(), caption.height) << caption.text;
        EXPECT_EQ (label.findColour (juce::Label::textColourId).getARGB(), caption.colour) << caption.text;
        EXPECT_EQ (label.getJustificationType(), juce::Justification::centred) << caption.text;
    }

    // colourId says which colour the check reads; toggles is whether a click flips the button's
    // state.
    struct Look { Control index; const char* text; int colourId; juce::uint32 colour; bool toggles; };
    const int off = juce::TextButton::textColourOffId, on = juce::TextButton::textColourOnId;
    // The first mute and fx button are checked against the off colour and the last against the on
    // colour. The filter switches have no text and are checked against their on background.
    const Look looks[] = {
        { control::instButtons, Expected::factoryCodes[0], off, 0xfff5deb3, false },
        { control::instButtons + 7, Expected::factoryCodes[7], off, 0xfff5deb3, false },
        { control::loadButtons, "1", off, 0xffffa500, false }, { control::loadButtons + 7, "8", off, 0xffffa500, false },
        { control::muteButtons, "m", off, 0xffffffff, true }, { control::muteButtons + 7, "m", on, 0xffff0000, true },
        { control::fxButtons, "3", off, 0xffffffff, true }, { control::fxButtons + 3, "6", on, 0xffff0000, true },
        { control::hpfButton, "", juce::TextButton::buttonOnColourId, 0xffff0000, true },
        { control::lpfButton, "", juce::TextButton::buttonOnColourId, 0xffff0000, true },
        { control::reverbButton, "", juce::TextButton::buttonOnColourId, 0xffff0000, true },
        { control::saveKitButton, "Save Kit", off, 0xffffa500, false }, { control::cancelButton, "Cancel", off, 0xffffffff, false },
        { control::saveButton, "Save", off, 0xffffa500, false }, { control::factoryKitButton, "Factory Kit", off, 0xff90ee90, false },
        { control::userKitButton, "User Kit", off, 0xff90ee90, false }, { control::deleteButton, "Delete", off, 0xffff0000, false },
        { control::deleteConfirmButton, "Delete?", off, 0xffff0000, false },
    };
    for (const auto& look : looks)
    {
        auto& b = button (look.index);
        EXPECT_EQ (b.getButtonText(), look.text);
        EXPECT_EQ (b.findColour (look.colourId).getARGB(), look.colour) << look.text;
        EXPECT_EQ (b.getClickingTogglesState(), look.toggles) << look.text;
    }

    // Key buttons carry no text and no off text colour of their own.
    for (int t = 0; t < numTracks; ++t)
    {
        auto& key = button (control::keyButtons + t);
        EXPECT_EQ (key.getButtonText(), "");
        EXPECT_FALSE (key.isColourSpecified (off));
    }

    // The editor styles the processor's lent labels: wheat text on a transparent background.
    for (auto* label : { &processor->kitNameLabel, &processor->trackNameLabel })
    {
        EXPECT_EQ (label->findColour (juce::Label::textColourId).getARGB(), 0xfff5deb3u);
        EXPECT_EQ (label->findColour (juce::Label::backgroundColourId).getARGB(), 0x00000000u);
    }
    EXPECT_EQ (processor->kitNameLabel.getText(), Expected::factoryKitName);
    EXPECT_EQ (processor->kitNameEditor.findColour (juce::TextEditor::textColourId).getARGB(), 0xff808080u);
}

//==============================================================================
TEST_F (EditorTest, AttachmentsLiveAsLongAsTheEditorsControls)
{
    auto& params = processor->params;
    const auto binding = bindings();

    // SetUp's editor attached every parameter.
    for (int i = 0; i < numParameters; ++i)
        EXPECT_TRUE (params.isAttached (i)) << i;

    // Binding the same controls again replaces the set; one detach then leaves none behind.
    std::vector<juce::Component*> controls;
    for (const auto& b : binding)
        controls.push_back (&at (b.child));
    // Attaching the same controls again, in parameter order, must leave every parameter attached
    // exactly once, as the single detach below shows.
    attachInOrder (params, controls, std::make_index_sequence<numParameters>());
    for (int i = 0; i < numParameters; ++i)
        EXPECT_TRUE (params.isAttached (i)) << i;

    params.detachControls();
    for (int i = 0; i < numParameters; ++i)
        EXPECT_FALSE (params.isAttached (i)) << i;

    const auto before = allParameters();
    // Moving every control after the detach must change no parameter, which shows no attachment
    // survived.
    for (const auto& b : binding)
    {
        if (auto* s = dynamic_cast<juce::Slider*> (&at (b.child)))
            moveSlider (*s);
        else
            click (button (b.child));
    }
    EXPECT_EQ (allParameters(), before);

    // Nor does a parameter move its former control.
    const double volumeBefore = slider (control::volumeSliders).getValue();
    // The other direction too: a parameter change no longer reaches the slider.
    processor->parameters.getParameter ("vol1")->setValueNotifyingHost (0.1f);
    EXPECT_EQ (slider (control::volumeSliders).getValue(), volumeBefore);
}

TEST_F (EditorTest, EachControlMovesExactlyItsOwnParameter)
{
    const auto binding = bindings();
    // The reverb amount knob and the reverb switch are easy to swap.
    ASSERT_EQ (binding[19].child, control::reverbSlider);
    ASSERT_EQ (binding[19].parameterId, "reverb");
    ASSERT_EQ (binding[26].child, control::reverbButton);
    ASSERT_EQ (binding[26].parameterId, "rev");

    for (size_t i = 0; i < binding.size(); ++i)
    {
        SCOPED_TRACE (binding[i].parameterId.toStdString());
        auto expected = allParameters();

        double value = 0;
        double tolerance = 0;
        // A slider's expected value is its snapped value, within a hundred-thousandth of its
        // range. A button's is 1 or 0 from its toggle state.
        if (auto* s = dynamic_cast<juce::Slider*> (&at (binding[i].child)))
        {
            value = moveSlider (*s);
            tolerance = (s->getMaximum() - s->getMinimum()) * 1e-5;
        }
        else
        {
            click (button (binding[i].child));
            value = button (binding[i].child).getToggleState() ? 1.0 : 0.0;
        }

        const auto after = allParameters();
        EXPECT_NEAR (after[i], value, tolerance);
        // The parameter must really have changed; moveSlider's jump of at least 0.3 of the travel
        // and a toggle's flip ensure there is something to see.
        EXPECT_NE (after[i], expected[i]);
        // Every other parameter must be as it was, so a control that also moves a neighbour fails
        // here.
        expected[i] = after[i];
        EXPECT_EQ (after, expected);
    }
}

TEST_F (EditorTest, OpeningTheEditorHandsDisagreeingMirrorsToTheirParameters)
{
    // With no editor, the mirrors are set below without touching the parameters, so the two
    // disagree when the editor opens.
    closeEditor();
    auto& params = processor->params;
    params.ismu[2] = true;   // "ismu3" is still off
    params.vol[4] = 0.5f;    // "vol5" is still 0.8
    // 1.234 is between grid steps, so the master knob snaps it to 1.23 and the parameter and
    // mirror follow the snapped value.
    params.level = 1.234f;   // off the master knob's 0.01 grid

    // Registered before the editor opens, so it sees every notification the opening causes.
    HostSpy host (*processor);
    openEditor();

    // A switch goes over at once, as one complete gesture of its own.
    EXPECT_EQ (parameter ("ismu3"), 1.0f);
    EXPECT_TRUE (button (control::muteButtons + 2).getToggleState());
    // Exactly one begin and one end, both for ismu3; the sliders' changes arrive without gestures.
    EXPECT_EQ (host.gestures, (std::vector<int> { parameterIndex ("ismu3"), -1 - parameterIndex ("ismu3") }));
    EXPECT_TRUE (params.ismu[2]);

    // A slider's value follows once the message thread runs again, on the slider's own step.
    EXPECT_FLOAT_EQ (parameter ("vol5"), 0.8f);
    runPendingMessages();
    EXPECT_FLOAT_EQ (parameter ("vol5"), 0.5f);
    EXPECT_NEAR (parameter ("level"), 1.23, 1e-6);
    EXPECT_NEAR (params.level, 1.23, 1e-6);

    // Both lists are sorted because the test fixes which parameters changed, once each, but not in
    // what order.
    std::vector<int> changed = host.changed;
    std::sort (changed.begin(), changed.end());
    std::vector<int> expected { parameterIndex ("ismu3"), parameterIndex ("vol5"), parameterIndex ("level") };
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (changed, expected);
}

TEST_F (EditorTest, OpeningTheEditorOverAgreeingMirrorsChangesNoParameter)
{
    // Mirror and parameter for ismu6 are set to agree, so opening the editor has nothing to hand
    // over.
    closeEditor();
    processor->params.ismu[5] = true;
    processor->parameters.getParameter ("ismu6")->setValueNotifyingHost (1.0f);

    HostSpy host (*processor);
    openEditor();
    runPendingMessages();

    EXPECT_TRUE (host.changed.empty());
    EXPECT_TRUE (host.gestures.empty());
    EXPECT_TRUE (button (control::muteButtons + 5).getToggleState());
}

//==============================================================================
TEST_F (EditorTest, AnySliderRewritesTheCommonMirrorsButOnlyItsOwnEffectAmount)
{
    using Mirror = RelaxedAtomic<float> PluginParameters::*;
    // ownAmount is the effect amount the moved slider owns, or nullptr when it owns none.
    struct Case { const char* what; Control moved; Mirror ownAmount; };
    const Case cases[] = {
        { "pan 1", control::panSliders, nullptr },
        { "volume 7", control::volumeSliders + 6, nullptr },
        { "high-pass", control::hpfSlider, &PluginParameters::high },
        { "low-pass", control::lpfSlider, &PluginParameters::notch },
        { "reverb", control::reverbSlider, &PluginParameters::rev },
    };
    // The three effect amounts that only their own slider may rewrite.
    const Mirror amounts[] = { &PluginParameters::high, &PluginParameters::notch, &PluginParameters::rev };
    auto& params = processor->params;

    for (const auto& [what, moved, ownAmount] : cases)
    {
        SCOPED_TRACE (what);

        // Values no control holds, so every rewrite shows.
        for (int t = 0; t < numTracks; ++t)
        {
            params.vol[t] = 0.123f;
            params.pit[t] = 5;
            params.pann[t] = 0.9f;
        }
        params.level = 0.321f;
        for (auto amount : amounts)
            params.*amount = 7.0f;

        // One move of one slider triggers the editor's common rewrite.
        moveSlider (slider (moved));

        for (int t = 0; t < numTracks; ++t)
        {
            // Every track's volume, pitch and pan mirror and the master level now equal their
            // sliders' values, whichever slider moved.
            EXPECT_FLOAT_EQ (params.vol[t], (float) slider (control::volumeSliders + t).getValue());
            EXPECT_EQ (params.pit[t], (int) slider (control::pitchSliders + t).getValue());
            EXPECT_FLOAT_EQ (params.pann[t], (float) slider (control::panSliders + t).getValue());
        }
        EXPECT_FLOAT_EQ (params.level, (float) slider (control::masterSlider).getValue());

        // The amounts keep 7 except the moved slider's own, which takes that slider's value.
        for (auto amount : amounts)
            EXPECT_FLOAT_EQ ((params.*amount).get(), amount == ownAmount ? (float) slider (moved).getValue() : 7.0f);
    }
}

TEST_F (EditorTest, EachSwitchWritesOnlyItsOwnMirror)
{
    // Without attachments only the editor's own callback writes the mirrors.
    processor->params.detachControls();
    // Bindings give the order of both controls and mirrors, so binding i's mirror is
    // mirrorsOf(...)[i].
    const auto binding = bindings();

    for (size_t i = 0; i < binding.size(); ++i)
    {
        // Only switches are checked here; sliders are covered by the test above.
        if (dynamic_cast<juce::Button*> (&at (binding[i].child)) == nullptr)
            continue;

        SCOPED_TRACE (binding[i].parameterId.toStdString());
        auto expected = mirrorsOf (processor->params);
        click (button (binding[i].child));
        // A switch's mirror is 0 or 1, and after the click the button's state must differ from the
        // mirror's old value.
        ASSERT_NE (button (binding[i].child).getToggleState(), expected[i] == 1.0);
        // Flips 0 to 1 or 1 to 0; every other mirror must be unchanged.
        expected[i] = 1.0 - expected[i];
        EXPECT_EQ (mirrorsOf (processor->params), expected);
    }
}

//==============================================================================
TEST_F (EditorTest, InstrumentButtonsAuditionTheirTrackAtTheNoteOfTheMoment)
{
    // Track 4 takes note 64 from its note menu first.
    menus.results = { 64 - MenuTables::noteIdOffset };
    // The key button shows track 4's note menu, which answers with the queued id, the note less
    // MenuTables::noteIdOffset, so trackNote becomes 64.
    click (button (control::keyButtons + 3));
    ASSERT_EQ (processor->trackNote[3].get(), 64);

    for (int t = 0; t < numTracks; ++t)
    {
        // The lent instrument buttons are clicked directly, as the editor shows them. Each click
        // queues one note-on at velocity 25 on channel 1 at the track's current note, so track 4
        // sounds 64.
        click (processor->instButton[t]);
        const auto notes = takeQueuedNotes();
        ASSERT_EQ (notes.size(), 1u) << "track " << t + 1;
        EXPECT_TRUE (notes[0].isNoteOn());
        EXPECT_EQ (notes[0].getChannel(), 1);
        EXPECT_EQ (notes[0].getNoteNumber(), processor->trackNote[t].get());
        EXPECT_EQ (notes[0].getVelocity(), 25);
    }
}

TEST_F (EditorTest, AnAuditionSoundsInTheNextBlock)
{
    // Without input, the first block is silent, so any output in the next one comes from the
    // audition.
    juce::MidiBuffer noMidi;
    EXPECT_EQ (render (noMidi).getMagnitude (0, 0, 512), 0.0f);

    // The click queues a note-on in the keyboard state, which the next rendered block reads and
    // sounds on both channels.
    click (processor->instButton[0]);
    const auto out = render (noMidi);
    EXPECT_GT (out.getMagnitude (0, 0, 512), 0.0f);
    EXPECT_GT (out.getMagnitude (1, 0, 512), 0.0f);
}

TEST_F (EditorTest, LoadAndKeyButtonsOpenTheirTracksMenus)
{
    // The instrument menu id the test answers with; the lookup must find it, or there is no code
    // to expect.
    const int alfaiaId = 14;
    const auto* alfaia = MenuTables::findInstrument (alfaiaId);
    ASSERT_NE (alfaia, nullptr);
    const auto mirrors = mirrorsOf (processor->params);

    for (int t = 0; t < numTracks; ++t)
    {
        SCOPED_TRACE ("track " + std::to_string (t + 1));

        // The full set of instrument codes before the click; only track t's entry may change.
        std::vector<juce::String> codes (std::begin (processor->instCode), std::end (processor->instCode));
        menus.results = { alfaiaId };
        click (button (control::loadButtons + t));
        // menus.shown records every menu offered; the last one must be the processor's instrument
        // menu.
        ASSERT_EQ (menus.shown.back(), &processor->instrumentMenu);
        codes[(size_t) t] = alfaia->code;
        EXPECT_EQ (std::vector<juce::String> (std::begin (processor->instCode), std::end (processor->instCode)), codes);

        std::vector<int> notes (std::begin (processor->trackNote), std::end (processor->trackNote));
        // Answering with 70 less the offset sets the note to 70 on track t alone.
        menus.results = { 70 - MenuTables::noteIdOffset };
        click (button (control::keyButtons + t));
        ASSERT_EQ (menus.shown.back(), &processor->noteMenu);
        notes[(size_t) t] = 70;
        EXPECT_EQ (std::vector<int> (std::begin (processor->trackNote), std::end (processor->trackNote)), notes);
    }

    // Picking instruments and notes changes no mirror.
    EXPECT_EQ (mirrorsOf (processor->params), mirrors);
}

//==============================================================================
// A step is a click on a control, or typing a kit name into the open field.
constexpr Control typeKitName {};

// storedKits are saved before the steps; menuResults queue the answers for the menus the steps
// show; the rest is the expected browser state, kit file contents, number of menus shown and kit
// label text.
struct BrowserCase
{
    const char* name;
    std::vector<juce::String> storedKits;
    std::vector<Control> steps;
    std::deque<int> menuResults;
    std::string state;
    std::vector<juce::String> kitsAfter;
    size_t menusShown;
    juce::String kitNameShown;
};

// gtest uses this to print a case, so failures show its name rather than its bytes.
void PrintTo (const BrowserCase& c, std::ostream* os)
{
    *os << c.name;
}

class KitBrowserTest : public EditorTest, public ::testing::WithParamInterface<BrowserCase>
{
};

TEST_P (KitBrowserTest, ClicksMoveTheBrowserAndReachTheKitOperations)
{
    // Stored kits go through the processor's own save path, as a user's saves would.
    const auto& c = GetParam();
    for (const auto& name : c.storedKits)
    {
        processor->kitNameEditor.setText (name);
        processor->savingKits();
    }
    // "before" stays on the label unless a step loads a kit, which the last expectation checks.
    processor->kitNameLabel.setText ("before", juce::dontSendNotification);
    menus.results = c.menuResults;
    const auto mirrors = mirrorsOf (processor->params);

    ASSERT_EQ (browserState(), "Idle");
    for (const auto& step : c.steps)
    {
        // typeKitName has no finder, so it is the only step that equals it; every other step is a
        // click.
        if (step == typeKitName)
            processor->kitNameEditor.setText ("Fresh");
        else
            click (button (step));
    }

    EXPECT_EQ (browserState(), c.state);
    EXPECT_EQ (kitNamesInFile(), c.kitsAfter);
    EXPECT_EQ (menus.shown.size(), c.menusShown);
    EXPECT_EQ (processor->kitNameLabel.getText(), c.kitNameShown);
    // No browser step may change a mirror.
    EXPECT_EQ (mirrorsOf (processor->params), mirrors);
}

using namespace control;
// Traced cases: with A and B stored, Delete answered with 1 removes A and leaves B, while
// CancelAfterDelete answers 2 and removes B. Ten stored kits fill every slot, so Save stores
// nothing and the field stays open. UserKitAfterDelete answers 1 twice: A is deleted, then user
// kit 1 is B, so the label shows B after two menus. The last lambda names each instantiation after
// its case.
INSTANTIATE_TEST_SUITE_P (
    Transitions, KitBrowserTest,
    ::testing::Values (
        BrowserCase { "SaveKitOpensTheNameField", {}, { saveKitButton }, {}, "Naming", {}, 0, "before" },
        BrowserCase { "SaveStoresTheNamedKit", { "A" }, { saveKitButton, typeKitName, saveButton }, {}, "Idle", { "A", "Fresh" }, 0, "before" },
        BrowserCase { "SaveThatStoresNothingKeepsTheNameField", { "A", "B", "C", "D", "E", "F", "G", "H", "I", "J" },
                      { saveKitButton, typeKitName, saveButton }, {}, "Naming", { "A", "B", "C", "D", "E", "F", "G", "H", "I", "J" }, 0, "before" },
        BrowserCase { "CancelWhileNamingStoresNothing", {}, { saveKitButton, typeKitName, cancelButton }, {}, "Idle", {}, 0, "before" },
        BrowserCase { "DeleteWithoutKitsStaysIdle", {}, { deleteButton }, {}, "Idle", {}, 0, "before" },
        BrowserCase { "DeletePicksAKit", { "A", "B" }, { deleteButton }, { 1 }, "Deleted", { "B" }, 1, "before" },
        BrowserCase { "DeleteDismissedStillAsksAgain", { "A", "B" }, { deleteButton }, { 0 }, "Deleted", { "A", "B" }, 1, "before" },
        BrowserCase { "DeleteConfirmReturnsToIdle", { "A" }, { deleteButton, deleteConfirmButton }, { 1 }, "Idle", {}, 1, "before" },
        BrowserCase { "CancelAfterDeleteReturnsToIdle", { "A", "B" }, { deleteButton, cancelButton }, { 2 }, "Idle", { "A" }, 1, "before" },
        BrowserCase { "DeleteAgainWithNoKitLeftDoesNothing", { "A" }, { deleteButton, deleteConfirmButton, deleteButton }, { 1 }, "Idle", {}, 1, "before" },
        BrowserCase { "FactoryKitWhileNamingKeepsTheField", {}, { saveKitButton, factoryKitButton }, { 3 }, "Naming", {}, 1, Expected::factoryKitName },
        BrowserCase { "UserKitWhileIdle", { "A", "B" }, { userKitButton }, { 2 }, "Idle", { "A", "B" }, 1, "B" },
        BrowserCase { "UserKitAfterDeleteKeepsDeleted", { "A", "B" }, { deleteButton, userKitButton }, { 1, 1 }, "Deleted", { "B" }, 2, "B" },
        BrowserCase { "DismissedStyleMenuLoadsNothing", {}, { factoryKitButton }, { 0 }, "Idle", {}, 1, "before" }),
    [] (const ::testing::TestParamInfo<BrowserCase>& testCase) { return std::string (testCase.param.name); });

// A save that stores nothing keeps the name field open and says why in one
// line, which goes once the user moves on.
TEST_F (EditorTest, ASaveThatStoresNothingSaysWhy)
{
    // fault is nullptr for the case where the file can be written but every slot is taken.
    struct Case
    {
        const char* what;
        int kitsBefore;
        const WriteFault* fault;
        juce::String line;
    };

    // The first case takes the first write fault from the shared fault list and expects its reason
    // after the "Not saved: " prefix.
    const Case cases[] = {
        { writeFaults[0].what, 2, &writeFaults[0], juce::String ("Not saved: ") + writeFaults[0].reason },
        { "all ten slots taken", 10, nullptr, "Not saved: all ten kit slots are taken" },
    };

    auto& line = dynamic_cast<juce::Label&> (at (control::kitFileProblemLine));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Fills the file with the case's kits before the failing save.
        for (int k = 0; k < c.kitsBefore; ++k)
            saveKitIn (*processor, "Kit " + juce::String (k));

        click (button (control::saveKitButton));
        processor->kitNameEditor.setText ("Fresh");
        {
            // optional so the fault is armed only when the case has one, and it ends with this
            // scope right after the click, before the checks read the file.
            std::optional<ScopedWriteFault> fault;
            if (c.fault != nullptr)
                fault.emplace (*c.fault, home.kitFile());
            click (button (control::saveButton));
        }

        EXPECT_EQ (browserState(), "Naming");
        EXPECT_TRUE (line.isVisible());
        EXPECT_EQ (line.getText(), c.line);
        EXPECT_EQ ((int) kitNamesInFile().size(), c.kitsBefore);

        // Cancel is the move-on that hides the line.
        click (button (control::cancelButton));
        EXPECT_FALSE (line.isVisible());

        // Empty the file for the next case.
        for (int k = 0; k < c.kitsBefore; ++k)
        {
            // Each deleteKit takes the next queued answer, 1, the first stored kit, so the file
            // ends empty for the next case.
            menus.results.push_back (1);
            processor->deleteKit();
        }
    }
}

// Every problem the line can show is drawn whole inside the kit panel (the
// recess of the background picture, x 570 to 686), between the buttons
// above and below it, without being squeezed or cut.
TEST_F (EditorTest, EveryKitFileProblemFitsTheKitPanel)
{
    // The recess spans x 570 to 686 and y 110 to 298.
    const juce::Rectangle<int> panel { 570, 110, 116, 188 };
    auto& line = dynamic_cast<juce::Label&> (at (control::kitFileProblemLine));
    // The area inside the label's border, where its text is drawn.
    const auto area = line.getBorderSize().subtractedFrom (line.getBounds());
    EXPECT_TRUE (panel.contains (line.getBounds())) << line.getBounds().toString();
    // Neither the button above nor the one below may overlap the line.
    for (auto* neighbour : { &at (control::saveKitButton), &at (control::cancelButton) })
        EXPECT_FALSE (line.getBounds().intersects (neighbour->getBounds()));

    // Reasons written out here plus every text KitStore::describe gives for the listed problems;
    // together these are the reasons the line can show.
    juce::StringArray reasons { "the disk is full", "no permission to write", "the file cannot be written",
                                "all ten kit slots are taken", "its text cannot be stored" };
    for (auto problem : { KitStore::Problem::inUse, KitStore::Problem::cannotLock, KitStore::Problem::cannotRead,
                          KitStore::Problem::unsafeAndStuck })
        reasons.add (KitStore::describe (problem));

    const auto font = line.getFont();
    // The number of whole font heights that fit in the area, at least one, as the label would
    // allow.
    const int maxLines = juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight()));

    // Each prefix is paired with each reason.
    for (const auto* prefix : { "Not saved: ", "Not deleted: ", "Not reread: ", "Not read: " })
    {
        for (const auto& reason : reasons)
        {
            const auto text = prefix + reason;
            juce::GlyphArrangement glyphs;
            // Lays out the text as the label draws it, with the same font, area, justification,
            // lines and horizontal scale. Text that does not fit is squeezed or cut short here.
            glyphs.addFittedText (font, text, (float) area.getX(), (float) area.getY(), (float) area.getWidth(),
                                  (float) area.getHeight(), line.getJustificationType(), maxLines,
                                  line.getMinimumHorizontalScale());
            juce::String drawn;
            for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
                drawn += juce::String::charToString (glyphs.getGlyph (i).getCharacter());

            // Spaces are dropped before comparing, since wrapping may remove them; a cut text,
            // missing characters or with an ellipsis, still differs.
            EXPECT_EQ (drawn.removeCharacters (" "), text.removeCharacters (" ")) << text;
            // Half a pixel of slack allows for rounding in glyph positions; glyphs drawn outside
            // the area fail.
            EXPECT_TRUE (area.toFloat().expanded (0.5f).contains (glyphs.getBoundingBox (0, -1, true))) << text;
        }
    }
}

//==============================================================================
TEST_F (EditorTest, ANewEditorRestylesTheLentComponentsAndStartsIdle)
{
    // Leaves the browser in Naming with text in the field before the editor goes.
    click (button (control::saveKitButton));
    processor->kitNameEditor.setText ("half typed");
    closeEditor();

    // Nothing of the closed editor may run from the buttons it lent.
    click (processor->instButton[0]);
    // A closed editor's audition callback must not run, so the click queues no note.
    EXPECT_TRUE (takeQueuedNotes().empty());

    // Whatever happens to the lent components meanwhile is undone by the next editor.
    processor->kitNameLabel.setColour (juce::Label::textColourId, juce::Colours::blue);
    processor->trackNameLabel.setVisible (false);
    processor->instButton[2].setBounds (0, 0, 1, 1);
    // instCode is the processor's own state, so the next editor shows it instead of resetting it.
    processor->instCode[1] = "Crash";
    // Closing the editor takes the lent field off it, leaving it without a parent.
    EXPECT_EQ (processor->kitNameEditor.getParentComponent(), nullptr);

    // The new editor restores layout, label colour and visibility, starts Idle and keeps the
    // field's text and the instrument code.
    openEditor();
    expectLayout();
    EXPECT_EQ (browserState(), "Idle");
    EXPECT_EQ (processor->kitNameEditor.getText(), "half typed");
    EXPECT_EQ (processor->kitNameLabel.findColour (juce::Label::textColourId).getARGB(), 0xfff5deb3u);
    EXPECT_TRUE (processor->trackNameLabel.isVisible());
    EXPECT_EQ (processor->instButton[1].getButtonText(), "Crash");

    // The new editor wires the lent button again, so the click queues one note.
    click (processor->instButton[0]);
    EXPECT_EQ (takeQueuedNotes().size(), 1u);

    // Only the next "Save Kit" empties the field.
    click (button (control::saveKitButton));
    // Save Kit clears the field, so text left from earlier is gone only when naming starts.
    EXPECT_EQ (processor->kitNameEditor.getText(), "");
}
} // namespace
