#include "EffectsChainSleep.h"

#include <algorithm>
#include <cmath>

EffectsChainSleep::Step EffectsChainSleep::beforeBlock (float inputPeak) noexcept
{
    if (! asleep)
        return Step::run;

    if (inputPeak < silenceThreshold)
        return Step::writeSilence;

    asleep = false;
    quietSamples = 0;
    return Step::runFromClearedState;
}

void EffectsChainSleep::afterBlock (float inputPeak, float outputPeak, int numSamples, std::int64_t tailSamples) noexcept
{
    if (inputPeak < silenceThreshold && outputPeak < silenceThreshold)
        quietSamples += numSamples;
    else
        quietSamples = 0;

    asleep = quietSamples > tailSamples;
}

std::int64_t EffectsChainSleep::reverbTailSamples (double reverbRate, float roomSize) noexcept
{
    // The framework's reverb: eight combs of up to 1,617 samples at
    // 44.1 kHz (plus 23 for the right channel), scaled to its rate, with the
    // feedback roomSize * 0.28 + 0.7 through a one-pole damping filter whose
    // gain at low frequencies is 1; four all-passes of up to 556 samples
    // follow. The decay is slowest at low frequencies, where the loop gain
    // is the feedback itself.
    const double longestComb = (1617.0 + 23.0) * reverbRate / 44100.0;
    const double allPasses = (556.0 + 441.0 + 341.0 + 225.0 + 4 * 23.0) * reverbRate / 44100.0;
    const double feedback = std::clamp ((double) roomSize * 0.28 + 0.7, 0.0, 0.98);
    const double passes = std::ceil (std::log (1.0e-6) / std::log (feedback));
    return (std::int64_t) std::ceil (passes * longestComb + allPasses);
}
