// The layer's drawing services: how objects' geometry, sprites, frames and effect passes reach
// the device through the layer's view.
#include <algorithm>

#include "scene/DS_2D_Light.h"
#include "scene/LayerStages.h"

namespace corvanne {

using gfx::BlendFactor;
using gfx::StageArg;
using gfx::StageOp;
using layer_stages::indexedCapacity;
using layer_stages::layerStage;
using layer_stages::modulateStage;

// Saves the current size, the mapping mode in force and the monitor's confinement, then maps the
// target's size in `mode`. Until the matching pop, the layer keeps this size whatever Resize asks.
void DS_2D_Light::PushTargetSize(const RenderTargetRecord& target, int mode) {
    sizeStack_.push_back({layerWidth_, layerHeight_, lastMappingMode_, setConfinementAside()});
    layerWidth_ = target.width;
    layerHeight_ = target.height;
    UpdateMapping(layerWidth_, layerHeight_, mode);
}

void DS_2D_Light::PopTargetSize() {
    if (sizeStack_.empty()) return; // an unmatched pop changes nothing
    const PushedSize pushed = sizeStack_.back();
    sizeStack_.pop_back();
    layerWidth_ = pushed.width;
    layerHeight_ = pushed.height;
    // The scissor and clip planes set aside by the push come back before the mapping returns to
    // the saved size.
    restoreConfinement(pushed.confinement);
    // Each push keeps its own position to restore, so nested pairs unwind correctly.
    UpdateMapping(layerWidth_, layerHeight_, pushed.savedPosition);
}

// Binds both buffers and draws from base vertex 0. Callers have already applied the view and set
// blending, stages and textures.
void DS_2D_Light::drawIndexed(const GeometryView& g, std::size_t startIndex, std::size_t primitiveCount) {
    gfx::Device* device = context_.device;
    device->setVertexBuffer(g.vertices);
    device->setIndexBuffer(g.indices);
    device->drawIndexedPrimitive(g.primitive, 0, startIndex, primitiveCount);
}

// The buffers are bound once, and every pass of the effect draws the whole mesh again with the
// same world.
void DS_2D_Light::DrawMeshWithEffect(const GeometryView& g, gfx::Effect& effect) {
    gfx::Device* device = context_.device;
    if (!device || !g.vertices || !g.indices) return;
    view_.Apply(*device, g.world);
    device->setVertexBuffer(g.vertices);
    device->setIndexBuffer(g.indices);
    gfx::forEachPass(effect, [&](int) { device->drawIndexedPrimitive(g.primitive, 0, 0, g.primitiveCount); });
}

void DS_2D_Light::DrawStripWithEffect(const GeometryView& g, gfx::Effect& effect) {
    gfx::Device* device = context_.device;
    if (!device || !g.vertices) return;
    view_.Apply(*device, g.world);
    device->setVertexBuffer(g.vertices);
    gfx::forEachPass(effect, [&](int) { device->drawPrimitive(g.primitive, 0, g.primitiveCount); });
}

void DS_2D_Light::DrawSpriteRange(const GeometryView& g, gfx::Effect* effect, std::size_t first, std::size_t count) {
    gfx::Device* device = context_.device;
    if (!device || !g.vertices || !g.indices) return;
    // Only sprites the buffers hold are drawn.
    const std::size_t capacity = indexedCapacity(g) / 2;
    // Each sprite is two triangles from six indices, so sprite `first` starts at index first * 6.
    // A range past the end is cut: with capacity 8, first 3 and count 10 draw sprites 3 to 7.
    if (first >= capacity) return;
    count = std::min(count, capacity - first);
    view_.Apply(*device, g.world);
    if (effect) {
        device->setVertexBuffer(g.vertices);
        device->setIndexBuffer(g.indices);
        gfx::forEachPass(*effect, [&](int) { device->drawIndexedPrimitive(g.primitive, 0, first * 6, count * 2); });
        return;
    }
    // Without an effect the sprites blend over with the modulate stage. After the draw, the
    // layer's stage comes back and blending goes off.
    device->setBlend({true, BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha});
    device->setTextureStage(0, modulateStage());
    drawIndexed(g, first * 6, count * 2);
    useLayerStage();
    device->setAlphaBlendEnabled(false);
}

void DS_2D_Light::DrawSpritesWithEffect(const GeometryView& g, gfx::Effect& effect) { DrawMeshWithEffect(g, effect); }

void DS_2D_Light::DrawFrames(const DS_FrameSet& frames) {
    gfx::Device* device = context_.device;
    const gfx::MeshBuffers& mesh = frames.Mesh();
    if (!device || mesh.empty()) return;
    const SceneView& sv = view_;
    device->setTexture(0, frames.Texture());
    const bool translucent = frames.Translucent();
    if (translucent) device->setAlphaBlendEnabled(true);
    device->setVertexBuffer(mesh.vertices);
    device->setIndexBuffer(mesh.indices);
    // Translucent frames draw in two loops. The second loop flips which winding is culled for
    // every frame, so each frame's other side follows the first sides of all frames. Opaque frames
    // draw one side.
    const int loops = translucent ? 2 : 1;
    for (int loop = 0; loop < loops; ++loop) {
        for (std::size_t i = 0; i < frames.FrameCount(); ++i) {
            sv.Apply(*device, frames.FrameMatrix(i));
            const bool ccw = frames.FrameWinding(i) != (loop == 1);
            device->setCullMode(ccw ? gfx::CullMode::CounterClockwise : gfx::CullMode::Clockwise);
            device->drawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, 0, mesh.faceCount);
        }
    }
    device->setCullMode(gfx::CullMode::None);
    device->setAlphaBlendEnabled(false);
}

void DS_2D_Light::DrawSpriteArray(const SpriteArrayDraw& s) {
    gfx::Device* device = context_.device;
    const GeometryView& g = s.geometry;
    if (!device || !g.vertices || !g.indices) return;
    const std::size_t count = std::min(s.spriteCount, indexedCapacity(g) / 2);
    if (count == 0) return;
    view_.Apply(*device, g.world);
    device->setCullMode(gfx::CullMode::None);
    device->setTextureStage(0, modulateStage());
    // Additive blending (One) applies only with a single texture and a non-zero blendMode. With a
    // second texture, the first pass always blends over, and the second pass adds only when
    // blendMode is 1.
    const bool additive = !s.secondTexture && s.blendMode != 0;
    device->setBlend({true, BlendFactor::SrcAlpha, additive ? BlendFactor::One : BlendFactor::InvSrcAlpha});
    device->setTexture(0, s.texture);
    drawIndexed(g, 0, count * 2);
    if (s.secondTexture) {
        // The second pass selects the stage's first colour argument alone and draws the same
        // sprites over the first pass.
        gfx::TextureStage stage = modulateStage();
        stage.colorOp = StageOp::SelectArg1;
        device->setTextureStage(0, stage);
        device->setTexture(0, s.secondTexture);
        if (s.blendMode == 1) device->setBlendFactors(BlendFactor::SrcAlpha, BlendFactor::One);
        drawIndexed(g, 0, count * 2);
    }
    // Blending goes off with the factors left at source-alpha-over, and the layer's stage comes
    // back.
    device->setBlend({false, BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha});
    useLayerStage();
}

void DS_2D_Light::DrawFramesTwoSided(const DS_FrameSet& frames) {
    gfx::Device* device = context_.device;
    const gfx::MeshBuffers& mesh = frames.Mesh();
    if (!device || mesh.empty()) return;
    const SceneView& sv = view_;
    // Each frame is drawn twice, once culling each winding, so both sides show.
    device->setAlphaBlendEnabled(true);
    useLayerStage();
    device->setTexture(0, frames.Texture());
    device->setVertexBuffer(mesh.vertices);
    device->setIndexBuffer(mesh.indices);
    for (std::size_t i = 0; i < frames.FrameCount(); ++i) {
        sv.Apply(*device, frames.FrameMatrix(i));
        device->setCullMode(gfx::CullMode::CounterClockwise);
        device->drawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, 0, mesh.faceCount);
        device->setCullMode(gfx::CullMode::Clockwise);
        device->drawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, 0, mesh.faceCount);
    }
    device->setCullMode(gfx::CullMode::None);
    device->setAlphaBlendEnabled(false);
}

void DS_2D_Light::DrawCustom(DS_CustomDrawable& object, int argument) {
    gfx::Device* device = context_.device;
    if (!device) return;
    // The geometry is read only after PrepareCustomDraw, so it is whatever that call left for
    // `argument`.
    object.PrepareCustomDraw(argument);
    const GeometryView g = object.CustomGeometry();
    if (!g.vertices || !g.indices) return;
    view_.Apply(*device, g.world);
    device->setAlphaBlendEnabled(true);
    device->setCullMode(gfx::CullMode::None);
    device->setDepthTest(false);
    gfx::TextureStage stage = layerStage();
    // The stage's alpha is multiplied by the texture factor, which is set to all channels full, so
    // the alpha passes through unchanged.
    stage.alphaOp = StageOp::Modulate;
    stage.alphaArg2 = StageArg::TextureFactor;
    device->setTextureStage(0, stage);
    device->setTextureFactor(0xFFFFFFFF);
    device->setTexture(0, g.texture);
    drawIndexed(g, 0, g.primitiveCount);
    useLayerStage();
}

} // namespace corvanne
