#pragma once
// Particle systems whose sprites stay in place: a still object turned by an angle, a flower that
// sways about its stem, a discharge that flickers through its strip frames, and swaying grass.

#include <array>
#include <cstdint>

#include "params/Shapes.h"
#include "particles/ParticleSystemCtrl.h"

namespace corvanne {

// Angles used with tan stay this far from 0 and 180 degrees, so 1 / tan stays finite.
inline constexpr float kMinTanAngleDegrees = 1.0f;
inline constexpr float kMaxTanAngleDegrees = 179.0f;

// 1 / tan of `degrees`, with the angle clamped to [1, 179] degrees.
float InverseTanClamped(float degrees);

class DS_StatObjConstructor : public DS_ABObj_ConstructorT<DS_StatObjConstructor, DS_ParticleSystemCtrl> {
public:
    CORVANNE_RECORD(DS_StatObjConstructor, 2)

    void transfer(Archive& ar, int version) override;
    void InitSprite(SpriteParticle& sprite) override;
    std::array<gfx::Vector3, 4> GetCorners() const override;
    bool HitTest(float x, float y) const override;

    // The point the sprite is placed on: the placement's centre, or the scene's centre while the
    // placement is empty.
    gfx::Vector3 Centre() const;

    MediaRectangle placement;
    MediaParamT<std::uint32_t> angle{0u}; // degrees

protected:
    // The sprite's axes turned by -angle.
    void TurnAxes(SpriteParticle& sprite) const;
};

class DS_FlowerConstructor : public DS_ABObj_ConstructorT<DS_FlowerConstructor, DS_StatObjConstructor> {
public:
    CORVANNE_RECORD(DS_FlowerConstructor, 1)

    DS_FlowerConstructor();

    void transfer(Archive& ar, int version) override;
    void MoveSprite(SpriteParticle& sprite) override;

    float swayAmplitude = 1.5f; // degrees at the top of the sway
    float secondValue = 0;      // not stored
};

class DS_DischargeConstructor : public DS_ABObj_ConstructorT<DS_DischargeConstructor, DS_StatObjConstructor> {
public:
    CORVANNE_RECORD(DS_DischargeConstructor, 1)

    // Draws rand() % frames again until it differs from `frame`; fewer than two frames keep the
    // frame, and a bounded number of equal draws falls back to the next frame.
    unsigned NextFrame(unsigned frame) const override;

    void transfer(Archive& ar, int version) override;

    static constexpr int kMaxRedraws = 64;
};

class DS_GrassConstructor : public DS_ABObj_ConstructorT<DS_GrassConstructor, DS_ParticleSystemCtrl> {
public:
    CORVANNE_RECORD(DS_GrassConstructor, 1)

    DS_GrassConstructor();

    void transfer(Archive& ar, int version) override;
    void InitSprite(SpriteParticle& sprite) override;
    void MoveSprite(SpriteParticle& sprite) override;
    // The time line fades the blades only when its speed coupling is 1.
    gfx::Color ShadeColour(gfx::Color argb) const override;

    float swayAmplitude = 3.0f; // degrees at the top of the sway

    // Where a blade keeps its rooted x and its sway phase.
    static float& BaseX(SpriteParticle& s) { return s.familyMotion[0]; }
    static float& Phase(SpriteParticle& s) { return s.familyMotion[1]; }
};

} // namespace corvanne
