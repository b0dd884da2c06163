#pragma once
// An object's time line: turns scene time into the object's opacity, its visibility phase and its
// own local time. Mode 0 keeps the object fully visible, mode 1 runs a random fade cycle (hidden,
// fading in, visible, fading out), mode 2 shows it in keyed intervals of a 10-second period.

#include <array>
#include <cstdint>
#include <vector>

#include "base/Saturate.h"
#include "document/Record.h"
#include "params/MediaParam.h"
#include "params/Rates.h"

namespace corvanne {

// A length in hundredths of a second, drawn at random between a minimum and a maximum.
struct DurationRange {
    MediaParamT<std::uint32_t> minimum{100u};
    MediaParamT<std::uint32_t> maximum{100u};
    bool random = true;

    // Seconds. A maximum below the minimum gives the minimum.
    double Draw() const;
};

// A visibility interval in seconds: start <= fade-in end <= fade-out start <= end.
struct TimeLineKey {
    float start = 0, end = 0, fadeInEnd = 0, fadeOutStart = 0;
    bool operator==(const TimeLineKey&) const = default;
};

// One state of the fade cycle.
struct AnimationState {
    enum Kind : int { Visible = 0, Hidden = 1, FadingIn = 2, FadingOut = 3 };
    Kind kind = Hidden;
    double start = 0;
    double end = 0;

    float Alpha(double t) const;
};

class DS_TimeLineControl : public DS_IOF_Item {
public:
    CORVANNE_RECORD(DS_TimeLineControl, 1)

    DS_TimeLineControl() = default;
    // Copies the settings; the copy's cycle starts afresh.
    DS_TimeLineControl(const DS_TimeLineControl& other);
    DS_TimeLineControl& operator=(const DS_TimeLineControl&) = delete;

    void transfer(Archive& ar, int version) override;

    // Adds a key unless it overlaps one already there. Keys stay ordered by time.
    bool InsertKey(const TimeLineKey& key);
    const std::vector<TimeLineKey>& Keys() const { return keys_; }

    // Steps the fade cycle and returns the local time. `sceneTime` is absolute.
    double Advance(double sceneTime);
    // Sets the cycle time from the scene time (the period is 10 s unless an old document says
    // otherwise).
    void SetCycleTime(double sceneTime);
    // Restarts the cycle; the next Advance adds the whole scene time to the local time.
    void Reset();

    float CurrentAlpha() const;
    // CurrentAlpha as an opacity to draw with: within [0, 1], and 0 where a zero-length fade gives NaN.
    float UsableAlpha() const { return SaturateUnit(CurrentAlpha()); }
    int CurrentPhase() const;
    float CurrentDuration() const;
    double LocalTime() const { return localTime_; }
    float CycleTime() const { return cycleTime_; }

    MediaParamT<std::int32_t> mode{0};
    MediaParamT<std::int32_t> speedCoupling{0};
    DurationRange hidden;
    DurationRange visible;
    TimeParam fadeIn{50};
    TimeParam fadeOut{50};
    TimeParam period{1000};

private:
    static constexpr int kStateCount = 4;
    const TimeLineKey* keyAt(float cycleTime) const;
    const AnimationState& state() const { return states_[current_]; }
    void stepCycle(double t);
    void enter(AnimationState& state, double t);

    std::vector<TimeLineKey> keys_;
    float cycleTime_ = 0;
    // The fade cycle: hidden, fading in, visible, fading out, round and round.
    std::array<AnimationState, kStateCount> states_{
        {{AnimationState::Hidden}, {AnimationState::FadingIn}, {AnimationState::Visible}, {AnimationState::FadingOut}}};
    int current_ = 0;
    double lastTime_ = 0;
    double localTime_ = 0;
};

} // namespace corvanne
