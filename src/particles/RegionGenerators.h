#pragma once
// The generators that scatter particles over a rectangular region of the picture: shooting stars
// that cross it with trails, and sprites that wander about inside it.

#include <cstdint>

#include "params/Rates.h"
#include "params/Shapes.h"
#include "particles/Generator.h"
#include "particles/ParticlesObj.h"
#include "resources/TextureFrames.h"

namespace corvanne {

class DS_ParticleRctRgnGenerator : public DS_TexParticleGenerator {
public:
    CORVANNE_RECORD(DS_ParticleRctRgnGenerator, 1)

    void transfer(Archive& ar, int version) override;

    MediaQuad region;

protected:
    // A description not yet placed covers the whole picture.
    void doAttachRuntime(DS_ParticlesObj& runtime) override;
};

class DS_FallingStars final : public DS_ABObj_ConstructorT<DS_FallingStars, DS_ParticleRctRgnGenerator> {
public:
    CORVANNE_RECORD(DS_FallingStars, 1)

    // Batches: the stars, their trails, the stars' halos, the trails' halos.
    enum Batch : std::size_t { kStars = 0, kTrails = 1, kStarHalos = 2, kTrailHalos = 3 };

    DS_FallingStars();
    DS_FallingStars(const DS_FallingStars&) = default;

    void transfer(Archive& ar, int version) override;
    void AnimateParticles(double localTime, DS_ParticlesObj& runtime) override;
    void RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) override;
    // The composite blends against the scene, while there is a star or trail to show; without a
    // program or mask the stars are drawn straight.
    bool NeedsSceneCopy() const override;

    // Starts a star at a random point of the region with its life, flight, spin and fades.
    void LaunchStar();

    UINTSclaleTo<float> speed{8.0f, 0.0f, 0};       // pixels per second
    PerSecondCounterRnd rate{0.02f, 0.0f, 0};       // stars per second, in random bursts
    MediaDirection direction;                       // of flight, degrees
    MediaParamT<std::uint32_t> starSize{16u};       // pixels
    UINTSclaleTo<float> haloFactor{0.04f, 1.0f, 0}; // halo side / star side
    TimeParam visibleTime{100};
    TimeParam fadeInTime{50};
    TimeParam fadeOutTime{50};

private:
    void doAttachRuntime(DS_ParticlesObj& runtime) override;
    void writeQuads(DS_ParticlesObj& runtime);
    bool hasStarsToShow() const;
};

class DS_BrownAnimation final : public DS_ABObj_ConstructorT<DS_BrownAnimation, DS_ParticleRctRgnGenerator> {
public:
    CORVANNE_RECORD(DS_BrownAnimation, 2)

    DS_BrownAnimation() = default;
    // The copy's wandering sprites read the copy's own bounds, never the original's.
    DS_BrownAnimation(const DS_BrownAnimation& other);
    DS_BrownAnimation& operator=(const DS_BrownAnimation&) = delete;

    void transfer(Archive& ar, int version) override;
    void AnimateParticles(double localTime, DS_ParticlesObj& runtime) override;
    void RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) override;

    // The bounds the sprites wander by, from the region (corners ordered) and S, P and E.
    void UpdateWanderBounds();
    // Adds sprites at random points of the region until there are N (at most a batch), drops the
    // surplus from the end.
    void KeepSpriteCount();

    MediaParamT<std::uint32_t> count{0u};
    UINTSclaleTo<float> size{0.01f, 0.0f, 0};
    UINTSclaleTo<float> speedFactor{0.04f, 0.0f, 0};
    UINTSclaleTo<float> retargetPeriod{0.08f, 0.25f, 0};
    UINTSclaleTo<float> accelerationTime{0.02f, 0.02f, 0};
    MediaSpeedParam animationSpeed{0.01f, 0.0f, 100};
    BrownianArea wanderBounds;

private:
    void doAttachRuntime(DS_ParticlesObj& runtime) override;
    void rebindWanderBounds();
};

} // namespace corvanne
