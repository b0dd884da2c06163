/*
 * Lays a glass ball over the picture: a lens of picture-space triangles that samples the picture
 * magnified toward its centre and shaded toward a rim colour, plus a highlight spot added on top.
 * buildBall makes both vertex lists from the picture size and the fields when device objects are
 * made or the picture is reloaded. doDrawBackground then draws them. With no picture, or a radius
 * under one pixel, both lists stay empty and nothing is drawn.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "document/Registries.h"
#include "params/ParamIO.h"
#include "scene/LayerVariants.h"

namespace corvanne {

CORVANNE_REGISTER_LAYER(DS_GlassBallLight);

namespace {

constexpr int kRings = 8;
constexpr int kSegments = 48;
// The highlight sits up and to the left, as light from above-left would put it.
constexpr float kHighlightOffset = -0.38f;
constexpr float kHighlightSize = 0.32f;

// Where a point at `t` (0 centre .. 1 rim) of the ball samples the picture, as a fraction of the
// radius: magnified at the centre, squeezed toward the rim, as a sphere of glass bends light.
float lensSample(float t, float magnification) {
    // The slope is 1 / magnification at the centre, and t = 1 maps to 1, so the rim samples its
    // own place. With magnification 2, t = 0.5 samples 0.5 × (0.5 + 0.5 × 0.25) = 0.3125.
    const float inner = 1.0f / magnification;
    return t * (inner + (1.0f - inner) * t * t);
}

// Linear blend of a toward b by k, rounded: k 0 gives a, k 1 gives b.
std::uint8_t mix(std::uint32_t a, std::uint32_t b, float k) {
    return static_cast<std::uint8_t>(
        std::lround(static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * k));
}

} // namespace

void DS_GlassBallLight::transfer(Archive& ar, int /*version*/) {
    field(ar, "bumpImage", images[0]);
    field(ar, "highlightImage", images[1]);
    field(ar, "shadowImage", images[2]);
    field(ar, "environmentImage", images[3]);
    field(ar, "radius", radius);
    field(ar, "centre", centre);
    field(ar, "magnification", magnification);
    field(ar, "highlightOpacity", highlightOpacity);
    // The loop indexes this five-name table, so extra must hold at most five values.
    static constexpr const char* kExtraNames[] = {"extra 1", "extra 2", "extra 3", "extra 4", "extra 5"};
    for (std::size_t i = 0; i < extra.size(); ++i) field(ar, kExtraNames[i], extra[i]);
    field(ar, "highlightColour", highlightColour);
    field(ar, "rimColour", rimColour);
    transferBase<DS_2D_Light>(ar, *this);
}

void DS_GlassBallLight::buildBall() {
    lens_.clear();
    glow_.clear();
    const float w = static_cast<float>(PictureWidth());
    const float h = static_cast<float>(PictureHeight());
    if (w <= 0 || h <= 0) return;
    // The radius is a fraction of the shorter side: 800 × 600 with 0.25 gives 150 pixels. The
    // negated test also rejects NaN.
    const float r = std::clamp(radius.Scaled(), 0.0f, 1.0f) * std::min(w, h);
    if (!(r >= 1.0f)) return;
    // The centre is in percent: (50, 50) on 800 × 600 is (400, 300). Magnification is in percent
    // held to 1..4, so 150 gives 1.5.
    const float cx = static_cast<float>(std::clamp(centre.x, 0, 100)) / 100.0f * w;
    const float cy = static_cast<float>(std::clamp(centre.y, 0, 100)) / 100.0f * h;
    const float zoom = std::clamp(static_cast<float>(magnification.Get()) / 100.0f, 1.0f, 4.0f);
    const std::uint32_t rim = rimColour.DeviceColour(255);

    auto lensVertex = [&](int ring, int segment) {
        const float t = static_cast<float>(ring) / kRings;
        const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(segment) / kSegments;
        const float dx = std::cos(angle), dy = std::sin(angle);
        const float s = lensSample(t, zoom) * r;
        // The rim darkens toward the rim colour, as the glass grows thick at a grazing view.
        const float shade = 0.6f * t * t * t;
        // The vertex colour goes from white toward the rim colour by 0.6 t³, so the outer ring is
        // 60% rim colour. The position lies t × r out, but the texture coordinate lies s out,
        // scaled to 0..1.
        const std::uint32_t colour = 0xFF000000u | std::uint32_t{mix(255, gfx::redOf(rim), shade)} << 16 |
                                     std::uint32_t{mix(255, gfx::greenOf(rim), shade)} << 8 |
                                     mix(255, gfx::blueOf(rim), shade);
        return gfx::VertexPosColorTex{cx + dx * t * r, cy + dy * t * r,   0,
                                      colour,          (cx + dx * s) / w, (cy + dy * s) / h};
    };
    // 8 rings × 48 segments, two triangles each, gives 2304 vertices. Segment 48 lands at 2π and
    // closes each ring. In ring 0, a and b coincide at the centre, so that cell's second triangle
    // has no area.
    lens_.reserve(static_cast<std::size_t>(kRings) * kSegments * 6);
    for (int ring = 0; ring < kRings; ++ring)
        for (int seg = 0; seg < kSegments; ++seg) {
            const auto a = lensVertex(ring, seg), b = lensVertex(ring, seg + 1);
            const auto c = lensVertex(ring + 1, seg), d = lensVertex(ring + 1, seg + 1);
            lens_.insert(lens_.end(), {a, c, d, a, d, b});
        }

    // The spot sits 0.38 r up and left of the centre. Opacity is in percent, capped at 100, so 50
    // gives alpha 127. The edge alpha is 0, so the spot fades out.
    const float hx = cx + kHighlightOffset * r, hy = cy + kHighlightOffset * r;
    const float hr = kHighlightSize * r;
    const auto alpha = static_cast<std::uint8_t>(std::min<std::uint32_t>(highlightOpacity.Get(), 100) * 255 / 100);
    const gfx::VertexPosColor middle{hx, hy, 0, highlightColour.DeviceColour(alpha)};
    const gfx::Color edge = highlightColour.DeviceColour(0);
    glow_.reserve(kSegments * 3);
    for (int seg = 0; seg < kSegments; ++seg) {
        const float a0 = 2.0f * std::numbers::pi_v<float> * static_cast<float>(seg) / kSegments;
        const float a1 = 2.0f * std::numbers::pi_v<float> * static_cast<float>(seg + 1) / kSegments;
        // A flattened spot, as a window reflected on a curved surface.
        glow_.push_back(middle);
        glow_.push_back({hx + std::cos(a0) * hr, hy + std::sin(a0) * hr * 0.6f, 0, edge});
        glow_.push_back({hx + std::cos(a1) * hr, hy + std::sin(a1) * hr * 0.6f, 0, edge});
    }
}

void DS_GlassBallLight::doCreateDeviceObjects() { buildBall(); }

void DS_GlassBallLight::doReloadBackground() { buildBall(); }

void DS_GlassBallLight::doDrawBackground(bool /*perMonitor*/) {
    gfx::Device* device = context_.device;
    if (!device || !PictureTexture() || lens_.empty()) return;
    // The vertices are already in picture space, so the world is the identity. With blending off,
    // the lens replaces what lies under it.
    View().Apply(*device, gfx::Matrix4::identity());
    device->setAlphaBlendEnabled(false);
    gfx::TextureStage lens = gfx::defaultTextureStage(0);
    lens.colorOp = gfx::StageOp::Modulate;
    lens.alphaOp = gfx::StageOp::SelectArg1;
    device->setTextureStage(0, lens);
    device->setTexture(0, PictureTexture());
    device->drawPrimitiveUp(gfx::PrimitiveType::TriangleList, gfx::VertexFormat::PosColorTex, lens_, lens_.size() / 3);

    // Added after the lens, the highlight brightens the glass.
    drawColouredTriangles(glow_, gfx::BlendFactor::One);
}

} // namespace corvanne
