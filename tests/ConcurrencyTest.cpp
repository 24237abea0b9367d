// The audio thread renders without pause while the message thread does
// everything a user and a host can do at the same time: automation, pitch
// changes that rebuild sounds, note and instrument choices through the
// menus, kits loaded, saved and deleted, states saved and restored, notes
// auditioned. Built with ThreadSanitizer (build-tsan, made by
// tools/run-sanitizer-checks.sh) it reports any data race; in every build it
// checks that the output stays finite and the audio thread keeps going.

#include "TestSupport.h"

#include "engine/MenuTables.h"

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace
{
// Every item a menu offers, submenus included.
void collectItemIds (const juce::PopupMenu& menu, std::vector<int>& ids)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu != nullptr)
            collectItemIds (*item.subMenu, ids);
        else if (item.itemID != 0)
            ids.push_back (item.itemID);
    }
}

// The host's audio thread: fixed-size blocks under the processor's callback
// lock, each with note-ons for some of the tracks' current notes.
class AudioThread
{
public:
    AudioThread (MultiOutSynth& p, int size) : processor (p), blockSize (size)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        keepRunning = false;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> blocks { 0 }, nonFiniteSamples { 0 };

private:
    void run()
    {
        std::mt19937 random (11);
        std::uniform_int_distribution<int> track (0, MultiOutSynth::numTracks - 1), position (0, blockSize - 1), velocity (1, 127);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        while (keepRunning)
        {
            midi.clear();
            for (int i = 0; i < 3; ++i)
            {
                const int note = processor.trackNote[track (random)];
                if (juce::isPositiveAndBelow (note, 128))
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity (random)), position (random));
            }

            {
                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (channel, i)))
                        ++nonFiniteSamples;

            ++blocks;
        }
    }

    MultiOutSynth& processor;
    const int blockSize;
    std::atomic<bool> keepRunning { true };
    std::thread thread;
};
} // namespace

class Concurrency : public ProcessorTest
{
};

TEST_F (Concurrency, RenderingGoesOnWhileTheMessageThreadChangesEverything)
{
    std::mt19937 random (5);
    const auto pick = [&random] (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); };

    // Every menu is answered with one of its own items, or dismissed now and then.
    processor->showMenu = [&] (juce::PopupMenu& menu)
    {
        std::vector<int> ids;
        collectItemIds (menu, ids);
        if (ids.empty() || pick (0, 9) == 0)
            return 0;
        return ids[(size_t) pick (0, (int) ids.size() - 1)];
    };

    const auto& parameters = processor->getParameters();
    juce::MemoryBlock savedState;
    processor->getStateInformation (savedState);
    int kitNumber = 0;

    processor->prepareToPlay (48000.0, 256);
    AudioThread audio (*processor, 256);

    // Three seconds of it at least, and on a busy machine until both threads
    // have done enough; the limit only ends a run whose audio thread stalled.
    const auto start = std::chrono::steady_clock::now();
    const auto enoughDone = [&] (int actionsSoFar)
    {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        return elapsed > std::chrono::seconds (60)
            || (elapsed > std::chrono::seconds (3) && actionsSoFar > 100 && audio.blocks.load() > 10);
    };
    int actions = 0;

    while (! enoughDone (actions))
    {
        const int track = pick (1, MultiOutSynth::numTracks);

        switch (pick (0, 11))
        {
            case 0:
            case 1:
                for (int i = 0; i < 8; ++i)
                    parameters[pick (0, parameters.size() - 1)]->setValueNotifyingHost ((float) pick (0, 100) / 100.0f);
                break;

            case 2: // a pitch change, rebuilt here while the audio thread may rebuild it too
                processor->parameters.getParameter ("pitch" + juce::String (track))->setValueNotifyingHost ((float) pick (0, 12) / 12.0f);
                processor->updateReader (track);
                break;

            case 3: processor->openKeyClicked (track); break;
            case 4: processor->openButtonClicked (track); break;
            case 5: processor->factKit(); break;
            case 6: processor->getKits(); break;

            case 7:
                processor->kitNameEditor.setText ("Kit " + juce::String (++kitNumber));
                processor->savingKits();
                break;

            case 8: processor->deleteKit(); break;
            case 9: processor->getStateInformation (savedState); break;
            case 10: processor->setStateInformation (savedState.getData(), (int) savedState.getSize()); break;

            case 11: // an audition from the editor
                processor->keyboardState.noteOn (1, processor->trackNote[track - 1], 0.2f);
                break;
        }

        ++actions;

        // The framework's timers (the parameter tree's) run on this thread too.
        if (actions % 16 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    audio.stop();
    RecordProperty ("messageThreadActions", actions);
    RecordProperty ("blocksRendered", audio.blocks.load());

    EXPECT_GT (actions, 100);
    EXPECT_GT (audio.blocks.load(), 10) << "the audio thread stalled";
    EXPECT_EQ (audio.nonFiniteSamples.load(), 0);
}
