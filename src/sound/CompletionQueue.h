#pragma once
// Hands completion events from the mixing thread to the GUI thread. Pushing never allocates (it runs in
// the audio callback); polling never waits: if the mixer holds the lock at that instant, the events are
// picked up on the next frame.

#include <array>
#include <cstddef>
#include <mutex>
#include <optional>

#include "sound/AudioOutput.h"

namespace corvanne::sound {

class CompletionQueue {
public:
    static constexpr std::size_t kCapacity = 1024;

    // False when the queue is full (the GUI thread has stopped polling); the event is dropped.
    bool Push(const OutputEvent& event) {
        std::lock_guard lock(mutex_);
        if (count_ == kCapacity) return false;
        events_[(head_ + count_) % kCapacity] = event;
        ++count_;
        return true;
    }

    std::optional<OutputEvent> TryPop() {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock() || count_ == 0) return std::nullopt;
        const OutputEvent event = events_[head_];
        head_ = (head_ + 1) % kCapacity;
        --count_;
        return event;
    }

private:
    std::mutex mutex_;
    std::array<OutputEvent, kCapacity> events_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

} // namespace corvanne::sound
