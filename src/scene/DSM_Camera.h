#pragma once
// The layer's camera: pans (and in path mode zooms) over the picture on a clock of its own.
// Mode 0 keeps still, mode 1 pans to random points with half-second pauses between some moves,
// mode 2 travels a path of camera points back and forth. Moves ease in and out with a cosine.

#include <cstddef>
#include <cstdint>

#include "document/Record.h"
#include "gfx/Math.h"
#include "params/MediaParam.h"
#include "params/Path.h"
#include "params/Rates.h"
#include "resources/FileLink.h"

namespace corvanne {

class DSM_Camera : public DS_IOF_Item {
public:
    CORVANNE_RECORD(DSM_Camera, 3)

    enum Mode : std::int32_t { kStatic = 0, kRandomPan = 1, kPath = 2 };

    DSM_Camera() = default;
    DSM_Camera(const DSM_Camera&) = delete;
    DSM_Camera& operator=(const DSM_Camera&) = delete;

    void transfer(Archive& ar, int version) override;

    bool Enabled() const { return enabled.Get() == 1; }
    // The random pan's magnification k; a stored zoom of 0 counts as 1.
    float ZoomFactor() const;
    // Back to the picture's centre (or the path's first point), no move under way.
    void Reset();
    // Advances the camera clock to the scene time and the current move with it. False when the
    // camera does not move (mode 0 or disabled).
    bool Update(double sceneTime);

    MediaParamT<std::int32_t> mode{kStatic};
    UINTSclaleTo<float> zoom{0.01f, 0.0f, 120};
    MediaSpeedParam speed{0.02f, 0.0f, 50};
    MediaParamTB<std::int32_t> enabled{0};
    DS_ImageFileLink borderImage{6, u"common_res.dll"};
    MediaParamT<std::uint32_t> canvasWidth{0u};
    MediaParamT<std::uint32_t> canvasHeight{0u};
    SmartPath<CameraChain> path;

    // The current move, in picture space and camera-clock seconds.
    gfx::Vector3 from, to;
    float zoomFrom = 1, zoomTo = 1;
    double moveStart = 0, moveEnd = 0;
    std::uint32_t pictureWidth = 0, pictureHeight = 0;
    std::size_t cursor = 0;
    bool forward = true;

    // Results of the last Update.
    gfx::Vector3 position;
    float currentZoom = 1;

private:
    bool pathUsable() const { return path.Count() >= 2; }
    void nextMove(double clock);
    gfx::Vector3 pointPosition(std::size_t index) const;
};

} // namespace corvanne
