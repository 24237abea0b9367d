#include "EffectsChainSleep.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The filters ring out far sooner than this at any setting in use.
    constexpr std::int64_t filterTailSamples = 4096;

    // The reverb's output for an input of peak P stays below 16 P: it feeds
    // its combs with 0.015 of the two channels' sum, a comb's loop gain
    // 1/(1 - feedback) is at most 13 at the room size in use, eight combs
    // add up, four all-passes follow, and the wet gain is at most 0.9.
    constexpr double reverbGainBound = 16.0;
}

void EffectsChainSleep::prepare (double reverbRate, float roomSize) noexcept
{
    // The framework's reverb: eight combs of up to 1,617 samples at 44.1 kHz
    // (plus 23 for the right channel) scaled to its rate, with the feedback
    // roomSize * 0.28 + 0.7 through a damping filter whose gain at low
    // frequencies is 1, so that is where the tail lasts longest; then four
    // all-passes of up to 556 samples.
    const double scale = reverbRate / 44100.0;
    samplesPerPass = (1617.0 + 23.0) * scale;
    allPassSamples = (556.0 + 441.0 + 341.0 + 225.0 + 4 * 23.0) * scale;
    decayPerPass = std::log (std::clamp ((double) roomSize * 0.28 + 0.7, 0.1, 0.98));
    tail = tailSamples (loudest);
}

EffectsChainSleep::Step EffectsChainSleep::beforeBlock (float inputPeak) noexcept
{
    if (! asleep)
        return Step::run;

    if (inputPeak < silenceThreshold)
        return Step::writeSilence;

    asleep = false;
    quietSamples = 0;
    loudest = 0.0f;
    return Step::runFromClearedState;
}

void EffectsChainSleep::afterBlock (float inputPeak, float filteredPeak, int numSamples) noexcept
{
    // A peak that is not a number counts as sound.
    const bool quiet = inputPeak < silenceThreshold && filteredPeak < silenceThreshold;

    if (quiet)
    {
        quietSamples += numSamples;
    }
    else
    {
        quietSamples = 0;
        const float peak = std::max (inputPeak, filteredPeak);

        if (! (peak <= loudest))
        {
            loudest = std::isfinite (peak) ? peak : 1.0e30f;
            tail = tailSamples (loudest);
        }
    }

    if (quietSamples > tail)
    {
        asleep = true;
        loudest = 0.0f;
    }
}

std::int64_t EffectsChainSleep::tailSamples (float level) const noexcept
{
    const double start = reverbGainBound * (double) level;
    if (start < silenceThreshold || decayPerPass >= 0.0)
        return filterTailSamples;

    const double passes = std::ceil (std::log (silenceThreshold / start) / decayPerPass);
    return std::max (filterTailSamples, (std::int64_t) std::ceil (passes * samplesPerPass + allPassSamples));
}
