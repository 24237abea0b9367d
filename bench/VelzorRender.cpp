// velzor_render: plays a standard MIDI file through a real MultiOutSynth,
// block by block as an audio device would, and reports how fast it ran.
//
//   velzor_render [--rate HZ] [--block N] [--fx] [--codes C1,...,C8] [--out FILE.wav] FILE.mid
//
// The last line printed is the result, for scripts to read:
//   result: audio_s=... cpu_s=... rtf=... p50_us=... p99_us=... max_us=...

#include <JuceHeader.h>

#include "engine/MultiOutSynth.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int exitBadInput = 2;
constexpr double tailSeconds = 2.0;

struct Options
{
    double rate = 44100.0;
    int block = 128;
    bool fx = false;
    juce::StringArray codes;
    juce::String midiPath;
    juce::String outPath;
};

void printUsage (std::ostream& stream)
{
    stream << "usage: velzor_render [--rate HZ] [--block SAMPLES] [--fx] [--codes C1,...,C8] [--out FILE.wav] FILE.mid\n"
              "  --rate   sample rate, 8000 to 384000 (default 44100)\n"
              "  --block  block length in samples, 1 to 65536 (default 128)\n"
              "  --fx     effects chain on for tracks 3 to 6: high-pass, low-pass and reverb\n"
              "  --codes  instrument codes for tracks 1 to 8, comma-separated; an empty one keeps the factory kit's\n"
              "  --out    also write the mix as a 16-bit stereo WAV file\n";
}

bool parseNumber (const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod (text, &end);
    return end != text && *end == '\0' && std::isfinite (value);
}

// False when the command line is not usable; the caller prints the usage.
bool parseOptions (int argc, char** argv, Options& options, bool& wantsHelp)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;

        if (arg == "-h" || arg == "--help")
        {
            wantsHelp = true;
            return true;
        }

        if (arg == "--fx")
        {
            options.fx = true;
        }
        else if (arg == "--rate" || arg == "--block")
        {
            double value = 0.0;
            if (! hasValue || ! parseNumber (argv[++i], value))
                return false;

            if (arg == "--rate")
            {
                if (value < 8000.0 || value > 384000.0)
                    return false;
                options.rate = value;
            }
            else
            {
                if (value < 1.0 || value > 65536.0 || value != std::floor (value))
                    return false;
                options.block = (int) value;
            }
        }
        else if (arg == "--codes")
        {
            if (! hasValue)
                return false;
            options.codes = juce::StringArray::fromTokens (juce::String::fromUTF8 (argv[++i]), ",", {});
            if (options.codes.size() > MultiOutSynth::numTracks)
                return false;
        }
        else if (arg == "--out")
        {
            if (! hasValue)
                return false;
            options.outPath = juce::String::fromUTF8 (argv[++i]);
        }
        else if (arg.rfind ("-", 0) == 0 && arg != "-")
        {
            return false;
        }
        else
        {
            if (options.midiPath.isNotEmpty())
                return false;
            options.midiPath = juce::String::fromUTF8 (arg.c_str());
        }
    }

    return options.midiPath.isNotEmpty();
}

struct TimedEvent
{
    juce::int64 sample;
    juce::MidiMessage message;
};

// All tracks' events on one time line, in sample positions from the file's
// tempo map. Meta events carry nothing the instrument plays.
std::vector<TimedEvent> loadEvents (const juce::File& file, double rate, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "MIDI file not found: " + file.getFullPathName();
        return {};
    }

    juce::FileInputStream stream (file);
    juce::MidiFile midi;
    if (! stream.openedOk() || ! midi.readFrom (stream, true))
    {
        error = "not a readable standard MIDI file: " + file.getFullPathName();
        return {};
    }

    midi.convertTimestampTicksToSeconds();

    std::vector<TimedEvent> events;
    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        for (const auto* holder : *midi.getTrack (t))
        {
            const auto& message = holder->message;
            if (message.isMetaEvent())
                continue;

            const auto seconds = juce::jmax (0.0, message.getTimeStamp());
            events.push_back ({ (juce::int64) std::llround (seconds * rate), message });
        }
    }

    // Stable, so events at one instant keep the order of their tracks.
    std::stable_sort (events.begin(), events.end(),
                      [] (const TimedEvent& a, const TimedEvent& b) { return a.sample < b.sample; });
    return events;
}

// HOME points at a fresh folder while the processor lives, so its kit
// settings file is made there and not in the user's home.
class TemporaryHome
{
public:
    TemporaryHome()
        : folder (juce::File::createTempFile ("velzor-render-home"))
    {
        folder.createDirectory();
        if (const char* old = std::getenv ("HOME"))
        {
            hadHome = true;
            previous = old;
        }
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        if (hadHome)
            setenv ("HOME", previous.c_str(), 1);
        else
            unsetenv ("HOME");
        folder.deleteRecursively();
    }

private:
    juce::File folder;
    bool hadHome = false;
    std::string previous;
};

void setParameter (MultiOutSynth& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Every stage of the effects chain on, at settings in the middle of the
// useful range, on all four effects tracks.
void switchEffectsOn (MultiOutSynth& processor)
{
    for (const char* id : { "ef3", "ef4", "ef5", "ef6", "hpf", "lpf", "rev" })
        setParameter (processor, id, 1.0f);

    setParameter (processor, "high", 400.0f);
    setParameter (processor, "notch", 5000.0f);
    setParameter (processor, "reverb", 0.15f);
}

double percentile (const std::vector<double>& sorted, double fraction)
{
    if (sorted.empty())
        return 0.0;

    // Nearest rank: the smallest value with at least `fraction` of all at or below it.
    const auto rank = (size_t) std::ceil (fraction * (double) sorted.size());
    return sorted[juce::jlimit<size_t> (1, sorted.size(), rank) - 1];
}

struct RenderResult
{
    double audioSeconds = 0.0;
    double cpuSeconds = 0.0;
    double wallSeconds = 0.0;
    std::vector<double> blockMicros;
};

int render (const Options& options, const std::vector<TimedEvent>& events, RenderResult& result)
{
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (options.outPath.isNotEmpty())
    {
        const auto outFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.outPath);
        outFile.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (outFile);
        if (stream->openedOk())
            writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), options.rate, 2, 16, {}, 0));

        if (writer == nullptr)
        {
            std::cerr << "velzor_render: cannot write " << outFile.getFullPathName() << "\n";
            return 1;
        }
        stream.release(); // the writer owns it now
    }

    const auto tail = (juce::int64) std::llround (tailSeconds * options.rate);
    const auto total = (events.empty() ? 0 : events.back().sample) + tail;
    const auto numBlocks = (size_t) ((total + options.block - 1) / options.block);

    MultiOutSynth processor;
    for (int t = 0; t < options.codes.size(); ++t)
        if (options.codes[t].isNotEmpty())
            processor.instCode[t] = options.codes[t];
    processor.trackPlay();

    processor.setRateAndBufferSizeDetails (options.rate, options.block);
    processor.prepareToPlay (options.rate, options.block);
    if (options.fx)
        switchEffectsOn (processor);

    // Everything the loop touches is made here, so the loop itself measures
    // the processor and not the harness.
    juce::AudioBuffer<float> buffer (2, options.block);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    result.blockMicros.assign (numBlocks, 0.0);

    size_t next = 0;
    const auto cpuStart = std::clock();
    const auto wallStart = std::chrono::steady_clock::now();

    for (size_t b = 0; b < numBlocks; ++b)
    {
        const auto start = (juce::int64) b * options.block;
        const int length = (int) juce::jmin ((juce::int64) options.block, total - start);

        midi.clear();
        for (; next < events.size() && events[next].sample < start + length; ++next)
            midi.addEvent (events[next].message, (int) (events[next].sample - start));

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, length);

        const auto before = std::chrono::steady_clock::now();
        processor.processBlock (block, midi);
        const auto after = std::chrono::steady_clock::now();
        result.blockMicros[b] = std::chrono::duration<double, std::micro> (after - before).count();

        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (block, 0, length);
    }

    result.wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
    result.cpuSeconds = (double) (std::clock() - cpuStart) / CLOCKS_PER_SEC;
    result.audioSeconds = (double) total / options.rate;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    bool wantsHelp = false;
    if (! parseOptions (argc, argv, options, wantsHelp))
    {
        printUsage (std::cerr);
        return exitBadInput;
    }

    if (wantsHelp)
    {
        printUsage (std::cout);
        return 0;
    }

    // The processor owns labels and buttons, so the GUI side of the framework
    // must be up; with no application object it needs no display. It is given
    // none: the framework ends the process when the X server it connected to
    // goes away, and a render must not end, with no word, because a virtual
    // display closed meanwhile.
    unsetenv ("DISPLAY");
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI framework;

    juce::String error;
    const auto midiFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.midiPath);
    const auto events = loadEvents (midiFile, options.rate, error);
    if (error.isNotEmpty())
    {
        std::cerr << "velzor_render: " << error << "\n";
        return exitBadInput;
    }

    const auto noteOns = std::count_if (events.begin(), events.end(),
                                        [] (const TimedEvent& e) { return e.message.isNoteOn(); });

    RenderResult result;
    int status = 0;
    {
        TemporaryHome home;
        status = render (options, events, result);
    }

    if (status != 0)
        return status;

    auto sorted = result.blockMicros;
    std::sort (sorted.begin(), sorted.end());

    std::printf ("velzor_render: %s, %.0f Hz, %d-sample blocks, effects %s, %zu events (%ld note-ons), %zu blocks, wall %.3f s\n",
                 midiFile.getFileName().toRawUTF8(), options.rate, options.block, options.fx ? "on" : "off",
                 events.size(), (long) noteOns, sorted.size(), result.wallSeconds);
    std::printf ("result: audio_s=%.3f cpu_s=%.3f rtf=%.1f p50_us=%.1f p99_us=%.1f max_us=%.1f\n",
                 result.audioSeconds, result.cpuSeconds,
                 result.cpuSeconds > 0.0 ? result.audioSeconds / result.cpuSeconds : 0.0,
                 percentile (sorted, 0.50), percentile (sorted, 0.99), sorted.empty() ? 0.0 : sorted.back());
    return 0;
}
