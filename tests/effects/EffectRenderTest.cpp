#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "EffectRenderSupport.h"
#include "effects/DS_UnderwaterFX.h"
#include "effects/WaterEffects.h"
#include "gfx/RecordingDevice.h"
#include "support/GfxTesting.h"
#include "support/PictureLayer.h"

namespace corvanne {
namespace {

using corvanne::testing::Rect;
using gfx::Color;

constexpr Color kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000, kBlue = 0xFF0000FF;
constexpr int kSize = 64;

std::vector<corvanne::testing::MaskedRenderCase> renderCases() {
    return {
        {"water",
         [] {
             auto fx = std::make_unique<DS_WaterFX>();
             fx->bumpScale.SetIfChanged(60);
             return fx;
         }},
        {"waves",
         [] {
             auto fx = std::make_unique<DS_WavesFX>();
             fx->amplitude.SetIfChanged(200);
             fx->wavelength.SetIfChanged(400);
             fx->angle.SetIfChanged(30);
             return fx;
         }},
        {"underwater",
         [] {
             auto fx = std::make_unique<DS_UnderwaterFX>();
             fx->amplitude.SetIfChanged(400);
             return fx;
         }},
        {"radial wave",
         [] {
             auto fx = std::make_unique<DS_RadialWaveFX>();
             fx->amplitude.SetIfChanged(200);
             fx->wavelength.SetIfChanged(1500);
             fx->centre.SetIfChanged({20, 32, 0});
             return fx;
         }},
        {"expand",
         [] {
             auto fx = std::make_unique<DS_ExpandFX>();
             fx->centre.SetIfChanged({16, 32, 0});
             return fx;
         }},
        {"move",
         [] {
             auto fx = std::make_unique<DS_MoveFX>();
             fx->amplitude.SetIfChanged(250);
             fx->returnAmount.SetIfChanged(250);
             fx->angle.SetIfChanged(20);
             return fx;
         }},
    };
}

// Each effect changes the picture inside its mask (left half) and leaves the rest alone, both
// over the background and as a link of the scene chain.
TEST(EffectRender, EachEffectChangesThePictureOnlyInsideItsMask) {
    corvanne::testing::EffectFrames f(corvanne::testing::checkerImage(kSize, kSize, 4, kRed, kBlue));
    const Rect inside{2, 2, 26, 60}, outside{36, 2, 26, 60};
    corvanne::testing::expectChangesOnlyInsideTheMask(
        f, f.device->createTexture(corvanne::testing::leftHalfMask(kSize, kSize)),
        {"effect-", inside, outside, inside.width * inside.height / 10, 0.2, 1.0, 1.0, 0}, renderCases());
}

// A mask painted on a small patch away from the edges: "Main" draws only over that patch, and the
// frame is the one the pass over the whole picture gives.
TEST(EffectRender, MaskedPassesKeepToTheMaskedPatch) {
    constexpr int kWidth = 96, kHeight = 64; // the square picture fits with bands at the sides
    const gfx::Image patch = corvanne::testing::patchMask(kSize, kSize, Rect{36, 20, 14, 10});
    const gfx::Image picture = corvanne::testing::checkerImage(kSize, kSize, 4, kRed, kBlue);
    corvanne::testing::EffectFrames f(picture, kWidth, kHeight, kPictureFit);
    for (const auto& c : renderCases()) {
        SCOPED_TRACE(c.name);
        // Where the pass may draw, from the recorded frame.
        const auto passes = corvanne::testing::recordPasses(*c.make(), patch, picture, kWidth, kHeight, kPictureFit,
                                                            gfx::RecordedCall::Kind::DrawPrimitive);
        EXPECT_EQ(passes.scissors.size(), 1u);
        for (const auto& scissor : passes.scissors) {
            ASSERT_TRUE(scissor);
            // The patch is 14 x 10 of 64 x 64 texels, the picture 64 pixels high on the target.
            EXPECT_LE(scissor->width, 14 + 2 + 6);
            EXPECT_LE(scissor->height, 10 + 2 + 6);
            EXPECT_GE(scissor->x, 16 + 36 - 4);
            EXPECT_GE(scissor->y, 20 - 4);
        }
        EXPECT_FALSE(passes.scissorAfter) << "nothing else is clipped after the effect";

        const auto frames = f.boundedAndWhole(c.make, patch, 1.0);
        EXPECT_EQ(corvanne::testing::maxChannelDifference(frames[0], frames[1]), 0)
            << corvanne::testing::saveImage(frames[0], std::string("effect-bounded-") + c.name);
    }
}

// A class with no program of its own, on a device that refuses unknown effect classes.
class UnknownFX : public DS_ABObj_ConstructorT<UnknownFX, DS_FX_Constructor> {
public:
    CORVANNE_RECORD(UnknownFX, 1)
    void RenderEffect(DS_ABRender& layer) override { DrawWholeLayer(layer); }
};

// A whole-scene effect whose program is missing is skipped without taking a link of the chain,
// so the picture still reaches the screen.
TEST(EffectRender, MissingProgramLeavesThePictureAlone) {
    auto device = corvanne::testing::makeHeadlessDevice(kSize, kSize);
    testing::TestLayer t(*device, corvanne::testing::checkerImage(kSize, kSize, 8, kRed, kBlue));
    t.layer.SetPicturePosition(kPictureStretched);
    t.layer.Update(0);
    const gfx::Image reference = corvanne::testing::renderWithObjects(*device, t.layer, {});
    UnknownFX missing;
    missing.wholeScene.SetIfChanged(1);
    DS_MoveFX present;
    present.wholeScene.SetIfChanged(1);
    std::vector<DS_SafePtr<DS_ABObj>> objects{missing.CreateRuntimeObject(t.layer.ObjectContextForPicture()),
                                              present.CreateRuntimeObject(t.layer.ObjectContextForPicture())};
    int copies = 0;
    for (const auto& object : objects) copies += object->NeedsSceneCopy() ? 1 : 0;
    EXPECT_EQ(copies, 1);
    const gfx::Image frame = corvanne::testing::renderWithObjects(*device, t.layer, objects);
    // The move effect at its resting clock shifts nothing.
    EXPECT_TRUE(corvanne::testing::imagesNear(frame, reference, 8, "missing-program"));
}

// Two whole-scene effects: the later one in the list draws first, from the scene below both;
// the earlier one reads its result and lands on the back buffer.
TEST(EffectRender, WholeSceneEffectsChainLaterFirst) {
    gfx::RecordingDevice device(kSize, kSize);
    testing::TestLayer t(device, corvanne::testing::solidImage(kSize, kSize, kWhite));
    const ObjectContext context{&device, t.resources.get(), nullptr};
    DS_MoveFX first;
    first.wholeScene.SetIfChanged(1);
    DS_WavesFX second;
    second.wholeScene.SetIfChanged(1);
    std::vector<DS_SafePtr<DS_ABObj>> objects{first.CreateRuntimeObject(context), second.CreateRuntimeObject(context)};
    const gfx::Effect* firstEffect = static_cast<DS_BrushObj&>(*objects[0]).Effect().EffectObject();
    const gfx::Effect* secondEffect = static_cast<DS_BrushObj&>(*objects[1]).Effect().EffectObject();
    ASSERT_TRUE(firstEffect && secondEffect);
    ASSERT_NE(firstEffect, secondEffect);

    device.clearCalls();
    t.layer.BeginTargets();
    t.layer.DrawBackground(false);
    t.layer.DrawObjects(2, objects);
    t.layer.Finish(false);

    struct EffectDraw {
        const void* effect;
        std::shared_ptr<gfx::Texture> target, background;
    };
    std::vector<EffectDraw> draws;
    std::map<const void*, std::shared_ptr<gfx::Texture>> backgrounds;
    std::shared_ptr<gfx::Texture> sceneTarget;
    for (const auto& call : device.calls()) {
        using Kind = gfx::RecordedCall::Kind;
        if (call.kind == Kind::SetRenderTarget && !sceneTarget) sceneTarget = call.texture;
        if (call.kind == Kind::EffectSetParameter && call.name == "Background") backgrounds[call.object] = call.texture;
        if ((call.kind == Kind::DrawPrimitive || call.kind == Kind::DrawIndexedPrimitive) && call.state.effect)
            draws.push_back({call.state.effect, call.state.target.color, backgrounds[call.state.effect]});
    }
    ASSERT_TRUE(sceneTarget);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].effect, secondEffect) << "the later object draws first";
    EXPECT_EQ(draws[0].background, sceneTarget) << "and reads the scene below both";
    ASSERT_TRUE(draws[0].target);
    EXPECT_NE(draws[0].target, sceneTarget);
    EXPECT_EQ(draws[1].effect, firstEffect);
    EXPECT_EQ(draws[1].background, draws[0].target) << "the earlier one reads the later one's result";
    EXPECT_EQ(draws[1].target, nullptr) << "the last link draws onto the back buffer";
}

} // namespace
} // namespace corvanne
