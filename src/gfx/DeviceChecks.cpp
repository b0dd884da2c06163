/*
 * Checks device arguments before any GL work, so that every device refuses the same calls. Object
 * descriptions are checked by the ...Error functions, indices by the is... predicates. The
 * draw-range functions turn a draw's buffers, start and primitive count into the element range the
 * draw will read, or nothing when any element would fall outside. Every range test compares before
 * it subtracts, so the size_t arithmetic never wraps, and the vertex count of a draw comes from
 * verticesForPrimitives.
 */
#include "gfx/DeviceChecks.h"

#include <algorithm>

namespace corvanne::gfx {

// Checks run in order and the first failure's message is returned, so a bad size is reported even
// when the format is also wrong.
std::string textureDescError(const TextureDesc& desc) {
    // Both sides must lie in 1..kMaxTextureSize; for example 0x256 or 16385x16 fail here.
    if (desc.width <= 0 || desc.height <= 0 || desc.width > kMaxTextureSize || desc.height > kMaxTextureSize)
        return "texture size " + std::to_string(desc.width) + "x" + std::to_string(desc.height) + " out of range";
    if (desc.format != PixelFormat::RGBA8 && desc.format != PixelFormat::SignedRG8)
        return "unknown pixel format " + std::to_string(int(desc.format));
    // Only RGBA8 may be a render target; a SignedRG8 render target is refused even though the
    // format itself is known.
    if (desc.usage == TextureUsage::RenderTarget && desc.format != PixelFormat::RGBA8)
        return "render targets are RGBA8";
    return {};
}

// Zero vertices is refused as well as more than kMaxBufferElements, so a created buffer always
// holds at least one vertex.
std::string vertexBufferError(VertexFormat format, std::size_t vertexCount) {
    if (vertexCount == 0 || vertexCount > kMaxBufferElements)
        return "vertex count " + std::to_string(vertexCount) + " out of range";
    // Format validity is decided by the stride table through isVertexFormat, not by a separate
    // list.
    if (!isVertexFormat(format)) return "unknown vertex format " + std::to_string(int(format));
    return {};
}

std::string indexBufferError(std::size_t indexCount) {
    if (indexCount == 0 || indexCount > kMaxBufferElements)
        return "index count " + std::to_string(indexCount) + " out of range";
    return {};
}

// Stops at the first technique without passes and names it in the message.
std::string effectSourceError(const EffectSource& source) {
    if (source.techniques.empty()) return "effect without techniques";
    for (const auto& technique : source.techniques)
        if (technique.passes.empty()) return "technique \"" + technique.name + "\" has no passes";
    return {};
}

// A null colour texture means the back buffer and always passes.
std::string renderTargetError(const Texture* color, bool owned) {
    // A texture fails when another device made it or when it was not created with RenderTarget
    // usage.
    if (color && (!owned || color->desc().usage != TextureUsage::RenderTarget))
        return "not a render target of this device";
    return {};
}

// A null source or target fails here, unlike renderTargetError, because a copy needs two real
// textures.
std::string copyTextureError(const Texture* source, const Texture* target, bool owned) {
    if (!owned || !source || !target || target->desc().usage != TextureUsage::RenderTarget ||
        source->format() != PixelFormat::RGBA8)
        return "copy needs an RGBA8 texture and a render target of this device";
    return {};
}

// Same bounds as a texture side, so a back buffer could also be made as a texture.
bool isBackBufferSize(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxTextureSize && height <= kMaxTextureSize;
}

// A stride of 0 marks a format outside the table.
bool isVertexFormat(VertexFormat format) { return vertexStride(format) != 0; }

bool isTextureStage(int stage) { return stage >= 0 && stage < kMaxTextureStages; }

// For example stage -3 gives 0 and any stage past the last gives kMaxTextureStages - 1.
int clampTextureStage(int stage) { return std::clamp(stage, 0, kMaxTextureStages - 1); }

bool isClipPlane(int index) { return index >= 0 && index < kMaxClipPlanes; }

// The signed pass is tested for negativity before it is cast, so -1 never turns into a huge
// size_t.
bool isPassIndex(int pass, std::size_t passCount) { return pass >= 0 && std::size_t(pass) < passCount; }

// More primitives than the vertices (or bytes) available can never fit; checking that first
// also keeps verticesForPrimitives from overflowing.

std::optional<DrawRange> drawPrimitiveRange(const VertexBuffer* buffer, PrimitiveType type, std::size_t startVertex,
                                            std::size_t primitiveCount) {
    // A primitive needs at least one vertex, so more primitives than vertices can never fit.
    if (!buffer || primitiveCount == 0 || primitiveCount > buffer->vertexCount()) return std::nullopt;
    // The returned count is in vertices, not primitives, and depends on list versus strip.
    const std::size_t count = verticesForPrimitives(type, primitiveCount);
    // For 100 vertices, start 98 and a count of 3, the 3 vertices exceed the 2 left, so the draw
    // is refused. Start 101 fails the first test before the subtraction could wrap.
    if (startVertex > buffer->vertexCount() || count > buffer->vertexCount() - startVertex) return std::nullopt;
    return DrawRange{startVertex, count};
}

std::optional<DrawRange> drawIndexedRange(const VertexBuffer* vertices, const IndexBuffer* indices, PrimitiveType type,
                                          std::size_t baseVertex, std::size_t startIndex, std::size_t primitiveCount) {
    // Primitives are bounded by the index count here, which keeps verticesForPrimitives from
    // overflowing.
    if (!vertices || !indices || primitiveCount == 0 || primitiveCount > indices->indexCount()) return std::nullopt;
    const std::size_t count = verticesForPrimitives(type, primitiveCount);
    const auto all = indices->contents();
    // Bounds the index window inside the index buffer, start before length, in the same way as
    // drawPrimitiveRange.
    if (startIndex > all.size() || count > all.size() - startIndex) return std::nullopt;
    // Every index must name a vertex of the buffer: the device would read past it otherwise.
    const auto read = all.subspan(startIndex, count);
    // The window is never empty here, since primitiveCount is at least 1, so dereferencing
    // max_element is fine.
    const std::size_t highest = *std::max_element(read.begin(), read.end());
    // With 20 vertices and baseVertex 10, the highest index may be 9, which names vertex 19; index
    // 10 would name vertex 20 and is refused.
    if (baseVertex > vertices->vertexCount() || highest >= vertices->vertexCount() - baseVertex) return std::nullopt;
    return DrawRange{startIndex, count};
}

// Only the byte length of the caller's vertex data is needed: the vertices are read from its
// start.
std::optional<DrawRange> drawPrimitiveUpRange(PrimitiveType type, VertexFormat format, std::size_t byteCount,
                                              std::size_t primitiveCount) {
    // A vertex takes at least one byte, so more primitives than bytes can never fit, and the early
    // return also bounds the vertex count.
    if (primitiveCount == 0 || primitiveCount > byteCount || !isVertexFormat(format)) return std::nullopt;
    const std::size_t count = verticesForPrimitives(type, primitiveCount);
    // Dividing the bytes by the stride avoids multiplying count by stride; 100 bytes at a stride
    // of 24 hold 4 vertices, so a draw of 6 is refused.
    if (byteCount / vertexStride(format) < count) return std::nullopt;
    return DrawRange{0, count};
}

} // namespace corvanne::gfx
