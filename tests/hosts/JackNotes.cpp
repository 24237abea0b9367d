// A small JACK client that plays notes into a plug-in host and records what
// comes back: Debian ships no ready JACK MIDI sender. Two JACK clients in one
// process, one sending and one recording, so the graph runs sender, host,
// recorder in one cycle without a loop; both count frames on JACK's clock
// from one start frame.
//
//   velzor_jack_notes --midi-to PORT --left PORT --right PORT
//                     [--notes 36,38,...] [--lead S] [--gap S] [--velocity V] [--tail S]
//
// Prints the sample rate, then one line per note with its onset (in frames
// from the start) and the peaks just before and just after it, then the peak
// before the first note and the peak of the whole recording:
//   rate 48000
//   note 36 onset 24000 before 0.000000 after 0.412345
//   lead_peak 0.000000
//   peak 0.512345
// Exit status 0 when it ran, 1 on a JACK failure, 2 on bad options.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct Options
{
    std::string midiTo, left, right;
    std::vector<int> notes { 36, 38, 40, 41, 43, 45, 47, 48 };
    double lead = 1.0, gap = 1.0, tail = 1.0;
    int velocity = 100;
};

struct Shared
{
    jack_client_t* sender = nullptr;
    jack_client_t* recorder = nullptr;
    jack_port_t* midiOut = nullptr;
    jack_port_t* audioIn[2] {};

    std::atomic<jack_nframes_t> start { 0 };
    std::atomic<bool> armed { false };

    std::vector<jack_nframes_t> onsets;   // frames from the start
    jack_nframes_t noteLength = 0;
    std::vector<float> recording[2];      // sized before arming
    std::atomic<jack_nframes_t> recorded { 0 };
};

Shared shared;
Options options;

int sendNotes (jack_nframes_t n, void*)
{
    void* buffer = jack_port_get_buffer (shared.midiOut, n);
    jack_midi_clear_buffer (buffer);
    if (! shared.armed.load())
        return 0;

    const jack_nframes_t cycleStart = jack_last_frame_time (shared.sender);
    const jack_nframes_t start = shared.start.load();

    for (jack_nframes_t i = 0; i < n; ++i)
    {
        const jack_nframes_t frame = cycleStart + i - start;   // before the start it wraps to a huge number
        if (frame > 0x7fffffff)
            continue;

        for (size_t k = 0; k < shared.onsets.size(); ++k)
        {
            const auto note = (unsigned char) options.notes[k];
            if (frame == shared.onsets[k])
            {
                const unsigned char on[] = { 0x90, note, (unsigned char) options.velocity };
                jack_midi_event_write (buffer, i, on, 3);
            }
            else if (frame == shared.onsets[k] + shared.noteLength)
            {
                const unsigned char off[] = { 0x80, note, 64 };
                jack_midi_event_write (buffer, i, off, 3);
            }
        }
    }
    return 0;
}

int record (jack_nframes_t n, void*)
{
    if (! shared.armed.load())
        return 0;

    const jack_nframes_t cycleStart = jack_last_frame_time (shared.recorder);
    const jack_nframes_t start = shared.start.load();
    const size_t total = shared.recording[0].size();
    const float* in[2] = { (const float*) jack_port_get_buffer (shared.audioIn[0], n),
                           (const float*) jack_port_get_buffer (shared.audioIn[1], n) };

    jack_nframes_t last = 0;
    for (jack_nframes_t i = 0; i < n; ++i)
    {
        const jack_nframes_t offset = cycleStart + i - start;
        if (offset > 0x7fffffff || offset >= total)
            continue;
        for (int c = 0; c < 2; ++c)
            shared.recording[c][offset] = in[c][i];
        last = offset + 1;
    }
    if (last > shared.recorded.load())
        shared.recorded.store (last);
    return 0;
}

bool parse (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return false;
        const std::string value = argv[++i];

        if (arg == "--midi-to") options.midiTo = value;
        else if (arg == "--left") options.left = value;
        else if (arg == "--right") options.right = value;
        else if (arg == "--lead") options.lead = std::atof (value.c_str());
        else if (arg == "--gap") options.gap = std::atof (value.c_str());
        else if (arg == "--tail") options.tail = std::atof (value.c_str());
        else if (arg == "--velocity") options.velocity = std::atoi (value.c_str());
        else if (arg == "--notes")
        {
            options.notes.clear();
            std::stringstream list (value);
            for (std::string item; std::getline (list, item, ',');)
                options.notes.push_back (std::atoi (item.c_str()));
        }
        else
            return false;
    }

    const auto inRange = [] (int v, int lo, int hi) { return v >= lo && v <= hi; };
    return ! options.midiTo.empty() && ! options.left.empty() && ! options.right.empty()
        && ! options.notes.empty() && inRange (options.velocity, 1, 127)
        && std::all_of (options.notes.begin(), options.notes.end(), [&] (int n) { return inRange (n, 0, 127); })
        && options.lead > 0.05 && options.gap > 0.05 && options.tail >= 0.0;
}

float peakOf (jack_nframes_t from, jack_nframes_t to)
{
    float peak = 0.0f;
    to = std::min<jack_nframes_t> (to, (jack_nframes_t) shared.recording[0].size());
    for (int c = 0; c < 2; ++c)
        for (jack_nframes_t i = from; i < to; ++i)
            peak = std::max (peak, std::abs (shared.recording[c][i]));
    return peak;
}
} // namespace

int main (int argc, char** argv)
{
    if (! parse (argc, argv))
    {
        std::fprintf (stderr, "usage: velzor_jack_notes --midi-to PORT --left PORT --right PORT "
                              "[--notes 36,38,...] [--lead S] [--gap S] [--velocity V] [--tail S]\n");
        return 2;
    }

    shared.sender = jack_client_open ("velzor_notes", JackNoStartServer, nullptr);
    shared.recorder = jack_client_open ("velzor_capture", JackNoStartServer, nullptr);
    if (shared.sender == nullptr || shared.recorder == nullptr)
    {
        std::fprintf (stderr, "velzor_jack_notes: no JACK server\n");
        return 1;
    }

    const double rate = jack_get_sample_rate (shared.sender);
    const auto frames = [rate] (double seconds) { return (jack_nframes_t) std::lround (seconds * rate); };

    for (size_t k = 0; k < options.notes.size(); ++k)
        shared.onsets.push_back (frames (options.lead + options.gap * (double) k));
    shared.noteLength = frames (0.1);
    const jack_nframes_t total = shared.onsets.back() + frames (options.gap + options.tail);
    for (auto& channel : shared.recording)
        channel.assign (total, 0.0f);

    shared.midiOut = jack_port_register (shared.sender, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    shared.audioIn[0] = jack_port_register (shared.recorder, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    shared.audioIn[1] = jack_port_register (shared.recorder, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (shared.sender, sendNotes, nullptr);
    jack_set_process_callback (shared.recorder, record, nullptr);

    if (shared.midiOut == nullptr || shared.audioIn[0] == nullptr || shared.audioIn[1] == nullptr
        || jack_activate (shared.sender) != 0 || jack_activate (shared.recorder) != 0
        || jack_connect (shared.sender, jack_port_name (shared.midiOut), options.midiTo.c_str()) != 0
        || jack_connect (shared.recorder, options.left.c_str(), jack_port_name (shared.audioIn[0])) != 0
        || jack_connect (shared.recorder, options.right.c_str(), jack_port_name (shared.audioIn[1])) != 0)
    {
        std::fprintf (stderr, "velzor_jack_notes: cannot register, activate or connect the ports\n");
        return 1;
    }

    // Start a few periods ahead, so both clients see the start frame coming.
    shared.start.store (jack_frame_time (shared.sender) + 4 * jack_get_buffer_size (shared.sender));
    shared.armed.store (true);

    while (shared.recorded.load() < total)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));

    jack_client_close (shared.sender);
    jack_client_close (shared.recorder);

    std::printf ("rate %.0f\n", rate);
    const jack_nframes_t window = frames (0.1);
    for (size_t k = 0; k < shared.onsets.size(); ++k)
    {
        const auto onset = shared.onsets[k];
        std::printf ("note %d onset %u before %.6f after %.6f\n", options.notes[k], onset,
                     peakOf (onset - window, onset), peakOf (onset, onset + window));
    }
    std::printf ("lead_peak %.9f\n", peakOf (0, shared.onsets.front()));
    std::printf ("peak %.6f\n", peakOf (0, total));
    return 0;
}
