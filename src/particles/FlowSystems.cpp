/*
 * Moves flow sprites across the scene along a direction, with a random sideways drift, and lets
 * edge controls act on a sprite that reaches them. MoveSprite builds each sprite's velocity from
 * the main and lateral vectors and steps its position unless the sprite is frozen. It then offers
 * the sprite to the bounds in turn, stopping at the first one that claims it. A sprite's
 * activeEdge marks which bound holds it; only that bound acts on it until it sets -1. Rain changes
 * the defaults, turns each drop's axes, and adds a swing that twinkles apart from the edge fades.
 */
#include "particles/FlowSystems.h"

#include <algorithm>
#include <cmath>

#include "base/Angles.h"
#include "base/Saturate.h"
#include "document/Registries.h"
#include "params/ParamIO.h"
#include "params/Random.h"

namespace corvanne {
namespace {

using S = FlowSprite;

// Further than any picture reaches: sprite numbers are held within it so that no product of them
// overflows into infinities, whose differences would give NaN corners.
constexpr float kFarthest = 1.0e7f;

// NaN becomes 0, while infinities clamp to the bound, so an overflowed value lands at the far
// limit rather than at the origin.
float withinReach(float value) { return std::isnan(value) ? 0.0f : std::clamp(value, -kFarthest, kFarthest); }

// A random delay in motion time from a range in milliseconds.
float drawDelay(std::uint32_t minimum, std::uint32_t maximum) {
    // Milliseconds to seconds of motion time; e.g. 500 to 1500 gives a delay between 0.5 and 1.5.
    return RandomRange(static_cast<float>(minimum) / 1000.0f, static_cast<float>(maximum) / 1000.0f);
}

// `value` held between lo and hi; a range that is empty (the sprite is larger than the room it has)
// holds it at the midpoint.
float clampOrMidpoint(float value, float lo, float hi) {
    // Example: lo 40 and hi 20 give 30.
    if (lo > hi) return (lo + hi) * 0.5f;
    return std::clamp(value, lo, hi);
}

// Zero counts as positive, so a sprite at rest keeps the unflipped axis.
float signOf(float v) { return v < 0 ? -1.0f : 1.0f; }

} // namespace

// ---- DS_BoundControl -------------------------------------------------------------------------

void DS_BoundControl::transfer(Archive& ar, int) {
    // Only these five fields are stored; the edge a control watches is not among them.
    field(ar, "mode", mode);
    field(ar, "fadeOut", fadeOut);
    field(ar, "fadeIn", fadeIn);
    field(ar, "delayMinimum", delayMinimum);
    field(ar, "delayMaximum", delayMaximum);
}

bool DS_BoundControl::Outside(const DS_ViewObjCtrl& view, const SpriteParticle& s) const {
    // Edge values outside the four cases fall to default and never count as outside.
    switch (edge) {
    case kTop: return view.BeyondTop(s);
    case kBottom: return view.BeyondBottom(s);
    case kLeft: return view.BeyondLeft(s);
    case kRight: return view.BeyondRight(s);
    default: return false;
    }
}

bool DS_BoundControl::Touching(const DS_ViewObjCtrl& view, const SpriteParticle& s) const {
    switch (edge) {
    case kTop: return view.TouchingTop(s);
    case kBottom: return view.TouchingBottom(s);
    // Left and right are tested here against the view's fractions times the scene width, using the
    // sprite's outer x.
    case kLeft: return view.x0 * view.SceneWidth() > s.position.x - s.halfWidth;
    case kRight: return view.x1 * view.SceneWidth() < s.position.x + s.halfWidth;
    default: return false;
    }
}

void DS_BoundControl::startDelay(const DS_ViewObjCtrl& view, SpriteParticle& s) const {
    // The delay end is absolute motion time. delayTimer starts at now and Handle advances it by
    // frameStep, so the sprite waits until its summed frame steps pass the drawn delay.
    S::delayEnd(s) = view.motionTime + drawDelay(delayMinimum.Get(), delayMaximum.Get());
    S::frozen(s) = true;
    S::delayTimer(s) = view.motionTime;
}

void DS_BoundControl::placeAtOppositeEdge(const DS_ViewObjCtrl& view, SpriteParticle& s) const {
    const float W = view.SceneWidth(), H = view.SceneHeight();
    const float hw = std::fabs(s.halfWidth), hh = std::fabs(s.halfHeight);
    switch (edge) {
    case kTop:
        // At the top edge the sprite moves to the bottom, with its centre one pixel short of a
        // half height beyond the bound, so its near side overlaps the view by one pixel; x is
        // random across the view.
        s.position.y = view.y1 * H + hh - 1;
        s.position.x = RandomRange(view.x0 * W, view.x1 * W);
        break;
    case kBottom:
        s.position.y = view.y0 * H - hh + 1;
        s.position.x = RandomRange(view.x0 * W, view.x1 * W);
        break;
    case kLeft:
        s.position.x = view.x1 * W + hw - 1;
        s.position.y = RandomRange(view.y0 * H, view.y1 * H);
        break;
    case kRight:
        s.position.x = view.x0 * W - hw + 1;
        s.position.y = RandomRange(view.y0 * H, view.y1 * H);
        break;
    default: break;
    }
}

bool DS_BoundControl::Handle(const DS_ViewObjCtrl& view, SpriteParticle& s) const {
    // Edges outside kTop..kRight never handle a sprite.
    if (edge < kTop || edge > kRight) return false;
    int& active = S::activeEdge(s);
    // A sprite held by another bound is left to it, and the loop in MoveSprite offers it to the
    // next bound.
    if (active != -1 && active != edge) return false;
    const float f = view.frameStep;
    const float W = view.SceneWidth(), H = view.SceneHeight();
    const float hw = std::fabs(s.halfWidth), hh = std::fabs(s.halfHeight);
    // Edges for which vertical() holds work on m1, which scales y motion in MoveSprite; the others
    // work on m0, which scales x.
    float& multiplier = vertical() ? S::m1(s) : S::m0(s);

    if (active != edge) {
        // Mode 0 wraps: a faded sprite jumps to the far side to fade in, and a visible one is
        // claimed and fades out below. Mode 1 bounces on touch. Mode 2 bounces once the sprite is
        // fully outside, then waits a delay while frozen.
        switch (mode.Get()) {
        case 0:
            if (!Outside(view, s)) return false;
            // A swing of 0 or less means the sprite is already faded, so it reappears at the far
            // side and starts fading in.
            if (s.swing <= 0) {
                placeAtOppositeEdge(view, s);
                S::fadingIn(s) = 1;
            }
            active = edge;
            return true;
        case 1:
            if (!Touching(view, s)) return false;
            multiplier = -multiplier;
            active = edge;
            return true;
        case 2:
            if (!Outside(view, s)) return false;
            multiplier = -multiplier;
            startDelay(view, s);
            active = edge;
            return true;
        default: return false;
        }
    }

    switch (mode.Get()) {
    case 0:
        // Fading in first waits out the delay started by the fade-out: the sprite stays frozen at
        // swing 0 until the summed steps pass delayEnd.
        if (S::fadingIn(s) != 0) {
            S::delayTimer(s) += f;
            if (S::delayEnd(s) < S::delayTimer(s)) {
                S::frozen(s) = false;
                const std::uint32_t ms = fadeIn.Get();
                // Swing rises by frameStep over the fade time in seconds; e.g. fadeIn 500 and a
                // step of 0.05 add 0.1 a frame. A fade time of 0 shows the sprite at once.
                s.swing = ms == 0 ? 1.0f : std::min(1.0f, s.swing + f * 1000.0f / static_cast<float>(ms));
                if (s.swing >= 1) {
                    active = -1;
                    S::fadingIn(s) = 0;
                }
            }
        } else {
            // One step a frame, so that the fade takes its time.
            const std::uint32_t ms = fadeOut.Get();
            if (s.swing > 0) s.swing = ms == 0 ? 0.0f : std::max(0.0f, s.swing - f * 1000.0f / static_cast<float>(ms));
            // Released with a delay started; the next frame finds it still outside at swing 0 and
            // moves it to the far side.
            if (s.swing <= 0) {
                active = -1;
                startDelay(view, s);
            }
        }
        break;
    case 1:
        // Keeps the sprite one pixel inside the bounds on the bounced axis while it still touches,
        // so the reversed multiplier carries it off before it is released.
        if (vertical())
            s.position.y = clampOrMidpoint(s.position.y, view.y0 * H + hh + 1, view.y1 * H - hh - 1);
        else
            s.position.x = clampOrMidpoint(s.position.x, view.x0 * W + hw + 1, view.x1 * W - hw - 1);
        if (!Touching(view, s)) active = -1;
        break;
    case 2:
        // Holds the sprite at most one pixel short of a half size beyond each bound while frozen;
        // once the delay passes it moves again and is released when back inside.
        if (vertical())
            s.position.y = std::max(std::min(s.position.y, view.y1 * H + hh - 1), view.y0 * H - hh + 1);
        else
            s.position.x = std::max(std::min(s.position.x, view.x1 * W + hw - 1), view.x0 * W - hw + 1);
        S::delayTimer(s) += f;
        if (S::delayEnd(s) < S::delayTimer(s)) {
            S::frozen(s) = false;
            if (!Outside(view, s)) active = -1;
        }
        break;
    default:
        // A mode changed while the sprite was in its charge: let it go.
        active = -1;
        break;
    }
    return true;
}

// ---- DS_FlowConstructor ----------------------------------------------------------------------

DS_FlowConstructor::DS_FlowConstructor() { BindValue(direction, bindings_, this, &DS_FlowConstructor::setDirection); }

DS_FlowConstructor::DS_FlowConstructor(const DS_FlowConstructor& other)
    : DS_ABObj_ConstructorT(other), direction(other.direction), lateral(other.lateral), changeRate(other.changeRate),
      flowSpeed(other.flowSpeed), orientation(other.orientation), bounds(other.bounds) {
    // bindings_ is not copied, so the copy binds direction to itself and a changed direction
    // updates this copy's matrix.
    BindValue(direction, bindings_, this, &DS_FlowConstructor::setDirection);
}

void DS_FlowConstructor::setDirection(std::uint32_t degrees) {
    // In float: directions past 360 turn the other way rather than wrapping round as unsigned.
    const float angle = (360.0f - static_cast<float>(degrees)) * kDegreesToRadians;
    // Direction 90 gives a Z rotation of 270 degrees, and 400 gives -40 degrees.
    directionMatrix_ = gfx::Matrix4::rotationZ(angle);
}

gfx::Vector3 DS_FlowConstructor::MainVector() const {
    // A non-finite speed is treated as 0, leaving only the sideways motion.
    const float s = std::isfinite(flowSpeed) ? flowSpeed : 0.0f;
    return gfx::transformNormal({s, 0, 0}, directionMatrix_);
}

gfx::Vector3 DS_FlowConstructor::LateralVector() const { return gfx::transformNormal({0, 1, 0}, directionMatrix_); }

void DS_FlowConstructor::transfer(Archive& ar, int version) {
    field(ar, "direction", direction);
    field(ar, "lateral", lateral);
    field(ar, "changeRate", changeRate);
    field(ar, "speed", flowSpeed);
    if (version == 2) {
        // Version 2 stored a yes/no turned flag; it is written from orientation and read back as
        // orientation 0 or 1. Version 1 records store neither.
        std::uint32_t turned = orientation.Get() != 0 ? 1u : 0u;
        field(ar, "turned", turned);
        if (ar.reading()) orientation.SetIfChanged(turned != 0 ? 1 : 0);
    } else if (version > 2) {
        field(ar, "orientation", orientation);
    }
    // Records before version 4 leave the bounds at their current values.
    if (version > 3) {
        transferMember(ar, "top", bounds[0]);
        transferMember(ar, "bottom", bounds[1]);
        transferMember(ar, "left", bounds[2]);
        transferMember(ar, "right", bounds[3]);
    }
    transferBase<DS_BaseSpriteProp>(ar, *this);
}

void DS_FlowConstructor::keepFinite(SpriteParticle& s) {
    // Each listed number is clamped after every change, so products formed from them for the quad
    // stay finite.
    for (float* v :
         {&s.position.x, &s.position.y, &s.position.z, &s.size, &s.halfWidth, &s.halfHeight, &s.swing, &s.swingSpeed})
        *v = withinReach(*v);
}

void DS_FlowConstructor::initFlowSprite(SpriteParticle& s) {
    S::m0(s) = S::m1(s) = 1;
    // A raw draw divided by 32767 and mapped onto -1..1: 0 gives -1 and 32767 gives 1.
    S::lateralFactor(s) = static_cast<float>(RandomNext()) / 32767.0f * 2.0f - 1.0f;
    // A sprite placed anew owes nothing to the edge it left.
    S::frozen(s) = false;
    S::activeEdge(s) = -1;
    S::fadingIn(s) = 0;
    // Position and half sizes are set before keepFinite and the colour, which use them.
    s.position = RandomPointInRect();
    SetHalfExtents(s);
    keepFinite(s);
    s.colour = SpriteColour(s.swing);
    // Orientation 1 turns the axes with the direction and 0 keeps them upright; 2 and 3 are left
    // here and set in MoveSprite from the velocity's sign.
    if (orientation.Get() == 1) {
        s.xAxis = gfx::transformNormal({1, 0, 0}, directionMatrix_);
        s.yAxis = gfx::transformNormal({0, 1, 0}, directionMatrix_);
    } else if (orientation.Get() == 0) {
        s.xAxis = {1, 0, 0};
        s.yAxis = {0, 1, 0};
    }
}

void DS_FlowConstructor::InitSprite(SpriteParticle& s) { initFlowSprite(s); }

void DS_FlowConstructor::MoveSprite(SpriteParticle& s) {
    const gfx::Vector3 A = MainVector(), B = LateralVector();
    const float L = lateral.Scaled(), k = S::lateralFactor(s);
    // Velocity is the main vector times the sprite's bounce multiplier, plus the lateral vector
    // times its factor and the lateral amount, all times size; e.g. size 2, A.x 100, m0 -1 and no
    // lateral give vx -200.
    S::vx(s) = withinReach((B.x * k * L + A.x * S::m0(s)) * s.size);
    S::vy(s) = withinReach((A.y * S::m1(s) + L * k * B.y) * s.size);
    const float f = frameStep;
    // A frozen sprite keeps its velocity but does not move, which is how bounds hold it during a
    // delay.
    if (!S::frozen(s)) {
        s.position.x += S::vx(s) * f;
        s.position.y += S::vy(s) * f;
    }
    // A sprite flung past all reach starts afresh rather than carrying infinities into its quad.
    if (!std::isfinite(s.position.x) || !std::isfinite(s.position.y) || std::fabs(s.position.x) > kFarthest ||
        std::fabs(s.position.y) > kFarthest)
        InitSprite(s);
    // The first bound that claims the sprite ends the loop, so at most one edge acts on it per
    // frame.
    for (const DS_BoundControl& bound : bounds)
        if (bound.Handle(*this, s)) break;
    if (orientation.Get() == 2) {
        s.xAxis = {signOf(S::vx(s)), 0, 0};
        s.yAxis = {0, 1, 0};
    } else if (orientation.Get() == 3) {
        s.xAxis = {1, 0, 0};
        s.yAxis = {0, signOf(S::vy(s)), 0};
    }
    const float R = changeRate.Scaled();
    // With rate R, a new lateral factor is considered once more than 1/R has passed and is taken
    // when the draw is odd; e.g. R 2 checks every half second.
    if (R > 0 && 1.0f / R < motionTime - S::lastChange(s)) {
        S::lastChange(s) = motionTime;
        if (RandomNext() % 2 != 0) S::lateralFactor(s) = RandomRange(-1, 1);
    }
    keepFinite(s);
    s.colour = SpriteColour(s.swing);
}

int DS_FlowConstructor::SpriteCount() const {
    const std::uint32_t n = count.Get();
    // Counts of 0 and 1 ignore the time line; larger counts scale by alpha, e.g. 100 at alpha 0.5
    // shows 50.
    if (n < 2) return static_cast<int>(n);
    return std::max(0, SaturatingCast<int>(static_cast<double>(timeLine.CurrentAlpha()) * static_cast<double>(n)));
}

// ---- DS_RainConstructor ----------------------------------------------------------------------

DS_RainConstructor::DS_RainConstructor() : dropTurn(gfx::Matrix4::rotationZ(270.0f * kDegreesToRadians)) {
    // Rain defaults: direction 270, no lateral drift, speed 2000 and axes turned with the
    // direction; dropTurn turns each drop's axes a further 270 degrees.
    direction.SetIfChanged(270);
    lateral.SetIfChanged(0);
    flowSpeed = 2000;
    sizeMinimum = 0.5f;
    sizeMaximum = 1.0f;
    orientation.SetIfChanged(1);
}

void DS_RainConstructor::transfer(Archive& ar, int) { transferBase<DS_FlowConstructor>(ar, *this); }

void DS_RainConstructor::InitSprite(SpriteParticle& s) {
    initFlowSprite(s);
    // Each drop starts at a random swing, so the twinkles are out of step.
    s.swing = RandomRange(0, 1);
    // The axes are turned by the direction and then by dropTurn, replacing those initFlowSprite
    // set.
    s.xAxis = gfx::transformNormal(gfx::transformNormal({1, 0, 0}, DirectionMatrix()), dropTurn);
    s.yAxis = gfx::transformNormal(gfx::transformNormal({0, 1, 0}, DirectionMatrix()), dropTurn);
    keepFinite(s);
    s.colour = SpriteColour(s.swing);
}

void DS_RainConstructor::MoveSprite(SpriteParticle& s) {
    // The edges see every drop at full strength; the drop's own swing is its twinkle.
    const float swing = s.swing;
    s.swing = 1;
    DS_FlowConstructor::MoveSprite(s);
    s.swing = swing;
    // A drop held outside waits for its swing to bring it back; without a swing nothing would.
    const bool outside = BeyondTop(s) || BeyondBottom(s) || BeyondLeft(s) || BeyondRight(s);
    // Only drops that are frozen, outside and without swing speed are restarted.
    if (S::frozen(s) && outside && s.swingSpeed == 0) InitSprite(s);
    // Stepped after the edge handling, so the twinkle works on the drop's own swing rather than
    // the full value the edges saw.
    SwingStep(s, true);
    keepFinite(s);
    s.colour = SpriteColour(s.swing);
}

CORVANNE_REGISTER_OBJECT(DS_FlowConstructor);
CORVANNE_REGISTER_OBJECT(DS_RainConstructor);

} // namespace corvanne
