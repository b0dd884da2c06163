#include "sound/BackgroundMusicPreparation.h"

#include <memory>

namespace corvanne::sound {

void PrepareBackgroundMusic(const std::vector<DS_SafePtr<DS_AudioFile>>& audioFiles, SoundDevice& device) {
    std::vector<SharedBytes> tracks;
    tracks.reserve(audioFiles.size());
    for (const auto& audioFile : audioFiles) {
        // A missing record still counts as a track, so the playlist keeps the stored numbering.
        tracks.push_back(std::make_shared<const std::vector<std::uint8_t>>(audioFile ? audioFile->file.data
                                                                                     : std::vector<std::uint8_t>{}));
    }
    device.Music().SetTracks(std::move(tracks));
    device.Music().PlayNextTrack();
}

} // namespace corvanne::sound
