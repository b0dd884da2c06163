/*
 * Turns picture positions into matrices and pixel rectangles. MapPicture places a picture by mode;
 * ScreenMapping::Recompute derives the fit rectangle, pixel ratio, projection, placement and a
 * centre-keeping position scale, and SetMonitor adds the monitor step, reading the picture size
 * Recompute stored. SceneView joins object matrices with camera, parallax and screen transform and
 * projects rectangles onto targets, which CoveringPixels and CentredPixels round to clipped
 * pixels.
 */
#include "objects/SceneView.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvanne {
namespace {

using gfx::Matrix4;

constexpr float kNear = -5000.0f;
constexpr float kFar = 5000.0f;

Matrix4 layerProjection(float width, float height) {
    // Height as bottom and 0 as top make layer y grow downward, like pixel rows.
    return Matrix4::orthoOffCenterLH(0.0f, width, height, 0.0f, kNear, kFar);
}

// Scaling by (sx, sy, 1) about (cx, cy).
Matrix4 scalingAbout(float sx, float sy, float cx, float cy) {
    // Row vectors compose left to right: points move to the origin, scale, and move back, so (cx,
    // cy) stays put.
    return Matrix4::translation(-cx, -cy, 0) * Matrix4::scaling(sx, sy, 1) * Matrix4::translation(cx, cy, 0);
}

} // namespace

PictureRect MapPicture(int mode, float areaW, float areaH, float picW, float picH) {
    const PictureRect whole{0, 0, areaW, areaH};
    // Degenerate sizes return the whole area before anything divides by them.
    if (mode == kPictureStretched || mode == kPictureTarget || picW <= 0 || picH <= 0 || areaW <= 0 || areaH <= 0)
        return whole;
    const float r = picH / picW;
    const bool areaFlatter = areaH / areaW < r;
    // Fit keeps the whole picture inside; fill covers the area and cuts the picture.
    const bool asTall = mode == kPictureFill ? !areaFlatter : areaFlatter;
    // Example: 800 x 600 on 1920 x 1080 gives r = 0.75 and a flatter area; fit yields {240, 0,
    // 1440, 1080}, fill {0, -180, 1920, 1440}. Unknown modes take the fit branch.
    if (asTall) {
        const float w = areaH / r;
        return {(areaW - w) / 2, 0, w, areaH};
    }
    const float h = areaW * r;
    return {0, (areaH - h) / 2, areaW, h};
}

void ScreenMapping::Recompute(int pictureW, int pictureH, int layerW, int layerH, int mappingMode, bool locked,
                              int backBufferW, int backBufferH, gfx::Device* device) {
    mode = mappingMode;
    pictureWidth = pictureW;
    pictureHeight = pictureH;
    const float pw = static_cast<float>(std::max(pictureW, 1));
    const float ph = static_cast<float>(std::max(pictureH, 1));
    const float W = static_cast<float>(std::max(layerW, 1));
    const float H = static_cast<float>(std::max(layerH, 1));

    const PictureRect fit = MapPicture(kPictureFit, W, H, pw, ph);
    fitLeft = static_cast<int>(fit.left);
    fitTop = static_cast<int>(fit.top);
    fitRight = static_cast<int>(fit.right());
    fitBottom = static_cast<int>(fit.bottom());
    // The axis the fit spans fully sets the ratio: in the example the fit is 1440 wide, not 1920,
    // so the ratio is 600 / 1080.
    pixelRatio = fit.width == W ? pw / W : ph / H;

    float left = fit.left, top = fit.top, right = fit.right(), bottom = fit.bottom();
    float Wx = W, Hx = H;
    // Unless locked, the fit edges move to back-buffer pixels; placement divides that scaling back
    // out.
    if (!locked && backBufferW > 0 && backBufferH > 0) {
        Wx = static_cast<float>(backBufferW);
        Hx = static_cast<float>(backBufferH);
        left *= Wx / W;
        right *= Wx / W;
        top *= Hx / H;
        bottom *= Hx / H;
    }
    projection = layerProjection(W, H);
    const float rw = right - left;
    const float rh = bottom - top;
    scaleX = Wx / rw;
    scaleY = Hx / rh;
    // Picture pixels scale by 1 / pixelRatio onto the fit rectangle: 800 x 600 becomes 1440 x 1080
    // at x = 240.
    placement =
        Matrix4::scaling(1 / pixelRatio, 1 / pixelRatio, 1) * Matrix4::translation(left * W / Wx, top * H / Hx, 0);
    if (device) {
        device->setTransform(gfx::TransformKind::World, world);
        device->setTransform(gfx::TransformKind::View, view);
        device->setTransform(gfx::TransformKind::Projection, projection);
    }

    float sx = 1, sy = 1;
    // With a centred fit, 2 * left + rw is the whole width, so sx is area over fit, 4/3 in the
    // example; fill takes one scale from the axis with margins so the picture covers the area.
    if (mode == kPictureStretched || mode == kPictureTarget) {
        sx = (2 * left + rw) / rw;
        sy = (2 * top + rh) / rh;
    } else if (mode == kPictureFill) {
        sx = sy = left != 0 ? (2 * left + rw) / rw : (2 * top + rh) / rh;
    }
    // The pre-scale shift that keeps the picture's centre fixed: pw 800 and sx 4/3 give -100, and
    // x = 400 maps to (400 - 100) * 4/3 = 400.
    offsetX = (1 - sx) * pw / (2 * sx);
    offsetY = (1 - sy) * ph / (2 * sy);
    inverseScaleX = 1 / sx;
    inverseScaleY = 1 / sy;
    position = Matrix4::translation(offsetX, offsetY, 0) * Matrix4::scaling(sx, sy, 1);
}

void ScreenMapping::SetMonitor(float s, float x, float y) {
    if (!(s > 0)) s = 1; // a zero or negative scale has no inverse
    const float pw = static_cast<float>(pictureWidth);
    const float ph = static_cast<float>(pictureHeight);
    monitorScale = s;
    // The same centre-keeping offset as in Recompute plus a shift of x picture widths.
    monitorOffsetX = (1 - s) * pw / (2 * s) + x * pw;
    monitorOffsetY = (1 - s) * ph / (2 * s) + y * ph;
    monitor = Matrix4::translation(monitorOffsetX, monitorOffsetY, 0) * Matrix4::scaling(s, s, 1);
}

Matrix4 ScreenMapping::ScreenScale() const {
    Matrix4 m = monitor * base * position;
    // Row 3 holds the translation; clearing its x and y keeps only the combined scaling.
    m.m[3][0] = 0;
    m.m[3][1] = 0;
    return m;
}

gfx::Vector3 ScreenMapping::ScreenToPicture(const LayerMetrics& metrics, gfx::Vector3 p) const {
    const float spanX = metrics.fitRight - metrics.fitLeft;
    const float spanY = metrics.fitBottom - metrics.fitTop;
    // The back-buffer point is scaled across the fit rectangle into picture pixels; a zero span
    // gives 0 instead of dividing.
    const float fx = spanX != 0 ? static_cast<float>(metrics.pictureWidth) * (p.x - metrics.fitLeft) / spanX : 0.0f;
    const float fy = spanY != 0 ? static_cast<float>(metrics.pictureHeight) * (p.y - metrics.fitTop) / spanY : 0.0f;
    const float s = monitorScale;
    // Forward, p becomes ((p + monitorOffset) * s + offset) * sx; this undoes both steps and
    // leaves z unchanged.
    return {fx * inverseScaleX / s - (offsetX / s + monitorOffsetX),
            fy * inverseScaleY / s - (offsetY / s + monitorOffsetY), p.z};
}

Matrix4 SceneView::World(const Matrix4& objectMatrix) const {
    // Target mode draws into the render targets, so the object matrix stands alone.
    if (mappingMode == kPictureTarget) return objectMatrix;
    // The screen transform places the view on the current monitor, wherever the camera looks.
    if (cameraActive) return objectMatrix * camera * parallax * screenTransform;
    return objectMatrix * screenTransform;
}

std::optional<TargetExtent> SceneView::ExtentOnTarget(const Matrix4& objectMatrix, float left, float top, float right,
                                                      float bottom, int width, int height) const {
    const Matrix4 toClip = World(objectMatrix) * view * projection;
    TargetExtent extent{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                        std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
    for (const gfx::Vector3 corner : {gfx::Vector3{left, top, 0}, gfx::Vector3{right, top, 0},
                                      gfx::Vector3{left, bottom, 0}, gfx::Vector3{right, bottom, 0}}) {
        const gfx::Vector4 clip = gfx::transform(corner, toClip);
        // A corner at or behind the eye has no place on the target.
        if (!(clip.w > 0)) return std::nullopt;
        // Clip x and y run -1..1 across the target, y up; pixels count y down from the top row.
        const float x = (clip.x / clip.w + 1.0f) * 0.5f * static_cast<float>(width);
        // Clip y 1 lands on row 0 and -1 on row height.
        const float y = (1.0f - clip.y / clip.w) * 0.5f * static_cast<float>(height);
        if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
        extent.left = std::min(extent.left, x);
        extent.right = std::max(extent.right, x);
        extent.top = std::min(extent.top, y);
        extent.bottom = std::max(extent.bottom, y);
    }
    return extent;
}

gfx::PixelRect CoveringPixels(const TargetExtent& extent, float padding, int width, int height) {
    // Clamped as floats first: far-off extents would overflow an int.
    const auto clampTo = [](float v, int limit) {
        return static_cast<int>(std::clamp(v, 0.0f, static_cast<float>(limit)));
    };
    // Example: left 10.2, right 20.7 and padding 1 give columns 9 up to 22, a width of 13.
    const int left = clampTo(std::floor(extent.left - padding), width);
    const int right = clampTo(std::ceil(extent.right + padding), width);
    const int top = clampTo(std::floor(extent.top - padding), height);
    const int bottom = clampTo(std::ceil(extent.bottom + padding), height);
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

// Example: left 10.4 and right 20.5 give pixels 10..19; pixel 20's centre lies on the edge and is
// left out.
gfx::PixelRect CentredPixels(const TargetExtent& extent, int width, int height) {
    // Pixel i's centre is i + 0.5: the first pixel at or right of an edge e is ceil(e - 0.5).
    return CoveringPixels({std::ceil(extent.left - 0.5f), std::ceil(extent.top - 0.5f), std::ceil(extent.right - 0.5f),
                           std::ceil(extent.bottom - 0.5f)},
                          0.0f, width, height);
}

void SceneView::Apply(gfx::Device& device, const Matrix4& objectMatrix) const {
    device.setTransform(gfx::TransformKind::Projection, projection);
    device.setTransform(gfx::TransformKind::View, view);
    device.setTransform(gfx::TransformKind::World, World(objectMatrix));
}

void SceneView::SetScreenTransform(float s, float x, float y) {
    // With row vectors the shift by x and y view sizes comes first, then scaling s about the
    // view's centre.
    screenTransform =
        Matrix4::translation(x * viewWidth, y * viewHeight, 0) * scalingAbout(s, s, viewWidth / 2, viewHeight / 2);
    // A zero scale makes the matrix singular; identity then stands in for its inverse.
    if (!screenTransform.inverse(inverseScreenTransform)) inverseScreenTransform = Matrix4::identity();
    screenMapping.SetMonitor(s, x, y);
}

} // namespace corvanne
