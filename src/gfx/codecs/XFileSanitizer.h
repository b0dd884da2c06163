#pragma once
// Internal: reads a DirectX .x file (text or binary) far enough to check everything a mesh needs,
// and writes it back as plain text holding only frames, frame matrices and meshes with their
// normals and texture coordinates. Only this checked text is given to Assimp, whose .x reader
// trusts counts and indices from the file (sizing arrays from them and indexing without checks).

#include <cstdint>
#include <span>
#include <string>

namespace corvanne::gfx::detail {

// Largest count or index accepted anywhere in the file; far more than a 16-bit-indexed mesh uses.
inline constexpr std::uint32_t kMaxXFileCount = 1'000'000;
// Deepest nesting of frames accepted.
inline constexpr int kMaxXFileFrameDepth = 64;

// On success returns an empty string and the text form in `text`; otherwise a message.
std::string sanitizeXFile(std::span<const std::uint8_t> bytes, std::string& text);

} // namespace corvanne::gfx::detail
