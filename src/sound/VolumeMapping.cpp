#include "sound/VolumeMapping.h"

#include <algorithm>
#include <cmath>

namespace corvanne::sound {

namespace {

// Stored values are unsigned; anything above 100 would push a level past 0 dB or wrap, so it is held
// at the top of the range.
int Clamp100(unsigned value) { return static_cast<int>(std::min(value, 100u)); }

// x 0.4 of a whole number of hundredths: exact in integers for every value the ranges produce.
int TimesPointFour(int value) { return value * 2 / 5; }

} // namespace

int MasterVolumeMillibels(unsigned volume, bool muted) {
    return muted ? kSilentMillibels : Clamp100(volume) * 50 - 5000;
}

int MusicVolumeMillibels(unsigned volume, bool muted) {
    return muted ? kSilentMillibels : TimesPointFour(Clamp100(volume) * 100 - 10000);
}

int WavVolumeMillibels(unsigned volume) { return Clamp100(volume) * 50 - 5000; }

int WavPanMillibels(unsigned pan) { return Clamp100(pan) * 100 - 5000; }

int Mp3VolumeMillibels(unsigned volume) { return TimesPointFour(Clamp100(volume) * 100 - 10000); }

int Mp3BalanceMillibels(unsigned pan) { return TimesPointFour(Clamp100(pan) * 200 - 10000); }

float GainFromMillibels(int millibels) {
    if (millibels <= kSilentMillibels) return 0.0f;
    if (millibels >= 0) return 1.0f;
    return static_cast<float>(std::pow(10.0, millibels / 2000.0));
}

StereoGain PanGains(int panMillibels) {
    StereoGain gains;
    if (panMillibels < 0) gains.right = GainFromMillibels(panMillibels);
    if (panMillibels > 0) gains.left = GainFromMillibels(-panMillibels);
    return gains;
}

int MixerVolumeFromGain(float gain) {
    if (!(gain > 0.0f)) return 0; // also catches NaN
    if (gain >= 1.0f) return 128;
    const int volume = static_cast<int>(std::lround(gain * 128.0f));
    return std::clamp(volume, 1, 127);
}

} // namespace corvanne::sound
