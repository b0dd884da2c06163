/*
 * Plays the playlist through the output's single music track: PlayNextTrack opens tracks from the
 * position until one plays and keeps its id, and HandleEvent chains the next track only when that
 * id reports completion.
 */
#include "sound/BackgroundMusic.h"

namespace corvanne::sound {

BackgroundMusic::~BackgroundMusic() { Stop(); }

void BackgroundMusic::SetTracks(std::vector<SharedBytes> tracks) {
    Stop();
    tracks_ = std::move(tracks);
    position_ = 0;
}

void BackgroundMusic::PlayNextTrack() {
    playing_ = 0;
    current_ = -1;
    // Each track is tried at most once per call, so if all fail the music stays silent; an empty
    // playlist skips the loop and its modulo by zero.
    for (std::size_t tried = 0; tried < tracks_.size(); ++tried) {
        const std::size_t track = position_;
        // Advances before trying: with three tracks and position 2, track 2 plays and the position
        // wraps to 0.
        position_ = (position_ + 1) % tracks_.size();
        MusicResult result = output_.PlayMusic(tracks_[track]);
        if (result.music != 0) {
            playing_ = result.music;
            current_ = static_cast<int>(track);
            return;
        }
        lastError_ = "track " + std::to_string(track + 1) + ": " + result.error;
    }
}

void BackgroundMusic::HandleEvent(const OutputEvent& event) {
    // A completion of an earlier track can arrive after a newer one started; only the current one counts.
    if (event.kind != OutputEventKind::MusicFinished || event.id == 0 || event.id != playing_) return;
    PlayNextTrack();
}

void BackgroundMusic::Stop() {
    if (playing_ != 0) output_.StopMusic();
    playing_ = 0;
    current_ = -1;
}

} // namespace corvanne::sound
