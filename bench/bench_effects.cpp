// One whole-scene effect pass against the plain background pass, at 1920x1080 on the headless
// device: what a screen effect adds to a frame. Each frame is read back to wait for the drawing;
// BM_ReadBackOnly is that wait alone, to be taken off both.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "effects/DS_UnderwaterFX.h"
#include "effects/EffectLayers.h"
#include "effects/LightEffects.h"
#include "effects/GeometryEffects.h"
#include "effects/PatternEffects.h"
#include "effects/SceneryEffects.h"
#include "support/GfxTesting.h"
#include "support/PictureLayer.h"

namespace corvanne {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;
const FileLinkKey kNoiseKey{u"noise.png", 20}, kPatternKey{u"fire.png", 21}, kCloudKey{u"cloud.png", 22};

struct Stage {
    std::unique_ptr<gfx::Device> device = corvanne::testing::makeHeadlessDevice(kWidth, kHeight);
    std::unique_ptr<DS_DocResManager> resources = testing::managerWithPictures(
        device.get(),
        {{testing::kPictureKey, corvanne::testing::checkerImage(kWidth, kHeight, 32, 0xFF336699, 0xFFCC9933)},
         {kNoiseKey, corvanne::testing::checkerImage(256, 256, 8, 0xFF202020, 0xFFE0E0E0)},
         {kPatternKey, corvanne::testing::solidImage(64, 64, 0xFFFFFFFF)},
         {kCloudKey, corvanne::testing::checkerImage(256, 256, 32, 0xFF404040, 0xFFFFFFFF)}});

    void setUp(DS_2D_Light& layer) {
        layer.SetContext({device.get(), resources.get()});
        layer.BackgroundImage().SetKey(testing::kPictureKey);
        layer.CreateDeviceObjects();
        layer.Resize(kWidth, kHeight);
        layer.SetCameraEnabled(true);
        layer.RestoreDeviceObjects();
        layer.SetScreenTransform(1, 0, 0);
    }

    void frame(DS_2D_Light& layer, const std::vector<DS_SafePtr<DS_ABObj>>& objects, double time) {
        layer.Update(time);
        for (const auto& object : objects) object->Update(time);
        device->clear(gfx::ClearColor | gfx::ClearDepth, 0xFF000000);
        int copies = layer.NeedsPostPass() ? 1 : 0;
        for (const auto& object : objects) copies += object->NeedsSceneCopy() ? 1 : 0;
        if (copies > 0) layer.BeginTargets();
        layer.DrawBackground(false);
        layer.DrawObjects(copies, objects);
        layer.Finish(false);
        benchmark::DoNotOptimize(device->readPixels().pixels.data());
    }
};

void wholePicture(DS_FX_Constructor& fx) {
    const Vec3 corners[4] = {{0, 0, 0}, {0, kHeight, 0}, {kWidth, 0, 0}, {kWidth, kHeight, 0}};
    for (std::size_t k = 0; k < 4; ++k) fx.region.corners[k].SetIfChanged(corners[k]);
}

void run(benchmark::State& state, Stage& stage, DS_2D_Light& layer, const std::vector<DS_SafePtr<DS_ABObj>>& objects) {
    double time = 0;
    for (auto _ : state) stage.frame(layer, objects, time += 0.016);
}

// The runtime object of `fx` drawn over the plain picture each frame, with the whole-scene flag of
// the second argument and labelled with its class. With `pictureSize` its context gives the
// picture's size, as a slide's does.
void runEffect(benchmark::State& state, DS_FX_Constructor& fx, bool pictureSize) {
    Stage stage;
    DS_2D_Light layer;
    stage.setUp(layer);
    fx.wholeScene.SetIfChanged(static_cast<std::int32_t>(state.range(1)));
    ObjectContext context{stage.device.get(), stage.resources.get()};
    if (pictureSize) {
        context.pictureWidth = kWidth;
        context.pictureHeight = kHeight;
    }
    std::vector<DS_SafePtr<DS_ABObj>> objects{fx.CreateRuntimeObject(context)};
    state.SetLabel(std::string(fx.className()));
    run(state, stage, layer, objects);
}

void BM_ReadBackOnly(benchmark::State& state) {
    Stage stage;
    for (auto _ : state) benchmark::DoNotOptimize(stage.device->readPixels().pixels.data());
}

void BM_BackgroundPass(benchmark::State& state) {
    Stage stage;
    DS_2D_Light layer;
    stage.setUp(layer);
    run(state, stage, layer, {});
}

// Effect 0 underwater, 1 clouds, 2 fire, 3 waterfall (noise pass and 4 bands), each over the whole
// picture; the second argument is the whole-scene flag (1: through the render targets, where the
// class honours it; 0: painted over the background).
void BM_WholeSceneEffect(benchmark::State& state) {
    std::unique_ptr<DS_FX_Constructor> fx;
    switch (state.range(0)) {
    case 0: fx = std::make_unique<DS_UnderwaterFX>(); break;
    case 1: {
        auto clouds = std::make_unique<DS_CloudFX>();
        clouds->cloudImage.SetKey(kCloudKey);
        clouds->density.SetIfChanged(50);
        fx = std::move(clouds);
        break;
    }
    case 2: {
        auto fire = std::make_unique<DS_FireFX>();
        fire->patternImage.SetKey(kPatternKey);
        fire->noiseImage.SetKey(kNoiseKey);
        fx = std::move(fire);
        break;
    }
    default: {
        auto waterfall = std::make_unique<DS_WaterfallFX>();
        waterfall->waveCount.SetIfChanged(4);
        waterfall->noiseAmplitude.SetIfChanged(100);
        waterfall->noiseMap.SetKey(kNoiseKey);
        fx = std::move(waterfall);
        break;
    }
    }
    wholePicture(*fx);
    runEffect(state, *fx, /*pictureSize=*/false);
}

void BM_FlameLayer(benchmark::State& state) {
    Stage stage;
    DS_FlameLight layer;
    layer.fire.patternImage.SetKey(kPatternKey);
    layer.fire.noiseImage.SetKey(kNoiseKey);
    layer.distortionBump.SetKey(kNoiseKey);
    stage.setUp(layer);
    run(state, stage, layer, {});
}

void BM_UnderwaterLayer(benchmark::State& state) {
    Stage stage;
    FakeUndervater layer;
    stage.setUp(layer);
    run(state, stage, layer, {});
}

// Light effect 0 background copy, 1 pulsing light, 2 coloured light (colour dodge), 3 day to night, each
// over the whole picture; the second argument is the whole-scene flag.
void BM_LightEffect(benchmark::State& state) {
    std::unique_ptr<DS_FX_Constructor> fx;
    switch (state.range(0)) {
    case 0: fx = std::make_unique<DS_BackgroundCopy>(); break;
    case 1: fx = std::make_unique<DS_LightFX>(); break;
    case 2: {
        auto light = std::make_unique<DS_LightFX_II>();
        light->strength.SetIfChanged(80);
        light->blend.SetIfChanged(2);
        light->colour.SetIfChanged(0x60A0FF);
        fx = std::move(light);
        break;
    }
    default: {
        auto night = std::make_unique<DS_DayToNight>();
        night->multiplyColour.SetIfChanged(0xD0A080);
        night->desaturation.SetIfChanged(40);
        fx = std::move(night);
        break;
    }
    }
    wholePicture(*fx);
    runEffect(state, *fx, /*pictureSize=*/true);
}

BENCHMARK(BM_ReadBackOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BackgroundPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholeSceneEffect)->ArgsProduct({{0, 1, 2, 3}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlameLayer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnderwaterLayer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LightEffect)->ArgsProduct({{0, 1, 2, 3}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

// Effect 0 bend, 1 perspective, 2 rain on glass, over the whole picture's region; the second
// argument is the whole-scene flag.
void BM_GeometryEffect(benchmark::State& state) {
    std::unique_ptr<DS_FX_Constructor> fx;
    switch (state.range(0)) {
    case 0: {
        auto bend = std::make_unique<DS_BendFX>();
        bend->angleA.SetIfChanged(20);
        bend->angleB.SetIfChanged(20);
        bend->speed.SetIfChanged(50);
        fx = std::move(bend);
        break;
    }
    case 1: {
        auto perspective = std::make_unique<DS_PerspectiveFX>();
        perspective->length.SetIfChanged(100);
        perspective->depth.SetIfChanged(1);
        perspective->speed.SetIfChanged(50);
        fx = std::move(perspective);
        break;
    }
    default: {
        auto rain = std::make_unique<DS_RainOnGlass>();
        rain->speed.SetIfChanged(1);
        fx = std::move(rain);
        break;
    }
    }
    wholePicture(*fx);
    runEffect(state, *fx, /*pictureSize=*/true);
}
BENCHMARK(BM_GeometryEffect)->ArgsProduct({{0, 1, 2}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

// Effect 0 pattern brush (a 64 x 64 pattern tiled), 1 rotation about the middle, each over the whole
// picture; the second argument is the whole-scene flag.
void BM_PatternEffect(benchmark::State& state) {
    std::unique_ptr<DS_FX_Constructor> fx;
    if (state.range(0) == 0) {
        auto brush = std::make_unique<DS_PatternBrush>();
        brush->patternImage.SetKey(kPatternKey);
        fx = std::move(brush);
    } else {
        auto rotation = std::make_unique<DS_RotationFX>();
        rotation->k.SetIfChanged(1000);
        rotation->speed.SetIfChanged(100);
        rotation->centre.SetIfChanged({kWidth / 2, kHeight / 2, 0});
        fx = std::move(rotation);
    }
    runEffect(state, *fx, /*pictureSize=*/false);
}
BENCHMARK(BM_PatternEffect)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace corvanne

BENCHMARK_MAIN();
