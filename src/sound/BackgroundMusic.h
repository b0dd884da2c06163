#pragma once
// The scene's background music: its tracks played one after another in a cycle. A track starts when the
// previous one reports completion; each track is opened fresh and closed when the next one starts.

#include <cstddef>
#include <string>
#include <vector>

#include "sound/AudioOutput.h"

namespace corvanne::sound {

class BackgroundMusic {
public:
    explicit BackgroundMusic(AudioOutput& output) : output_(output) {}
    ~BackgroundMusic();

    BackgroundMusic(const BackgroundMusic&) = delete;
    BackgroundMusic& operator=(const BackgroundMusic&) = delete;

    // Replaces the playlist (stopping any track) and rewinds it to the first track.
    void SetTracks(std::vector<SharedBytes> tracks);
    // Plays the track at the playlist position and advances the position, wrapping after the last.
    // A track that cannot be opened is skipped (its error kept), so one bad file does not end the music;
    // when no track can be opened the music stays silent.
    void PlayNextTrack();
    // Background-music event: a completion of the current track plays the next one. Other events are
    // ignored, so every event from the output may be passed here.
    void HandleEvent(const OutputEvent& event);
    void Stop();

    std::size_t PlaylistPosition() const { return position_; }
    // Index of the track now playing, or -1.
    int CurrentTrack() const { return current_; }
    const std::string& LastError() const { return lastError_; }

private:
    AudioOutput& output_;
    std::vector<SharedBytes> tracks_;
    std::size_t position_ = 0;
    int current_ = -1;
    MusicId playing_ = 0;
    std::string lastError_;
};

} // namespace corvanne::sound
