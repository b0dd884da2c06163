/*
 * Draws the lower part of the picture as a lake that mirrors the part above it, with ripples from
 * a stored bump map and a tint and haze blended over the water. Loading reads the parameters and a
 * bump-map key. doCreateDeviceObjects makes the vertex buffer, rebuilds the reflection texture and
 * lake geometry (either directly or through ReloadBackground, which reaches rebuildLake), and
 * looks up the bump texture by its key. doUpdate turns the wave clock into a rotating bump matrix;
 * doDrawBackground draws the water with it, then the tint and haze strips. Sampler address modes
 * are changed around each draw and left at a fixed mode afterwards.
 */
#include <algorithm>
#include <cmath>

#include "document/Registries.h"
#include "objects/SpriteObjects.h"
#include "params/ParamIO.h"
#include "resources/DocResManager.h"
#include "scene/LayerVariants.h"

namespace corvanne {

CORVANNE_REGISTER_LAYER(FakeLake2D);

namespace {

using gfx::StageArg;
using gfx::StageOp;

// Ripples turn at 4.5 radians per second of wave clock; their strength is fixed.
constexpr float kRippleTurn = 9.0f;
constexpr float kRippleStrength = 0.04f;

// For example, 0.5 gives 127.5, which truncates to 127.
std::uint8_t alphaByte(float alpha) {
    // Stored strengths may exceed 1 or go below 0: keep the byte in range.
    return static_cast<std::uint8_t>(std::trunc(std::clamp(alpha, 0.0f, 1.0f) * 255.0f));
}

// Resamples RGBA8 pixels to size x size with a triangle filter whose support widens with the
// reduction, one axis at a time.
void resampleAxis(const std::uint8_t* src, int srcLen, int lines, std::size_t srcStep, std::size_t srcLineStep,
                  std::uint8_t* dst, int dstLen, std::size_t dstStep, std::size_t dstLineStep) {
    // When shrinking, the support widens with the scale. For 1024 to 256 (scale 4), output 0 is
    // centred on 1.5 and takes inputs 0..5 weighted 0.625, 0.875, 0.875, 0.625, 0.375, 0.125. When
    // enlarging, the support stays at 1, which is plain linear interpolation.
    const float scale = static_cast<float>(srcLen) / static_cast<float>(dstLen);
    const float support = std::max(1.0f, scale);
    for (int line = 0; line < lines; ++line) {
        const std::uint8_t* in = src + line * srcLineStep;
        std::uint8_t* out = dst + line * dstLineStep;
        for (int i = 0; i < dstLen; ++i) {
            const float centre = (static_cast<float>(i) + 0.5f) * scale - 0.5f;
            const int first = std::max(0, static_cast<int>(std::floor(centre - support)));
            const int last = std::min(srcLen - 1, static_cast<int>(std::ceil(centre + support)));
            float sum[4] = {0, 0, 0, 0};
            float total = 0;
            for (int j = first; j <= last; ++j) {
                const float w = 1.0f - std::fabs(static_cast<float>(j) - centre) / support;
                // Samples at the edge of the support get weight 0 and are skipped.
                if (w <= 0) continue;
                total += w;
                for (int c = 0; c < 4; ++c) sum[c] += w * in[j * srcStep + c];
            }
            for (int c = 0; c < 4; ++c) {
                // Dividing by the sum of the weights keeps values where the kernel is cut short at
                // the ends of a line, so edges do not darken.
                const float v = total > 0 ? sum[c] / total : 0.0f;
                out[i * dstStep + c] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
            }
        }
    }
}

} // namespace

// x is the fraction of the height the lake covers. With h 600 and x 0.25, the quad runs from y 450
// to 600 while v runs from 0.75 down to 0.5, so picture rows 300–450 appear upside down below the
// horizon.
LakeQuad MirrorQuad(float w, float h, float x) {
    const float top = (1.0f - x) * h;
    const float vTop = 1.0f - x;
    const float vBottom = 1.0f - 2.0f * x;
    LakeQuad q;
    q.topLeft = {0, top, 0, 0, vTop};
    q.topRight = {w, top, 0, 1, vTop};
    q.bottomLeft = {0, h, 0, 0, vBottom};
    q.bottomRight = {w, h, 0, 1, vBottom};
    return q;
}

FakeLake2D::FakeLake2D() {
    // Each new lake gets its own key, which transfer overwrites when a record is read.
    bumpKey_ = MakeObjectGuid();
    bumpKeyText_ = formatGuid(bumpKey_);
}

// The lake parameters exist only from version 2 on; the bump-map key, its source name and the
// spare field are always stored, before the base layer.
void FakeLake2D::transfer(Archive& ar, int version) {
    if (version > 1) {
        field(ar, "rippleTiling", rippleTiling);
        field(ar, "waveSpeed", waveSpeed);
        field(ar, "horizon", horizon);
        field(ar, "rippleFade", rippleFade);
        field(ar, "tintStrength", tintStrength);
        field(ar, "tintFalloff", tintFalloff);
        field(ar, "bumpAmplitude", bumpAmplitude);
        field(ar, "hazeHeight", hazeHeight);
        field(ar, "reflectionDetail", reflectionDetail);
        field(ar, "tintColour", tintColour);
    }
    field(ar, "bumpMap", bumpKeyText_);
    // A key that is not a GUID names no resource: the lake then has no ripples.
    if (ar.reading()) bumpKey_ = parseGuid(bumpKeyText_).value_or(Guid{});
    field(ar, "bumpMapSource", bumpSourceName_);
    field(ar, "spare", spare_);
    transferBase<DS_2D_Light>(ar, *this);
}

// For example, a detail of 2 gives 128 << 2 = 512 pixels a side.
int FakeLake2D::ReflectionSize() const {
    // Negative or huge details would shift out of range or allocate gigabytes.
    const int n = std::clamp(reflectionDetail.Get(), 0, kMaxReflectionDetail);
    return 128 << n;
}

void FakeLake2D::buildLakeGeometry() {
    const float w = static_cast<float>(PictureWidth());
    const float h = static_cast<float>(PictureHeight());
    // Stored horizons above 100 would put the lake below the picture.
    const float x = std::clamp(horizon.Scaled(), 0.0f, 0.5f);
    lake_ = MirrorQuad(w, h, x);

    const float tiling = rippleTiling.Scaled();
    auto vertex = [](const gfx::VertexPosTex& corner, float bu, float bv) {
        return gfx::VertexPosTex2{corner.x, corner.y, corner.z, bu, bv, corner.u, corner.v};
    };
    // The first coordinate set walks the bump map from 0.01 up to tiling; the second carries the
    // mirrored picture coordinates that stage 1 samples through texCoordIndex 1.
    const gfx::VertexPosTex2 tl = vertex(lake_.topLeft, 0.01f, 0.01f);
    const gfx::VertexPosTex2 bl = vertex(lake_.bottomLeft, 0.01f, tiling);
    const gfx::VertexPosTex2 br = vertex(lake_.bottomRight, tiling, tiling);
    const gfx::VertexPosTex2 tr = vertex(lake_.topRight, tiling, 0.01f);
    // The two triangles (tl,bl,br) and (tl,br,tr) match the TriangleList of 2 primitives drawn
    // later.
    waterPlane_ = {tl, bl, br, tl, br, tr};
    uploadWaterPlane();

    const float a = tintStrength.Scaled();
    // With strength 0.6 and falloff 0.5, the tint is 0.6 at the bottom and 0.3 at the horizon.
    const float b = a * (1.0f - tintFalloff.Scaled());
    const gfx::Color bottom = tintColour.DeviceColour(alphaByte(a));
    const gfx::Color atHorizon = tintColour.DeviceColour(alphaByte(b));
    const gfx::Color clear = tintColour.DeviceColour(0);
    // Strip order as the background quad: bottom-left, top-left, bottom-right, top-right.
    tintQuad_ = {{{0, lake_.bottomLeft.y, 0, bottom},
                  {0, lake_.topLeft.y, 0, atHorizon},
                  {w, lake_.bottomRight.y, 0, bottom},
                  {w, lake_.topRight.y, 0, atHorizon}}};

    // The haze keeps its height in pixels whatever fraction the lake covers; a lake of no height
    // (or no picture) has no haze.
    const float lakeHeight = lake_.bottomLeft.y - lake_.topLeft.y;
    float d = 0;
    // lakeHeight / h equals x, so d is hazeHeight after truncation. For example, 150 / 600 × 40 /
    // 0.25 = 40 pixels.
    if (x > 0 && h > 0) d = std::trunc(lakeHeight / h * static_cast<float>(hazeHeight.Get()) / x);
    const float y1 = lake_.topLeft.y;
    const float y0 = y1 - d;
    // The haze rises from the horizon and fades from the horizon tint to fully clear.
    hazeQuad_ = {{{0, y1, 0, atHorizon}, {0, y0, 0, clear}, {w, y1, 0, atHorizon}, {w, y0, 0, clear}}};
}

void FakeLake2D::uploadWaterPlane() {
    // Before the buffer exists the plane is kept only in waterPlane_; doCreateDeviceObjects
    // creates the buffer before rebuilding, so the first build uploads it.
    if (!waterBuffer_) return;
    waterBuffer_->update(0, {reinterpret_cast<const std::uint8_t*>(waterPlane_.data()), sizeof(waterPlane_)});
}

void FakeLake2D::buildReflection() {
    reflection_.reset();
    gfx::Device* device = context_.device;
    const std::shared_ptr<gfx::Texture>& picture = PictureTexture();
    if (!device || !picture) return;
    const int sw = picture->width();
    const int sh = picture->height();
    // The pixels stay locked until they are resampled, and each path that locked them unlocks
    // them.
    const std::span<std::uint8_t> pixels = picture->lock();
    const bool readable = picture->format() == gfx::PixelFormat::RGBA8 && sw > 0 && sh > 0 &&
                          pixels.size() >= static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh) * 4;
    if (!readable) {
        if (!pixels.empty()) picture->unlock();
        reflection_ = picture; // a picture we cannot read is mirrored as it is
        return;
    }
    const int size = ReflectionSize();
    // Rows first (width to size), then columns (height to size).
    std::vector<std::uint8_t> wide(static_cast<std::size_t>(size) * static_cast<std::size_t>(sh) * 4);
    resampleAxis(pixels.data(), sw, sh, 4, static_cast<std::size_t>(sw) * 4, wide.data(), size, 4,
                 static_cast<std::size_t>(size) * 4);
    picture->unlock();
    gfx::Image image;
    image.width = size;
    image.height = size;
    image.format = gfx::PixelFormat::RGBA8;
    image.pixels.resize(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
    // The second pass treats each of the size columns as a line: it steps down a row at a time and
    // scales sh to size.
    resampleAxis(wide.data(), sh, size, static_cast<std::size_t>(size) * 4, 4, image.pixels.data(), size,
                 static_cast<std::size_t>(size) * 4, 4);
    reflection_ = device->createTexture(image, gfx::TextureUsage::Managed, 0);
    // If texture creation fails, the unscaled picture is mirrored instead.
    if (!reflection_) reflection_ = picture;
}

void FakeLake2D::doCreateDeviceObjects() {
    // Six PosTex2 vertices, which is exactly waterPlane_.
    if (context_.device) waterBuffer_ = context_.device->createVertexBuffer(gfx::VertexFormat::PosTex2, 6);
    // A lake built before would regenerate its bump map from a noise source that only the
    // authoring tool has; the player always takes the stored one.
    // Reflection and lake geometry; a picture handed over directly needs no reloading.
    if (context_.resources)
        ReloadBackground();
    else
        rebuildLake();
    // Without resources or a key, bumpTexture_ stays empty and the water is drawn still.
    bumpTexture_.reset();
    if (context_.resources && !bumpKey_.isNull()) bumpTexture_ = context_.resources->GetGuidTexture(bumpKey_);
    firstBuild_ = false;
}

void FakeLake2D::doRestoreDeviceObjects() {
    gfx::Device* device = context_.device;
    if (!device) return;
    // Culling is off, and stage 1 reads the second coordinate set that holds the mirrored picture
    // coordinates.
    device->setCullMode(gfx::CullMode::None);
    device->setTransform(gfx::TransformKind::World, gfx::Matrix4::identity());
    gfx::TextureStage stage1 = gfx::defaultTextureStage(1);
    stage1.texCoordIndex = 1;
    device->setTextureStage(1, stage1);
}

void FakeLake2D::doUpdate(double sceneTime) {
    waveSpeed.Advance(sceneTime);
    // The stored ripple turn is halved, so a clock of 1 gives an angle of 4.5 radians.
    const float angle = (waveSpeed.Clock() * 0.5f) * kRippleTurn;
    const float c = kRippleStrength * std::cos(angle);
    const float s = kRippleStrength * std::sin(angle);
    // A rotation scaled to 0.04 is what the bump stage uses to offset stage 1's lookup, so the
    // ripple direction turns with time.
    bumpMatrix_ = {c, -s, s, c};
}

void FakeLake2D::doDrawBackground(bool /*perMonitor*/) {
    gfx::Device* device = context_.device;
    // Depth is cleared even when no water can be drawn.
    device->clear(gfx::ClearDepth, 0, 1.0f);
    if (!reflection_ || !waterBuffer_) return;

    View().Apply(*device, gfx::Matrix4::identity());
    device->setAlphaBlendEnabled(false);
    gfx::TextureStage stage0 = gfx::defaultTextureStage(0);
    // The bump map is clamped here so that offsets do not wrap at the edges of the plane.
    if (bumpTexture_) {
        gfx::SamplerState clamp = device->samplerState(0);
        clamp.addressU = clamp.addressV = gfx::AddressMode::Clamp;
        device->setSamplerState(0, clamp);
        stage0.colorOp = StageOp::BumpEnvMap;
        stage0.colorArg1 = StageArg::Texture;
        stage0.colorArg2 = StageArg::Current;
        stage0.alphaOp = StageOp::SelectArg1;
        stage0.alphaArg1 = StageArg::Diffuse;
        stage0.bumpMatrix = bumpMatrix_;
        device->setTexture(0, bumpTexture_);
    } else {
        // Without a bump map the water is a still mirror.
        stage0.colorOp = StageOp::SelectArg1;
        stage0.colorArg1 = StageArg::Diffuse;
        stage0.alphaOp = StageOp::SelectArg1;
        stage0.alphaArg1 = StageArg::Diffuse;
        device->setTexture(0, nullptr);
    }
    device->setTextureStage(0, stage0);
    // Stage 1 replaces colour and alpha with the reflection texture, sampled through the
    // coordinates that stage 0 may have offset.
    gfx::TextureStage stage1 = gfx::defaultTextureStage(1);
    stage1.colorOp = StageOp::SelectArg1;
    stage1.colorArg1 = StageArg::Texture;
    stage1.alphaOp = StageOp::SelectArg1;
    stage1.alphaArg1 = StageArg::Texture;
    stage1.texCoordIndex = 1;
    device->setTextureStage(1, stage1);
    device->setTexture(1, reflection_);
    device->setVertexBuffer(waterBuffer_);
    device->drawPrimitive(gfx::PrimitiveType::TriangleList, 0, 2);

    // The reflection is unbound and stage 1 reset so that later draws on this layer do not sample
    // it.
    device->setTexture(1, nullptr);
    gfx::TextureStage off = gfx::defaultTextureStage(1);
    off.texCoordIndex = 1;
    device->setTextureStage(1, off);

    gfx::TextureStage colours = gfx::defaultTextureStage(0);
    colours.colorOp = StageOp::SelectArg1;
    colours.colorArg1 = StageArg::Diffuse;
    colours.alphaOp = StageOp::SelectArg1;
    colours.alphaArg1 = StageArg::Diffuse;
    device->setTextureStage(0, colours);
    device->setTexture(0, nullptr);
    // The tint and then the haze are alpha-blended over the water, using the colours of their
    // vertices only.
    device->setBlend({true, gfx::BlendFactor::SrcAlpha, gfx::BlendFactor::InvSrcAlpha});
    device->drawPrimitiveUp(gfx::PrimitiveType::TriangleStrip, gfx::VertexFormat::PosColor, tintQuad_, 2);
    device->drawPrimitiveUp(gfx::PrimitiveType::TriangleStrip, gfx::VertexFormat::PosColor, hazeQuad_, 2);
    device->setAlphaBlendEnabled(false);
    gfx::SamplerState restore = device->samplerState(0);
    // The sampler is left in mirror mode for the rest of the layer's drawing.
    restore.addressU = restore.addressV = gfx::AddressMode::Mirror;
    device->setSamplerState(0, restore);
    DS_2D_Light::useLayerStage();
}

// Custom objects are drawn with wrapping coordinates, and the sampler is left clamped afterwards.
void FakeLake2D::DrawCustom(DS_CustomDrawable& object, int argument) {
    gfx::Device* device = context_.device;
    if (!device) return;
    gfx::SamplerState sampler = device->samplerState(0);
    sampler.addressU = sampler.addressV = gfx::AddressMode::Wrap;
    device->setSamplerState(0, sampler);
    DS_2D_Light::DrawCustom(object, argument);
    sampler.addressU = sampler.addressV = gfx::AddressMode::Clamp;
    device->setSamplerState(0, sampler);
}

void FakeLake2D::doReloadBackground() { rebuildLake(); }

// The reflection is built first, and the geometry last, after the resize, so it uses the picture
// size that results from it.
void FakeLake2D::rebuildLake() {
    buildReflection();
    Resize(LayerWidth(), LayerHeight());
    buildLakeGeometry();
}

} // namespace corvanne
