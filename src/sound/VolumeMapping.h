#pragma once
// Volume, pan and balance levels. Settings and object parameters run 0..100; every target level is in
// hundredths of a decibel (millibels), where -10000 means silence, and becomes a linear gain only at
// the audio output.

namespace corvanne::sound {

inline constexpr int kSilentMillibels = -10000;

// Master level of the sound buffers (WAV objects): silence when muted, otherwise volume x 50 - 5000.
int MasterVolumeMillibels(unsigned volume, bool muted);
// Background music: silence when muted, otherwise (volume x 100 - 10000) x 0.4.
int MusicVolumeMillibels(unsigned volume, bool muted);
// WAV object: volume x 50 - 5000; pan x 100 - 5000 (negative leans left).
int WavVolumeMillibels(unsigned volume);
int WavPanMillibels(unsigned pan);
// MP3 object: (volume x 100 - 10000) x 0.4; balance (pan x 200 - 10000) x 0.4.
int Mp3VolumeMillibels(unsigned volume);
int Mp3BalanceMillibels(unsigned pan);

// 10^(mB / 2000), 1 at 0 mB and above, exactly 0 at -10000 mB and below.
float GainFromMillibels(int millibels);

struct StereoGain {
    float left = 1.0f;
    float right = 1.0f;
};

// A pan or balance attenuates only the far side: negative values lower the right channel by |mB|,
// positive values the left.
StereoGain PanGains(int panMillibels);

// SDL_mixer's 0..128 volume for a linear gain: 0 only for true silence, 128 from unity up, and at least
// 1 for any audible gain so that a low setting never turns into silence by rounding.
int MixerVolumeFromGain(float gain);

} // namespace corvanne::sound
