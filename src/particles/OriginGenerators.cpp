/*
 * Runs generators that emit from one point: smoke, whose puffs are OriginElements stepped by their
 * behaviour lists, and fireworks, whose sources and trail sparks are GeneratorParticles aged by
 * their processes. Each frame AnimateParticles advances the generator's clock, steps, emits and
 * rewrites the runtime's quad batches, which RenderParticles later draws. Smoke fills one batch.
 * Fireworks fill two, cores in batch 0 and halos in batch 1, which go through a two-texture mask
 * and are composited over the scene copy when the mask pair is ready, and drawn directly
 * otherwise. The smoke and simple firework classes and their effect programs are registered under
 * their class names.
 */
#include "particles/OriginGenerators.h"

#include <algorithm>
#include <cmath>

#include "base/Angles.h"
#include "document/Registries.h"
#include "gfx/Device.h"
#include "objects/DS_ABRender.h"
#include "params/ParamIO.h"
#include "params/Random.h"
#include "particles/OriginPrograms.h"

namespace corvanne {
namespace {

// Divides by 32767, so a draw of 32767 gives exactly 1.
float RandomFraction() { return static_cast<float>(RandomNext()) / 32767.0f; }

// Rotates about z by the angle whose cosine and sine are given, keeping z: (1, 0, 0) at 90°
// becomes (0, 1, 0).
Vec3 TurnedAboutZ(const Vec3& v, float cosine, float sine) {
    return {v.x * cosine - v.y * sine, v.x * sine + v.y * cosine, v.z};
}

// (speed, 0, 0) turned about z by one random angle, then about y by a second.
Vec3 RandomVelocity(float speed) {
    const float aroundZ = RandomFraction() * 360.0f * kDegreesToRadians;
    const float aroundY = RandomFraction() * 360.0f * kDegreesToRadians;
    const float x = speed * std::cos(aroundZ);
    const float y = speed * std::sin(aroundZ);
    // The turn about y mixes only x and z, so the length stays speed: aroundZ 0 and aroundY 90°
    // give about (0, 0, −speed).
    return {x * std::cos(aroundY), y, -x * std::sin(aroundY)};
}

void AgeAll(std::vector<GeneratorParticle>& particles, float dt) {
    // Calls ApplyProcesses(dt) once on each particle and removes those where it returns false; the
    // rest keep their order.
    std::erase_if(particles, [dt](GeneratorParticle& p) { return !p.ApplyProcesses(dt); });
}

// An index past the runtime's batches is ignored; a zero count with cleared bounds makes the batch
// draw nothing.
void EmptyBatch(DS_ParticlesObj& runtime, std::size_t index) {
    if (index >= runtime.Batches().size()) return;
    runtime.Batches()[index].count = 0;
    runtime.Batches()[index].bounds.clear();
}

} // namespace

// ---- OriginElement ---------------------------------------------------------------------------

void OriginElement::ApplyBehaviours(float dt) {
    // Behaviours run in list order, so a Move listed before Grow moves the element before it
    // grows.
    for (const Step& step : behaviours) {
        const float a = step.parameters[0], t = step.parameters[1];
        switch (step.kind) {
        case Behaviour::Move: {
            // Position uses the velocity from the start of the step: v 0, acceleration 10, dt 0.1
            // moves 0.05 and leaves v at 1.
            const float half = dt * dt * 0.5f;
            position.x += velocity.x * dt + acceleration.x * half;
            position.y += velocity.y * dt + acceleration.y * half;
            position.z += velocity.z * dt + acceleration.z * half;
            velocity.x += acceleration.x * dt;
            velocity.y += acceleration.y * dt;
            velocity.z += acceleration.z * dt;
            break;
        }
        case Behaviour::Grow: size += a * dt; break;
        case Behaviour::FadeIn:
            // Opacity is not clamped; it rises only while more than t seconds of life remain.
            if (t < timeLeft) opacity += a * dt;
            break;
        case Behaviour::FadeOut:
            // Runs once fewer than t seconds remain; EmissionStep lowers timeLeft before this
            // call, so with t equal to the full life it runs from the first step.
            if (t > timeLeft) opacity -= a * dt;
            break;
        case Behaviour::Spin: {
            // Both axes turn by the same angle about z, so the angle between them is kept.
            const float angle = a * dt * kDegreesToRadians;
            const float c = std::cos(angle), s = std::sin(angle);
            axisU = TurnedAboutZ(axisU, c, s);
            axisV = TurnedAboutZ(axisV, c, s);
            break;
        }
        }
    }
}

// ---- DS_ParticleOriginGenerator --------------------------------------------------------------

void DS_ParticleOriginGenerator::transferOriginFields(Archive& ar) {
    // The order of these calls is the stored order of the origin fields.
    field(ar, "elementLifetime", elementLifetime);
    field(ar, "emissionRate", emissionRate);
    field(ar, "elementSize", elementSize);
    field(ar, "direction", direction); // the centre; the spread is not stored
    field(ar, "clock", clock);
    field(ar, "position", position);
}

float DS_ParticleOriginGenerator::EmissionAlpha() const { return timeLine.UsableAlpha(); }

OriginElement DS_ParticleOriginGenerator::CreateElement() {
    OriginElement element;
    element.timeLeft = elementLifetime.Scaled();
    element.position = position.Get();
    const Vec3 heading = direction.RandomDirection();
    // The remaining fields keep OriginElement's defaults, so an element from this method alone has
    // no behaviours and never moves or fades.
    element.velocity = {heading.x * 100.0f, heading.y * 100.0f, heading.z * 100.0f};
    return element;
}

void DS_ParticleOriginGenerator::EmissionStep(float dt) {
    for (OriginElement& element : elements) {
        // Existing elements are stepped before emission, so elements made in this call are not
        // stepped until the next one.
        element.timeLeft -= dt;
        element.ApplyBehaviours(dt);
    }
    // Written as !(>= 0) so a NaN timeLeft is removed too; an element at exactly 0 survives one
    // more step.
    std::erase_if(elements, [](const OriginElement& e) { return !(e.timeLeft >= 0.0f); });

    // Nothing can be emitted while hidden, at rate 0 or with no lifetime: no debt is kept either,
    // or the first moment that allows emission would pay it all out as one burst.
    const double perSecond = static_cast<double>(EmissionAlpha()) * static_cast<double>(emissionRate.Get());
    const float lifetime = elementLifetime.Scaled();
    // Each test is a negated "> 0", so NaN also counts as no emission.
    if (!(perSecond > 0.0) || !(lifetime > 0.0f) || !std::isfinite(lifetime) || !(dt > 0.0f)) return;
    emissionDebt += dt;
    // One element for each whole interval the debt exceeds, counted at once: at a huge rate the
    // interval is below the debt's precision and subtracting it one by one would change nothing.
    const double owed = static_cast<double>(emissionDebt) * perSecond;
    // An element is owed only once the debt passes a whole interval: owed 3.0 gives 2, owed 3.2
    // gives 3; at 10 per second, a 0.25 s debt owes 2.5 and emits 2.
    double count = owed > 1.0 ? std::ceil(owed) - 1.0 : 0.0;
    // The min keeps the subtraction from wrapping when there are already more than kMaxElements
    // elements.
    const double room = static_cast<double>(kMaxElements - std::min(kMaxElements, elements.size()));
    if (count >= room) {
        count = room;
        emissionDebt = 0.0f; // what cannot be drawn is dropped, not kept for later
    } else {
        // Only the spent intervals leave the debt: 0.25 − 2 / 10 leaves 0.05 s for the next step.
        emissionDebt = static_cast<float>(static_cast<double>(emissionDebt) - count / perSecond);
    }
    const auto n = static_cast<std::size_t>(count);
    // New elements go to the back, keeping the list oldest first; CreateElement is virtual, so the
    // smoke's override supplies its puffs here.
    for (std::size_t i = 0; i < n; ++i) elements.push_back(CreateElement());
}

// ---- DS_Smoke --------------------------------------------------------------------------------

void DS_Smoke::transfer(Archive& ar, int) {
    // Stored order: the smoke's own field, then the origin fields, then the textured generator's
    // level.
    field(ar, "wind", wind);
    transferOriginFields(ar);
    transferBase<DS_TexParticleGenerator>(ar, *this);
}

OriginElement DS_Smoke::CreateElement() {
    OriginElement puff = DS_ParticleOriginGenerator::CreateElement();
    const float life = puff.timeLeft;
    const float alpha = EmissionAlpha();
    using B = OriginElement::Behaviour;
    // Move integrates this acceleration, so wind makes the puffs drift along x.
    puff.acceleration.x = wind.Scaled();
    // Grow adds 1/life per second, so over a life of constant length a puff grows from 0.5 to 1.5.
    puff.size = 0.5f;
    puff.opacity = 0.0f;
    // Fade in and fade out overlap: with life 1 s and alpha 1, opacity climbs at 5 − 1 = 4 per
    // second to 0.8 at 0.2 s, then falls at 1 per second to 0 when the life ends.
    puff.behaviours = {{B::Move, {0.0f, 0.0f}},
                       {B::Grow, {1.0f / life, 0.0f}},
                       {B::FadeIn, {5.0f * alpha, 0.8f * life}},
                       {B::FadeOut, {1.0f, life}},
                       {B::Spin, {RandomFraction() * 100.0f - 50.0f, 0.0f}}};
    // A random starting turn, so puffs do not all show their texture at the same angle.
    const float angle = RandomFraction() * 360.0f * kDegreesToRadians;
    const float c = std::cos(angle), s = std::sin(angle);
    puff.axisU = TurnedAboutZ({1.0f, 0.0f, 0.0f}, c, s);
    puff.axisV = TurnedAboutZ({0.0f, 1.0f, 0.0f}, c, s);
    return puff;
}

void DS_Smoke::doAttachRuntime(DS_ParticlesObj& runtime) {
    // Rebuilds the single batch and empties the puffs, so a reattached smoke starts over.
    DS_StaticGenerator::doAttachRuntime(runtime);
    runtime.SetBatchCount(1);
    elements.clear();
    emissionDebt = 0.0f;
    // Pre-warm: 100 steps of 0.05 s emit and age puffs as if 5 seconds had already run.
    for (int i = 0; i < kPreWarmSteps; ++i) EmissionStep(kPreWarmStep);
    WritePuffQuads(runtime);
}

void DS_Smoke::AnimateParticles(double localTime, DS_ParticlesObj& runtime) {
    clock.Advance(localTime);
    EmissionStep(clock.Step());
    WritePuffQuads(runtime);
}

void DS_Smoke::WritePuffQuads(DS_ParticlesObj& runtime) const {
    const ParticleColourBase base(colour1);
    const float pixels = static_cast<float>(elementSize.Get());
    // Written even when there are no elements: the batch must not go on drawing the last puffs.
    runtime.WriteQuadsWith(0, elements.size(), [&](std::size_t q, PCT* quad) {
        const OriginElement& puff = elements[q];
        // The element size in pixels times the puff's growing size gives the quad's width:
        // elementSize 64 at size 1 gives half-width 32 along each axis.
        const float half = pixels * puff.size * 0.5f;
        return WriteQuadCorners(puff.position, half * puff.axisU.x, half * puff.axisU.y, half * puff.axisV.x,
                                half * puff.axisV.y, base.With(puff.opacity, 1.0f), quad);
    });
}

void DS_Smoke::RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) {
    const auto texture = CurrentTexture(0);
    gfx::Device* device = layer.RenderDevice();
    // Nothing is drawn without a texture, a device or batch 0.
    if (!texture || device == nullptr || runtime.Batches().empty()) return;
    const ParticleBatch& batch = runtime.Batches()[0];
    if (batch.count == 0) return;
    device->setTexture(0, texture);
    gfx::Effect* fx = effectObject.get();
    if (fx != nullptr && fx->setTechnique("Main")) {
        fx->setTexture("Texture1", texture);
    } else {
        fx = nullptr;
    }
    layer.DrawSpriteRange(batch.View(), fx, 0, batch.count);
}

// ---- DS_Firework -----------------------------------------------------------------------------

DS_Firework::DS_Firework() {
    trailLifetime.SetScale(0.01f, 0.0f);
    trailRate.SetScale(2.0f, 1.0f);
    trailSizeRatio.SetScale(0.1f, 0.0f);
}

void DS_Firework::transferFireworkFields(Archive& ar) {
    field(ar, "sourceCount", sourceCount);
    field(ar, "sourceSize", sourceSize);
    field(ar, "burstSpeed", burstSpeed);
    field(ar, "haloFactor", haloFactor);
    transferOriginFields(ar);
    transferBase<DS_TexParticleGenerator>(ar, *this);
}

bool DS_Firework::NeedsSceneCopy() const {
    // With no effect name there is nothing to composite.
    if (effect.Key().name.empty()) return false;
    // Once attached, only the masked drawing reads the scene; the direct one draws over it.
    if (runtimeObject != nullptr) return MaskPairReady() && hasSparksToShow();
    return true;
}

bool DS_Firework::hasSparksToShow() const {
    const auto& batches = runtimeObject->Batches();
    // Needs the texture, both batches and at least one quad in either.
    return CurrentTexture(0) && batches.size() >= 2 && (batches[0].count > 0 || batches[1].count > 0);
}

void DS_Firework::doAttachRuntime(DS_ParticlesObj& runtime) {
    // The halos go into the mask's second texture.
    AttachMaskPair(runtime);
    // Sources, trails and the trail emission time are reset so a reattached firework starts empty;
    // batch 0 takes cores, batch 1 halos.
    DS_StaticGenerator::doAttachRuntime(runtime);
    sources.clear();
    trailParticles.clear();
    elements.clear();
    lastSparkEmission_ = 0.0;
    runtime.SetBatchCount(2);
}

std::size_t DS_Firework::roomForParticles() const {
    const std::size_t used = sources.size() + trailParticles.size();
    // Sources and trails share one buffer's worth of quads; the result is 0 when it is full, never
    // a wrapped value.
    return used < kMaxSpritesPerBuffer ? kMaxSpritesPerBuffer - used : 0;
}

void DS_Firework::burst(std::size_t count, float lifetime) {
    if (!(lifetime > 0.0f) || !std::isfinite(lifetime)) return; // a life of no length: 1 / 0
    // Each new source starts at the generator's current position.
    count = std::min(count, roomForParticles());
    for (std::size_t i = 0; i < count; ++i) {
        GeneratorParticle source(position.Get());
        InitSource(source, lifetime);
        sources.push_back(std::move(source));
    }
}

std::uint32_t DS_Firework::EmitSparkTrails(double time) {
    // When time goes backwards the reference moves back with it, so the elapsed time is never
    // negative.
    if (time < lastSparkEmission_) lastSparkEmission_ = time;
    const double rate = trailRate.Scaled();
    const float life = trailLifetime.Scaled();
    if (trailEnabled.Get() == 0 || !(rate > 0.0) || !(life > 0.0f) || sources.empty()) {
        // Nothing can be emitted: keep no debt, or it would come out as one burst later.
        lastSparkEmission_ = time;
        // Each source's start position catches up with its position, so the path covered while
        // nothing could be emitted stays behind.
        for (auto& source : sources) source.startPosition = source.position;
        return 0;
    }
    // In double: a huge rate times the time since the last emission overflows any integer.
    const double expected = std::trunc(rate * (time - lastSparkEmission_));
    if (!(expected >= 1.0)) return 0; // the fraction stays in the time since the last emission
    // Resetting the reference to now drops the fractional part of the trails owed.
    lastSparkEmission_ = time;
    // The room is split evenly by integer division: room for 100 shared by 3 sources gives 33
    // each.
    const double perSource = static_cast<double>(roomForParticles() / sources.size());
    const auto n = static_cast<std::uint32_t>(std::min({expected, perSource, double{kMaxTrailsPerEmission}}));
    LayTrailsAlongPaths(n);
    return n;
}

void DS_Firework::AnimateParticles(double localTime, DS_ParticlesObj& runtime) {
    clock.Advance(localTime);
    const float dt = clock.Step();
    const double now = clock.Clock();
    // Sources and trails age before any emission, so those that die this frame free room first.
    AgeAll(sources, dt);
    AgeAll(trailParticles, dt);
    EmitSparkTrails(now);
    const std::uint32_t perBurst = sourceCount.Get();
    if (timeLine.mode.Get() == 0) {
        // A fountain: one source every 0.5 / N seconds of clock time, each living half a second.
        if (perBurst > 0 && now > static_cast<double>(nextBurstTime)) {
            burst(1, 0.5f);
            // With 4 sources per burst, one source is emitted every 0.125 s; a frame emits at most
            // one however many intervals have passed.
            nextBurstTime = static_cast<float>(now + 0.5 / static_cast<double>(perBurst));
        }
    } else {
        // One burst each time the object comes back from hiding, living as long as it shows.
        const int phase = timeLine.CurrentPhase();
        // wasHidden starts false, so a firework visible from the start bursts only after it has
        // been hidden once.
        if (wasHidden && phase != AnimationState::Hidden) {
            burst(perBurst, timeLine.CurrentDuration());
            wasHidden = false;
        }
        if (phase == AnimationState::Hidden) wasHidden = true;
    }
    WriteFireworkQuads(runtime);
}

void DS_Firework::WriteFireworkQuads(DS_ParticlesObj& runtime) const {
    const std::size_t total = sources.size() + trailParticles.size();
    if (total == 0) {
        EmptyBatch(runtime, 0);
        EmptyBatch(runtime, 1);
        return;
    }
    const ParticleColourBase core(colour1), halo(colour2);
    const float pixels = static_cast<float>(sourceSize.Get());
    const float haloScale = haloFactor.Scaled();
    const float alpha = timeLine.UsableAlpha();
    const std::size_t written = runtime.WriteQuadPairsWith(
        0, 1, total, [&](std::size_t count, PCT* cores, PCT* halos, QuadBounds* coreBounds, QuadBounds* haloBounds) {
            for (std::size_t q = 0; q < count; ++q) {
                // Quads list the sources first, then the trails at q − sources.size().
                const bool isSource = q < sources.size();
                const GeneratorParticle& p = isSource ? sources[q] : trailParticles[q - sources.size()];
                // A size value of 1 with sourceSize 20 and haloFactor 3 gives a core half-width of
                // 10 and a halo half-width of 30.
                const float half = p.values[GeneratorParticle::kSize] * pixels * 0.5f;
                // Only sources take the time line's alpha here; InitTrailParticle sets a trail's
                // opacity from it at birth.
                const float opacity = p.values[GeneratorParticle::kOpacity] * (isSource ? alpha : 1.0f);
                coreBounds[q] =
                    WriteQuadCorners(p.position, half, 0.0f, 0.0f, half, core.With(opacity, 1.0f), cores + 4 * q);
                const float haloHalf = half * haloScale;
                haloBounds[q] = WriteQuadCorners(p.position, haloHalf, 0.0f, 0.0f, haloHalf, halo.With(opacity, 1.0f),
                                                 halos + 4 * q);
            }
        });
    // When nothing was written, both batches are emptied so earlier quads are not drawn again.
    if (written == 0) {
        EmptyBatch(runtime, 0);
        EmptyBatch(runtime, 1);
    }
}

void DS_Firework::RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) {
    auto& batches = runtime.Batches();
    if (batches.size() < 2) return;
    const auto texture = CurrentTexture(0);
    gfx::Device* device = layer.RenderDevice();
    if (!MaskPairReady() || device == nullptr) {
        // Without the program or the mask: halos, then cores, straight onto the layer.
        runtime.DrawBatchDirect(layer, 1, texture);
        // Halos go first so the cores are drawn over them.
        runtime.DrawBatchDirect(layer, 0, texture);
        return;
    }
    // No scene copy was asked for (NeedsSceneCopy): the layer below is already on screen.
    if (!hasSparksToShow()) return;
    gfx::Effect& fx = *effectObject;
    fx.setTechnique("BlendMask_Max");
    fx.setTexture("Texture1", texture);
    RenderTargetRecord& mask = *maskTarget;
    // The current target is kept and restored once both mask textures are drawn.
    mask.saved = device->renderTarget();
    device->setRenderTarget({mask.Current(), false});
    layer.PushTargetSize(mask, 3);
    device->clear(gfx::ClearColor, 0x00000000u);
    if (batches[0].count > 0) layer.DrawSpriteRange(batches[0].View(), &fx, 0, batches[0].count);
    // Remembers the texture with the cores before switching; halos go into the other one, which
    // mask.Current() then names.
    const int coreIndex = mask.current;
    mask.current = 1 - mask.current;
    device->setRenderTarget({mask.Current(), false});
    device->clear(gfx::ClearColor, 0x00000000u);
    if (batches[1].count > 0) layer.DrawSpriteRange(batches[1].View(), &fx, 0, batches[1].count);
    device->setRenderTarget(mask.saved);
    mask.saved = {};
    layer.PopTargetSize();
    fx.setTechnique("Main");
    // Main reads the scene as Texture1, the halos as Texture2 and the cores as Texture3, over a
    // quad covering the layer.
    fx.setTexture("Texture1", layer.SceneTexture());
    fx.setTexture("Texture2", mask.Current());
    fx.setTexture("Texture3", mask.targets[coreIndex]);
    layer.DrawStripWithEffect(layer.BackgroundQuad(), fx);
}

// ---- DS_FireworkSimple -----------------------------------------------------------------------

void DS_FireworkSimple::transfer(Archive& ar, int) { transferFireworkFields(ar); }

void DS_FireworkSimple::InitSource(GeneratorParticle& source, float lifetime) {
    source.values[GeneratorParticle::kLife] = 0.0f;
    source.values[GeneratorParticle::kSize] = 1.0f;
    // Clearing first keeps a reused particle from keeping its earlier processes.
    source.processes.clear();
    source.processes.push_back(std::make_unique<PLifeConst>(1.0f / lifetime));
    const Vec3 velocity = RandomVelocity(burstSpeed.Scaled());
    // Gravity acts along y alone; the direction of the burst velocity is random.
    source.processes.push_back(std::make_unique<PKinetic>(velocity, Vec3{0.0f, gravity.Scaled(), 0.0f}));
}

void DS_FireworkSimple::InitTrailParticle(GeneratorParticle& particle, const GeneratorParticle&) {
    const float life = trailLifetime.Scaled(); // positive: no trail is laid otherwise
    particle.values[GeneratorParticle::kOpacity] = timeLine.UsableAlpha();
    particle.processes.clear();
    particle.processes.push_back(std::make_unique<PLifeConst>(1.0f / life));
    // Opacity gets a rate of −1/life and size a rate of trailSizeRatio/life.
    particle.processes.push_back(std::make_unique<PSteady>(GeneratorParticle::kOpacity, 0.0f, 1.0f, -1.0f / life));
    particle.processes.push_back(
        std::make_unique<PSteady>(GeneratorParticle::kSize, 0.0f, 1.0f, trailSizeRatio.Scaled() / life));
    // Each trail spark gets a random speed up to trailSpeed, in a random direction.
    const float speed = RandomFraction() * trailSpeed.Scaled();
    particle.processes.push_back(std::make_unique<PKinetic>(RandomVelocity(speed), Vec3{}));
}

CORVANNE_REGISTER_OBJECT(DS_Smoke);
CORVANNE_REGISTER_OBJECT(DS_FireworkSimple);

// Each effect program is registered under the name of the class that uses it.
static const gfx::EffectRegistry::Registrar smokeEffect{"DS_Smoke", &SmokeEffectSource};
static const gfx::EffectRegistry::Registrar fireworkEffect{"DS_FireworkSimple", &FireworkEffectSource};

} // namespace corvanne
