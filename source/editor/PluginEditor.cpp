/*
 * Editor for a MultiOutSynth: it draws a fixed 720 by 480 background picture, places every control
 * at pixel positions that match that picture, and keeps the processor's parameter mirrors in step
 * with the controls. The constructor ties the controls to the parameters through
 * params.attachControls. It then sets each control up from the mirrors. Listener callbacks write
 * user changes back into those mirrors. The instrument buttons, the two name labels and the kit
 * name field belong to the processor and are only lent, so the destructor removes every hook this
 * editor put on them. The kit browser is a small state machine made of visibility changes: idle
 * shows Save Kit and Delete, saving shows the name field with Save and Cancel, and after a delete
 * it shows Delete? with Cancel.
 */
#include "PluginEditor.h"

#include "Images.h"
#include "engine/MultiOutSynth.h"

#include <tuple>
#include <utility>


namespace
{
// paint copies the background's top-left 720 by 480 region at one-to-one scale, so every position
// table below assumes this size.
constexpr int editorWidth = 720;
constexpr int editorHeight = 480;

// Audition notes go out on channel 1 at 0.2, which the keyboard state sends as 25 of 127.
constexpr int auditionChannel = 1;
constexpr float auditionVelocity = 0.2f;

// The columns of the track strips follow the background picture, not a grid:
// each row has its own x positions, track 1 first.
constexpr int volumeSliderX[] = { 68, 118, 168, 220, 271, 322, 373, 423 };
// The pitch and pan rows share these x positions, at y 354 and 404 in resized.
constexpr int knobX[] = { 50, 102, 152, 202, 253, 304, 354, 404 };
constexpr int loadButtonX[] = { 61, 111, 161, 213, 264, 314, 365, 416 };
// The key buttons are 8 by 8 squares at y 100 and have no text.
constexpr int keyButtonX[] = { 73, 123, 173, 225, 276, 327, 378, 428 };
constexpr int muteButtonX[] = { 64, 114, 166, 217, 268, 318, 369, 418 };
constexpr int instButtonX[] = { 52, 103, 154, 205, 256, 307, 358, 409 };
// Tracks 3 and 4 in the upper row, 5 and 6 in the lower.
constexpr int fxButtonX[] = { 478, 514, 478, 514 };
// Index f of both arrays places fx button f; f 0 is the first effects track at (478, 377).
constexpr int fxButtonY[] = { 377, 377, 416, 416 };

// Only the volume sliders follow the editor's height; at 480 they end above the mute row.
constexpr int volumeSliderTop = 150;
// At the editor's 480 px height the sliders are 480 - 360 = 120 px tall. They span y 150 to 270,
// which leaves 12 px above the mute buttons at y 282.
constexpr int volumeSliderHeightMargin = 360;

// One row of a layout table, so resized can place a list of components in one loop. It holds a
// reference, so the component must outlive the table; the tables are locals of resized.
struct Placement
{
    juce::Component& component;
    juce::Rectangle<int> bounds;
};

// A look shared by a group of sliders and applied by setUpSliders. An interval of 0 gives
// continuous travel, and popupWhileDragging also makes the suffix take effect.
struct SliderLook
{
    juce::Slider::SliderStyle style;
    double minimum, maximum, interval;
    double skewMidPoint; // 0: linear travel
    bool popupWhileDragging;
    juce::Colour thumb;
};

// Whole steps from -6 to +6, 13 positions; sliderValueChanged truncates the value to int for
// params.pit.
const SliderLook pitchLook { juce::Slider::RotaryVerticalDrag, -6.0, 6.0, 1.0, 0.0, false, juce::Colours::green };
// Steps of 0.05 from 0 to 1 give 21 pan positions.
const SliderLook panLook { juce::Slider::RotaryVerticalDrag, 0.0, 1.0, 0.05, 0.0, false, juce::Colours::grey };
// Half the filter knobs' travel reaches 1 kHz, where the ear needs the resolution.
const SliderLook hpfLook { juce::Slider::RotaryVerticalDrag, 50.0, 22000.0, 0.0, 1000.0, false, juce::Colours::yellowgreen };
const SliderLook lpfLook { juce::Slider::RotaryVerticalDrag, 10.0, 10000.0, 0.0, 1000.0, false, juce::Colours::yellowgreen };
// Continuous from 0 to 0.3; the benchmark's switchEffectsOn uses 0.15, the middle of this range.
const SliderLook reverbLook { juce::Slider::RotaryVerticalDrag, 0.0, 0.3, 0.0, 0.0, false, juce::Colours::yellowgreen };
// Master reaches 1.5, above unity, and shows its value in a popup while it is dragged.
const SliderLook masterLook { juce::Slider::RotaryVerticalDrag, 0.0, 1.5, 0.01, 0.0, true, juce::Colours::blueviolet };
// The only linear slider style; these sliders are the ones whose height follows the editor in
// resized.
const SliderLook volumeLook { juce::Slider::LinearVertical, 0.0, 1.0, 0.01, 0.0, true, juce::Colours::blueviolet };

// Expands the index pack into one std::tie call, which gives a tuple of lvalue references to
// controls[0] through controls[count - 1].
template <typename Control, size_t... index>
auto tieAll (Control* controls, std::index_sequence<index...>)
{
    return std::tie (controls[index]...);
}

// One reference per element, in element order, for the binding list.
template <typename Control, size_t count>
auto tieAll (Control (&controls)[count])
{
    // The count is deduced from the array's type, so the number of references always matches the
    // array length.
    return tieAll (controls, std::make_index_sequence<count>());
}
} // namespace

//==============================================================================
HalvaneAudioProcessorEditor::HalvaneAudioProcessorEditor (MultiOutSynth& p)
    : AudioProcessorEditor (&p),
      params (p.params),
      audioProcessor (p)
{
    // ImageCache keeps the decoded picture, so later editors reuse it instead of decoding the
    // embedded PNG again.
    background = juce::ImageCache::getFromMemory (Images::resource_Images_sambabackpan_png,
                                                  Images::resource_Images_sambabackpan_pngSize);

    // Places every child, own and lent, before any of them is added.
    setSize (editorWidth, editorHeight);

    // The binding order is the parameters' order; the values the controls get
    // below come from the mirrors and win over what the attachments set here.
    std::apply ([this] (auto&... controls) { params.attachControls (controls...); },
                std::tuple_cat (std::tie (masterSlider), tieAll (pitchSliders), tieAll (panSliders),
                                std::tie (hpfSlider, lpfSlider, reverbSlider), tieAll (fxButtons),
                                std::tie (hpfButton, lpfButton, reverbButton), tieAll (volumeSliders), tieAll (muteButtons)));

    // The order of adding is the z-order: later children lie above earlier ones.
    setUpCaptions();
    // The lent labels are added after the captions, so they lie above them.
    setUpLentLabels();
    setUpInstrumentButtons();
    setUpSliders();
    setUpButtons();
    // The kit browser is set up last, so its buttons, name field and problem line lie above every
    // other child.
    setUpKitBrowser();
}

// Detaching comes first, while the controls still exist, because the attachments refer to them.
HalvaneAudioProcessorEditor::~HalvaneAudioProcessorEditor()
{
    // The attachments refer to the controls, which go with this editor.
    params.detachControls();

    // Each of these controls had this editor added as a listener in a setUp step, so each is
    // removed here.
    for (auto* slider : { &hpfSlider, &lpfSlider, &reverbSlider, &masterSlider })
        slider->removeListener (this);

    // These are the editor's own buttons that got addListener in setUpButtons or setUpKitBrowser.
    for (auto* button : { &lpfButton, &hpfButton, &reverbButton, &saveKitButton, &factoryKitButton, &userKitButton,
                          &deleteButton, &cancelButton, &saveButton, &deleteConfirmButton })
        button->removeListener (this);

    for (auto& button : fxButtons)
        button.removeListener (this);

    for (int t = 0; t < numTracks; ++t)
    {
        for (auto* slider : { &volumeSliders[t], &pitchSliders[t], &panSliders[t] })
            slider->removeListener (this);

        for (auto* button : { &loadButtons[t], &muteButtons[t], &keyButtons[t] })
            button->removeListener (this);

        // The instrument buttons outlive this editor: nothing of it may run from them.
        auto& instButton = audioProcessor.instButton[t];
        instButton.removeListener (this);
        // The lambda captures this, so it is cleared together with the listener; the next editor
        // installs its own in setUpInstrumentButtons.
        instButton.onClick = nullptr;
    }
}

//==============================================================================
void HalvaneAudioProcessorEditor::setUpCaptions()
{
    // One caption: the label it fills and the text, font height and colour it is given.
    struct Caption
    {
        juce::Label& label;
        const char* text;
        float height;
        juce::Colour colour;
    };

    // Table order is adding order, and so the z-order among the captions.
    const Caption captions[] = {
        { trackNameCaption, "Track Name:", 14.0f, juce::Colours::lime },
        { drumKitCaption, "Drum Kit:", 14.0f, juce::Colours::lime },
        { hpfCaption, "hpf", 10.0f, juce::Colours::grey },
        { lpfCaption, "lpf", 10.0f, juce::Colours::grey },
        { revCaption, "rev", 10.0f, juce::Colours::grey },
        { pitchCaption, "Pitch", 10.0f, juce::Colours::white },
        { trackFxCaption, "Track Fx", 10.0f, juce::Colours::white },
        { instCaption, "Inst", 12.0f, juce::Colours::lightgrey },
        { keyCaption, "Key", 9.0f, juce::Colours::red },
        { loadCaption, "Load", 12.0f, juce::Colours::white },
        { panCaption, "Pan", 10.0f, juce::Colours::white },
        { volumeCaption, "Volume", 12.0f, juce::Colours::white },
        { muteCaption, "Mute", 12.0f, juce::Colours::white },
        { masterCaption, "Master", 12.0f, juce::Colours::lightgrey },
        { drumKitsCaption, "Drum Kits", 12.0f, juce::Colours::lightgrey },
        { fxCaption, "Fx", 12.0f, juce::Colours::lightgrey },
    };

    for (const auto& caption : captions)
    {
        addAndMakeVisible (caption.label);
        caption.label.setFont (juce::Font (caption.height, juce::Font::plain));
        caption.label.setText (caption.text, juce::dontSendNotification);
        caption.label.setColour (juce::Label::textColourId, caption.colour);
        caption.label.setJustificationType (juce::Justification::centred);
    }
}

void HalvaneAudioProcessorEditor::setUpLentLabels()
{
    // Their texts belong to the processor and carry over from editor to editor.
    for (auto* label : { &audioProcessor.trackNameLabel, &audioProcessor.kitNameLabel })
    {
        // A transparent background lets the background picture show behind the processor's label
        // text.
        label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        label->setColour (juce::Label::textColourId, juce::Colours::wheat);
        label->setJustificationType (juce::Justification::centred);
        label->setFont (juce::Font (14.0f, juce::Font::plain));
        addAndMakeVisible (*label);
    }
}

void HalvaneAudioProcessorEditor::setUpInstrumentButtons()
{
    for (int t = 0; t < numTracks; ++t)
    {
        auto& button = audioProcessor.instButton[t];
        // The button text is refreshed from instCode each time an editor is made, so a code
        // changed meanwhile shows.
        button.setButtonText (audioProcessor.instCode[t]);
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::wheat);

        // The note is read at each click, so a note just chosen is auditioned at once.
        button.onClick = [this, t]
        {
            audioProcessor.keyboardState.noteOn (auditionChannel, audioProcessor.trackNote[t], auditionVelocity);
        };

        addAndMakeVisible (button);
        // buttonClicked also gets these clicks, but none of its comparisons match an instrument
        // button, so only onClick acts.
        button.addListener (this);
    }
}

void HalvaneAudioProcessorEditor::setUpSliders()
{
    // The ranges set here replace the attachments' ones; the value then comes
    // from the mirror and reaches the parameter asynchronously if it differs.
    auto setUp = [this] (juce::Slider& slider, const SliderLook& look, double initialValue, const juce::String& suffix = {})
    {
        addAndMakeVisible (slider);
        slider.addListener (this);
        slider.setSliderStyle (look.style);
        // This range replaces the attachment's one; for the filters, interval 0 makes the travel
        // continuous.
        slider.setRange (look.minimum, look.maximum, look.interval);

        if (look.skewMidPoint > 0.0)
            slider.setSkewFactorFromMidPoint (look.skewMidPoint);

        if (look.popupWhileDragging)
        {
            // The popup shows on drag but not on hover, is parented to this editor and hides 2000
            // ms after the drag ends.
            slider.setPopupDisplayEnabled (true, false, this, 2000);
            slider.setTextValueSuffix (suffix);
        }

        // No text boxes: values are seen only through the popups, and only on master and volume.
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setColour (juce::Slider::thumbColourId, look.thumb);
        // The change notice arrives later on the message thread, so sliderValueChanged runs after
        // construction and copies every slider's value.
        slider.setValue (initialValue, juce::sendNotificationAsync);
    };

    for (int t = 0; t < numTracks; ++t)
        setUp (pitchSliders[t], pitchLook, (double) params.pit[t].get());

    for (int t = 0; t < numTracks; ++t)
        setUp (panSliders[t], panLook, params.pann[t].get());

    setUp (hpfSlider, hpfLook, params.high.get());
    setUp (lpfSlider, lpfLook, params.notch.get());
    setUp (reverbSlider, reverbLook, params.rev.get());
    // The suffix follows the master value in the popup, for example "1.2 Volume ".
    setUp (masterSlider, masterLook, params.level.get(), " Volume ");

    // Track 1's suffix carries no number; the others do.
    for (int t = 0; t < numTracks; ++t)
        setUp (volumeSliders[t], volumeLook, params.vol[t].get(), t == 0 ? juce::String (" Volume") : " Volume" + juce::String (t + 1));
}

void HalvaneAudioProcessorEditor::setUpButtons()
{
    // A differing initial state reaches the parameter through the attachment
    // at once; the editor listens only afterwards, so it writes no mirror then.
    auto setUpToggle = [this] (juce::TextButton& button, bool initialState)
    {
        // Each click flips the toggle state, and buttonClicked reads that state.
        button.setClickingTogglesState (true);
        addAndMakeVisible (button);
        button.setToggleState (initialState, juce::sendNotification);
        button.addListener (this);
    };

    auto setUpTrackToggle = [&setUpToggle] (juce::TextButton& button, const juce::String& text, bool initialState)
    {
        button.setButtonText (text);
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        button.setColour (juce::TextButton::textColourOnId, juce::Colours::red);
        setUpToggle (button, initialState);
    };

    for (int t = 0; t < numTracks; ++t)
    {
        auto& button = loadButtons[t];
        // Load buttons show 1-based track numbers and pass the same 1-based number to
        // openButtonClicked.
        button.setButtonText (juce::String (t + 1));
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::orange);
        button.onClick = [this, track = t + 1] { audioProcessor.openButtonClicked (track); };
        addAndMakeVisible (button);
        button.addListener (this);
    }

    for (int t = 0; t < numTracks; ++t)
        setUpTrackToggle (muteButtons[t], "m", params.ismu[t]);

    for (int f = 0; f < numFxTracks; ++f)
        setUpTrackToggle (fxButtons[f], juce::String (f + MultiOutSynth::firstFxTrack), params.eff[f]);

    // The hpf button uses isHi, lpf uses isNo and reverb uses isRev, matching the pairs in
    // buttonClicked.
    const std::pair<juce::TextButton*, bool> effectSwitches[] = {
        { &hpfButton, params.isHi }, { &lpfButton, params.isNo }, { &reverbButton, params.isRev }
    };

    for (const auto& [button, initialState] : effectSwitches)
    {
        // These three switches light their face red when on; the track toggles turn their text red
        // instead.
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colours::red);
        setUpToggle (*button, initialState);
    }

    for (int t = 0; t < numTracks; ++t)
    {
        auto& button = keyButtons[t];
        // The key button also passes a 1-based track number.
        button.onClick = [this, track = t + 1] { audioProcessor.openKeyClicked (track); };
        addAndMakeVisible (button);
        button.addListener (this);
    }
}

void HalvaneAudioProcessorEditor::setUpKitBrowser()
{
    // shownWhenIdle sets the starting visibility: Save Kit, Factory Kit, User Kit and Delete are
    // visible, while Cancel, Save and Delete? are hidden.
    auto add = [this] (juce::TextButton& button, const char* text, juce::Colour colour,
                       std::function<void()> handler, bool shownWhenIdle)
    {
        button.setButtonText (text);
        button.setColour (juce::TextButton::textColourOffId, colour);
        button.onClick = std::move (handler);
        addAndMakeVisible (button);
        button.setVisible (shownWhenIdle);
        button.addListener (this);
    };

    add (saveKitButton, "Save Kit", juce::Colours::orange, [this] { saveKitClicked(); }, true);
    add (cancelButton, "Cancel", juce::Colours::white, [this] { cancelClicked(); }, false);
    add (saveButton, "Save", juce::Colours::orange, [this] { saveClicked(); }, false);
    add (factoryKitButton, "Factory Kit", juce::Colours::lightgreen, [this] { audioProcessor.factKit(); }, true);
    // After the user kits are read, any problem the processor recorded while reading them is
    // shown.
    add (userKitButton, "User Kit", juce::Colours::lightgreen, [this] { audioProcessor.getKits(); showKitFileProblem(); }, true);

    // The name typed for an earlier editor stays until the next "Save Kit".
    auto& kitNameEditor = audioProcessor.kitNameEditor;
    kitNameEditor.setColour (juce::TextEditor::textColourId, juce::Colours::grey);
    addAndMakeVisible (kitNameEditor);
    // Hidden until Save Kit opens it.
    kitNameEditor.setVisible (false);

    add (deleteButton, "Delete", juce::Colours::red, [this] { deleteClicked(); }, true);
    add (deleteConfirmButton, "Delete?", juce::Colours::red, [this] { deleteConfirmClicked(); }, false);

    kitFileProblemLine.setFont (juce::Font (11.0f));
    kitFileProblemLine.setColour (juce::Label::textColourId, juce::Colours::orangered);
    kitFileProblemLine.setJustificationType (juce::Justification::centred);
    // Added hidden; showKitFileProblem makes it visible only when there is text.
    addChildComponent (kitFileProblemLine);

    // A kit file that could not be read at the start is said at once.
    showKitFileProblem();
}

//==============================================================================
void HalvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Source and destination have the same size, so the picture is neither scaled nor filled with
    // the brush colour.
    g.drawImage (background, 0, 0, editorWidth, editorHeight, 0, 0, editorWidth, editorHeight, false);
}

void HalvaneAudioProcessorEditor::resized()
{
    // Master knob, its caption and the two name rows at the top.
    const Placement top[] = {
        { masterSlider, { 596, 10, 65, 65 } },
        { masterCaption, { 596, 42, 65, 65 } },
        { drumKitCaption, { 368, 20, 100, 20 } },
        { trackNameCaption, { 375, 50, 100, 20 } },
        { audioProcessor.kitNameLabel, { 447, 20, 100, 20 } },
        { audioProcessor.trackNameLabel, { 447, 50, 100, 20 } },
    };

    for (const auto& placement : top)
        placement.component.setBounds (placement.bounds);

    for (int t = 0; t < numTracks; ++t)
        volumeSliders[t].setBounds (volumeSliderX[t], volumeSliderTop, 15, getHeight() - volumeSliderHeightMargin);
    for (int t = 0; t < numTracks; ++t)
        pitchSliders[t].setBounds (knobX[t], 354, 50, 50);
    for (int t = 0; t < numTracks; ++t)
        panSliders[t].setBounds (knobX[t], 404, 50, 50);
    for (int t = 0; t < numTracks; ++t)
        loadButtons[t].setBounds (loadButtonX[t], 117, 30, 20);
    for (int t = 0; t < numTracks; ++t)
        keyButtons[t].setBounds (keyButtonX[t], 100, 8, 8);
    for (int t = 0; t < numTracks; ++t)
        muteButtons[t].setBounds (muteButtonX[t], 282, 24, 20);
    for (int f = 0; f < numFxTracks; ++f)
        fxButtons[f].setBounds (fxButtonX[f], fxButtonY[f], 24, 20);
    // The instrument buttons belong to the processor but are placed by this editor, at y 320.
    for (int t = 0; t < numTracks; ++t)
        audioProcessor.instButton[t].setBounds (instButtonX[t], 320, 45, 20);

    // The kit browser's buttons share two places; its states keep one of each shown.
    const Placement right[] = {
        { factoryKitButton, { 593, 120, 70, 20 } },
        { userKitButton, { 593, 160, 70, 20 } },
        { drumKitsCaption, { 593, 195, 70, 20 } },
        { saveKitButton, { 593, 230, 70, 20 } },
        { deleteConfirmButton, { 593, 230, 70, 20 } },
        { saveButton, { 593, 230, 70, 20 } },
        { deleteButton, { 593, 270, 70, 20 } },
        { cancelButton, { 593, 270, 70, 20 } },
        { kitFileProblemLine, { 548, 251, 170, 18 } },
        { audioProcessor.kitNameEditor, { 578, 195, 100, 20 } },
        { hpfSlider, { 578, 354, 50, 50 } },
        { lpfSlider, { 628, 354, 50, 50 } },
        { reverbSlider, { 603, 404, 50, 50 } },
        { hpfButton, { 614, 360, 8, 8 } },
        { lpfButton, { 664, 360, 8, 8 } },
        { reverbButton, { 639, 410, 8, 8 } },
        { hpfCaption, { 584, 388, 70, 20 } },
        { lpfCaption, { 634, 388, 70, 20 } },
        { revCaption, { 610, 436, 70, 20 } },
        { fxCaption, { 596, 300, 65, 65 } },
        { trackFxCaption, { 472, 346, 70, 20 } },
        { keyCaption, { 460, 95, 70, 20 } },
        { loadCaption, { 460, 117, 70, 20 } },
        { muteCaption, { 460, 282, 70, 20 } },
        { volumeCaption, { 460, 193, 70, 20 } },
        { panCaption, { 217, 400, 70, 20 } },
        { instCaption, { 460, 320, 70, 20 } },
        { pitchCaption, { 217, 346, 70, 20 } },
    };

    // Several kit browser entries get identical bounds; which one is seen depends on the
    // visibility the click handlers set.
    for (const auto& placement : right)
        placement.component.setBounds (placement.bounds);
}

//==============================================================================
void HalvaneAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    // Volume, master, pitch and pan are copied from every slider at once; the
    // effect amounts only from their own slider.
    for (int t = 0; t < numTracks; ++t)
        params.vol[t] = (float) volumeSliders[t].getValue();

    // The master level is copied on every slider change, whichever slider moved.
    params.level = (float) masterSlider.getValue();

    for (int t = 0; t < numTracks; ++t)
        params.pit[t] = (int) pitchSliders[t].getValue();

    for (int t = 0; t < numTracks; ++t)
        params.pann[t] = (float) panSliders[t].getValue();

    if (slider == &hpfSlider)
        params.high = (float) hpfSlider.getValue();

    if (slider == &lpfSlider)
        params.notch = (float) lpfSlider.getValue();

    if (slider == &reverbSlider)
        params.rev = (float) reverbSlider.getValue();
}

void HalvaneAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    // The pointer is compared with every known button; at most one matches, and unmatched buttons
    // change no mirror.
    for (int t = 0; t < numTracks; ++t)
        if (button == &muteButtons[t])
            params.ismu[t] = button->getToggleState();

    for (int f = 0; f < numFxTracks; ++f)
        if (button == &fxButtons[f])
            params.eff[f] = button->getToggleState();

    if (button == &lpfButton)
        params.isNo = button->getToggleState();

    if (button == &hpfButton)
        params.isHi = button->getToggleState();

    if (button == &reverbButton)
        params.isRev = button->getToggleState();
}

//==============================================================================
void HalvaneAudioProcessorEditor::saveKitClicked()
{
    // Enters the saving state. The field is emptied, so the name typed for a previous save does
    // not carry over.
    auto& kitNameEditor = audioProcessor.kitNameEditor;
    kitNameEditor.setVisible (true);
    kitNameEditor.clear();
    // An old problem text would overlap the opened name field, so it is hidden.
    kitFileProblemLine.setVisible (false);
    saveKitButton.setVisible (false);
    deleteButton.setVisible (false);
    cancelButton.setVisible (true);
    saveButton.setVisible (true);
}

void HalvaneAudioProcessorEditor::cancelClicked()
{
    // Returns to idle from either the saving or the delete-confirm state, which is why Delete? is
    // hidden here too.
    audioProcessor.kitNameEditor.setVisible (false);
    kitFileProblemLine.setVisible (false);
    cancelButton.setVisible (false);
    saveButton.setVisible (false);
    saveKitButton.setVisible (true);
    deleteButton.setVisible (true);
    deleteConfirmButton.setVisible (false);
}

void HalvaneAudioProcessorEditor::saveClicked()
{
    // The kit is stored under the name in the field. When nothing could be
    // stored the field stays open, so a failed save never looks like one
    // that worked.
    audioProcessor.savingKits();
    // The problem line is updated before the check, so a failed save shows its message while the
    // field stays open.
    showKitFileProblem();
    if (! audioProcessor.wasLastSaveStored())
        return;

    audioProcessor.kitNameEditor.setVisible (false);
    cancelButton.setVisible (false);
    saveButton.setVisible (false);
    saveKitButton.setVisible (true);
    deleteButton.setVisible (true);
}

void HalvaneAudioProcessorEditor::deleteClicked()
{
    // If the user kit menu is still empty after retrievePop, nothing further happens and the
    // browser stays idle.
    audioProcessor.retrievePop();
    if (audioProcessor.userKitMenu.getNumItems() <= 0)
        return;

    // The menu has closed when this returns; the browser offers "Delete?"
    // whether a kit was chosen or the menu dismissed.
    audioProcessor.deleteKit();
    showKitFileProblem();

    // Delete? takes Save Kit's place at y 230 and Cancel takes Delete's place at y 270.
    deleteConfirmButton.setVisible (true);
    deleteButton.setVisible (false);
    saveKitButton.setVisible (false);
    cancelButton.setVisible (true);
}

void HalvaneAudioProcessorEditor::deleteConfirmClicked()
{
    // Returns the browser to idle, with Save Kit and Delete visible.
    kitFileProblemLine.setVisible (false);
    deleteConfirmButton.setVisible (false);
    deleteButton.setVisible (true);
    saveKitButton.setVisible (true);
    cancelButton.setVisible (false);
}

void HalvaneAudioProcessorEditor::showKitFileProblem()
{
    // The problem text comes from the processor. An empty text clears the line and hides it, so a
    // fixed problem disappears at the next check.
    const auto& problem = audioProcessor.getKitFileProblem();
    kitFileProblemLine.setText (problem, juce::dontSendNotification);
    kitFileProblemLine.setVisible (problem.isNotEmpty());
}
