#include "anim3d/BuiltInModels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "base/Angles.h"

namespace corvanne::builtin {
namespace {

using gfx::Image;
using gfx::MeshData;
using gfx::MeshVertex;

struct Rgba {
    float r, g, b, a;
};

Rgba mix(Rgba x, Rgba y, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Paints an image from a function of the texel centre's (u, v) in [0, 1].
template <class Paint> Image paint(int width, int height, Paint&& colourAt) {
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba c = colourAt((x + 0.5f) / width, (y + 0.5f) / height);
            std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(std::clamp(c.r, 0.0f, 1.0f) * 255 + 0.5f);
            p[1] = static_cast<std::uint8_t>(std::clamp(c.g, 0.0f, 1.0f) * 255 + 0.5f);
            p[2] = static_cast<std::uint8_t>(std::clamp(c.b, 0.0f, 1.0f) * 255 + 0.5f);
            p[3] = static_cast<std::uint8_t>(std::clamp(c.a, 0.0f, 1.0f) * 255 + 0.5f);
        }
    return image;
}

void addVertex(MeshData& mesh, float x, float y, float z, float u, float v) {
    mesh.vertices.push_back(MeshVertex{x, y, z, 0, 0, -1, u, v});
}

// Appends triangle (a, b, c) turned so that it is clockwise on the picture when seen from -z.
void addFacingTriangle(MeshData& mesh, std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    const MeshVertex &p = mesh.vertices[a], &q = mesh.vertices[b], &r = mesh.vertices[c];
    const float cross = (q.px - p.px) * (r.py - p.py) - (q.py - p.py) * (r.px - p.px);
    // With y down, a positive z cross product is clockwise on the picture.
    if (cross >= 0) {
        mesh.indices.insert(mesh.indices.end(), {a, b, c});
    } else {
        mesh.indices.insert(mesh.indices.end(), {a, c, b});
    }
}

// A flat polygon in the z = 0 plane: a fan around its first point, texture from `uv`.
template <class UV> MeshData flatFan(std::initializer_list<std::array<float, 2>> outline, UV&& uv) {
    MeshData mesh;
    for (const auto& p : outline) {
        const auto [u, v] = uv(p[0], p[1]);
        addVertex(mesh, p[0], p[1], 0, u, v);
    }
    for (std::size_t i = 1; i + 1 < mesh.vertices.size(); ++i)
        addFacingTriangle(mesh, 0, static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(i + 1));
    gfx::computeBoundingSphere(mesh);
    return mesh;
}

// ---- Butterfly -------------------------------------------------------------------------------

constexpr float kBodyHalfLength = 45.0f;
constexpr float kWingSpan = 120.0f;
constexpr float kWingHalfLength = 70.0f;

// Radius of the body at z: a round head, a thick thorax and a tapering abdomen.
float bodyRadius(float z) {
    const float head = 38.0f, headRadius = 7.0f;
    if (z > head - headRadius * 0.3f) {
        const float d = (z - head) / headRadius;
        return headRadius * std::sqrt(std::max(0.0f, 1 - d * d));
    }
    if (z > 12.0f) return 8.5f * std::sqrt(std::max(0.0f, 1 - std::pow((z - 24.0f) / 14.0f, 2.0f))) + 1.5f;
    const float t = (z + kBodyHalfLength) / (12.0f + kBodyHalfLength); // 0 at the tail, 1 at the thorax
    return 1.0f + 5.5f * std::sin(t * std::numbers::pi_v<float> * 0.55f + 0.05f);
}

// An elliptic lobe of the wing: inside where the value is below 1.
float lobe(float u, float v, float cu, float cv, float ru, float rv, float turn) {
    const float c = std::cos(turn), s = std::sin(turn);
    const float du = u - cu, dv = v - cv;
    const float a = (du * c + dv * s) / ru, b = (-du * s + dv * c) / rv;
    return a * a + b * b;
}

} // namespace

MeshData ButterflyBodyMesh() {
    MeshData mesh;
    constexpr int kRings = 28, kSegments = 12;
    // Ring 0 is the tail tip, ring kRings the head tip: both collapse to a point.
    for (int ring = 0; ring <= kRings; ++ring) {
        const float z = -kBodyHalfLength + 2 * kBodyHalfLength * ring / kRings;
        const float r = (ring == 0 || ring == kRings) ? 0.0f : bodyRadius(z);
        for (int s = 0; s <= kSegments; ++s) {
            const float a = kTwoPi * s / kSegments;
            addVertex(mesh, r * std::cos(a), r * std::sin(a), z, static_cast<float>(s) / kSegments,
                      1.0f - static_cast<float>(ring) / kRings);
        }
    }
    for (int ring = 0; ring < kRings; ++ring)
        for (int s = 0; s < kSegments; ++s) {
            const auto i = static_cast<std::uint16_t>(ring * (kSegments + 1) + s);
            const auto j = static_cast<std::uint16_t>(i + kSegments + 1);
            // Outward normals would point towards the viewer on the near side; with y down those
            // triangles must be wound the other way to be clockwise on the picture.
            mesh.indices.insert(mesh.indices.end(), {i, j, static_cast<std::uint16_t>(i + 1)});
            mesh.indices.insert(mesh.indices.end(),
                                {static_cast<std::uint16_t>(i + 1), j, static_cast<std::uint16_t>(j + 1)});
        }
    gfx::computeBoundingSphere(mesh);
    return mesh;
}

MeshData ButterflyWingMesh() {
    // The wing's shape is in the texture's alpha; the mesh is its rectangle in the x-z plane,
    // hinged on the body's axis (x = 0).
    MeshData mesh;
    addVertex(mesh, 0, 0, kWingHalfLength, 0, 0);
    addVertex(mesh, kWingSpan, 0, kWingHalfLength, 1, 0);
    addVertex(mesh, 0, 0, -kWingHalfLength, 0, 1);
    addVertex(mesh, kWingSpan, 0, -kWingHalfLength, 1, 1);
    mesh.indices = {0, 1, 2, 2, 1, 3};
    gfx::computeBoundingSphere(mesh);
    return mesh;
}

Image ButterflyBodyTexture() {
    const Rgba dark{0.10f, 0.07f, 0.05f, 1}, fur{0.32f, 0.22f, 0.12f, 1}, stripe{0.85f, 0.68f, 0.30f, 1};
    return paint(16, 64, [&](float u, float v) {
        // v runs from the head (0) to the tail (1); the abdomen is ringed.
        Rgba c = mix(dark, fur, 0.5f + 0.5f * std::sin(u * kTwoPi * 3));
        if (v > 0.38f && std::sin(v * 70.0f) > 0.55f) c = mix(c, stripe, 0.7f);
        return c;
    });
}

Image ButterflyWingTexture() {
    const Rgba orange{0.98f, 0.52f, 0.08f, 1}, deep{0.78f, 0.25f, 0.03f, 1}, black{0.06f, 0.04f, 0.03f, 1},
        white{1, 0.97f, 0.88f, 1};
    return paint(128, 128, [&](float u, float v) {
        // u runs out from the hinge, v from the head (0) to the tail (1).
        const float fore = lobe(u, v, 0.46f, 0.33f, 0.52f, 0.26f, -0.45f);
        const float hind = lobe(u, v, 0.30f, 0.70f, 0.34f, 0.24f, 0.35f);
        const float e = std::min(fore, hind);
        const float pixel = 1.0f / 40; // about one texel of the lobes' value near the edge
        const float alpha = smoothstep(1.0f, 1.0f - 3 * pixel, e) * smoothstep(0.0f, 0.04f, u);
        Rgba c = mix(orange, deep, smoothstep(0.55f, 0.0f, u) * 0.8f);
        // Veins fan out from the hinge.
        const float angle = std::atan2(v - 0.5f, u + 0.05f);
        const float vein = std::fabs(std::sin(angle * 9.0f));
        c = mix(c, black, smoothstep(0.12f, 0.02f, vein) * smoothstep(0.1f, 0.3f, u) * 0.9f);
        // A black border with white spots.
        const float border = smoothstep(0.62f, 0.70f, e);
        c = mix(c, black, border);
        // Two rows of white dots along the border, one dot per step of the angle from the hinge.
        for (const float row : {0.76f, 0.88f}) {
            const float step = angle * (row < 0.8f ? 11.0f : 16.0f);
            const float along = (step - std::round(step)) * 0.11f, across = (e - row) * 0.9f;
            const float dot = std::sqrt(along * along + across * across);
            c = mix(c, white, smoothstep(0.034f, 0.024f, dot) * 0.95f);
        }
        c.a = alpha;
        return c;
    });
}

// ---- Clock -----------------------------------------------------------------------------------

MeshData ClockFaceMesh() {
    return flatFan({{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}}, [](float x, float y) {
        return std::array<float, 2>{x + 0.5f, y + 0.5f};
    });
}

Image ClockFaceTexture() {
    const Rgba ivory{0.97f, 0.94f, 0.86f, 1}, shade{0.86f, 0.82f, 0.72f, 1}, brass{0.78f, 0.60f, 0.25f, 1},
        brassDark{0.45f, 0.32f, 0.10f, 1}, ink{0.12f, 0.12f, 0.16f, 1};
    constexpr int kSize = 256;
    return paint(kSize, kSize, [&](float u, float v) {
        const float x = u - 0.5f, y = v - 0.5f;
        const float r = std::hypot(x, y) * 2; // 1 at the rim
        const float texel = 2.0f / kSize;
        Rgba c = mix(ivory, shade, smoothstep(0.3f, 0.86f, r));
        // Minute and hour marks.
        const float angle = std::atan2(x, -y); // 0 at 12, clockwise
        const float minutes = angle / kTwoPi * 60;
        const float nearest = std::round(minutes);
        const float across = std::fabs(minutes - nearest) * kTwoPi / 60 * r; // distance in radii
        const bool hour = static_cast<int>(nearest) % 5 == 0;
        const bool quarter = static_cast<int>(nearest) % 15 == 0;
        const float inner = quarter ? 0.62f : hour ? 0.68f : 0.76f;
        const float width = quarter ? 0.030f : hour ? 0.020f : 0.007f;
        const float mark = smoothstep(width + texel, width, across) * smoothstep(inner - texel, inner, r) *
                           smoothstep(0.82f + texel, 0.82f, r);
        c = mix(c, ink, mark);
        // Brass bezel with a darker inner lip.
        c = mix(c, brassDark, smoothstep(0.84f, 0.84f + texel, r));
        c = mix(c, brass, smoothstep(0.88f, 0.88f + texel, r) * (0.7f + 0.3f * std::cos(angle - 0.8f)));
        c.a = smoothstep(1.0f, 1.0f - texel, r);
        return c;
    });
}

namespace {

// A tapered hand from its tail (+y) to its tip (-y); the hands' texture is one colour.
MeshData handMesh(float tail, float tip, float halfWidth) {
    return flatFan({{0, tail},
                    {-halfWidth * 0.6f, tail * 0.5f},
                    {-halfWidth, 0},
                    {-halfWidth * 0.55f, tip * 0.85f},
                    {0, tip},
                    {halfWidth * 0.55f, tip * 0.85f},
                    {halfWidth, 0},
                    {halfWidth * 0.6f, tail * 0.5f}},
                   [](float, float) {
                       return std::array<float, 2>{0.5f, 0.5f};
                   });
}

} // namespace

MeshData ClockHourHandMesh() { return handMesh(0.09f, -0.45f * 0.62f, 0.032f); }

MeshData ClockMinuteHandMesh() {
    // Drawn over the hour hand, so it carries the round cap over the centre of both.
    MeshData mesh = handMesh(0.11f, -0.40f, 0.022f);
    const auto centre = static_cast<std::uint16_t>(mesh.vertices.size());
    addVertex(mesh, 0, 0, 0, 0.5f, 0.5f);
    constexpr int kSteps = 16;
    for (int i = 0; i < kSteps; ++i) {
        const float a = kTwoPi * i / kSteps;
        addVertex(mesh, 0.03f * std::cos(a), 0.03f * std::sin(a), 0, 0.5f, 0.5f);
    }
    for (int i = 0; i < kSteps; ++i)
        addFacingTriangle(mesh, centre, static_cast<std::uint16_t>(centre + 1 + i),
                          static_cast<std::uint16_t>(centre + 1 + (i + 1) % kSteps));
    gfx::computeBoundingSphere(mesh);
    return mesh;
}

Image ClockHandsTexture() {
    return paint(8, 8, [](float, float) { return Rgba{0.10f, 0.11f, 0.16f, 1}; });
}

} // namespace corvanne::builtin
