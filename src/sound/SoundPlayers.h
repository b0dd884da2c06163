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

// One clip built from a sound file and the voice playing it. The kinds differ in how the file becomes
// a clip, how volume and pan map to gains, and how their playing follows the time line.
class ClipSound {
public:
    virtual ~ClipSound();

    ClipSound(const ClipSound&) = delete;
    ClipSound& operator=(const ClipSound&) = delete;

    // Builds the sound from the file's bytes on the first call (they are copied), then sets its volume
    // and pan (0..100 each, pan 50 centred), also on a playing voice. Returns false when the sound
    // cannot play.
    bool Prepare(std::span<const std::uint8_t> fileBytes, unsigned volume, unsigned pan);
    // While not playing: the sound starts from its beginning when its time line shows it, looped when
    // loopWhileVisible (time line mode 0) and the kind loops at all. While playing: a looped voice stops
    // once the time line hides it, and so does a voice playing once if the kind is cut when hidden.
    void Update(int currentPhase, bool loopWhileVisible);
    void Stop();

    bool IsPlaying() const { return output_.IsPlaying(voice_); }
    // The playing length in hundredths of a second; the object's visible duration. 0 when unbuilt.
    std::uint32_t LengthHundredths() const { return lengthHundredths_; }
    const std::string& Error() const { return error_; }

protected:
    struct PlayingRules {
        GainGroup group = GainGroup::SoundBuffers;
        bool loops = false;         // plays looped while visible when the time line asks for it
        bool cutWhenHidden = false; // hiding stops even a voice playing once
    };
    struct BuiltClip {
        ClipId clip = 0;
        std::uint32_t lengthHundredths = 0; // may be set without a clip: the length is still known
        std::string error;                  // set exactly when clip is 0
    };

    ClipSound(AudioOutput& output, PlayingRules rules) : output_(output), rules_(rules) {}

    // Decodes the file into a clip on output_.
    virtual BuiltClip Build(std::span<const std::uint8_t> fileBytes) = 0;
    virtual StereoGain Gain(unsigned volume, unsigned pan) const = 0;

    AudioOutput& output_;

private:
    const PlayingRules rules_;
    ClipId clip_ = 0;
    VoiceId voice_ = 0;
    bool voiceLooped_ = false;
    bool built_ = false;
    StereoGain gain_;
    std::uint32_t lengthHundredths_ = 0;
    std::string error_;
};

// A WAV file: loops while visible in time line mode 0; only a looped voice is cut when hidden, a
// sound playing once plays to its end. Its level follows the master volume (GainGroup::SoundBuffers).
class WavSound final : public ClipSound {
public:
    explicit WavSound(AudioOutput& output);

private:
    // The data's length at the stored byte rate, even when the device cannot take the clip.
    BuiltClip Build(std::span<const std::uint8_t> wavBytes) override;
    StereoGain Gain(unsigned volume, unsigned pan) const override;
};

// An MP3 file, decoded whole: plays once each time its time line shows it and stops when hidden.
// Volume and balance follow their own curves; only muting reaches it (GainGroup::Mp3Objects).
class Mp3Sound final : public ClipSound {
public:
    explicit Mp3Sound(AudioOutput& output);

private:
    // Whole seconds of the stream x 100.
    BuiltClip Build(std::span<const std::uint8_t> mp3Bytes) override;
    StereoGain Gain(unsigned volume, unsigned pan) const override;
};

} // namespace corvanne::sound
