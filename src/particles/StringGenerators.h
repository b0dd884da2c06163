#pragma once
// Generators that draw along a line between two points: the lightning bolt, a jagged branching
// line built by midpoint displacement, lit from its start as it fades in and flickering while shown.

#include <cstdint>
#include <vector>

#include "params/MediaParam.h"
#include "params/Random.h"
#include "params/Rates.h"
#include "params/Vector3.h"
#include "particles/Generator.h"
#include "particles/ParticlesObj.h"

namespace corvanne {

class DS_StringGenerator : public DS_TexParticleGenerator {
public:
    CORVANNE_RECORD(DS_StringGenerator, 1)

    void transfer(Archive& ar, int version) override;

    // Picture pixels.
    MediaParamT<Vec3> start;
    MediaParamT<Vec3> end;
};

struct LightningPoint {
    Vec3 position;
    float thickness = 0.0f; // 0 to 1
    float delay = 0.0f;     // 0 at the bolt's end to 1 at its start
    std::vector<LightningPoint> branch;
};

// Where a branch starts on its parent, chosen while the parent is built, and its own branches.
struct BranchPlan {
    int attachment = -1;
    std::vector<BranchPlan> children;
};

class DS_LightningGN final : public DS_ABObj_ConstructorT<DS_LightningGN, DS_StringGenerator> {
public:
    CORVANNE_RECORD(DS_LightningGN, 2)

    // Beyond these a bolt would not fit the 16-bit quad batches (2^(g + 1) points per bolt) nor
    // build in reasonable time.
    static constexpr int kMaxIterations = 12;
    static constexpr std::uint32_t kMaxBranches = 64;
    // Shorter segments and branches have no direction and are skipped.
    static constexpr float kMinLength = 1e-4f;

    void transfer(Archive& ar, int version) override;
    void AnimateParticles(double localTime, DS_ParticlesObj& runtime) override;
    void RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) override;
    void ResetTimeline() override;

    // Builds the bolt from start to end anew.
    void BuildBolt();
    // How bright a point of the given delay is in time line `phase` at opacity `alpha`, 0 to 1.
    static float BoltBrightness(int phase, float alpha, float delay, float flicker, double lastTime);

    MediaParamT<std::uint32_t> coreWidth{0u};
    MediaParamT<std::uint32_t> iterations{0u};
    UINTSclaleTo<float> jaggedness{0.004f, 0.0f, 0};
    MediaParamT<std::uint32_t> seed{0u};
    UINTSclaleTo<float> branchLengthRatio{0.01f, 0.0f, 0};
    UINTSclaleTo<float> branchAngle{0.015707964f, 0.0f, 0};
    UINTSclaleTo<float> thicknessStart{-0.01f, 1.0f, 0};
    MediaParamT<std::uint32_t> firstLevelBranches{0u};
    MediaParamT<std::uint32_t> secondLevelBranches{0u};
    MediaParamT<std::uint32_t> thirdLevelBranches{0u};
    UINTSclaleTo<float> flicker{0.01f, 0.0f, 0};
    MediaParamT<std::uint32_t> glowWidth{0u};
    MediaParamT<std::int32_t> random{0};

    std::vector<LightningPoint> bolt;
    bool shown = false;
    double lastTime = 0.0;

private:
    // One tapered quad along the bolt: from a (width wa) to b (width wb), texture u from ua to ub.
    struct Piece {
        Vec3 a, b;
        float wa = 0, wb = 0, ua = 0, ub = 0, brightness = 0;
        // Unit directions along the bolt at a and at b: a segment's ends follow the bend of the
        // bolt there, so that neighbouring quads meet edge to edge.
        float adx = 1, ady = 0, bdx = 1, bdy = 0;
    };

    void doAttachRuntime(DS_ParticlesObj& runtime) override;
    int nextRandom();
    void buildBolt(const Vec3& s, const Vec3& e, std::vector<LightningPoint>& list, int g, float h,
                   std::vector<BranchPlan>& plans, float l);
    // Lays out the pieces of `list` and its branches, in walking order.
    void collectPieces(const std::vector<LightningPoint>& list, float alpha, int phase);
    void writeQuads(DS_ParticlesObj& runtime);

    PrivateRandom seeded_;
    bool useSeeded_ = false;
    std::vector<Piece> corePieces_, glowPieces_;
};

} // namespace corvanne
