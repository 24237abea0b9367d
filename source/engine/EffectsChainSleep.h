#pragma once

#include <cstdint>

// Lets one track's effects chain (high-pass, low-pass, reverb) stop working
// on silence. A sequencer holds many instances, most of them silent most of
// the time, and the filters and the reverb cost as much on silence as on
// sound. Once the chain's input and its filters' output have stayed below
// the silence threshold for longer than the reverb's tail, the chain sleeps:
// the track then carries exact zeros. The next block whose input sounds wakes
// it, and it runs that block from a cleared state. While anything sounds the
// chain runs as it always does, so its output is unchanged.
//
// The reverb's own output is bounded rather than measured: the framework's
// reverb rounds its comb filters' contents to steps of about 7.5e-9 (its
// guard against denormals adds and subtracts 0.1), so once a tail has died
// away its output keeps circling at about -117 dBFS and would never count as
// silent. Its tail is the time its loop needs to bring the loudest input it
// had since it woke below the threshold.
//
// Audio thread only, apart from prepare; no allocation, no lock.
class EffectsChainSleep
{
public:
    // About -120 dBFS.
    static constexpr float silenceThreshold = 1.0e-6f;

    enum class Step
    {
        run,                 // run the chain as usual
        runFromClearedState, // clear the chain's state, then run it
        writeSilence         // skip the chain; the track carries zeros
    };

    // The rate the reverb is tuned for and its room size (while the chain
    // does not run).
    void prepare (double reverbRate, float roomSize) noexcept;

    // Before the chain's block, with the peak of its input.
    Step beforeBlock (float inputPeak) noexcept;

    // After a block in which the chain ran, with the peaks of its input and
    // of the filters' output (the reverb's input), and the block's length.
    void afterBlock (float inputPeak, float filteredPeak, int numSamples) noexcept;

    bool isAsleep() const noexcept { return asleep; }

    // Samples until a reverb that held `loudest` has fallen below the
    // silence threshold (never less than the filters' ring).
    std::int64_t tailSamples (float loudest) const noexcept;

private:
    bool asleep = false;
    std::int64_t quietSamples = 0;
    std::int64_t tail = 0;
    float loudest = 0.0f;

    double samplesPerPass = 0.0, allPassSamples = 0.0, decayPerPass = 0.0;
};
