#pragma once
// Plain values shared by every device: colours, vertex formats and the render, sampler and
// texture-stage states.

#include <array>
#include <cstddef>
#include <cstdint>

#include "gfx/Math.h"

namespace corvanne::gfx {

// 32-bit colour as the scene code stores it: 0xAARRGGBB. In vertex memory it is one little-endian
// word, so its bytes read blue, green, red, alpha.
using Color = std::uint32_t;

constexpr Color argb(unsigned a, unsigned r, unsigned g, unsigned b) {
    return (Color(a & 255) << 24) | (Color(r & 255) << 16) | (Color(g & 255) << 8) | Color(b & 255);
}
constexpr unsigned alphaOf(Color c) { return c >> 24; }
constexpr unsigned redOf(Color c) { return (c >> 16) & 255; }
constexpr unsigned greenOf(Color c) { return (c >> 8) & 255; }
constexpr unsigned blueOf(Color c) { return c & 255; }

// ---- Vertex formats -------------------------------------------------------------------------

enum class VertexFormat : std::uint8_t {
    PosTex,              // 20 bytes: quads, border bands, effect grids
    PosColor,            // 16 bytes: tinted quads
    PosColorTex,         // 24 bytes: sprites
    PosTex2,             // 28 bytes: two texture-coordinate sets (bump-mapped water)
    PosNormalTex,        // 32 bytes: meshes
    TransformedColor,    // 20 bytes: x, y in target pixels, z, rhw; colour (fade quad)
    TransformedColorTex, // 28 bytes: as above plus a texture coordinate (overlay quad)
};

struct VertexPosTex {
    float x, y, z;
    float u, v;
};
struct VertexPosColor {
    float x, y, z;
    Color color;
};
struct VertexPosColorTex {
    float x, y, z;
    Color color;
    float u, v;
};
struct VertexPosTex2 {
    float x, y, z;
    float u0, v0;
    float u1, v1;
};
struct VertexPosNormalTex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
struct VertexTransformedColor {
    float x, y, z, rhw;
    Color color;
};
struct VertexTransformedColorTex {
    float x, y, z, rhw;
    Color color;
    float u, v;
};
static_assert(sizeof(VertexPosTex) == 20 && sizeof(VertexPosColor) == 16 && sizeof(VertexPosColorTex) == 24 &&
              sizeof(VertexPosTex2) == 28 && sizeof(VertexPosNormalTex) == 32 && sizeof(VertexTransformedColor) == 20 &&
              sizeof(VertexTransformedColorTex) == 28);

constexpr std::size_t vertexStride(VertexFormat f) {
    switch (f) {
    case VertexFormat::PosTex: return 20;
    case VertexFormat::PosColor: return 16;
    case VertexFormat::PosColorTex: return 24;
    case VertexFormat::PosTex2: return 28;
    case VertexFormat::PosNormalTex: return 32;
    case VertexFormat::TransformedColor: return 20;
    case VertexFormat::TransformedColorTex: return 28;
    }
    return 0;
}
constexpr bool isPretransformed(VertexFormat f) {
    return f == VertexFormat::TransformedColor || f == VertexFormat::TransformedColorTex;
}

enum class PrimitiveType : std::uint8_t { TriangleList, TriangleStrip };

constexpr std::size_t verticesForPrimitives(PrimitiveType type, std::size_t primitives) {
    if (primitives == 0) return 0;
    return type == PrimitiveType::TriangleList ? primitives * 3 : primitives + 2;
}

// ---- Render states --------------------------------------------------------------------------

enum class BlendFactor : std::uint8_t {
    Zero,
    One,
    SrcColor,
    InvSrcColor,
    SrcAlpha,
    InvSrcAlpha,
    DestAlpha,
    InvDestAlpha,
    DestColor,
    InvDestColor,
};

// Culling names the winding on screen that is removed, as the drawing code states it:
// CullCounterClockwise keeps clockwise triangles.
enum class CullMode : std::uint8_t { None, Clockwise, CounterClockwise };

enum ColorWrite : std::uint8_t {
    ColorWriteRed = 1,
    ColorWriteGreen = 2,
    ColorWriteBlue = 4,
    ColorWriteAlpha = 8,
    ColorWriteAll = 15,
};

struct BlendState {
    bool enabled = false;
    BlendFactor src = BlendFactor::One;
    BlendFactor dst = BlendFactor::Zero;
    friend bool operator==(const BlendState&, const BlendState&) = default;
};

constexpr int kMaxClipPlanes = 2;

// A rectangle of a target's pixels: origin at its top-left corner, y down.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// ---- Samplers -------------------------------------------------------------------------------

enum class Filter : std::uint8_t { None, Point, Linear, Anisotropic };
enum class AddressMode : std::uint8_t { Wrap, Clamp, Mirror };

struct SamplerState {
    Filter minFilter = Filter::Linear;
    Filter magFilter = Filter::Linear;
    Filter mipFilter = Filter::None; // None: sample the top level only
    AddressMode addressU = AddressMode::Wrap;
    AddressMode addressV = AddressMode::Wrap;
    int maxAnisotropy = 1;
    friend bool operator==(const SamplerState&, const SamplerState&) = default;
};

// ---- Fixed-function texture stages ----------------------------------------------------------

constexpr int kMaxTextureStages = 2;

enum class StageOp : std::uint8_t {
    Disable,    // this stage and all later ones are off; the current value passes on
    SelectArg1, // result = arg1
    SelectArg2, // result = arg2
    Modulate,   // result = arg1 * arg2
    // Stage 0 only: the stage's texture holds signed (du, dv); the next stage's texture
    // coordinate is offset by (du, dv) * bumpMatrix. The current value passes on unchanged.
    BumpEnvMap,
};

enum class StageArg : std::uint8_t {
    Texture,       // the stage's texture
    Diffuse,       // the interpolated vertex colour (white when the format has none)
    Current,       // the previous stage's result (diffuse at stage 0)
    TextureFactor, // the device's texture factor colour
};

struct TextureStage {
    StageOp colorOp = StageOp::Disable;
    StageArg colorArg1 = StageArg::Texture;
    StageArg colorArg2 = StageArg::Current;
    StageOp alphaOp = StageOp::Disable;
    StageArg alphaArg1 = StageArg::Texture;
    StageArg alphaArg2 = StageArg::Current;
    int texCoordIndex = 0; // which texture-coordinate set of the vertex the stage samples
    // Bump-environment matrix (row-major m00, m01, m10, m11): u' = u + du*m00 + dv*m10,
    // v' = v + du*m01 + dv*m11.
    std::array<float, 4> bumpMatrix{0, 0, 0, 0};
    friend bool operator==(const TextureStage&, const TextureStage&) = default;
};

// Stage defaults of a fresh device: stage 0 modulates texture and diffuse colour and takes the
// texture's alpha; later stages are off.
constexpr TextureStage defaultTextureStage(int stage) {
    TextureStage s;
    if (stage == 0) {
        s.colorOp = StageOp::Modulate;
        s.alphaOp = StageOp::SelectArg1;
    } else {
        s.texCoordIndex = stage;
    }
    return s;
}

enum class TransformKind : std::uint8_t { World, View, Projection };

enum ClearFlags : std::uint8_t {
    ClearColor = 1,
    ClearDepth = 2,
    ClearAlpha = 4, // the alpha channel alone, to the colour's alpha; implied by ClearColor
};

} // namespace corvanne::gfx
