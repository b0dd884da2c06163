// Per-frame cost of 10,000 generator particles: the update (processes and quad rebuild) plus the
// draw submission, on the recording device, and its ratio to a plain memory pass that reads the
// same particles and writes the same vertex bytes with no arithmetic.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "gfx/RecordingDevice.h"
#include "params/Random.h"
#include "particles/AirBrush.h"
#include "support/TestLayers.h"

namespace corvanne {
namespace {

constexpr int kParticles = 10000;

// The baseline: position and colour of every particle copied into four vertices each.
void memoryPass(const std::vector<GeneratorParticle>& particles, std::vector<PCT>& out) {
    PCT* v = out.data();
    for (const GeneratorParticle& p : particles) {
        const gfx::Color c = static_cast<gfx::Color>(p.values[GeneratorParticle::kOpacity] * 255.0f) << 24;
        for (int k = 0; k < 4; ++k) *v++ = {p.position.x, p.position.y, p.values[GeneratorParticle::kSize], c, 0, 0};
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
}

double memoryPassSeconds(const std::vector<GeneratorParticle>& particles) {
    std::vector<PCT> out(particles.size() * 4);
    memoryPass(particles, out); // warm
    const int rounds = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) memoryPass(particles, out);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

template <class Generator> void runFrames(benchmark::State& state, Generator& description) {
    gfx::RecordingDevice device;
    testing::RecordingLayer layer{device};
    auto object = description.CreateRuntimeObject(ObjectContext{&device, nullptr, nullptr});
    auto& runtime = static_cast<DS_ParticlesObj&>(*object);
    auto& generator = static_cast<Generator&>(runtime.Generator());
    TextureSet set;
    set.textures.push_back(device.createTexture(gfx::TextureDesc{16, 16}));
    generator.loadedTextures = {set, set};
    double t = 0;
    object->Update(t += 1.0 / 60); // buffers reach their size here
    double frameSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        object->Update(t += 1.0 / 60);
        object->Render(layer);
        frameSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        layer.ranges.clear(); // keeps its capacity
        device.clearCalls();
        state.ResumeTiming();
    }
    const double perFrame = frameSeconds / static_cast<double>(state.iterations());
    const double baseline = memoryPassSeconds(generator.dabs);
    state.counters["frame_us"] = perFrame * 1e6;
    state.counters["memory_pass_us"] = baseline * 1e6;
    state.counters["ratio"] = perFrame / baseline;
    state.SetItemsProcessed(state.iterations() * kParticles);
}

void BM_TwinklingStars(benchmark::State& state) {
    RandomSeed(1);
    DS_TwinklingStars stars;
    stars.twinkleSpeed.SetIfChanged(100);
    for (int i = 0; i < kParticles; ++i)
        stars.AddDab({static_cast<float>(i % 1920), static_cast<float>(i / 1920 * 100), 0}, 0.8f, 0, 0, 0);
    runFrames(state, stars);
}
BENCHMARK(BM_TwinklingStars)->Unit(benchmark::kMicrosecond);

void BM_Aurora(benchmark::State& state) {
    DS_Aurora aurora;
    aurora.rayHeight.SetIfChanged(250);
    for (auto& wave : aurora.waves) {
        wave.speed.SetIfChanged(30);
        wave.amplitude.SetIfChanged(40);
        wave.length.SetIfChanged(100);
    }
    for (int i = 0; i < kParticles; ++i)
        aurora.AddDab({static_cast<float>(i % 1920), 400, 0}, 1, 0.8f, 0, static_cast<float>(i) * 3);
    runFrames(state, aurora);
}
BENCHMARK(BM_Aurora)->Unit(benchmark::kMicrosecond);

void BM_Bling(benchmark::State& state) {
    RandomSeed(1);
    DS_Bling bling;
    bling.growTime.SetIfChanged(40);
    bling.shrinkTime.SetIfChanged(60);
    bling.rotationSpeed.SetIfChanged(50);
    for (int i = 0; i < kParticles; ++i)
        bling.AddDab({static_cast<float>(i % 1920), static_cast<float>(i / 1920 * 100), 0}, 1, 0, 0, 0);
    runFrames(state, bling);
}
BENCHMARK(BM_Bling)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace corvanne

BENCHMARK_MAIN();
