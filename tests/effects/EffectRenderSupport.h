#pragma once
// Headless frames of a layer with screen effects, for the effect render tests.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "effects/ScreenEffect.h"
#include "gfx/RecordingDevice.h"
#include "objects/DS_ABObj.h"
#include "support/GfxTesting.h"
#include "support/PictureLayer.h"

namespace corvanne::testing {

// White on the left half, black on the right: a mask that lets an effect change the left half.
inline gfx::Image leftHalfMask(int width, int height) {
    gfx::Image mask = solidImage(width, height, 0xFF000000);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            for (int k = 0; k < 3; ++k) mask.pixels[(static_cast<std::size_t>(y) * width + x) * 4 + k] = 255;
    return mask;
}

// Clear but for the opaque `patch`: a mask that lets an effect change only that patch.
inline gfx::Image patchMask(int width, int height, Rect patch) {
    gfx::Image mask = solidImage(width, height, 0x00000000);
    for (int y = patch.y; y < patch.y + patch.height; ++y)
        std::memset(&mask.pixels[(static_cast<std::size_t>(y) * width + patch.x) * 4], 0xFF,
                    static_cast<std::size_t>(patch.width) * 4);
    return mask;
}

// `mask` as a texture the effect can read back, to bound its passes to the masked area.
inline std::shared_ptr<gfx::Texture> readableMask(gfx::Device& device, const gfx::Image& mask) {
    return device.createTexture(mask, gfx::TextureUsage::Managed, 1, /*lockable=*/true);
}

// The draws of `kind` the effect of `description` makes, masked by `mask`, over a layer showing
// `picture` at `position` on a recording device of width x height: the scissor of each, and the one
// left set afterwards.
struct RecordedPasses {
    std::vector<std::optional<gfx::PixelRect>> scissors;
    std::optional<gfx::PixelRect> scissorAfter;
};
inline RecordedPasses recordPasses(const DS_FX_Constructor& description, const gfx::Image& mask,
                                   const gfx::Image& picture, int width, int height, int position,
                                   gfx::RecordedCall::Kind kind, double clock = 0.0) {
    gfx::RecordingDevice recorder(width, height);
    TestLayer recorded(recorder, picture);
    recorded.layer.SetPicturePosition(position);
    recorded.resources->GetGuidTexture(description.maskGuid) = readableMask(recorder, mask);
    std::vector<DS_SafePtr<DS_ABObj>> objects{
        description.CreateRuntimeObject(recorded.layer.ObjectContextForPicture())};
    if (clock > 0) objects[0]->Update(clock);
    recorder.clearCalls();
    recorded.layer.DrawObjects(0, objects);
    RecordedPasses passes;
    for (const auto* draw : recorder.callsOf(kind)) passes.scissors.push_back(draw->state.scissor);
    passes.scissorAfter = recorder.scissor();
    return passes;
}

// One frame of the layer's picture and `objects`, with a link of the effect chain for each object
// that asks for a scene copy, as the slide draws it.
inline gfx::Image renderWithObjects(gfx::Device& device, DS_2D_Light& layer,
                                    const std::vector<DS_SafePtr<DS_ABObj>>& objects) {
    int copies = 0;
    for (const auto& object : objects) copies += object->NeedsSceneCopy() ? 1 : 0;
    return renderFrame(device, 0xFF000000, [&](gfx::Device&) {
        if (copies > 0) layer.BeginTargets();
        layer.DrawBackground(false);
        layer.DrawObjects(copies, objects);
        layer.Finish(false);
    });
}

// A layer showing `picture` stretched over a headless back buffer of the picture's size.
struct EffectFrames {
    explicit EffectFrames(const gfx::Image& picture) : EffectFrames(picture, picture.width, picture.height) {}
    // The same on a back buffer of width x height, the picture placed by `position`.
    EffectFrames(const gfx::Image& picture, int width, int height, int position = kPictureStretched)
        : device(makeHeadlessDevice(width, height)), t(*device, picture), resources(t.resources.get()) {
        t.layer.SetPicturePosition(position);
        t.layer.Update(0);
    }
    // A frame of the picture with `objects` drawn over it.
    gfx::Image draw(const std::vector<DS_SafePtr<DS_ABObj>>& objects) {
        return renderWithObjects(*device, t.layer, objects);
    }
    // The layer's context, with masks and pictures from `resources`.
    ObjectContext context() const {
        ObjectContext context = t.layer.ObjectContextForPicture();
        context.resources = resources;
        return context;
    }
    // The runtime object of `description` on this layer, with `mask` when there is one.
    std::vector<DS_SafePtr<DS_ABObj>> create(const DS_FX_Constructor& description,
                                             const std::shared_ptr<gfx::Texture>& mask) {
        if (mask) resources->GetGuidTexture(description.maskGuid) = mask;
        return {description.CreateRuntimeObject(context())};
    }
    // Frames of the effect `make` gives, masked by `mask` and its clock run to `clock`, with its
    // passes bounded to the masked area [0] and over its whole area [1].
    std::array<gfx::Image, 2> boundedAndWhole(const std::function<std::unique_ptr<DS_FX_Constructor>()>& make,
                                              const gfx::Image& mask, double clock = 0.0) {
        std::array<gfx::Image, 2> frames;
        for (bool bounded : {true, false}) {
            auto description = make();
            const auto objects = create(*description, readableMask(*device, mask));
            auto& fx = static_cast<DS_BrushObj&>(*objects[0]).Effect();
            fx.boundedPasses = bounded;
            EXPECT_TRUE(fx.MaskedArea().has_value()) << "the mask bounds the passes";
            for (double time = 0.1; time < clock + 0.05; time += 0.1) objects[0]->Update(time);
            frames[bounded ? 0 : 1] = draw(objects);
        }
        return frames;
    }
    std::unique_ptr<gfx::Device> device;
    TestLayer t;
    // Where the effects find their masks: the layer's own resources unless a test gives others.
    DS_DocResManager* resources;
};

// An effect of a render table: made with the left-half mask, or keeping to the left half by its
// region, and drawn over the picture or as a link of the scene chain.
struct MaskedRenderCase {
    std::string name;
    std::function<std::unique_ptr<DS_FX_Constructor>()> make;
    bool animates = false;             // a later frame differs inside
    std::vector<int> wholeScene{0, 1}; // the whole-scene settings to draw it with
    bool masked = true;                // false: its region keeps it to the left half
};

// What the frames of a render table must show.
struct MaskedRenderCheck {
    std::string savedAs;  // name prefix of frames saved on failure or with CORVANNE_SAVE_EFFECT_FRAMES=1
    Rect inside, outside; // clear of the mask's filtered edge
    int changedInside;    // pixels each frame changes inside, at least
    double clockStep;     // the clock runs in these steps...
    double firstFrame;    // ...to the first frame
    double secondFrame;   // and, for effects that animate, to the second
    int movedInside;      // pixels inside that differ between the two frames, at least
};

// Each case changes the picture inside the left half and leaves the rest alone; those that animate
// go on changing with the clock.
inline void expectChangesOnlyInsideTheMask(EffectFrames& f, const std::shared_ptr<gfx::Texture>& mask,
                                           const MaskedRenderCheck& check, const std::vector<MaskedRenderCase>& cases) {
    const gfx::Image reference = f.draw({});
    ASSERT_TRUE(mask);
    for (const MaskedRenderCase& c : cases) {
        for (int wholeScene : c.wholeScene) {
            SCOPED_TRACE(::testing::Message() << c.name << (wholeScene ? " (whole scene)" : " (over the picture)"));
            auto description = c.make();
            description->wholeScene.SetIfChanged(wholeScene);
            const auto objects = f.create(*description, c.masked ? mask : nullptr);
            ASSERT_TRUE(static_cast<DS_BrushObj&>(*objects[0]).Effect().HasEffect()) << f.device->lastError();
            std::vector<gfx::Image> frames;
            double time = 0.0;
            for (double end : {check.firstFrame, check.secondFrame}) {
                if (!frames.empty() && !c.animates) break;
                while (time < end - check.clockStep / 4) objects[0]->Update(time += check.clockStep);
                EXPECT_EQ(objects[0]->NeedsSceneCopy(), wholeScene != 0);
                const gfx::Image& frame = frames.emplace_back(f.draw(objects));
                EXPECT_GT(countChangedPixels(reference, frame, check.inside), check.changedInside)
                    << "the effect shows inside its mask";
                EXPECT_EQ(countChangedPixels(reference, frame, check.outside), 0) << "nothing changes outside the mask";
            }
            if (c.animates) {
                EXPECT_GT(countChangedPixels(frames[0], frames[1], check.inside), check.movedInside)
                    << "the clock moves it";
            }
            const bool failed = ::testing::Test::HasFailure();
            if (failed || std::getenv("CORVANNE_SAVE_EFFECT_FRAMES"))
                for (std::size_t i = 0; i < frames.size(); ++i)
                    saveImage(frames[i], check.savedAs + c.name + std::to_string(wholeScene) + "-" + std::to_string(i));
            if (failed) return;
        }
    }
}

} // namespace corvanne::testing
