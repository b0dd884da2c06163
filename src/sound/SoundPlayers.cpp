#include "sound/SoundPlayers.h"

#include <cmath>

#include "sound/VolumeMapping.h"
#include "sound/WavReader.h"

namespace corvanne::sound {

namespace {

StereoGain Scaled(StereoGain pan, float level) { return {pan.left * level, pan.right * level}; }

} // namespace

WavSound::~WavSound() {
    if (clip_ != 0) output_.DestroyClip(clip_);
}

bool WavSound::Prepare(std::span<const std::uint8_t> wavBytes, unsigned volume, unsigned pan) {
    if (!built_) {
        built_ = true;
        const WavReadResult read = ReadWav(wavBytes);
        if (!read.ok()) {
            error_ = "WAV: " + read.error;
        } else {
            const WavInfo& info = *read.info;
            lengthHundredths_ = WavLengthHundredths(info);
            const ClipResult clip = output_.CreatePcmClip(info.format, wavBytes.subspan(info.dataOffset, info.dataSize));
            if (clip.clip == 0)
                error_ = "WAV: " + clip.error;
            else
                clip_ = clip.clip;
        }
    }
    gain_ = Scaled(PanGains(WavPanMillibels(pan)), GainFromMillibels(WavVolumeMillibels(volume)));
    output_.SetVoiceGain(voice_, gain_);
    return clip_ != 0;
}

void WavSound::Update(int currentPhase, bool loopWhileVisible) {
    if (clip_ == 0) return;
    if (output_.IsPlaying(voice_)) {
        if (currentPhase == kPhaseHidden && voiceLooped_) Stop();
    } else if (currentPhase == kPhaseVisible) {
        voice_ = output_.Play(clip_, loopWhileVisible, GainGroup::SoundBuffers, gain_);
        voiceLooped_ = loopWhileVisible;
    }
}

void WavSound::Stop() {
    output_.StopVoice(voice_);
    voice_ = 0;
}

Mp3Sound::~Mp3Sound() {
    if (clip_ != 0) output_.DestroyClip(clip_);
}

bool Mp3Sound::Prepare(std::span<const std::uint8_t> mp3Bytes, unsigned volume, unsigned pan) {
    if (!built_) {
        built_ = true;
        const ClipResult clip = output_.CreateMp3Clip(mp3Bytes);
        if (clip.clip == 0) {
            error_ = "MP3: " + clip.error;
        } else {
            clip_ = clip.clip;
            const double wholeSeconds = std::floor(clip.durationSeconds);
            lengthHundredths_ = wholeSeconds >= 4.0e7 ? 4000000000u : static_cast<std::uint32_t>(wholeSeconds) * 100u;
        }
    }
    gain_ = Scaled(PanGains(Mp3BalanceMillibels(pan)), GainFromMillibels(Mp3VolumeMillibels(volume)));
    output_.SetVoiceGain(voice_, gain_);
    return clip_ != 0;
}

void Mp3Sound::Update(int currentPhase) {
    if (clip_ == 0) return;
    if (!output_.IsPlaying(voice_) && currentPhase == kPhaseVisible)
        voice_ = output_.Play(clip_, false, GainGroup::Mp3Objects, gain_);
    if (currentPhase == kPhaseHidden) Stop();
}

void Mp3Sound::Stop() {
    output_.StopVoice(voice_);
    voice_ = 0;
}

} // namespace corvanne::sound
