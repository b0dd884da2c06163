/*
 * Works as a small state machine. Start clamps both durations and enters the fade-out. Each
 * Advance call then moves Out to In to Idle by elapsed time, returning the black overlay's alpha
 * and, exactly once, the moment to swap scenes.
 */
#include "app/SceneChangeFade.h"

#include <algorithm>
#include <cmath>

namespace corvanne::app {

double SceneChangeFade::clamp(double seconds) {
    if (!std::isfinite(seconds)) return kMinSeconds;
    return std::clamp(seconds, kMinSeconds, kMaxSeconds);
}

void SceneChangeFade::Start(double now, double fadeOutSeconds, double fadeInSeconds) {
    out_ = clamp(fadeOutSeconds);
    in_ = clamp(fadeInSeconds);
    // A change during the fade-in goes on from the darkness already reached.
    double already = 0;
    // Example with out 0.5 s and in 1 s, 0.25 s into the fade-in: black is at 0.75, so start_ goes
    // 0.375 s back and the fade-out resumes at alpha 0.75.
    if (phase_ == Phase::In) already = std::max(0.0, 1.0 - (now - start_) / in_) * out_;
    start_ = now - already;
    phase_ = Phase::Out;
}

SceneChangeFade::Step SceneChangeFade::Advance(double now) {
    Step step;
    if (phase_ == Phase::Out) {
        const double a = now - start_;
        if (a < out_) {
            step.blackAlpha = static_cast<float>(std::clamp(a / out_, 0.0, 1.0));
            return step;
        }
        phase_ = Phase::In;
        start_ = now;
        step.swapNow = true;
        step.blackAlpha = 1.0f;
        return step;
    }
    if (phase_ == Phase::In) {
        const double a = now - start_;
        if (a >= in_) {
            phase_ = Phase::Idle;
            return step;
        }
        step.blackAlpha = static_cast<float>(std::clamp(1.0 - a / in_, 0.0, 1.0));
    }
    return step;
}

} // namespace corvanne::app
