#pragma once
// The runtime object of every particle generator: owns the generator's private copy and the sprite
// batches the generator writes its particle quads into each frame.

#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "objects/DS_ABObj.h"
#include "objects/SpriteGeometry.h"
#include "particles/Generator.h"
#include "particles/ParticleQuads.h"

namespace corvanne {

// Quads in 16-bit indexed buffers that only grow, with the screen bounds of each quad written.
struct ParticleBatch {
    std::shared_ptr<gfx::VertexBuffer> vertices;
    std::shared_ptr<gfx::IndexBuffer> indices;
    std::size_t capacity = 0; // quads the buffers hold
    std::size_t count = 0;    // quads to draw
    std::vector<QuadBounds> bounds;
    TurnCache turns; // WriteQuads' rotations, one per quad

    GeometryView View() const;
};

// How the quads of one batch look.
struct QuadStyle {
    float width = 1.0f;
    float height = 1.0f;
    bool rotated = true;
    float colourFactor = 1.0f;
    int flipHorizontal = 0;
    int flipVertical = 0;
};

class DS_ParticlesObj : public DS_ABObj {
public:
    DS_ParticlesObj(std::unique_ptr<DS_TexParticleGenerator> description, const ObjectContext& context);

    void Render(DS_ABRender& layer) override;
    bool NeedsSceneCopy() const override;
    bool HitTest(const Vec3& point) const override;
    // Appends the bounds of every quad written, batch by batch.
    void CollectBounds(std::vector<QuadBounds>& out) const;

    DS_TexParticleGenerator& Generator() { return *generator_; }
    const ObjectContext& Context() const { return context_; }

    // Makes `n` batches with no quads; existing batches keep their buffers.
    void SetBatchCount(std::size_t n);
    std::vector<ParticleBatch>& Batches() { return batches_; }
    const std::vector<ParticleBatch>& Batches() const { return batches_; }

    // Writes one quad per particle into batch `index`. A batch holds at most kMaxSpritesPerBuffer
    // quads; particles beyond that are not drawn. Buffers are recreated only when they must grow.
    // Returns the number of quads written.
    std::size_t WriteQuads(std::size_t index, std::span<const GeneratorParticle> particles,
                           const ColourWithTransparency& colour, const QuadStyle& style);
    // The same for `n` quads that `write(q, quad)` fills (four vertices) and returns the bounds of.
    template <class Writer> std::size_t WriteQuadsWith(std::size_t index, std::size_t n, Writer&& write);
    // The same number of quads into batches `first` and `second` at once: one call of
    // `write(count, firstVertices, secondVertices, firstBounds, secondBounds)` fills `count` quads
    // (four vertices each) and their bounds in both. When the two cannot take the same number of
    // quads, nothing is written, `write` is not called and 0 returned.
    template <class Writer>
    std::size_t WriteQuadPairsWith(std::size_t first, std::size_t second, std::size_t n, Writer&& write);

    // Draws batch `index` straight onto the layer with `texture`; without a texture nothing is drawn.
    void DrawBatchDirect(DS_ABRender& layer, std::size_t index, const std::shared_ptr<gfx::Texture>& texture);

protected:
    void Animate(double localTime) override;

private:
    bool ensureCapacity(ParticleBatch& batch, std::size_t quads);
    // Sizes batch `index` for `n` quads and locks its vertices; empty when nothing can be written.
    std::span<std::uint8_t> beginQuads(std::size_t index, std::size_t& n);
    void endQuads(std::size_t index);

    DS_TexParticleGenerator* generator_; // the description, owned by DS_ABObj
    ObjectContext context_;
    std::vector<ParticleBatch> batches_;
};

template <class Writer> std::size_t DS_ParticlesObj::WriteQuadsWith(std::size_t index, std::size_t n, Writer&& write) {
    const std::span<std::uint8_t> bytes = beginQuads(index, n);
    if (bytes.empty()) return 0;
    ParticleBatch& batch = batches_[index];
    QuadBounds* bounds = batch.bounds.data();
    // Straight into the buffer: a quad built on the stack and copied over costs a stalled load per
    // vertex. The buffer's bytes come from operator new, which gives vertices a place to live.
    PCT* vertices = reinterpret_cast<PCT*>(bytes.data());
    for (std::size_t q = 0; q < n; ++q) bounds[q] = write(q, vertices + 4 * q);
    endQuads(index);
    return n;
}

template <class Writer>
std::size_t DS_ParticlesObj::WriteQuadPairsWith(std::size_t first, std::size_t second, std::size_t n, Writer&& write) {
    if (first == second) return 0;
    std::size_t firstCount = n, secondCount = n;
    const std::span<std::uint8_t> firstBytes = beginQuads(first, firstCount);
    if (firstBytes.empty()) return 0;
    const std::span<std::uint8_t> secondBytes = beginQuads(second, secondCount);
    if (secondBytes.empty() || secondCount != firstCount) {
        if (!secondBytes.empty()) endQuads(second);
        endQuads(first);
        return 0;
    }
    write(firstCount, reinterpret_cast<PCT*>(firstBytes.data()), reinterpret_cast<PCT*>(secondBytes.data()),
          batches_[first].bounds.data(), batches_[second].bounds.data());
    endQuads(second);
    endQuads(first);
    return firstCount;
}

} // namespace corvanne
