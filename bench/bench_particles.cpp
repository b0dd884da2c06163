// Per-frame cost of 10,000 generator particles, and of 10,000 fish and flow sprites: the update
// (motion and quad rebuild) plus the draw submission, on the recording device, and its ratio to a
// plain memory pass that reads the same particles and writes the same vertex bytes with no
// arithmetic.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gfx/RecordingDevice.h"
#include "params/Random.h"
#include "particles/AirBrush.h"
#include "particles/FlowSystems.h"
#include "particles/ParticleSystems.h"
#include "support/TestLayers.h"

namespace corvanne {
namespace {

constexpr int kParticles = 10000;

// The baseline: position and colour of every particle copied into four vertices each.
PCT vertexOf(const GeneratorParticle& p) {
    const gfx::Color c = static_cast<gfx::Color>(p.values[GeneratorParticle::kOpacity] * 255.0f) << 24;
    return {p.position.x, p.position.y, p.values[GeneratorParticle::kSize], c, 0, 0};
}
PCT vertexOf(const SpriteParticle& s) { return {s.position.x, s.position.y, s.position.z, s.colour, 0, 0}; }

template <class Particle> void memoryPass(const std::vector<Particle>& particles, std::vector<PCT>& out) {
    PCT* v = out.data();
    for (const Particle& p : particles)
        for (int k = 0; k < 4; ++k) *v++ = vertexOf(p);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
}

template <class Particle> double memoryPassSeconds(const std::vector<Particle>& particles) {
    std::vector<PCT> out(particles.size() * 4);
    memoryPass(particles, out); // warm
    const int rounds = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) memoryPass(particles, out);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

// Updates and renders `object` a frame per iteration; reports the mean frame against the memory
// pass over `particles` (read once the frames are done).
template <class Particle> void timeFrames(benchmark::State& state, DS_ABObj& object, gfx::RecordingDevice& device,
                                          testing::RecordingLayer& layer, const std::vector<Particle>& particles) {
    double t = 0;
    object.Update(t += 1.0 / 60); // buffers reach their size here
    double frameSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        object.Update(t += 1.0 / 60);
        object.Render(layer);
        frameSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        layer.ranges.clear(); // keeps its capacity
        device.clearCalls();
        state.ResumeTiming();
    }
    const double perFrame = frameSeconds / static_cast<double>(state.iterations());
    const double baseline = memoryPassSeconds(particles);
    state.counters["frame_us"] = perFrame * 1e6;
    state.counters["memory_pass_us"] = baseline * 1e6;
    state.counters["ratio"] = perFrame / baseline;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(particles.size()));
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
    timeFrames(state, *object, device, layer, generator.dabs);
}

// The sprites of `description` on a full-HD picture.
void runSpriteFrames(benchmark::State& state, DS_ParticleSystemCtrl& description) {
    RandomSeed(1);
    gfx::RecordingDevice device;
    testing::RecordingLayer layer{device};
    description.count.SetIfChanged(kParticles);
    auto object = description.CreateRuntimeObject(ObjectContext{&device, nullptr, nullptr});
    auto& sprites = static_cast<DS_SpriteArrayObj&>(*object);
    sprites.Relayout(1920, 1080);
    timeFrames(state, *object, device, layer, sprites.sprites);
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

void BM_Fish(benchmark::State& state) {
    DS_FishConstructor fish;
    fish.maxHorizontalSpeed = 120;
    fish.maxVerticalSpeed = 30;
    runSpriteFrames(state, fish);
}
BENCHMARK(BM_Fish)->Unit(benchmark::kMicrosecond);

void BM_Flow(benchmark::State& state) {
    DS_FlowConstructor flow;
    flow.flowSpeed = 200;
    flow.direction.SetIfChanged(30);
    flow.orientation.SetIfChanged(1); // turned with the direction: every sprite's axes are set
    runSpriteFrames(state, flow);
}
BENCHMARK(BM_Flow)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace corvanne

BENCHMARK_MAIN();
