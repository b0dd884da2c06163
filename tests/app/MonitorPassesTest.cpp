// The player's passes over a desktop of two side-by-side monitors, rendered headless: in fit and
// fill each monitor shows its own whole picture, and in fit the bands across each monitor stay
// black. One pass must not undo another's: the built-in lake clears its target on every pass.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "app/MonitorPasses.h"
#include "scene/DS_SlideShow_Light.h"
#include "scene/DefaultScene.h"
#include "support/DocumentBuilders.h"
#include "support/GfxTesting.h"

namespace corvanne {
namespace {

using namespace corvanne::testing;

// Two 4:3 monitors side by side; both pictures are wider, so fit leaves bands at the top and
// bottom of each monitor and fill cuts the picture's sides.
constexpr int kMonitorWidth = 80;
constexpr int kMonitorHeight = 60;
constexpr int kDesktopWidth = 2 * kMonitorWidth;

constexpr gfx::Color kRed = gfx::argb(255, 220, 30, 30);
constexpr gfx::Color kBlue = gfx::argb(255, 30, 30, 220);

// 64 x 32: the left half red, the right half blue.
gfx::Image twoColourPicture() {
    gfx::Image image = solidImage(64, 32, kRed);
    for (int y = 0; y < 32; ++y)
        for (int x = 32; x < 64; ++x) {
            auto* p = &image.pixels[(y * 64 + x) * 4];
            p[0] = 30, p[1] = 30, p[2] = 220;
        }
    return image;
}

Json pictureScene() {
    const Json link = {{"name", "picture.png"}, {"number", 1}};
    const Json resources = {{"imageFiles", {pictureEntryJson("picture.png", 1, twoColourPicture())}}};
    return documentJson({slideJson({{"layer", {{"class", "DS_2D_Light"}, {"fields", {{"background", link}}}}}})},
                        resources);
}

double brightness(const MeanColor& c) { return c.r + c.g + c.b; }

// The layers' own clear colour is a loud magenta: seen on a monitor, its pass was undone.
bool magenta(const MeanColor& c) { return c.r > 200 && c.g < 60 && c.b > 200; }

TEST(MonitorPasses, EachMonitorShowsItsPicture) {
    struct Case {
        const char* name;
        bool defaultScene;
        desktop::PicturePosition position;
    };
    const Case cases[] = {
        {"default-fit", true, desktop::PicturePosition::Fit},
        {"default-fill", true, desktop::PicturePosition::Fill},
        {"picture-fit", false, desktop::PicturePosition::Fit},
        {"picture-fill", false, desktop::PicturePosition::Fill},
    };
    const std::vector<desktop::PixelRect> monitors = {{0, 0, kMonitorWidth, kMonitorHeight},
                                                      {kMonitorWidth, 0, kMonitorWidth, kMonitorHeight}};
    const desktop::PixelRect desktopRect{0, 0, kDesktopWidth, kMonitorHeight};
    auto device = makeHeadlessDevice(kDesktopWidth, kMonitorHeight);
    const std::vector<std::uint8_t> pictureBytes = documentBytes(pictureScene());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneDocument document = LoadScene(
            c.defaultScene ? DefaultSceneDocument() : std::span<const std::uint8_t>(pictureBytes), device.get());
        DS_SlideShow_Light& root = *document.root;
        root.SetPicturePosition(static_cast<int>(c.position));
        gfx::Image frame;
        for (double t : {0.5, 1.0}) { // a second frame: the passes must not build on the one before
            // Black, as the player clears: what a pass leaves alone stays black.
            frame = renderFrame(*device, gfx::argb(255, 0, 0, 0), [&](gfx::Device& d) {
                root.Update(t);
                const auto transforms = desktop::PlaceMonitors(monitors, desktopRect, root.PictureAspect(),
                                                               static_cast<int>(c.position), 1.0f);
                ASSERT_EQ(transforms.size(), 2u);
                RenderOnMonitors(d, root, transforms);
            });
        }
        const std::string name = std::string("monitors-") + c.name;
        for (int m = 0; m < 2; ++m) {
            SCOPED_TRACE(m == 0 ? "left monitor" : "right monitor");
            const int left = m * kMonitorWidth;
            const MeanColor centre = meanColor(frame, {left + 20, 24, 40, 12});
            EXPECT_FALSE(magenta(centre)) << "the monitor shows the clear colour; " << saveImage(frame, name);
            EXPECT_GT(brightness(centre), 20.0) << "the monitor was not drawn; " << saveImage(frame, name);
            if (!c.defaultScene) {
                // Fit and fill both put the picture's middle on the monitor's middle; a neighbour's
                // pass reaching over would bring the other colour to the near edge.
                EXPECT_TRUE(meanColorNear(frame, {left + 4, 24, 28, 12}, kRed, 12, name));
                EXPECT_TRUE(meanColorNear(frame, {left + 48, 24, 28, 12}, kBlue, 12, name));
            }
            if (c.position == desktop::PicturePosition::Fit) {
                // 80 wide at 2:1 or 16:9: bands of 10 rows or more.
                for (int top : {0, kMonitorHeight - 6})
                    EXPECT_LT(brightness(meanColor(frame, {left, top, kMonitorWidth, 6})), 6.0)
                        << "the band at row " << top << " is not black; " << saveImage(frame, name);
            }
        }
    }
}

} // namespace
} // namespace corvanne
