// WAV bytes through the reader, the length computation and the mixer (dummy audio driver).
#include <cstdlib>
#include <memory>
#include <vector>
#include <span>

#include "sound/SdlMixerOutput.h"
#include "sound/SoundPlayers.h"
#include "sound/WavReader.h"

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
    const std::span<const std::uint8_t> bytes(data, size);
    const WavReadResult result = ReadWav(bytes);
    if (result.ok()) {
        const WavInfo& info = *result.info;
        if (info.dataOffset + info.dataSize > size || info.dataSize == 0 || info.dataSize % info.format.blockAlign != 0)
            std::abort();
        (void)WavLengthHundredths(info);
    } else if (result.error.empty()) {
        std::abort();
    }
    if (g_output) {
        WavSound wav(*g_output);
        const bool prepared = wav.Prepare(bytes, 100, 50);
        if (prepared != result.ok() && prepared) std::abort(); // only readable files may play
        wav.Update(kPhaseVisible, true);
        wav.Stop();
        // As a music track: rebuilt and handed to SDL_mixer's music decoder, played by the dummy device.
        const MusicResult music =
            g_output->PlayMusic(std::make_shared<const std::vector<std::uint8_t>>(data, data + size));
        if (music.music == 0 && music.error.empty()) std::abort();
        g_output->StopMusic();
        while (g_output->PollEvent()) {}
    }
    return 0;
}
