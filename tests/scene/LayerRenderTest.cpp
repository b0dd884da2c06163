/*
 * Draws a test layer on a 64 x 64 headless device and compares mean colours of rectangles against
 * expected colours. The first test covers picture position modes, with border bands from a yellow
 * picture or left black. The second stacks full-screen effects that copy the scene through render
 * targets, using a picture with a blue lower half so any vertical flip shows.
 */
#include <gtest/gtest.h>

#include <vector>

#include "objects/DS_ABObj.h"
#include "support/GfxTesting.h"
#include "support/PictureLayer.h"

namespace corvanne {
namespace {

using corvanne::testing::Rect;
using gfx::Color;

// Colours are packed as alpha, red, green, blue from the high byte down.
constexpr Color kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;
constexpr Color kYellow = 0xFFFFFF00, kBlack = 0xFF000000;

// 64 x 32: four vertical stripes of 16 pixels, red, green, blue, white.
gfx::Image stripes() {
    // Starts from a solid image and then overwrites red, green and blue per column, keeping the
    // alpha that solidImage set.
    gfx::Image image = corvanne::testing::solidImage(64, 32, kRed);
    const Color colours[] = {kRed, kGreen, kBlue, kWhite};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            // x / 16 picks stripe 0 to 3.
            const Color c = colours[x / 16];
            // Rows are 64 pixels of 4 bytes each, indexed in size_t.
            auto* p = &image.pixels[(static_cast<std::size_t>(y) * 64 + static_cast<std::size_t>(x)) * 4];
            p[0] = static_cast<std::uint8_t>(gfx::redOf(c));
            p[1] = static_cast<std::uint8_t>(gfx::greenOf(c));
            p[2] = static_cast<std::uint8_t>(gfx::blueOf(c));
        }
    return image;
}

struct Region {
    Rect rect;
    Color colour;
};

// Stretched fills all 64 x 64 with 16-wide stripes. Fit scales the 64 x 32 picture to full width
// and centres it, leaving 16-pixel bands above and below. The bands show the yellow border
// picture, or the black clear colour without one.
TEST(LayerRender, PicturePositionsPlaceThePictureAndBandsCoverTheRest) {
    auto device = corvanne::testing::makeHeadlessDevice(64, 64);
    struct Case {
        const char* name;
        int mode;
        bool border;
        std::vector<Region> regions;
    };
    // Regions stay clear of stripe edges, where filtering blends neighbours.
    const std::vector<Case> cases = {
        {"stretched",
         kPictureStretched,
         true,
         {{{3, 4, 10, 56}, kRed}, {{19, 4, 10, 56}, kGreen}, {{35, 4, 10, 56}, kBlue}, {{51, 4, 10, 56}, kWhite}}},
        {"fit",
         kPictureFit,
         true,
         {{{0, 0, 64, 14}, kYellow},
          {{3, 19, 10, 26}, kRed},
          {{19, 19, 10, 26}, kGreen},
          {{35, 19, 10, 26}, kBlue},
          {{51, 19, 10, 26}, kWhite},
          {{0, 50, 64, 14}, kYellow}}},
        {"fit without a border picture",
         kPictureFit,
         false,
         {{{0, 0, 64, 14}, kBlack}, {{3, 19, 10, 26}, kRed}, {{0, 50, 64, 14}, kBlack}}},
        // Fill: 128 wide, cut by 32 on each side; the middle stripes fill the area.
        {"fill", kPictureFill, true, {{{4, 2, 24, 60}, kGreen}, {{36, 2, 24, 60}, kBlue}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TestLayer t(*device, stripes(),
                             c.border ? corvanne::testing::solidImage(4, 4, kYellow) : gfx::Image{});
        // The position mode must be set before Update lays out the picture.
        t.layer.SetPicturePosition(c.mode);
        t.layer.Update(0);
        const gfx::Image frame = corvanne::testing::renderFrame(*device, kBlack, [&](gfx::Device&) {
            t.layer.DrawBackground(false);
            t.layer.DrawObjects(0, {});
            t.layer.Finish(false);
        });
        for (const auto& r : c.regions)
            EXPECT_TRUE(corvanne::testing::meanColorNear(frame, r.rect, r.colour, 8, std::string("layer-") + c.name));
    }
}

// A screen effect that copies the scene below it over the whole target.
class CopyDescription : public DS_ABObj_ConstructorT<CopyDescription, DS_ABObj_Constructor> {
public:
    // Only serves as the description of SceneCopy, so it creates no runtime object.
    std::unique_ptr<DS_ABObj> CreateRuntimeObject(const ObjectContext&) const override { return nullptr; }
};
// Draws a full-screen quad textured with the layer's scene texture. NeedsSceneCopy asks the layer
// to provide that copy before Render.
class SceneCopy : public DS_ABObj {
public:
    SceneCopy() : DS_ABObj(std::make_unique<CopyDescription>()) {}
    void Render(DS_ABRender& layer) override {
        auto& light = static_cast<DS_2D_Light&>(layer);
        const auto quad = light.MakeScreenQuad(0xFFFFFFFF);
        std::array<gfx::VertexTransformedColorTex, 4> textured{};
        // Corners get v = 1 or 0 in the order MakeScreenQuad returns them, which the upright check
        // in the test below depends on.
        const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
        for (std::size_t i = 0; i < 4; ++i)
            textured[i] = {quad[i].x, quad[i].y, quad[i].z, quad[i].rhw, quad[i].color, uv[i][0], uv[i][1]};
        light.DrawTexturedQuad(textured, layer.SceneTexture());
    }
    bool NeedsSceneCopy() const override { return true; }

protected:
    void Animate(double) override {}
};

// One effect and then two effects must both leave red at top left, white at top right and blue
// across the bottom, so the scene is never flipped.
TEST(LayerRender, ScreenEffectsReadTheSceneUprightThroughTheTargets) {
    auto device = corvanne::testing::makeHeadlessDevice(64, 64);
    // Two effects: the first copy goes through both targets, the second lands on the back buffer.
    for (int effects : {1, 2}) {
        SCOPED_TRACE(effects);
        // Left stripes red and green, but the lower half of the picture blue: any flip shows.
        gfx::Image picture = stripes();
        // Half of the pixel bytes is the start of row 16; every pixel from there on is set to
        // blue, leaving alpha as it was.
        for (std::size_t i = picture.pixels.size() / 2; i < picture.pixels.size(); i += 4) {
            picture.pixels[i] = 0;
            picture.pixels[i + 1] = 0;
            picture.pixels[i + 2] = 255;
        }
        testing::TestLayer t(*device, picture, corvanne::testing::solidImage(4, 4, kYellow));
        t.layer.SetPicturePosition(kPictureStretched);
        std::vector<DS_SafePtr<DS_ABObj>> objects;
        for (int i = 0; i < effects; ++i) objects.push_back(std::make_shared<SceneCopy>());
        const gfx::Image frame = corvanne::testing::renderFrame(*device, kBlack, [&](gfx::Device&) {
            t.layer.BeginTargets();
            t.layer.DrawBackground(false);
            t.layer.DrawObjects(effects, objects);
            t.layer.Finish(false);
        });
        EXPECT_TRUE(corvanne::testing::meanColorNear(frame, {3, 4, 10, 24}, kRed, 8, "layer-effect"));
        EXPECT_TRUE(corvanne::testing::meanColorNear(frame, {51, 4, 10, 24}, kWhite, 8, "layer-effect"));
        EXPECT_TRUE(corvanne::testing::meanColorNear(frame, {3, 36, 58, 24}, kBlue, 8, "layer-effect"));
    }
}

} // namespace
} // namespace corvanne
