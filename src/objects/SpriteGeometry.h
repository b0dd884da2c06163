#pragma once
// Sprite geometry: the sprite vertex, the frame and mesh levels, the sprite-quad layout of the
// buffers, the particle list that fills them, and the frame sequencing of animated textures.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/Device.h"
#include "gfx/Math.h"
#include "gfx/Types.h"
#include "objects/DS_ABObj.h"
#include "objects/DS_ABRender.h"
#include "objects/SpriteDescriptions.h"
#include "resources/DocResManager.h"

namespace corvanne {

// The sprite vertex: position, colour (0xAARRGGBB), texture coordinate. 24 bytes.
struct PCT {
    float x, y, z;
    gfx::Color color;
    float u, v;
};
static_assert(sizeof(PCT) == 24);
// The stored vertex-format code of PCT (position, diffuse colour, one texture coordinate).
inline constexpr std::uint32_t kPCTFormatCode = 0x142;

template <class V> struct VertexFormatOf;
template <> struct VertexFormatOf<PCT> { static constexpr gfx::VertexFormat value = gfx::VertexFormat::PosColorTex; };
template <> struct VertexFormatOf<gfx::VertexPosTex> {
    static constexpr gfx::VertexFormat value = gfx::VertexFormat::PosTex;
};

// Sprite quads in 16-bit indexed buffers: 4 vertices and 6 indices per sprite, so at most this
// many sprites fit in one buffer.
inline constexpr std::size_t kMaxSpritesPerBuffer = 65536 / 4;

// Makes buffers for `sprites` quads (at most kMaxSpritesPerBuffer): sprite k uses the indices
// 4k, 4k+1, 4k+2, 4k+2, 4k+1, 4k+3. Returns the number of sprites the buffers hold; 0 (and
// no buffers) when they could not be made.
std::size_t CreateSpriteQuadBuffers(gfx::Device& device, gfx::VertexFormat format, std::size_t sprites,
                                    std::shared_ptr<gfx::VertexBuffer>& vertices,
                                    std::shared_ptr<gfx::IndexBuffer>& indices);

// A transform frame: the object's world matrix; sprite objects leave it at identity.
class DS_Frame : public DS_ABObj {
public:
    using DS_ABObj::DS_ABObj;

    gfx::Matrix4 matrix;
    gfx::Matrix4 secondMatrix;
    DS_Frame* parent = nullptr;
    bool flag = true;
    std::vector<std::shared_ptr<DS_Frame>> children;
};

template <class V> class DS_SimpleMesh : public DS_Frame {
public:
    using DS_Frame::DS_Frame;

    GeometryView View() const { return {matrix, vertexBuffer, nullptr, primitive, primitiveCount, nullptr}; }

    std::shared_ptr<gfx::VertexBuffer> vertexBuffer;
    std::size_t vertexCount = 0;
    gfx::PrimitiveType primitive = gfx::PrimitiveType::TriangleList;
    std::size_t primitiveCount = 0;
};

template <class V> class DS_IndexedMesh : public DS_SimpleMesh<V> {
public:
    using DS_SimpleMesh<V>::DS_SimpleMesh;

    GeometryView IndexedView() const {
        return {this->matrix, this->vertexBuffer, indexBuffer, this->primitive, indexedPrimitiveCount, nullptr};
    }

    std::shared_ptr<gfx::IndexBuffer> indexBuffer;
    std::size_t indexedPrimitiveCount = 0;
};

template <class V> class DS_SpriteArrayT : public DS_IndexedMesh<V> {
public:
    using DS_IndexedMesh<V>::DS_IndexedMesh;

    // Replaces the buffers with buffers for `sprites` quads; returns how many they hold.
    std::size_t CreateSpriteBuffers(gfx::Device& device, std::size_t sprites) {
        this->vertexBuffer.reset();
        this->indexBuffer.reset();
        const std::size_t made =
            CreateSpriteQuadBuffers(device, VertexFormatOf<V>::value, sprites, this->vertexBuffer, this->indexBuffer);
        this->vertexCount = made * 4;
        this->primitive = gfx::PrimitiveType::TriangleList;
        this->primitiveCount = made * 2;
        this->indexedPrimitiveCount = made * 2;
        return made;
    }
    std::size_t SpriteCapacity() const { return this->vertexCount / 4; }
};

// A sprite array fed by a list of sprites that the description's family moves.
class ParticleGeomArray : public DS_SpriteArrayT<PCT> {
public:
    ParticleGeomArray(std::unique_ptr<DS_BaseSpriteProp> description, const ObjectContext& context);
    ~ParticleGeomArray() override;

    DS_BaseSpriteProp& Props() { return *props_; }
    const DS_BaseSpriteProp& Props() const { return *props_; }
    const ObjectContext& Context() const { return context_; }

    // Sizes the buffers for n sprites and grows the list to n; the list never shrinks.
    void SetCount(std::uint32_t n);
    // Sprites drawn: the description's sprite count, as far as the buffers hold them.
    std::size_t LiveCount() const;
    // Motion timing, texture speed, and every sprite's move.
    void UpdateSprites(double localTime);
    // Writes the quads of the live sprites.
    void RebuildQuads();
    // Calls SetCount now and whenever the count changes.
    void AttachCountObserver();

    std::vector<SpriteParticle> sprites;
    float lastStripChange = 0;
    unsigned stripFrame = 0;

protected:
    // Height / width of one frame of the main image.
    float imageAspect_ = 1;
    bool quadsWritten_ = false;

private:
    DS_BaseSpriteProp* props_;
    ObjectContext context_;
    ParamBindingList countObserver_;
};

// Steps through the frames of the description's main image at the texture speed.
template <class Base> class AnimatedTexture : public Base {
public:
    AnimatedTexture(std::unique_ptr<DS_BaseSpriteProp> description, const ObjectContext& context)
        : Base(std::move(description), context) {
        if (DS_DocResManager* resources = this->Context().resources) {
            const DS_BaseSpriteProp& props = this->Props();
            textures_ = props.textureSource == 1 ? resources->GetLibraryTextureSequence(props.mainImage)
                                                 : resources->GetTextureSet(props.mainImage);
            textures_.frame = 0;
            textures_.lastFrameChange = 0;
            if (!textures_.empty()) this->imageAspect_ = textures_.aspect;
        }
    }

    // True when the frame changed: `x` is the texture speed's accumulated clock.
    bool AdvanceFrame(double x) {
        const auto& durations = textures_.frameTimes;
        if (durations.empty()) return false;
        if (x - textures_.lastFrameChange >= durations[textures_.frame % durations.size()]) {
            textures_.lastFrameChange = x;
            textures_.frame = (textures_.frame + 1) % durations.size();
            return true;
        }
        return false;
    }
    const TextureSet& Textures() const { return textures_; }
    std::shared_ptr<gfx::Texture> CurrentTexture() const { return textures_.empty() ? nullptr : textures_.Current(); }

protected:
    TextureSet textures_;
};

} // namespace corvanne
