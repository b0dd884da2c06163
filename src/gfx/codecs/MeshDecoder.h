#pragma once
// Builds a MeshData from DirectX .x file bytes (text, binary or compressed).

#include "gfx/codecs/MeshData.h"

#include <cstdint>
#include <span>

namespace corvanne::gfx {

// Mesh index buffers are 16-bit.
inline constexpr std::size_t kMaxMeshVertices = 65535;

// All meshes of the file are merged with their frame transforms applied; faces are triangulated,
// identical vertices joined and normals recomputed from the faces (angle-weighted).
DecodedMesh decodeXMesh(std::span<const std::uint8_t> bytes);

} // namespace corvanne::gfx
