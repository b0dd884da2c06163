#pragma once
// Hands the scene root's music tracks to the sound device's playlist and starts it.

#include <vector>

#include "document/Record.h"
#include "sound/DS_AudioFile.h"
#include "sound/SoundDevice.h"

namespace corvanne::sound {

// Every track plays from the bytes the document embeds (copied), in stored order; a track without bytes
// is skipped by the playlist like any track that cannot be opened. The music keeps the device's
// current level: silent until the master volume is applied on a fresh device.
void PrepareBackgroundMusic(const std::vector<DS_SafePtr<DS_AudioFile>>& audioFiles, SoundDevice& device);

} // namespace corvanne::sound
