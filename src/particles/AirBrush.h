#pragma once
// The air-brush generators: dabs the author painted onto the picture, animated and drawn by the
// player. Twinkling stars, sparkles that grow and turn, an aurora curtain and a custom image.

#include <cmath>
#include <cstdint>
#include <vector>

#include "params/Rates.h"
#include "particles/Generator.h"
#include "particles/ParticleQuads.h"
#include "particles/ParticlesObj.h"

namespace corvanne {

class DS_AirBrush : public DS_TexParticleGenerator {
public:
    CORVANNE_RECORD(DS_AirBrush, 3)

    // A dab stores at most this many value pairs (values i and 5 + i).
    static constexpr std::uint32_t kValuePairs = 5;

    void transfer(Archive& ar, int version) override;

    // The dabs never move on their own; subclasses animate them.
    void AnimateParticles(double, DS_ParticlesObj&) override {}
    // Authoring: appends a dab at `point`; the meaning of the four values is the class's.
    virtual void AddDab(const Vec3& point, float a, float b, float c, float d) = 0;

    // Rewrites batch 0 from the dabs: width brush size, height brush size x aspect, colour 1,
    // faded with the time line.
    void RebuildDabQuads(DS_ParticlesObj& runtime);

    MediaParamT<std::uint32_t> brushSize{8u};
    float aspect = 1.0f; // dab height / width
    std::vector<GeneratorParticle> dabs;
};

class DS_TwinklingStars final : public DS_ABObj_ConstructorT<DS_TwinklingStars, DS_AirBrush> {
public:
    CORVANNE_RECORD(DS_TwinklingStars, 1)

    void transfer(Archive& ar, int version) override;
    void AnimateParticles(double localTime, DS_ParticlesObj& runtime) override;
    void RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) override;
    // a: size factor.
    void AddDab(const Vec3& point, float a, float b, float c, float d) override;

    MediaSpeedParam twinkleSpeed{0.01f, 1.0f, 0};

private:
    void doAttachRuntime(DS_ParticlesObj& runtime) override;
};

class DS_Bling final : public DS_ABObj_ConstructorT<DS_Bling, DS_AirBrush> {
public:
    CORVANNE_RECORD(DS_Bling, 2)

    void transfer(Archive& ar, int version) override;
    void AnimateParticles(double localTime, DS_ParticlesObj& runtime) override;
    void RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) override;
    // a: extra size factor.
    void AddDab(const Vec3& point, float a, float b, float c, float d) override;

    // Gives a dab a fresh grow-and-shrink cycle; returns its period in seconds.
    float SetUpCycle(GeneratorParticle& dab);

    MediaSpeedParam cycleSpeed{0.02f, 0.0f, 50};
    TimeParam shrinkTime{100};
    TimeParam growTime{100};
    MediaSpeedParam rotationSpeed{0.02f, 0.0f, 0};
    UINTSclaleTo<float> minimumSize{0.01f, 0.0f, 0};

private:
    // What both batches draw of a dab this frame: its half edge (the other is it turned a quarter)
    // and its opacity.
    struct DabShape {
        float hux = 0.0f, huy = 0.0f, opacity = 0.0f;
    };

    // The numbers of a dab's grow-and-shrink cycle, as its three processes hold them.
    struct Cycle {
        float lifeRate = 0.0f, growEnd = 0.0f, growRate = 0.0f, shrinkEnd = 0.0f, shrinkRate = 0.0f;
        float startSize = 0.0f; // the size a new cycle starts at
        bool valid = false;     // set up by SetUpCycle
        bool SameNumbers(const Cycle& other) const {
            return lifeRate == other.lifeRate && growEnd == other.growEnd && growRate == other.growRate &&
                   shrinkEnd == other.shrinkEnd && shrinkRate == other.shrinkRate && startSize == other.startSize;
        }
        // What the dab's processes do in a step of dt; false when the cycle is over.
        bool Apply(float dt, GeneratorParticle& dab) const {
            // The three processes' own steps, in their order: life, then growing, then shrinking.
            // Each phase adds its step or nothing, by arithmetic: a branch on it would be mispredicted
            // at random, dabs being at random points of their cycles. Nothing is added as +0 or -0,
            // which leaves any size but -0 as it was, and no cycle sets a size of -0.
            float* values = dab.values.data();
            values[GeneratorParticle::kLife] += lifeRate * dt;
            const float life = values[GeneratorParticle::kLife];
            const bool growing = (0.0f < life) & (life < growEnd);
            values[GeneratorParticle::kSize] += static_cast<float>(growing) * (growRate * dt);
            const bool shrinking = (growEnd < life) & (life < shrinkEnd);
            values[GeneratorParticle::kSize] += static_cast<float>(shrinking) * (shrinkRate * dt);
            return life < 1.0f;
        }
    };

    // What every dab of a frame shares.
    struct FrameConstants {
        float dt, minimumSize, brush, turnCos, turnSin, fade;
        ParticleColourBase halo, sparkle;
        float startSize; // of a new cycle
    };
    // Dabs stepped and drawn together.
    static constexpr std::size_t kBlock = 64;

    void doAttachRuntime(DS_ParticlesObj& runtime) override;
    void preAge(GeneratorParticle& dab);
    // The cycle SetUpCycle would give a dab now.
    Cycle freshCycle() const;
    // Steps dabs begin .. begin + count (at most kBlock) and writes their quads into both batches.
    void stepAndWriteBlock(const FrameConstants& frame, bool kept, const Cycle& fresh, std::size_t begin,
                           std::size_t count, PCT* __restrict under, PCT* __restrict over,
                           QuadBounds* __restrict underBounds, QuadBounds* __restrict overBounds);

    // Beside the dabs, their cycles, one row per number, each row padded with zeros to whole blocks
    // so that a block's loops read whole rows. The dabs' processes are made only by SetUpCycle,
    // which keeps both in step, so the frame loop runs the cycles here without visiting them.
    struct CycleRows {
        std::vector<float> lifeRate, growEnd, growRate, shrinkEnd, shrinkRate, startSize;
        std::vector<std::uint8_t> valid; // set up by SetUpCycle; not padded

        std::size_t size() const { return valid.size(); }
        void resize(std::size_t n) {
            const std::size_t padded = (n + kBlock - 1) / kBlock * kBlock;
            for (std::vector<float>* row : {&lifeRate, &growEnd, &growRate, &shrinkEnd, &shrinkRate, &startSize})
                row->resize(padded, 0.0f);
            valid.resize(n, 0);
        }
        Cycle At(std::size_t i) const {
            return {lifeRate[i], growEnd[i], growRate[i], shrinkEnd[i], shrinkRate[i], startSize[i], valid[i] != 0};
        }
        void Set(std::size_t i, const Cycle& c) {
            lifeRate[i] = c.lifeRate, growEnd[i] = c.growEnd, growRate[i] = c.growRate;
            shrinkEnd[i] = c.shrinkEnd, shrinkRate[i] = c.shrinkRate, startSize[i] = c.startSize;
            valid[i] = c.valid;
        }
    };
    CycleRows cycles_;
    TurnCache ownTurns_; // of each dab's own angle, value 9
    std::vector<DabShape> dabShapes_;
};

class DS_Aurora final : public DS_ABObj_ConstructorT<DS_Aurora, DS_AirBrush> {
public:
    CORVANNE_RECORD(DS_Aurora, 1)

    struct Wave {
        MediaSpeedParam speed{0.03f, 0.0f, 0};
        UINTSclaleTo<float> amplitude{0.01f, 0.0f, 0};
        UINTSclaleTo<float> length{1.0f, 1.0f, 0}; // stored + 1: never 0
    };

    DS_Aurora();
    DS_Aurora(const DS_Aurora&) = default;
    void transfer(Archive& ar, int version) override;
    void AnimateParticles(double localTime, DS_ParticlesObj& runtime) override;
    void RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) override;
    // a: size factor, b: opacity, c: rotation, d: curtain coordinate.
    void AddDab(const Vec3& point, float a, float b, float c, float d) override;

    MediaParamT<std::uint32_t> rayHeight{100u};
    Wave waves[3];
    MediaParamT<std::uint32_t> swayDirection{0u}; // degrees

private:
    // Cosine and sine of a point's own part of each wave, and the coordinate they were taken for.
    struct PointWaves {
        float coordinate = std::nanf("");
        TurnCache::Turn turns[3];
    };

    void doAttachRuntime(DS_ParticlesObj& runtime) override;

    float waveLengths_[3] = {std::nanf(""), std::nanf(""), std::nanf("")}; // that pointWaves_ were taken with
    std::vector<PointWaves> pointWaves_;
    TurnCache turns_; // of each point's rotation
};

class DS_CustomAirBrush final : public DS_ABObj_ConstructorT<DS_CustomAirBrush, DS_AirBrush> {
public:
    CORVANNE_RECORD(DS_CustomAirBrush, 1)

    void transfer(Archive& ar, int version) override;
    void AnimateParticles(double localTime, DS_ParticlesObj& runtime) override;
    void RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) override;
    // a: size factor.
    void AddDab(const Vec3& point, float a, float b, float c, float d) override;

    DS_ImageFileLink image;
    MediaSpeedParam animationSpeed{0.01f, 0.0f, 0};
    TextureSet frames; // our copy: the frame index advances here

private:
    void doAttachRuntime(DS_ParticlesObj& runtime) override;
};

} // namespace corvanne
