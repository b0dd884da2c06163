// Arbitrary bytes as an MP3 object (checked, then decoded whole) and as a background-music track,
// with the dummy audio driver mixing meanwhile.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "sound/SdlMixerOutput.h"
#include "sound/SoundPlayers.h"

namespace {
corvanne::sound::SdlMixerOutput* g_output = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    g_output = corvanne::sound::SdlMixerOutput::Open().output.release(); // lives for the process
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvanne::sound;
    if (!g_output) return 0;
    // Only our paths are fuzzed: they hand SDL_mixer bytes from a confirmed MP3 frame on. Its own
    // probe on raw bytes leaks tag strings on malformed input, which the player never gives it.
    {
        Mp3Sound mp3(*g_output);
        if (mp3.Prepare(std::span<const std::uint8_t>(data, size), 100, 50)) {
            mp3.Update(kPhaseVisible, false);
            mp3.Update(kPhaseHidden, false);
        } else if (mp3.Error().empty()) {
            std::abort();
        }
    }
    const MusicResult music = g_output->PlayMusic(std::make_shared<const std::vector<std::uint8_t>>(data, data + size));
    if (music.music == 0 && music.error.empty()) std::abort();
    g_output->StopMusic();
    while (g_output->PollEvent()) {}
    return 0;
}
