#include "gfx/codecs/MeshDecoder.h"

#include "gfx/codecs/XFileSanitizer.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <map>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANNE_HAS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CORVANNE_HAS_ASAN 1
#endif

#ifdef CORVANNE_HAS_ASAN
// Assimp's .x parser leaks the objects it was building when it gives up on a corrupt file
// (a few hundred bytes per failed load). That is outside our code; keep it out of leak reports so
// sanitizer runs still catch our own leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }
#endif

namespace corvanne::gfx {

namespace {

DecodedMesh meshError(std::string message) {
    DecodedMesh result;
    result.error = std::move(message);
    return result;
}

// Deep or cyclic hierarchies in a hostile file must not exhaust the stack.
constexpr int kMaxNodeDepth = 64;
constexpr std::size_t kMaxMessageLength = 160;

struct Vec3 {
    float x, y, z;
};

Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(const Vec3& a) { return std::sqrt(dot(a, a)); }
Vec3 position(const MeshVertex& v) { return {v.px, v.py, v.pz}; }

class MeshCollector {
public:
    explicit MeshCollector(const aiScene& scene) : scene_(scene) {}

    // Appends every mesh of the node tree, transformed into scene space.
    std::string collect(const aiNode& node, const aiMatrix4x4& parent, int depth) {
        if (depth > kMaxNodeDepth) {
            return "Mesh: frame hierarchy too deep";
        }
        const aiMatrix4x4 transform = parent * node.mTransformation;
        for (unsigned i = 0; i < node.mNumMeshes; ++i) {
            if (node.mMeshes[i] >= scene_.mNumMeshes || scene_.mMeshes[node.mMeshes[i]] == nullptr) {
                return "Mesh: invalid mesh reference";
            }
            if (std::string error = append(*scene_.mMeshes[node.mMeshes[i]], transform); !error.empty()) {
                return error;
            }
        }
        for (unsigned i = 0; i < node.mNumChildren; ++i) {
            if (node.mChildren[i] == nullptr) {
                return "Mesh: invalid frame";
            }
            if (std::string error = collect(*node.mChildren[i], transform, depth + 1); !error.empty()) {
                return error;
            }
        }
        return {};
    }

    MeshData& mesh() { return mesh_; }

private:
    // Assimp hands the .x data over converted to its right-handed convention (z negated, winding
    // reversed, v flipped) with one vertex per face corner. This undoes the conversion, joins
    // corners that are identical in position, file normal and texture coordinate, and splits
    // polygons into fans, as the file's own conventions expect. (Assimp's post-processing steps
    // for the same work abort on some malformed meshes, so they are not used.)
    std::string append(const aiMesh& source, const aiMatrix4x4& transform) {
        if (source.mNumVertices > 0 && source.mVertices == nullptr) {
            return "Mesh: missing vertex positions";
        }
        const aiVector3D* normals = source.mNormals;
        const aiVector3D* uvs = source.mTextureCoords[0];
        std::vector<std::uint16_t> remap(source.mNumVertices);
        std::map<std::array<float, 8>, std::uint16_t> joined;
        for (unsigned i = 0; i < source.mNumVertices; ++i) {
            const aiVector3D p = transform * source.mVertices[i];
            MeshVertex vertex{};
            vertex.px = p.x + 0.0f; // + 0.0f folds -0 into 0 so equal corners compare equal
            vertex.py = p.y + 0.0f;
            vertex.pz = -p.z + 0.0f;
            if (uvs != nullptr) {
                vertex.u = uvs[i].x + 0.0f;
                vertex.v = 1.0f - uvs[i].y + 0.0f;
            }
            std::array<float, 8> key{vertex.px, vertex.py, vertex.pz, 0.0f, 0.0f, 0.0f, vertex.u, vertex.v};
            if (normals != nullptr) {
                key[3] = normals[i].x + 0.0f;
                key[4] = normals[i].y + 0.0f;
                key[5] = normals[i].z + 0.0f;
            }
            const auto [it, added] = joined.try_emplace(key, static_cast<std::uint16_t>(0));
            if (added) {
                if (mesh_.vertices.size() >= kMaxMeshVertices) {
                    return "Mesh: more than " + std::to_string(kMaxMeshVertices) + " vertices";
                }
                it->second = static_cast<std::uint16_t>(mesh_.vertices.size());
                mesh_.vertices.push_back(vertex);
            }
            remap[i] = it->second;
        }
        for (unsigned f = 0; f < source.mNumFaces; ++f) {
            const aiFace& face = source.mFaces[f];
            if (face.mNumIndices < 3 || face.mIndices == nullptr) {
                continue; // points and lines
            }
            for (unsigned k = 0; k < face.mNumIndices; ++k) {
                if (face.mIndices[k] >= source.mNumVertices) {
                    return "Mesh: vertex index out of range";
                }
            }
            // Reversed back to the file's order, then a fan around its first corner.
            const unsigned n = face.mNumIndices;
            auto corner = [&](unsigned k) { return remap[face.mIndices[n - 1 - k]]; };
            for (unsigned k = 1; k + 1 < n; ++k) {
                mesh_.indices.push_back(corner(0));
                mesh_.indices.push_back(corner(k));
                mesh_.indices.push_back(corner(k + 1));
            }
        }
        return {};
    }

    const aiScene& scene_;
    MeshData mesh_;
};

// Angle-weighted face normals summed per vertex. Faces are clockwise seen from the front in
// left-handed space, so (b - a) x (c - a) points out of the front side.
void computeNormals(MeshData& mesh) {
    std::vector<Vec3> sums(mesh.vertices.size(), Vec3{0, 0, 0});
    for (std::size_t f = 0; f + 2 < mesh.indices.size(); f += 3) {
        const std::uint16_t idx[3] = {mesh.indices[f], mesh.indices[f + 1], mesh.indices[f + 2]};
        const Vec3 p[3] = {position(mesh.vertices[idx[0]]), position(mesh.vertices[idx[1]]),
                           position(mesh.vertices[idx[2]])};
        const Vec3 n = cross(sub(p[1], p[0]), sub(p[2], p[0]));
        const float len = length(n);
        if (!(len > 0.0f) || !std::isfinite(len)) {
            continue; // degenerate triangle
        }
        for (int k = 0; k < 3; ++k) {
            const Vec3 e1 = sub(p[(k + 1) % 3], p[k]);
            const Vec3 e2 = sub(p[(k + 2) % 3], p[k]);
            const float l1 = length(e1);
            const float l2 = length(e2);
            if (!(l1 > 0.0f) || !(l2 > 0.0f)) {
                continue;
            }
            float c = dot(e1, e2) / (l1 * l2);
            c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
            const float weight = std::acos(c) / len;
            Vec3& s = sums[idx[k]];
            s.x += n.x * weight;
            s.y += n.y * weight;
            s.z += n.z * weight;
        }
    }
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const float len = length(sums[i]);
        MeshVertex& v = mesh.vertices[i];
        if (len > 0.0f && std::isfinite(len)) {
            v.nx = sums[i].x / len;
            v.ny = sums[i].y / len;
            v.nz = sums[i].z / len;
        } else {
            v.nx = v.ny = v.nz = 0.0f;
        }
    }
}

// Corners of points and lines in the file are not drawn; keep only vertices that faces use.
void dropUnusedVertices(MeshData& mesh) {
    constexpr std::uint32_t kUnused = 0xFFFFFFFF;
    std::vector<std::uint32_t> newIndex(mesh.vertices.size(), kUnused);
    std::vector<MeshVertex> kept;
    kept.reserve(mesh.vertices.size());
    for (std::uint16_t& index : mesh.indices) {
        if (newIndex[index] == kUnused) {
            newIndex[index] = static_cast<std::uint32_t>(kept.size());
            kept.push_back(mesh.vertices[index]);
        }
        index = static_cast<std::uint16_t>(newIndex[index]);
    }
    mesh.vertices = std::move(kept);
}

} // namespace

void computeBoundingSphere(MeshData& mesh) {
    if (mesh.vertices.empty()) return;
    double cx = 0, cy = 0, cz = 0;
    for (const MeshVertex& v : mesh.vertices) {
        cx += v.px;
        cy += v.py;
        cz += v.pz;
    }
    const double n = static_cast<double>(mesh.vertices.size());
    const Vec3 centre{static_cast<float>(cx / n), static_cast<float>(cy / n), static_cast<float>(cz / n)};
    float radius = 0.0f;
    for (const MeshVertex& v : mesh.vertices) {
        const float d = length(sub(position(v), centre));
        radius = d > radius ? d : radius;
    }
    mesh.sphereCentre = {centre.x, centre.y, centre.z};
    // Round up by one part in a million so that every vertex tests as inside despite float error.
    mesh.sphereRadius = radius * (1.0f + 1e-6f);
}

DecodedMesh decodeXMesh(std::span<const std::uint8_t> bytes) {
    std::string text;
    if (std::string error = detail::sanitizeXFile(bytes, text); !error.empty()) {
        return meshError(error);
    }
    Assimp::Importer importer;
    // Only validation runs inside Assimp; the collector does the rest (see MeshCollector::append).
    const unsigned flags = aiProcess_ValidateDataStructure;
    const aiScene* scene = importer.ReadFileFromMemory(text.data(), text.size(), flags, "x");
    if (scene == nullptr) {
        // Parser messages may quote the rest of the file; keep the first line, briefly.
        std::string message = importer.GetErrorString();
        message = message.substr(0, message.find('\n'));
        if (message.size() > kMaxMessageLength) {
            message = message.substr(0, kMaxMessageLength) + "...";
        }
        return meshError("Mesh: " + (message.empty() ? std::string("cannot read the file") : message));
    }
    if (scene->mRootNode == nullptr) {
        return meshError("Mesh: file has no frames");
    }
    MeshCollector collector(*scene);
    if (std::string error = collector.collect(*scene->mRootNode, aiMatrix4x4(), 0); !error.empty()) {
        return meshError(error);
    }
    MeshData& mesh = collector.mesh();
    if (mesh.indices.empty()) {
        return meshError("Mesh: no triangles");
    }
    for (const MeshVertex& v : mesh.vertices) {
        if (!std::isfinite(v.px) || !std::isfinite(v.py) || !std::isfinite(v.pz)) {
            return meshError("Mesh: vertex position is not a finite number");
        }
    }
    dropUnusedVertices(mesh);
    computeNormals(mesh);
    computeBoundingSphere(mesh);
    return DecodedMesh{std::move(mesh), {}};
}

} // namespace corvanne::gfx
