#pragma once
// Argument checks shared by the device implementations, so that the recording device refuses
// exactly what the GL device refuses. Functions named ...Error return an empty string when the
// arguments are acceptable, else the message the device reports through lastError().

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "gfx/Device.h"
#include "gfx/Effect.h"

namespace corvanne::gfx {

// Largest side of a texture or back buffer on every device.
constexpr int kMaxTextureSize = 16384;
// Most vertices of a vertex buffer, and indices of an index buffer.
constexpr std::size_t kMaxBufferElements = std::size_t(1) << 24;

std::string textureDescError(const TextureDesc& desc);
std::string vertexBufferError(VertexFormat format, std::size_t vertexCount);
std::string indexBufferError(std::size_t indexCount);
// Techniques, each with at least one pass.
std::string effectSourceError(const EffectSource& source);
// Null (the back buffer) or a render-target texture. `owned` (here and below) says whether the
// device made the textures: the GL device refuses another device's, whose names mean nothing on
// its context.
std::string renderTargetError(const Texture* color, bool owned = true);
// Both textures present, the source RGBA8 and the target a render target.
std::string copyTextureError(const Texture* source, const Texture* target, bool owned = true);

bool isBackBufferSize(int width, int height);
bool isVertexFormat(VertexFormat format);
bool isTextureStage(int stage);
// The stage whose state a getter returns for an out-of-range stage: the nearest one.
int clampTextureStage(int stage);
bool isClipPlane(int index);
// A pass of a technique of `passCount` passes.
bool isPassIndex(int pass, std::size_t passCount);

// The elements a draw reads: [first, first + count).
struct DrawRange {
    std::size_t first = 0;
    std::size_t count = 0;
};

// The vertices drawPrimitive reads from `buffer`; none (the draw draws nothing) without a
// buffer, without primitives, or when the range leaves the buffer.
std::optional<DrawRange> drawPrimitiveRange(const VertexBuffer* buffer, PrimitiveType type, std::size_t startVertex,
                                            std::size_t primitiveCount);
// The indices drawIndexedPrimitive reads from `indices`; none without both buffers, without
// primitives, when the range leaves the index buffer, or when an index offset by `baseVertex`
// names no vertex of `vertices`.
std::optional<DrawRange> drawIndexedRange(const VertexBuffer* vertices, const IndexBuffer* indices, PrimitiveType type,
                                          std::size_t baseVertex, std::size_t startIndex, std::size_t primitiveCount);
// The vertices drawPrimitiveUp reads from the start of `bytes`; none without primitives, for an
// unknown format, or when the bytes hold fewer vertices.
std::optional<DrawRange> drawPrimitiveUpRange(PrimitiveType type, VertexFormat format, std::size_t byteCount,
                                              std::size_t primitiveCount);

} // namespace corvanne::gfx
