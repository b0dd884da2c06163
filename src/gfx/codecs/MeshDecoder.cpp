#include "gfx/codecs/MeshDecoder.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string_view>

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

void computeBoundingSphere(MeshData& mesh) {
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


// Assimp sizes its arrays from the counts in the file before reading the elements and recurses
// per nested frame, so a few hostile bytes could ask for gigabytes or overflow the stack. The
// guard below rejects such files before Assimp sees them: no number may exceed what any mesh we
// accept could need, and braces may not nest deeper than real files do.
constexpr std::uint64_t kMaxFileNumber = 1'000'000;
constexpr int kMaxBraceDepth = 64;
constexpr std::size_t kHeaderSize = 16;

bool isWordChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

std::string checkTextBody(std::string_view text) {
    int depth = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '#' || (c == '/' && i + 1 < text.size() && text[i + 1] == '/')) {
            const std::size_t end = text.find('\n', i);
            i = end == std::string_view::npos ? text.size() : end + 1;
        } else if (c == '"' || c == '<') {
            const std::size_t end = text.find(c == '"' ? '"' : '>', i + 1);
            i = end == std::string_view::npos ? text.size() : end + 1;
        } else if (c == '{') {
            if (++depth > kMaxBraceDepth) {
                return "Mesh: objects nested too deeply";
            }
            ++i;
        } else if (c == '}') {
            --depth;
            ++i;
        } else if (c >= '0' && c <= '9') {
            // Counts are read as an optional '-' and digits up to a separator, so only numbers
            // without a fraction or exponent can become a count; a negative one wraps to a huge
            // unsigned value. Digits after a '.' or an exponent mark, or inside names, are skipped.
            const char before = i > 0 ? text[i - 1] : ' ';
            const bool negative = before == '-';
            const char sign = negative && i > 1 ? text[i - 2] : ' ';
            const bool standalone = negative ? !(isWordChar(sign) || sign == '.')
                                             : !(isWordChar(before) || before == '.' || before == '+');
            const std::size_t start = i;
            std::uint64_t value = 0;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                value = value > kMaxFileNumber ? value : value * 10 + static_cast<unsigned>(text[i] - '0');
                ++i;
            }
            const char after = i < text.size() ? text[i] : ' ';
            const bool integer = after != '.' && !isWordChar(after);
            if (standalone && integer) {
                const std::string digits(text.substr(start, std::min<std::size_t>(i - start, 24)));
                if (negative && value != 0) {
                    return "Mesh: negative integer -" + digits + " is not supported";
                }
                if (value > kMaxFileNumber) {
                    return "Mesh: number " + digits + " is out of range";
                }
            }
            while (i < text.size() && isWordChar(text[i])) {
                ++i; // rest of a name such as "Frame01" or "1e5"
            }
        } else if (isWordChar(c)) {
            while (i < text.size() && isWordChar(text[i])) {
                ++i;
            }
        } else {
            ++i;
        }
    }
    return {};
}

// The binary encoding is not handed to Assimp: its binary reader takes any four bytes after a
// token as a count and shares one counter between integer and float lists, so no scan could
// vouch for it. Instead the tokens are rewritten as text holding only what the mesh needs
// (frames, their matrices, meshes with normals and texture coordinates), which then passes the
// same checks as a text file.
struct BinaryToken {
    enum Kind { Name, Integer, Float, OpenBrace, CloseBrace, Template, Other } kind = Other;
    std::string name;
    std::uint32_t integer = 0;
    double real = 0;
};

std::string readBinaryTokens(std::span<const std::uint8_t> body, std::size_t floatSize,
                             std::vector<BinaryToken>& tokens) {
    enum Token : std::uint16_t {
        kName = 1, kString = 2, kInteger = 3, kGuid = 5, kIntegerList = 6, kFloatList = 7,
        kOpenBrace = 0x0A, kCloseBrace = 0x0B, kTemplate = 0x1F,
    };
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(body[at]) | (static_cast<std::uint32_t>(body[at + 1]) << 8) |
               (static_cast<std::uint32_t>(body[at + 2]) << 16) | (static_cast<std::uint32_t>(body[at + 3]) << 24);
    };
    const std::string truncated = "Mesh: truncated binary data";
    std::size_t pos = 0;
    while (pos < body.size()) {
        if (body.size() - pos < 2) {
            return truncated;
        }
        const auto token = static_cast<std::uint16_t>(body[pos] | (body[pos + 1] << 8));
        pos += 2;
        switch (token) {
        case kName:
        case kString: {
            if (body.size() - pos < 4 || body.size() - pos - 4 < u32(pos)) {
                return truncated;
            }
            const std::uint32_t length = u32(pos);
            pos += 4;
            if (token == kName) {
                tokens.push_back(
                    {BinaryToken::Name, std::string(reinterpret_cast<const char*>(body.data()) + pos, length), 0, 0});
            }
            pos += length;
            break;
        }
        case kInteger:
            if (body.size() - pos < 4) {
                return truncated;
            }
            tokens.push_back({BinaryToken::Integer, {}, u32(pos), 0});
            pos += 4;
            break;
        case kGuid:
            if (body.size() - pos < 16) {
                return truncated;
            }
            pos += 16;
            break;
        case kIntegerList:
        case kFloatList: {
            if (body.size() - pos < 4) {
                return truncated;
            }
            const std::uint32_t count = u32(pos);
            pos += 4;
            const std::size_t elementSize = token == kIntegerList ? 4 : floatSize;
            if ((body.size() - pos) / elementSize < count) {
                return truncated;
            }
            for (std::uint32_t k = 0; k < count; ++k, pos += elementSize) {
                if (token == kIntegerList) {
                    tokens.push_back({BinaryToken::Integer, {}, u32(pos), 0});
                } else if (elementSize == 4) {
                    float value;
                    std::memcpy(&value, body.data() + pos, 4);
                    tokens.push_back({BinaryToken::Float, {}, 0, value});
                } else {
                    double value;
                    std::memcpy(&value, body.data() + pos, 8);
                    tokens.push_back({BinaryToken::Float, {}, 0, value});
                }
            }
            break;
        }
        case kOpenBrace:
            tokens.push_back({BinaryToken::OpenBrace, {}, 0, 0});
            break;
        case kCloseBrace:
            tokens.push_back({BinaryToken::CloseBrace, {}, 0, 0});
            break;
        case kTemplate:
            tokens.push_back({BinaryToken::Template, {}, 0, 0});
            break;
        default:
            break; // separators and type keywords: the text form gets its own separators
        }
    }
    return {};
}

// Names become plain identifiers so that they cannot read as numbers or punctuation.
std::string textName(const std::string& name) {
    std::string out;
    for (const char c : name.substr(0, 64)) {
        out += isWordChar(c) ? c : '_';
    }
    if (!out.empty() && out[0] >= '0' && out[0] <= '9') {
        out.insert(out.begin(), '_');
    }
    return out;
}

std::string textNumber(double value) {
    if (!std::isfinite(value)) {
        return "0.0";
    }
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.9g", value);
    std::string text = buffer;
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0"; // a float, never mistaken for a count
    }
    return text;
}

std::string binaryToText(std::span<const std::uint8_t> body, std::size_t floatSize, std::string& text) {
    std::vector<BinaryToken> tokens;
    if (std::string error = readBinaryTokens(body, floatSize, tokens); !error.empty()) {
        return error;
    }
    text = "xof 0303txt 0032\n";
    std::vector<std::string> open; // kinds of the objects being written
    std::size_t i = 0;
    while (i < tokens.size()) {
        const BinaryToken& t = tokens[i];
        // An object header: kind name, optional instance name, opening brace.
        if (t.kind == BinaryToken::Name || t.kind == BinaryToken::Template) {
            std::size_t brace = i + 1;
            if (brace < tokens.size() && tokens[brace].kind == BinaryToken::Name) {
                ++brace;
            }
            if (brace >= tokens.size() || tokens[brace].kind != BinaryToken::OpenBrace) {
                ++i; // a reference or a stray name: nothing the mesh needs
                continue;
            }
            const std::string parent = open.empty() ? std::string() : open.back();
            const std::string& kind = t.name;
            const bool inFrameOrRoot = parent.empty() || parent == "Frame";
            const bool keep = t.kind == BinaryToken::Name &&
                              (((kind == "Frame" || kind == "Mesh") && inFrameOrRoot) ||
                               (kind == "FrameTransformMatrix" && parent == "Frame") ||
                               ((kind == "MeshNormals" || kind == "MeshTextureCoords") && parent == "Mesh"));
            if (keep) {
                if (open.size() >= static_cast<std::size_t>(kMaxBraceDepth)) {
                    return "Mesh: objects nested too deeply";
                }
                text += kind;
                if (brace == i + 2) {
                    text += ' ' + textName(tokens[i + 1].name);
                }
                text += " {\n";
                open.push_back(kind);
                i = brace + 1;
            } else {
                // Skip the whole object, nested ones included.
                int depth = 0;
                for (i = brace; i < tokens.size(); ++i) {
                    depth += tokens[i].kind == BinaryToken::OpenBrace ? 1 : 0;
                    depth -= tokens[i].kind == BinaryToken::CloseBrace ? 1 : 0;
                    if (depth == 0) {
                        break;
                    }
                }
                ++i;
            }
            continue;
        }
        if (t.kind == BinaryToken::CloseBrace && !open.empty()) {
            // The matrix's text form ends with an extra separator after its sixteen values.
            text += open.back() == "FrameTransformMatrix" ? ";\n}\n" : "}\n";
            open.pop_back();
        } else if (!open.empty() && t.kind == BinaryToken::Integer) {
            text += std::to_string(t.integer) + ';';
        } else if (!open.empty() && t.kind == BinaryToken::Float) {
            text += textNumber(t.real) + ';';
        }
        ++i;
    }
    return {};
}

// Checks the header and returns the text to hand to Assimp (the file itself, or the text form of
// a binary file) through `text`, or a message.
std::string prepareXFile(std::span<const std::uint8_t> bytes, std::string& text) {
    if (bytes.size() < kHeaderSize || std::string_view(reinterpret_cast<const char*>(bytes.data()), 4) != "xof ") {
        return "Mesh: not a DirectX .x file";
    }
    const std::string_view format(reinterpret_cast<const char*>(bytes.data()) + 8, 4);
    const std::string_view floatBits(reinterpret_cast<const char*>(bytes.data()) + 12, 4);
    if (floatBits != "0032" && floatBits != "0064") {
        return "Mesh: unsupported float size '" + std::string(floatBits) + "'";
    }
    const std::span<const std::uint8_t> body = bytes.subspan(kHeaderSize);
    if (format == "txt ") {
        text.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    } else if (format == "bin ") {
        if (std::string error = binaryToText(body, floatBits == "0064" ? 8 : 4, text); !error.empty()) {
            return error;
        }
    } else if (format == "tzip" || format == "bzip") {
        // The unpacked text could not be checked before Assimp sizes its arrays from it.
        return "Mesh: compressed .x files are not supported";
    } else {
        return "Mesh: unsupported .x format '" + std::string(format) + "'";
    }
    return checkTextBody(std::string_view(text).substr(kHeaderSize));
}

} // namespace

DecodedMesh decodeXMesh(std::span<const std::uint8_t> bytes) {
    std::string text;
    if (std::string error = prepareXFile(bytes, text); !error.empty()) {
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
    computeNormals(mesh);
    computeBoundingSphere(mesh);
    return DecodedMesh{std::move(mesh), {}};
}

} // namespace corvanne::gfx
