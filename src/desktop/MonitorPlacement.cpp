/*
 * Computes one screen transform per monitor so that the picture is fitted or filled to each
 * monitor of a multi-monitor desktop rather than to the whole desktop. The vector-returning
 * overload forwards to the one that writes into a caller's vector, and the caller can reuse that
 * vector every frame. Each transform gets a scale, a horizontal offset in picture widths, a clip
 * flag for fit mode and the area of the back buffer the monitor's pass may draw into.
 */
#include "desktop/MonitorPlacement.h"

namespace corvanne::desktop {

std::vector<MonitorTransform> PlaceMonitors(std::span<const PixelRect> monitors, PixelRect desktop, float pictureAspect,
                                            int picturePosition, float backBufferScale) {
    std::vector<MonitorTransform> result;
    PlaceMonitors(monitors, desktop, pictureAspect, picturePosition, backBufferScale, result);
    return result;
}

void PlaceMonitors(std::span<const PixelRect> monitors, PixelRect desktop, float pictureAspect, int picturePosition,
                   float backBufferScale, std::vector<MonitorTransform>& result) {
    result.clear();
    // An empty result tells the caller to draw once with the identity transform. A single monitor
    // or stretch mode gives that, and so does any position value other than fit or fill.
    if (monitors.size() < 2 || picturePosition == static_cast<int>(PicturePosition::Stretch)) return;
    if (picturePosition != static_cast<int>(PicturePosition::Fit) &&
        picturePosition != static_cast<int>(PicturePosition::Fill))
        return;
    // The negated comparisons reject NaN as well as zero and negative values, because every
    // comparison with NaN is false.
    if (desktop.width <= 0 || desktop.height <= 0 || !(pictureAspect > 0.0f) || !(backBufferScale > 0.0f)) return;

    const float W = static_cast<float>(desktop.width);
    const float H = static_cast<float>(desktop.height);
    const float a = pictureAspect;
    // Integer division, so an odd width rounds the centre down: a desktop at x 0 and 3841 wide has
    // its centre at 1920.
    const int desktopCentre = desktop.x + desktop.width / 2;
    result.reserve(monitors.size());
    for (const PixelRect& monitor : monitors) {
        MonitorTransform t;
        if (monitor.width <= 0 || monitor.height <= 0) {
            // A monitor without area shows nothing; keep the list aligned with the monitors.
            t.scale = 0.0f;
            result.push_back(t);
            continue;
        }
        const float mw = static_cast<float>(monitor.width);
        const float mh = static_cast<float>(monitor.height);
        const float m = mw / mh;
        // dx is the signed distance from the desktop's centre to this monitor's centre. With two
        // 1920x1080 monitors on a 3840x1080 desktop, the left one gets 960 - 1920 = -960.
        const float dx = static_cast<float>(monitor.x + monitor.width / 2 - desktopCentre);
        const float left = static_cast<float>(monitor.x - desktop.x);
        const float top = static_cast<float>(monitor.y - desktop.y);

        if (picturePosition == static_cast<int>(PicturePosition::Fill)) {
            // With a = 2.0 and m = 1920/1080 ≈ 1.778 on that desktop, fill gives scale (2/1.778) *
            // 1920/3840 ≈ 0.5625 and offsetX -0.5 * (1.778/2) ≈ -0.444.
            t.scale = a > m ? (a / m) * mw / W : mw / W;
            // The offset is scaled with the picture, so a picture wider than the monitor needs it
            // reduced by m / a as fit does; dx / mw alone would push the picture off its monitor.
            t.offsetX = a > m ? (dx / mw) * (m / a) : dx / mw;
            t.kept = {left, top, left + mw, top + mh};
        } else {
            t.clipped = true;
            if (a > m) {
                // The picture is wider than the monitor, so its width is matched to the monitor
                // and bands stay above and below. With a = 2.0 and H = 1080, scale = 1920 / 2160 ≈
                // 0.889 and band = (1080 - 960) / 2 = 60, so the kept rows are 60 to 1020.
                t.scale = mw / (a * H);
                t.offsetX = dx / mw;
                t.clipVertical = true;
                const float band = (mh - mw / a) / 2.0f;
                t.kept = {left, top + band, left + mw, top + mh - band};
            } else {
                // The picture is narrower or equal, so its height is matched and the bands go left
                // and right. When a equals m, band is 0 and the whole monitor is kept.
                t.scale = mh / H;
                t.offsetX = (dx / mw) * (m / a);
                const float band = (mw - a * mh) / 2.0f;
                t.kept = {left + band, top, left + mw - band, top + mh};
            }
        }
        // Monitor coordinates are desktop pixels relative to the desktop's origin; this scaling
        // converts the kept area to back-buffer pixels.
        t.kept.left *= backBufferScale;
        t.kept.top *= backBufferScale;
        t.kept.right *= backBufferScale;
        t.kept.bottom *= backBufferScale;
        result.push_back(t);
    }
}

} // namespace corvanne::desktop
