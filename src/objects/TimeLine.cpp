/*
 * In mode 1 Advance steps the four states_ in turn; each state's end is drawn from its
 * DurationRange or fade time when entered, and local time accumulates, optionally slowed by the
 * opacity. Mode 2 reads the ordered keys_ at cycleTime_, so SetCycleTime must run before
 * CurrentAlpha, CurrentPhase or CurrentDuration. transfer reads and writes the settings and sends
 * stored keys through InsertKey.
 */
#include "objects/TimeLine.h"

#include <algorithm>
#include <cmath>

#include "params/ParamIO.h"
#include "params/Random.h"

namespace corvanne {
namespace {
constexpr std::size_t kStoredKeyBytes = 16;
} // namespace

// Values are hundredths: minimum 100 and maximum 300 give r % 201 + 100, so 1 to 3 seconds. When
// random is false the minimum is used.
double DurationRange::Draw() const {
    const std::uint64_t low = minimum.Get();
    const std::uint64_t high = maximum.Get();
    if (!random || high < low) return low * 0.01;
    const auto r = static_cast<std::uint64_t>(RandomNext());
    return static_cast<double>(r % (high - low + 1) + low) * 0.01;
}

float AnimationState::Alpha(double t) const {
    switch (kind) {
    case Visible: return 1.0f;
    case Hidden: return 0.0f;
    case FadingIn:
        // A fade of zero length is already complete.
        return end > start ? static_cast<float>(std::clamp((t - start) / (end - start), 0.0, 1.0)) : 1.0f;
    case FadingOut:
        return end > start ? static_cast<float>(std::clamp(1.0 - (t - start) / (end - start), 0.0, 1.0)) : 0.0f;
    }
    return 0.0f;
}

// keys_ is copied as it stands, not rebuilt through InsertKey.
DS_TimeLineControl::DS_TimeLineControl(const DS_TimeLineControl& other)
    : DS_IOF_Item(), mode(other.mode), speedCoupling(other.speedCoupling), hidden(other.hidden), visible(other.visible),
      fadeIn(other.fadeIn), fadeOut(other.fadeOut), period(other.period), keys_(other.keys_) {}

void DS_TimeLineControl::transfer(Archive& ar, int) {
    field(ar, "mode", mode);
    field(ar, "speedCoupling", speedCoupling);
    field(ar, "hiddenMinimum", hidden.minimum);
    field(ar, "hiddenMaximum", hidden.maximum);
    field(ar, "visibleMinimum", visible.minimum);
    field(ar, "visibleMaximum", visible.maximum);
    field(ar, "fadeIn", fadeIn);
    field(ar, "fadeOut", fadeOut);
    // When writing, a copy of the keys is written; when reading, keys start empty and fill from
    // the archive.
    std::vector<TimeLineKey> stored = ar.reading() ? std::vector<TimeLineKey>{} : keys_;
    transferList(ar, "keys", stored, kStoredKeyBytes, [](Archive& a, TimeLineKey& key) {
        a.io("start", key.start);
        a.io("end", key.end);
        a.io("fadeInEnd", key.fadeInEnd);
        a.io("fadeOutStart", key.fadeOutStart);
    });
    if (ar.reading()) {
        keys_.clear();
        // Reading inserts each key in turn, so stored keys come back sorted and any key
        // overlapping an earlier one is dropped.
        for (const auto& key : stored) InsertKey(key);
    }
}

bool DS_TimeLineControl::InsertKey(const TimeLineKey& key) {
    // Keys are ordered by a.end < b.start; two keys that overlap count as the same one.
    auto at = std::find_if(keys_.begin(), keys_.end(), [&](const TimeLineKey& k) { return !(k.end < key.start); });
    if (at != keys_.end() && !(key.end < at->start)) return false;
    keys_.insert(at, key);
    return true;
}

const TimeLineKey* DS_TimeLineControl::keyAt(float c) const {
    // The first key not ended by c is returned up to one second before it starts; callers compare
    // c with its start themselves.
    auto it = std::find_if(keys_.begin(), keys_.end(), [&](const TimeLineKey& k) { return k.end >= c; });
    if (it == keys_.end() || it->start > c + 1.0f) return nullptr;
    return &*it;
}

void DS_TimeLineControl::SetCycleTime(double sceneTime) {
    const double periodSeconds = period.Seconds();
    // With a 10 s period, scene time 23.5 gives 3.5; a period of zero or less pins the cycle time
    // to 0.
    cycleTime_ = periodSeconds > 0 ? static_cast<float>(std::fmod(sceneTime, periodSeconds)) : 0.0f;
}

void DS_TimeLineControl::enter(AnimationState& s, double t) {
    switch (s.kind) {
    // Visible and hidden states set only their end; the fades also set start, since their alpha
    // depends on it.
    case AnimationState::Visible: s.end = t + visible.Draw(); break;
    case AnimationState::Hidden: s.end = t + hidden.Draw(); break;
    case AnimationState::FadingIn: s.start = t, s.end = t + fadeIn.Seconds(); break;
    case AnimationState::FadingOut: s.start = t, s.end = t + fadeOut.Seconds(); break;
    }
}

void DS_TimeLineControl::stepCycle(double t) {
    // One transition per step at most, whatever the gap.
    if (t > states_[current_].end) {
        current_ = (current_ + 1) % kStateCount;
        enter(states_[current_], t);
    }
}

double DS_TimeLineControl::Advance(double t) {
    double dt = t - lastTime_;
    lastTime_ = t;
    if (mode.Get() == 1) stepCycle(t);
    // With speedCoupling 2 and a mode other than 0, the step is scaled by the current state's
    // alpha, so local time slows in fades and stops while hidden.
    if (speedCoupling.Get() == 2) dt *= mode.Get() == 0 ? 1.0 : state().Alpha(lastTime_);
    localTime_ += dt;
    return localTime_;
}

void DS_TimeLineControl::Reset() {
    lastTime_ = 0;
    localTime_ = 0;
    for (auto& s : states_) s.start = s.end = 0;
    current_ = 0;
}

float DS_TimeLineControl::CurrentAlpha() const {
    if (mode.Get() == 2) {
        // With a key running 2 to 6, fading in until 3 and fading out from 5, c = 2.5 and c = 5.5
        // both give 0.5.
        const TimeLineKey* key = keyAt(cycleTime_);
        if (!key) return 0.0f;
        const float c = cycleTime_;
        float alpha = 0.0f;
        if (c < key->start || c > key->end)
            alpha = 0.0f;
        else if (c < key->fadeInEnd)
            alpha = (c - key->start) / (key->fadeInEnd - key->start);
        else if (c < key->fadeOutStart)
            alpha = 1.0f;
        else
            alpha = 1.0f - (c - key->fadeOutStart) / (key->end - key->fadeOutStart);
        // Keys from a document may be out of order or of zero length; never hand out NaN.
        return std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
    }
    // Mode 0 is always fully opaque; any other mode uses the fade cycle's state at the last
    // advanced time.
    if (mode.Get() == 0) return 1.0f;
    return state().Alpha(lastTime_);
}

int DS_TimeLineControl::CurrentPhase() const {
    if (mode.Get() == 2) {
        const TimeLineKey* key = keyAt(cycleTime_);
        const float c = cycleTime_;
        // Outside the found key the phase is hidden, matching the zero alpha CurrentAlpha gives
        // there.
        if (!key || c < key->start || c > key->end) return AnimationState::Hidden;
        if (c < key->fadeInEnd) return AnimationState::FadingIn;
        if (c < key->fadeOutStart) return AnimationState::Visible;
        return AnimationState::FadingOut;
    }
    if (mode.Get() == 0) return AnimationState::Visible;
    return state().kind;
}

float DS_TimeLineControl::CurrentDuration() const {
    if (mode.Get() == 2)
        if (const TimeLineKey* key = keyAt(cycleTime_)) return key->end - key->start;
    // Otherwise both fade times plus the minimum visible time; a minimum of 100 adds 1 s.
    return fadeOut.Seconds() + fadeIn.Seconds() + static_cast<float>(visible.minimum.Get()) * 0.01f;
}

} // namespace corvanne
