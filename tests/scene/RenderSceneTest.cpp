// A scene of one picture, loaded from a document and drawn headless, shows the picture where each
// picture position puts it.

#include <gtest/gtest.h>

#include "gfx/GlDevice.h"
#include "scene/DS_2D_Light.h"
#include "support/DocumentBuilders.h"
#include "support/GfxTesting.h"

namespace corvanne {
namespace {

using namespace corvanne::testing;

constexpr gfx::Color kRed = gfx::argb(255, 220, 30, 30);
constexpr gfx::Color kBlue = gfx::argb(255, 30, 30, 220);

// 32 x 16: the left half red, the right half blue.
gfx::Image twoColourPicture() {
    gfx::Image image = solidImage(32, 16, kRed);
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x) {
            auto* p = &image.pixels[(y * 32 + x) * 4];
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

TEST(RenderScene, PicturePositions) {
    auto device = makeHeadlessDevice(64, 64);
    const auto bytes = documentBytes(pictureScene());
    auto document = LoadScene(bytes, device.get());
    auto& root = *document.root;

    struct Case {
        const char* name;
        int mode;
        Rect red, blue; // regions inside the picture
        Rect outside;   // a region the picture does not cover, or empty
    };
    // A 2:1 picture on a square area: fit shows it whole in the middle band, fill cuts its sides.
    const Case cases[] = {
        {"stretched", 0, {4, 4, 24, 56}, {36, 4, 24, 56}, {}},
        {"fit", 1, {4, 20, 24, 24}, {36, 20, 24, 24}, {0, 0, 64, 12}},
        {"fill", 2, {4, 4, 24, 56}, {36, 4, 24, 56}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root.SetPicturePosition(c.mode);
        const gfx::Image frame = renderFrame(*device, gfx::argb(255, 0, 0, 0), [&](gfx::Device&) {
            root.Update(1.0);
            root.Current()->Layer().SetScreenTransform(1, 0, 0);
            root.Render(false);
        });
        // Filtering blurs the edges; the regions keep clear of them, so 12 levels is ample.
        EXPECT_TRUE(meanColorNear(frame, c.red, kRed, 12, std::string("scene-") + c.name));
        EXPECT_TRUE(meanColorNear(frame, c.blue, kBlue, 12, std::string("scene-") + c.name));
        if (c.outside.width > 0) {
            const MeanColor outside = meanColor(frame, c.outside);
            auto distance = [&](gfx::Color colour) {
                return std::abs(outside.r - gfx::redOf(colour)) + std::abs(outside.g - gfx::greenOf(colour)) +
                       std::abs(outside.b - gfx::blueOf(colour));
            };
            EXPECT_GT(distance(kRed), 100) << "the picture does not reach the band";
            EXPECT_GT(distance(kBlue), 100) << "the picture does not reach the band";
        }
    }
}

} // namespace
} // namespace corvanne
