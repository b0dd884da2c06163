/*
 * Runs one animated sprite back and forth along a polyline. On the first attach the path is set to
 * two points across the middle of the picture, and on each attach the walk restarts at the first
 * point. Each frame AnimateParticles advances the travel and animation clocks, steps the texture
 * frame, moves the sprite by the travel step and writes its single quad. Move re-reads the path's
 * points every frame through collectPoints, so points edited or removed during playback are
 * followed. Orientation turns the quad along the leg, flips it by its direction of motion, or
 * leaves it upright.
 */
#include "particles/PathGenerators.h"

#include <algorithm>
#include <cmath>

#include "document/Registries.h"
#include "params/ParamIO.h"
#include "particles/GeneratorEffect.h"
#include "resources/TextureFrames.h"

namespace corvanne {
namespace {

// Points closer than this count as one: a leg must have a direction.
constexpr float kMinLeg = 1e-4f;

float Distance(const Vec3& a, const Vec3& b) {
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

// ---- DS_PathGenerator ------------------------------------------------------------------------

void DS_PathGenerator::transfer(Archive& ar, int) {
    field(ar, "path", path);
    transferBase<DS_TexParticleGenerator>(ar, *this);
}

// ---- DS_PathAnimtion -------------------------------------------------------------------------

void DS_PathAnimtion::transfer(Archive& ar, int version) {
    field(ar, "travelSpeed", travelSpeed);
    field(ar, "size", size);
    field(ar, "orientation", orientation);
    field(ar, "verticalFlip", verticalFlip);
    field(ar, "horizontalFlip", horizontalFlip);
    // Version 1 records hold no animation speed; reading one sets it to 100.
    if (version > 1)
        field(ar, "animationSpeed", animationSpeed);
    else if (ar.reading())
        animationSpeed.SetIfChanged(100u);
    transferBase<DS_PathGenerator>(ar, *this);
}

void DS_PathAnimtion::doAttachRuntime(DS_ParticlesObj& runtime) {
    // Only a generator not yet placed gets the default path. For a 900 by 600 picture that is
    // (300, 300) to (600, 300).
    if (!placed) {
        const ObjectContext& context = runtime.Context();
        const float w = static_cast<float>(context.pictureWidth), h = static_cast<float>(context.pictureHeight);
        path.Clear();
        path.Append(std::make_shared<DX_SmartPnt>(Vec3{w / 3, h / 2, 0}));
        path.Append(std::make_shared<DX_SmartPnt>(Vec3{2 * w / 3, h / 2, 0}));
        placed = true;
    }
    runtime.SetBatchCount(1);
    cursor = {};
    collectPoints();
    // Both positions start on the same point, so the first frame's flip test sees no motion.
    currentPosition = previousPosition = points_.empty() ? Vec3{} : points_.front();
}

void DS_PathAnimtion::collectPoints() {
    // Points may move while the scene plays: taken afresh each frame, into kept storage.
    points_.clear();
    for (std::size_t i = 0; i < path.Count(); ++i) {
        const Vec3 p = path.At(i).Get();
        // Non-finite points are dropped, and so is any point within kMinLeg of the one kept before
        // it. Every kept leg therefore has a nonzero length to divide by.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
        if (!points_.empty() && Distance(points_.back(), p) < kMinLeg) continue;
        points_.push_back(p);
    }
}

void DS_PathAnimtion::Move(float step) {
    collectPoints();
    previousPosition = currentPosition;
    const std::size_t n = points_.size();
    if (n < 2) {
        // Nowhere to go: the sprite stays on the one point there is.
        if (n == 1) currentPosition = points_.front();
        cursor = {};
        return;
    }
    // The path may have lost points since the last frame.
    if (cursor.point >= n) cursor.point = n - 1;
    if (cursor.point == 0) cursor.backwards = false;
    if (cursor.point == n - 1) cursor.backwards = true;

    float total = 0.0f;
    for (std::size_t i = 0; i + 1 < n; ++i) total += Distance(points_[i], points_[i + 1]);
    if (std::isfinite(step) && step > 0.0f) cursor.remaining += step;
    // A whole round trip brings the sprite back to where it was, going the same way.
    if (cursor.remaining > 2.0f * total) cursor.remaining = std::fmod(cursor.remaining, 2.0f * total);
    // This also catches NaN, which fails every comparison.
    if (!(cursor.remaining >= 0.0f)) cursor.remaining = 0.0f;

    // A round trip crosses 2(n-1) legs, so this bound lets it finish while still capping the loop.
    // Example: A(0,0), B(100,0), C(100,50), going forward from A with 130 remaining: AB takes 100
    // and leaves 30 at B; 30 does not exceed BC's 50, so the sprite lands at (100, 30).
    for (std::size_t legs = 0; legs <= 2 * n; ++legs) {
        const std::size_t target = cursor.backwards ? cursor.point - 1 : cursor.point + 1;
        const float leg = Distance(points_[cursor.point], points_[target]);
        if (!(cursor.remaining > leg)) break;
        cursor.remaining -= leg;
        cursor.point = target;
        if (cursor.point == 0) cursor.backwards = false;
        if (cursor.point == n - 1) cursor.backwards = true;
    }
    const Vec3& from = points_[cursor.point];
    // The target is always in range: at the first point the walk goes forward, and at the last it
    // goes backward.
    const Vec3& to = points_[cursor.backwards ? cursor.point - 1 : cursor.point + 1];
    const float leg = Distance(from, to);
    directionX = (to.x - from.x) / leg;
    directionY = (to.y - from.y) / leg;
    // The clamp keeps the sprite on the leg should the loop stop at its bound with distance left
    // over.
    const float along = std::min(cursor.remaining, leg);
    currentPosition = {from.x + (to.x - from.x) / leg * along, from.y + (to.y - from.y) / leg * along,
                       from.z + (to.z - from.z) / leg * along};
}

void DS_PathAnimtion::advanceFrame() {
    if (loadedTextures.empty()) return;
    // Only the first texture set is animated, cycling through all its frame times.
    AdvanceTextureFrame(loadedTextures.front(), animationSpeed.Clock(), false, FrameCycle::AllFrameTimes);
}

// The clocks advance before Step and Clock are read, so this frame's motion and picture use this
// frame's time.
void DS_PathAnimtion::AnimateParticles(double localTime, DS_ParticlesObj& runtime) {
    travelSpeed.Advance(localTime);
    animationSpeed.Advance(localTime);
    advanceFrame();
    Move(travelSpeed.Step());
    writeQuad(runtime);
}

void DS_PathAnimtion::writeQuad(DS_ParticlesObj& runtime) {
    const auto texture = CurrentTexture(0);
    // With no texture or no point, the batch is emptied so the previous frame's quad is not drawn.
    if (!texture || points_.empty()) {
        runtime.WriteQuadsWith(0, 0, [](std::size_t, PCT*) { return QuadBounds{}; });
        if (!runtime.Batches().empty()) runtime.Batches()[0].count = 0;
        return;
    }
    const float width = static_cast<float>(texture->width()) * size.Scaled();
    const float height = static_cast<float>(texture->height()) * size.Scaled();
    int flipH = horizontalFlip.Get() != 0 ? 1 : 0;
    int flipV = verticalFlip.Get() != 0 ? 1 : 0;
    // Orientation 2 mirrors the picture whenever x did not increase, and orientation 3 whenever y
    // increased. These XOR with the stored flips, so a flipped setting is mirrored back.
    if (orientation.Get() == 2 && previousPosition.x >= currentPosition.x) flipH ^= 1;
    if (orientation.Get() == 3 && previousPosition.y < currentPosition.y) flipV ^= 1;
    const gfx::Color colour = ParticleColour(colour1, 1.0f, 1.0f);
    // Orientation 1 turns the quad by the leg's unit direction as cosine and sine; every other
    // value keeps it upright with (1, 0).
    const bool turned = orientation.Get() == 1;
    runtime.WriteQuadsWith(0, 1, [&](std::size_t, PCT* quad) {
        const QuadBounds bounds =
            turned ? WriteTurnedQuad(currentPosition, width, height, directionX, directionY, colour, quad)
                   : WriteTurnedQuad(currentPosition, width, height, 1.0f, 0.0f, colour, quad);
        FlipQuadTexture(quad, flipH, flipV);
        return bounds;
    });
}

void DS_PathAnimtion::RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) {
    DrawSingleBatch(layer, runtime, CurrentTexture(0));
}

CORVANNE_REGISTER_OBJECT(DS_PathAnimtion);

// Registers the shared generator effect under this class's name.
static const gfx::EffectRegistry::Registrar pathAnimationEffect{"DS_PathAnimtion", &GeneratorEffectSource};

} // namespace corvanne
