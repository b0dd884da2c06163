#pragma once
// A triangle mesh in CPU memory, ready to be copied into vertex and index buffers.
// Left-handed coordinates, clockwise front faces, texture origin at the top-left.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvanne::gfx {

struct MeshVertex {
    float px, py, pz; // position
    float nx, ny, nz; // unit normal
    float u, v;       // texture coordinate
};
static_assert(sizeof(MeshVertex) == 32, "vertex layout is position, normal, one texture coordinate");

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint16_t> indices; // triangle list, three per face
    // Bounding sphere: centre is the mean of the vertex positions, radius the distance to the
    // farthest vertex, so every vertex lies inside it.
    std::array<float, 3> sphereCentre{0.0f, 0.0f, 0.0f};
    float sphereRadius = 0.0f;

    std::size_t vertexCount() const { return vertices.size(); }
    std::size_t faceCount() const { return indices.size() / 3; }
    bool empty() const { return vertices.empty() || indices.empty(); }
};

// Sets the bounding sphere from the vertices (a mesh with none keeps radius 0).
void computeBoundingSphere(MeshData& mesh);

struct DecodedMesh {
    MeshData mesh;
    std::string error;

    bool ok() const { return error.empty() && !mesh.empty(); }
};

} // namespace corvanne::gfx
