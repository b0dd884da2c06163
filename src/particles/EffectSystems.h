#pragma once
// Particle systems that draw through an effect of their own: the effect-linked base levels, the
// glow system and its electric discharge arc, and the noisy explosion.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/Effect.h"
#include "params/Shapes.h"
#include "params/Random.h"
#include "particles/ParticleSystemCtrl.h"
#include "resources/FileLink.h"

namespace corvanne {

// The texture at a set's current index, or null when the set holds none.

// A sprite description with an effect link; the effect is our own program for the concrete class.
class DS_FXParticleSystemCtrl : public DS_ABObj_ConstructorT<DS_FXParticleSystemCtrl, DS_ParticleSystemCtrl>,
                                public DS_EffectSpriteDescription {
public:
    CORVANNE_RECORD(DS_FXParticleSystemCtrl, 1)

    void transfer(Archive& ar, int version) override;
    // An empty link leaves the effect absent.
    void LoadEffect(const ObjectContext& context) override;
    gfx::Effect* SpriteEffect() const override { return effect.get(); }

    DS_HLSLEffectFile effectFile;
    std::shared_ptr<gfx::Effect> effect;
};

// Sprites that glow: drawn by DS_GlowingObj through the glow techniques.
class DS_GlowEffectCtrl : public DS_ABObj_ConstructorT<DS_GlowEffectCtrl, DS_FXParticleSystemCtrl> {
public:
    CORVANNE_RECORD(DS_GlowEffectCtrl, 1)

    void transfer(Archive& ar, int version) override;
    std::unique_ptr<DS_ABObj> CreateRuntimeObject(const ObjectContext& context) const override;
    // The effect, then the glow texture (second image) and the sprite texture (main image).
    void LoadEffect(const ObjectContext& context) override;
    std::uint32_t GlowColour() const override { return glowColour.Get(); }
    float GlowStrength() const override { return glowStrength.Scaled(); }

    // Black lets the glow keep the colour of its texture and sprites.
    SmartCOLORREF glowColour{0u};
    UINTSclaleTo<float> glowStrength{0.01f, 0.0f, 100};
    std::shared_ptr<gfx::Texture> glowTexture;
    std::shared_ptr<gfx::Texture> spriteTexture;
};

// Sprites drawn by DS_FXObj after the description set the effect up.
class DS_BaseFXCtrl : public DS_ABObj_ConstructorT<DS_BaseFXCtrl, DS_FXParticleSystemCtrl> {
public:
    CORVANNE_RECORD(DS_BaseFXCtrl, 1)

    void transfer(Archive& ar, int version) override;
    std::unique_ptr<DS_ABObj> CreateRuntimeObject(const ObjectContext& context) const override;
};

// One effect sprite of a given size at a centre.
class DS_StatBaseFXCtrl : public DS_ABObj_ConstructorT<DS_StatBaseFXCtrl, DS_BaseFXCtrl> {
public:
    CORVANNE_RECORD(DS_StatBaseFXCtrl, 2)

    void transfer(Archive& ar, int version) override;
    // The effect; a description not yet placed moves to the scene's centre.
    void LoadEffect(const ObjectContext& context) override;

    // The centre as drawn: a non-finite stored coordinate falls back to the scene's centre.
    gfx::Vector3 UsableCentre() const;

    MediaParamT<Vec3> centre;
    // The box in pixels; 0 (and records that store none) means the size of the object's picture.
    MediaParamT<std::uint32_t> height{0u};
    MediaParamT<std::uint32_t> width{0u};
};

// A fiery ball of noise at the centre, growing as it fades in and breaking up as it fades out.
class DS_ExplosionConstructor final : public DS_ABObj_ConstructorT<DS_ExplosionConstructor, DS_StatBaseFXCtrl> {
public:
    CORVANNE_RECORD(DS_ExplosionConstructor, 2)

    DS_ExplosionConstructor();

    void transfer(Archive& ar, int version) override;
    // The effect, the gradient (main image) and noise (second image) textures, the first shift.
    void LoadEffect(const ObjectContext& context) override;
    void InitSprite(SpriteParticle& sprite) override { MoveSprite(sprite); }
    void MoveSprite(SpriteParticle& sprite) override;
    bool PrepareEffect(DS_ABRender& layer, const GeometryView& geometry) override;
    void ResetTimeline() override;
    // The fades happen in the effect and through the sprite's swing, not by the time line's alpha.
    gfx::Color ShadeColour(gfx::Color argb) const override { return argb; }

    // Shift 1 takes shift 2; shift 2 takes the next pair: fresh random numbers, or the next pair of
    // the sequence the seed starts.
    void NextNoiseShift();

    UINTSclaleTo<float> noiseA{-0.01f, 1.0f, 21};
    UINTSclaleTo<float> noiseB{0.01f, 0.0f, 15};
    UINTSclaleTo<float> noiseC{0.01f, 0.0f, 42};
    MediaDirection driftDirection{90};
    MediaSpeedParam driftSpeed{0.005f, 0.0f, 50};
    MediaParamT<std::uint32_t> seed{0u};
    MediaParamT<std::int32_t> random{0};
    SmartCOLORREF secondColour{0u};
    // Version-1 records kept their fade cycle here (five words, read into the time line).
    std::array<std::uint32_t, 5> oldTimeLine{};

    std::shared_ptr<gfx::Texture> gradientTexture;
    std::shared_ptr<gfx::Texture> noiseTexture;
    std::array<float, 2> shift1{};
    std::array<float, 2> shift2{};
    int drawCount = 0; // shift pairs drawn from the seed's sequence
    float lastWholeSecond = 0;
    float drift = 0; // distance drifted, in texture widths, kept within [0, 1)

private:
    // Restarts the seeded sequence with `drawn` pairs already drawn (0 or 1).
    void restartNoise(int drawn);
    PrivateRandom noiseRandom_;
};

// An electric arc: glowing sprites laid along a jagged line between two end points. Every 0.1 of
// motion time a new random line replaces the older one; in between, the sprites move from the
// previous line towards the new one.
class DS_DischargeFXConstructor final : public DS_ABObj_ConstructorT<DS_DischargeFXConstructor, DS_GlowEffectCtrl> {
public:
    CORVANNE_RECORD(DS_DischargeFXConstructor, 1)

    static constexpr float kRegenerateInterval = 0.1f;

    void transfer(Archive& ar, int version) override;
    void InitSprite(SpriteParticle& sprite) override;
    void MoveSprite(SpriteParticle& sprite) override;
    void ResetTimeline() override;

    // The number of segments the arc is drawn with: the sprite count within the buffer limit.
    std::size_t SegmentCount() const;
    // A fresh jagged line of SegmentCount() + 1 points from the start to the end.
    std::vector<gfx::Vector3> MakeArc() const;
    // How far the sprites have moved from the previous line towards the current one, 0 to 1.
    float Blend() const;

    std::array<float, 2> start{100, 100};
    std::array<float, 2> end{300, 100};
    std::array<float, 2> extraPair{};
    // The lines blend over 1 / (0.1 x rate) of the regeneration interval; 10 blends over all of it.
    MediaParamT<std::uint32_t> rate{10u};
    std::uint32_t storedWord = 0;
    // Hundredths of motion time between two choices of the sprites' texture halves.
    MediaParamT<std::uint32_t> textureInterval{5u};
    MediaParamT<std::uint32_t> spareParameter{0u};

    std::vector<gfx::Vector3> previousArc;
    std::vector<gfx::Vector3> currentArc;
    float lastArcChange = 0;
    float lastTextureChange = 0;

private:
    // Once per frame, before the first sprite moves: new lines and texture halves when due.
    void stepArc();
    int spritesPlaced_ = 0;
    float steppedAt_ = -1;
    // Counts the choices of texture halves; a sprite whose own count differs chooses anew.
    int textureChoice_ = 0;
};

} // namespace corvanne
