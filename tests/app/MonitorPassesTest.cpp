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

enum class Scene { Default, Picture, WaterRings, Panning };

// The picture on a plain layer; on the water-ring layer, which draws through render targets and
// redraws the finished scene through its rings; or with the camera panning over it.
Json pictureScene(Scene scene) {
    const Json link = {{"name", "picture.png"}, {"number", 1}};
    const Json resources = {{"imageFiles", {pictureEntryJson("picture.png", 1, twoColourPicture())}}};
    Json layer = {{"class", "DS_2D_Light"}, {"fields", {{"background", link}}}};
    if (scene == Scene::WaterRings) layer = recordJson("DS_WaterRingLight", 2, {{"dropRate", 0}, {"base", layer}});
    if (scene == Scene::Panning) layer["fields"]["camera"] = recordJson("DSM_Camera", 3, {{"mode", 1}});
    return documentJson({slideJson({{"layer", layer}})}, resources);
}

// Pixels of the left half of the frame where some channel differs by more than 8 from the same
// pixel of the right half.
int monitorsDiffer(const gfx::Image& frame) {
    int differing = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width / 2; ++x) {
            const gfx::Color a = pixelAt(frame, x, y), b = pixelAt(frame, x + frame.width / 2, y);
            const auto apart = [](unsigned u, unsigned v) { return u > v + 8 || v > u + 8; };
            if (apart(gfx::redOf(a), gfx::redOf(b)) || apart(gfx::greenOf(a), gfx::greenOf(b)) ||
                apart(gfx::blueOf(a), gfx::blueOf(b)))
                ++differing;
        }
    return differing;
}

double brightness(const MeanColor& c) { return c.r + c.g + c.b; }

// The layers' own clear colour is a loud magenta: seen on a monitor, its pass was undone.
bool magenta(const MeanColor& c) { return c.r > 200 && c.g < 60 && c.b > 200; }

TEST(MonitorPasses, EachMonitorShowsItsPicture) {
    struct Case {
        const char* name;
        Scene scene;
        desktop::PicturePosition position;
    };
    const Case cases[] = {
        {"default-fit", Scene::Default, desktop::PicturePosition::Fit},
        {"default-fill", Scene::Default, desktop::PicturePosition::Fill},
        {"picture-fit", Scene::Picture, desktop::PicturePosition::Fit},
        {"picture-fill", Scene::Picture, desktop::PicturePosition::Fill},
        {"water-rings-fit", Scene::WaterRings, desktop::PicturePosition::Fit},
        {"water-rings-fill", Scene::WaterRings, desktop::PicturePosition::Fill},
        {"panning-fit", Scene::Panning, desktop::PicturePosition::Fit},
        {"panning-fill", Scene::Panning, desktop::PicturePosition::Fill},
    };
    const std::vector<desktop::PixelRect> monitors = {{0, 0, kMonitorWidth, kMonitorHeight},
                                                      {kMonitorWidth, 0, kMonitorWidth, kMonitorHeight}};
    const desktop::PixelRect desktopRect{0, 0, kDesktopWidth, kMonitorHeight};
    auto device = makeHeadlessDevice(kDesktopWidth, kMonitorHeight);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes =
            c.scene == Scene::Default ? std::vector<std::uint8_t>() : documentBytes(pictureScene(c.scene));
        SceneDocument document = LoadScene(c.scene == Scene::Default ? DefaultSceneDocument() : bytes, device.get());
        DS_SlideShow_Light& root = *document.root;
        root.SetPicturePosition(static_cast<int>(c.position));
        const std::string name = std::string("monitors-") + c.name;
        // Two frames: the first shows what a pass leaves in the layer's targets, the second whether
        // the passes build on the frame before.
        for (double t : {0.5, 1.0}) {
            SCOPED_TRACE(t);
            // Black, as the player clears: what a pass leaves alone stays black.
            const gfx::Image frame = renderFrame(*device, gfx::argb(255, 0, 0, 0), [&](gfx::Device& d) {
                root.Update(t);
                const auto transforms = desktop::PlaceMonitors(monitors, desktopRect, root.PictureAspect(),
                                                               static_cast<int>(c.position), 1.0f);
                ASSERT_EQ(transforms.size(), 2u);
                RenderOnMonitors(d, root, transforms);
            });
            // Alike monitors show alike pictures, wherever the camera looks.
            EXPECT_LT(monitorsDiffer(frame), kMonitorWidth * kMonitorHeight / 50)
                << "the monitors show different parts of the scene; " << saveImage(frame, name);
            for (int m = 0; m < 2; ++m) {
                SCOPED_TRACE(m == 0 ? "left monitor" : "right monitor");
                const int left = m * kMonitorWidth;
                const MeanColor centre = meanColor(frame, {left + 20, 24, 40, 12});
                EXPECT_FALSE(magenta(centre)) << "the monitor shows the clear colour; " << saveImage(frame, name);
                EXPECT_GT(brightness(centre), 20.0) << "the monitor was not drawn; " << saveImage(frame, name);
                if (c.scene != Scene::Default && c.scene != Scene::Panning) {
                    // Fit and fill both put the picture's middle on the monitor's middle, its whole
                    // height between the bands (rows 10 to 50) or over the monitor. A neighbour's
                    // pass reaching over would bring the other colour to the near edge.
                    EXPECT_TRUE(meanColorNear(frame, {left + 4, 12, 28, 36}, kRed, 12, name));
                    EXPECT_TRUE(meanColorNear(frame, {left + 48, 12, 28, 36}, kBlue, 12, name));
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
}

// A monitor plugged in while playing: the back buffer is made anew, twice as wide, and the layer
// must map its picture onto the new shape, not keep the one it had for the single monitor.
TEST(MonitorPasses, AMonitorAddedWhilePlayingShowsThePictureToo) {
    auto device = makeHeadlessDevice(kMonitorWidth, kMonitorHeight);
    SceneDocument document = LoadScene(documentBytes(pictureScene(Scene::Picture)), device.get());
    DS_SlideShow_Light& root = *document.root;
    const auto fill = static_cast<int>(desktop::PicturePosition::Fill);
    root.SetPicturePosition(fill);
    renderFrame(*device, gfx::argb(255, 0, 0, 0), [&](gfx::Device& d) {
        root.Update(0.5);
        RenderOnMonitors(d, root, {});
    });

    // As the player does when its surface changes size.
    root.OnLostDevice();
    device->resetBackBuffer(kDesktopWidth, kMonitorHeight);
    root.OnResetDevice();
    const std::vector<desktop::PixelRect> monitors = {{0, 0, kMonitorWidth, kMonitorHeight},
                                                      {kMonitorWidth, 0, kMonitorWidth, kMonitorHeight}};
    const gfx::Image frame = renderFrame(*device, gfx::argb(255, 0, 0, 0), [&](gfx::Device& d) {
        root.Update(1.0);
        RenderOnMonitors(
            d, root,
            desktop::PlaceMonitors(monitors, {0, 0, kDesktopWidth, kMonitorHeight}, root.PictureAspect(), fill, 1.0f));
    });
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE(m == 0 ? "left monitor" : "right monitor");
        const int left = m * kMonitorWidth;
        // Filled: the picture's two halves over the monitor's whole height, no band anywhere.
        EXPECT_TRUE(meanColorNear(frame, {left + 4, 0, 28, kMonitorHeight}, kRed, 12, "monitor-added"));
        EXPECT_TRUE(meanColorNear(frame, {left + 48, 0, 28, kMonitorHeight}, kBlue, 12, "monitor-added"));
    }
}

} // namespace
} // namespace corvanne
