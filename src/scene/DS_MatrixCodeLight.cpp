/*
 * Rains columns of bar glyphs over the picture, brighter where the picture is bright. buildCells
 * derives the grid from the picture width and the column count, samples luminance per cell and
 * sizes the vertex buffer. Each doUpdate advances a private clock and refills the vertices, which
 * doDrawBackground adds onto the scene. Until buildCells has run with a picture, cols_ is 0 and
 * nothing is drawn.
 */
#include <algorithm>
#include <cmath>

#include "document/Registries.h"
#include "params/ParamIO.h"
#include "scene/LayerVariants.h"

namespace corvanne {

CORVANNE_REGISTER_LAYER(DS_MatrixCodeLight);

namespace {

constexpr int kMaxColumns = 128;
constexpr int kMaxRows = 256;
constexpr int kMaxTrail = 48;
// Five strokes make a glyph: left, right, top, middle and bottom bars.
constexpr int kStrokes = 5;
constexpr float kCellAspect = 1.4f;
constexpr float kGlyphChangesPerSecond = 4.0f;
// A step of the clock is capped, so that a pause does not make the columns jump.
constexpr double kMaxStep = 0.2;

// The same inputs always give the same output, so each column's speed and start, and each glyph's
// shape, recur every frame without being stored.
std::uint32_t hash(std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0) {
    std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Takes the low 24 bits as a fraction in [0, 1): 0x800000 gives 0.5.
float unit(std::uint32_t h) { return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0x1000000); }

} // namespace

void DS_MatrixCodeLight::transfer(Archive& ar, int version) {
    field(ar, "columns", columns);
    field(ar, "fallSpeed", fallSpeed);
    field(ar, "trailLength", trailLength);
    field(ar, "seed", seed);
    field(ar, "extra", extra);
    field(ar, "glyphGap", glyphGap);
    field(ar, "headColour", headColour);
    field(ar, "trailColour", trailColour);
    field(ar, "opacity", opacity);
    // Only records of version 2 and later hold glyphImage.
    if (version > 1) field(ar, "glyphImage", glyphImage);
    transferBase<DS_2D_Light>(ar, *this);
}

void DS_MatrixCodeLight::buildCells() {
    cols_ = rows_ = 0;
    luminance_.clear();
    vertices_.clear();
    vertexCount_ = 0;
    const int w = PictureWidth();
    const int h = PictureHeight();
    if (w <= 0 || h <= 0) return;
    // Columns are held to 1..128, and cells are 1.4 times as tall as wide. A 1280 × 720 picture
    // with 64 columns gives 20 × 28 cells and ceil(720 / 28) = 26 rows.
    cols_ = std::clamp(static_cast<int>(std::min<std::uint32_t>(columns.Get(), kMaxColumns)), 1, kMaxColumns);
    cellW_ = static_cast<float>(w) / static_cast<float>(cols_);
    cellH_ = cellW_ * kCellAspect;
    rows_ = std::clamp(static_cast<int>(std::ceil(static_cast<float>(h) / cellH_)), 1, kMaxRows);

    // Brightness follows the picture: glyphs glow where it is bright. An unreadable picture
    // lights every glyph fully.
    luminance_.assign(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_), 1.0f);
    const std::shared_ptr<gfx::Texture>& picture = PictureTexture();
    if (picture && picture->format() == gfx::PixelFormat::RGBA8) {
        const std::span<std::uint8_t> pixels = picture->lock();
        const int pw = picture->width(), ph = picture->height();
        if (pw > 0 && ph > 0 && pixels.size() >= static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph) * 4) {
            for (int c = 0; c < cols_; ++c)
                for (int r = 0; r < rows_; ++r) {
                    // Each cell samples its centre pixel. fy is capped at 1 because the last row
                    // can reach past the bottom. Luminance is stored at c × rows_ + r, using the
                    // standard luma weights.
                    const float fx = (static_cast<float>(c) + 0.5f) / static_cast<float>(cols_);
                    const float fy = std::min(1.0f, (static_cast<float>(r) + 0.5f) * cellH_ / static_cast<float>(h));
                    const int x = std::clamp(static_cast<int>(fx * static_cast<float>(pw)), 0, pw - 1);
                    const int y = std::clamp(static_cast<int>(fy * static_cast<float>(ph)), 0, ph - 1);
                    const std::uint8_t* p =
                        pixels.data() +
                        (static_cast<std::size_t>(y) * static_cast<std::size_t>(pw) + static_cast<std::size_t>(x)) * 4;
                    luminance_[static_cast<std::size_t>(c) * static_cast<std::size_t>(rows_) +
                               static_cast<std::size_t>(r)] = (0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]) / 255.0f;
                }
        }
        if (!pixels.empty()) picture->unlock();
    }
    // Worst case, each column shows 48 glyphs of five bars at six vertices per bar, so
    // vertexCount_ cannot pass the end.
    vertices_.resize(static_cast<std::size_t>(cols_) * kMaxTrail * kStrokes * 6);
}

void DS_MatrixCodeLight::doCreateDeviceObjects() { buildCells(); }

void DS_MatrixCodeLight::doReloadBackground() { buildCells(); }

void DS_MatrixCodeLight::doUpdate(double sceneTime) {
    // After a seek back, the step is 0, and every step is capped at 0.2 s. A jump from 1 s to 5 s
    // adds only 0.2.
    if (lastTime_ > sceneTime) lastTime_ = sceneTime;
    clock_ += static_cast<float>(std::min(sceneTime - lastTime_, kMaxStep));
    lastTime_ = sceneTime;
    vertexCount_ = 0;
    if (cols_ == 0 || vertices_.empty()) return;

    const int trail = std::clamp(static_cast<int>(std::min<std::uint32_t>(trailLength.Get(), kMaxTrail)), 1, kMaxTrail);
    // Fall speed is in tenths of a cell per second: 50 gives 5. Each column then runs at 0.6 to
    // 1.4 times that.
    const float cellsPerSecond = static_cast<float>(std::min<std::uint32_t>(fallSpeed.Get(), 10000)) / 10.0f;
    const float alpha = std::clamp(opacity.Scaled(), 0.0f, 1.0f);
    const float gap = std::clamp(static_cast<float>(glyphGap.Get()), 0.0f, cellW_ / 4);
    const float stroke = std::max(1.0f, cellW_ * 0.16f);
    const auto seedBits = static_cast<std::uint32_t>(seed.Get());
    // The cycle runs past the last row by the trail's length, so a trail leaves the grid before
    // its column restarts.
    const int cycle = rows_ + trail;

    for (int c = 0; c < cols_; ++c) {
        const auto column = static_cast<std::uint32_t>(c);
        const float speed = cellsPerSecond * (0.6f + 0.8f * unit(hash(column, seedBits, 1)));
        const float start = unit(hash(column, seedBits, 2)) * static_cast<float>(cycle);
        const int head = static_cast<int>(std::fmod(start + clock_ * speed, static_cast<float>(cycle)));
        for (int i = 0; i < trail; ++i) {
            // With 26 rows, trail 10 and head 30, rows 30 to 21 are tried and only 25 to 21 are
            // drawn.
            const int r = head - i;
            if (r < 0 || r >= rows_) continue;
            const float fade = 1.0f - static_cast<float>(i) / static_cast<float>(trail);
            const float light =
                luminance_[static_cast<std::size_t>(c) * static_cast<std::size_t>(rows_) + static_cast<std::size_t>(r)];
            // Alpha fades from the head to 1/trail at the tail and scales by 0.25 to 1 with
            // luminance. At full opacity, a head on a dark cell gives 64. Glyphs that round to 0
            // add no vertices.
            const auto a = static_cast<std::uint8_t>(std::lround(255.0f * alpha * fade * (0.25f + 0.75f * light)));
            if (a == 0) continue;
            const gfx::Color colour = (i == 0 ? headColour : trailColour).DeviceColour(a);
            // Each glyph changes now and then, at its own moment.
            const auto row = static_cast<std::uint32_t>(r);
            // The phase steps four times a second, offset per cell by up to 8, so glyphs change at
            // different moments.
            const auto phase =
                static_cast<std::uint32_t>(clock_ * kGlyphChangesPerSecond + unit(hash(column, row)) * 8.0f);
            std::uint32_t strokes = hash(column, row, phase ^ seedBits) & 0x1F;
            // The bits follow the bars' order: left, right, top, middle, bottom. Zero or one bit
            // also gains left and top, so 0x02 becomes 0x07.
            if ((strokes & (strokes - 1)) == 0) strokes |= 0x05; // at least two strokes
            const float x0 = static_cast<float>(c) * cellW_ + gap, x1 = static_cast<float>(c + 1) * cellW_ - gap;
            const float y0 = static_cast<float>(r) * cellH_ + gap, y1 = static_cast<float>(r + 1) * cellH_ - gap;
            const float ym = (y0 + y1) / 2;
            // The gap is at most a quarter cell. A bar is at least one pixel thick and 0.16 of a
            // cell otherwise, so 3.2 for 20-pixel cells.
            const float bars[kStrokes][4] = {{x0, y0, x0 + stroke, y1},
                                             {x1 - stroke, y0, x1, y1},
                                             {x0, y0, x1, y0 + stroke},
                                             {x0, ym - stroke / 2, x1, ym + stroke / 2},
                                             {x0, y1 - stroke, x1, y1}};
            for (int s = 0; s < kStrokes; ++s) {
                if (!(strokes & (1u << s))) continue;
                const float* b = bars[s];
                gfx::VertexPosColor* v = &vertices_[vertexCount_];
                v[0] = {b[0], b[1], 0, colour};
                v[1] = {b[2], b[1], 0, colour};
                v[2] = {b[0], b[3], 0, colour};
                v[3] = {b[2], b[1], 0, colour};
                v[4] = {b[2], b[3], 0, colour};
                v[5] = {b[0], b[3], 0, colour};
                vertexCount_ += 6;
            }
        }
    }
}

void DS_MatrixCodeLight::doDrawBackground(bool /*perMonitor*/) {
    gfx::Device* device = context_.device;
    if (!device || vertexCount_ == 0) return;
    // Only the vertexCount_ vertices filled this update are drawn, in picture space.
    View().Apply(*device, gfx::Matrix4::identity());
    // Added light: the glyphs glow over the picture.
    drawColouredTriangles(std::span<const gfx::VertexPosColor>(vertices_.data(), vertexCount_), gfx::BlendFactor::One);
}

} // namespace corvanne
