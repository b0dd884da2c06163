// Costs of preparing sound objects: reading a WAV, scanning MP3 frames, and building playable clips
// (format conversion and MP3 decoding) on the dummy audio driver. All of it runs when a slide's objects
// are created, never per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "base/LittleEndian.h"
#include "sound/Mp3Frames.h"
#include "sound/SdlMixerOutput.h"
#include "sound/WavReader.h"
#include "sound/WavWriter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Five seconds of 16-bit stereo sine at the given rate, behind a LIST chunk.
Bytes FiveSecondWav(std::uint32_t rate) {
    using namespace corvanne;
    using namespace corvanne::sound;
    const std::uint32_t frames = rate * 5;
    WavFormat format;
    format.channels = 2;
    format.sampleRate = rate;
    format.blockAlign = 4;
    format.bitsPerSample = 16;
    Bytes out;
    AppendWaveFormHeader(out, 8 + 26 + 8 + 16 + 8 + frames * 4);
    AppendChunkHeader(out, "LIST", 26);
    out.resize(out.size() + 26, 'x');
    AppendChunkHeader(out, "fmt ", 16);
    AppendFmtBody(out, format);
    AppendChunkHeader(out, "data", frames * 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(10000 * std::sin(i * 0.0628)));
        AppendLe16(out, s);
        AppendLe16(out, s);
    }
    return out;
}

Bytes ToneMp3() {
    std::ifstream in(CORVANNE_SOUND_TEST_DATA "/tone_441hz_mono.mp3", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

corvanne::sound::SdlMixerOutput* Output() {
    static corvanne::sound::SdlMixerOutput* output = [] {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        return corvanne::sound::SdlMixerOutput::Open().output.release();
    }();
    return output;
}

void BM_ReadWav(benchmark::State& state) {
    const Bytes wav = FiveSecondWav(44100);
    for (auto _ : state) benchmark::DoNotOptimize(corvanne::sound::ReadWav(wav));
}
BENCHMARK(BM_ReadWav);

void BM_ScanMp3(benchmark::State& state) {
    const Bytes mp3 = ToneMp3();
    for (auto _ : state) benchmark::DoNotOptimize(corvanne::sound::ScanMp3(mp3));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mp3.size()));
}
BENCHMARK(BM_ScanMp3);

// Building a clip from a five-second WAV: at 44.1 kHz a copy, at 22.05 kHz a resampling.
void BM_WavClip(benchmark::State& state) {
    auto* output = Output();
    if (!output) {
        state.SkipWithError("no audio output");
        return;
    }
    const Bytes wav = FiveSecondWav(static_cast<std::uint32_t>(state.range(0)));
    const auto info = *corvanne::sound::ReadWav(wav).info;
    const std::span<const std::uint8_t> frames(wav.data() + info.dataOffset, info.dataSize);
    for (auto _ : state) {
        const auto clip = output->CreatePcmClip(info.format, frames);
        output->DestroyClip(clip.clip);
    }
}
BENCHMARK(BM_WavClip)->Arg(44100)->Arg(22050)->Unit(benchmark::kMillisecond);

// Decoding the 1.5 s MP3 tone into a clip.
void BM_Mp3Clip(benchmark::State& state) {
    auto* output = Output();
    if (!output) {
        state.SkipWithError("no audio output");
        return;
    }
    const Bytes mp3 = ToneMp3();
    for (auto _ : state) {
        const auto clip = output->CreateMp3Clip(mp3);
        output->DestroyClip(clip.clip);
    }
}
BENCHMARK(BM_Mp3Clip)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
