/*
 * Decodes arbitrary bytes with decodeXMesh and traps unless one of two things holds: a success has
 * whole triangles, at most kMaxMeshVertices vertices and every index inside the vertex list, or a
 * failure carries a message.
 */
#include "gfx/codecs/MeshDecoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const corvanne::gfx::DecodedMesh result = corvanne::gfx::decodeXMesh({data, size});
    if (result.ok()) {
        const auto& mesh = result.mesh;
        if (mesh.indices.size() % 3 != 0 || mesh.vertices.size() > corvanne::gfx::kMaxMeshVertices) {
            __builtin_trap();
        }
        for (std::uint16_t index : mesh.indices) {
            if (index >= mesh.vertices.size()) {
                __builtin_trap();
            }
        }
    } else if (result.error.empty()) {
        __builtin_trap();
    }
    return 0;
}
