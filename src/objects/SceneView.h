#pragma once
// The transforms every drawing service reads: how picture space lands on the layer area (the
// picture position: stretched, fit or fill), the camera's pan and zoom, the per-monitor screen
// transform, and where the real picture lies on the back buffer. Each layer owns one and keeps it
// up to date; objects read it through the layer they are drawn by.

#include <array>
#include <memory>
#include <optional>

#include "gfx/Device.h"
#include "gfx/Math.h"
#include "gfx/Types.h"
#include "objects/LayerMetrics.h"

namespace corvanne {

enum PicturePosition : int {
    kPictureStretched = 0,
    kPictureFit = 1,
    kPictureFill = 2,
    kPictureTarget = 3, // drawing into the render targets: stretched
};

// Where a picture of w x h lands on an area of W x H, in layer units. Unknown modes fit.
struct PictureRect {
    float left = 0, top = 0, width = 0, height = 0;
    float right() const { return left + width; }
    float bottom() const { return top + height; }
};
PictureRect MapPicture(int mode, float areaWidth, float areaHeight, float pictureWidth, float pictureHeight);

// Where the real picture lies on the layer area, the back buffer and the current monitor.
struct ScreenMapping {
    gfx::Matrix4 placement;
    gfx::Matrix4 position;
    gfx::Matrix4 world;
    gfx::Matrix4 view = gfx::Matrix4::lookAtLH({0, 0, -1}, {0, 0, 0}, {0, 1, 0});
    gfx::Matrix4 projection;
    float inverseScaleX = 1, inverseScaleY = 1; // 1 / sx, 1 / sy of `position`
    float offsetX = 0, offsetY = 0;             // ox, oy of `position`
    float monitorScale = 1;
    float monitorOffsetY = 0, monitorOffsetX = 0;
    gfx::Matrix4 base;
    gfx::Matrix4 monitor;
    int mode = kPictureFit;
    int pictureWidth = 0, pictureHeight = 0;
    float scaleX = 1, scaleY = 1;                             // whole area over the fit rectangle, per axis
    float pixelRatio = 1;                                     // picture pixels per layer pixel
    int fitLeft = 0, fitTop = 0, fitRight = 0, fitBottom = 0; // layer units, truncated

    // `backBuffer*` is the device's back-buffer size; `device` (may be null) gets world, view
    // and projection.
    void Recompute(int pictureW, int pictureH, int layerW, int layerH, int mappingMode, bool locked, int backBufferW,
                   int backBufferH, gfx::Device* device);
    // The current monitor: scale s about the picture's centre after a shift of (x, y) pictures.
    void SetMonitor(float s, float x, float y);
    // monitor x base x position without translation: the scaling (s * sx, s * sy, 1).
    gfx::Matrix4 ScreenScale() const;
    // A back-buffer pixel as a point of the picture.
    gfx::Vector3 ScreenToPicture(const LayerMetrics& metrics, gfx::Vector3 point) const;
};

// A rectangle on a target in pixels (origin at its top-left corner, y down), not rounded.
struct TargetExtent {
    float left = 0, top = 0, right = 0, bottom = 0;
};

// The whole pixels that `extent` grown by `padding` touches, clipped to a target of width x height;
// empty when none.
gfx::PixelRect CoveringPixels(const TargetExtent& extent, float padding, int width, int height);
// The pixels whose centres lie in `extent` (those a rectangle drawn there rasterises), clipped to a
// target of width x height; empty when none.
gfx::PixelRect CentredPixels(const TargetExtent& extent, int width, int height);

struct SceneView {
    gfx::Matrix4 projection;
    gfx::Matrix4 view;
    gfx::Matrix4 inverseView;
    gfx::Matrix4 screenTransform;
    gfx::Matrix4 inverseScreenTransform;
    gfx::Matrix4 camera;
    gfx::Matrix4 parallax;
    gfx::Vector3 cameraOffset;
    float viewWidth = 1, viewHeight = 1;       // the effective picture size the mapping uses
    float pictureWidth = 1, pictureHeight = 1; // the real picture size
    int layerWidth = 0, layerHeight = 0;
    bool cameraActive = false;
    int mappingMode = kPictureFit;
    // Top, left, bottom and right bands around the effective picture, in picture space.
    std::array<std::array<gfx::VertexPosTex, 4>, 4> borderBands{};
    std::shared_ptr<gfx::Texture> borderTexture;
    ScreenMapping screenMapping;

    // An object's matrix combined with the camera, parallax or screen transform as the mapping
    // mode and the camera require.
    gfx::Matrix4 World(const gfx::Matrix4& objectMatrix) const;
    // Where the layer-space rectangle (left, top)-(right, bottom) drawn with `objectMatrix` lands on
    // a target of width x height; none when that cannot be told (a corner at or behind the eye).
    std::optional<TargetExtent> ExtentOnTarget(const gfx::Matrix4& objectMatrix, float left, float top, float right,
                                               float bottom, int width, int height) const;
    // Loads projection, view and World(objectMatrix) into the device.
    void Apply(gfx::Device& device, const gfx::Matrix4& objectMatrix) const;
    // Translation by (x * view width, y * view height) then scaling s about the view's centre.
    void SetScreenTransform(float s, float x, float y);
};

} // namespace corvanne
