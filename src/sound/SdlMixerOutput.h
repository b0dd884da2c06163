#pragma once
// AudioOutput on SDL2_mixer. Sound objects play as chunks on mixer channels, each through its own gain
// stage; background music is SDL_mixer's single music stream. Everything plays from memory.
//
// SDL_mixer keeps global state, so only one output can be open at a time.

#include <memory>
#include <string>

#include "sound/AudioOutput.h"

namespace corvanne::sound {

struct SdlMixerConfig {
    int frequency = 44100;
    int chunkFrames = 1024; // frames mixed per audio callback
    int voices = 32;        // sound objects that can play at once, at most 255
};

class SdlMixerOutput final : public AudioOutput {
public:
    struct OpenResult {
        std::unique_ptr<SdlMixerOutput> output;
        std::string error; // set exactly when output is empty
    };
    // Opens the default audio device (chosen by SDL_AUDIODRIVER and friends), 16-bit stereo.
    static OpenResult Open(const SdlMixerConfig& config = {});
    ~SdlMixerOutput() override;

    SdlMixerOutput(const SdlMixerOutput&) = delete;
    SdlMixerOutput& operator=(const SdlMixerOutput&) = delete;

    int Frequency() const;

    ClipResult CreatePcmClip(const WavFormat& format, std::span<const std::uint8_t> frames) override;
    ClipResult CreateMp3Clip(std::span<const std::uint8_t> bytes) override;
    void DestroyClip(ClipId clip) override;

    VoiceId Play(ClipId clip, bool looped, GainGroup group, StereoGain gain) override;
    void SetVoiceGain(VoiceId voice, StereoGain gain) override;
    void StopVoice(VoiceId voice) override;
    bool IsPlaying(VoiceId voice) const override;
    void SetGroupGain(GainGroup group, float gain) override;

    MusicResult PlayMusic(SharedBytes bytes) override;
    void StopMusic() override;
    void SetMusicGain(float gain) override;

    std::optional<OutputEvent> PollEvent() override;
    // Closes the device (ending SDL's mixing thread) and opens it again with the same format, so the
    // decoded clips stay valid.
    void SetDevicePaused(bool paused) override;
    bool DevicePaused() const;

    struct State;

private:
    explicit SdlMixerOutput(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace corvanne::sound
