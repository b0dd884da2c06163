/*
 * Keeps a particle generator's sprite batches and passes the frame's work to it. Animate and
 * Render hand this object to the generator. The generator sizes the batches with SetBatchCount and
 * fills them through WriteQuads, WriteQuadsWith or WriteQuadPairsWith. Each fill locks a batch's
 * vertices in beginQuads, which grows the buffers through ensureCapacity when needed, and unlocks
 * them in endQuads. A batch's count and bounds are set to the quads being written, or to zero when
 * nothing can be written, so drawing and CollectBounds read them directly. Growing the buffers
 * needs the device in the object's context; drawing needs the layer's device.
 */
#include "particles/ParticlesObj.h"

#include <algorithm>
#include <cstring>

#include "gfx/Device.h"
#include "objects/DS_ABRender.h"

namespace corvanne {

GeometryView ParticleBatch::View() const {
    // The primitive count is capacity * 2, two triangles for each quad the buffers hold.
    // DrawSpriteRange then picks the range of quads actually drawn.
    return {gfx::Matrix4{}, vertices, indices, gfx::PrimitiveType::TriangleList, capacity * 2, nullptr};
}

DS_ParticlesObj::DS_ParticlesObj(std::unique_ptr<DS_TexParticleGenerator> description, const ObjectContext& context)
    : DS_ABObj(std::move(description)), context_(context) {
    // The description was built as a DS_TexParticleGenerator, so this cast holds. The pointer is
    // set before AttachRuntime so the generator can call back into this object at once.
    generator_ = static_cast<DS_TexParticleGenerator*>(&Description());
    generator_->AttachRuntime(*this);
}

void DS_ParticlesObj::Render(DS_ABRender& layer) { generator_->RenderParticles(layer, *this); }

// A hidden object never asks for a copy of the scene, whatever its generator wants.
bool DS_ParticlesObj::NeedsSceneCopy() const { return Visible() && generator_->NeedsSceneCopy(); }

bool DS_ParticlesObj::HitTest(const Vec3& point) const { return generator_->HitTest(point); }

void DS_ParticlesObj::Animate(double localTime) { generator_->AnimateParticles(localTime, *this); }

void DS_ParticlesObj::CollectBounds(std::vector<QuadBounds>& out) const {
    for (const auto& batch : batches_) out.insert(out.end(), batch.bounds.begin(), batch.bounds.end());
}

// Resizing keeps the buffers of the batches that remain. Count and bounds are reset so nothing
// from an earlier layout is drawn or reported until the generator writes again.
void DS_ParticlesObj::SetBatchCount(std::size_t n) {
    batches_.resize(n);
    for (auto& batch : batches_) {
        batch.count = 0;
        batch.bounds.clear();
    }
}

bool DS_ParticlesObj::ensureCapacity(ParticleBatch& batch, std::size_t quads) {
    if (quads <= batch.capacity) return true;
    // Without a device no buffers can be made; false makes beginQuads empty the batch.
    if (context_.device == nullptr) return false;
    // Grow by half again at least, so a slowly rising count does not remake the buffers each frame.
    const std::size_t wanted = std::min(std::max(quads, batch.capacity + batch.capacity / 2), kMaxSpritesPerBuffer);
    std::shared_ptr<gfx::VertexBuffer> vertices;
    std::shared_ptr<gfx::IndexBuffer> indices;
    const std::size_t made =
        CreateSpriteQuadBuffers(*context_.device, gfx::VertexFormat::PosColorTex, wanted, vertices, indices);
    if (made == 0) return batch.capacity > 0; // keep the old buffers: they still hold part of the quads
    batch.vertices = std::move(vertices);
    batch.indices = std::move(indices);
    batch.capacity = made;
    // Reserved to the new capacity so that beginQuads' resize of bounds never allocates.
    batch.bounds.reserve(made);
    batch.turns.Reserve(made);
    return true;
}

std::span<std::uint8_t> DS_ParticlesObj::beginQuads(std::size_t index, std::size_t& n) {
    if (index >= batches_.size()) return {};
    ParticleBatch& batch = batches_[index];
    // A request of zero skips the buffers entirely and just empties the batch below.
    const std::size_t wanted = std::min(n, kMaxSpritesPerBuffer);
    if (wanted > 0 && !ensureCapacity(batch, wanted)) {
        batch.count = 0;
        batch.bounds.clear();
        return {};
    }
    // n is handed back to the caller: fewer quads than asked when the old buffers are kept after a
    // failed growth.
    n = std::min(wanted, batch.capacity);
    batch.bounds.resize(n); // within the reserved capacity: no allocation
    batch.count = n;
    if (n == 0) return {};
    const std::span<std::uint8_t> bytes = batch.vertices->lock();
    // Each quad takes four PCT vertices. A locked span too small for n of them is unlocked again
    // and the batch is left empty rather than written past its end.
    if (bytes.size() < n * 4 * sizeof(PCT)) {
        batch.vertices->unlock();
        batch.count = 0;
        batch.bounds.clear();
        return {};
    }
    return bytes;
}

void DS_ParticlesObj::endQuads(std::size_t index) { batches_[index].vertices->unlock(); }

std::size_t DS_ParticlesObj::WriteQuads(std::size_t index, std::span<const GeneratorParticle> particles,
                                        const ColourWithTransparency& colour, const QuadStyle& style) {
    const ParticleColourBase base(colour);
    const bool flipped = style.flipHorizontal != 0 || style.flipVertical != 0;
    // Each rotation is cached per quad index. When index has no batch, turns stays null, but
    // WriteQuadsWith then returns 0 before the writer is called, so it is never read.
    if (index < batches_.size()) batches_[index].turns.Resize(std::min(particles.size(), kMaxSpritesPerBuffer));
    TurnCache* turns = index < batches_.size() ? &batches_[index].turns : nullptr;
    return WriteQuadsWith(index, particles.size(), [&](std::size_t q, PCT* quad) {
        const GeneratorParticle& p = particles[q];
        const gfx::Color c = base.With(p.values[GeneratorParticle::kOpacity], style.colourFactor);
        const float size = p.values[GeneratorParticle::kSize];
        QuadBounds bounds;
        if (style.rotated) {
            const TurnCache::Turn& turn = turns->At(q, p.values[GeneratorParticle::kRotation]);
            bounds =
                WriteTurnedQuad(p.position, style.width * size, style.height * size, turn.cosine, turn.sine, c, quad);
        } else {
            bounds = WriteParticleQuad(p, style.width, style.height, false, c, quad);
        }
        if (flipped) FlipQuadTexture(quad, style.flipHorizontal, style.flipVertical);
        return bounds;
    });
}

void DS_ParticlesObj::DrawBatchDirect(DS_ABRender& layer, std::size_t index,
                                      const std::shared_ptr<gfx::Texture>& texture) {
    if (index >= batches_.size() || !texture) return;
    const ParticleBatch& batch = batches_[index];
    gfx::Device* device = layer.RenderDevice();
    if (batch.count == 0 || device == nullptr) return;
    device->setTexture(0, texture);
    layer.DrawSpriteRange(batch.View(), nullptr, 0, batch.count);
}

} // namespace corvanne
