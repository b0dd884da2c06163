/*
 * Places and moves the sprites of the still particle systems. The still object keeps a placement
 * rectangle whose centre positions its sprite. InitSprite rewrites that rectangle to the bounding
 * box of the sprite turned by angle, so GetCorners and HitTest follow what is drawn. The flower
 * reuses that placement and shears its sprite's y axis by a sine of the texture clock. The
 * discharge only picks its next strip frame. Grass scatters blades along a line and sways each one
 * about its own rooted x, which is kept in the sprite's familyMotion slots.
 */
#include "particles/StillSystems.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/Angles.h"
#include "document/Registries.h"
#include "params/ParamIO.h"
#include "params/Random.h"

namespace corvanne {
namespace {

// A scene of no width or height still has a centre and a place for the sprites.
float atLeastOne(float extent) { return std::max(extent, 1.0f); }

float randomFraction() { return static_cast<float>(RandomNext()) / 32767.0f; }

// Rotates v in the x-y plane by radians and leaves z unchanged; (1, 0, 0) turned by π/2 gives (0,
// 1, 0).
gfx::Vector3 turned(gfx::Vector3 v, float radians) {
    const float c = std::cos(radians), s = std::sin(radians);
    return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

} // namespace

// For example, 45 gives 1 and 90 gives about 0. Any angle below 1 is clamped to 1 degree, which
// gives about 57.3.
float InverseTanClamped(float degrees) {
    // NaN falls back to the upright angle.
    const float a = std::isnan(degrees) ? 90.0f : std::clamp(degrees, kMinTanAngleDegrees, kMaxTanAngleDegrees);
    return 1.0f / std::tan(a * kDegreesToRadians);
}

// ---- DS_StatObjConstructor -------------------------------------------------------------------

void DS_StatObjConstructor::transfer(Archive& ar, int version) {
    // Fields are read and written in this order, so the order must match the stored layout of each
    // version.
    field(ar, "placement", placement);
    field(ar, "angle", angle);
    if (version < 2) {
        // Older layouts kept the sprite level's flips here.
        std::uint32_t storedFlipV = static_cast<std::uint32_t>(flipV.Get());
        // Both values start from the current flips, so writing stores them and reading replaces
        // them.
        std::uint32_t storedFlipU = static_cast<std::uint32_t>(flipU.Get());
        field(ar, "flipV", storedFlipV);
        field(ar, "flipU", storedFlipU);
        flipV.SetIfChanged(static_cast<std::int32_t>(storedFlipV));
        flipU.SetIfChanged(static_cast<std::int32_t>(storedFlipU));
    }
    transferBase<DS_BaseSpriteProp>(ar, *this);
}

gfx::Vector3 DS_StatObjConstructor::Centre() const {
    const auto l = static_cast<float>(placement.left.Get()), r = static_cast<float>(placement.right.Get());
    const auto t = static_cast<float>(placement.top.Get()), b = static_cast<float>(placement.bottom.Get());
    // Either extent being positive counts as placed. For example, left 10, right 30 and top =
    // bottom = 50 give (20, 50, 0).
    if (r > l || b > t) return {(l + r) / 2, (t + b) / 2, 0};
    // A 0×0 scene gives (0.5, 0.5, 0).
    return {atLeastOne(SceneWidth()) / 2, atLeastOne(SceneHeight()) / 2, 0};
}

void DS_StatObjConstructor::TurnAxes(SpriteParticle& sprite) const {
    // For example, angle 90 gives −π/2. That turns the x axis to (0, −1, 0) and the y axis to (1,
    // 0, 0).
    const float radians = -static_cast<float>(angle.Get()) * kDegreesToRadians;
    sprite.xAxis = turned({1, 0, 0}, radians);
    sprite.yAxis = turned({0, 1, 0}, radians);
}

void DS_StatObjConstructor::InitSprite(SpriteParticle& sprite) {
    // Centre reads placement, and the lines below rewrite placement around that centre. Repeated
    // calls therefore keep the same middle, apart from rounding.
    sprite.position = Centre();
    sprite.colour = SpriteColour(sprite.swing);
    TurnAxes(sprite);
    // The placement follows the turned sprite's bounding box.
    const gfx::Vector3 X = sprite.xAxis * std::fabs(sprite.halfWidth);
    const gfx::Vector3 Y = sprite.yAxis * std::fabs(sprite.halfHeight);
    // With halfWidth 10, halfHeight 5 and angle 90, X is (0, −10) and Y is (5, 0). So halfX is 5
    // and halfY is 10.
    const float halfX = std::fabs(X.x) + std::fabs(Y.x);
    const float halfY = std::fabs(X.y) + std::fabs(Y.y);
    const auto edge = [](float v) {
        // Rounds to the nearest pixel. The clamp keeps the float inside what std::int32_t can hold
        // before the cast.
        return static_cast<std::int32_t>(std::clamp(std::round(v), -2147483520.0f, 2147483520.0f));
    };
    placement.left.SetIfChanged(edge(sprite.position.x - halfX));
    placement.right.SetIfChanged(edge(sprite.position.x + halfX));
    placement.top.SetIfChanged(edge(sprite.position.y - halfY));
    placement.bottom.SetIfChanged(edge(sprite.position.y + halfY));
}

std::array<gfx::Vector3, 4> DS_StatObjConstructor::GetCorners() const {
    const auto l = static_cast<float>(placement.left.Get()), r = static_cast<float>(placement.right.Get());
    const auto t = static_cast<float>(placement.top.Get()), b = static_cast<float>(placement.bottom.Get());
    // The corners come in this order: left-top, right-top, left-bottom, right-bottom, all at z 0.
    return {{{l, t, 0}, {r, t, 0}, {l, b, 0}, {r, b, 0}}};
}

bool DS_StatObjConstructor::HitTest(float x, float y) const { return placement.ContainsPicturePoint(x, y); }

// ---- DS_FlowerConstructor --------------------------------------------------------------------

DS_FlowerConstructor::DS_FlowerConstructor() { timeLine.speedCoupling.SetIfChanged(2); }

void DS_FlowerConstructor::transfer(Archive& ar, int) {
    field(ar, "swayAmplitude", swayAmplitude);
    transferBase<DS_StatObjConstructor>(ar, *this);
}

void DS_FlowerConstructor::MoveSprite(SpriteParticle& sprite) {
    // lean is 1/tan(90 − s·amplitude). With amplitude 1.5 and s = 1 it is about 0.026, and it
    // changes sign with s.
    const float s = static_cast<float>(std::sin(textureSpeed.Clock()));
    const float lean = InverseTanClamped(90.0f - s * swayAmplitude);
    const float radians = -static_cast<float>(angle.Get()) * kDegreesToRadians;
    sprite.yAxis = turned({lean, 1, 0}, radians);
    // Moving back along the turned x axis by halfHeight·lean keeps the +y end of the sprite on
    // Centre while the other end sways. At angle 0, with halfHeight 50 and lean 0.026, that end
    // moves about 2.6 pixels.
    sprite.position = Centre() - sprite.xAxis * (sprite.halfHeight * lean);
}

// ---- DS_DischargeConstructor -----------------------------------------------------------------

unsigned DS_DischargeConstructor::NextFrame(unsigned frame) const {
    // A strip of zero frames is treated as one frame.
    const unsigned frames = std::max<std::uint32_t>(stripFrames, 1);
    // With a single frame, the result is always 0.
    if (frames < 2) return frame < frames ? frame : 0;
    for (int draw = 0; draw < kMaxRedraws; ++draw) {
        const unsigned next = static_cast<unsigned>(RandomNext()) % frames;
        if (next != frame) return next;
    }
    // For example, with four frames and frame 3, kMaxRedraws draws of 3 fall back to 0.
    return (frame + 1) % frames;
}

void DS_DischargeConstructor::transfer(Archive& ar, int) { transferBase<DS_StatObjConstructor>(ar, *this); }

// ---- DS_GrassConstructor ---------------------------------------------------------------------

DS_GrassConstructor::DS_GrassConstructor() { timeLine.speedCoupling.SetIfChanged(2); }

void DS_GrassConstructor::transfer(Archive& ar, int) {
    // As for the still object, the base transferred after swayAmplitude is DS_BaseSpriteProp.
    field(ar, "swayAmplitude", swayAmplitude);
    transferBase<DS_BaseSpriteProp>(ar, *this);
}

void DS_GrassConstructor::InitSprite(SpriteParticle& sprite) {
    const float W = atLeastOne(SceneWidth()), H = atLeastOne(SceneHeight());
    // x is drawn by RandomRange between x0·W and x1·W, with W at least 1.
    sprite.position.x = RandomRange(x0 * W, x1 * W);
    // The blade's centre sits halfHeight above y1·H, which puts its +y end on that line;
    // MoveSprite keeps that end rooted there.
    sprite.position.y = y1 * H - sprite.halfHeight;
    BaseX(sprite) = sprite.position.x;
    Phase(sprite) = randomFraction() * std::numbers::pi_v<float> / 2;
    // A random sign on the x axis mirrors about half of the blades.
    sprite.xAxis = {RandomNext() % 2 != 0 ? -1.0f : 1.0f, 0, 0};
}

void DS_GrassConstructor::MoveSprite(SpriteParticle& sprite) {
    const float W = atLeastOne(SceneWidth());
    // The x term shifts the phase by 2π per scene width, so the sway runs across the scene as a
    // wave. It reads the current, already swayed x.
    const float s = std::sin(motionTime + Phase(sprite) + sprite.position.x / W * 2 * std::numbers::pi_v<float>);
    sprite.yAxis = {InverseTanClamped(90.0f - s * swayAmplitude), 1, 0};
    // As for the flower, subtracting lean·halfHeight keeps the +y end at BaseX while the other end
    // sways.
    sprite.position.x = BaseX(sprite) - sprite.yAxis.x * sprite.halfHeight;
}

gfx::Color DS_GrassConstructor::ShadeColour(gfx::Color argb) const {
    // The constructor sets the coupling to 2, so blades stay unshaded until it is set to 1.
    return timeLine.speedCoupling.Get() == 1 ? DS_BaseSpriteProp::ShadeColour(argb) : argb;
}

CORVANNE_REGISTER_OBJECT(DS_StatObjConstructor);
CORVANNE_REGISTER_OBJECT(DS_FlowerConstructor);
CORVANNE_REGISTER_OBJECT(DS_DischargeConstructor);
CORVANNE_REGISTER_OBJECT(DS_GrassConstructor);

} // namespace corvanne
