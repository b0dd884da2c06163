/*
 * Implements the rectangle-region generators. The region base centres its region on the picture
 * the first time it is attached. Falling stars launch from random points in the region and fill
 * four batches: stars, star halos, trails and trail halos. They are rendered by painting stars and
 * trails into one mask texture and halos into the other, then laying both over a scene copy with
 * the "Main" technique. Brownian sprites keep a set count, and every PBrownian process points at
 * the one shared wanderBounds record, which is refreshed from the region and parameters on each
 * animate.
 */
#include "particles/RegionGenerators.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "document/Registries.h"
#include "gfx/Device.h"
#include "objects/DS_ABRender.h"
#include "params/ParamIO.h"
#include "params/Random.h"
#include "particles/GeneratorEffect.h"
#include "particles/PicturePrograms.h"

namespace corvanne {

// ---- DS_ParticleRctRgnGenerator --------------------------------------------------------------

void DS_ParticleRctRgnGenerator::transfer(Archive& ar, int) {
    field(ar, "region", region);
    transferBase<DS_TexParticleGenerator>(ar, *this);
}

void DS_ParticleRctRgnGenerator::doAttachRuntime(DS_ParticlesObj& runtime) {
    // Once placed, later attaches leave the region as it stands; only the first attach centres it.
    if (placed) return;
    const ObjectContext& context = runtime.Context();
    const auto width = static_cast<float>(context.pictureWidth), height = static_cast<float>(context.pictureHeight);
    // The region covers the whole picture: a 640×480 picture gives centre (320, 240), 640 wide and
    // 480 high.
    region.SetFromCentre({width / 2, height / 2, 0}, width, height);
    placed = true;
}

// ---- DS_FallingStars -------------------------------------------------------------------------

DS_FallingStars::DS_FallingStars() {
    trailLifetime.SetScale(0.01f, 0.0f);
    trailRate.SetScale(2.0f, 0.0f);
    trailSizeRatio.SetScale(0.01f, 0.0f);
}

void DS_FallingStars::transfer(Archive& ar, int) {
    field(ar, "speed", speed);
    field(ar, "rate", rate);
    field(ar, "direction", direction);
    field(ar, "starSize", starSize);
    field(ar, "haloFactor", haloFactor);
    field(ar, "visibleTime", visibleTime);
    field(ar, "fadeInTime", fadeInTime);
    field(ar, "fadeOutTime", fadeOutTime);
    // The region without its level's header.
    field(ar, "region", region);
    transferBase<DS_TexParticleGenerator>(ar, *this);
}

bool DS_FallingStars::NeedsSceneCopy() const {
    // Without a runtime a copy is always requested. With one, a copy is requested only when the
    // mask path in RenderParticles will get past its early return.
    if (runtimeObject != nullptr) return MaskPairReady() && hasStarsToShow();
    return true;
}

bool DS_FallingStars::hasStarsToShow() const {
    const auto& batches = runtimeObject->Batches();
    // A batch counts only when it holds quads and its texture is available.
    for (std::size_t index = 0; index < batches.size(); ++index)
        if (batches[index].count > 0 && CurrentTexture(index)) return true;
    return false;
}

void DS_FallingStars::doAttachRuntime(DS_ParticlesObj& runtime) {
    // The halos go into the mask's second texture.
    AttachMaskPair(runtime);
    DS_ParticleRctRgnGenerator::doAttachRuntime(runtime);
    // Sources and trails are dropped on attach, so a re-attach starts with an empty sky.
    sources.clear();
    trailParticles.clear();
    // Four batches, indexed by kStars, kStarHalos, kTrails and kTrailHalos.
    runtime.SetBatchCount(4);
}

void DS_FallingStars::LaunchStar() {
    const float visible = visibleTime.Seconds(), fadeIn = fadeInTime.Seconds(), fadeOut = fadeOutTime.Seconds();
    // Total age of a star: fade-in 0.5 s, visible 2 s and fade-out 0.5 s give 3 s.
    const float life = visible + fadeIn + fadeOut;
    GeneratorParticle& star = sources.emplace_back(region.RandomPoint());
    star.values[GeneratorParticle::kOpacity] = 0.0f;
    star.values[GeneratorParticle::kRotation] =
        static_cast<float>(RandomNext()) / 32767.0f * 2.0f * std::numbers::pi_v<float>;
    const auto& d = direction.Direction();
    const float v = speed.Scaled();
    // The spin has a random sign and grows with speed: a scaled speed of 100 spins at ±0.2.
    const float spin = (RandomNext() % 2 == 0 ? 1.0f : -1.0f) * v * 0.002f;
    star.processes.reserve(5);
    star.processes.push_back(std::make_unique<PAgeConst>(life));
    // The direction's y is negated before it becomes the velocity, so direction and picture y run
    // opposite ways.
    star.processes.push_back(std::make_unique<PKinetic>(Vec3{d[0] * v, -d[1] * v, d[2] * v}, Vec3{}));
    // Opacity rises from 0 by 1 over [0, fadeIn], then the second fade lowers it by 1 over [fadeIn
    // + visible, life].
    star.processes.push_back(std::make_unique<PFade>(GeneratorParticle::kOpacity, 0.0f, fadeIn, 1.0f));
    star.processes.push_back(std::make_unique<PSpin>(spin));
    star.processes.push_back(std::make_unique<PFade>(GeneratorParticle::kOpacity, fadeIn + visible, life, -1.0f));
}

void DS_FallingStars::AnimateParticles(double localTime, DS_ParticlesObj& runtime) {
    // Existing stars move and age before trails are emitted from them; new stars launch
    // afterwards, so they start on the next frame.
    AdvanceAndAge(localTime);
    EmitTrails(timeSpeed.Clock());
    // Time that went back resynchronises the counter and gives no burst.
    std::uint32_t due = rate.Due(localTime);
    // Trails are bounded by the same batch limit as the stars they follow.
    const std::size_t room = kMaxSpritesPerBuffer > sources.size() ? kMaxSpritesPerBuffer - sources.size() : 0;
    due = static_cast<std::uint32_t>(std::min<std::size_t>(due, room));
    for (std::uint32_t i = 0; i < due; ++i) LaunchStar();
    // Excess trails are erased from the front of the list, keeping the last kMaxSpritesPerBuffer.
    if (trailParticles.size() > kMaxSpritesPerBuffer)
        trailParticles.erase(trailParticles.begin(),
                             trailParticles.begin() +
                                 static_cast<std::ptrdiff_t>(trailParticles.size() - kMaxSpritesPerBuffer));
    writeQuads(runtime);
}

void DS_FallingStars::writeQuads(DS_ParticlesObj& runtime) {
    // The time line's opacity scales every quad's colour.
    const float fade = timeLine.UsableAlpha();
    const float side = static_cast<float>(starSize.Get());
    // Halos take the core size times haloFactor, clamped at zero: a 16-pixel star with factor 3
    // gets a 48-pixel halo.
    const float halo = std::max(haloFactor.Scaled(), 0.0f);
    const float trailSide = side * std::max(trailSizeRatio.Scaled(), 0.0f);
    QuadStyle style;
    style.colourFactor = fade;
    style.width = style.height = side;
    // Only the star cores take the particle's rotation; halos and trails are written unturned.
    style.rotated = true;
    runtime.WriteQuads(kStars, sources, colour1, style);
    style.rotated = false;
    style.width = style.height = side * halo;
    runtime.WriteQuads(kStarHalos, sources, colour2, style);
    style.width = style.height = trailSide;
    runtime.WriteQuads(kTrails, trailParticles, colour1, style);
    style.width = style.height = trailSide * halo;
    runtime.WriteQuads(kTrailHalos, trailParticles, colour2, style);
}

void DS_FallingStars::RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) {
    gfx::Device* device = layer.RenderDevice();
    // Fallback draws each batch straight onto the layer, back to front: trail halos, star halos,
    // trails, stars.
    if (!MaskPairReady() || device == nullptr || runtime.Batches().size() < 4) {
        for (std::size_t batch : {kTrailHalos, kStarHalos, kTrails, kStars})
            runtime.DrawBatchDirect(layer, batch, CurrentTexture(batch));
        return;
    }
    // No scene copy was asked for (NeedsSceneCopy): the layer below is already on screen.
    if (!hasStarsToShow()) return;
    RenderTargetRecord& mask = *maskTarget;
    gfx::Effect& fx = *effectObject;
    fx.setTechnique("BlendMask_Max");
    mask.saved = device->renderTarget();
    layer.PushTargetSize(mask, 3);
    auto drawInto = [&](std::initializer_list<std::size_t> batches) {
        // Each pass clears the current mask texture to transparent, then adds its batches with the
        // additive "BlendMask_Max" blend.
        device->setRenderTarget({mask.Current(), false});
        device->clear(gfx::ClearColor, 0x00000000u);
        for (std::size_t index : batches) {
            const auto texture = CurrentTexture(index);
            const ParticleBatch& batch = runtime.Batches()[index];
            if (!texture || batch.count == 0) continue;
            fx.setTexture("Texture1", texture);
            layer.DrawSpriteRange(batch.View(), &fx, 0, batch.count);
        }
    };
    drawInto({kStars, kTrails});
    const std::shared_ptr<gfx::Texture> core = mask.Current();
    // Switching to the other texture keeps the core mask while the halos are drawn.
    mask.current = 1 - mask.current;
    drawInto({kTrailHalos, kStarHalos});
    const std::shared_ptr<gfx::Texture> halos = mask.Current();
    // The saved target is restored and cleared before compositing, so the final draw lands on the
    // layer.
    device->setRenderTarget(mask.saved);
    mask.saved = {};
    layer.PopTargetSize();
    fx.setTechnique("Main");
    fx.setTexture("Texture1", layer.SceneTexture());
    fx.setTexture("Texture2", halos);
    fx.setTexture("Texture3", core);
    // Screens halo and core over the scene copy across the background quad.
    layer.DrawStripWithEffect(layer.BackgroundQuad(), fx);
}

// ---- DS_BrownAnimation -----------------------------------------------------------------------

DS_BrownAnimation::DS_BrownAnimation(const DS_BrownAnimation& other)
    : DS_ABObj_ConstructorT<DS_BrownAnimation, DS_ParticleRctRgnGenerator>(other), count(other.count), size(other.size),
      speedFactor(other.speedFactor), retargetPeriod(other.retargetPeriod), accelerationTime(other.accelerationTime),
      animationSpeed(other.animationSpeed), wanderBounds(other.wanderBounds) {
    // The copied sprites' Brownian processes are pointed at this object's wanderBounds instead of
    // the other object's.
    rebindWanderBounds();
}

void DS_BrownAnimation::rebindWanderBounds() {
    for (auto& sprite : sources)
        for (auto& process : sprite.processes)
            if (process->kind() == PProcess::Kind::Brownian) static_cast<PBrownian&>(*process).owner = &wanderBounds;
}

void DS_BrownAnimation::transfer(Archive& ar, int version) {
    field(ar, "count", count);
    field(ar, "size", size);
    field(ar, "speedFactor", speedFactor);
    field(ar, "retargetPeriod", retargetPeriod);
    field(ar, "accelerationTime", accelerationTime);
    // animationSpeed exists only from version 2; older records keep its default.
    if (version > 1) field(ar, "animationSpeed", animationSpeed);
    transferBase<DS_ParticleRctRgnGenerator>(ar, *this);
}

void DS_BrownAnimation::doAttachRuntime(DS_ParticlesObj& runtime) {
    DS_ParticleRctRgnGenerator::doAttachRuntime(runtime);
    // The region is placed before the mask is attached.
    AttachMask(runtime);
    runtime.SetBatchCount(1);
    // Stored sources carry no process and would never move: the sprites are made afresh.
    sources.clear();
    trailParticles.clear();
    // The bounds are filled before the first animate, so new processes never read an unset record.
    UpdateWanderBounds();
}

void DS_BrownAnimation::UpdateWanderBounds() {
    const Vec3 p = region.corners[0].Get(), q = region.corners[3].Get();
    // Taking the min and max of opposite corners keeps a ≤ b however the region is flipped.
    wanderBounds.a = {std::min(p.x, q.x), std::min(p.y, q.y), 0.0f};
    wanderBounds.b = {std::max(p.x, q.x), std::max(p.y, q.y), 0.0f};
    wanderBounds.speed = speedFactor.Scaled();
    wanderBounds.retarget = retargetPeriod.Scaled();
    wanderBounds.accelTime = accelerationTime.Scaled();
}

void DS_BrownAnimation::KeepSpriteCount() {
    // Capped at the batch limit; shrinking erases from the end, growing adds sprites at random
    // points of the region.
    const std::size_t wanted = std::min<std::size_t>(count.Get(), kMaxSpritesPerBuffer);
    if (sources.size() > wanted) sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(wanted), sources.end());
    while (sources.size() < wanted) {
        GeneratorParticle& sprite = sources.emplace_back(region.RandomPoint());
        sprite.processes.push_back(std::make_unique<PBrownian>(&wanderBounds));
    }
}

void DS_BrownAnimation::AnimateParticles(double localTime, DS_ParticlesObj& runtime) {
    animationSpeed.Advance(localTime);
    // Only the first texture's frame advances, on the animation clock.
    if (!loadedTextures.empty()) AdvanceTextureFrame(loadedTextures[0], animationSpeed.Clock());
    UpdateWanderBounds();
    AdvanceAndAge(localTime);
    KeepSpriteCount();
    // Without a loaded texture the quads are written with zero size.
    float width = 0.0f, height = 0.0f;
    if (!loadedTextures.empty()) {
        const float s = size.Scaled();
        width = static_cast<float>(loadedTextures[0].width) * s;
        height = static_cast<float>(loadedTextures[0].height) * s;
    }
    const ParticleColourBase base(colour1);
    const float fade = timeLine.UsableAlpha();
    runtime.WriteQuadsWith(0, sources.size(), [&](std::size_t q, PCT* quad) {
        const GeneratorParticle& sprite = sources[q];
        // Each quad's colour is colour1 at the sprite's opacity times the time line's fade.
        return WriteTurnedQuad(sprite.position, width, height, 1.0f, 0.0f,
                               base.With(sprite.values[GeneratorParticle::kOpacity], fade), quad);
    });
}

void DS_BrownAnimation::RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) {
    DrawSingleBatch(layer, runtime);
}

CORVANNE_REGISTER_OBJECT(DS_FallingStars);
CORVANNE_REGISTER_OBJECT(DS_BrownAnimation);

// Effects are registered under the class names so each generator's program can be found by name.
static const gfx::EffectRegistry::Registrar fallingStarsEffect{"DS_FallingStars", &FallingStarsEffectSource};
static const gfx::EffectRegistry::Registrar brownAnimationEffect{"DS_BrownAnimation", &GeneratorEffectSource};

} // namespace corvanne
