#pragma once

#include <JuceHeader.h>

#include <algorithm>
#include <array>

// The framework's synthesiser, choosing the voice to steal without the heap.
// The framework's own choice empties and refills a member array on every
// steal, which frees and allocates on the audio thread; with three voices and
// a two-second release a track steals at nearly every note. The choice made
// here is the framework's: the oldest voice on the same note, else the oldest
// released voice, else the oldest without a key down, else the oldest voice
// that is neither the lowest nor the highest held note.
class TrackSynthesiser : public juce::Synthesiser
{
protected:
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay,
                                              int midiChannel,
                                              int midiNoteNumber) const override
    {
        if (voices.size() > (int) maxVoices)
            return Synthesiser::findVoiceToSteal (soundToPlay, midiChannel, midiNoteNumber);

        std::array<juce::SynthesiserVoice*, maxVoices> usable {};
        size_t numUsable = 0;

        // The lowest and highest notes still held are stolen only when nothing else is left.
        juce::SynthesiserVoice* low = nullptr;
        juce::SynthesiserVoice* top = nullptr;

        for (auto* voice : voices)
        {
            if (! voice->canPlaySound (soundToPlay))
                continue;

            usable[numUsable++] = voice;

            if (! voice->isPlayingButReleased())
            {
                const int note = voice->getCurrentlyPlayingNote();
                if (low == nullptr || note < low->getCurrentlyPlayingNote())
                    low = voice;
                if (top == nullptr || note > top->getCurrentlyPlayingNote())
                    top = voice;
            }
        }

        const auto first = usable.begin();
        const auto last = usable.begin() + (std::ptrdiff_t) numUsable;
        std::sort (first, last, [] (const juce::SynthesiserVoice* a, const juce::SynthesiserVoice* b)
                   { return a->wasStartedBefore (*b); });

        if (top == low)
            top = nullptr;

        const auto unprotected = [low, top] (const juce::SynthesiserVoice* voice) { return voice != low && voice != top; };

        for (auto it = first; it != last; ++it)
            if ((*it)->getCurrentlyPlayingNote() == midiNoteNumber)
                return *it;

        for (auto it = first; it != last; ++it)
            if (unprotected (*it) && (*it)->isPlayingButReleased())
                return *it;

        for (auto it = first; it != last; ++it)
            if (unprotected (*it) && ! (*it)->isKeyDown())
                return *it;

        for (auto it = first; it != last; ++it)
            if (unprotected (*it))
                return *it;

        return top != nullptr ? top : low;
    }

private:
    static constexpr size_t maxVoices = 16;
};
