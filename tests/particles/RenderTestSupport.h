#pragma once
// Shared helpers of the particle render tests: a grey-picture scene played frame by frame on a real
// device.

#include <utility>
#include <vector>

#include "scene/DS_2D_Light.h"
#include "scene/DS_SlideContainer.h"
#include "scene/DS_SlideShow_Light.h"
#include "scene/Document.h"
#include "support/DocumentBuilders.h"
#include "support/GfxTesting.h"

namespace corvanne::testing {

constexpr gfx::Color kPictureGrey = gfx::argb(255, 100, 100, 100);

// The pictures of a render test's scene: a 64 x 64 grey one ("grey.png", 1) for the layer and a
// white 8 x 8 one ("white.png", 2) for the objects to draw with.
inline Json greyPictureResources() {
    return {{"imageFiles",
             {pictureEntryJson("grey.png", 1, solidImage(64, 64, kPictureGrey)),
              pictureEntryJson("white.png", 2, solidImage(8, 8, 0xFFFFFFFF))}}};
}

// A document of one slide showing `objects` over the grey picture.
inline std::vector<std::uint8_t> greyPictureScene(Json objects, const Json& resources = greyPictureResources()) {
    const Json layer = recordJson("DS_2D_Light", 3, {{"background", {{"name", "grey.png"}, {"number", 1}}}});
    return documentBytes(documentJson({slideJson({{"layer", layer}, {"objects", std::move(objects)}})}, resources));
}

// The times 0, 0.05, ... up to `until`.
inline std::vector<double> timesUntil(double until) {
    std::vector<double> times;
    for (double t = 0.0; t <= until + 1e-9; t += 0.05) times.push_back(t);
    return times;
}

// Renders `root` at each of `times` on a black frame; the last frame.
inline gfx::Image renderFrames(gfx::Device& device, DS_SlideShow_Light& root, const std::vector<double>& times) {
    gfx::Image frame;
    for (double t : times)
        frame = renderFrame(device, gfx::argb(255, 0, 0, 0), [&](gfx::Device&) {
            root.Update(t);
            root.Current()->Layer().SetScreenTransform(1, 0, 0);
            root.Render(false);
        });
    return frame;
}

// Loads the document `bytes`, its picture stretched, and renders it at each of `times`.
inline gfx::Image playScene(gfx::Device& device, const std::vector<std::uint8_t>& bytes,
                            const std::vector<double>& times) {
    auto document = LoadScene(bytes, &device);
    document.root->SetPicturePosition(0);
    return renderFrames(device, *document.root, times);
}

} // namespace corvanne::testing
