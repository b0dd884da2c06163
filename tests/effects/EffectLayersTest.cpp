// The flame and underwater layers (records and drawing), and the waterfall, cloud and fire
// effects drawn headless: each changes the picture inside its region or mask and nowhere else.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EffectRenderSupport.h"
#include "EffectTestSupport.h"
#include "base/LittleEndian.h"
#include "document/Registries.h"
#include "document/Stream.h"
#include "effects/EffectLayers.h"
#include "gfx/GlDevice.h"
#include "support/GfxTesting.h"
#include "support/PictureLayer.h"

namespace corvanne {
namespace {

using corvanne::testing::Rect;
using corvanne::testing::setRegion;

// ---- Layer records ---------------------------------------------------------------------------

std::vector<std::uint8_t> writeLayer(DS_SafePtr<DS_2D_Light> layer) {
    // Writes the layer as one framed record: the class name and version come from the layer
    // registry, followed by the fields.
    std::vector<std::uint8_t> bytes;
    DS_IOF_W out(bytes);
    BinaryArchive writer(out);
    transferRecord(writer, "layer", layer, LayerRegistry(), kLayerRegistryName);
    return bytes;
}

DS_SafePtr<DS_2D_Light> readLayer(const std::vector<std::uint8_t>& bytes) {
    ResourceBuffer buffer(bytes);
    DS_IOF_R in(buffer);
    BinaryArchive reader(in);
    DS_SafePtr<DS_2D_Light> layer;
    // The registry builds the object from the stored class name. remaining() then confirms the
    // record was read to its end.
    transferRecord(reader, "layer", layer, LayerRegistry(), kLayerRegistryName);
    EXPECT_EQ(buffer.remaining(), 0u);
    return layer;
}

// A record of `layer` at an older `version`, as an older writer stored it.
std::vector<std::uint8_t> writeAtVersion(DS_2D_Light& layer, std::int32_t version) {
    std::vector<std::uint8_t> bytes;
    DS_IOF_W out(bytes);
    // Uses the same framing transferRecord writes (class name string, version, fields), but with a
    // version the caller picks instead of the current one.
    out.Write(ds_string(toUtf16(layer.className())));
    out.Write(version);
    BinaryArchive writer(out);
    layer.transfer(writer, version);
    return bytes;
}

TEST(EffectLayerRecords, TheFlameLayerNestsItsFireEffect) {
    auto flame = std::make_shared<DS_FlameLight>();
    flame->flamesOn.SetIfChanged(0);
    flame->flameHeight.SetIfChanged(30);
    flame->distortionBump.SetKey({u"bump.png", 4});
    flame->distortionStrength.SetIfChanged(80);
    flame->fire.colour1.SetIfChanged(0x123456);
    flame->fire.patternWidth.SetIfChanged(40);
    flame->fire.patternImage.SetKey({u"fire.png", 3});
    flame->BackgroundImage().SetKey({u"lake.jpg", 77});
    const auto bytes = writeLayer(flame);

    auto read = readLayer(bytes);
    auto& copy = dynamic_cast<DS_FlameLight&>(*read);
    EXPECT_EQ(copy.flamesOn.Get(), 0);
    EXPECT_EQ(copy.flameHeight.Get(), 30u);
    EXPECT_EQ(copy.distortionBump.Key(), (FileLinkKey{u"bump.png", 4}));
    // The stored 80 reads back scaled by 0.002, giving 0.16. The fire's pattern width of 40 scales
    // by 0.01, giving 0.4.
    EXPECT_NEAR(copy.distortionStrength.Scaled(), 0.16f, 1e-6);
    EXPECT_EQ(copy.fire.colour1.Get(), 0x123456u);
    EXPECT_NEAR(copy.fire.patternWidth.Scaled(), 0.4f, 1e-6);
    EXPECT_EQ(copy.fire.patternImage.Key(), (FileLinkKey{u"fire.png", 3}));
    EXPECT_EQ(copy.BackgroundImage().Key(), (FileLinkKey{u"lake.jpg", 77}));
    // Writing the read copy must give the same bytes, so nothing that was read is dropped or
    // reordered.
    EXPECT_EQ(writeLayer(read), bytes) << "the writer gives back what was read";

    // Version 1: a legacy value and two legacy links instead of the fire record, kept as read.
    flame->legacyFireValue.SetIfChanged(9);
    flame->legacyImages[0].SetKey({u"old-fire.png", 5});
    flame->legacyImages[1].SetKey({u"old-mask.png", 6});
    // Version 1 stores the legacy value and the two legacy links in place of the nested fire
    // record, so the fire read back is its default.
    const auto old = writeAtVersion(*flame, 1);
    auto oldRead = readLayer(old);
    auto& oldCopy = dynamic_cast<DS_FlameLight&>(*oldRead);
    EXPECT_EQ(oldCopy.legacyFireValue.Get(), 9u);
    EXPECT_EQ(oldCopy.legacyImages[1].Key(), (FileLinkKey{u"old-mask.png", 6}));
    EXPECT_EQ(oldCopy.fire.patternImage.Key(), (FileLinkKey{u"common_res.dll", 93})) << "default fire";
    EXPECT_EQ(writeAtVersion(oldCopy, 1), old);
}

TEST(EffectLayerRecords, TheUnderwaterLayerNestsItsEffectAndHalvesTheFirstLayoutsValue) {
    auto layer = std::make_shared<FakeUndervater>();
    layer->effect.amplitude.SetIfChanged(80);
    layer->effect.wavelength.SetIfChanged(12);
    layer->effect.speed.SetIfChanged(33);
    const auto bytes = writeLayer(layer);
    auto read = readLayer(bytes);
    auto& copy = dynamic_cast<FakeUndervater&>(*read);
    EXPECT_EQ(copy.effect.amplitude.Get(), 80u);
    EXPECT_EQ(copy.effect.wavelength.Get(), 12u);
    EXPECT_EQ(copy.effect.speed.Get(), 33u);
    EXPECT_EQ(writeLayer(read), bytes);

    // Version 1 stores 40 for a value of 20.
    layer->effect.speed.SetIfChanged(20);
    // Speed 20 is written at version 1, whose layout stores twice the value.
    const auto old = writeAtVersion(*layer, 1);
    // The header is the class-name string (4 header bytes plus 14 two-byte characters) followed by
    // the 4-byte version, 36 bytes in all. The doubled speed is the first field after it.
    const std::size_t header = 4 + 2 * std::char_traits<char16_t>::length(u"FakeUndervater") + 4;
    EXPECT_EQ(ReadLe32(old.data() + header), 40u);
    auto oldRead = readLayer(old);
    EXPECT_EQ(dynamic_cast<FakeUndervater&>(*oldRead).effect.speed.Get(), 20u);

    // An odd stored value halves down and still writes back as it was.
    std::vector<std::uint8_t> odd = old;
    // 41 halves to 20, dropping the remainder. Writing back gives 41 again, so the stored value
    // itself is kept rather than recomputed from the speed.
    odd[header] = 41;
    auto oddRead = readLayer(odd);
    EXPECT_EQ(dynamic_cast<FakeUndervater&>(*oddRead).effect.speed.Get(), 20u);
    EXPECT_EQ(writeAtVersion(*oddRead, 1), odd);
}

TEST(EffectLayerRecords, CurrentVersionsNestTheEffects) {
    for (const char16_t* name : {u"DS_FlameLight", u"FakeUndervater"}) {
        // Both layers are registered at version 2, the layout that nests the effect records.
        // Version 1 is the older layout written through writeAtVersion above.
        const auto* entry = LayerRegistry().find(name);
        ASSERT_NE(entry, nullptr) << toUtf8(name);
        EXPECT_EQ(entry->currentVersion, 2) << toUtf8(name);
    }
}

TEST(EffectLayers, FlameBandFollowsTheFlameHeight) {
    // At height 0 the band runs from 35 to 100 for a size of 100. A height of 20 adds 10 to both
    // ends.
    EXPECT_FLOAT_EQ(DS_FlameLight::FlameBand(0, 100)[0], 35.0f);
    EXPECT_FLOAT_EQ(DS_FlameLight::FlameBand(0, 100)[1], 100.0f);
    EXPECT_FLOAT_EQ(DS_FlameLight::FlameBand(20, 100)[0], 45.0f);
    EXPECT_FLOAT_EQ(DS_FlameLight::FlameBand(20, 100)[1], 110.0f);
}

TEST(EffectLayers, TheFlameLayerBindsItsShimmerEachUpdateAndDrawsTheFireAsAnEffect) {
    // The recording device logs calls instead of drawing, which lets the test read the uniforms
    // that were bound and count the draws.
    gfx::RecordingDevice device(64, 64);
    DS_DocResManager resources(&device);
    DS_FlameLight flame;
    flame.SetContext({&device, &resources});
    flame.CreateDeviceObjects();
    flame.SetPicture(device.createTexture(gfx::TextureDesc{4, 4}), 200, 100);
    ASSERT_NE(flame.DistortionEffect(), nullptr);
    // The expected offset is 0.2 per second times 0.4, which is the time passed to the last
    // Update.
    flame.Update(0.2);
    flame.Update(0.4);
    // Strength 25 x 0.002, speed 50 x 0.004 per second, scale 1 - 88 x 0.009.
    testing::expectFloats(testing::lastFloats(device, "stenght"), {0.0025f}, 1e-7f, "stenght");
    testing::expectFloats(testing::lastFloats(device, "Offset"), {0.08f, -0.08f}, 1e-6f, "Offset");
    testing::expectFloats(testing::lastFloats(device, "bump_scale"), {0.208f, 0.104f}, 1e-6f, "bump_scale");

    // Clears the log so that only the calls made by DrawBackground are counted.
    device.clearCalls();
    // With flames on, the background pass sets one technique, AsEffect from the fire's program,
    // and issues one indexed draw.
    flame.DrawBackground(false);
    const auto techniques = device.callsOf(gfx::RecordedCall::Kind::EffectSetTechnique);
    ASSERT_EQ(techniques.size(), 1u);
    EXPECT_EQ(techniques[0]->name, "AsEffect");
    EXPECT_TRUE(techniques[0]->flag) << "a technique of the fire's program";
    EXPECT_EQ(device.callsOf(gfx::RecordedCall::Kind::DrawIndexedPrimitive).size(), 1u);

    // Flames off: the background only.
    flame.flamesOn.SetIfChanged(0);
    device.clearCalls();
    flame.DrawBackground(false);
    EXPECT_TRUE(device.callsOf(gfx::RecordedCall::Kind::EffectSetTechnique).empty());
}

// ---- Headless drawing ------------------------------------------------------------------------

constexpr gfx::Color kBlack = 0xFF000000;
constexpr gfx::Color kDark = 0xFF303030, kLight = 0xFFA0A0A0;
const FileLinkKey kNoiseKey{u"noise.png", 20}, kPatternKey{u"fire.png", 21}, kCloudKey{u"cloud.png", 22},
    kBumpKey{u"bump.png", 23};

// Fractal-looking grey noise without a generator: a hash per pixel, smoothed a little.
gfx::Image noiseImage(int size) {
    gfx::Image image = corvanne::testing::solidImage(size, size, kBlack);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
            h = (h ^ (h >> 13)) * 1274126177u;
            auto* p = &image.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                                     static_cast<std::size_t>(x)) *
                                    4];
            // Each pixel's three colour bytes get the hash's top byte. The fourth byte stays as
            // solidImage filled it.
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(h >> 24);
        }
    return image;
}

struct Stage {
    // The resource manager serves the checker picture and the noise, pattern, cloud and bump
    // images under the keys that the effects and layers are given.
    explicit Stage(gfx::Device& device)
        : device(device),
          resources(testing::managerWithPictures(
              &device, {{testing::kPictureKey, corvanne::testing::checkerImage(64, 64, 8, kDark, kLight)},
                        {kNoiseKey, noiseImage(32)},
                        {kPatternKey, corvanne::testing::solidImage(16, 16, 0xFFFFFFFF)},
                        {kCloudKey, corvanne::testing::solidImage(16, 16, 0xFFFFFFFF)},
                        {kBumpKey, noiseImage(16)}})) {}

    // The context is set before CreateDeviceObjects because that call builds programs from the
    // context's device and resources. The size, camera and screen transform are all in place
    // before any frame is drawn.
    template <class Layer> void setUp(Layer& layer) {
        layer.SetContext({&device, resources.get()});
        layer.BackgroundImage().SetKey(testing::kPictureKey);
        layer.CreateDeviceObjects();
        layer.Resize(device.backBufferWidth(), device.backBufferHeight());
        layer.SetCameraEnabled(true);
        layer.RestoreDeviceObjects();
        layer.SetScreenTransform(1, 0, 0);
    }

    // The layer's frame with `objects` drawn over it, as a slide draws it.
    gfx::Image frame(DS_2D_Light& layer, double time, const std::vector<DS_SafePtr<DS_ABObj>>& objects = {}) {
        // The layer and the objects are updated to the same time, so moving effects are compared
        // at the same moment.
        layer.Update(time);
        for (const auto& object : objects) object->Update(time);
        return corvanne::testing::renderFrame(device, kBlack, [&](gfx::Device&) {
            // A scene copy is needed when the layer has a post pass or any object reads the scene.
            // Render targets are started only in that case, and the count is passed on to
            // DrawObjects.
            int copies = layer.NeedsPostPass() ? 1 : 0;
            for (const auto& object : objects) copies += object->NeedsSceneCopy() ? 1 : 0;
            if (copies > 0) layer.BeginTargets();
            layer.DrawBackground(false);
            layer.DrawObjects(copies, objects);
            layer.Finish(false);
        });
    }

    gfx::Device& device;
    std::unique_ptr<DS_DocResManager> resources;
};

struct RegionCase {
    const char* name;
    std::function<std::unique_ptr<DS_FX_Constructor>()> make;
    Rect inside;               // must change
    std::vector<Rect> outside; // must stay as drawn without the effect
    bool leftHalfMask = false; // with a mask: the right half of `inside` stays too
};

std::vector<RegionCase> regionCases() {
    // The region is set from 16,8 to 48,56. The inside rectangle and the outside strips below keep
    // two pixels clear of its edges.
    auto waterfall = [](bool wholeScene) {
        auto fx = std::make_unique<DS_WaterfallFX>();
        fx->wholeScene.SetIfChanged(wholeScene ? 1 : 0);
        fx->waveCount.SetIfChanged(3);
        fx->noiseAmplitude.SetIfChanged(800);
        fx->noiseMap.SetKey(kNoiseKey);
        fx->colour.SetIfChanged(0xFFFFFF);
        fx->speed.SetIfChanged(50);
        fx->amplitude.SetIfChanged(100);
        fx->angle.SetIfChanged(270);
        setRegion(*fx, 16, 8, 48, 56);
        return fx;
    };
    return {
        {"waterfall",
         [=] { return waterfall(false); },
         {18, 10, 28, 44},
         {{0, 0, 64, 6}, {0, 58, 64, 6}, {0, 0, 14, 64}, {50, 0, 14, 64}}},
        {"waterfall through a mask",
         [=] { return waterfall(false); },
         {18, 10, 12, 44},
         {{0, 0, 14, 64}, {50, 0, 14, 64}},
         true},
        {"waterfall as a link of the effect chain",
         [=] { return waterfall(true); },
         {18, 10, 28, 44},
         {{0, 0, 64, 6}, {0, 58, 64, 6}, {0, 0, 14, 64}, {50, 0, 14, 64}}},
        {"clouds",
         [] {
             auto fx = std::make_unique<DS_CloudFX>();
             fx->cloudImage.SetKey(kCloudKey);
             fx->colour1.SetIfChanged(0x0000FF);
             fx->colour2.SetIfChanged(0x0000FF);
             fx->density.SetIfChanged(50);
             // The clouds cover the top 24 rows, and the unchanged strip starts at row 28.
             setRegion(*fx, 0, 0, 64, 24);
             return fx;
         },
         {2, 2, 60, 18},
         {{0, 28, 64, 36}}},
        {"fire",
         [] {
             auto fx = std::make_unique<DS_FireFX>();
             fx->patternImage.SetKey(kPatternKey);
             fx->noiseImage.SetKey(kNoiseKey);
             // The fire covers rows 32 and below, and the unchanged strip is rows 0 to 29.
             setRegion(*fx, 0, 32, 64, 64);
             return fx;
         },
         {2, 44, 60, 18},
         {{0, 0, 64, 30}}},
        {"fire as a link of the effect chain",
         [] {
             auto fx = std::make_unique<DS_FireFX>();
             fx->patternImage.SetKey(kPatternKey);
             fx->noiseImage.SetKey(kNoiseKey);
             fx->wholeScene.SetIfChanged(1);
             setRegion(*fx, 0, 32, 64, 64);
             return fx;
         },
         {2, 44, 60, 18},
         {{0, 0, 64, 30}}},
    };
}

TEST(SceneryRender, EachEffectChangesThePictureInsideItsRegionOnly) {
    auto device = corvanne::testing::makeHeadlessDevice(64, 64);
    for (const auto& c : regionCases()) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh stage, so no resource or target state carries over from the
        // previous effect.
        Stage stage(*device);
        DS_2D_Light layer;
        stage.setUp(layer);
        // The same layer drawn without the effect is the reference for every pixel comparison.
        const gfx::Image plain = stage.frame(layer, 0.25);

        auto description = c.make();
        std::vector<DS_SafePtr<DS_ABObj>> objects{description->CreateRuntimeObject(layer.ObjectContextForPicture())};
        // The runtime object is treated as a DS_BrushObj to reach its effect, which is where the
        // mask is set.
        auto& fx = static_cast<DS_BrushObj&>(*objects[0]).Effect();
        if (c.leftHalfMask) fx.SetMaskTexture(device->createTexture(corvanne::testing::leftHalfMask(16, 16)));
        const gfx::Image drawn = stage.frame(layer, 0.25, objects);
        corvanne::testing::saveImage(drawn, std::string("scenery-") + c.name);

        const Rect& in = c.inside;
        // More than a third of the inside must change. For the 28 by 44 waterfall rectangle, that
        // means over 410 of its 1232 pixels.
        EXPECT_GT(corvanne::testing::countChangedPixels(plain, drawn, in), in.width * in.height / 3) << "inside";
        for (const Rect& out : c.outside)
            EXPECT_EQ(corvanne::testing::countChangedPixels(plain, drawn, out), 0) << "outside";
        if (c.leftHalfMask) {
            EXPECT_EQ(corvanne::testing::countChangedPixels(plain, drawn, {34, 10, 12, 44}), 0) << "masked away";
        }
    }
}

TEST(SceneryRender, CloudsTakeTheirColourAndTheWholeSceneKeepsThePictureBelow) {
    auto device = corvanne::testing::makeHeadlessDevice(64, 64);
    Stage stage(*device);
    DS_2D_Light layer;
    stage.setUp(layer);
    const gfx::Image plain = stage.frame(layer, 0.5);
    DS_CloudFX clouds;
    clouds.cloudImage.SetKey(kCloudKey);
    clouds.colour1.SetIfChanged(0x0000FF);
    clouds.density.SetIfChanged(25); // half opaque
    clouds.wholeScene.SetIfChanged(1);
    std::vector<DS_SafePtr<DS_ABObj>> objects{clouds.CreateRuntimeObject(layer.ObjectContextForPicture())};
    // With wholeScene on, the cloud object asks for a copy of the scene, so frame starts the
    // render targets.
    ASSERT_TRUE(objects[0]->NeedsSceneCopy());
    const gfx::Image drawn = stage.frame(layer, 0.5, objects);
    // Half red over the checker: red rises, the checker still shows through.
    const auto before = corvanne::testing::meanColor(plain, {0, 0, 64, 64});
    const auto after = corvanne::testing::meanColor(drawn, {0, 0, 64, 64});
    // Red rises by over 40 while green falls by over 20 but stays above 20. This shows that the
    // colour value 0x0000FF acts as red here.
    EXPECT_GT(after.r, before.r + 40);
    EXPECT_LT(after.g, before.g - 20);
    EXPECT_GT(after.g, 20) << "the scene below is kept";
}

TEST(EffectLayerRender, FlamesFillTheBandAndTheShimmerMovesTheWholeLayer) {
    auto device = corvanne::testing::makeHeadlessDevice(64, 64);
    struct Case {
        const char* name;
        std::int32_t flames, distortion;
        bool topChanges;
    };
    const Case cases[] = {
        {"flames only", 1, 0, false},
        {"shimmer only", 0, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage(*device);
        DS_2D_Light plainLayer;
        stage.setUp(plainLayer);
        const gfx::Image plain = stage.frame(plainLayer, 0.5);

        DS_FlameLight flame;
        flame.flamesOn.SetIfChanged(c.flames);
        flame.distortionOn.SetIfChanged(c.distortion);
        flame.distortionStrength.SetIfChanged(500); // 1.0: 0.05 of the picture
        flame.distortionBump.SetKey(kBumpKey);
        flame.fire.patternImage.SetKey(kPatternKey);
        flame.fire.noiseImage.SetKey(kNoiseKey);
        stage.setUp(flame);
        // Only the shimmer needs a post pass. Flames alone are drawn in the background pass.
        EXPECT_EQ(flame.NeedsPostPass(), c.distortion != 0);
        const gfx::Image drawn = stage.frame(flame, 0.5);
        corvanne::testing::saveImage(drawn, std::string("flame-layer-") + c.name);
        // Rows 0 to 19 lie above the flame band and rows 40 to 63 inside it. Flames alone must
        // leave the top untouched, while the shimmer shifts the whole picture and must change over
        // a tenth of the top.
        const int top = corvanne::testing::countChangedPixels(plain, drawn, {0, 0, 64, 20});
        const int band = corvanne::testing::countChangedPixels(plain, drawn, {0, 40, 64, 24});
        if (c.topChanges) {
            EXPECT_GT(top, 64 * 20 / 10);
        } else {
            EXPECT_EQ(top, 0) << "the flames stay in their band";
        }
        // Over a quarter of the band's 1536 pixels, more than 384, must differ in both cases.
        EXPECT_GT(band, 64 * 24 / 4);
    }
}

TEST(EffectLayerRender, TheUnderwaterLayerWobblesTheFinishedSceneAndAMissingEffectIsSkipped) {
    auto device = corvanne::testing::makeHeadlessDevice(64, 64);
    Stage stage(*device);
    DS_2D_Light plainLayer;
    stage.setUp(plainLayer);
    const gfx::Image plain = stage.frame(plainLayer, 1.0);

    FakeUndervater water;
    water.effect.amplitude.SetIfChanged(200); // 0.025 of the picture
    stage.setUp(water);
    ASSERT_TRUE(water.NeedsPostPass());
    const gfx::Image drawn = stage.frame(water, 1.0);
    // Over a tenth of the 4096 pixels must differ once the finished scene is wobbled.
    EXPECT_GT(corvanne::testing::countChangedPixels(plain, drawn, {0, 0, 64, 64}), 64 * 64 / 10);

    // Removing the effect object turns the post pass off, and the frame then matches the plain
    // layer exactly.
    water.effect.SetEffectObject(nullptr);
    EXPECT_FALSE(water.NeedsPostPass());
    const gfx::Image skipped = stage.frame(water, 1.0);
    EXPECT_EQ(corvanne::testing::countChangedPixels(plain, skipped, {0, 0, 64, 64}), 0);
}

TEST(EffectLayers, TheFlameLayerWithoutItsShimmerProgramSwitchesTheShimmerOff) {
    // Resources without a device make no programs.
    DS_DocResManager resources(nullptr);
    DS_FlameLight flame;
    flame.SetContext({nullptr, &resources});
    // CreateDeviceObjects finds no shimmer program and sets distortionOn to 0, so NeedsPostPass
    // stays false.
    flame.CreateDeviceObjects();
    EXPECT_EQ(flame.DistortionEffect(), nullptr);
    EXPECT_EQ(flame.distortionOn.Get(), 0);
    EXPECT_FALSE(flame.NeedsPostPass());
}

} // namespace
} // namespace corvanne
