/*
 * Sets the output's two gain groups and its music gain from the master volume and mute, and passes
 * the output's pending events to the background music.
 */
#include "sound/SoundDevice.h"

#include "sound/VolumeMapping.h"

namespace corvanne::sound {

SoundDevice::SoundDevice(AudioOutput& output) : output_(output), music_(output) { ApplyMasterVolume(volume_, muted_); }

void SoundDevice::ApplyMasterVolume(unsigned volume, bool muted) {
    volume_ = volume;
    muted_ = muted;
    output_.SetGroupGain(GainGroup::SoundBuffers, GainFromMillibels(MasterVolumeMillibels(volume, muted)));
    // MP3 objects ignore the master level: their group is only switched fully on or fully off.
    output_.SetGroupGain(GainGroup::Mp3Objects, muted ? 0.0f : 1.0f);
    output_.SetMusicGain(GainFromMillibels(MusicVolumeMillibels(volume, muted)));
}

void SoundDevice::ProcessEvents() {
    while (auto event = output_.PollEvent()) music_.HandleEvent(*event);
}

} // namespace corvanne::sound
