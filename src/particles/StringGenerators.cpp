/*
 * Builds and draws a lightning bolt between the start and end points. BuildBolt plans a random
 * tree of branches, and buildBolt subdivides each segment with sideways jitter, storing for every
 * point a thickness, a delay and any branch bolt. AnimateParticles keeps the last time for the
 * flicker and rebuilds the bolt on the first frame after the time line leaves phase 1. Each frame,
 * collectPieces turns the point lists into core and glow pieces, which writeQuads puts into
 * batches 0 and 1. RenderParticles needs the two batches that doAttachRuntime sets up, and draws
 * them either straight or through the mask.
 */
#include "particles/StringGenerators.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/Saturate.h"
#include "document/Registries.h"
#include "params/FractalNoise.h"
#include "params/ParamIO.h"
#include "particles/ParticleQuads.h"
#include "particles/StringPrograms.h"

namespace corvanne {
namespace {

Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(const Vec3& a, float f) { return {a.x * f, a.y * f, a.z * f}; }
float Length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The flicker's noise is read at 1000 x the local time: in float that loses its fraction after a
// few hours. Wrapped at a whole number of noise cells of every octave, it stays precise for ever.
constexpr double kFlickerNoisePeriod = 75.0 * 4096.0;

} // namespace

// ---- DS_StringGenerator ----------------------------------------------------------------------

void DS_StringGenerator::transfer(Archive& ar, int) {
    // start and end come before the base's fields, and this order must match the stored layout.
    field(ar, "start", start);
    field(ar, "end", end);
    transferBase<DS_TexParticleGenerator>(ar, *this);
}

// ---- DS_LightningGN --------------------------------------------------------------------------

void DS_LightningGN::transfer(Archive& ar, int version) {
    field(ar, "coreWidth", coreWidth);
    field(ar, "iterations", iterations);
    field(ar, "jaggedness", jaggedness);
    field(ar, "seed", seed);
    field(ar, "branchLengthRatio", branchLengthRatio);
    field(ar, "branchAngle", branchAngle);
    field(ar, "thicknessStart", thicknessStart);
    field(ar, "firstLevelBranches", firstLevelBranches);
    field(ar, "secondLevelBranches", secondLevelBranches);
    field(ar, "thirdLevelBranches", thirdLevelBranches);
    // Old records kept the time line's durations here, in thousandths of a second. They win over
    // the time line level read below, which such records wrote with its defaults.
    std::uint32_t legacy[7] = {};
    // These values sit between the branch counts and flicker, where version 1 records stored them.
    if (version < 2) {
        static constexpr std::string_view kNames[7] = {
            "hiddenMinimum", "hiddenMaximum", "visibleMinimum", "visibleMaximum", "fadeIn", "fadeOut", "period"};
        for (int i = 0; i < 7; ++i) field(ar, kNames[i], legacy[i]);
    }
    field(ar, "flicker", flicker);
    field(ar, "glowWidth", glowWidth);
    field(ar, "random", random);
    transferBase<DS_StringGenerator>(ar, *this);
    // They are applied after the base transfer so they replace what the time line level has just
    // read. The division by 10 turns a stored 1500 into 150.
    if (version < 2 && ar.reading()) {
        timeLine.hidden.minimum.SetIfChanged(legacy[0] / 10);
        timeLine.hidden.maximum.SetIfChanged(legacy[1] / 10);
        timeLine.visible.minimum.SetIfChanged(legacy[2] / 10);
        timeLine.visible.maximum.SetIfChanged(legacy[3] / 10);
        timeLine.fadeIn.SetIfChanged(legacy[4] / 10);
        timeLine.fadeOut.SetIfChanged(legacy[5] / 10);
        timeLine.period.SetIfChanged(legacy[6] / 10);
    }
}

// BuildBolt resets the seeded generator from seed, so every build with the same settings draws the
// same sequence and therefore the same bolt.
int DS_LightningGN::nextRandom() { return useSeeded_ ? seeded_.Next() : RandomNext(); }

void DS_LightningGN::BuildBolt() {
    // random 0 selects the seeded generator; any other value uses the shared RandomNext.
    useSeeded_ = random.Get() == 0;
    if (useSeeded_) seeded_ = PrivateRandom(seed.Get());
    bolt.clear();
    // Each level's count is capped at kMaxBranches.
    const std::uint32_t n1 = std::min(firstLevelBranches.Get(), kMaxBranches);
    const std::uint32_t n2 = std::min(secondLevelBranches.Get(), kMaxBranches);
    const std::uint32_t n3 = std::min(thirdLevelBranches.Get(), kMaxBranches);
    std::vector<BranchPlan> firstLevel;
    // Without first-level branches no plan is made, whatever the deeper counts are.
    if (n1 > 0) {
        std::vector<BranchPlan> secondLevel;
        if (n2 > 0) {
            secondLevel.resize(n2);
            // Each third-level plan goes to a random second-level plan, and each second-level plan
            // then goes to a random first-level one. Counts 2, 3 and 4 give two first-level plans
            // sharing three children, which share four leaves; some plans may receive none.
            for (std::uint32_t i = 0; i < n3; ++i)
                secondLevel[static_cast<std::uint32_t>(nextRandom()) % n2].children.emplace_back();
        }
        firstLevel.resize(n1);
        for (std::uint32_t i = 0; i < n2; ++i)
            firstLevel[static_cast<std::uint32_t>(nextRandom()) % n1].children.push_back(std::move(secondLevel[i]));
    }
    // iterations is capped at kMaxIterations. The main bolt starts with thickness factor 1 and
    // delay 1.
    const int g = static_cast<int>(std::min<std::uint32_t>(iterations.Get(), kMaxIterations));
    buildBolt(start.Get(), end.Get(), bolt, g, 1.0f, firstLevel, 1.0f);
}

void DS_LightningGN::buildBolt(const Vec3& s, const Vec3& e, std::vector<LightningPoint>& list, int g, float h,
                               std::vector<BranchPlan>& plans, float l) {
    // The negated comparison also returns when the length is NaN.
    const float length = Length(s - e);
    // A bolt from a point to itself has no direction to be drawn in.
    if (!(length >= kMinLength)) return;
    const float j = jaggedness.Scaled();

    std::vector<Vec3> points{s, e};
    std::vector<Vec3> next;
    // Each pass puts a point between every neighbouring pair, moved along the perpendicular by a
    // random fraction of jaggedness with a random sign. The perpendicular is as long as the
    // segment, so the offset scales with the segment. g passes turn 2 points into 2^g + 1.
    for (int pass = 0; pass < g; ++pass) {
        next.clear();
        next.reserve(points.size() * 2 - 1);
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            const Vec3& p = points[i];
            const Vec3& q = points[i + 1];
            const Vec3 d = q - p;
            const Vec3 normal{d.y, -d.x, 0.0f};
            const float r = static_cast<float>(nextRandom()) / 32767.0f * j;
            const float sign = (nextRandom() & 1) != 0 ? -1.0f : 1.0f;
            next.push_back(p);
            next.push_back((p + q) * 0.5f + normal * (sign * r));
        }
        next.push_back(points.back());
        points.swap(next);
    }

    // One smoothing pass: the second point pulled towards the first, and a point a third of the
    // way along each later segment.
    next.clear();
    // With m points this yields 2m − 2: the first point, one at 0.67 of the way to the second, and
    // then, for each later segment, a point a third of the way along plus its end. The second
    // point itself is dropped. For example, g = 2 gives 5 points, and 8 after smoothing.
    next.reserve(points.size() * 2 - 2);
    next.push_back(points[0]);
    next.push_back(points[0] + (points[1] - points[0]) * 0.67f);
    for (std::size_t k = 1; k + 1 < points.size(); ++k) {
        next.push_back(points[k + 1] + (points[k] - points[k + 1]) * 0.67f);
        next.push_back(points[k + 1]);
    }
    const std::size_t n = next.size();

    // Each plan picks a random point of the smoothed list. When two plans pick the same point,
    // only the first one found is built.
    for (BranchPlan& plan : plans) plan.attachment = nextRandom() % static_cast<int>(n);

    list.resize(n);
    // u points from the end back to the start, and across is its perpendicular, used to turn
    // branches aside.
    const Vec3 u = (s - e) * (1.0f / length);
    const Vec3 across{u.y, -u.x, 0.0f};
    const float k0 = thicknessStart.Scaled();
    const float cosine = std::cos(branchAngle.Scaled()), sine = std::sin(branchAngle.Scaled());
    const float ratio = branchLengthRatio.Scaled();
    // Points are filled from the end back to the start. The end gets h·thicknessStart, and each
    // step towards the start adds h·(1 − k0)/n, capped at 1, so the bolt thins towards its end.
    float running = h * k0;
    for (std::size_t back = 0; back < n; ++back) {
        const std::size_t k = n - 1 - back;
        LightningPoint& point = list[k];
        point.position = next[k];
        point.thickness = running;
        // Delay falls from l at the start to 0 at the end. For n = 8 and l = 1, the point before
        // the end gets 1/7.
        point.delay = l * static_cast<float>(back) / static_cast<float>(n - 1);
        const auto plan = std::find_if(plans.begin(), plans.end(),
                                       [k](const BranchPlan& p) { return p.attachment == static_cast<int>(k); });
        if (plan != plans.end()) {
            const Vec3 v = e - point.position;
            const float sign = (nextRandom() & 1) != 0 ? -1.0f : 1.0f;
            // The branch follows the remaining way to the end, turned aside by branchAngle towards
            // a random side. It is scaled by ratio and a random factor, and it inherits this
            // point's thickness and delay with one pass fewer.
            const Vec3 direction = v * cosine + across * (sign * Length(v) * sine);
            const float scale = ratio * (0.5f + 0.5f * static_cast<float>(nextRandom()) / 32767.0f);
            // Branches of no length (a ratio of 0, or a root at the very end) are left out.
            buildBolt(point.position, point.position + direction * scale, point.branch, std::max(g - 1, 0),
                      point.thickness, plan->children, point.delay);
        }
        running = std::min(running + h * (1.0f - k0) / static_cast<float>(n), 1.0f);
    }
}

// Phase 3 gives alpha squared and phase 1 gives alpha. Phase 2 lights points from the bolt's
// start: a point is full once alpha exceeds 1 − delay. With alpha 0.5, delay 0.6 gives 1, but
// delay 0.2 gives (0.5 + 0.2 − 0.666)·3 ≈ 0.1. Any other phase flickers by noise.
float DS_LightningGN::BoltBrightness(int phase, float alpha, float delay, float flicker, double lastTime) {
    const float a = SaturateUnit(alpha);
    float brightness = 1.0f;
    switch (phase) {
    case 3: brightness = a * a; break;
    case 1: brightness = a; break;
    case 2: brightness = a > 1.0f - delay ? 1.0f : (a + delay - 0.666f) * 3.0f; break;
    default: {
        const auto x = static_cast<float>(std::fmod(1000.0 * lastTime, kFlickerNoisePeriod));
        // Noise n gives 1 − (n + 1)·flicker/2, so flicker 0 leaves full brightness; the result is
        // saturated below.
        brightness = 1.0f - (FractalNoise(x, 75.0f, 0.5f, 4) + 1.0f) * flicker / 2.0f;
        break;
    }
    }
    return SaturateUnit(brightness);
}

void DS_LightningGN::ResetTimeline() {
    // lastTime feeds the flicker noise, so the flicker restarts with the time line.
    timeLine.Reset();
    lastTime = 0.0;
}

void DS_LightningGN::doAttachRuntime(DS_ParticlesObj& runtime) {
    BuildBolt();
    AttachMask(runtime);
    // Batch 0 holds the core and batch 1 the glow; RenderParticles draws nothing without both.
    runtime.SetBatchCount(2);
}

void DS_LightningGN::AnimateParticles(double localTime, DS_ParticlesObj& runtime) {
    lastTime = localTime;
    // Phase 1 clears shown, and the first frame in any other phase builds a new bolt. Each return
    // from phase 1 therefore brings a fresh shape, which is the same one when seeded.
    if (timeLine.CurrentPhase() == 1) {
        shown = false;
    } else if (!shown) {
        BuildBolt();
        shown = true;
    }
    // Quads are rewritten every frame because brightness changes with alpha and the flicker even
    // when the shape does not.
    writeQuads(runtime);
}

void DS_LightningGN::collectPieces(const std::vector<LightningPoint>& list, float alpha, int phase) {
    const std::size_t n = list.size();
    // A list of fewer than two points, such as a branch too short to build, draws nothing.
    if (n < 2) return;
    const float core = static_cast<float>(coreWidth.Get());
    const float glow = static_cast<float>(glowWidth.Get());
    // capU below is half the texture's height over its width, so a texture 64 wide and 32 high
    // gives 0.25.
    const auto texture = CurrentTexture(0);
    // The caps take a piece of the texture as long as they are wide; a texture of no width gives none.
    const float capU = texture && texture->width() > 0
                           ? 0.5f * static_cast<float>(texture->height()) / static_cast<float>(texture->width())
                           : 0.0f;
    const float flick = flicker.Scaled();
    auto brightnessOf = [&](const LightningPoint& p) { return BoltBrightness(phase, alpha, p.delay, flick, lastTime); };

    // The direction of the first and the last segment that has one.
    float firstDx = 1.0f, firstDy = 0.0f, lastDx = 1.0f, lastDy = 0.0f;
    bool found = false;
    // Zero-length segments are skipped. If no segment has length, the defaults (1, 0) stand for
    // both ends.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Vec3 d = list[i + 1].position - list[i].position;
        const float len = Length(d);
        if (!(len >= kMinLength)) continue;
        if (!found) firstDx = d.x / len, firstDy = d.y / len;
        lastDx = d.x / len, lastDy = d.y / len;
        found = true;
    }

    // A cap reaches half the core width beyond the end point, outward from the bolt along the
    // given direction, and takes capU of texture. Caps go into the core pieces only.
    auto cap = [&](const LightningPoint& p, float dx, float dy, bool atStart, float u) {
        const float w = core * p.thickness;
        const Vec3 outward = Vec3{dx, dy, 0.0f} * (w * 0.5f);
        Piece piece;
        piece.a = atStart ? p.position - outward : p.position;
        piece.b = atStart ? p.position : p.position + outward;
        piece.wa = piece.wb = w;
        piece.ua = u;
        piece.ub = u + capU;
        piece.brightness = brightnessOf(p);
        piece.adx = piece.bdx = dx;
        piece.ady = piece.bdy = dy;
        corePieces_.push_back(piece);
    };

    // The direction of the segment from point i, or none when it has no length.
    auto segmentDirection = [&](std::size_t i, float& dx, float& dy) {
        const Vec3 d = list[i + 1].position - list[i].position;
        const float len = Length(d);
        if (!(len >= kMinLength)) return false;
        dx = d.x / len, dy = d.y / len;
        return true;
    };
    // Halfway between two directions; a turn right back keeps the first.
    auto bend = [](float dx, float dy, float ex, float ey, float& outX, float& outY) {
        const float sx = dx + ex, sy = dy + ey;
        const float len = std::sqrt(sx * sx + sy * sy);
        if (len > 1e-3f) {
            outX = sx / len, outY = sy / len;
        } else {
            outX = dx, outY = dy;
        }
    };

    float u = 0.0f;
    // u runs along the whole bolt from cap to cap, so the texture continues across joints.
    cap(list.front(), firstDx, firstDy, true, u);
    u += capU;
    float inDx = firstDx, inDy = firstDy; // along the bolt before the current point
    for (std::size_t i = 0; i < n; ++i) {
        // Branches are gathered recursively before the segment that leaves their root point, with
        // the same alpha and phase.
        if (!list[i].branch.empty()) collectPieces(list[i].branch, alpha, phase);
        if (i + 1 == n) break;
        const LightningPoint& p = list[i];
        const LightningPoint& q = list[i + 1];
        float dx = 0, dy = 0;
        // A zero-length segment adds no piece and leaves inDx and inDy for the next one.
        if (!segmentDirection(i, dx, dy)) continue;
        const float len = Length(q.position - p.position);
        float outDx = dx, outDy = dy;
        // The outgoing direction comes from the next segment that has length, or stays this
        // segment's own at the end of the list.
        for (std::size_t k = i + 1; k + 1 < n; ++k)
            if (segmentDirection(k, outDx, outDy)) break;
        Piece piece;
        piece.a = p.position;
        piece.b = q.position;
        bend(inDx, inDy, dx, dy, piece.adx, piece.ady);
        // The end direction here equals the start direction the next piece computes from the same
        // pair, so neighbouring quads share their joint edge.
        bend(dx, dy, outDx, outDy, piece.bdx, piece.bdy);
        inDx = dx, inDy = dy;
        // The texture advances by length over width: core 10, thickness 1 and a 40-pixel segment
        // move u by 4.
        piece.ua = u;
        // A core of no width would repeat the texture endlessly: the texture stands still instead.
        if (core > 0.0f) u += q.thickness * len / core;
        piece.ub = u;
        // A piece takes the brightness of its first point, so phase 2 lights whole segments.
        piece.brightness = brightnessOf(p);
        piece.wa = core * p.thickness;
        piece.wb = core * q.thickness;
        corePieces_.push_back(piece);
        // The glow piece is the same piece, widened by glowWidth instead of coreWidth.
        piece.wa = glow * p.thickness;
        piece.wb = glow * q.thickness;
        glowPieces_.push_back(piece);
    }
    cap(list.back(), lastDx, lastDy, false, u);
}

void DS_LightningGN::writeQuads(DS_ParticlesObj& runtime) {
    corePieces_.clear();
    glowPieces_.clear();
    // Both lists are cleared and refilled from the main bolt and, recursively, from its branches.
    collectPieces(bolt, timeLine.CurrentAlpha(), timeLine.CurrentPhase());
    auto write = [&runtime](std::size_t index, const std::vector<Piece>& pieces, const ColourWithTransparency& c) {
        const ParticleColourBase colour(c);
        // At most kMaxSpritesPerBuffer pieces per batch are written; any beyond that are not
        // drawn.
        const std::size_t n = std::min(pieces.size(), kMaxSpritesPerBuffer);
        runtime.WriteQuadsWith(index, n, [&](std::size_t q, PCT* quad) {
            const Piece& p = pieces[q];
            // Half the width across the bolt at either end.
            const float ax = -p.ady * 0.5f * p.wa, ay = p.adx * 0.5f * p.wa;
            // With direction (1, 0) and width 10 the offset is (0, 5), so the two corners at a lie
            // 5 pixels either side of it.
            const float bx = -p.bdy * 0.5f * p.wb, by = p.bdx * 0.5f * p.wb;
            const gfx::Color rgba = colour.With(p.brightness, 1.0f);
            // Corners in the order and winding of WriteQuadCorners: v = 1 on the side n points to.
            quad[0] = {p.a.x + ax, p.a.y + ay, p.a.z, rgba, p.ua, 1.0f};
            quad[1] = {p.a.x - ax, p.a.y - ay, p.a.z, rgba, p.ua, 0.0f};
            quad[2] = {p.b.x + bx, p.b.y + by, p.b.z, rgba, p.ub, 1.0f};
            quad[3] = {p.b.x - bx, p.b.y - by, p.b.z, rgba, p.ub, 0.0f};
            return BoundsOf(quad);
        });
        // An empty list sets the count to 0 explicitly, so RenderParticles skips that batch this
        // frame.
        if (n == 0 && index < runtime.Batches().size()) runtime.Batches()[index].count = 0;
    };
    write(0, corePieces_, colour1);
    write(1, glowPieces_, colour2);
}

void DS_LightningGN::RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) {
    // Fewer than two batches means doAttachRuntime has not set them up.
    if (runtime.Batches().size() < 2) return;
    const auto core = CurrentTexture(0);
    // Without a glow texture of its own the glow takes the core's.
    const auto glow = loadedTextures.size() > 1 ? CurrentTexture(1) : core;
    gfx::Device* device = layer.RenderDevice();
    // Without the effect, a current mask target or a device, glow and then core are drawn
    // straight, so the core lies on top.
    if (!effectObject || maskTarget == nullptr || !maskTarget->Current() || device == nullptr) {
        runtime.DrawBatchDirect(layer, 1, glow);
        runtime.DrawBatchDirect(layer, 0, core);
        return;
    }
    gfx::Effect& fx = *effectObject;
    // The glow goes under the core: drawn first into the mask.
    fx.setTechnique("JoinMask");
    OpenMaskTarget(layer);
    device->clear(gfx::ClearColor, 0x00FFFFFFu);
    fx.setFloat("MaskClearWhite", 1.0f);
    for (const auto& [index, texture] : {std::pair{std::size_t{1}, glow}, std::pair{std::size_t{0}, core}}) {
        const ParticleBatch& batch = runtime.Batches()[index];
        // A missing texture or an empty batch is skipped.
        if (!texture || batch.count == 0) continue;
        fx.setTexture("Texture1", texture);
        layer.DrawSpriteRange(batch.View(), &fx, 0, batch.count);
    }
    CloseMaskTarget(layer);
    // Composite runs after CloseMaskTarget, once both batches are in the mask.
    Composite(layer, MaskScissors{});
}

CORVANNE_REGISTER_OBJECT(DS_LightningGN);

// Registers StringEffectSource under this class's name in the effect registry.
static const gfx::EffectRegistry::Registrar lightningEffect{"DS_LightningGN", &StringEffectSource};

} // namespace corvanne
