#pragma once

#include <atomic>
#include <thread>

// Keeps two rebuilds of one track's sound apart, and keeps the message
// thread's writes of what a rebuild reads away from a rebuild in progress.
// The message thread may wait for it; the audio thread only ever tries once
// and, when the track is busy, leaves the rebuild for its next chance.
class TrackRebuildGuard
{
public:
    bool tryEnter() noexcept
    {
        return ! busy.exchange (true, std::memory_order_acquire);
    }

    void enter() noexcept
    {
        while (! tryEnter())
            std::this_thread::yield();
    }

    void exit() noexcept
    {
        busy.store (false, std::memory_order_release);
    }

    class Scoped
    {
    public:
        explicit Scoped (TrackRebuildGuard& g) noexcept : guard (g) { guard.enter(); }
        ~Scoped() noexcept { guard.exit(); }

        Scoped (const Scoped&) = delete;
        Scoped& operator= (const Scoped&) = delete;

    private:
        TrackRebuildGuard& guard;
    };

private:
    std::atomic<bool> busy { false };
};
