/*
 * Loads, stores and animates the particle descriptions that draw through an effect program. Each
 * level's transfer writes its own fields and then hands the archive to its base, and each
 * LoadEffect calls its base first before fetching its own textures from the context's resources.
 * The explosion keeps one sprite at the centre, sized by its time line's phase. Each frame,
 * PrepareEffect feeds the effect its colours, two noise shifts that advance once per whole second
 * of motion time, and its phase values. The discharge arc keeps two jagged point lists and lays
 * one sprite per segment between points blended from the previous list towards the current one.
 */
#include "particles/EffectSystems.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "document/Registries.h"
#include "objects/DS_ABRender.h"
#include "params/ParamIO.h"
#include "params/Random.h"
#include "particles/EffectPrograms.h"

namespace corvanne {
namespace {

// Keeps a finite value and otherwise returns the fallback; used where a stored parameter may hold
// NaN or an infinity.
float finiteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

// Arc end points beyond this many pixels are pulled in, so that their distance stays finite.
constexpr float kMaxArcCoordinate = 1.0e7f;

// NaN and infinities become 0 rather than a bound. Finite values are clamped so that squaring
// their differences in MakeArc stays far below float overflow: 2e7 squared is 4e14.
float arcCoordinate(float value) {
    return std::isfinite(value) ? std::clamp(value, -kMaxArcCoordinate, kMaxArcCoordinate) : 0.0f;
}

// Field names for the five words of oldTimeLine, in index order; transfer indexes both arrays with
// the same k, so both must hold the same count.
constexpr std::string_view kOldTimeLineNames[] = {"oldFadeIn", "oldVisible", "oldFadeOut", "oldHidden1", "oldHidden2"};

// Whole durations in hundredths from an older record's words, which counted thousandths.
std::uint32_t tenths(std::uint64_t words) { return static_cast<std::uint32_t>(words / 10); }

// Scales an integer draw by 1/32767, so 32767 maps to 1.0 and 0 to 0.0; used for the seeded noise
// shifts.
float fraction(int value) { return static_cast<float>(value) / 32767.0f; }

} // namespace

// ---- DS_FXParticleSystemCtrl -----------------------------------------------------------------

void DS_FXParticleSystemCtrl::transfer(Archive& ar, int) {
    // Written ahead of the base level's fields; reading and writing follow the same order, so the
    // record layout depends on it.
    field(ar, "effectFile", effectFile);
    transferBase<DS_BaseSpriteProp>(ar, *this);
}

void DS_FXParticleSystemCtrl::LoadEffect(const ObjectContext& context) {
    // Drops any previous effect first, so a cleared link or a context without resources leaves
    // SpriteEffect() null rather than a stale program.
    effect.reset();
    // The class name goes along with the link; it is the same key the registrars at the end of
    // this file use for the programs.
    if (context.resources && !effectFile.Key().name.empty())
        effect = context.resources->GetEffect(effectFile, className());
}

// ---- DS_GlowEffectCtrl -----------------------------------------------------------------------

void DS_GlowEffectCtrl::transfer(Archive& ar, int) {
    field(ar, "glowColour", glowColour);
    field(ar, "glowStrength", glowStrength);
    transferBase<DS_FXParticleSystemCtrl>(ar, *this);
}

std::unique_ptr<DS_ABObj> DS_GlowEffectCtrl::CreateRuntimeObject(const ObjectContext& context) const {
    // The runtime object gets its own copy of this description, taken out of Clone's pointer and
    // cast to the sprite-property base it expects.
    std::unique_ptr<DS_ABObj_Constructor> copy = Clone();
    return std::make_unique<DS_GlowingObj>(
        std::unique_ptr<DS_BaseSpriteProp>(static_cast<DS_BaseSpriteProp*>(copy.release())), context);
}

void DS_GlowEffectCtrl::LoadEffect(const ObjectContext& context) {
    DS_FXParticleSystemCtrl::LoadEffect(context);
    // Both textures are cleared before the early return, so without resources the glow draws with
    // neither rather than with old ones.
    glowTexture.reset();
    spriteTexture.reset();
    if (!context.resources) return;
    glowTexture = context.resources->GetTextureSet(secondImage).CurrentOrNull();
    spriteTexture = context.resources->GetTextureSet(mainImage).CurrentOrNull();
}

// ---- DS_BaseFXCtrl ---------------------------------------------------------------------------

void DS_BaseFXCtrl::transfer(Archive& ar, int) { transferBase<DS_FXParticleSystemCtrl>(ar, *this); }

std::unique_ptr<DS_ABObj> DS_BaseFXCtrl::CreateRuntimeObject(const ObjectContext& context) const {
    std::unique_ptr<DS_ABObj_Constructor> copy = Clone();
    return std::make_unique<DS_FXObj>(
        std::unique_ptr<DS_BaseSpriteProp>(static_cast<DS_BaseSpriteProp*>(copy.release())), context);
}

// ---- DS_StatBaseFXCtrl -----------------------------------------------------------------------

void DS_StatBaseFXCtrl::transfer(Archive& ar, int version) {
    field(ar, "centre", centre);
    // Version-1 records stop after the centre, so height and width keep their current values, 0 by
    // default.
    if (version > 1) {
        field(ar, "height", height);
        field(ar, "width", width);
    }
    transferBase<DS_BaseFXCtrl>(ar, *this);
}

void DS_StatBaseFXCtrl::LoadEffect(const ObjectContext& context) {
    DS_BaseFXCtrl::LoadEffect(context);
    // A placed description keeps its stored centre; an unplaced one is centred again each time the
    // effect loads.
    if (!placed) centre.SetIfChanged({SceneWidth() / 2, SceneHeight() / 2, 0});
}

gfx::Vector3 DS_StatBaseFXCtrl::UsableCentre() const {
    const Vec3& c = centre.Get();
    // Each coordinate falls back on its own, so a NaN x with a good y keeps the y.
    return {finiteOr(c.x, SceneWidth() / 2), finiteOr(c.y, SceneHeight() / 2), finiteOr(c.z, 0)};
}

// ---- DS_ExplosionConstructor -----------------------------------------------------------------

DS_ExplosionConstructor::DS_ExplosionConstructor() {
    // Defaults for a new explosion; a record read afterwards overwrites them.
    scale.SetIfChanged(250u);
    speed.SetIfChanged(100u);
}

void DS_ExplosionConstructor::transfer(Archive& ar, int version) {
    field(ar, "noiseA", noiseA);
    field(ar, "noiseB", noiseB);
    field(ar, "noiseC", noiseC);
    field(ar, "driftDirection", driftDirection);
    field(ar, "driftSpeed", driftSpeed);
    // Version-1 records carry five timing words here, between the drift speed and the seed, so the
    // read position of every later field depends on this test.
    if (version < 2)
        for (std::size_t k = 0; k < oldTimeLine.size(); ++k) field(ar, kOldTimeLineNames[k], oldTimeLine[k]);
    field(ar, "seed", seed);
    field(ar, "random", random);
    field(ar, "secondColour", secondColour);
    transferBase<DS_StatBaseFXCtrl>(ar, *this);
    // After the object level, which holds the time line these words replace.
    if (ar.reading() && version < 2) {
        const auto& t = oldTimeLine;
        // Mode 1 is set, and each range gets equal minimum and maximum: hidden from words 3 and 4
        // together, visible from word 1, fade in from word 0 and fade out from word 2. Example:
        // words {1000, 2000, 1000, 500, 500} give fade in 100, visible 200, fade out 100 and
        // hidden 100.
        timeLine.mode.SetIfChanged(1);
        // Two 32-bit words may not sum in 32 bits.
        const std::uint32_t hidden = tenths(std::uint64_t{t[3]} + t[4]);
        timeLine.hidden.minimum.SetIfChanged(hidden);
        timeLine.hidden.maximum.SetIfChanged(hidden);
        timeLine.visible.minimum.SetIfChanged(tenths(t[1]));
        timeLine.visible.maximum.SetIfChanged(tenths(t[1]));
        timeLine.fadeIn.SetIfChanged(tenths(t[0]));
        timeLine.fadeOut.SetIfChanged(tenths(t[2]));
    }
}

void DS_ExplosionConstructor::restartNoise(int drawn) {
    // Rebuilds the generator from the seed and discards two draws per pair already used, so the
    // next pair matches the seed's sequence at that point, whatever happened before. Example:
    // drawn 1 skips two draws, so the next NextNoiseShift takes draws 3 and 4.
    noiseRandom_ = PrivateRandom(seed.Get());
    for (int k = 0; k < 2 * drawn; ++k) noiseRandom_.Next();
    drawCount = drawn;
}

void DS_ExplosionConstructor::NextNoiseShift() {
    // The old target becomes the start, so the two noise samples the effect receives move one step
    // along the sequence.
    shift1 = shift2;
    // With random set, the shifts come from the shared generator through RandomRange, and the seed
    // plays no part.
    if (random.Get() != 0) {
        shift2 = {RandomRange(0, 1), RandomRange(0, 1)};
        return;
    }
    // The private generator stands where the seed's sequence has drawn `drawCount` pairs, so the
    // next pair is the next two draws.
    if (drawCount == 0) restartNoise(0);
    // Each shift takes two draws, x then y, which matches restartNoise discarding two per pair.
    const float x = fraction(noiseRandom_.Next());
    const float y = fraction(noiseRandom_.Next());
    shift2 = {x, y};
    ++drawCount;
}

void DS_ExplosionConstructor::LoadEffect(const ObjectContext& context) {
    DS_StatBaseFXCtrl::LoadEffect(context);
    // Cleared before the resource check, so without resources both Present flags fall to 0 and the
    // effect uses its own noise and ramp.
    gradientTexture.reset();
    noiseTexture.reset();
    if (context.resources) {
        gradientTexture = context.resources->GetTextureSet(mainImage).CurrentOrNull();
        noiseTexture = context.resources->GetTextureSet(secondImage).CurrentOrNull();
    }
    // Starts the seeded sequence from its beginning and draws the first pair into shift2, which
    // leaves drawCount at 1.
    restartNoise(0);
    NextNoiseShift();
}

void DS_ExplosionConstructor::ResetTimeline() {
    DS_StatBaseFXCtrl::ResetTimeline();
    // The shifts go to zero and the sequence stands after one pair. PrepareEffect then draws pair
    // two once motion time first passes a whole second, because lastWholeSecond is 0.
    shift1 = shift2 = {};
    restartNoise(1);
    drift = 0;
    lastWholeSecond = 0;
}

void DS_ExplosionConstructor::MoveSprite(SpriteParticle& sprite) {
    driftSpeed.Advance(motionTime);
    // Drift grows by the speed's step on each move and keeps only its fraction, so the texture
    // offset wraps within one width; e.g. 0.98 plus 0.05 gives 1.03, kept as 0.03.
    drift += driftSpeed.Step();
    drift -= std::floor(drift);
    // An infinite drift minus its floor is NaN; this check restarts the offset instead of carrying
    // NaN on.
    if (!std::isfinite(drift)) drift = 0;
    const int phase = timeLine.CurrentPhase();
    // Phase 1 holds the noise at its start, and the zero half sizes set below keep the sprite at
    // no size.
    if (phase == 1) {
        shift1 = shift2 = {};
        lastWholeSecond = 0;
        restartNoise(1);
        drift = 0;
    }
    sprite.position = UsableCentre();
    float k = 1;
    // Phase 2 grows the ball: the swing reaches 1 at alpha 0.2, and the size factor runs from 0.25
    // at alpha 0 to 1 at alpha 1; e.g. alpha 0.5 gives swing 1 and k 0.625.
    if (phase == 2) {
        const float alpha = timeLine.CurrentAlpha();
        sprite.swing = std::min(5 * alpha, 1.0f);
        sprite.colour = SpriteColour(sprite.swing);
        k = 0.75f * alpha + 0.25f;
    }
    // scale is halved before the factor is applied: 250 gives 125, and times 0.625 that is 78.125
    // pixels.
    const float half = static_cast<float>(scale.Get() / 2) * k;
    sprite.halfWidth = sprite.halfHeight = phase == 1 ? 0.0f : half;
    sprite.xAxis = {1, 0, 0};
    sprite.yAxis = {0, 1, 0};
}

bool DS_ExplosionConstructor::PrepareEffect(DS_ABRender&, const GeometryView&) {
    // Without an effect, the layer gets false and no values are set.
    if (!effect) return false;
    const float t = motionTime;
    const float whole = std::floor(t);
    // Shifts advance once per whole second of motion time; a time that jumps several seconds at
    // once still advances only one pair.
    if (whole > lastWholeSecond) {
        NextNoiseShift();
        lastWholeSecond = whole;
    }
    // frac and 1 - frac are sent as the time pair; a non-finite time sends 0 and 1.
    const float frac = std::isfinite(t) ? t - whole : 0.0f;
    // Screen directions point up at 90 degrees; texture v grows downwards.
    const auto& d = driftDirection.Direction();
    const float ox = -d[0] * drift, oy = d[1] * drift;
    const int phase = timeLine.CurrentPhase();
    const float alpha = timeLine.CurrentAlpha();
    // In phase 3, p3 rises as alpha falls, e.g. alpha 0.25 gives 0.75; other phases send 0.
    const float p3 = phase == 3 ? 1 - alpha : 0.0f;

    gfx::Effect& fx = *effect;
    fx.setTechnique("Main");
    fx.setTexture("GradientTex", gradientTexture);
    fx.setTexture("NoiseTex", noiseTexture);
    fx.setFloat("GradientPresent", gradientTexture ? 1.0f : 0.0f);
    fx.setFloat("NoisePresent", noiseTexture ? 1.0f : 0.0f);
    const float c1[3] = {colour.Red(), colour.Green(), colour.Blue()};
    const float c2[3] = {secondColour.Red(), secondColour.Green(), secondColour.Blue()};
    fx.setFloatArray("color1", c1);
    fx.setFloatArray("color2", c2);
    // The drift offset is added to both shifts alike, so the noise slides without changing the
    // difference between them.
    const float shifts[4] = {shift1[0] + ox, shift1[1] + oy, shift2[0] + ox, shift2[1] + oy};
    fx.setFloatArray("noise_shift", shifts);
    const float params[3] = {noiseA.Scaled(), noiseB.Scaled(), noiseC.Scaled()};
    fx.setFloatArray("noise_params", params);
    const float times[2] = {frac, 1 - frac};
    fx.setFloatArray("time", times);
    const float third[2] = {p3, 1 - p3};
    fx.setFloatArray("phase_3rd", third);
    // In phase 2 this falls from 2 at alpha 0 to 0 at alpha 1; other phases send 0.
    fx.setFloat("phase_1st", phase == 2 ? 2 * (1 - alpha) : 0.0f);
    return true;
}

// ---- DS_DischargeFXConstructor ---------------------------------------------------------------

void DS_DischargeFXConstructor::transfer(Archive& ar, int) {
    field(ar, "startX", start[0]);
    field(ar, "startY", start[1]);
    field(ar, "endX", end[0]);
    field(ar, "endY", end[1]);
    field(ar, "extraX", extraPair[0]);
    field(ar, "extraY", extraPair[1]);
    field(ar, "rate", rate);
    field(ar, "storedWord", storedWord);
    field(ar, "textureInterval", textureInterval);
    field(ar, "spareParameter", spareParameter);
    transferBase<DS_GlowEffectCtrl>(ar, *this);
}

std::size_t DS_DischargeFXConstructor::SegmentCount() const {
    // A count of 0 still gives one segment, and counts above the buffer limit are capped, so
    // MakeArc and MoveSprite agree on at least one segment.
    return std::clamp<std::size_t>(count.Get(), 1, kMaxSpritesPerBuffer);
}

std::vector<gfx::Vector3> DS_DischargeFXConstructor::MakeArc() const {
    const gfx::Vector3 a{arcCoordinate(start[0]), arcCoordinate(start[1]), 0};
    const gfx::Vector3 b{arcCoordinate(end[0]), arcCoordinate(end[1]), 0};
    const std::size_t n = SegmentCount();
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Coinciding end points give length 0. The perpendicular then defaults to the y axis and the
    // step to 0, so the arc is n + 1 copies of one point.
    const bool usable = std::isfinite(length) && length > 0;
    const gfx::Vector3 across = usable ? gfx::Vector3{-dy / length, dx / length, 0} : gfx::Vector3{0, 1, 0};
    // A random walk across the line, pulled back so that it ends where it began (a Brownian
    // bridge): jagged at every scale like a spark, and pinned to both end points. Its spread in the
    // middle is about 11% of the length, whatever the number of segments.
    const float step = usable ? 0.22f * length / std::sqrt(static_cast<float>(n)) : 0.0f;
    std::vector<float> walk(n + 1, 0.0f);
    // walk[0] stays 0, and each later entry adds one draw from RandomRange(-step, step).
    for (std::size_t i = 1; i <= n; ++i) walk[i] = walk[i - 1] + RandomRange(-step, step);
    std::vector<gfx::Vector3> arc(n + 1);
    for (std::size_t i = 0; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        // Subtracting t times the final value pins both ends: at i 0 the offset is 0, and at i n
        // it is walk[n] - walk[n]. Example: n 2 and walk {0, 3, 4} give offsets 0, 1 and 0.
        const float offset = walk[i] - t * walk[n];
        arc[i] = a + (b - a) * t + across * offset;
    }
    return arc;
}

float DS_DischargeFXConstructor::Blend() const {
    // The time since the last new line, times rate, clamped to 0..1; e.g. rate 10 and 0.05 since
    // gives 0.5. Rate 0 keeps the sprites on the previous line, and a non-finite product counts as
    // fully blended.
    const float since = motionTime - lastArcChange;
    const float blend = since * static_cast<float>(rate.Get());
    return std::isfinite(blend) ? std::clamp(blend, 0.0f, 1.0f) : 1.0f;
}

void DS_DischargeFXConstructor::ResetTimeline() {
    DS_GlowEffectCtrl::ResetTimeline();
    // Empty lists make the next stepArc rebuild both lines, and -1 in steppedAt_ makes the first
    // move at time 0 step.
    lastArcChange = lastTextureChange = 0;
    previousArc.clear();
    currentArc.clear();
    steppedAt_ = -1;
}

void DS_DischargeFXConstructor::stepArc() {
    // Recorded first, so every other sprite moved at this same motion time skips the step.
    steppedAt_ = motionTime;
    const std::size_t points = SegmentCount() + 1;
    // A changed segment count, or time running backwards, starts over with two equal lines, so
    // Blend has nothing to move between.
    if (currentArc.size() != points || previousArc.size() != points || motionTime < lastArcChange) {
        currentArc = MakeArc();
        previousArc = currentArc;
        lastArcChange = motionTime;
    } else if (motionTime - lastArcChange >= kRegenerateInterval) {
        // The current line becomes the previous one, and resetting lastArcChange restarts Blend at
        // 0.
        previousArc = std::move(currentArc);
        currentArc = MakeArc();
        lastArcChange = motionTime;
    }
    // Hundredths to motion time: the default 5 gives 0.05; an interval of 0 bumps the count on
    // every step.
    const float interval = static_cast<float>(textureInterval.Get()) * 0.01f;
    if (motionTime < lastTextureChange || motionTime - lastTextureChange >= interval) {
        lastTextureChange = motionTime;
        // Bumping the counter makes each sprite pick new texture halves on its next move, since
        // its familyWord no longer matches.
        ++textureChoice_;
    }
}

void DS_DischargeFXConstructor::InitSprite(SpriteParticle& sprite) {
    // Segment indexes count up across all sprites this description places; ResetTimeline does not
    // reset this counter.
    sprite.familyIndex = spritesPlaced_++;
    sprite.familyWord = textureChoice_ - 1; // chooses its texture half on its first move
    sprite.colour = SpriteColour(sprite.swing);
    MoveSprite(sprite);
}

void DS_DischargeFXConstructor::MoveSprite(SpriteParticle& sprite) {
    // Steps the arc on whichever sprite moves first at a new motion time, and also when the count
    // has changed since the lists were built.
    if (motionTime != steppedAt_ || currentArc.size() != SegmentCount() + 1) stepArc();
    const std::size_t n = SegmentCount();
    // A negative index is treated as segment 0.
    const auto k = static_cast<std::size_t>(std::max(sprite.familyIndex, 0));
    if (k >= n) {
        // Beyond the count: kept in the list but not drawn.
        sprite.halfWidth = sprite.halfHeight = 0;
        return;
    }
    const float blend = Blend();
    // Both end points of segment k are blended between the lines, so neighbouring sprites share
    // their joint and the arc stays connected.
    const gfx::Vector3 p = previousArc[k] + (currentArc[k] - previousArc[k]) * blend;
    const gfx::Vector3 q = previousArc[k + 1] + (currentArc[k + 1] - previousArc[k + 1]) * blend;
    const float dx = q.x - p.x, dy = q.y - p.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    sprite.position = (p + q) * 0.5f;
    if (length > 0 && std::isfinite(length)) {
        sprite.xAxis = {dx / length, dy / length, 0};
        sprite.yAxis = {-dy / length, dx / length, 0};
    } else {
        sprite.xAxis = {1, 0, 0};
        sprite.yAxis = {0, 1, 0};
    }
    // Half the segment's length, so the sprite spans from p to q; the height comes from scale
    // instead.
    sprite.halfWidth = std::isfinite(length) ? length / 2 : 0.0f;
    sprite.halfHeight = static_cast<float>(scale.Get()) / 2;
    if (sprite.familyWord != textureChoice_) {
        sprite.familyWord = textureChoice_;
        // Two draws: the first picks the lower or upper half of the texture's v range, the second
        // whether that half is flipped.
        sprite.vRange = RandomNext() % 2 != 0 ? std::array<float, 2>{0.5f, 1.0f} : std::array<float, 2>{0.0f, 0.5f};
        if (RandomNext() % 2 != 0) std::swap(sprite.vRange[0], sprite.vRange[1]);
    }
    // The inner sprites show the middle of the texture, so that their ends overlap softly; the
    // arc's own ends show the texture's rounded tips.
    sprite.uRange = {k == 0 ? 0.0f : 0.195f, k + 1 == n ? 1.0f : 0.805f};
}

CORVANNE_REGISTER_OBJECT(DS_ExplosionConstructor);
CORVANNE_REGISTER_OBJECT(DS_DischargeFXConstructor);

// The discharge reuses the glow program because it draws through the glow base; the explosion has
// a program of its own.
static const gfx::EffectRegistry::Registrar glowEffect{"DS_GlowEffectCtrl", &GlowEffectSource};
static const gfx::EffectRegistry::Registrar dischargeEffect{"DS_DischargeFXConstructor", &GlowEffectSource};
static const gfx::EffectRegistry::Registrar explosionEffect{"DS_ExplosionConstructor", &ExplosionEffectSource};

} // namespace corvanne
