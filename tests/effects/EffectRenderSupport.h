#pragma once
// Headless frames of a layer with screen effects, for the effect render tests.

#include <cstddef>
#include <memory>
#include <vector>

#include "effects/ScreenEffect.h"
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
    explicit EffectFrames(const gfx::Image& picture)
        : device(makeHeadlessDevice(picture.width, picture.height)), t(*device, picture) {
        t.layer.SetPicturePosition(kPictureStretched);
        t.layer.Update(0);
    }
    // A frame of the picture with `objects` drawn over it.
    gfx::Image draw(const std::vector<DS_SafePtr<DS_ABObj>>& objects) {
        return renderWithObjects(*device, t.layer, objects);
    }
    // The runtime object of `description` on this layer with `mask`, its clock run to 1 s.
    std::vector<DS_SafePtr<DS_ABObj>> place(const DS_FX_Constructor& description,
                                            const std::shared_ptr<gfx::Texture>& mask) {
        t.resources->GetGuidTexture(description.maskGuid) = mask;
        std::vector<DS_SafePtr<DS_ABObj>> objects{description.CreateRuntimeObject(t.layer.ObjectContextForPicture())};
        for (double time = 0.2; time < 1.05; time += 0.2) objects[0]->Update(time);
        return objects;
    }
    std::unique_ptr<gfx::Device> device;
    TestLayer t;
};

} // namespace corvanne::testing
