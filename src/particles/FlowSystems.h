#pragma once
// Flowing particle systems: sprites streaming in one direction with a wandering sideways drift
// (streams, rain), and the handlers that decide what a sprite does at each edge of its rectangle.

#include <array>
#include <cstdint>

#include "gfx/Math.h"
#include "params/MediaParam.h"
#include "particles/ParticleSystemCtrl.h"

namespace corvanne {

class DS_ViewObjCtrl;

// What one edge of a flowing system does with the sprites that reach it.
// Mode 0: a sprite leaving fades out, waits, and comes back from the opposite edge fading in.
// Mode 1: a sprite touching the edge bounces off it.
// Mode 2: a sprite leaving waits just outside, then comes back the way it went.
class DS_BoundControl : public DS_IOF_Item {
public:
    CORVANNE_RECORD(DS_BoundControl, 1)

    enum Edge : int { kTop = 0, kBottom = 1, kLeft = 2, kRight = 3 };

    DS_BoundControl() = default;
    explicit DS_BoundControl(int edge) : edge(edge) {}

    void transfer(Archive& ar, int version) override;

    // Returns true when this edge took charge of the sprite this frame.
    bool Handle(const DS_ViewObjCtrl& view, SpriteParticle& sprite) const;

    bool Outside(const DS_ViewObjCtrl& view, const SpriteParticle& sprite) const;
    bool Touching(const DS_ViewObjCtrl& view, const SpriteParticle& sprite) const;

    int edge = -1;
    MediaParamT<std::int32_t> mode{0};
    MediaParamT<std::uint32_t> fadeOut{0u}; // milliseconds
    MediaParamT<std::uint32_t> fadeIn{0u};  // milliseconds
    MediaParamT<std::uint32_t> delayMinimum{0u};
    MediaParamT<std::uint32_t> delayMaximum{0u};

private:
    bool vertical() const { return edge == kTop || edge == kBottom; }
    void startDelay(const DS_ViewObjCtrl& view, SpriteParticle& sprite) const;
    void placeAtOppositeEdge(const DS_ViewObjCtrl& view, SpriteParticle& sprite) const;
};

// The motion state a flow keeps in each sprite's family fields.
struct FlowSprite {
    static float& m0(SpriteParticle& s) { return s.familyState[0]; }
    static float& m1(SpriteParticle& s) { return s.familyState[1]; }
    static float& vx(SpriteParticle& s) { return s.familyState[3]; }
    static float& vy(SpriteParticle& s) { return s.familyMotion[0]; }
    static float& lateralFactor(SpriteParticle& s) { return s.familyMotion[1]; }
    static float& lastChange(SpriteParticle& s) { return s.familyFloats[0]; }
    static int& activeEdge(SpriteParticle& s) { return s.familyIndex; }
    static int& fadingIn(SpriteParticle& s) { return s.familyWord; }
    static float& delayEnd(SpriteParticle& s) { return s.familyFloats2[0]; }
    static float& delayTimer(SpriteParticle& s) { return s.familyFloats2[1]; }
    static bool& frozen(SpriteParticle& s) { return s.familyFlag; }
};

class DS_FlowConstructor : public DS_ABObj_ConstructorT<DS_FlowConstructor, DS_ParticleSystemCtrl> {
public:
    CORVANNE_RECORD(DS_FlowConstructor, 4)

    DS_FlowConstructor();
    DS_FlowConstructor(const DS_FlowConstructor& other);

    void transfer(Archive& ar, int version) override;
    void InitSprite(SpriteParticle& sprite) override;
    void MoveSprite(SpriteParticle& sprite) override;
    // The time line thins the stream rather than only fading it.
    int SpriteCount() const override;

    // The flow's direction (s, 0) and its sideways direction (0, 1), turned by the direction.
    gfx::Vector3 MainVector() const;
    gfx::Vector3 LateralVector() const;
    const gfx::Matrix4& DirectionMatrix() const { return directionMatrix_; }

    MediaParamT<std::uint32_t> direction{0u}; // degrees
    MediaFloat<std::uint32_t> lateral{3.0f, 0.0f, 0};
    MediaFloat<std::uint32_t> changeRate{0.25f, 0.0f, 0}; // lateral changes per unit of motion time
    float flowSpeed = 0;
    // 0 upright; 1 turned with the direction; 2 mirrored by horizontal motion; 3 by vertical motion.
    MediaParamT<std::int32_t> orientation{0};
    std::array<DS_BoundControl, 4> bounds{
        DS_BoundControl{DS_BoundControl::kTop}, DS_BoundControl{DS_BoundControl::kBottom},
        DS_BoundControl{DS_BoundControl::kLeft}, DS_BoundControl{DS_BoundControl::kRight}};

protected:
    // Size, position and direction multipliers of a new sprite, and its axes by the orientation.
    void initFlowSprite(SpriteParticle& sprite);
    // Keeps a sprite's numbers finite and within reach, whatever the parameters.
    static void keepFinite(SpriteParticle& sprite);

private:
    void setDirection(std::uint32_t degrees);

    gfx::Matrix4 directionMatrix_;
    ParamBindingList bindings_;
};

class DS_RainConstructor final : public DS_ABObj_ConstructorT<DS_RainConstructor, DS_FlowConstructor> {
public:
    CORVANNE_RECORD(DS_RainConstructor, 1)

    DS_RainConstructor();
    DS_RainConstructor(const DS_RainConstructor&) = default;

    void transfer(Archive& ar, int version) override;
    void InitSprite(SpriteParticle& sprite) override;
    void MoveSprite(SpriteParticle& sprite) override;

    // Drops are drawn a quarter turn from the flow's own orientation.
    gfx::Matrix4 dropTurn;
};

} // namespace corvanne
