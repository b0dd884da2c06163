#pragma once
// The playing side of the two sound objects. A WAV or MP3 object description owns one of these, builds
// it from its file bytes in Prepare and drives it each frame with its time line's phase.
//
// Both stay silent, with Error() saying why, when their bytes cannot be played.

#include <cstdint>
#include <span>
#include <string>

#include "sound/AudioOutput.h"

namespace corvanne::sound {

// The time line's CurrentPhase codes that decide playing.
inline constexpr int kPhaseVisible = 0;
inline constexpr int kPhaseHidden = 1;

class WavSound {
public:
    explicit WavSound(AudioOutput& output) : output_(output) {}
    ~WavSound();

    WavSound(const WavSound&) = delete;
    WavSound& operator=(const WavSound&) = delete;

    // Builds the sound from the WAV file's bytes on the first call (they are copied), then sets its
    // volume and pan (0..100 each, pan 50 centred). Returns false when the sound cannot play.
    bool Prepare(std::span<const std::uint8_t> wavBytes, unsigned volume, unsigned pan);
    // While playing: a looped sound stops once its time line hides it. While not playing: the sound
    // starts from its beginning when its time line shows it, looped when loopWhileVisible (time line
    // mode 0).
    void Update(int currentPhase, bool loopWhileVisible);
    void Stop();

    bool IsPlaying() const { return output_.IsPlaying(voice_); }
    // The data's playing length in hundredths of a second; the object's visible duration. 0 when unbuilt.
    std::uint32_t LengthHundredths() const { return lengthHundredths_; }
    const std::string& Error() const { return error_; }

private:
    AudioOutput& output_;
    ClipId clip_ = 0;
    VoiceId voice_ = 0;
    bool voiceLooped_ = false;
    bool built_ = false;
    StereoGain gain_;
    std::uint32_t lengthHundredths_ = 0;
    std::string error_;
};

class Mp3Sound {
public:
    explicit Mp3Sound(AudioOutput& output) : output_(output) {}
    ~Mp3Sound();

    Mp3Sound(const Mp3Sound&) = delete;
    Mp3Sound& operator=(const Mp3Sound&) = delete;

    // Builds the sound from the MP3 file's bytes on the first call and sets its volume and balance
    // (0..100 each, 50 centred). Returns false when the sound cannot play.
    bool Prepare(std::span<const std::uint8_t> mp3Bytes, unsigned volume, unsigned pan);
    // When stopped and shown by the time line, plays once from the start with the current volume and
    // balance; when hidden, stops. A finished playing counts as stopped, so a shown sound starts again.
    void Update(int currentPhase);
    void Stop();

    bool IsPlaying() const { return output_.IsPlaying(voice_); }
    // Whole seconds of the stream x 100; the object's visible duration. 0 when unbuilt.
    std::uint32_t LengthHundredths() const { return lengthHundredths_; }
    const std::string& Error() const { return error_; }

private:
    AudioOutput& output_;
    ClipId clip_ = 0;
    VoiceId voice_ = 0;
    bool built_ = false;
    StereoGain gain_;
    std::uint32_t lengthHundredths_ = 0;
    std::string error_;
};

} // namespace corvanne::sound
