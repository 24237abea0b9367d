// The built LV2 and VST3 bundles loaded as a sequencer loads them, through
// the framework's own plug-in hosting (a JUCE copy of this test's own, not
// the instrument's): two instances side by side, state handed from one to the
// other, blocks whose length changes from call to call, a change of sample
// rate, notes on a block's first and last frame, and the editor opened and
// closed while audio runs. Under the sanitizer build every instance must
// also be freed cleanly.
//
// The bundles' places come from the build (VELZOR_LV2_BUNDLE, VELZOR_VST3_BUNDLE,
// VELZOR_LV2_URI). HOME points at a temporary folder for the whole run, so
// the instances' kit file and any bundle installed for the user stay out.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <regex>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
enum class Format { lv2, vst3 };

const char* nameOf (Format f) { return f == Format::lv2 ? "LV2" : "VST3"; }

constexpr int factoryNotes[] = { 36, 38, 40, 41, 43, 45, 47, 48 };

// Made on first use, gone before the framework shuts down.
std::unique_ptr<juce::AudioPluginFormatManager> formatManager;

juce::AudioPluginFormatManager& formats()
{
    if (formatManager == nullptr)
    {
        formatManager = std::make_unique<juce::AudioPluginFormatManager>();
        formatManager->addFormat (new juce::LV2PluginFormat());
        formatManager->addFormat (new juce::VST3PluginFormat());
    }
    return *formatManager;
}

juce::AudioPluginFormat& formatFor (Format f)
{
    for (auto* format : formats().getFormats())
        if (format->getName() == nameOf (f))
            return *format;
    throw std::runtime_error ("format missing");
}

// Looked up once per format, as a sequencer does after its scan.
juce::PluginDescription describe (Format f)
{
    static std::map<Format, juce::PluginDescription> scanned;
    if (const auto known = scanned.find (f); known != scanned.end())
        return known->second;

    auto& format = formatFor (f);
    juce::OwnedArray<juce::PluginDescription> found;

    if (f == Format::lv2)
        format.findAllTypesForFile (found, VELZOR_LV2_URI);   // found in ~/.lv2, see main
    else
    {
        format.findAllTypesForFile (found, VELZOR_VST3_BUNDLE);
    }

    const auto description = found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
    scanned[f] = description;
    return description;
}

std::unique_ptr<juce::AudioPluginInstance> instantiate (Format f, double rate, int block)
{
    const auto description = describe (f);
    if (description.fileOrIdentifier.isEmpty())
        return {};

    juce::String error;
    auto instance = formats().createPluginInstance (description, rate, block, error);
    if (instance != nullptr)
    {
        instance->enableAllBuses();
        instance->setRateAndBufferSizeDetails (rate, block);
        instance->prepareToPlay (rate, block);
    }
    return instance;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* parameter : p.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}

// One block from the instance, with `notes` at the given frames.
juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance, int numSamples,
                                 std::initializer_list<std::pair<int, int>> notes = {})
{
    const int channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels(), 2);
    juce::AudioBuffer<float> buffer (channels, numSamples);
    buffer.clear();
    juce::MidiBuffer midi;
    for (const auto& [note, frame] : notes)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), frame);
    instance.processBlock (buffer, midi);
    return buffer;
}

float peak (const juce::AudioBuffer<float>& b, int from = 0, int to = -1)
{
    if (to < 0)
        to = b.getNumSamples();
    float result = 0.0f;
    for (int c = 0; c < juce::jmin (2, b.getNumChannels()); ++c)
        result = juce::jmax (result, b.getMagnitude (c, from, to - from));
    return result;
}

bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}

class PluginHostTest : public ::testing::TestWithParam<Format>
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int block = 512;

    std::unique_ptr<juce::AudioPluginInstance> load (double r = rate, int b = block)
    {
        auto instance = instantiate (GetParam(), r, b);
        EXPECT_NE (instance, nullptr) << nameOf (GetParam()) << " bundle did not load";
        return instance;
    }
};

std::string formatName (const ::testing::TestParamInfo<Format>& info) { return nameOf (info.param); }
} // namespace

// The instrument's own parameters as a host shows them, without the bypass
// switch that each format's wrapper adds.
juce::Array<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    for (auto* parameter : instance.getParameters())
        if (parameter != instance.getBypassParameter() && parameter->getName (100) != "Bypass")
            result.add (parameter);
    return result;
}

// The LV2 bundle's parameters in the order the plug-in declares them
// (patch:writable in dsp.ttl), by their labels. Hosts may list them in
// another order: the framework's LV2 host sorts them by URI.
juce::StringArray declaredLv2Order()
{
    const auto ttl = juce::File (VELZOR_LV2_BUNDLE).getChildFile ("dsp.ttl").loadFileAsString();
    const auto text = ttl.toStdString();
    std::map<juce::String, juce::String> labels;
    const std::regex parameter (R"re(plug:(\w+)\s+a lv2:Parameter ;\s+rdfs:label "([^"]*)")re");
    for (std::sregex_iterator it (text.begin(), text.end(), parameter), end; it != end; ++it)
        labels[(*it)[1].str()] = (*it)[2].str();

    juce::StringArray order;
    const auto writable = ttl.fromFirstOccurrenceOf ("patch:writable", false, false).upToFirstOccurrenceOf (";", false, false);
    for (auto id : juce::StringArray::fromTokens (writable, ", \t\n", {}))
        if (id.startsWith ("plug:"))
            order.add (labels[id.substring (5)]);
    return order;
}

TEST (PluginFormats, EveryFormatShowsTheSameFortyThreeParametersInTheSameOrder)
{
    auto lv2 = instantiate (Format::lv2, 48000.0, 512);
    auto vst3 = instantiate (Format::vst3, 48000.0, 512);
    ASSERT_NE (lv2, nullptr);
    ASSERT_NE (vst3, nullptr);

    const auto a = ownParameters (*vst3);
    ASSERT_EQ (a.size(), 43) << "the VST3 host sees " << vst3->getParameters().size() << " parameters";

    juce::StringArray vst3Order;
    for (auto* parameter : a)
        vst3Order.add (parameter->getName (100));
    EXPECT_EQ (declaredLv2Order().joinIntoString ("|"), vst3Order.joinIntoString ("|"));

    const auto b = ownParameters (*lv2);
    ASSERT_EQ (b.size(), 43) << "the LV2 host sees " << lv2->getParameters().size() << " parameters";

    for (auto* p : a)
    {
        const auto name = p->getName (100);
        SCOPED_TRACE (name.toStdString());
        auto* q = parameterNamed (*lv2, name);
        ASSERT_NE (q, nullptr);
        EXPECT_FLOAT_EQ (p->getDefaultValue(), q->getDefaultValue());
        EXPECT_EQ (p->getNumSteps() > 100, q->getNumSteps() > 100);

        // The LV2 host names a stepped parameter's value from the Turtle's
        // scale points, which must lie on the parameter's own scale (the
        // pitch's "-3" is -3, not 0.25).
        for (const float v : { 0.0f, 0.25f, 0.75f, 1.0f })
            EXPECT_EQ (p->getText (v, 100), q->getText (v, 100)) << "at " << v;
    }
}

// A plug-in state as each format carries it: the VST3 component's state and
// the LV2 "StateString" property both hold the instrument's own state bytes
// (the same bytes the stand-alone program keeps), so one format's state
// taken out of its host's wrapping loads into the other.
namespace
{
juce::MemoryBlock stateBytesOfVst3 (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState, bytes;
    instance.getStateInformation (hostState);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (xml != nullptr)
        if (auto* component = xml->getChildByName ("IComponent"))
            bytes.fromBase64Encoding (component->getAllSubText());
    return bytes;
}

void loadStateBytesIntoVst3 (juce::AudioPluginInstance& instance, const juce::MemoryBlock& bytes)
{
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (bytes.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (xml, hostState);
    instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

// The LV2 host's state is Turtle; the instrument's bytes are the literal of
// its StateString property.
const juce::String stateProperty = juce::String (VELZOR_LV2_URI) + ":StateString> \"";

juce::MemoryBlock stateBytesOfLv2 (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState, bytes;
    instance.getStateInformation (hostState);
    const auto literal = hostState.toString().fromFirstOccurrenceOf (stateProperty, false, false)
                                             .upToFirstOccurrenceOf ("\"", false, false);
    bytes.fromBase64Encoding (literal);
    return bytes;
}

void loadStateBytesIntoLv2 (juce::AudioPluginInstance& instance, const juce::MemoryBlock& bytes)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    const auto turtle = hostState.toString();
    const auto before = turtle.upToFirstOccurrenceOf (stateProperty, true, false);
    const auto after = turtle.fromFirstOccurrenceOf (stateProperty, false, false).fromFirstOccurrenceOf ("\"", true, false);
    const auto edited = before + bytes.toBase64Encoding() + after;
    instance.setStateInformation (edited.toRawUTF8(), (int) edited.getNumBytesAsUTF8());
}
} // namespace

TEST (PluginFormats, AStateSavedByOneFormatLoadsInTheOther)
{
    struct Way { Format from, to; };
    for (const auto way : { Way { Format::vst3, Format::lv2 }, Way { Format::lv2, Format::vst3 } })
    {
        SCOPED_TRACE (std::string (nameOf (way.from)) + " to " + nameOf (way.to));
        auto source = instantiate (way.from, 48000.0, 512);
        auto target = instantiate (way.to, 48000.0, 512);
        ASSERT_TRUE (source != nullptr && target != nullptr);

        parameterNamed (*source, "Master Vol")->setValueNotifyingHost (0.25f);
        parameterNamed (*source, "Pitch 3")->setValueNotifyingHost (1.0f);
        render (*source, 512);

        const auto bytes = way.from == Format::vst3 ? stateBytesOfVst3 (*source) : stateBytesOfLv2 (*source);
        ASSERT_GT (bytes.getSize(), 8u);
        if (way.to == Format::vst3)
            loadStateBytesIntoVst3 (*target, bytes);
        else
            loadStateBytesIntoLv2 (*target, bytes);

        const auto heard = render (*target, 512, { { 36, 0 } });
        const auto expected = render (*source, 512, { { 36, 0 } });
        EXPECT_GT (peak (expected), 0.001f);
        EXPECT_NEAR (peak (heard), peak (expected), 1.0e-4f);
        EXPECT_NEAR (parameterNamed (*target, "Master Vol")->getValue(), 0.25f, 1.0e-4f);
        EXPECT_NEAR (parameterNamed (*target, "Pitch 3")->getValue(), 1.0f, 1.0e-4f);
    }
}

TEST_P (PluginHostTest, TwoInstancesKeepTheirOwnParametersAndHandStateToEachOther)
{
    auto first = load();
    auto second = load();
    ASSERT_TRUE (first != nullptr && second != nullptr);

    auto* level1 = parameterNamed (*first, "Master Vol");
    auto* level2 = parameterNamed (*second, "Master Vol");
    auto* pan2 = parameterNamed (*first, "Pan 2");
    ASSERT_TRUE (level1 != nullptr && level2 != nullptr && pan2 != nullptr);

    const float defaultLevel = level2->getValue();
    level1->setValueNotifyingHost (0.25f);
    pan2->setValueNotifyingHost (0.9f);
    EXPECT_FLOAT_EQ (level2->getValue(), defaultLevel);

    // Both play the same note; the first at its lower master level.
    const auto quiet = render (*first, block, { { 36, 0 } });
    const auto loud = render (*second, block, { { 36, 0 } });
    ASSERT_GT (peak (loud), 0.01f);
    EXPECT_NEAR (peak (quiet) / peak (loud), 0.25f / defaultLevel, 0.01f);

    // The second takes the first's state and sounds like it.
    juce::MemoryBlock state;
    first->getStateInformation (state);
    second->setStateInformation (state.getData(), (int) state.getSize());

    const auto restored = render (*second, block, { { 36, 0 } });
    const auto reference = render (*first, block, { { 36, 0 } });
    EXPECT_NEAR (peak (restored), peak (reference), 1.0e-4f);

    // (The framework's LV2 host learns the restored values from the plug-in's
    // next block, so they are read after one.)
    EXPECT_NEAR (parameterNamed (*second, "Master Vol")->getValue(), 0.25f, 1.0e-4f);
    EXPECT_NEAR (parameterNamed (*second, "Pan 2")->getValue(), 0.9f, 1.0e-4f);
}

TEST_P (PluginHostTest, BlocksOfChangingLengthAndARateChangePlayEveryNote)
{
    for (const double r : { 48000.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE ("at " + std::to_string ((int) r) + " Hz");
        auto instance = load (r, 4096);
        ASSERT_NE (instance, nullptr);

        // The host changes its block length from call to call; each note
        // starts a block of the cycle 1, 17, 128, 4096 in turn.
        const int lengths[] = { 1, 17, 128, 4096 };
        int heard = 0;
        for (size_t n = 0; n < std::size (factoryNotes); ++n)
        {
            float loudest = 0.0f;
            for (size_t k = 0; k < std::size (lengths); ++k)
            {
                const int length = lengths[(n + k) % std::size (lengths)];
                const auto out = k == 0 ? render (*instance, length, { { factoryNotes[n], 0 } }) : render (*instance, length);
                ASSERT_TRUE (allFinite (out));
                loudest = juce::jmax (loudest, peak (out));
            }
            heard += loudest > 0.001f ? 1 : 0;
        }
        EXPECT_EQ (heard, 8);

        // Then the host changes the sample rate of the same instance.
        instance->releaseResources();
        instance->setRateAndBufferSizeDetails (r * 2, 256);
        instance->prepareToPlay (r * 2, 256);
        EXPECT_GT (peak (render (*instance, 256, { { 36, 0 } })), 0.001f);
        instance->releaseResources();
    }
}

TEST_P (PluginHostTest, NotesOnABlocksFirstAndLastFrameSound)
{
    auto instance = load (rate, 128);
    ASSERT_NE (instance, nullptr);

    // Silence first: nothing before the first note.
    EXPECT_EQ (peak (render (*instance, 128)), 0.0f);

    EXPECT_GT (peak (render (*instance, 128, { { 38, 0 } })), 0.001f);
    for (int b = 0; b < 200; ++b)
        render (*instance, 128);    // the note has ended

    const auto withNote = render (*instance, 128, { { 38, 127 } });
    EXPECT_EQ (peak (withNote, 0, 127), 0.0f) << "sound before the note";
    float after = peak (withNote, 127);
    after = juce::jmax (after, peak (render (*instance, 128)));
    EXPECT_GT (after, 0.001f) << "the note on the last frame was not heard";
}

TEST_P (PluginHostTest, EditorOpensAndClosesThreeTimesWhileAudioRuns)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty() || std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test command runs under xvfb-run)";

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        int n = 0;
        while (running.load())
        {
            const auto out = render (*instance, block, { { factoryNotes[n++ % 8], 0 } });
            if (! allFinite (out))
                break;
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        juce::DocumentWindow window ("host", juce::Colours::black, 0, true);
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (400);

        EXPECT_GE (editor->getWidth(), 720);
        EXPECT_GE (editor->getHeight(), 480);

        window.clearContentComponent();
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 10);
}

INSTANTIATE_TEST_SUITE_P (BothFormats, PluginHostTest, ::testing::Values (Format::lv2, Format::vst3), formatName);

// The framework's bundled lilv keeps the LV2 search path it is given
// (lilv_world_set_option) for good: a host-side leak of a few bytes per
// LV2 format object, not the plug-in's.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:lilv_world_set_option\n"; }

int main (int argc, char** argv)
{
    // No application object: the framework then leaves real windows working
    // under a bare X server (see tests/TestMain.cpp).
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    // The LV2 host looks in ~/.lv2 among its default places, the first time
    // only (a second scan of its own reloads and leaks its whole world): the
    // built bundle is put there, and nothing else.
    const auto home = juce::File::createTempFile ("host-home");
    home.getChildFile (".lv2").createDirectory();
    juce::File (VELZOR_LV2_BUNDLE).createSymbolicLink (home.getChildFile (".lv2/VelzorTrial.lv2"), true);
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("LV2_PATH");

    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
        formatManager.reset();
    }
    home.deleteRecursively();
    return result;
}
