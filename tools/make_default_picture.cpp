// Paints the default scene's picture: a night sky over hills and a still lake that mirrors it;
// with a folder also the sprites of its particles (a soft star, a sparkle, an aurora ray) and the
// lake's ripple bump map. Procedural, so the repository carries no picture and the build makes the
// same ones every time.
//
//   corvanne-make-default-picture OUT.png [SPRITE_FOLDER]

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include <numbers>

#include "ProceduralPaint.h"
#include "base/LittleEndian.h"
#include "gfx/PngWriter.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kHorizon = 0.62; // fraction of the height where the lake begins

struct Rgb {
    double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Smooth value noise from a fixed hash, for hills and ripples.
using corvanne::paint::noise;

double fractal(double x, double y) {
    double sum = 0, amplitude = 0.5;
    for (int octave = 0; octave < 5; ++octave, x *= 2, y *= 2, amplitude *= 0.5) sum += amplitude * noise(x, y);
    return sum;
}

// The sky at a point above the horizon; v runs from 0 at the top to 1 at the horizon.
Rgb sky(double u, double v) {
    const Rgb zenith{0.02, 0.03, 0.10}, middle{0.05, 0.10, 0.28}, horizon{0.30, 0.22, 0.45};
    Rgb colour = v < 0.6 ? mix(zenith, middle, v / 0.6) : mix(middle, horizon, (v - 0.6) / 0.4);
    // A faint green glow low in the north, where the aurora plays.
    const double glow = std::exp(-std::pow((v - 0.7) / 0.18, 2)) * (0.5 + 0.5 * fractal(u * 3, 0.5));
    colour = mix(colour, {0.10, 0.45, 0.35}, 0.35 * glow);
    // The moon and its halo.
    // v spans only the sky, so scale it back to picture proportions for a round moon.
    const double dx = (u - 0.74) * kWidth / kHeight, dy = (v - 0.25) * kHorizon;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d < 0.035) return mix({0.95, 0.93, 0.85}, {0.80, 0.80, 0.75}, fractal(u * 40, v * 40) * 0.6);
    colour = mix(colour, {0.55, 0.58, 0.70}, 0.35 * std::exp(-(d - 0.035) * 9));
    return colour;
}

// Height of the hills above the horizon, as a fraction of the sky's height.
double hillHeight(double u) { return 0.05 + 0.16 * fractal(u * 3.0 + 7.3, 1.7) + 0.05 * std::sin(u * 5.0); }

Rgb above(double u, double v) {
    const double hill = 1.0 - hillHeight(u);
    if (v > hill) {
        // Dark hills, a touch lighter at their crest where the sky lights them.
        const double crest = std::exp(-(v - hill) * 60);
        return mix({0.015, 0.02, 0.04}, {0.08, 0.09, 0.16}, crest);
    }
    return sky(u, v);
}

// ---- Particle sprites -------------------------------------------------------------------------

// RGBA sprite from a function of the centred coordinates (x, y in -1..1) giving colour and alpha.
template <class Paint> corvanne::gfx::Image sprite(int width, int height, Paint paint) {
    corvanne::gfx::Image image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double alpha = 0;
            const Rgb c = paint((x + 0.5) / width * 2 - 1, (y + 0.5) / height * 2 - 1, alpha);
            std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(std::clamp(c.r * 255.0, 0.0, 255.0));
            p[1] = static_cast<std::uint8_t>(std::clamp(c.g * 255.0, 0.0, 255.0));
            p[2] = static_cast<std::uint8_t>(std::clamp(c.b * 255.0, 0.0, 255.0));
            p[3] = static_cast<std::uint8_t>(std::clamp(alpha * 255.0, 0.0, 255.0));
        }
    return image;
}

// A star: a bright core in a soft halo, with faint spikes. White; the object's colour tints it.
Rgb star(double x, double y, double& alpha) {
    const double r = std::sqrt(x * x + y * y);
    const double core = std::exp(-r * r * 60);
    const double halo = std::exp(-r * r * 9) * 0.45;
    const double spikes = (std::exp(-std::abs(x) * 40) + std::exp(-std::abs(y) * 40)) * std::max(0.0, 1 - r) * 0.35;
    alpha = std::min(1.0, core + halo + spikes) * std::clamp((1 - r) * 4, 0.0, 1.0);
    return {1, 1, 1};
}

// A sparkle: four long thin rays and two short diagonal ones around a hot centre.
Rgb sparkle(double x, double y, double& alpha) {
    const double r = std::sqrt(x * x + y * y);
    const double fade = std::clamp(1 - r, 0.0, 1.0);
    const double rays = std::exp(-std::abs(x) * 60) + std::exp(-std::abs(y) * 60);
    const double u = (x + y) * std::numbers::sqrt2 / 2, v = (x - y) * std::numbers::sqrt2 / 2;
    const double diagonals =
        (std::exp(-std::abs(u) * 80) + std::exp(-std::abs(v) * 80)) * std::clamp(1 - r * 2, 0.0, 1.0);
    alpha = std::min(1.0, (rays * fade * fade + 0.6 * diagonals + std::exp(-r * r * 40)));
    return {1, 1, 1};
}

// One ray of the aurora, bottom edge at the bottom of the sprite: green low down, fading through
// teal into a faint violet crown; soft at the sides so that neighbouring rays blend.
Rgb auroraRay(double x, double y, double& alpha) {
    const double h = (1 - y) / 2; // 0 at the bottom edge, 1 at the top
    const double side = std::exp(-x * x * 3) * (1 - x * x);
    const double rise = std::clamp(h / 0.06, 0.0, 1.0); // a crisp but not hard lower edge
    const double crown = std::clamp((1 - h) / 0.35, 0.0, 1.0);
    const double fall = std::exp(-h * 2.6);
    // Fine vertical streaks: the curtain's rays.
    const double streaks = 0.72 + 0.28 * std::pow(0.5 + 0.5 * std::cos(x * 7 * std::numbers::pi), 2);
    alpha = side * rise * crown * crown * streaks * (0.15 + 0.85 * fall);
    const Rgb low{0.35, 1.0, 0.55}, middle{0.15, 0.85, 0.70}, high{0.55, 0.30, 0.85};
    return h < 0.35 ? mix(low, middle, h / 0.35) : mix(middle, high, std::min(1.0, (h - 0.35) / 0.55));
}

// The lake's ripples as a V8U8 DDS: the slopes of a sum of waves that tile, longer across than
// deep, as water seen at a low angle.
std::vector<std::uint8_t> rippleBumpMap(int size) {
    std::vector<std::uint8_t> out;
    auto u32 = [&](std::uint32_t v) { corvanne::AppendLe32(out, v); };
    out.reserve(128 + static_cast<std::size_t>(size) * size * 2);
    u32(0x20534444); // "DDS "
    u32(124);
    u32(0x1 | 0x2 | 0x4 | 0x8 | 0x1000); // caps, height, width, pitch, pixel format
    u32(static_cast<std::uint32_t>(size));
    u32(static_cast<std::uint32_t>(size));
    u32(static_cast<std::uint32_t>(size) * 2);
    u32(0);
    u32(0);
    for (int i = 0; i < 11; ++i) u32(0);
    u32(32);      // pixel format size
    u32(0x80000); // du/dv bump map
    u32(0);
    u32(16);
    u32(0x00FF);
    u32(0xFF00);
    u32(0);
    u32(0);
    u32(0x1000); // texture
    for (int i = 0; i < 4; ++i) u32(0);
    struct Wave {
        int fx, fy;
        double amplitude, phase;
    };
    const Wave waves[] = {
        {1, 9, 1.0, 0.3}, {3, 14, 0.7, 1.9}, {-2, 21, 0.5, 4.1}, {5, 31, 0.35, 2.6}, {-7, 6, 0.4, 5.2}};
    constexpr double kTau = 2 * std::numbers::pi;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double du = 0, dv = 0, total = 0;
            for (const Wave& w : waves) {
                const double arg = kTau * (w.fx * x + w.fy * y) / size + w.phase;
                const double slope = w.amplitude * std::cos(arg);
                du += slope * w.fx / std::hypot(w.fx, w.fy);
                dv += slope * w.fy / std::hypot(w.fx, w.fy);
                total += w.amplitude;
            }
            // About half the byte range: the layer's bump matrix sets the final strength.
            out.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(du / total * 64))));
            out.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(dv / total * 64))));
        }
    return out;
}

bool writeSprites(const std::string& folder) {
    struct Named {
        const char* name;
        corvanne::gfx::Image image;
    };
    const Named sprites[] = {
        {"star.png", sprite(64, 64, star)},
        {"sparkle.png", sprite(128, 128, sparkle)},
        {"aurora-ray.png", sprite(64, 256, auroraRay)},
    };
    for (const auto& s : sprites)
        if (const std::string problem = corvanne::gfx::writePng(s.image, folder + "/" + s.name); !problem.empty()) {
            std::fprintf(stderr, "corvanne-make-default-picture: %s\n", problem.c_str());
            return false;
        }
    const std::vector<std::uint8_t> ripples = rippleBumpMap(256);
    std::ofstream file(folder + "/ripples.dds", std::ios::binary);
    file.write(reinterpret_cast<const char*>(ripples.data()), static_cast<std::streamsize>(ripples.size()));
    if (!file) {
        std::fprintf(stderr, "corvanne-make-default-picture: cannot write %s/ripples.dds\n", folder.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: corvanne-make-default-picture OUT.png [SPRITE_FOLDER]\n");
        return 2;
    }
    if (argc == 3 && !writeSprites(argv[2])) return 1;
    corvanne::gfx::Image image;
    image.width = kWidth;
    image.height = kHeight;
    image.pixels.resize(static_cast<std::size_t>(kWidth) * kHeight * 4);
    const int horizonRow = static_cast<int>(kHeight * kHorizon);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const double u = (x + 0.5) / kWidth;
            Rgb colour;
            if (y < horizonRow) {
                colour = above(u, (y + 0.5) / horizonRow);
            } else {
                // The lake mirrors the sky, broken by ripples that grow toward the viewer.
                const double depth = (y + 0.5 - horizonRow) / (kHeight - horizonRow);
                const double ripple = (fractal(u * 60, depth * depth * 300) - 0.5) * (0.01 + 0.05 * depth);
                const double mirrored = std::clamp(1.0 - depth * 1.1 + ripple, 0.0, 1.0);
                colour = mix(above(u + ripple * 0.3, mirrored), {0.01, 0.02, 0.05}, 0.35 + 0.4 * depth);
            }
            std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4];
            p[0] = static_cast<std::uint8_t>(std::clamp(colour.r * 255.0, 0.0, 255.0));
            p[1] = static_cast<std::uint8_t>(std::clamp(colour.g * 255.0, 0.0, 255.0));
            p[2] = static_cast<std::uint8_t>(std::clamp(colour.b * 255.0, 0.0, 255.0));
            p[3] = 255;
        }
    }
    if (const std::string problem = corvanne::gfx::writePng(image, argv[1]); !problem.empty()) {
        std::fprintf(stderr, "corvanne-make-default-picture: %s\n", problem.c_str());
        return 1;
    }
    return 0;
}
