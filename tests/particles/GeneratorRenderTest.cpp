// The generators' own programs on a real device: particles drawn through the mask (cleared white,
// as joined batches do) and composited by each blend mode over a grey picture, compared with the
// direct path.

#include <gtest/gtest.h>

#include "document/JsonArchive.h"
#include "gfx/PngWriter.h"
#include "gfx/RecordingDevice.h"
#include "particles/AirBrush.h"
#include "scene/DS_2D_Light.h"
#include "scene/DS_SlideContainer.h"
#include "scene/DS_SlideShow_Light.h"
#include "scene/Document.h"
#include "particles/GeneratorTestSupport.h"
#include "particles/RenderTestSupport.h"
#include "support/DocumentBuilders.h"
#include "support/GfxTesting.h"

namespace corvanne {
namespace {

using namespace corvanne::testing;

// A 64 x 64 grey picture with one opaque red 32-pixel square of `generatorClass` in the middle,
// drawn with or without the generator program and with `blend`. The aurora's waves are still.
std::vector<std::uint8_t> squareScene(const char* generatorClass, bool withEffect, int blend) {
    // Centred at (32, 32) of the 64 x 64 picture, so with brushSize 32 the square spans 16 to 48
    // on each axis.
    const Json dab = {{"x", 32.0},
                      {"y", 32.0},
                      {"z", 0.0},
                      {"values",
                       {{{"a", 0.0}, {"b", 1.0}},
                        {{"a", 1.0}, {"b", 1.0}},
                        {{"a", 1.0}, {"b", 1.0}},
                        {{"a", 0.0}, {"b", 1.0}},
                        {{"a", 0.0}, {"b", 1.0}}}}};
    // An empty effect name gives the direct path with no generator program.
    const Json tex = recordJson("DS_TexParticleGenerator", 3,
                                {{"textures", {{{"name", "white.png"}, {"number", 2}}}},
                                 {"effect", {{"name", withEffect ? "generator.fx" : ""}, {"number", 9}}},
                                 {"colour1", 0x0000FF},
                                 {"blendMode", blend}});
    // The levels nest through base: the generator class over DS_AirBrush over
    // DS_TexParticleGenerator.
    Json fields = {{"base", recordJson("DS_AirBrush", 3, {{"brushSize", 32}, {"dabs", {dab}}, {"base", tex}})}};
    // Only the aurora record takes rayHeight.
    if (std::string(generatorClass) == "DS_Aurora") fields["rayHeight"] = 32;
    return greyPictureScene(Json::array({recordJson(generatorClass, 1, fields)}));
}

TEST(GeneratorRender, MaskCompositesByBlendMode) {
    struct Case {
        const char* name;
        const char* generatorClass;
        bool effect;
        int blend;
        gfx::Color centre;
    };
    // light is the expected result of screen, dodge and sum of the red square over the grey
    // picture.
    const gfx::Color red = gfx::argb(255, 255, 0, 0), light = gfx::argb(255, 255, 100, 100);
    const Case cases[] = {
        {"direct", "DS_Aurora", false, 1, red},
        {"common", "DS_Aurora", true, 0, red},
        {"screen", "DS_Aurora", true, 1, light},
        {"dodge", "DS_Aurora", true, 2, light},
        {"sum", "DS_Aurora", true, 3, light},
        // No composite technique for an unknown mode: the square is not drawn at all.
        {"unknown", "DS_Aurora", true, 7, kPictureGrey},
        // Stars have no mask: with a program and screen mode they still draw straight, and the
        // picture below stays.
        {"stars", "DS_TwinklingStars", true, 1, red},
    };
    // One device serves every case; each scene is played on it in turn.
    auto device = makeHeadlessDevice(64, 64);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const gfx::Image frame = playScene(*device, squareScene(c.generatorClass, c.effect, c.blend), {0.0, 0.05, 0.1});
        const std::string name = std::string("generator-") + c.name;
        // The 8 x 8 patch at (28, 28) lies inside the 16 to 48 square, and the 6 x 6 patches at
        // two corners lie outside it.
        EXPECT_TRUE(meanColorNear(frame, {28, 28, 8, 8}, c.centre, 6, name)) << "inside the square";
        EXPECT_TRUE(meanColorNear(frame, {0, 0, 6, 6}, kPictureGrey, 6, name)) << "the picture around it stays";
        EXPECT_TRUE(meanColorNear(frame, {58, 58, 6, 6}, kPictureGrey, 6, name)) << "the picture around it stays";
    }
}

// A grey picture of width x height with one small aurora dab of `blend` in its top-right corner.
std::vector<std::uint8_t> cornerScene(int width, int height, int blend, bool twoAuroras = false,
                                      bool starsBetween = false) {
    // For width 256 the dab sits at x 216, y 24: right of the middle and in the top half, which
    // the scissor checks below rely on.
    const Json dab = {{"x", width - 40.0},
                      {"y", 24.0},
                      {"z", 0.0},
                      {"values",
                       {{{"a", 0.0}, {"b", 1.0}},
                        {{"a", 1.0}, {"b", 1.0}},
                        {{"a", 1.0}, {"b", 1.0}},
                        {{"a", 0.3}, {"b", 1.0}},
                        {{"a", 0.0}, {"b", 1.0}}}}};
    const Json tex = recordJson("DS_TexParticleGenerator", 3,
                                {{"textures", {{{"name", "ray.png"}, {"number", 2}}}},
                                 {"effect", {{"name", "generator.fx"}, {"number", 9}}},
                                 {"colour1", 0x40C0FF},
                                 {"blendMode", blend}});
    const Json fields = {{"rayHeight", 20},
                         {"base", recordJson("DS_AirBrush", 3, {{"brushSize", 14}, {"dabs", {dab}}, {"base", tex}})}};
    const Json object = recordJson("DS_Aurora", 1, fields);
    Json objects = Json::array({object});
    if (starsBetween) {
        // The stars reuse the aurora's DS_AirBrush level with the effect name emptied, and are
        // added before the second aurora so they come between the two.
        Json stars = fields;
        stars["base"]["fields"]["base"]["fields"]["effect"] = {{"name", ""}, {"number", 0}};
        objects.push_back(recordJson("DS_TwinklingStars", 1, {{"base", stars["base"]}}));
    }
    // The same aurora record again, straight after the first unless stars were put between.
    if (twoAuroras) objects.push_back(object);
    // The layer's background is resource 1, grey.png, listed below.
    const Json layer = recordJson("DS_2D_Light", 3, {{"background", {{"name", "grey.png"}, {"number", 1}}}});
    // Half the picture's squares translucent: the sum leaves the layer's alpha opaque over all of it.
    // A soft ray: bilinear filtering of its edges is what the padding of the passes must keep.
    const Json resources = {{"imageFiles",
                             {pictureEntryJson("grey.png", 1, checkerImage(width, height, 8, kPictureGrey, 0x80305070)),
                              pictureEntryJson("ray.png", 2, checkerImage(8, 8, 2, 0xFFFFFFFF, 0x80FFFFFF))}}};
    return documentBytes(documentJson({slideJson({{"layer", layer}, {"objects", objects}})}, resources));
}

// One corner scene configuration, with the outcome expected of its mask passes.
struct CornerCase {
    const char* name;
    int blend;
    int pictureWidth, pictureHeight;
    int position; // picture position: 0 stretched, 1 fit
    bool bounded; // screen mode rewrites the whole layer from the scene copy
    bool twoAuroras = false;
};

// Only the screen case expects unclipped passes; the fitted cases check the scissor while the
// picture leaves bands.
const CornerCase kCornerCases[] = {
    {"common", 0, 256, 144, 0, true},
    {"sum", 3, 256, 144, 0, true},
    {"sum, picture fit with bands", 3, 128, 128, 1, true},
    {"two sums in a row, picture fit with bands", 3, 128, 128, 1, true, true},
    {"screen", 1, 256, 144, 0, false},
};

// The target size; the 256 x 144 pictures fill it, while the 128 x 128 ones, fitted, leave bands.
constexpr int kFrameWidth = 256, kFrameHeight = 144;

// Sets the picture position once, then for each of three times hands draw a closure that updates,
// sets the layer's screen transform and renders; the caller wraps each frame, for example by
// clearing the recorded calls or capturing an image.
template <class Draw> void playFrames(DS_SlideShow_Light& root, int position, Draw&& draw) {
    root.SetPicturePosition(position);
    for (double t : {0.0, 0.05, 0.1})
        draw([&] {
            root.Update(t);
            root.Current()->Layer().SetScreenTransform(1, 0, 0);
            root.Render(false);
        });
}

TEST(GeneratorRender, MaskPassesKeepToTheQuadsRectangle) {
    for (const auto& c : kCornerCases) {
        SCOPED_TRACE(c.name);
        gfx::RecordingDevice device(kFrameWidth, kFrameHeight);
        // The scene is loaded onto the recording device, so every call it makes is captured.
        auto document = LoadScene(cornerScene(c.pictureWidth, c.pictureHeight, c.blend, c.twoAuroras), &device);
        auto& root = *document.root;
        playFrames(root, c.position, [&](const auto& frame) {
            // Cleared before each frame, so after the loop only the calls of the last frame
            // remain.
            device.clearCalls();
            frame();
        });
        int passes = 0;
        for (const auto& call : device.calls()) {
            // A pass is a draw with an effect set, or a clear of a colour target as wide as the
            // frame.
            const bool generatorDraw = call.kind == gfx::RecordedCall::Kind::DrawPrimitive ||
                                       call.kind == gfx::RecordedCall::Kind::DrawIndexedPrimitive;
            const bool maskClear = call.kind == gfx::RecordedCall::Kind::Clear && call.state.target.color &&
                                   call.state.target.color->width() == kFrameWidth;
            if (!(generatorDraw && call.state.effect != nullptr) && !maskClear) continue;
            ++passes;
            if (!c.bounded) {
                // Screen mode rewrites the whole layer, so none of its passes may be clipped.
                EXPECT_FALSE(call.state.scissor) << toString(call.kind);
                continue;
            }
            ASSERT_TRUE(call.state.scissor) << toString(call.kind);
            const gfx::PixelRect r = *call.state.scissor;
            EXPECT_FALSE(r.empty());
            // At most an eighth of the target: 256 * 144 / 8 = 4608 pixels.
            EXPECT_LE(r.width * r.height * 8, kFrameWidth * kFrameHeight) << "a small corner, not the target";
            // x is at least 128 and the bottom edge at most 72: inside the top-right quarter.
            EXPECT_GE(r.x, kFrameWidth / 2) << "on the right";
            EXPECT_LE(r.y + r.height, kFrameHeight / 2) << "at the top";
        }
        EXPECT_GE(passes, 3) << "the mask's clear and quads, then the composite";
        // Checked after the last frame: the scissor is unset again.
        EXPECT_FALSE(device.scissor()) << "nothing else is clipped after the generator";
    }
}

// The sum leaves the layer's alpha opaque over the picture: a second sum right after it, with
// nothing drawn between, does not clear it again.
TEST(GeneratorRender, OpaqueAlphaIsMadeOnceForSumsInARow) {
    struct Case {
        const char* name;
        bool twoAuroras, starsBetween;
        std::size_t alphaClears;
    };
    const Case cases[] = {
        {"one sum", false, false, 1},
        {"two sums in a row", true, false, 1},
        {"stars drawn between", true, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gfx::RecordingDevice device(kFrameWidth, kFrameHeight);
        auto document = LoadScene(cornerScene(256, 144, 3, c.twoAuroras, c.starsBetween), &device);
        auto& root = *document.root;
        playFrames(root, 0, [&](const auto& frame) {
            device.clearCalls();
            frame();
        });
        std::size_t alphaClears = 0;
        // Only clears whose flags are exactly ClearAlpha count, and only from the last frame.
        for (const auto* call : device.callsOf(gfx::RecordedCall::Kind::Clear))
            if (call->flags == gfx::ClearAlpha) ++alphaClears;
        EXPECT_EQ(alphaClears, c.alphaClears);
    }
}

TEST(GeneratorRender, BoundedMaskPassesLookLikeWholeTargetPasses) {
    auto device = makeHeadlessDevice(kFrameWidth, kFrameHeight);
    for (const auto& c : kCornerCases) {
        SCOPED_TRACE(c.name);
        gfx::Image frames[2];
        for (bool bounded : {true, false}) {
            auto document =
                LoadScene(cornerScene(c.pictureWidth, c.pictureHeight, c.blend, c.twoAuroras), device.get());
            auto& root = *document.root;
            // One update at time 0 comes before Objects() is walked and boundedPasses is set on
            // each particle generator.
            root.Update(0.0);
            for (const auto& object : root.Current()->Objects())
                if (auto* particles = dynamic_cast<DS_ParticlesObj*>(object.get()))
                    particles->Generator().boundedPasses = bounded;
            playFrames(root, c.position, [&](const auto& frame) {
                // frames[0] holds the bounded rendering and frames[1] the whole-target one; each
                // holds the last of the three frames.
                frames[bounded ? 0 : 1] = renderFrame(*device, gfx::argb(255, 0, 0, 0), [&](gfx::Device&) { frame(); });
            });
        }
        const std::string name = std::string("generator-bounded-") + c.name;
        // Compared with an empty black frame in the top-right quarter, {128, 0, 128, 72}: more
        // than 20 changed pixels show that the comparison below is not between two blank images.
        EXPECT_GT(countChangedPixels(frames[1], renderFrame(*device, gfx::argb(255, 0, 0, 0), [](gfx::Device&) {}),
                                     {kFrameWidth / 2, 0, kFrameWidth / 2, kFrameHeight / 2}),
                  20)
            << "the aurora shows";
        // The message, and so the saved image, is only built when the expectation fails; at most 2
        // per channel may separate the two paths.
        EXPECT_LE(maxChannelDifference(frames[0], frames[1]), 2) << saveImage(frames[0], name);
    }
}

// Generators that composite over a copy of the scene, at moments when they have nothing to show:
// either they ask for no copy and draw nothing, or they pass the scene on. The picture stays.
TEST(GeneratorRender, NothingToShowLeavesThePictureOnScreen) {
    // Builds a DS_TexParticleGenerator level with the given textures and blend and the generator
    // program set, over a base chain ending in an object named Nothing.
    const auto texLevel = [](Json textures, int blend) {
        return recordJson("DS_TexParticleGenerator", 3,
                          {{"textures", std::move(textures)},
                           {"effect", {{"name", "generator.fx"}, {"number", 9}}},
                           {"blendMode", blend},
                           {"base", recordJson("DS_ParticleGenerator", 3, {{"base", objectLevelJson("Nothing")}})}});
    };
    const Json white = {{{"name", "white.png"}, {"number", 2}}};
    const Json at = {{"x", 32.0}, {"y", 32.0}, {"z", 0.0}};
    // All four corners at one point: a region with no area.
    const Json quad = {{"corner0", at}, {"corner1", at}, {"corner2", at}, {"corner3", at}};
    struct Case {
        const char* name;
        Json object;
    };
    // Each case has nothing to draw for its own reason: no sources, a zero-area region, or rays
    // with no textures under screen blending.
    const Case cases[] = {
        {"a firework with no sources to launch", recordJson("DS_FireworkSimple", 1,
                                                            {{"sourceCount", 0},
                                                             {"sourceSize", 4},
                                                             {"burstSpeed", 25},
                                                             {"clock", 50},
                                                             {"position", at},
                                                             {"base", texLevel(white, 0)}})},
        {"falling stars with none due",
         recordJson("DS_FallingStars", 1, {{"region", quad}, {"base", texLevel(white, 0)}})},
        {"screen-blended rays without their texture",
         recordJson("DS_RadialRays", 1,
                    {{"length", 20},
                     {"width", 4},
                     {"rayCount", 4},
                     {"base", recordJson("DS_StaticGenerator", 1, {{"position", at}, {"base", texLevel({}, 1)}})}})},
    };
    auto device = makeHeadlessDevice(64, 64);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Played up to time 1.0; the whole picture must stay within 1 of the grey.
        const gfx::Image frame = playScene(*device, greyPictureScene(Json::array({c.object})), timesUntil(1.0));
        EXPECT_TRUE(meanColorNear(frame, {0, 0, 64, 64}, kPictureGrey, 1, "nothing-to-show"));
    }
}

} // namespace
} // namespace corvanne
