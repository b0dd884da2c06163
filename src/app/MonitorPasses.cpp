#include "app/MonitorPasses.h"

#include "gfx/Device.h"
#include "scene/DS_2D_Light.h"
#include "scene/DS_SlideContainer.h"
#include "scene/DS_SlideShow_Light.h"

namespace corvanne {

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
