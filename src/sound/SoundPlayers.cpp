/*
 * Builds an output clip from a sound file's bytes once and keeps a gain for the current volume and
 * pan. It then starts or stops a voice of that clip according to the time line's phase. WavSound
 * and Mp3Sound supply only the decoding, the gain curves and their playing rules, which
 * ClipSound::Update applies.
 */
#include "sound/SoundPlayers.h"

#include <cmath>

#include "sound/VolumeMapping.h"
#include "sound/WavReader.h"

namespace corvanne::sound {

namespace {

// Both pan gains are multiplied by one level; for example, {1, 0.5} at level 0.1 gives {0.1,
// 0.05}.
StereoGain Scaled(StereoGain pan, float level) { return {pan.left * level, pan.right * level}; }

} // namespace

ClipSound::~ClipSound() {
    // A clip of 0 means none was built, so only a built clip is destroyed.
    if (clip_ != 0) output_.DestroyClip(clip_);
}

bool ClipSound::Prepare(std::span<const std::uint8_t> fileBytes, unsigned volume, unsigned pan) {
    // built_ is set before building, so a failed build is not tried again on later calls.
    if (!built_) {
        built_ = true;
        BuiltClip built = Build(fileBytes);
        clip_ = built.clip;
        lengthHundredths_ = built.lengthHundredths;
        error_ = std::move(built.error);
    }
    // The gain is recomputed on every call and pushed to the current voice, so a changed volume or
    // pan reaches a sound that is already playing.
    gain_ = Gain(volume, pan);
    output_.SetVoiceGain(voice_, gain_);
    return clip_ != 0;
}

void ClipSound::Update(int currentPhase, bool loopWhileVisible) {
    if (clip_ == 0) return;
    if (currentPhase == kPhaseHidden) {
        if (rules_.cutWhenHidden || (voiceLooped_ && IsPlaying())) Stop();
    } else if (currentPhase == kPhaseVisible && !IsPlaying()) {
        const bool looped = rules_.loops && loopWhileVisible;
        // The new voice replaces voice_. voiceLooped_ records whether it loops, so that a later
        // hidden phase can cut it.
        voice_ = output_.Play(clip_, looped, rules_.group, gain_);
        voiceLooped_ = looped;
    }
}

void ClipSound::Stop() {
    output_.StopVoice(voice_);
    voice_ = 0;
}

// WAV ---------------------------------------------------------------------------------------------

WavSound::WavSound(AudioOutput& output)
    : ClipSound(output, {.group = GainGroup::SoundBuffers, .loops = true, .cutWhenHidden = false}) {}

ClipSound::BuiltClip WavSound::Build(std::span<const std::uint8_t> wavBytes) {
    const WavReadResult read = ReadWav(wavBytes);
    if (!read.ok()) return {0, 0, "WAV: " + read.error};
    const WavInfo& info = *read.info;
    const std::uint32_t length = WavLengthHundredths(info);
    // ReadWav keeps dataOffset and dataSize inside the bytes, so this subspan stays in range.
    const ClipResult clip = output_.CreatePcmClip(info.format, wavBytes.subspan(info.dataOffset, info.dataSize));
    if (clip.clip == 0) return {0, length, "WAV: " + clip.error};
    return {clip.clip, length, {}};
}

StereoGain WavSound::Gain(unsigned volume, unsigned pan) const {
    // For example, pan 0 gives -5000 mB, which leaves the left gain at 1 and drops the right gain
    // to about 0.0032.
    return Scaled(PanGains(WavPanMillibels(pan)), GainFromMillibels(WavVolumeMillibels(volume)));
}

// MP3 ---------------------------------------------------------------------------------------------

Mp3Sound::Mp3Sound(AudioOutput& output)
    : ClipSound(output, {.group = GainGroup::Mp3Objects, .loops = false, .cutWhenHidden = true}) {}

ClipSound::BuiltClip Mp3Sound::Build(std::span<const std::uint8_t> mp3Bytes) {
    const ClipResult clip = output_.CreateMp3Clip(mp3Bytes);
    if (clip.clip == 0) return {0, 0, "MP3: " + clip.error};
    const double wholeSeconds = std::floor(clip.durationSeconds);
    // For example, 12.7 seconds gives 1200. From 4.0e7 seconds on, the length is held at
    // 4000000000 so that the multiply by 100 stays within 32 bits.
    const std::uint32_t length = wholeSeconds >= 4.0e7 ? 4000000000u : static_cast<std::uint32_t>(wholeSeconds) * 100u;
    return {clip.clip, length, {}};
}

StereoGain Mp3Sound::Gain(unsigned volume, unsigned pan) const {
    // For example, volume 50 gives (5000 - 10000) x 0.4 = -2000 mB, which is a gain of 0.1.
    return Scaled(PanGains(Mp3BalanceMillibels(pan)), GainFromMillibels(Mp3VolumeMillibels(volume)));
}

} // namespace corvanne::sound
