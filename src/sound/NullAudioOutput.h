#pragma once
// The output used when no audio device can be opened: the player runs on without sound. WAV objects
// still get their lengths (read from the file); nothing plays.

#include "sound/AudioOutput.h"

namespace corvanne::sound {

class NullAudioOutput final : public AudioOutput {
public:
    ClipResult CreatePcmClip(const WavFormat&, std::span<const std::uint8_t>) override {
        return {0, 0.0, "no audio device"};
    }
    ClipResult CreateMp3Clip(std::span<const std::uint8_t>) override { return {0, 0.0, "no audio device"}; }
    void DestroyClip(ClipId) override {}
    VoiceId Play(ClipId, bool, GainGroup, StereoGain) override { return 0; }
    void SetVoiceGain(VoiceId, StereoGain) override {}
    void StopVoice(VoiceId) override {}
    bool IsPlaying(VoiceId) const override { return false; }
    void SetGroupGain(GainGroup, float) override {}
    MusicResult PlayMusic(SharedBytes) override { return {0, "no audio device"}; }
    void StopMusic() override {}
    void SetMusicGain(float) override {}
    std::optional<OutputEvent> PollEvent() override { return std::nullopt; }
};

} // namespace corvanne::sound
