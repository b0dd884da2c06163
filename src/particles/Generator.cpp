#include "particles/Generator.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "base/Angles.h"
#include "objects/DS_ABRender.h"
#include "params/ParamIO.h"
#include "params/Random.h"
#include "particles/ParticlesObj.h"

namespace corvanne {
namespace {

// Its own source, so that making descriptions leaves the shared sequence alone.
Guid NewGuid() {
    static std::mt19937_64 source{std::random_device{}()};
    const std::uint64_t high = source(), low = source();
    Guid g;
    g.data1 = static_cast<std::uint32_t>(high >> 32);
    g.data2 = static_cast<std::uint16_t>(high >> 16);
    g.data3 = static_cast<std::uint16_t>((high & 0x0FFF) | 0x4000); // version 4
    for (int i = 0; i < 8; ++i) g.data4[i] = static_cast<std::uint8_t>(low >> (8 * i));
    return g;
}

float RandomAngle() { return static_cast<float>(RandomNext()) / 32767.0f * 360.0f * kPi / 180.0f; }

// Blend modes whose composite leaves the layer as it was where the mask is clear, so that it may
// be kept to the quads' rectangle. Screen and colour dodge rewrite the whole layer from the scene
// copy.
bool CompositeOnlyWhereDrawn(int mode) { return mode == 0 || mode == 3; }

int TargetWidth(const gfx::Device& device) {
    const auto& color = device.renderTarget().color;
    return color ? color->width() : device.backBufferWidth();
}
int TargetHeight(const gfx::Device& device) {
    const auto& color = device.renderTarget().color;
    return color ? color->height() : device.backBufferHeight();
}

// How many pixels of `a` one pixel of `b` spans at most, along either axis (1 when unknown).
float PixelRatio(const TargetExtent& a, const TargetExtent& b) {
    const auto ratio = [](float x, float y) { return x > 1e-3f && y > 1e-3f ? x / y : 1.0f; };
    const float r = std::max(ratio(a.right - a.left, b.right - b.left), ratio(a.bottom - a.top, b.bottom - b.top));
    return std::min(r, 1e4f);
}

void AgeParticles(std::vector<GeneratorParticle>& particles, float dt) {
    // erase-remove keeps the storage: the survivors move down, the dead are destroyed.
    std::erase_if(particles, [dt](GeneratorParticle& p) { return !p.ApplyProcesses(dt); });
}

} // namespace

// ---- DS_ParticleGenerator --------------------------------------------------------------------

void DS_ParticleGenerator::transfer(Archive& ar, int version) {
    if (version > 1) {
        // Each source is stored as its position; its start position stays at the origin.
        transferList(ar, "sources", sources, 12, [](Archive& a, GeneratorParticle& p) {
            field(a, "x", p.position.x);
            field(a, "y", p.position.y);
            field(a, "z", p.position.z);
        });
    }
    if (version > 2) {
        field(ar, "trailLifetime", trailLifetime);
        field(ar, "trailRate", trailRate);
        field(ar, "trailSizeRatio", trailSizeRatio);
        field(ar, "trailSpeed", trailSpeed);
        field(ar, "trailEnabled", trailEnabled);
    } else if (ar.reading()) {
        trailLifetime.SetIfChanged(20);
        trailRate.SetIfChanged(30);
        trailSizeRatio.SetIfChanged(0);
        trailSpeed.SetIfChanged(0);
        trailEnabled.SetIfChanged(0);
    }
    transferBase<DS_ABObj_Constructor>(ar, *this);
}

void DS_ParticleGenerator::AnimateParticles(double localTime, DS_ParticlesObj&) { AdvanceAndAge(localTime); }

void DS_ParticleGenerator::AdvanceAndAge(double localTime) {
    timeSpeed.Advance(localTime);
    const float dt = timeSpeed.Step();
    AgeParticles(sources, dt);
    AgeParticles(trailParticles, dt);
}

void DS_ParticleGenerator::InitTrailParticle(GeneratorParticle& particle, const GeneratorParticle& source) {
    particle.values[GeneratorParticle::kOpacity] = source.values[GeneratorParticle::kOpacity];
    const float lifetime = trailLifetime.Scaled();
    particle.processes.push_back(std::make_unique<PAgeConst>(lifetime));
    particle.processes.push_back(std::make_unique<PFade>(GeneratorParticle::kOpacity, 0.0f, lifetime, -1.0f));
    // (s, 0, 0) turned about z by one random angle, then about y by a second.
    const float speed = static_cast<float>(RandomNext()) / 32767.0f * trailSpeed.Scaled();
    const float aroundZ = RandomAngle();
    const float aroundY = RandomAngle();
    const float x = speed * std::cos(aroundZ);
    const float y = speed * std::sin(aroundZ);
    const Vec3 velocity{x * std::cos(aroundY), y, -x * std::sin(aroundY)};
    particle.processes.push_back(std::make_unique<PKinetic>(velocity, Vec3{}));
}

std::uint32_t DS_ParticleGenerator::EmitTrails(double time) {
    if (time < lastTrailEmission_) lastTrailEmission_ = time;
    const double rate = trailRate.Scaled();
    if (trailEnabled.Get() == 0 || !(rate > 0.0)) {
        // Nothing can be emitted: keep no debt, or it would come out as one burst later.
        lastTrailEmission_ = time;
        return 0;
    }
    const double expected = std::trunc(rate * (time - lastTrailEmission_));
    if (!(expected >= 1.0)) return 0; // the fraction stays in the time since the last emission
    lastTrailEmission_ = time;
    const auto n = static_cast<std::uint32_t>(std::min<double>(expected, kMaxTrailsPerEmission));
    LayTrailsAlongPaths(n);
    return n;
}

void DS_ParticleGenerator::LayTrailsAlongPaths(std::uint32_t n) {
    for (auto& source : sources) {
        const float fraction = 1.0f / static_cast<float>(n + 1);
        const Vec3 step{(source.position.x - source.startPosition.x) * fraction,
                        (source.position.y - source.startPosition.y) * fraction,
                        (source.position.z - source.startPosition.z) * fraction};
        for (std::uint32_t k = 1; k <= n; ++k) {
            const float f = static_cast<float>(k);
            GeneratorParticle trail({source.startPosition.x + f * step.x, source.startPosition.y + f * step.y,
                                     source.startPosition.z + f * step.z});
            InitTrailParticle(trail, source);
            trailParticles.push_back(std::move(trail));
        }
        source.startPosition = source.position;
    }
}

// ---- DS_TexParticleGenerator -----------------------------------------------------------------

DS_TexParticleGenerator::DS_TexParticleGenerator() : identity(NewGuid()) {}

void DS_TexParticleGenerator::transfer(Archive& ar, int version) {
    transferList(ar, "textures", textures, 12, [](Archive& a, DS_ImageFileLink& link) { field(a, "", link); });
    field(ar, "effect", effect);
    field(ar, "colour1", colour1.colour);
    field(ar, "transparency1", colour1.transparency);
    field(ar, "colour2", colour2.colour);
    field(ar, "transparency2", colour2.transparency);
    field(ar, "blendMode", blendMode);
    if (version > 1) {
        field(ar, "flipVertical", flipVertical);
        field(ar, "flipHorizontal", flipHorizontal);
    } else if (ar.reading()) {
        flipVertical.SetIfChanged(0);
        flipHorizontal.SetIfChanged(0);
    }
    if (version > 2)
        field(ar, "textureSource", textureSource);
    else if (ar.reading())
        textureSource = 0;
    transferBase<DS_ParticleGenerator>(ar, *this);
}

bool DS_TexParticleGenerator::NeedsSceneCopy() const {
    // Without an effect every drawing goes straight onto the layer.
    if (effect.Key().name.empty()) return false;
    if (blendMode.Get() != 1 && blendMode.Get() != 2) return false;
    // Once attached, only the mask path redraws the scene; the direct path (no program, or a class
    // without a mask target) draws over it, and a scene copy would leave the layer blank below.
    if (runtimeObject != nullptr) return effectObject && maskTarget != nullptr && maskTarget->Current();
    return true;
}

void DS_TexParticleGenerator::AttachRuntime(DS_ParticlesObj& runtime) {
    runtimeObject = &runtime;
    loadedTextures.clear();
    if (DS_DocResManager* resources = runtime.Context().resources) {
        for (const auto& link : textures)
            loadedTextures.push_back(textureSource != 0 ? resources->GetLibraryTextureSequence(link)
                                                        : resources->GetTextureSet(link));
        // An empty link, or a class without a program, leaves every drawing on the direct path.
        effectObject = effect.Key().name.empty() ? nullptr : resources->GetEffect(effect, className());
    } else {
        effectObject = nullptr;
    }
    doAttachRuntime(runtime);
}

void DS_TexParticleGenerator::AttachMask(DS_ParticlesObj& runtime) {
    DS_DocResManager* resources = runtime.Context().resources;
    gfx::Device* device = runtime.Context().device;
    if (resources == nullptr || device == nullptr) return;
    RenderTargetRecord& target = resources->GetRenderTarget(identity);
    const int width = device->backBufferWidth(), height = device->backBufferHeight();
    if (!target.Current() || target.width != width || target.height != height) {
        auto made = device->createRenderTarget(width, height);
        if (!made) return; // no mask: the direct path draws
        target.targets[target.current] = std::move(made);
        target.width = width;
        target.height = height;
    }
    maskTarget = &target;
}

void DS_TexParticleGenerator::AttachMaskPair(DS_ParticlesObj& runtime) {
    AttachMask(runtime);
    if (maskTarget == nullptr) return;
    RenderTargetRecord& target = *maskTarget;
    std::shared_ptr<gfx::Texture>& other = target.targets[1 - target.current];
    if (!other || other->width() != target.width || other->height() != target.height) {
        gfx::Device* device = runtime.Context().device;
        other = device != nullptr ? device->createRenderTarget(target.width, target.height) : nullptr;
        if (!other) maskTarget = nullptr;
    }
}

bool DS_TexParticleGenerator::MaskPairReady() const {
    return effectObject && maskTarget != nullptr && maskTarget->targets[0] && maskTarget->targets[1];
}

std::unique_ptr<DS_ABObj> DS_TexParticleGenerator::CreateRuntimeObject(const ObjectContext& context) const {
    std::unique_ptr<DS_ABObj_Constructor> copy = Clone();
    auto* generator = static_cast<DS_TexParticleGenerator*>(copy.release());
    return std::make_unique<DS_ParticlesObj>(std::unique_ptr<DS_TexParticleGenerator>(generator), context);
}

std::shared_ptr<gfx::Texture> DS_TexParticleGenerator::CurrentTexture(std::size_t index) const {
    return index < loadedTextures.size() ? loadedTextures[index].CurrentOrNull() : nullptr;
}

void DS_TexParticleGenerator::DrawSingleBatch(DS_ABRender& layer, DS_ParticlesObj& runtime) const {
    DrawSingleBatch(layer, runtime, CurrentTexture(0));
}

void DS_TexParticleGenerator::DrawSingleBatch(DS_ABRender& layer, DS_ParticlesObj& runtime,
                                              const std::shared_ptr<gfx::Texture>& texture) const {
    gfx::Device* device = layer.RenderDevice();
    if (!effectObject || maskTarget == nullptr || !maskTarget->Current() || device == nullptr) {
        runtime.DrawBatchDirect(layer, 0, texture);
        return;
    }
    if (runtime.Batches().empty()) return;
    const ParticleBatch& batch = runtime.Batches()[0];
    MaskScissors scissors = BoundMaskPasses(layer, runtime, 1);
    if (scissors.nothingToDraw) {
        KeepSumAlpha(*device, scissors);
        NoteOpaqueAlpha(layer, scissors);
        return;
    }
    gfx::Effect& fx = *effectObject;
    fx.setTechnique("BlendMask");
    OpenMaskTarget(layer);
    FitMaskScissors(layer, scissors);
    {
        std::optional<gfx::ScopedScissor> bounded;
        if (scissors.mask) bounded.emplace(*device, scissors.mask);
        device->clear(gfx::ClearColor, 0x00000000u);
        fx.setFloat("MaskClearWhite", 0.0f);
        // A missing texture leaves the mask empty: the composite still passes the scene on.
        fx.setTexture("Texture1", texture);
        if (texture && batch.count > 0) layer.DrawSpriteRange(batch.View(), &fx, 0, batch.count);
    }
    CloseMaskTarget(layer);
    Composite(layer, scissors);
}

void DS_TexParticleGenerator::DrawJoinedBatches(DS_ABRender& layer, DS_ParticlesObj& runtime,
                                                std::size_t lastBatch) const {
    const std::size_t batches = std::min(lastBatch + 1, runtime.Batches().size());
    gfx::Device* device = layer.RenderDevice();
    if (!effectObject || maskTarget == nullptr || !maskTarget->Current() || device == nullptr) {
        for (std::size_t i = 0; i < batches; ++i) runtime.DrawBatchDirect(layer, i, CurrentTexture(i));
        return;
    }
    MaskScissors scissors = BoundMaskPasses(layer, runtime, batches);
    if (scissors.nothingToDraw) {
        KeepSumAlpha(*device, scissors);
        NoteOpaqueAlpha(layer, scissors);
        return;
    }
    gfx::Effect& fx = *effectObject;
    fx.setTechnique("JoinMask");
    OpenMaskTarget(layer);
    FitMaskScissors(layer, scissors);
    {
        std::optional<gfx::ScopedScissor> bounded;
        if (scissors.mask) bounded.emplace(*device, scissors.mask);
        device->clear(gfx::ClearColor, 0x00FFFFFFu);
        fx.setFloat("MaskClearWhite", 1.0f); // the composites take the white back out
        for (std::size_t i = 0; i < batches; ++i) {
            const auto texture = CurrentTexture(i);
            const ParticleBatch& batch = runtime.Batches()[i];
            if (!texture || batch.count == 0) continue; // a missing texture draws nothing
            fx.setTexture("Texture1", texture);
            layer.DrawSpriteRange(batch.View(), &fx, 0, batch.count);
        }
    }
    CloseMaskTarget(layer);
    Composite(layer, scissors);
}

DS_TexParticleGenerator::MaskScissors DS_TexParticleGenerator::BoundMaskPasses(DS_ABRender& layer,
                                                                               const DS_ParticlesObj& runtime,
                                                                               std::size_t batches) const {
    MaskScissors scissors;
    gfx::Device* device = layer.RenderDevice();
    if (!boundedPasses || !CompositeOnlyWhereDrawn(blendMode.Get()) || device == nullptr) return scissors;
    // The quads' rectangle in layer space; every batch draws with the same object matrix.
    bool any = false;
    QuadBounds all;
    float right = 0, bottom = 0;
    const auto& list = runtime.Batches();
    for (std::size_t i = 0; i < std::min(batches, list.size()); ++i) {
        const ParticleBatch& batch = list[i];
        for (std::size_t q = 0; q < std::min(batch.count, batch.bounds.size()); ++q) {
            const QuadBounds& b = batch.bounds[q];
            if (!any) {
                all = b;
                right = b.x + b.width;
                bottom = b.y + b.height;
                any = true;
                continue;
            }
            all.x = std::min(all.x, b.x);
            all.y = std::min(all.y, b.y);
            right = std::max(right, b.x + b.width);
            bottom = std::max(bottom, b.y + b.height);
        }
    }
    // The composite reads the mask through the picture quad; quads drawn with another matrix are
    // not bounded.
    if (any && !(list.front().View().world == layer.BackgroundQuad().world)) return scissors;
    const int width = TargetWidth(*device), height = TargetHeight(*device);
    if (blendMode.Get() == 3) {
        const auto picture =
            layer.View().ExtentOnTarget(layer.BackgroundQuad().world, 0, 0, static_cast<float>(layer.PictureWidth()),
                                        static_cast<float>(layer.PictureHeight()), width, height);
        // Without it the composite is not bounded: it sets the alpha itself.
        if (!picture) return scissors;
        scissors.opaqueAlpha = CentredPixels(*picture, width, height);
        const DS_ABRender::OpaqueAlphaMark& mark = layer.LastOpaqueAlpha();
        scissors.alphaAlreadyOpaque = mark.stamp == device->lastDrawStamp() &&
                                      mark.target == device->renderTarget().color.get() &&
                                      mark.pixels == *scissors.opaqueAlpha;
    }
    // No quads: the mask stays clear, and a clear mask composites to the layer as it was.
    if (!any) {
        scissors.nothingToDraw = true;
        return scissors;
    }
    scissors.left = all.x;
    scissors.top = all.y;
    scissors.right = right;
    scissors.bottom = bottom;
    scissors.onLayer =
        layer.View().ExtentOnTarget(list.front().View().world, all.x, all.y, right, bottom, width, height);
    if (scissors.onLayer && CoveringPixels(*scissors.onLayer, 2.0f, width, height).empty())
        scissors.nothingToDraw = true; // nothing of it lands on the layer's target
    return scissors;
}

void DS_TexParticleGenerator::FitMaskScissors(DS_ABRender& layer, MaskScissors& scissors) const {
    gfx::Device* device = layer.RenderDevice();
    if (!scissors.onLayer || device == nullptr) return;
    const int maskWidth = TargetWidth(*device), maskHeight = TargetHeight(*device);
    const auto onMask = layer.View().ExtentOnTarget(layer.BackgroundQuad().world, scissors.left, scissors.top,
                                                    scissors.right, scissors.bottom, maskWidth, maskHeight);
    if (!onMask) return;
    const TargetExtent& onLayer = *scissors.onLayer;
    // A pixel of the composite samples the mask up to one layer pixel (in mask pixels) beyond its
    // centre, and bilinear filtering a texel further: the mask rectangle grows by that, the
    // composite by its counterpart, so both see what the whole-target passes would.
    const gfx::PixelRect mask =
        CoveringPixels(*onMask, 2.0f + 2.0f * PixelRatio(*onMask, onLayer), maskWidth, maskHeight);
    if (mask.empty()) return;
    const gfx::RenderTargetBinding& layerTarget = maskTarget->saved;
    const int layerWidth = layerTarget.color ? layerTarget.color->width() : device->backBufferWidth();
    const int layerHeight = layerTarget.color ? layerTarget.color->height() : device->backBufferHeight();
    scissors.mask = mask;
    scissors.composite = CoveringPixels(onLayer, 2.0f + PixelRatio(onLayer, *onMask), layerWidth, layerHeight);
}

void DS_TexParticleGenerator::NoteOpaqueAlpha(DS_ABRender& layer, const MaskScissors& scissors) {
    const gfx::Device* device = layer.RenderDevice();
    if (!scissors.opaqueAlpha || device == nullptr) return;
    layer.LastOpaqueAlpha() = {device->lastDrawStamp(), device->renderTarget().color.get(), *scissors.opaqueAlpha};
}

void DS_TexParticleGenerator::KeepSumAlpha(gfx::Device& device, const MaskScissors& scissors) {
    if (!scissors.opaqueAlpha || scissors.alphaAlreadyOpaque) return;
    if (scissors.opaqueAlpha->empty()) return;
    gfx::ScopedScissor picture(device, scissors.opaqueAlpha);
    device.clear(gfx::ClearAlpha, 0xFF000000u);
}

void DS_TexParticleGenerator::OpenMaskTarget(DS_ABRender& layer) const {
    gfx::Device& device = *layer.RenderDevice();
    maskTarget->saved = device.renderTarget();
    device.setRenderTarget({maskTarget->Current(), false});
    layer.PushTargetSize(*maskTarget, 3);
}

void DS_TexParticleGenerator::CloseMaskTarget(DS_ABRender& layer) const {
    layer.RenderDevice()->setRenderTarget(maskTarget->saved);
    maskTarget->saved = {};
    layer.PopTargetSize();
}

void DS_TexParticleGenerator::Composite(DS_ABRender& layer, const MaskScissors& scissors) const {
    gfx::Effect& fx = *effectObject;
    const auto& mask = maskTarget->Current();
    switch (blendMode.Get()) {
    case 0:
        fx.setTechnique("CommonTex");
        fx.setTexture("Texture1", mask);
        break;
    case 1:
    case 2:
        fx.setTechnique(blendMode.Get() == 1 ? "Blend_ScreenTex" : "Blend_ColorDodgeTex");
        fx.setTexture("Texture1", layer.SceneTexture());
        fx.setTexture("Texture2", mask);
        break;
    case 3:
        fx.setTechnique("Blend_SumTex");
        fx.setTexture("Texture1", mask);
        break;
    default:
        // An unknown mode has no composite technique; drawing the layer's quad through the mask
        // technique would paint the particle texture over everything.
        return;
    }
    if (scissors.composite) KeepSumAlpha(*layer.RenderDevice(), scissors);
    std::optional<gfx::ScopedScissor> bounded;
    if (scissors.composite) bounded.emplace(*layer.RenderDevice(), scissors.composite);
    layer.DrawStripWithEffect(layer.BackgroundQuad(), fx);
    if (scissors.composite) NoteOpaqueAlpha(layer, scissors);
}

} // namespace corvanne
