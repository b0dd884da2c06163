/*
 * Moves the layer camera and stores its settings. Update advances the speed parameter's clock.
 * Once that clock reaches moveEnd, nextMove starts a new move from the last target, and the
 * position is eased along it, as is the zoom on a usable path. Reset reads pictureWidth and
 * pictureHeight, so callers set them first.
 */
#include "scene/DSM_Camera.h"

#include <cmath>
#include <numbers>

#include "params/ParamIO.h"
#include "params/Random.h"

namespace corvanne {
namespace {
constexpr double kPause = 0.5;
constexpr float kMoveMin = 5.0f, kMoveMax = 7.0f;
} // namespace

void DSM_Camera::transfer(Archive& ar, int version) {
    if (version > 2) {
        field(ar, "mode", mode);
        field(ar, "canvasWidth", canvasWidth);
        field(ar, "canvasHeight", canvasHeight);
        field(ar, "path", path);
    } else {
        // Older cameras only knew moving or not.
        std::uint32_t moving = mode.Get() != kStatic ? 1 : 0;
        ar.io("moving", moving);
        // Only a reader applies the flag. A writer stores 1 for path cameras too, so they read
        // back as random pans.
        if (ar.reading()) mode.SetIfChanged(moving != 0 ? kRandomPan : kStatic);
    }
    field(ar, "zoom", zoom);
    field(ar, "speed", speed);
    if (version > 1) field(ar, "borderImage", borderImage);
}

float DSM_Camera::ZoomFactor() const {
    const float k = zoom.Scaled();
    return k > 0 && std::isfinite(k) ? k : 1.0f;
}

gfx::Vector3 DSM_Camera::pointPosition(std::size_t index) const {
    const Vec3& p = path.At(index).Get();
    return {p.x, p.y, p.z};
}

void DSM_Camera::Reset() {
    from = to = {pictureWidth / 2.0f, pictureHeight / 2.0f, 0};
    moveStart = moveEnd = 0;
    zoomFrom = zoomTo = 1;
    cursor = 0;
    forward = true;
    if (mode.Get() == kPath && path.Count() > 0) from = to = pointPosition(0);
    position = to;
    currentZoom = 1;
}

void DSM_Camera::nextMove(double clock) {
    from = to;
    moveStart = clock;
    zoomFrom = zoomTo;
    if (mode.Get() == kRandomPan) {
        if (RandomNext() % 2 == 0) {
            moveEnd = moveStart + kPause;
            return;
        }
        // Targets keep the magnified view covered by the picture.
        const float k = ZoomFactor();
        // With k = 2, (1 - k) / k is -0.5, so x falls between a quarter and three quarters of the
        // width, where the half-width view stays inside the picture.
        to.x = (RandomRange(-1, 1) * (1 - k) / k + 1) * pictureWidth / 2.0f;
        to.y = (RandomRange(-1, 1) * (1 - k) / k + 1) * pictureHeight / 2.0f;
        moveEnd = moveStart + RandomRange(kMoveMin, kMoveMax);
    } else if (mode.Get() == kPath && pathUsable()) {
        const std::size_t count = path.Count();
        if (cursor >= count) cursor = 0; // the path shrank since the last move
        // Three points give targets 1, 2, 1, 0, 1 and so on: passing the last point turns the
        // cursor back, and reaching 0 turns it forward again.
        if (forward) {
            moveEnd = moveStart + path.At(cursor).duration.Get();
            ++cursor;
            if (cursor == count) {
                forward = false;
                cursor = count - 2;
                moveEnd = moveStart + path.At(cursor).duration.Get();
            }
        } else {
            --cursor;
            moveEnd = moveStart + path.At(cursor).duration.Get();
        }
        if (cursor == 0) forward = true;
        to = pointPosition(cursor);
        zoomTo = static_cast<float>(path.At(cursor).zoom.Get()) * 0.01f;
    }
}

bool DSM_Camera::Update(double sceneTime) {
    speed.Advance(sceneTime);
    const double clock = speed.Clock();
    if (mode.Get() == kStatic || !Enabled()) return false;
    // One move starts per call, at the current clock, so any moves a jumping clock passed over are
    // skipped.
    if (clock >= moveEnd) nextMove(clock);

    // A move of no length (a path of fewer than two points) stays at its target.
    const double span = moveEnd - moveStart;
    double u = 1.0;
    // u runs 0, 0.5 and 1 at the start, middle and end of the move.
    if (span > 0) u = (1 - std::cos((clock - moveStart) * std::numbers::pi / span)) / 2;
    const auto uf = static_cast<float>(u);
    position = from + (to - from) * uf;
    currentZoom = mode.Get() == kPath && pathUsable() ? zoomFrom + uf * (zoomTo - zoomFrom) : 1.0f;
    return true;
}

} // namespace corvanne
