#include "particles/AirBrush.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "base/Angles.h"
#include "document/Registries.h"
#include "params/ParamIO.h"
#include "params/Random.h"
#include "particles/GeneratorEffect.h"
#include "resources/TextureFrames.h"

namespace corvanne {
namespace {

float RandomFraction() { return static_cast<float>(RandomNext()) / 32767.0f; }

// One dab's stored value pairs: a_i is value i, b_i (from version 3 on) value 5 + i. Pairs
// beyond the fifth are read and dropped: a dab has room for five.
void transferDabValues(Archive& ar, GeneratorParticle& dab, int version) {
    const std::size_t pairBytes = version > 2 ? 8 : 4;
    const std::uint32_t pairs = ar.beginList("values", DS_AirBrush::kValuePairs, pairBytes);
    for (std::uint32_t i = 0; i < pairs; ++i) {
        ar.beginElement();
        float dropped[2] = {0.0f, 0.0f};
        const bool kept = i < DS_AirBrush::kValuePairs;
        field(ar, "a", kept ? dab.values[i] : dropped[0]);
        if (version > 2) field(ar, "b", kept ? dab.values[5 + i] : dropped[1]);
        ar.endElement();
    }
    ar.endList();
    if (version == 2 && ar.reading()) dab.values[9] = 0.0f;
}

} // namespace

// ---- DS_AirBrush -----------------------------------------------------------------------------

void DS_AirBrush::transfer(Archive& ar, int version) {
    field(ar, "brushSize", brushSize);
    // Position (12 bytes), then from version 2 on a value count.
    const std::size_t dabBytes = version >= 2 ? 16 : 12;
    transferList(ar, "dabs", dabs, dabBytes, [version](Archive& a, GeneratorParticle& dab) {
        field(a, "x", dab.position.x);
        field(a, "y", dab.position.y);
        field(a, "z", dab.position.z);
        if (version >= 2) transferDabValues(a, dab, version);
    });
    transferBase<DS_TexParticleGenerator>(ar, *this);
}

void DS_AirBrush::RebuildDabQuads(DS_ParticlesObj& runtime) {
    QuadStyle style;
    const float brush = static_cast<float>(brushSize.Get());
    style.width = brush;
    style.height = brush * aspect;
    style.rotated = true;
    style.colourFactor = timeLine.CurrentAlpha();
    runtime.WriteQuads(0, dabs, colour1, style);
}

// ---- DS_TwinklingStars -----------------------------------------------------------------------

void DS_TwinklingStars::transfer(Archive& ar, int) {
    field(ar, "twinkleSpeed", twinkleSpeed);
    transferBase<DS_AirBrush>(ar, *this);
}

void DS_TwinklingStars::doAttachRuntime(DS_ParticlesObj& runtime) {
    runtime.SetBatchCount(1);
    for (auto& dab : dabs) {
        dab.processes.clear(); // attaching again must not stack a second twinkle
        dab.processes.push_back(
            std::make_unique<PTwinkle>(GeneratorParticle::kSize, 0.0f, dab.values[GeneratorParticle::kSize], 0.0f));
    }
}

void DS_TwinklingStars::AnimateParticles(double localTime, DS_ParticlesObj& runtime) {
    twinkleSpeed.Advance(localTime);
    const float dt = twinkleSpeed.Step();
    for (auto& dab : dabs) dab.ApplyProcesses(dt); // a twinkle never ends
    RebuildDabQuads(runtime);
}

void DS_TwinklingStars::RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) {
    DrawSingleBatch(layer, runtime);
}

void DS_TwinklingStars::AddDab(const Vec3& point, float a, float, float, float) {
    GeneratorParticle& dab = dabs.emplace_back(point);
    dab.values[GeneratorParticle::kSize] = a;
    dab.values[GeneratorParticle::kOpacity] = 0.5f + 0.5f * RandomFraction();
    dab.processes.push_back(std::make_unique<PTwinkle>(GeneratorParticle::kSize, 0.0f, a, 0.0f));
    if (runtimeObject != nullptr) RebuildDabQuads(*runtimeObject);
}

// ---- DS_Bling --------------------------------------------------------------------------------

void DS_Bling::transfer(Archive& ar, int version) {
    field(ar, "cycleSpeed", cycleSpeed);
    field(ar, "shrinkTime", shrinkTime);
    field(ar, "growTime", growTime);
    if (version > 1) {
        field(ar, "rotationSpeed", rotationSpeed);
        field(ar, "minimumSize", minimumSize);
    }
    transferBase<DS_AirBrush>(ar, *this);
}

DS_Bling::Cycle DS_Bling::freshCycle() const {
    const float grow = growTime.Seconds();
    const float shrink = shrinkTime.Seconds();
    const float period = grow + shrink;
    // A phase of length 0 is skipped (its rate would be infinite); with no phase at all the dab
    // rests at full size and never ends.
    Cycle cycle;
    cycle.lifeRate = period > 0.0f ? 1.0f / period : 0.0f;
    cycle.growEnd = period > 0.0f ? grow / period : 0.0f;
    cycle.growRate = grow > 0.0f ? 1.0f / grow : 0.0f;
    cycle.shrinkRate = shrink > 0.0f ? -1.0f / shrink : 0.0f;
    cycle.shrinkEnd = shrink > 0.0f ? 1.0f : cycle.growEnd;
    cycle.startSize = grow > 0.0f ? 0.0f : 1.0f;
    cycle.valid = true;
    return cycle;
}

float DS_Bling::SetUpCycle(GeneratorParticle& dab) {
    const Cycle cycle = freshCycle();
    const float period = growTime.Seconds() + shrinkTime.Seconds();
    const float lifeRate = cycle.lifeRate, growEnd = cycle.growEnd, growRate = cycle.growRate;
    const float shrinkEnd = cycle.shrinkEnd, shrinkRate = cycle.shrinkRate;
    dab.values[GeneratorParticle::kLife] = 0.0f;
    dab.values[GeneratorParticle::kSize] = cycle.startSize;

    // One of our own dabs: its cycle is kept beside it too, for the per-frame loop.
    if (!dabs.empty() && &dab >= dabs.data() && &dab < dabs.data() + dabs.size()) {
        const auto index = static_cast<std::size_t>(&dab - dabs.data());
        if (cycles_.size() != dabs.size()) cycles_.resize(dabs.size());
        cycles_.Set(index, cycle);
    }

    // A recycled dab keeps its three processes and only takes the new numbers: nothing is
    // allocated per frame.
    if (dab.processes.size() == 3 && dab.processes[0]->kind() == PProcess::Kind::LifeConst &&
        dab.processes[1]->kind() == PProcess::Kind::Steady && dab.processes[2]->kind() == PProcess::Kind::Steady) {
        static_cast<PLifeConst&>(*dab.processes[0]).rate = lifeRate;
        static_cast<PSteady&>(*dab.processes[1]) = PSteady(GeneratorParticle::kSize, 0.0f, growEnd, growRate);
        static_cast<PSteady&>(*dab.processes[2]) = PSteady(GeneratorParticle::kSize, growEnd, shrinkEnd, shrinkRate);
        return period;
    }
    dab.processes.clear();
    dab.processes.reserve(3);
    dab.processes.push_back(std::make_unique<PLifeConst>(lifeRate));
    dab.processes.push_back(std::make_unique<PSteady>(GeneratorParticle::kSize, 0.0f, growEnd, growRate));
    dab.processes.push_back(std::make_unique<PSteady>(GeneratorParticle::kSize, growEnd, shrinkEnd, shrinkRate));
    return period;
}

void DS_Bling::preAge(GeneratorParticle& dab) {
    const float period = SetUpCycle(dab);
    const float step = RandomFraction() * period * 0.1f;
    for (int i = 0; i < 10; ++i) dab.ApplyProcesses(step);
}

void DS_Bling::doAttachRuntime(DS_ParticlesObj& runtime) {
    runtime.SetBatchCount(2);
    AttachMask(runtime);
    for (auto& dab : dabs) preAge(dab);
}

void DS_Bling::AnimateParticles(double localTime, DS_ParticlesObj& runtime) {
    cycleSpeed.Advance(localTime);
    rotationSpeed.Advance(localTime);
    const float dt = cycleSpeed.Step();
    const float brush = static_cast<float>(brushSize.Get());
    const float m = minimumSize.Scaled();
    const float fade = timeLine.CurrentAlpha();
    // Each dab turns by the common angle plus its own (value 9). The common angle grows for ever:
    // reduced in double once per frame and added to each dab's own angle by the sum formulas, so
    // that no dab takes a sine or cosine per frame.
    const double turn = std::fmod(rotationSpeed.Clock(), 2.0 * std::numbers::pi);
    const float turnCos = static_cast<float>(std::cos(turn)), turnSin = static_cast<float>(std::sin(turn));
    const std::size_t n = std::min(dabs.size(), kMaxSpritesPerBuffer);
    ownTurns_.Resize(n);
    // The cycles kept beside the dabs spare a visit to each dab's three processes.
    // Where a dab has none (its processes were made elsewhere), every dab goes by its processes.
    const bool kept = cycles_.size() == dabs.size() &&
                      (cycles_.valid.empty() || std::memchr(cycles_.valid.data(), 0, cycles_.valid.size()) == nullptr);
    // A dab whose cycle ends takes a new one. While the grow and shrink times stay as they were, its
    // processes already hold the new cycle's numbers: only its life and size start again, and its
    // processes, which lie elsewhere in memory, are not visited.
    const Cycle fresh = freshCycle();
    auto step = [&](std::size_t q) {
        GeneratorParticle& dab = dabs[q];
        const bool ownCycle = kept && cycles_.valid[q];
        if (ownCycle ? cycles_.At(q).Apply(dt, dab) : dab.ApplyProcesses(dt)) return;
        if (ownCycle && cycles_.At(q).SameNumbers(fresh)) {
            dab.values[GeneratorParticle::kLife] = 0.0f;
            dab.values[GeneratorParticle::kSize] = fresh.startSize;
        } else {
            SetUpCycle(dab);
        }
    };
    auto shape = [&](std::size_t q) {
        const GeneratorParticle& dab = dabs[q];
        const TurnCache::Turn& own = ownTurns_.At(q, dab.values[9]);
        const float size = (m + (1.0f - m) * dab.values[GeneratorParticle::kSize]) * dab.values[6];
        const float w = brush * size;
        const float cosine = turnCos * own.cosine - turnSin * own.sine;
        const float sine = turnSin * own.cosine + turnCos * own.sine;
        return DabShape{w * cosine * 0.5f, w * sine * 0.5f, dab.values[GeneratorParticle::kOpacity] * fade};
    };
    // A square: the second half edge is the first turned a quarter.
    auto writeQuad = [&](std::size_t q, const DabShape& s, const ParticleColourBase& colour, PCT* quad) {
        return WriteQuadCorners(dabs[q].position, s.hux, s.huy, -s.huy, s.hux, colour.With(s.opacity, 1.0f), quad);
    };
    const ParticleColourBase halo(colour2), sparkle(colour1);

    // One pass over blocks of dabs: each block steps, then goes into both batches, the halo under and
    // the sparkle over.
    const FrameConstants frame{dt, m, brush, turnCos, turnSin, fade, halo, sparkle, fresh.startSize};
    const std::size_t written = runtime.WriteQuadPairsWith(
        0, 1, n, [&](std::size_t count, PCT* under, PCT* over, QuadBounds* underBounds, QuadBounds* overBounds) {
            for (std::size_t begin = 0; begin < count; begin += kBlock)
                stepAndWriteBlock(frame, kept, fresh, begin, std::min(kBlock, count - begin), under, over, underBounds,
                                  overBounds);
        });
    const std::size_t stepped = written == n ? n : 0;
    for (std::size_t q = stepped; q < dabs.size(); ++q) step(q); // drawn or not, every dab lives on
    if (written == n) return;

    // The batches could not take the same quads: each is written on its own, as far as it can.
    dabShapes_.resize(n);
    for (std::size_t q = 0; q < n; ++q) dabShapes_[q] = shape(q);
    runtime.WriteQuadsWith(0, n, [&](std::size_t q, PCT* quad) { return writeQuad(q, dabShapes_[q], halo, quad); });
    runtime.WriteQuadsWith(1, n, [&](std::size_t q, PCT* quad) { return writeQuad(q, dabShapes_[q], sparkle, quad); });
}

namespace {

// Four floats moved as one (a vector extension GCC and Clang share): a vertex's position and
// colour, or a quad's bounds, each go out in a single store.
using Float4 = float __attribute__((vector_size(16)));

inline void StoreFloat4(void* to, const Float4& value) { std::memcpy(to, &value, sizeof value); }

// The vertices of one quad, corners as WriteQuadCorners orders them. The colour travels as the bits
// of a float, moved but never computed with.
inline void WriteSquareQuad(const Float4& x, const Float4& y, float z, gfx::Color colour, PCT* __restrict quad) {
    static_assert(offsetof(PCT, color) == 3 * sizeof(float) && offsetof(PCT, u) == 4 * sizeof(float));
    const float c = std::bit_cast<float>(colour);
    static constexpr float kTexture[4][2] = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    StoreFloat4(&quad[0], Float4{x[0], y[0], z, c});
    StoreFloat4(&quad[1], Float4{x[1], y[1], z, c});
    StoreFloat4(&quad[2], Float4{x[2], y[2], z, c});
    StoreFloat4(&quad[3], Float4{x[3], y[3], z, c});
    std::memcpy(&quad[0].u, kTexture[0], sizeof kTexture[0]);
    std::memcpy(&quad[1].u, kTexture[1], sizeof kTexture[1]);
    std::memcpy(&quad[2].u, kTexture[2], sizeof kTexture[2]);
    std::memcpy(&quad[3].u, kTexture[3], sizeof kTexture[3]);
}

// c ? a : b by masks. Written as a branch, the compiler moves the arithmetic that makes `a` under it,
// where it may no longer be done for all lanes at once, and the loop is left unvectorised.
inline float Select(bool c, float a, float b) {
    const std::uint32_t mask = 0u - static_cast<std::uint32_t>(c);
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(a) & mask) | (std::bit_cast<std::uint32_t>(b) & ~mask));
}

// ParticleColourBase::With(opacity, 1), in a form the loops below can take four at a time.
inline gfx::Color ColourWithOpacity(const ParticleColourBase& colour, float opacity) {
    const float fraction = colour.alpha * opacity / 255.0f;
    const float clamped = Select(fraction < 1.0f, fraction, 1.0f);
    // Within 0 .. 255.5: a signed conversion gives the same whole number. NaN gives 0.
    const float rounded = Select(fraction > 0.0f, clamped * 255.0f + 0.5f, 0.0f);
    const auto a = static_cast<std::uint32_t>(static_cast<std::int32_t>(rounded));
    return (a << 24) | colour.rgb;
}

} // namespace

void DS_Bling::stepAndWriteBlock(const FrameConstants& frame, bool kept, const Cycle& fresh, std::size_t begin,
                                 std::size_t count, PCT* __restrict under, PCT* __restrict over,
                                 QuadBounds* __restrict underBounds, QuadBounds* __restrict overBounds) {
    // The dabs' numbers side by side, one array per number: the loops over whole blocks below have a
    // fixed length and no stores that could overlap their loads, so the compiler does them four dabs
    // at a time. A short last block is padded with harmless zeros.
    struct Block {
        alignas(16) float life[kBlock], size[kBlock], extra[kBlock], opacity[kBlock];
        alignas(16) float ownCos[kBlock], ownSin[kBlock], cx[kBlock], cy[kBlock], cz[kBlock];
        alignas(16) std::int32_t ended[kBlock];
        alignas(16) float x[4][kBlock], y[4][kBlock], left[kBlock], top[kBlock], width[kBlock], height[kBlock];
        alignas(16) gfx::Color haloColour[kBlock], sparkleColour[kBlock];
    };
    Block b;
    if (count < kBlock) b = Block{};
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t q = begin + k;
        const GeneratorParticle& dab = dabs[q];
        b.life[k] = dab.values[GeneratorParticle::kLife];
        b.size[k] = dab.values[GeneratorParticle::kSize];
        b.extra[k] = dab.values[6];
        b.opacity[k] = dab.values[GeneratorParticle::kOpacity];
        b.cx[k] = dab.position.x;
        b.cy[k] = dab.position.y;
        b.cz[k] = dab.position.z;
        const TurnCache::Turn& own = ownTurns_.At(q, dab.values[9]);
        b.ownCos[k] = own.cosine;
        b.ownSin[k] = own.sine;
    }

    // Cycle::Apply for each dab, and a new cycle where one ended: a dab at its end starts again at
    // life 0 and the start size, its processes left as they are while its numbers stay.
    // Without kept cycles every dab goes by its processes; the rows read are then zeros.
    static constexpr float kNoCycles[kBlock] = {};
    auto row = [&](const std::vector<float>& cycleRow) { return kept ? cycleRow.data() + begin : kNoCycles; };
    const float* const lifeRate = row(cycles_.lifeRate);
    const float* const growEnd = row(cycles_.growEnd);
    const float* const growRate = row(cycles_.growRate);
    const float* const shrinkEnd = row(cycles_.shrinkEnd);
    const float* const shrinkRate = row(cycles_.shrinkRate);
    const float dt = frame.dt;
    for (std::size_t k = 0; k < kBlock; ++k) {
        const float life = b.life[k] + lifeRate[k] * dt;
        const float size = b.size[k];
        const bool growing = (0.0f < life) & (life < growEnd[k]);
        const float grown = Select(growing, size + growRate[k] * dt, size);
        const bool shrinking = (growEnd[k] < life) & (life < shrinkEnd[k]);
        const float shrunk = Select(shrinking, grown + shrinkRate[k] * dt, grown);
        const bool ended = !(life < 1.0f);
        b.ended[k] = ended;
        b.life[k] = Select(ended, 0.0f, life);
        b.size[k] = Select(ended, frame.startSize, shrunk);
    }

    if (!kept) {
        for (std::size_t k = 0; k < count; ++k) {
            GeneratorParticle& dab = dabs[begin + k];
            if (!dab.ApplyProcesses(dt)) SetUpCycle(dab);
            b.life[k] = dab.values[GeneratorParticle::kLife];
            b.size[k] = dab.values[GeneratorParticle::kSize];
            b.ended[k] = false; // all done
        }
    }

    // Each dab's square, turned by the common angle plus its own; the second half edge is the first
    // turned a quarter, (hvx, hvy) = (-huy, hux).
    for (std::size_t k = 0; k < kBlock; ++k) {
        const float size = (frame.minimumSize + (1.0f - frame.minimumSize) * b.size[k]) * b.extra[k];
        const float w = frame.brush * size;
        const float cosine = frame.turnCos * b.ownCos[k] - frame.turnSin * b.ownSin[k];
        const float sine = frame.turnSin * b.ownCos[k] + frame.turnCos * b.ownSin[k];
        const float hux = w * cosine * 0.5f, huy = w * sine * 0.5f;
        const float leftX = b.cx[k] - hux, rightX = b.cx[k] + hux;
        const float lowY = b.cy[k] - huy, highY = b.cy[k] + huy;
        const float x0 = leftX - huy, y0 = lowY + hux;
        const float x1 = leftX + huy, y1 = lowY - hux;
        const float x2 = rightX - huy, y2 = highY + hux;
        const float x3 = rightX + huy, y3 = highY - hux;
        b.x[0][k] = x0, b.x[1][k] = x1, b.x[2][k] = x2, b.x[3][k] = x3;
        b.y[0][k] = y0, b.y[1][k] = y1, b.y[2][k] = y2, b.y[3][k] = y3;
        const float left = std::min(std::min(x0, x1), std::min(x2, x3));
        const float right = std::max(std::max(x0, x1), std::max(x2, x3));
        const float top = std::min(std::min(y0, y1), std::min(y2, y3));
        const float bottom = std::max(std::max(y0, y1), std::max(y2, y3));
        b.left[k] = left, b.top[k] = top, b.width[k] = right - left, b.height[k] = bottom - top;
        const float opacity = b.opacity[k] * frame.fade;
        b.haloColour[k] = ColourWithOpacity(frame.halo, opacity);
        b.sparkleColour[k] = ColourWithOpacity(frame.sparkle, opacity);
    }

    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t q = begin + k;
        GeneratorParticle& dab = dabs[q];
        dab.values[GeneratorParticle::kLife] = b.life[k];
        dab.values[GeneratorParticle::kSize] = b.size[k];
        // The grow or shrink time changed: the dab's processes take the new numbers.
        if (b.ended[k] && !cycles_.At(q).SameNumbers(fresh)) SetUpCycle(dab);
        const Float4 x{b.x[0][k], b.x[1][k], b.x[2][k], b.x[3][k]};
        const Float4 y{b.y[0][k], b.y[1][k], b.y[2][k], b.y[3][k]};
        WriteSquareQuad(x, y, b.cz[k], b.haloColour[k], under + 4 * q);
        WriteSquareQuad(x, y, b.cz[k], b.sparkleColour[k], over + 4 * q);
        const Float4 bounds{b.left[k], b.top[k], b.width[k], b.height[k]};
        static_assert(sizeof(QuadBounds) == sizeof(bounds));
        StoreFloat4(&underBounds[q], bounds);
        StoreFloat4(&overBounds[q], bounds);
    }
}

void DS_Bling::RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) { DrawJoinedBatches(layer, runtime, 1); }

void DS_Bling::AddDab(const Vec3& point, float a, float, float, float) {
    GeneratorParticle& dab = dabs.emplace_back(point);
    dab.values[6] = a;
    preAge(dab);
}

// ---- DS_Aurora -------------------------------------------------------------------------------

DS_Aurora::DS_Aurora() {
    waves[2].amplitude.SetScale(1.0f, 0.0f); // the sway is in pixels
}

void DS_Aurora::transfer(Archive& ar, int) {
    field(ar, "rayHeight", rayHeight);
    static constexpr const char* kNames[3][3] = {
        {"speed1", "amplitude1", "length1"}, {"speed2", "amplitude2", "length2"}, {"speed3", "amplitude3", "length3"}};
    for (int k = 0; k < 3; ++k) {
        field(ar, kNames[k][0], waves[k].speed);
        field(ar, kNames[k][1], waves[k].amplitude);
        field(ar, kNames[k][2], waves[k].length);
    }
    field(ar, "swayDirection", swayDirection);
    transferBase<DS_AirBrush>(ar, *this);
}

void DS_Aurora::doAttachRuntime(DS_ParticlesObj& runtime) {
    runtime.SetBatchCount(1);
    AttachMask(runtime);
}

void DS_Aurora::AnimateParticles(double localTime, DS_ParticlesObj& runtime) {
    for (auto& wave : waves) wave.speed.Advance(localTime);
    if (runtimeObject == nullptr) return;
    const float direction = static_cast<float>(swayDirection.Get() % 360u) * kPi / 180.0f;
    const float dx = std::cos(direction), dy = std::sin(direction);
    const float brush = static_cast<float>(brushSize.Get());
    const float ray = static_cast<float>(rayHeight.Get());
    // The phases grow for ever: reduced in double once per frame, they stay exact after days of
    // play, and each point's sine can be taken in float.
    float phases[3];
    for (int k = 0; k < 3; ++k)
        phases[k] = static_cast<float>(std::fmod(waves[k].speed.Clock(), 2.0 * std::numbers::pi));
    // Each point's wave angle is its own part s / length plus the frame's phase: the sine of the sum
    // comes from the cosine and sine of both, and a point's own part is taken again only when its
    // coordinate or a wave length changed.
    float phaseCos[3], phaseSin[3], amplitude[3];
    bool lengthsChanged = false;
    for (int k = 0; k < 3; ++k) {
        phaseCos[k] = std::cos(phases[k]);
        phaseSin[k] = std::sin(phases[k]);
        amplitude[k] = waves[k].amplitude.Scaled();
        const float length = waves[k].length.Scaled();
        if (!(waveLengths_[k] == length)) lengthsChanged = true;
        waveLengths_[k] = length;
    }
    const std::size_t n = std::min(dabs.size(), kMaxSpritesPerBuffer);
    if (lengthsChanged) pointWaves_.clear();
    pointWaves_.resize(n);
    turns_.Resize(n);
    const ParticleColourBase base(colour1);
    runtime.WriteQuadsWith(0, n, [&](std::size_t q, PCT* quad) {
        const GeneratorParticle& dab = dabs[q];
        const float s = dab.values[GeneratorParticle::kLife];
        PointWaves& own = pointWaves_[q];
        if (!(own.coordinate == s)) {
            own.coordinate = s;
            for (int k = 0; k < 3; ++k) {
                const float angle = s / waveLengths_[k];
                own.turns[k] = {std::cos(angle), std::sin(angle)};
            }
        }
        auto wave = [&](int k) { return own.turns[k].sine * phaseCos[k] + own.turns[k].cosine * phaseSin[k]; };
        const float stretch = 1.0f + amplitude[0] * wave(0);
        const float glow = 1.0f + amplitude[1] * wave(1);
        const float sway = amplitude[2] * wave(2);
        const Vec3 centre{dab.position.x + dx * sway, dab.position.y + dy * sway, dab.position.z};
        const float size = dab.values[GeneratorParticle::kSize];
        const TurnCache::Turn& turn = turns_.At(q, dab.values[GeneratorParticle::kRotation]);
        return WriteTurnedQuad(centre, brush * size, ray * stretch * size, turn.cosine, turn.sine,
                               base.With(dab.values[GeneratorParticle::kOpacity], glow), quad);
    });
}

void DS_Aurora::RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) { DrawJoinedBatches(layer, runtime, 0); }

void DS_Aurora::AddDab(const Vec3& point, float a, float b, float c, float d) {
    GeneratorParticle& dab = dabs.emplace_back(point);
    dab.values[GeneratorParticle::kSize] = a;
    dab.values[GeneratorParticle::kOpacity] = b;
    dab.values[GeneratorParticle::kRotation] = c;
    dab.values[GeneratorParticle::kLife] = d;
}

// ---- DS_CustomAirBrush -----------------------------------------------------------------------

void DS_CustomAirBrush::transfer(Archive& ar, int) {
    field(ar, "image", image);
    field(ar, "animationSpeed", animationSpeed);
    transferBase<DS_AirBrush>(ar, *this);
}

void DS_CustomAirBrush::doAttachRuntime(DS_ParticlesObj& runtime) {
    runtime.SetBatchCount(1);
    frames = TextureSet{};
    if (DS_DocResManager* resources = runtime.Context().resources) frames = resources->GetTextureSet(image);
    if (!frames.empty() && frames.aspect > 0.0f && std::isfinite(frames.aspect)) aspect = frames.aspect;
    RebuildDabQuads(runtime);
}

void DS_CustomAirBrush::AnimateParticles(double localTime, DS_ParticlesObj&) {
    animationSpeed.Advance(localTime);
    AdvanceTextureFrame(frames, animationSpeed.Clock(), false, FrameCycle::AllFrameTimes);
}

void DS_CustomAirBrush::RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) {
    // An image without frames draws nothing.
    DrawSingleBatch(layer, runtime, frames.CurrentOrNull());
}

void DS_CustomAirBrush::AddDab(const Vec3& point, float a, float, float, float) {
    GeneratorParticle& dab = dabs.emplace_back(point);
    dab.values[GeneratorParticle::kSize] = a;
    if (runtimeObject != nullptr) RebuildDabQuads(*runtimeObject);
}

CORVANNE_REGISTER_OBJECT(DS_TwinklingStars);
CORVANNE_REGISTER_OBJECT(DS_Bling);
CORVANNE_REGISTER_OBJECT(DS_Aurora);
CORVANNE_REGISTER_OBJECT(DS_CustomAirBrush);

// The generators' mask and composite programs, under every class name that asks for them.
static const gfx::EffectRegistry::Registrar twinklingStarsEffect{"DS_TwinklingStars", &GeneratorEffectSource};
static const gfx::EffectRegistry::Registrar blingEffect{"DS_Bling", &GeneratorEffectSource};
static const gfx::EffectRegistry::Registrar auroraEffect{"DS_Aurora", &GeneratorEffectSource};
static const gfx::EffectRegistry::Registrar customAirBrushEffect{"DS_CustomAirBrush", &GeneratorEffectSource};

} // namespace corvanne
