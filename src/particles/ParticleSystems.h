#pragma once
// Particle systems whose sprites follow a fixed rule: fish cruising and turning at the edges, birds,
// ghosts fading in and out at random places, sparkles, drifting fog, god rays and lightning.
//
// Speeds are in pixels per unit of frame step (per second at motion speed 50).

#include <cstdint>

#include "particles/ParticleSystemCtrl.h"

namespace corvanne {

// Sprites cruise, bounce off the rectangle's edges facing their direction of travel, and change
// speed now and then.
class DS_FishConstructor : public DS_ABObj_ConstructorT<DS_FishConstructor, DS_ParticleSystemCtrl> {
public:
    CORVANNE_RECORD(DS_FishConstructor, 1)

    void transfer(Archive& ar, int version) override;
    void InitSprite(SpriteParticle& sprite) override;
    void MoveSprite(SpriteParticle& sprite) override;

    float maxHorizontalSpeed = 0;
    float maxVerticalSpeed = 0;

protected:
    // The fish rule without anything a subclass adds.
    void initFish(SpriteParticle& sprite);
    void moveFish(SpriteParticle& sprite);
    // The maximum speeds as used: finite and bounded, whatever the record held.
    float usableHorizontal() const;
    float usableVertical() const;
};

// Fish that keep flying: their speeds never fall far below the maximum, and they push downward.
class DS_BirdConstructor final : public DS_ABObj_ConstructorT<DS_BirdConstructor, DS_FishConstructor> {
public:
    CORVANNE_RECORD(DS_BirdConstructor, 1)

    DS_BirdConstructor();
    void transfer(Archive& ar, int version) override;
    void MoveSprite(SpriteParticle& sprite) override;
};

// Fish that fade with the time line and reappear elsewhere while hidden.
class DS_GhostConstructor final : public DS_ABObj_ConstructorT<DS_GhostConstructor, DS_FishConstructor> {
public:
    CORVANNE_RECORD(DS_GhostConstructor, 2)

    DS_GhostConstructor();
    void transfer(Archive& ar, int version) override;
    void InitSprite(SpriteParticle& sprite) override;
    void MoveSprite(SpriteParticle& sprite) override;
};

// Sprites wandering slowly, pulsing, and stretched by their pulse.
class DS_SparkleConstructor final : public DS_ABObj_ConstructorT<DS_SparkleConstructor, DS_ParticleSystemCtrl> {
public:
    CORVANNE_RECORD(DS_SparkleConstructor, 1)

    void transfer(Archive& ar, int version) override;
    void InitSprite(SpriteParticle& sprite) override;
    void MoveSprite(SpriteParticle& sprite) override;
};

// Slanted shafts of light the height of the picture, drifting sideways.
class DS_GodRayConstructor final : public DS_ABObj_ConstructorT<DS_GodRayConstructor, DS_ParticleSystemCtrl> {
public:
    CORVANNE_RECORD(DS_GodRayConstructor, 1)

    void transfer(Archive& ar, int version) override;
    void InitSprite(SpriteParticle& sprite) override;
    void MoveSprite(SpriteParticle& sprite) override;

    // The x component of a ray's y axis for `angle` degrees: 1 / tan of the slant, which is kept
    // within 1 to 179 degrees so that the shear stays finite.
    static float Shear(float angle);

    MediaParamT<std::uint32_t> angle{80u}; // degrees
};

// Slowly turning patches bouncing inside the rectangle.
class DS_FogConstructor final : public DS_ABObj_ConstructorT<DS_FogConstructor, DS_ParticleSystemCtrl> {
public:
    CORVANNE_RECORD(DS_FogConstructor, 1)

    DS_FogConstructor();
    void transfer(Archive& ar, int version) override;
    void InitSprite(SpriteParticle& sprite) override;
    void MoveSprite(SpriteParticle& sprite) override;

    float maxHorizontalSpeed = 40;
    float maxVerticalSpeed = 40;
};

// Flashes at random places that decay, may flash again, then stay dark for a hidden duration of the
// time line.
class DS_LightingConstructor final : public DS_ABObj_ConstructorT<DS_LightingConstructor, DS_ParticleSystemCtrl> {
public:
    CORVANNE_RECORD(DS_LightingConstructor, 1)

    DS_LightingConstructor();
    void transfer(Archive& ar, int version) override;
    void InitSprite(SpriteParticle& sprite) override;
    void MoveSprite(SpriteParticle& sprite) override;
    // The flashes are drawn at their own opacity, not the time line's.
    gfx::Color ShadeColour(gfx::Color argb) const override { return argb; }
};

// The motion fields of a sprite as the families in this file use them.
struct SpriteMotion {
    static float& vx(SpriteParticle& s) { return s.familyState[3]; }
    static float& vy(SpriteParticle& s) { return s.familyMotion[0]; }
    static float& vz(SpriteParticle& s) { return s.familyMotion[1]; }
    static float& turnStep(SpriteParticle& s) { return s.familyMotion[2]; } // radians per frame
    static float& lastChange(SpriteParticle& s) { return s.familyFloats[0]; }
    static float& randomDelay(SpriteParticle& s) { return s.familyFloats[1]; }
};

} // namespace corvanne
