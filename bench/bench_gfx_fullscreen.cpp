// A textured full-screen pass at 1920x1080 on the headless device: what one layer background or
// one whole-scene effect pass costs on the software renderer.

#include <benchmark/benchmark.h>

#include "gfx/Effect.h"
#include "support/GfxTesting.h"

namespace corvanne::gfx {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;

struct Scene {
    std::unique_ptr<Device> device = testing::makeHeadlessDevice(kWidth, kHeight);
    std::shared_ptr<VertexBuffer> quad = device->createVertexBuffer(VertexFormat::PosTex, 4);

    Scene() {
        const auto vertices = testing::quad(0, 0, kWidth, kHeight);
        quad->update(0, {reinterpret_cast<const std::uint8_t*>(vertices.data()), sizeof vertices});
        testing::usePixelSpace(*device, kWidth, kHeight);
        device->setTexture(0, device->createTexture(testing::checkerImage(1024, 1024, 16, 0xFF336699, 0xFFCC9933)));
        device->setVertexBuffer(quad);
        // As the layer draws: no depth test or depth writes for 2D passes.
        device->setDepthTest(false);
        device->setDepthWrite(false);
    }
    // Waits for the frame so that the time is the drawing, not the queueing.
    void finish() { benchmark::DoNotOptimize(device->readPixels().pixels.data()); }
};

void BM_FixedFunctionFullScreen(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        scene.device->clear(ClearColor | ClearDepth, 0xFF000000);
        for (int i = 0; i < state.range(0); ++i) scene.device->drawPrimitive(PrimitiveType::TriangleStrip, 0, 2);
        scene.finish();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FixedFunctionFullScreen)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

EffectSource fullScreenEffect() {
    EffectSource s;
    s.techniques.push_back({"MainFX",
                            {{"",
                              R"(
in vec2 v_uv0;
uniform sampler2D Background;
uniform vec2 Scale;
out vec4 color;
void main() { color = texture(Background, v_uv0 * Scale); })",
                              {}}}});
    return s;
}
const EffectRegistry::Registrar registerBenchEffect{"BenchFullScreenFX", &fullScreenEffect};

void BM_EffectFullScreen(benchmark::State& state) {
    Scene scene;
    auto effect = scene.device->createEffect("BenchFullScreenFX");
    auto texture = scene.device->createTexture(testing::checkerImage(kWidth, kHeight, 16, 0xFF336699, 0xFFCC9933));
    effect->setTexture("Background", texture);
    const float scale[] = {1.0f, 1.0f};
    effect->setFloatArray("Scale", scale);
    for (auto _ : state) {
        scene.device->clear(ClearColor | ClearDepth, 0xFF000000);
        forEachPass(*effect, [&](int) { scene.device->drawPrimitive(PrimitiveType::TriangleStrip, 0, 2); });
        scene.finish();
    }
}
BENCHMARK(BM_EffectFullScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading a 1080p frame back (what a test or a screenshot pays on top of drawing).
void BM_ReadBack(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) scene.finish();
}
BENCHMARK(BM_ReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace corvanne::gfx

BENCHMARK_MAIN();
