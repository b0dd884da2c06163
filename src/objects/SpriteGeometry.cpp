/*
 * Builds the 16-bit indexed buffers that draw sprites as quads, and implements the particle array
 * that fills them. ParticleGeomArray takes ownership of a sprite description and reads the scene
 * size and image aspect from the object context. Through AttachCountObserver, it sizes its buffers
 * and grows its sprite list whenever the count changes. Each frame, UpdateSprites advances the
 * description's timing and lets its family move every sprite; RebuildQuads then writes four
 * vertices per sprite into the locked vertex buffer, but writes nothing until the buffers match
 * the count.
 */
#include "objects/SpriteGeometry.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace corvanne {

std::size_t CreateSpriteQuadBuffers(gfx::Device& device, gfx::VertexFormat format, std::size_t sprites,
                                    std::shared_ptr<gfx::VertexBuffer>& vertices,
                                    std::shared_ptr<gfx::IndexBuffer>& indices) {
    // Both outputs are cleared first, so every failure returns 0 with no buffers.
    vertices.reset();
    indices.reset();
    sprites = std::min(sprites, kMaxSpritesPerBuffer);
    if (sprites == 0) return 0;
    auto vb = device.createVertexBuffer(format, sprites * 4);
    auto ib = device.createIndexBuffer(sprites * 6);
    if (!vb || !ib) return 0;
    std::vector<std::uint16_t> quadIndices(sprites * 6);
    for (std::size_t k = 0; k < sprites; ++k) {
        // Example: sprite 1 uses 4, 5, 6, 6, 5, 7, two triangles sharing the 5–6 edge; the last
        // sprite, 16383, reaches index 65535, the top of the 16-bit range.
        const auto base = static_cast<std::uint16_t>(4 * k);
        const std::uint16_t quad[6] = {base,
                                       static_cast<std::uint16_t>(base + 1),
                                       static_cast<std::uint16_t>(base + 2),
                                       static_cast<std::uint16_t>(base + 2),
                                       static_cast<std::uint16_t>(base + 1),
                                       static_cast<std::uint16_t>(base + 3)};
        std::copy(std::begin(quad), std::end(quad), quadIndices.begin() + static_cast<std::ptrdiff_t>(6 * k));
    }
    // The buffers are handed out only once the indices have been uploaded.
    if (!ib->update(0, quadIndices)) return 0;
    vertices = std::move(vb);
    indices = std::move(ib);
    return sprites;
}

ParticleGeomArray::ParticleGeomArray(std::unique_ptr<DS_BaseSpriteProp> description, const ObjectContext& context)
    : DS_SpriteArrayT<PCT>(std::move(description)), props_(static_cast<DS_BaseSpriteProp*>(&Description())),
      context_(context) {
    props_->SetSceneSize(context.pictureWidth, context.pictureHeight);
    if (context_.resources) {
        const TextureSet& set = context_.resources->GetTextureSet(props_->mainImage);
        // An empty texture set leaves the aspect at 1.
        if (!set.empty()) imageAspect_ = set.aspect;
    }
}

ParticleGeomArray::~ParticleGeomArray() = default;

void ParticleGeomArray::AttachCountObserver() {
    BindValue(props_->count, countObserver_, this, &ParticleGeomArray::SetCount);
}

void ParticleGeomArray::SetCount(std::uint32_t n) {
    // A count of 0 leaves the buffers and sprites as they are.
    if (n == 0) return;
    // 16-bit indices cannot address more sprites than this in one buffer.
    const std::size_t wanted = std::min<std::size_t>(n, kMaxSpritesPerBuffer);
    if (context_.device) {
        CreateSpriteBuffers(*context_.device, wanted);
    } else {
        // Without a device the old buffers are dropped, and RebuildQuads then writes nothing.
        vertexBuffer.reset();
        indexBuffer.reset();
    }
    // New buffers hold no quads yet.
    quadsWritten_ = false;
    if (sprites.size() < wanted) sprites.reserve(wanted);
    while (sprites.size() < wanted) {
        sprites.push_back(props_->MakeSprite(imageAspect_));
        // Each new sprite gets the description's defaults first, then its family's placement.
        props_->InitSprite(sprites.back());
    }
}

std::size_t ParticleGeomArray::LiveCount() const {
    // The description may draw fewer sprites than it keeps (a flow thins with its time line).
    const auto drawn = static_cast<std::size_t>(std::max(props_->SpriteCount(), 0));
    return std::min<std::size_t>({drawn, SpriteCapacity(), sprites.size()});
}

void ParticleGeomArray::UpdateSprites(double localTime) {
    // Timing comes first, so every MoveSprite in this frame sees the new frameStep and motionTime.
    props_->AdvanceMotion(localTime);
    props_->textureSpeed.Advance(localTime);
    for (SpriteParticle& sprite : sprites) props_->MoveSprite(sprite);
}

void ParticleGeomArray::RebuildQuads() {
    const DS_BaseSpriteProp& p = *props_;
    // Buffers that do not match the count (a failed creation) are left alone.
    const std::size_t wanted = std::min<std::size_t>(p.count.Get(), kMaxSpritesPerBuffer);
    // The quads written follow the count, not LiveCount, so sprites that are not drawn are still
    // written.
    if (wanted == 0 || SpriteCapacity() != wanted || sprites.size() < wanted || !vertexBuffer) return;
    const std::span<std::uint8_t> bytes = vertexBuffer->lock();
    if (bytes.size() < wanted * 4 * sizeof(PCT)) {
        vertexBuffer->unlock();
        return;
    }
    const bool flipV = p.flipV.Get() != 0;
    const bool flipU = p.flipU.Get() != 0;
    const unsigned strips = std::max<std::uint32_t>(p.stripFrames, 1);
    for (std::size_t k = 0; k < wanted; ++k) {
        const SpriteParticle& s = sprites[k];
        // P is the corner at minus both half axes; X and Y span the full width and height along
        // the sprite's own axes, so rotated axes give a rotated quad.
        const gfx::Vector3 P = s.position - s.xAxis * s.halfWidth - s.yAxis * s.halfHeight;
        const gfx::Vector3 X = s.xAxis * (2 * s.halfWidth);
        const gfx::Vector3 Y = s.yAxis * (2 * s.halfHeight);
        const gfx::Color colour = p.ShadeColour(s.colour);
        std::array<float, 2> A = s.vRange, B = s.uRange;
        if (flipV) std::swap(A[0], A[1]);
        if (flipU) std::swap(B[0], B[1]);
        if (p.stripAnimation) {
            // One strip frame per geometry; the test runs per sprite, as it always has.
            if (p.stripRate > 0 && 1 / p.stripRate < p.motionTime - lastStripChange) {
                stripFrame = p.NextFrame(stripFrame);
                lastStripChange = p.motionTime;
            } else if (lastStripChange > p.motionTime) {
                lastStripChange = 0;
            }
            // A strip that lost frames since the last step starts again at its first.
            if (stripFrame >= strips) stripFrame = 0;
            const float n = static_cast<float>(strips);
            // Example: with 4 frames, frame 1 gets u from 0.25 to 0.5.
            B = {static_cast<float>(stripFrame) / n, static_cast<float>(stripFrame + 1) / n};
            // The strip range replaced B, so the flip is applied again.
            if (flipU) std::swap(B[0], B[1]);
        }
        // This order matches the index pattern, in which vertices 0, 1, 2 and 2, 1, 3 form the two
        // triangles.
        const gfx::Vector3 corners[4] = {P + Y, P, P + X + Y, P + X};
        const float us[4] = {B[0], B[0], B[1], B[1]};
        const float vs[4] = {A[1], A[0], A[1], A[0]};
        PCT quad[4];
        for (int i = 0; i < 4; ++i) quad[i] = {corners[i].x, corners[i].y, corners[i].z, colour, us[i], vs[i]};
        // Each sprite takes 4 × 24 = 96 bytes, at offset k × 96.
        std::memcpy(bytes.data() + k * sizeof(quad), quad, sizeof(quad));
    }
    vertexBuffer->unlock();
    quadsWritten_ = true;
}

} // namespace corvanne
