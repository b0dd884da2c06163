#pragma once
// Generators that emit from one point: smoke puffs that leave it in a direction sector and rise,
// grow, fade and turn; fireworks whose sparks fly out from it and leave trails.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "params/Rates.h"
#include "params/Shapes.h"
#include "particles/ParticlesObj.h"
#include "particles/StaticGenerator.h"

namespace corvanne {

// One emitted element: it moves, grows, fades and turns by its behaviours, in their order.
struct OriginElement {
    enum class Behaviour : std::uint8_t { Move, Grow, FadeIn, FadeOut, Spin };
    struct Step {
        Behaviour kind = Behaviour::Move;
        std::array<float, 2> parameters{0.0f, 0.0f};
    };

    float timeLeft = -1.0f; // seconds
    Vec3 position;
    Vec3 velocity{0.0f, -200.0f, 0.0f};
    Vec3 acceleration;
    Vec3 axisU{1.0f, 0.0f, 0.0f};
    Vec3 axisV{0.0f, 1.0f, 0.0f};
    float size = 100.0f;
    float opacity = 1.0f;
    std::vector<Step> behaviours;

    // Applies every behaviour once for a step of dt seconds.
    void ApplyBehaviours(float dt);
};

// Not a stored level of its own: its fields sit in the records of its subclasses, between their
// own fields and the textured generator's level.
class DS_ParticleOriginGenerator : public DS_StaticGenerator {
public:
    // Elements made in one frame, at most: a huge rate after a long pause must not take for ever.
    static constexpr std::size_t kMaxElements = kMaxSpritesPerBuffer;

    // Visits the origin fields in stored order (no level header).
    void transferOriginFields(Archive& ar);
    // Steps, ages and removes the elements, then emits what the emission debt pays for.
    void EmissionStep(float dt);
    // A new element at the position, heading along the direction sector at 100 pixels per second.
    virtual OriginElement CreateElement();
    // The time line's opacity as emission uses it: within [0, 1], NaN as 0.
    float EmissionAlpha() const;

    UINTSclaleTo<float> elementLifetime{0.04f, 0.0f, 0};
    MediaParamT<std::uint32_t> emissionRate{0u};
    MediaParamT<std::uint32_t> elementSize{0u};
    MediaSector direction;
    MediaSpeedParam clock{0.02f, 0.0f, 0};
    std::vector<OriginElement> elements; // oldest first
    float emissionDebt = 0.0f;           // clock seconds not yet spent on emissions
};

class DS_Smoke final : public DS_ABObj_ConstructorT<DS_Smoke, DS_ParticleOriginGenerator> {
public:
    CORVANNE_RECORD(DS_Smoke, 1)

    // Emission steps of the pre-warm, and their length: a new smoke shows 5 seconds of puffs.
    static constexpr int kPreWarmSteps = 100;
    static constexpr float kPreWarmStep = 0.05f;

    void transfer(Archive& ar, int version) override;
    void AnimateParticles(double localTime, DS_ParticlesObj& runtime) override;
    void RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) override;
    OriginElement CreateElement() override;
    // Rewrites batch 0 from the elements, one quad each.
    void WritePuffQuads(DS_ParticlesObj& runtime) const;

    // The puffs' horizontal acceleration, pixels per second squared; stored 50 is none.
    UINTSclaleTo<float> wind{2.0f, -100.0f, 0};

private:
    void doAttachRuntime(DS_ParticlesObj& runtime) override;
};

class DS_Firework : public DS_ParticleOriginGenerator {
public:
    DS_Firework();
    DS_Firework(const DS_Firework&) = default;

    void AnimateParticles(double localTime, DS_ParticlesObj& runtime) override;
    // Cores into the mask, halos into its other texture, then both over the scene.
    void RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) override;
    // Only while the masked drawing has sparks to show: with none the composite would change
    // nothing, and is skipped.
    bool NeedsSceneCopy() const override;
    // Gives a new source its values and processes for a life of `lifetime` seconds (> 0).
    virtual void InitSource(GeneratorParticle& source, float lifetime) = 0;
    // Lays trail sparks along each source's path since the last emission at clock time `time`;
    // the sparks are bounded by what the batches can draw. Returns the number made per source.
    std::uint32_t EmitSparkTrails(double time);
    // Writes cores into batch 0 and halos into batch 1.
    void WriteFireworkQuads(DS_ParticlesObj& runtime) const;

    MediaParamT<std::uint32_t> sourceCount{0u};
    MediaParamT<std::uint32_t> sourceSize{0u};
    UINTSclaleTo<float> burstSpeed{4.0f, 0.0f, 0};
    UINTSclaleTo<float> haloFactor{0.04f, 1.0f, 0};
    UINTSclaleTo<float> gravity{4.0f, 0.0f, 0}; // not stored
    bool wasHidden = false;
    float nextBurstTime = 0.0f;

private:
    bool hasSparksToShow() const;

protected:
    void transferFireworkFields(Archive& ar);
    void doAttachRuntime(DS_ParticlesObj& runtime) override;

private:
    // Appends up to `count` sources at the position, each living `lifetime` seconds; none when the
    // lifetime is not positive.
    void burst(std::size_t count, float lifetime);
    std::size_t roomForParticles() const;

    double lastSparkEmission_ = 0.0;
};

class DS_FireworkSimple final : public DS_ABObj_ConstructorT<DS_FireworkSimple, DS_Firework> {
public:
    CORVANNE_RECORD(DS_FireworkSimple, 1)

    void transfer(Archive& ar, int version) override;
    void InitSource(GeneratorParticle& source, float lifetime) override;
    void InitTrailParticle(GeneratorParticle& particle, const GeneratorParticle& source) override;
};

} // namespace corvanne
