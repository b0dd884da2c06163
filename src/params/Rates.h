#pragma once
// Times, speeds and event rates: integers in the document, floats at run time.
// Scene time is passed in as double seconds so that long uptimes keep full precision.

#include <cstdint>

#include "params/MediaParam.h"

namespace corvanne {

// Hundredths of a second, read as seconds.
class TimeParam : public UINTSclaleTo<float> {
public:
    explicit TimeParam(std::uint32_t hundredths = 0) : UINTSclaleTo<float>(0.01f, 0.0f, hundredths) {}
    float Seconds() const { return Scaled(); }
};

// A speed factor that drives a clock of its own. Each step is capped at 0.2 s of scene time so a
// pause or a slow frame does not make the clock jump.
class MediaSpeedParam : public UINTSclaleTo<float> {
public:
    using UINTSclaleTo<float>::UINTSclaleTo;

    static constexpr double kMaxStep = 0.2;

    void Advance(double sceneTime);
    // Seconds of own time; double so that days of uptime keep their precision.
    double Clock() const { return clock_; }
    float Step() const { return step_; }

private:
    float step_ = 0.0f;
    double clock_ = 0.0;
    double lastTime_ = 0.0;
};

// Events per second. The fraction of an event not yet due stays in the time since the last event.
class PerSecondCounter : public UINTSclaleTo<float> {
public:
    using UINTSclaleTo<float>::UINTSclaleTo;

    // Events due at `sceneTime`.
    std::uint32_t Due(double sceneTime);
    double LastEventTime() const { return lastEventTime_; }

protected:
    // Whole events due since the last one; moves the last event time on when any are due, and back
    // when time went backwards.
    std::uint32_t wholeEventsDue(double sceneTime);

private:
    double lastEventTime_ = 0.0;
};

// Events per second in random bursts: from 0 to twice the expected count, with the right mean.
class PerSecondCounterRnd : public PerSecondCounter {
public:
    using PerSecondCounter::PerSecondCounter;
    std::uint32_t Due(double sceneTime);
};

} // namespace corvanne
