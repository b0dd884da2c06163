/*
 * Tests decodeXMesh on DirectX .x input in both its text and binary encodings. Small hand-written
 * meshes, including a quad, a cube with and without per-face normals, framed copies and an
 * exporter-style file, are checked for vertex and face counts, winding, normals, texture
 * coordinates and bounding sphere. expectWellFormed holds the invariants every successful decode
 * must meet, and faceNormal derives a triangle's facing from its index order. A parameterised
 * table lists malformed inputs with their exact message or just the "Mesh: " prefix, and a final
 * loop decodes many truncated copies of one file.
 */
#include "CodecTestSupport.h"
#include "gfx/codecs/MeshDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <sstream>

namespace corvanne::gfx {
namespace {

using test::asBytes;

// Triangle 0,1,2 runs clockwise seen from -z, so its front faces the viewer at negative z.
const std::string kQuad = R"(xof 0303txt 0032
Mesh Quad {
 4;
 -1.0;1.0;0.0;,
 1.0;1.0;0.0;,
 1.0;-1.0;0.0;,
 -1.0;-1.0;0.0;;
 2;
 3;0,1,2;,
 3;0,2,3;;
 MeshTextureCoords {
  4;
  0.0;0.0;,
  1.0;0.0;,
  1.0;1.0;,
  0.0;1.0;;
 }
}
)";

// Six quads, each clockwise seen from outside.
const std::string kCubeCorners = R"(
 8;
 -1.0;-1.0;-1.0;, -1.0;1.0;-1.0;, 1.0;1.0;-1.0;, 1.0;-1.0;-1.0;,
 -1.0;-1.0;1.0;, -1.0;1.0;1.0;, 1.0;1.0;1.0;, 1.0;-1.0;1.0;;
 6;
 4;0,1,2,3;, 4;7,6,5,4;, 4;4,5,1,0;, 4;3,2,6,7;, 4;1,5,6,2;, 4;4,0,3,7;;
)";

// Has no MeshNormals block, so the decoder must compute normals itself; the eight corners stay
// shared between faces.
const std::string kSmoothCube = "xof 0303txt 0032\nMesh Cube {" + kCubeCorners + "}\n";

// Each quad points all four corners at one normal, so a cube corner touching three faces gets
// three different normals and must be split: 8 corners × 3 = 24 vertices.
const std::string kFlatCube = "xof 0303txt 0032\nMesh Cube {" + kCubeCorners + R"(
 MeshNormals {
  6;
  0.0;0.0;-1.0;, 0.0;0.0;1.0;, -1.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;, 0.0;-1.0;0.0;;
  6;
  4;0,0,0,0;, 4;1,1,1,1;, 4;2,2,2,2;, 4;3,3,3,3;, 4;4,4,4,4;, 4;5,5,5,5;;
 }
}
)";

// The quad once in a root frame moved by +1 along y and +3 along z, and once more in a child frame moved by a
// further +10 along x (row-vector matrices, translation in the last row).
const std::string kQuadMesh = kQuad.substr(kQuad.find("Mesh"));
// The child frame's translation adds to its parent's, so the second quad sits at (10, 1, 3). x
// then spans -1..1 and 9..11, and the merged mesh's sphere centre is (5, 1, 3).
const std::string kTwoQuads =
    "xof 0303txt 0032\nFrame Root {\n"
    " FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,1.0,3.0,1.0;; }\n" +
    kQuadMesh +
    "Frame Moved {\n"
    " FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 10.0,0.0,0.0,1.0;; }\n" +
    kQuadMesh + "}\n}\n";

// The quad in the binary encoding: name tokens, braces, one integer list for the vertex count, a
// float list for the positions and an integer list for the faces.
const std::vector<std::uint8_t> kBinaryQuad = {
    0x78, 0x6F, 0x66, 0x20, 0x30, 0x33, 0x30, 0x32, 0x62, 0x69, 0x6E, 0x20, 0x30, 0x30, 0x33, 0x32, 0x01, 0x00, 0x04,
    0x00, 0x00, 0x00, 0x4D, 0x65, 0x73, 0x68, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x51, 0x75, 0x61, 0x64, 0x0A, 0x00,
    0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x07, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,
    0xBF, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xBF, 0x00,
    0x00, 0x80, 0xBF, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x09, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x0B, 0x00};

// Wraps the quad in depth frames that carry no transform, so only the nesting depth changes; 40
// must decode and 100 must fail.
std::string nested(int depth) {
    std::string x = "xof 0303txt 0032\n";
    for (int i = 0; i < depth; ++i) {
        x += "Frame F" + std::to_string(i) + " {\n";
    }
    x += kQuadMesh;
    for (int i = 0; i < depth; ++i) {
        x += "}\n";
    }
    return x;
}

// The quad as an exporter writes it: templates, a header, comments, a material with a texture
// name holding braces and digits, a material list with a reference, and duplication indices.
const std::string kExporterQuad = R"(xof 0302txt 0032
// written by hand to look like exporter output
template Header {
 <3D82AB43-62DA-11cf-AB39-0020AF71E433>
 WORD major;
 WORD minor;
 DWORD flags;
}
template Mesh {
 <3D82AB44-62DA-11cf-AB39-0020AF71E433>
 DWORD nVertices;
 array Vector vertices[nVertices];
 DWORD nFaces;
 array MeshFace faces[nFaces];
 [...]
}
Header {
 1;
 0;
 1;
}
Material Paper {
 1.000000;1.000000;1.000000;1.000000;;
 0.000000;
 0.000000;0.000000;0.000000;;
 0.000000;0.000000;0.000000;;
 TextureFilename {
  "tex{7}_123456789.dds";
 }
}
Frame Scene_Root {
 FrameTransformMatrix {
  1.000000,0.000000,0.000000,0.000000,
  0.000000,1.000000,0.000000,0.000000,
  0.000000,0.000000,1.000000,0.000000,
  0.000000,0.000000,0.000000,1.000000;;
 }
 Mesh Quad01 {
  4;
  -1.000000;1.000000;0.000000;,
  1.000000;1.000000;0.000000;,
  1.000000;-1.000000;0.000000;,
  -1.000000;-1.000000;0.000000;;
  1;
  4;0,1,2,3;;
  MeshMaterialList {
   1;
   1;
   0;;
   {Paper}
  }
  MeshNormals {
   1;
   0.000000;0.000000;-1.000000;;
   1;
   4;0,0,0,0;;
  }
  MeshTextureCoords {
   4;
   0.000000;0.000000;,
   1.000000;0.000000;,
   1.000000;1.000000;,
   0.000000;1.000000;;
  }
  VertexDuplicationIndices {
   4;
   4;
   0,
   1,
   2,
   3;
  }
 }
}
)";

// Bare triple for the cross product below; it carries no normal or texture data.
struct Vec {
    float x, y, z;
};
Vec positionOf(const MeshVertex& v) { return {v.px, v.py, v.pz}; }
// Cross product (b − a) × (c − a), not normalised, so its sign follows the index order. For the
// quad's first triangle, e1 = (2,0,0) and e2 = (2,−2,0), giving z = 2·(−2) − 0·2 = −4, so it faces
// −z. face must be below faceCount().
Vec faceNormal(const MeshData& mesh, std::size_t face) {
    const Vec a = positionOf(mesh.vertices[mesh.indices[face * 3]]);
    const Vec b = positionOf(mesh.vertices[mesh.indices[face * 3 + 1]]);
    const Vec c = positionOf(mesh.vertices[mesh.indices[face * 3 + 2]]);
    const Vec e1{b.x - a.x, b.y - a.y, b.z - a.z};
    const Vec e2{c.x - a.x, c.y - a.y, c.z - a.z};
    return {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
}

// ASSERT_* failures here return from this helper only, so the calling test goes on with its own
// checks afterwards.
void expectWellFormed(const MeshData& mesh) {
    ASSERT_EQ(mesh.indices.size() % 3, 0u);
    for (std::uint16_t index : mesh.indices) {
        // Indices are 16-bit, so the vertex count the decoder may produce is bounded by 65535.
        ASSERT_LT(index, mesh.vertices.size());
    }
    for (const MeshVertex& v : mesh.vertices) {
        const float dx = v.px - mesh.sphereCentre[0];
        const float dy = v.py - mesh.sphereCentre[1];
        const float dz = v.pz - mesh.sphereCentre[2];
        // No tolerance is allowed: the radius must reach every vertex, not merely come close.
        EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), mesh.sphereRadius);
        EXPECT_NEAR(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz, 1.0f, 1e-4f);
    }
}

TEST(XMeshDecoder, QuadKeepsPositionsTextureCoordinatesAndWinding) {
    const DecodedMesh result = decodeXMesh(asBytes(kQuad));
    ASSERT_TRUE(result.ok()) << result.error;
    const MeshData& mesh = result.mesh;
    expectWellFormed(mesh);
    EXPECT_EQ(mesh.vertexCount(), 4u);
    EXPECT_EQ(mesh.faceCount(), 2u);

    // Texture origin at the top-left: the file's (u, v) stay attached to their corners.
    const std::map<std::pair<float, float>, std::pair<float, float>> uvAt = {
        {{-1, 1}, {0, 0}}, {{1, 1}, {1, 0}}, {{1, -1}, {1, 1}}, {{-1, -1}, {0, 1}}};
    for (const MeshVertex& v : mesh.vertices) {
        EXPECT_EQ(v.pz, 0.0f);
        const auto it = uvAt.find({v.px, v.py});
        ASSERT_NE(it, uvAt.end()) << v.px << "," << v.py;
        EXPECT_EQ(v.u, it->second.first);
        EXPECT_EQ(v.v, it->second.second);
        // kQuad has no normals, so these are computed ones and must agree with the clockwise
        // winding toward −z.
        EXPECT_NEAR(v.nz, -1.0f, 1e-6f);
    }
    // Clockwise faces keep their order, so both still face -z.
    for (std::size_t f = 0; f < mesh.faceCount(); ++f) {
        EXPECT_LT(faceNormal(mesh, f).z, 0.0f);
    }
    // The corners are (±1, ±1, 0), each √2 from the origin, which must be the centre for this
    // radius.
    EXPECT_NEAR(mesh.sphereRadius, std::sqrt(2.0f), 1e-5f);
}

TEST(XMeshDecoder, CubeWithoutNormalsSharesCornersAndSmoothsNormals) {
    const DecodedMesh result = decodeXMesh(asBytes(kSmoothCube));
    ASSERT_TRUE(result.ok()) << result.error;
    const MeshData& mesh = result.mesh;
    expectWellFormed(mesh);
    EXPECT_EQ(mesh.vertexCount(), 8u);
    // Six quads each become two triangles, hence 12.
    EXPECT_EQ(mesh.faceCount(), 12u);
    for (const MeshVertex& v : mesh.vertices) {
        // Each corner's normal points diagonally outwards.
        const float k = 1.0f / std::sqrt(3.0f);
        EXPECT_NEAR(v.nx, v.px * k, 1e-4f);
        EXPECT_NEAR(v.ny, v.py * k, 1e-4f);
        EXPECT_NEAR(v.nz, v.pz * k, 1e-4f);
    }
    for (std::size_t f = 0; f < mesh.faceCount(); ++f) {
        const Vec n = faceNormal(mesh, f);
        const MeshVertex& a = mesh.vertices[mesh.indices[f * 3]];
        // The cube is centred on the origin, so a face normal pointing away from it has a positive
        // dot product with any of its corners.
        EXPECT_GT(n.x * a.px + n.y * a.py + n.z * a.pz, 0.0f) << "face " << f << " faces inwards";
    }
    EXPECT_NEAR(mesh.sphereCentre[0], 0.0f, 1e-6f);
    EXPECT_NEAR(mesh.sphereCentre[1], 0.0f, 1e-6f);
    EXPECT_NEAR(mesh.sphereCentre[2], 0.0f, 1e-6f);
    EXPECT_NEAR(mesh.sphereRadius, std::sqrt(3.0f), 1e-5f);
}

TEST(XMeshDecoder, CubeWithFaceNormalsSplitsCornersAndKeepsFacesFlat) {
    const DecodedMesh result = decodeXMesh(asBytes(kFlatCube));
    ASSERT_TRUE(result.ok()) << result.error;
    const MeshData& mesh = result.mesh;
    expectWellFormed(mesh);
    EXPECT_EQ(mesh.vertexCount(), 24u);
    EXPECT_EQ(mesh.faceCount(), 12u);
    for (std::size_t f = 0; f < mesh.faceCount(); ++f) {
        const Vec n = faceNormal(mesh, f);
        // Each corner's stored normal must equal its triangle's unit normal, which is only
        // possible when corners are not shared across faces.
        const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        for (int k = 0; k < 3; ++k) {
            const MeshVertex& v = mesh.vertices[mesh.indices[f * 3 + static_cast<std::size_t>(k)]];
            EXPECT_NEAR(v.nx, n.x / len, 1e-5f);
            EXPECT_NEAR(v.ny, n.y / len, 1e-5f);
            EXPECT_NEAR(v.nz, n.z / len, 1e-5f);
        }
    }
}

TEST(XMeshDecoder, MergesMeshesWithFrameTransforms) {
    const DecodedMesh result = decodeXMesh(asBytes(kTwoQuads));
    ASSERT_TRUE(result.ok()) << result.error;
    const MeshData& mesh = result.mesh;
    expectWellFormed(mesh);
    EXPECT_EQ(mesh.vertexCount(), 8u);
    EXPECT_EQ(mesh.faceCount(), 4u);
    int moved = 0;
    for (const MeshVertex& v : mesh.vertices) {
        // Only the child frame's copy lies at x from 9 to 11, so exactly its four vertices pass x
        // > 5.
        moved += v.px > 5.0f ? 1 : 0;
    }
    EXPECT_EQ(moved, 4);
    EXPECT_NEAR(mesh.sphereCentre[0], 5.0f, 1e-5f);
    EXPECT_NEAR(mesh.sphereCentre[1], 1.0f, 1e-5f);
    EXPECT_NEAR(mesh.sphereCentre[2], 3.0f, 1e-5f);
}

// Must give the same counts and −z winding as the text quad, showing both encodings reach one
// result.
TEST(XMeshDecoder, ReadsTheBinaryEncoding) {
    const DecodedMesh result = decodeXMesh(kBinaryQuad);
    ASSERT_TRUE(result.ok()) << result.error;
    expectWellFormed(result.mesh);
    EXPECT_EQ(result.mesh.vertexCount(), 4u);
    EXPECT_EQ(result.mesh.faceCount(), 2u);
    for (std::size_t f = 0; f < result.mesh.faceCount(); ++f) {
        EXPECT_LT(faceNormal(result.mesh, f).z, 0.0f);
    }
}

// The templates, Header, Material, material list and duplication indices must all be skipped
// without error. The single four-index face must be split into two triangles that keep the −z
// winding.
TEST(XMeshDecoder, SkipsWhatTheMeshDoesNotNeed) {
    const DecodedMesh result = decodeXMesh(asBytes(kExporterQuad));
    ASSERT_TRUE(result.ok()) << result.error;
    const MeshData& mesh = result.mesh;
    expectWellFormed(mesh);
    EXPECT_EQ(mesh.vertexCount(), 4u);
    EXPECT_EQ(mesh.faceCount(), 2u); // the quad is split into a fan of two triangles
    for (std::size_t f = 0; f < mesh.faceCount(); ++f) {
        EXPECT_LT(faceNormal(mesh, f).z, 0.0f);
    }
    for (const MeshVertex& v : mesh.vertices) {
        EXPECT_EQ(v.u, v.px > 0 ? 1.0f : 0.0f);
        // Corners with positive x have u = 1 and corners with positive y have v = 0, as the file
        // lists them.
        EXPECT_EQ(v.v, v.py > 0 ? 0.0f : 1.0f);
    }
}

// Row-vector matrices: a quarter turn about y takes +x to -z and +z to +x.
TEST(XMeshDecoder, AppliesFrameRotationsInRowVectorConvention) {
    // Row 0 (0,0,−1) is where +x goes and row 2 (1,0,0) is where +z goes; rounding removes float
    // noise, and sorting ignores the vertex order.
    const std::string x =
        "xof 0303txt 0032\nFrame Turned {\n"
        " FrameTransformMatrix { 0.0,0.0,-1.0,0.0, 0.0,1.0,0.0,0.0, 1.0,0.0,0.0,0.0, 0.0,0.0,0.0,1.0;; }\n"
        " Mesh T { 3; 1.0;0.0;0.0;, 0.0;1.0;0.0;, 0.0;0.0;1.0;; 1; 3;0,1,2;; }\n}\n";
    const DecodedMesh result = decodeXMesh(asBytes(x));
    ASSERT_TRUE(result.ok()) << result.error;
    ASSERT_EQ(result.mesh.vertexCount(), 3u);
    std::vector<std::array<float, 3>> positions;
    for (const MeshVertex& v : result.mesh.vertices) {
        positions.push_back({std::round(v.px), std::round(v.py), std::round(v.pz)});
    }
    std::sort(positions.begin(), positions.end());
    const std::vector<std::array<float, 3>> expected = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    EXPECT_EQ(positions, expected);
}

TEST(XMeshDecoder, DropsLinesAndTheVerticesOnlyTheyUse) {
    // The face "2;2,3" has only two indices, so it is dropped, and vertex 3 at (5,5,5) is used by
    // nothing else. A radius below 1 proves that vertex was left out of the sphere too.
    const std::string x = "xof 0303txt 0032\nMesh M { 4; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;, 5.0;5.0;5.0;; "
                          "2; 3;0,1,2;, 2;2,3;; }";
    const DecodedMesh result = decodeXMesh(asBytes(x));
    ASSERT_TRUE(result.ok()) << result.error;
    expectWellFormed(result.mesh);
    EXPECT_EQ(result.mesh.vertexCount(), 3u);
    EXPECT_EQ(result.mesh.faceCount(), 1u);
    EXPECT_LT(result.mesh.sphereRadius, 1.0f);
}

TEST(XMeshDecoder, AcceptsFramesNestedAsDeepAsRealFiles) {
    const std::string x = nested(40);
    const DecodedMesh result = decodeXMesh(asBytes(x));
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.mesh.faceCount(), 2u);
}

// The top-level quad is untransformed (x −1..1) and the framed one sits at x 9..11, so both must
// be merged, giving a centre x of 5.
TEST(XMeshDecoder, KeepsMeshesOutsideFramesNextToFrames) {
    const std::string x =
        kQuad +
        "Frame Moved {\n"
        " FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 10.0,0.0,0.0,1.0;; }\n" +
        kQuadMesh + "}\n";
    const DecodedMesh result = decodeXMesh(asBytes(x));
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.mesh.vertexCount(), 8u);
    EXPECT_NEAR(result.mesh.sphereCentre[0], 5.0f, 1e-5f);
}

// Every position has a distinct x of i, so no two corners can merge and the vertex count cannot
// drop below the 16-bit limit.
TEST(XMeshDecoder, RejectsTooManyVerticesForSixteenBitIndices) {
    constexpr int kTriangles = 22000; // 66000 distinct corners
    std::ostringstream x;
    x << "xof 0303txt 0032\nMesh Big {\n" << kTriangles * 3 << ";\n";
    for (int i = 0; i < kTriangles * 3; ++i) {
        // The last vertex ends its list with ';' where the others use ','.
        x << i << ".0;" << (i % 3) << ".0;0.0;" << (i + 1 < kTriangles * 3 ? ",\n" : ";\n");
    }
    x << kTriangles << ";\n";
    for (int t = 0; t < kTriangles; ++t) {
        x << "3;" << t * 3 << "," << t * 3 + 1 << "," << t * 3 + 2 << ";" << (t + 1 < kTriangles ? ",\n" : ";\n");
    }
    x << "}\n";
    const DecodedMesh result = decodeXMesh(asBytes(x.str()));
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.mesh.empty());
    EXPECT_EQ(result.error, "Mesh: more than 65535 vertices");
}

struct MeshErrorCase {
    const char* name;
    std::string bytes;
    const char* error; // nullptr: any message from the parser
};

void PrintTo(const MeshErrorCase& c, std::ostream* os) { *os << c.name; }

class XMeshErrorTest : public testing::TestWithParam<MeshErrorCase> {};

TEST_P(XMeshErrorTest, ReportsError) {
    const MeshErrorCase& c = GetParam();
    const DecodedMesh result = decodeXMesh(asBytes(c.bytes));
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.mesh.empty());
    if (c.error != nullptr) {
        EXPECT_EQ(result.error, c.error);
    } else {
        EXPECT_EQ(result.error.rfind("Mesh: ", 0), 0u) << result.error;
        EXPECT_GT(result.error.size(), 6u);
    }
}

// IndexOnePastEnd uses index 3 with three vertices, the first value out of range.
// HugeFaceIndexCount has a 23-digit count, which the message reports only as above 10^15 instead
// of echoing it. The binary cases are built with std::string(pointer, length) because they hold
// zero bytes that would otherwise end the string early.
const MeshErrorCase kMeshErrors[] = {
    {"Empty", "", "Mesh: not a DirectX .x file"},
    {"Garbage", "\x89PNG\r\n\x1a\n garbage garbage garbage", "Mesh: not a DirectX .x file"},
    {"HeaderOnly", "xof 0303txt 0032", nullptr},
    {"UnbalancedBraces", "xof 0303txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;", nullptr},
    {"IndexOutOfRange", "xof 0303txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,7;; }",
     "Mesh: face index out of range"},
    // One past the end: accepted by Assimp's own check, which would then read past its array.
    {"IndexOnePastEnd", "xof 0303txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,3;; }",
     "Mesh: face index out of range"},
    {"NormalIndexOutOfRange",
     "xof 0303txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; "
     "MeshNormals { 1; 0;0;1;; 1; 3;0,0,4;; } }",
     "Mesh: face index out of range"},
    {"TextureCoordinateCountMismatch",
     "xof 0303txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; "
     "MeshTextureCoords { 2; 0;0;, 1;1;; } }",
     "Mesh: texture coordinate count does not match the vertex count"},
    {"MissingVertices", "xof 0303txt 0032\nMesh M { 30; 0;0;0;, 1;0;0;, 0;1;0;; }", "Mesh: truncated mesh data"},
    {"OnlyFrames", "xof 0303txt 0032\nFrame F { }\n", nullptr},
    {"NoFaces", "xof 0303txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 0;; }", nullptr},
    {"UnknownFormat", "xof 0303qqq 0032\nMesh M { }", "Mesh: unsupported .x format 'qqq '"},
    {"OddFloatSize", "xof 0303txt 0016\nMesh M { }", "Mesh: unsupported float size '0016'"},
    {"Compressed", "xof 0303tzip0032\x10\x00\x00\x00garbage", "Mesh: compressed .x files are not supported"},
    // Counts are used to size arrays before any element is read.
    {"HugeVertexCount", "xof 0303txt 0032\nMesh M { 400000000; 0.0;0.0;0.0;; }",
     "Mesh: count 400000000 is out of range"},
    {"HugeFaceIndexCount",
     "xof 0303txt 0032\nMesh M { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 99999999999999999999999;0,1,2;; }",
     "Mesh: count above 10^15 is out of range"},
    {"NegativeCount", "xof 0303txt 0032\nMesh M { -1; 0.0;0.0;0.0;; }", "Mesh: count -1 is out of range"},
    {"DeepNesting", nested(100), "Mesh: frames nested too deeply"},
    {"BinaryHugeCount",
     std::string("xof 0303bin 0032") + std::string("\x01\x00\x04\x00\x00\x00Mesh\x0a\x00", 12) +
         std::string("\x06\x00\x01\x00\x00\x00\x00\x00\x00\x10\x0b\x00", 12),
     "Mesh: count 268435456 is out of range"},
    // Positions beyond float range or not numbers at all: refused, not silently made 0.
    {"PositionBeyondFloat", "xof 0303txt 0032\nMesh M { 3; 0.0;0.0;0.0;, 1e39;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; }",
     "Mesh: vertex position is not a finite number"},
    {"BinaryNaNPosition",
     std::string("xof 0303bin 0032") + std::string("\x01\x00\x04\x00\x00\x00Mesh\x0a\x00", 12) +
         std::string("\x06\x00\x01\x00\x00\x00\x03\x00\x00\x00", 10) + std::string("\x07\x00\x09\x00\x00\x00", 6) +
         std::string("\x00\x00\xc0\x7f", 4) + std::string(32, '\0') +
         std::string(
             "\x06\x00\x05\x00\x00\x00\x01\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00",
             26) +
         std::string("\x0b\x00", 2),
     "Mesh: vertex position is not a finite number"},
    {"BinaryTruncatedList", std::string("xof 0303bin 0032") + std::string("\x07\x00\x09\x00\x00\x00\x00\x00", 8),
     "Mesh: truncated binary data"},
};

// Each case's name becomes its test name, so names must stay unique and valid as identifiers.
INSTANTIATE_TEST_SUITE_P(Corrupt, XMeshErrorTest, testing::ValuesIn(kMeshErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// Cutting a file anywhere yields a mesh or a message, never a crash.
TEST(XMeshDecoder, TruncatedFilesFailCleanly) {
    // Every seventh prefix length, from 0 bytes upward, must give exactly one of a mesh or an
    // error, since ok() differs from having a message.
    for (std::size_t n = 0; n < kFlatCube.size(); n += 7) {
        const DecodedMesh result = decodeXMesh(asBytes(kFlatCube.substr(0, n)));
        EXPECT_NE(result.ok(), !result.error.empty()) << n;
    }
}

} // namespace
} // namespace corvanne::gfx
