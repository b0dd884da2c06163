// The built-in scene played at 1920x1080 on the headless device: what one frame of the default
// wallpaper costs on the software renderer, picture, lake, particles and all.

#include <benchmark/benchmark.h>

#include "gfx/GlDevice.h"
#include "scene/DefaultScene.h"
#include "scene/Document.h"

namespace corvanne {
namespace {

void BM_DefaultSceneFrame(benchmark::State& state) {
    std::string error;
    auto device = gfx::createHeadlessDevice(1920, 1080, &error);
    if (!device) {
        state.SkipWithError(error.c_str());
        return;
    }
    SceneDocument document = LoadScene(DefaultSceneDocument(), device.get(), nullptr);
    DS_SlideShow_Light& root = *document.root;
    double t = 0;
    for (auto _ : state) {
        device->setRenderTarget({});
        device->clear(gfx::ClearColor | gfx::ClearDepth, gfx::argb(255, 0, 0, 0));
        root.Update(t);
        root.Render(false);
        // Waits for the frame so that the time is the drawing, not the queueing.
        benchmark::DoNotOptimize(device->readPixels().pixels.data());
        t += 0.033;
    }
}
BENCHMARK(BM_DefaultSceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace
} // namespace corvanne

BENCHMARK_MAIN();
