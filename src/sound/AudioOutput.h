#pragma once
// The audio back end as the sound classes see it. All calls come from the GUI thread and none of them
// waits on the mixing thread: playing states are read from flags the mixer sets, and completions arrive
// as events that the GUI thread drains with PollEvent once per frame.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sound/VolumeMapping.h"
#include "sound/WavReader.h"

namespace corvanne::sound {

using ClipId = std::uint32_t;  // a sound decoded into memory; 0 = none
using VoiceId = std::uint64_t; // one playing of a clip; 0 = none
using MusicId = std::uint64_t; // one playing of a music track; 0 = none

// Voices belong to a group whose gain multiplies their own, so a master setting reaches every playing
// voice at once.
enum class GainGroup {
    SoundBuffers, // WAV objects: master volume and mute
    Mp3Objects,   // MP3 objects: mute
};

enum class OutputEventKind { VoiceFinished, MusicFinished };

struct OutputEvent {
    OutputEventKind kind = OutputEventKind::VoiceFinished;
    std::uint64_t id = 0; // the VoiceId or MusicId that finished
};

struct ClipResult {
    ClipId clip = 0;
    double durationSeconds = 0.0;
    std::string error; // set exactly when clip is 0
};

struct MusicResult {
    MusicId music = 0;
    std::string error; // set exactly when music is 0
};

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // PCM sample frames in the given format (as read by ReadWav), copied and converted.
    virtual ClipResult CreatePcmClip(const WavFormat& format, std::span<const std::uint8_t> frames) = 0;
    // An MP3 file, decoded completely into memory.
    virtual ClipResult CreateMp3Clip(std::span<const std::uint8_t> bytes) = 0;
    // Stops every voice of the clip first.
    virtual void DestroyClip(ClipId clip) = 0;

    // Starts the clip from its beginning on a free voice; 0 when it cannot play.
    virtual VoiceId Play(ClipId clip, bool looped, GainGroup group, StereoGain gain) = 0;
    virtual void SetVoiceGain(VoiceId voice, StereoGain gain) = 0;
    // Stopping on request posts no VoiceFinished event.
    virtual void StopVoice(VoiceId voice) = 0;
    virtual bool IsPlaying(VoiceId voice) const = 0;
    virtual void SetGroupGain(GainGroup group, float gain) = 0;

    // The single streamed music track, played once from the start; it replaces any track playing. The
    // bytes are shared because they are read while the track plays.
    virtual MusicResult PlayMusic(SharedBytes bytes) = 0;
    // Stopping on request posts no MusicFinished event.
    virtual void StopMusic() = 0;
    virtual void SetMusicGain(float gain) = 0;

    // The next completion, if any. Never blocks.
    virtual std::optional<OutputEvent> PollEvent() = 0;

    // Paused, the output lets go of the audio device so that nothing mixes in the background (this
    // call, unlike the others, waits for the mixing thread to end); looped voices go on from their
    // start when it resumes, voices played once end (with their VoiceFinished events), and voices
    // played meanwhile wait for the resume. Music is the caller's to stop first and start again.
    // Outputs without a device have nothing to do.
    virtual void SetDevicePaused(bool) {}
};

} // namespace corvanne::sound
