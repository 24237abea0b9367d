#pragma once

#include <cstdint>

// Lets one track's effects chain (high-pass, low-pass, reverb) stop working
// on silence. A sequencer holds many instances, most of them silent most of
// the time, and the filters and the reverb cost as much on silence as on
// sound. Once the chain's input and output have both stayed below the
// silence threshold for longer than the chain's tail, the chain sleeps: the
// track then carries exact zeros. The next block whose input sounds wakes
// it, and it runs that block from a cleared state. While anything sounds the
// chain runs as it always does, so its output is unchanged.
//
// Audio thread only; no allocation, no lock.
class EffectsChainSleep
{
public:
    // About -120 dBFS.
    static constexpr float silenceThreshold = 1.0e-6f;

    enum class Step
    {
        run,                // run the chain as usual
        runFromClearedState,// clear the chain's state, then run it
        writeSilence        // skip the chain; the track carries zeros
    };

    // Before the chain's block, with the peak of its input.
    Step beforeBlock (float inputPeak) noexcept;

    // After a block in which the chain ran, with its input's and output's
    // peaks, the block's length and the chain's present tail in samples.
    void afterBlock (float inputPeak, float outputPeak, int numSamples, std::int64_t tailSamples) noexcept;

    bool isAsleep() const noexcept { return asleep; }

    // The samples a reverb tuned for `reverbRate` rings on after its input
    // stops, until it has fallen by 120 dB: its longest comb, once per pass,
    // at the loop gain of the room size in use.
    static std::int64_t reverbTailSamples (double reverbRate, float roomSize) noexcept;

    // The filters' ring, at any setting in use, is far shorter than this.
    static constexpr std::int64_t filterTailSamples = 4096;

private:
    bool asleep = false;
    std::int64_t quietSamples = 0;
};
