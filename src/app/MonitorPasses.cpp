#include "app/MonitorPasses.h"

#include <algorithm>
#include <cmath>

#include "gfx/Device.h"
#include "scene/DS_2D_Light.h"
#include "scene/DS_SlideContainer.h"
#include "scene/DS_SlideShow_Light.h"

namespace corvanne {
namespace {

// The pixels whose centres lie in `area`: the ones the clip planes along its edges let through.
gfx::PixelRect centredPixels(const desktop::KeptArea& area, int width, int height) {
    const auto edge = [](float e, int limit) {
        return static_cast<int>(std::clamp(std::ceil(e - 0.5f), 0.0f, static_cast<float>(limit)));
    };
    const int left = edge(area.left, width);
    const int right = edge(area.right, width);
    const int top = edge(area.top, height);
    const int bottom = edge(area.bottom, height);
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

} // namespace

void RenderOnMonitors(gfx::Device& device, DS_SlideShow_Light& root,
                      std::span<const desktop::MonitorTransform> transforms) {
    DS_SlideContainer* slide = root.Current();
    if (!slide) return;
    if (transforms.empty()) {
        slide->Layer().SetScreenTransform(1.0f, 0.0f, 0.0f);
        root.Render(false);
        return;
    }
    for (const desktop::MonitorTransform& t : transforms) {
        if (t.scale <= 0.0f) continue;
        // Each pass keeps to its monitor: layers clear the whole target and the fade covers it
        // (neither heeds the clip planes), and a filled picture reaches over the neighbours.
        const gfx::PixelRect area = centredPixels(t.kept, device.backBufferWidth(), device.backBufferHeight());
        if (area.empty()) continue;
        const gfx::ScopedScissor onMonitor(device, area);
        if (t.clipped) {
            const desktop::KeptArea& k = t.kept;
            if (t.clipVertical) {
                device.setClipPlane(0, {0.0f, 1.0f, 0.0f, -k.top});
                device.setClipPlane(1, {0.0f, -1.0f, 0.0f, k.bottom});
            } else {
                device.setClipPlane(0, {1.0f, 0.0f, 0.0f, -k.left});
                device.setClipPlane(1, {-1.0f, 0.0f, 0.0f, k.right});
            }
            device.setClipPlaneEnabled(0, true);
            device.setClipPlaneEnabled(1, true);
        }
        slide->Layer().SetScreenTransform(t.scale, t.offsetX, 0.0f);
        root.Render(true);
        device.setClipPlaneEnabled(0, false);
        device.setClipPlaneEnabled(1, false);
    }
}

} // namespace corvanne
