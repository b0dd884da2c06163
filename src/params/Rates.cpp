#include "params/Rates.h"

#include <cmath>
#include <limits>

#include "params/Random.h"

namespace corvanne {
namespace {
// Far more events than any frame can use; keeps a long pause from turning into a count that
// overflows.
constexpr double kMaxEventsPerCall = 1u << 24;
} // namespace

void MediaSpeedParam::Advance(double sceneTime) {
    if (lastTime_ > sceneTime) lastTime_ = sceneTime;
    double dt = sceneTime - lastTime_;
    if (dt > kMaxStep) dt = kMaxStep;
    step_ = Scaled() * static_cast<float>(dt);
    clock_ += step_;
    lastTime_ = sceneTime;
}

std::uint32_t PerSecondCounter::wholeEventsDue(double sceneTime) {
    if (sceneTime < lastEventTime_) {
        lastEventTime_ = sceneTime;
        return 0;
    }
    const double expected = static_cast<double>(Scaled()) * (sceneTime - lastEventTime_);
    if (!(expected >= 1.0)) return 0; // also catches a NaN or negative rate
    const auto due = static_cast<std::uint32_t>(std::min(std::trunc(expected), kMaxEventsPerCall));
    lastEventTime_ = sceneTime;
    return due;
}

std::uint32_t PerSecondCounter::Due(double sceneTime) { return wholeEventsDue(sceneTime); }

std::uint32_t PerSecondCounterRnd::Due(double sceneTime) {
    const std::uint32_t doubled = 2 * wholeEventsDue(sceneTime);
    // The generator is drawn even when nothing is due, keeping the shared sequence in step.
    const auto r = static_cast<std::uint32_t>(RandomNext());
    return r % (doubled + 1);
}

} // namespace corvanne
