/*
 * Flies butterflies. The constructor description builds two sets, an opaque body and a translucent
 * wing, and makes each instance as a body frame with two wing child frames. The body's
 * AC_Butterfly animation does all the flight work each frame: it builds the body's world matrix,
 * beats the wings, moves the position, advances its chase values, then lets steerAtEdges and
 * decide pick new targets. Each AC_ButterflyWing only applies the beat matrix and cull flag that
 * the body's animation last wrote into it.
 */
#include "anim3d/Butterfly.h"

#include <cmath>

#include "anim3d/BuiltInModels.h"
#include "base/Angles.h"
#include "document/Registries.h"
#include "params/Random.h"

namespace corvanne {
namespace {

// Indices into the object's set array: BuildSets resizes the array to kButterflySets, and
// AddInstanceFrames files frames under the same indices.
enum ButterflySet : std::size_t { kBodySet, kWingSet, kButterflySets };

// The least gap, in motionTime units, between two random decisions while the butterfly is in a
// settled state.
constexpr float kDecisionInterval = 0.25f;

gfx::Matrix4 rotationYDegrees(float degrees) { return gfx::Matrix4::rotationY(degrees * kDegreesToRadians); }

} // namespace

// ---- AC_ButterflyWing ------------------------------------------------------------------------

void AC_ButterflyWing::Animate(ModelFrame& frame) {
    // Combines the wing frame's local scale with the beat written by the body; the cull flag picks
    // the winding so the visible side stays the front as the wing swings.
    frame.world = frame.local * animation;
    frame.winding = cull;
}

// ---- AC_Butterfly ----------------------------------------------------------------------------

AC_Butterfly::AC_Butterfly(DS_ButterflyConstructor& d) : description(d), tilt(gfx::Matrix4::rotationX(0.1745329f)) {
    // Each draw its own statement: the order is x, y, then the heading.
    position = description.RandomPointInRect();
    const float h = RandomRange(0, 360);
    // Current and target start equal, so the butterfly does not turn at first.
    heading = {h, h, 350};
    BindValue(description.size, bindings_, this, &AC_Butterfly::SetSize);
}

void AC_Butterfly::SetSize(std::uint32_t value) {
    // The bound value is a percentage: 150 gives a uniform scale of 1.5.
    const float s = static_cast<float>(value) / 100.0f;
    size = gfx::Matrix4::scaling(s, s, s);
}

void AC_Butterfly::Animate(ModelFrame& frame) {
    const float dt = description.frameStep;
    const gfx::Matrix4 turn = rotationYDegrees(heading.current);
    gfx::Matrix4 world = turn * frame.local;
    // The butterfly banks while it turns.
    if (heading.current - heading.target < -5) {
        // A heading more than 5 degrees off its target banks the body 25 degrees into the turn.
        bank.Retarget(25, 0);
    } else if (heading.current - heading.target > 5) {
        bank.Retarget(-25, 0);
    }
    // A slow butterfly raises its nose.
    if (forwardSpeed.current < 100)
        world = gfx::Matrix4::rotationX((1 - forwardSpeed.current / 100) * 15 * kDegreesToRadians) * world;
    world = tilt * world;
    world = gfx::Matrix4::rotationZ(bank.current * kDegreesToRadians) * world;
    // Once the bank reaches its target it is sent back to level, so the body rocks into a turn and
    // out again.
    if (bank.current == bank.target) bank.Retarget(0, 0);

    // Wing beat; the body bobs with it.
    wingAngle += dt * 7 * wingSpeed;
    // The beat reverses at the limits, swinging down at -160 and up at 100. Each step moves 7 * dt
    // * wingSpeed degrees: with dt 0.02 and speed 100, that is 14 degrees.
    if (wingAngle > upperLimit) {
        wingSpeed = -160;
    } else if (wingAngle < lowerLimit) {
        wingSpeed = 100;
    }
    // The body bobs against the wings: at 45 degrees it shifts by -3 in y, and at -45 by +3.
    world = gfx::Matrix4::translation(0, wingAngle * -3 / 45, 0) * world;
    const gfx::Matrix4 beat = gfx::Matrix4::rotationZ(wingAngle * kDegreesToRadians);
    if (leftWing) {
        leftWing->animation = beat;
        leftWing->cull = wingAngle > 0;
    }
    if (rightWing) {
        // The right wing is the left one mirrored in x, so its cull test is the reverse of the
        // left wing's.
        rightWing->animation = beat * mirror;
        rightWing->cull = wingAngle < 0;
    }

    // Forward speed acts along x turned by the heading, and vertical speed replaces y. z is pinned
    // to 0, so butterflies stay in the picture plane.
    gfx::Vector3 v = gfx::transformNormal({forwardSpeed.current, 0, 0}, turn);
    v.y = verticalSpeed.current;
    position = position + dt * v;
    position.z = 0;
    // A rectangle stored as NaN or infinity places nothing: keep the butterfly at the origin.
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) position = {};
    world = world * gfx::Matrix4::translation(position.x, position.y, position.z);

    // The chase values advance only after they are used, so this frame moves with the values from
    // the end of the last frame.
    verticalSpeed.Advance(dt);
    bank.Advance(dt);
    heading.Advance(dt);
    forwardSpeed.Advance(dt);

    steerAtEdges();
    decide();
    frame.world = size * world;
}

void AC_Butterfly::steerAtEdges() {
    const float W = description.SceneWidth(), H = description.SceneHeight();
    // The edges are fractions of the scene size. Below y0 * H the butterfly climbs, above y1 * H
    // it dives; past an x edge it heads back inward at speed 300.
    if (position.y < description.y0 * H) {
        climbing = 1;
        verticalSpeed.Retarget(100, 0);
    } else if (position.y > description.y1 * H) {
        climbing = 0;
        verticalSpeed.Retarget(-190, 0);
    }
    if (position.x < description.x0 * W) {
        heading.Retarget(0, 350);
        forwardSpeed.Retarget(300, 0);
    } else if (position.x > description.x1 * W) {
        heading.Retarget(-180, 350);
        forwardSpeed.Retarget(300, 0);
    }
}

void AC_Butterfly::decide() {
    const float now = description.motionTime;
    // A restarted time line begins again at 0: decide from there rather than wait for the old time.
    if (now < lastDecision) lastDecision = now;
    // Equal flags mean a settled state: flapping (0, 0) or gliding (1, 1). Climbing while flapping
    // closes the wings into a glide, and a glide with climbing cleared restarts the beat.
    if (climbing == gliding) {
        if (now - lastDecision <= kDecisionInterval) return;
        // Draws 3 and 4 try a turn, which starts only while flapping and after the last turn has
        // finished. Otherwise the draw changes nothing but the decision time.
        const int k = RandomNext() % 5;
        if (k == 0) {
            climbing = 0;
            const float target = RandomRange(-190, 0);
            verticalSpeed.Retarget(target, 0);
        } else if (k == 1) {
            climbing = 1;
            const float target = RandomRange(100, 150);
            verticalSpeed.Retarget(target, 0);
        } else if (k == 2) {
            climbing = 0;
            const float target = RandomRange(-25, 300);
            forwardSpeed.Retarget(target, 0);
        } else if (gliding == 0 && heading.current == heading.target) {
            const bool turnBack = RandomNext() % 2 == 0;
            // The rate is drawn before the target.
            const float rate = RandomRange(50, 350);
            const float target = turnBack ? RandomRange(155, 205) : RandomRange(-25, 25);
            heading.Retarget(target, rate);
        }
        lastDecision = now;
    } else if (climbing == 1) {
        upperLimit = 0;
        if (wingAngle < lowerLimit / 2) {
            // The wings close slowly and stay closed.
            gliding = 1;
            // A beat speed of -160 becomes -1.6, so the wings drift shut.
            wingSpeed = -std::fabs(wingSpeed) / 100;
        }
    } else {
        gliding = 0;
        upperLimit = -lowerLimit;
        // At forward speed 300, the beat speed is drawn between -160 and 50.
        wingSpeed = forwardSpeed.current > 20 ? RandomRange(-160, forwardSpeed.current / 3 - 50) : 160;
    }
}

// ---- DS_ButterflyConstructor -----------------------------------------------------------------

DS_ButterflyConstructor::DS_ButterflyConstructor() { mesh.SetKey({u"common_res.dll", 69}); }

void DS_ButterflyConstructor::transfer(Archive& ar, int) { transferBase<DS_3D_Obj_Ctrl>(ar, *this); }

void DS_ButterflyConstructor::BuildSets(DS_3DObjArray& object) {
    auto& sets = object.Sets();
    sets.resize(kButterflySets);
    sets[kBodySet].mesh = object.LoadMesh(bodyMesh, builtin::ButterflyBodyMesh());
    sets[kBodySet].texture = object.LoadTexture(bodyTexture, builtin::ButterflyBodyTexture());
    sets[kWingSet].mesh = object.LoadMesh(mesh, builtin::ButterflyWingMesh());
    sets[kWingSet].texture = object.LoadTexture(texture, builtin::ButterflyWingTexture());
    // Translucent because the wing's outline lives in its texture's alpha.
    sets[kWingSet].translucent = true;
}

std::unique_ptr<ModelFrame> DS_ButterflyConstructor::MakeInstance() {
    auto body = std::make_unique<ModelFrame>();
    auto flight = std::make_unique<AC_Butterfly>(*this);
    // Halves the model and turns it a quarter turn about y, so that its length lies along x, the
    // axis forward speed is applied on.
    body->local = gfx::Matrix4::scaling(0.5f, 0.5f, 0.5f) * gfx::Matrix4::rotationY(kPi / 2);
    for (AC_ButterflyWing** wing : {&flight->leftWing, &flight->rightWing}) {
        auto frame = std::make_unique<ModelFrame>();
        frame->local = gfx::Matrix4::scaling(wingScale, wingScale, wingScale);
        auto animation = std::make_unique<AC_ButterflyWing>();
        *wing = animation.get();
        frame->animation = std::move(animation);
        body->children.push_back(std::move(frame));
    }
    body->animation = std::move(flight);
    return body;
}

void DS_ButterflyConstructor::AddInstanceFrames(const ModelFrame& body, std::vector<FrameSet3D>& sets) const {
    // Wing frames go under the wing set and the body under the body set, matching the indices
    // BuildSets filled.
    for (const auto& wing : body.children) sets[kWingSet].frames.push_back(wing.get());
    sets[kBodySet].frames.push_back(&body);
}

CORVANNE_REGISTER_OBJECT(DS_ButterflyConstructor);

} // namespace corvanne
