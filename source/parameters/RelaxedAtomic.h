#pragma once

#include <atomic>

// A value shared between the message thread, which writes it, and the audio
// thread, which reads it. Each read and write is whole; no ordering between
// different values is promised, and none is needed.
template <typename T>
class RelaxedAtomic
{
public:
    constexpr RelaxedAtomic (T initial = T()) noexcept : value (initial) {}

    RelaxedAtomic (const RelaxedAtomic&) = delete;
    RelaxedAtomic& operator= (const RelaxedAtomic&) = delete;

    operator T() const noexcept             { return value.load (std::memory_order_relaxed); }
    T get() const noexcept                  { return value.load (std::memory_order_relaxed); }
    RelaxedAtomic& operator= (T newValue) noexcept
    {
        value.store (newValue, std::memory_order_relaxed);
        return *this;
    }

private:
    std::atomic<T> value;
    static_assert (std::atomic<T>::is_always_lock_free, "the audio thread must never block on a mirror");
};
