/*
 * Gives the movement rules of the sprite families: each class fills a new sprite in InitSprite and
 * advances it in MoveSprite by its velocity times frameStep. Velocities, the last change time and
 * other per-sprite motion data are stored in the sprite and reached through the SpriteMotion
 * accessors (M). Fish, birds and ghosts share initFish and moveFish and only add their own
 * corrections. Each transfer archives the class's own fields before its base, and the macros at
 * the end register every class.
 */
#include "particles/ParticleSystems.h"

#include <algorithm>
#include <cmath>

#include "base/Angles.h"
#include "document/Registries.h"
#include "objects/SpriteObjects.h"
#include "params/ParamIO.h"
#include "params/Random.h"

namespace corvanne {
namespace {

using M = SpriteMotion;

// Speeds from a record may be anything; beyond this they would only overflow the positions.
constexpr float kMaxUsableSpeed = 1.0e5f;

float usableSpeed(float maximum) {
    // Non-finite speeds give 0, so the sprite stands still; negative speeds count by their size.
    // Example: -300 gives 300 and 1e9 gives 1e5.
    if (!std::isfinite(maximum)) return 0.0f;
    return std::min(std::fabs(maximum), kMaxUsableSpeed);
}

// Whether a periodic change is due at `now`: once more than `period` has passed since the sprite's
// last change, the change time moves on and, with `coinFlip`, the change happens only on an odd
// draw.
bool changeDue(SpriteParticle& sprite, float now, float period, bool coinFlip) {
    // Written negated so that a NaN time never counts as due.
    if (!(now - M::lastChange(sprite) > period)) return false;
    M::lastChange(sprite) = now;
    // With the coin flip, about half of the due changes happen, but the change time moves on
    // either way.
    return !coinFlip || RandomNext() % 2 != 0;
}

float fromRand(float span, float offset) { return static_cast<float>(RandomNext()) / 32767.0f * span + offset; }

void faceTravel(SpriteParticle& sprite) {
    // A negative half width mirrors the sprite, so it faces left exactly when vx is negative.
    sprite.halfWidth = M::vx(sprite) < 0 ? -std::fabs(sprite.halfWidth) : std::fabs(sprite.halfWidth);
}

// Turns a direction about the view axis and brings it back to unit length, so that repeated small
// turns cannot let it shrink or grow.
void turnUnit(gfx::Vector3& axis, float c, float s) {
    const float x = axis.x * c - axis.y * s;
    const float y = axis.x * s + axis.y * c;
    const float length = std::sqrt(x * x + y * y);
    // A zero or non-finite length leaves the axis as it was rather than dividing by it.
    if (!(length > 0.0f) || !std::isfinite(length)) return;
    axis.x = x / length;
    axis.y = y / length;
}

} // namespace

// ---- DS_FishConstructor ----------------------------------------------------------------------

void DS_FishConstructor::transfer(Archive& ar, int) {
    // Reading and writing go through the same order, so fields must be added in matching places on
    // both sides.
    field(ar, "maxHorizontalSpeed", maxHorizontalSpeed);
    field(ar, "maxVerticalSpeed", maxVerticalSpeed);
    transferBase<DS_BaseSpriteProp>(ar, *this);
}

float DS_FishConstructor::usableHorizontal() const { return usableSpeed(maxHorizontalSpeed); }
float DS_FishConstructor::usableVertical() const { return usableSpeed(maxVerticalSpeed); }

void DS_FishConstructor::InitSprite(SpriteParticle& sprite) { initFish(sprite); }
void DS_FishConstructor::MoveSprite(SpriteParticle& sprite) { moveFish(sprite); }

void DS_FishConstructor::initFish(SpriteParticle& sprite) {
    const float h = usableHorizontal(), v = usableVertical();
    const float vx = RandomRange(-h, h);
    const float vy = RandomRange(-v, v);
    // Clearing both blocks resets the last change time and the other motion values left from the
    // sprite's earlier life.
    sprite.familyState = {};
    sprite.familyMotion = {};
    M::vx(sprite) = vx;
    M::vy(sprite) = vy;
    sprite.position = RandomPointInRect();
    sprite.colour = SpriteColour(sprite.swing);
    faceTravel(sprite);
}

void DS_FishConstructor::moveFish(SpriteParticle& sprite) {
    float& vx = M::vx(sprite);
    float& vy = M::vy(sprite);
    sprite.position.x += vx * frameStep;
    sprite.position.y += vy * frameStep;
    // Setting the sign rather than negating it keeps a sprite still beyond an edge from flipping
    // back and forth on each frame.
    if (BeyondLeft(sprite)) {
        vx = std::fabs(vx);
        sprite.halfWidth = std::fabs(sprite.halfWidth);
    } else if (BeyondRight(sprite)) {
        vx = -std::fabs(vx);
        sprite.halfWidth = -std::fabs(sprite.halfWidth);
    }
    if (TouchingTop(sprite))
        vy = std::fabs(vy);
    else if (TouchingBottom(sprite))
        vy = -std::fabs(vy);
    // Speed changes follow the local time, not the motion time, so the motion speed does not
    // make them more frequent.
    if (changeDue(sprite, static_cast<float>(lastTime), 1.0f, true)) {
        const float h = usableHorizontal(), v = usableVertical();
        // copysign keeps the current heading, so a speed change never turns the fish around; vy
        // may change direction.
        vx = std::copysign(RandomRange(-h, h), vx);
        vy = RandomRange(-v, v);
        M::vz(sprite) = 0;
    }
}

// ---- DS_BirdConstructor ----------------------------------------------------------------------

DS_BirdConstructor::DS_BirdConstructor() {
    // Defaults only; a record that is read replaces them.
    maxHorizontalSpeed = 80;
    maxVerticalSpeed = 50;
}

void DS_BirdConstructor::transfer(Archive& ar, int) { transferBase<DS_FishConstructor>(ar, *this); }

void DS_BirdConstructor::MoveSprite(SpriteParticle& sprite) {
    moveFish(sprite);
    const float h = usableHorizontal(), v = usableVertical();
    float& vx = M::vx(sprite);
    float& vy = M::vy(sprite);
    // The raised vy is always positive: for v 50 and vy -10 it becomes 35 - 4.29 = 30.7, and every
    // value below 0.7v in size lands between 0.4v and v.
    if (std::fabs(vy) < 0.7f * v) vy = 0.7f * v + vy * 0.3f / 0.7f;
    // A horizontal speed under 70 % of the maximum is drawn again between 0.7h and h, keeping its
    // direction.
    if (std::fabs(vx) < 0.7f * h) vx = std::copysign(RandomRange(0.7f * h, h), vx);
}

// ---- DS_GhostConstructor ---------------------------------------------------------------------

DS_GhostConstructor::DS_GhostConstructor() {
    maxHorizontalSpeed = 50;
    maxVerticalSpeed = 50;
    swingSpeed = 0.66f;
    transparency.SetIfChanged(50);
    sizeMinimum = sizeMaximum = 1;
    timeLine.speedCoupling.SetIfChanged(1);
}

void DS_GhostConstructor::transfer(Archive& ar, int version) {
    transferBase<DS_FishConstructor>(ar, *this);
    // The upgrade runs only when reading records older than version 2.
    if (ar.reading() && version < 2) {
        // Older ghosts faded by a time line of a fixed shape.
        timeLine.mode.SetIfChanged(1);
        timeLine.visible.minimum.SetIfChanged(0);
        timeLine.visible.maximum.SetIfChanged(0);
        timeLine.hidden.minimum.SetIfChanged(0);
        timeLine.hidden.maximum.SetIfChanged(0);
        timeLine.fadeIn.SetIfChanged(150);
        timeLine.fadeOut.SetIfChanged(150);
    }
}

void DS_GhostConstructor::InitSprite(SpriteParticle& sprite) {
    initFish(sprite);
    // The swing is drawn after initFish, which has already set the colour from the previous swing.
    sprite.swing = RandomRange(0, 1);
}

void DS_GhostConstructor::MoveSprite(SpriteParticle& sprite) {
    moveFish(sprite);
    // When the time line reports phase 1, the ghost is placed afresh with a new velocity; its
    // opacity then follows the time line's alpha.
    if (timeLine.CurrentPhase() == 1) InitSprite(sprite);
    sprite.swing = timeLine.CurrentAlpha();
    sprite.colour = SpriteColour(sprite.swing);
}

// ---- DS_SparkleConstructor -------------------------------------------------------------------

void DS_SparkleConstructor::transfer(Archive& ar, int) { transferBase<DS_BaseSpriteProp>(ar, *this); }

void DS_SparkleConstructor::InitSprite(SpriteParticle& sprite) {
    M::vx(sprite) = RandomRange(-25, 25);
    M::vy(sprite) = RandomRange(-25, 25);
    M::vz(sprite) = 0;
    sprite.position = RandomPointInRect();
    sprite.swing = RandomRange(0, 1);
}

void DS_SparkleConstructor::MoveSprite(SpriteParticle& sprite) {
    sprite.position.x += M::vx(sprite) * frameStep;
    sprite.position.y += M::vy(sprite) * frameStep;
    SwingStep(sprite, true);
    sprite.colour = SpriteColour(sprite.swing);
    const float b = HalfSide(sprite.size);
    // The size pulses with the swing: for b 20 and swing 0.5 the half width is 15 and the half
    // height 0.5 * 15 / 2 + 10 = 13.75; at swing 1 both are 20.
    sprite.halfWidth = b / 2 * (1 + sprite.swing);
    sprite.halfHeight = sprite.swing * sprite.halfWidth / 2 + b / 2;
}

// ---- DS_GodRayConstructor --------------------------------------------------------------------

void DS_GodRayConstructor::transfer(Archive& ar, int) {
    field(ar, "angle", angle);
    transferBase<DS_BaseSpriteProp>(ar, *this);
}

float DS_GodRayConstructor::Shear(float degrees) {
    if (!std::isfinite(degrees)) degrees = 90;
    // The slant is clamped to 1..179 degrees so that the tangent is never 0. Example: 90 degrees
    // gives a slant of 90 and a shear near 0, an upright ray; 45 gives 135 and a shear of -1.
    const float slant = degrees < 180 ? 180 - degrees : 360 - degrees;
    return 1.0f / std::tan(std::clamp(slant, 1.0f, 179.0f) * kDegreesToRadians);
}

void DS_GodRayConstructor::InitSprite(SpriteParticle& sprite) {
    const float W = SceneWidth(), H = SceneHeight();
    sprite.position.x = RandomRange(x0 * W, x1 * W);
    sprite.position.y = (y1 * H - y0 * H) / 2;
    sprite.position.z = 0;
    M::vx(sprite) = fromRand(20, -10);
    M::vy(sprite) = 0;
    M::vz(sprite) = 0;
    sprite.halfWidth = static_cast<float>(scale.Get()) * 0.5f;
    sprite.halfHeight = H * 0.5f;
    // The x part of the y axis makes the ray lean by the shear.
    sprite.yAxis = {Shear(static_cast<float>(angle.Get())), 1, 0};
    sprite.swing = RandomRange(0, 1);
}

void DS_GodRayConstructor::MoveSprite(SpriteParticle& sprite) {
    // vx is drawn again at most every 0.25 s of motion time, and then only on half of those times.
    if (changeDue(sprite, motionTime, 0.25f, true)) M::vx(sprite) = RandomRange(-10, 10);
    sprite.position.x += M::vx(sprite) * frameStep;
    sprite.position.y += M::vy(sprite) * frameStep;
    SwingStep(sprite, true);
    sprite.colour = SpriteColour(sprite.swing);
}

// ---- DS_FogConstructor -----------------------------------------------------------------------

DS_FogConstructor::DS_FogConstructor() {
    swingMinimum = 0.2f;
    swingMaximum = 1.0f;
    transparency.SetIfChanged(50);
    timeLine.speedCoupling.SetIfChanged(1);
}

void DS_FogConstructor::transfer(Archive& ar, int) {
    field(ar, "maxHorizontalSpeed", maxHorizontalSpeed);
    field(ar, "maxVerticalSpeed", maxVerticalSpeed);
    transferBase<DS_BaseSpriteProp>(ar, *this);
}

void DS_FogConstructor::InitSprite(SpriteParticle& sprite) {
    sprite.position = RandomPointInRect();
    const float h = usableSpeed(maxHorizontalSpeed), v = usableSpeed(maxVerticalSpeed);
    M::vx(sprite) = RandomRange(-h, h);
    M::vy(sprite) = RandomRange(-v, v);
    sprite.swing = RandomRange(0, 1);
    // A small turn, drawn once, that the sprite then keeps every frame.
    M::turnStep(sprite) = fromRand(0.008f, -0.004f);
}

void DS_FogConstructor::MoveSprite(SpriteParticle& sprite) {
    float& vx = M::vx(sprite);
    float& vy = M::vy(sprite);
    sprite.position.x += vx * frameStep;
    sprite.position.y += vy * frameStep;
    SwingStep(sprite, false);
    const float W = SceneWidth(), H = SceneHeight();
    // Checked after the move, and the sign is set, not flipped, as in moveFish.
    if (sprite.position.y > y1 * H) vy = -std::fabs(vy);
    if (sprite.position.y < y0 * H) vy = std::fabs(vy);
    if (sprite.position.x < x0 * W) vx = std::fabs(vx);
    if (sprite.position.x > x1 * W) vx = -std::fabs(vx);
    const float turn = M::turnStep(sprite);
    const float c = std::cos(turn), s = std::sin(turn);
    // Both axes turn by the same angle, so they stay perpendicular.
    turnUnit(sprite.xAxis, c, s);
    turnUnit(sprite.yAxis, c, s);
    sprite.colour = SpriteColour(sprite.swing);
}

// ---- DS_LightingConstructor ------------------------------------------------------------------

DS_LightingConstructor::DS_LightingConstructor() {
    blendMode.SetIfChanged(1);
    editorFlag = true;
    timeLine.mode.SetIfChanged(1);
    timeLine.hidden.minimum.SetIfChanged(100);
    timeLine.hidden.maximum.SetIfChanged(500);
}

void DS_LightingConstructor::transfer(Archive& ar, int) { transferBase<DS_BaseSpriteProp>(ar, *this); }

void DS_LightingConstructor::InitSprite(SpriteParticle& sprite) {
    const float W = SceneWidth(), H = SceneHeight();
    const float hw = std::fabs(sprite.halfWidth), hh = std::fabs(sprite.halfHeight);
    // The half extents keep the whole sprite inside the area.
    sprite.position.x = RandomRange(x0 * W + hw, x1 * W - hw);
    sprite.position.y = RandomRange(y0 * H + hh, y1 * H - hh);
    sprite.position.z = 0;
    const float turn = RandomRange(-kPi / 8, kPi / 8);
    const float c = std::cos(turn), s = std::sin(turn);
    sprite.xAxis = {c, s, 0};
    sprite.yAxis = {-s, c, 0};
    // Half of the flashes are mirrored along the x axis.
    if (RandomNext() % 2 != 0) sprite.xAxis = {-c, -s, 0};
    sprite.swing = 0;
}

void DS_LightingConstructor::MoveSprite(SpriteParticle& sprite) {
    const float localTime = static_cast<float>(lastTime);
    if (sprite.swing != 0) {
        // A flash fades by 6 for each unit of frameStep: with a step of 0.02 it falls from 1 below
        // 0 in 9 frames. While it fades, a due coin flip can bring it back to full.
        sprite.swing -= 6 * frameStep;
        if (changeDue(sprite, motionTime, 0.15f, true)) sprite.swing = 1;
    }
    if (sprite.swing == 0) {
        // Once the flash is out, the sprite waits its drawn delay of local time before flashing
        // again in a new place.
        if (M::randomDelay(sprite) < localTime - M::lastChange(sprite)) {
            InitSprite(sprite);
            sprite.swing = 1;
            M::lastChange(sprite) = motionTime;
        }
    }
    // The negative result of the fade lands here; it is set to 0 and a new hidden delay is drawn
    // from the time line.
    if (sprite.swing < 0 || std::isnan(sprite.swing)) {
        sprite.swing = 0;
        M::lastChange(sprite) = localTime;
        M::randomDelay(sprite) = static_cast<float>(timeLine.hidden.Draw());
    }
    sprite.colour = SpriteColour(sprite.swing);
}

CORVANNE_REGISTER_OBJECT(DS_FishConstructor);
CORVANNE_REGISTER_OBJECT(DS_BirdConstructor);
CORVANNE_REGISTER_OBJECT(DS_GhostConstructor);
CORVANNE_REGISTER_OBJECT(DS_SparkleConstructor);
CORVANNE_REGISTER_OBJECT(DS_GodRayConstructor);
CORVANNE_REGISTER_OBJECT(DS_FogConstructor);
CORVANNE_REGISTER_OBJECT(DS_LightingConstructor);

} // namespace corvanne
