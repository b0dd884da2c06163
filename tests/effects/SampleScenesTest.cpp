// The sample scenes (built from assets/samples into the build tree) load, play and draw their
// effect or particle system: each frame differs clearly from the bare picture, later frames move,
// and with the objects hidden the picture comes back.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scene/DS_2D_Light.h"
#include "params/Random.h"
#include "scene/Document.h"
#include "support/GfxTesting.h"

namespace corvanne {
namespace {

constexpr int kWidth = 96, kHeight = 54;
// Scenes are played in frames of this length, as the player does: particle motion advances by at
// most a fifth of a second per frame, so one jump to a late time would leave sprites near their
// start.
constexpr double kFrameSeconds = 1.0 / 25;
constexpr gfx::Color kBlack = 0xFF000000;

std::vector<std::string> sampleNames() {
    std::ifstream list(std::string(CORVANNE_SAMPLES_DIR) + "/samples.txt");
    std::vector<std::string> names;
    for (std::string line; std::getline(list, line);)
        if (!line.empty()) names.push_back(line);
    return names;
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Plays the scene from `clock` up to `time` frame by frame, then draws the frame at `time`.
gfx::Image renderScene(gfx::Device& device, DS_SlideShow_Light& root, double& clock, double time) {
    for (; clock + kFrameSeconds < time; clock += kFrameSeconds) root.Update(clock + kFrameSeconds);
    clock = time;
    return corvanne::testing::renderFrame(device, kBlack, [&](gfx::Device&) {
        root.Update(time);
        root.Current()->Layer().SetScreenTransform(1, 0, 0);
        root.Render(false);
    });
}

// The slide's picture on a plain layer: the scene without any effect.
gfx::Image renderPicture(gfx::Device& device, SceneDocument& document) {
    DS_2D_Light plain;
    plain.SetContext({&device, document.resources.get()});
    plain.BackgroundImage().SetKey(document.root->Current()->Layer().BackgroundImage().Key());
    plain.CreateDeviceObjects();
    plain.Resize(kWidth, kHeight);
    plain.SetCameraEnabled(true);
    plain.RestoreDeviceObjects();
    plain.SetScreenTransform(1, 0, 0);
    return corvanne::testing::renderFrame(device, kBlack, [&](gfx::Device&) {
        plain.Update(0.0);
        plain.DrawBackground(false);
        plain.DrawObjects(0, {});
        plain.Finish(false);
    });
}

TEST(SampleScenes, EachSamplePlaysItsEffect) {
    const auto names = sampleNames();
    if (names.empty()) GTEST_SKIP() << "no sample scenes in " << CORVANNE_SAMPLES_DIR;
    auto device = corvanne::testing::makeHeadlessDevice(kWidth, kHeight);
    const int pixels = kWidth * kHeight;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        // Each sample plays the same whichever samples came before it.
        RandomSeed(1);
        const auto bytes = readFile(std::string(CORVANNE_SAMPLES_DIR) + "/" + name + ".scene");
        ASSERT_FALSE(bytes.empty());
        auto document = LoadScene(bytes, device.get());
        auto& root = *document.root;
        root.Update(0.0);
        double clock = 0.0;
        ASSERT_NE(root.Current(), nullptr);

        const gfx::Image picture = renderPicture(*device, document);
        // Some effects come and go (a bolt, a shooting star): each must show at one of these
        // moments, and the frames must differ.
        int shown = 0, moved = 0;
        gfx::Image previous;
        for (double time : {1.5, 2.3, 3.1, 4.7}) {
            const gfx::Image frame = renderScene(*device, root, clock, time);
            if (previous.empty()) corvanne::testing::saveImage(frame, "sample-" + name);
            // The pictures are dark night scenes: small level changes count.
            shown = std::max(shown, corvanne::testing::countChangedPixels(picture, frame, {0, 0, kWidth, kHeight}, 4));
            if (!previous.empty())
                moved =
                    std::max(moved, corvanne::testing::countChangedPixels(previous, frame, {0, 0, kWidth, kHeight}, 3));
            previous = frame;
        }
        // Some samples are subtle (a slight sway); a missing or still effect changes nothing.
        EXPECT_GT(shown, pixels / 400) << "the effect shows";
        EXPECT_GT(moved, 0) << "the effect is animated";

        const auto& objects = root.Current()->Objects();
        if (objects.empty()) continue; // the layer itself is the effect
        for (const auto& object : objects) object->SetVisible(false);
        const gfx::Image hidden = renderScene(*device, root, clock, 5.0);
        EXPECT_LT(corvanne::testing::countChangedPixels(picture, hidden, {0, 0, kWidth, kHeight}, 4), pixels / 200)
            << "without the effect the picture is back";
    }
}

} // namespace
} // namespace corvanne
