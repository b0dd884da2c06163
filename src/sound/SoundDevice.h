#pragma once
// The process-wide sound state: the audio output, the user's master volume and mute, and the background
// music. The GUI thread calls ProcessEvents once per frame.

#include "sound/AudioOutput.h"
#include "sound/BackgroundMusic.h"

namespace corvanne::sound {

class SoundDevice {
public:
    // Starts muted, as the music must stay silent until the stored settings are applied.
    explicit SoundDevice(AudioOutput& output);

    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    // Master volume 0..100 and mute: the level of the sound buffers (WAV objects) and of the background
    // music by their mappings. Mute silences every sound, MP3 objects included.
    void ApplyMasterVolume(unsigned volume, bool muted);
    unsigned Volume() const { return volume_; }
    bool Muted() const { return muted_; }

    // Drains the output's completion events without waiting and passes them on.
    void ProcessEvents();

    BackgroundMusic& Music() { return music_; }
    AudioOutput& Output() { return output_; }

private:
    AudioOutput& output_;
    BackgroundMusic music_;
    unsigned volume_ = 100;
    bool muted_ = true;
};

} // namespace corvanne::sound
