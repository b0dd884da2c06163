// Two scenes played in one process, frame by frame in turn, look exactly as each does alone: no
// state of one scene leaks into the other through anything shared.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

#include "document/JsonArchive.h"
#include "gfx/PngWriter.h"
#include "params/Random.h"
#include "scene/DS_2D_Light.h"
#include "scene/DefaultScene.h"
#include "scene/Document.h"
#include "support/DocumentBuilders.h"
#include "support/GfxTesting.h"

namespace corvanne {
namespace {

using namespace corvanne::testing;

constexpr int kWidth = 96, kHeight = 54;
const std::vector<double> kTimes = {0.25, 0.5, 1.0, 1.75, 2.5};

Json readJson(const std::string& path) {
    std::ifstream in(path);
    return Json::parse(in);
}

// The waves sample with the radial wave sample's effect added, over a small upright picture of
// its own instead of the samples' 1920 x 1080 one: another picture size, screen effects only.
std::vector<std::uint8_t> smallEffectsScene() {
    const std::string samples = std::string(CORVANNE_SOURCE_DIR) + "/assets/samples/";
    Json scene = readJson(samples + "waves/scene.json");
    const Json radial = readJson(samples + "radial-wave/scene.json");
    Json& objects = scene["root"]["fields"]["slides"][0]["fields"]["objects"];
    for (const Json& object : radial["root"]["fields"]["slides"][0]["fields"]["objects"]) objects.push_back(object);

    std::vector<std::uint8_t> png;
    EXPECT_EQ(gfx::encodePng(checkerImage(40, 72, 6, gfx::argb(255, 200, 160, 40), gfx::argb(255, 30, 60, 150)), png),
              "");
    Json& file = scene["resources"]["fields"]["imageFiles"][0]["files"][0];
    file.erase("path");
    file["base64"] = encodeBase64(png);
    return documentBytes(scene);
}

// A scene loaded and built on the shared device, played at the back buffer's size.
struct PlayedScene {
    PlayedScene(gfx::Device& device, std::span<const std::uint8_t> bytes)
        : device(device), document(LoadScene(bytes, &device)) {
        document.root->SetPicturePosition(1);
        document.root->Update(0.0);
    }
    gfx::Image frame(double t) {
        return renderFrame(device, gfx::argb(255, 0, 0, 0), [&](gfx::Device&) {
            document.root->Update(t);
            document.root->Current()->Layer().SetScreenTransform(1, 0, 0);
            document.root->Render(false);
        });
    }
    gfx::Device& device;
    SceneDocument document;
};

TEST(InterleavedScenes, EachLooksAsItDoesAlone) {
    auto device = makeHeadlessDevice(kWidth, kHeight);
    const std::vector<std::uint8_t> small = smallEffectsScene();
    const std::span<const std::uint8_t> lake = DefaultSceneDocument();

    // The scene random generator is one sequence by design; only the lake draws from it, so each
    // run starts it afresh.
    auto playAlone = [&](std::span<const std::uint8_t> bytes) {
        RandomSeed(1);
        PlayedScene scene(*device, bytes);
        std::vector<gfx::Image> frames;
        for (double t : kTimes) frames.push_back(scene.frame(t));
        return frames;
    };
    const auto lakeAlone = playAlone(lake);
    const auto smallAlone = playAlone(small);

    RandomSeed(1);
    PlayedScene first(*device, lake);
    PlayedScene second(*device, small);
    for (std::size_t i = 0; i < kTimes.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "t = " << kTimes[i]);
        const gfx::Image lakeFrame = first.frame(kTimes[i]);
        const gfx::Image smallFrame = second.frame(kTimes[i]);
        EXPECT_EQ(maxChannelDifference(lakeFrame, lakeAlone[i]), 0) << saveImage(lakeFrame, "interleaved-lake");
        EXPECT_EQ(maxChannelDifference(smallFrame, smallAlone[i]), 0) << saveImage(smallFrame, "interleaved-small");
    }
    // The two really differ, so neither comparison could pass by drawing the other scene.
    EXPECT_GT(maxChannelDifference(lakeAlone.back(), smallAlone.back()), 50);
}

} // namespace
} // namespace corvanne
