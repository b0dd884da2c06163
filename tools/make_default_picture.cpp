// Paints the default scene's picture: a night sky over hills and a still lake that mirrors it.
// Procedural, so the repository carries no picture and the build makes the same one every time.
//
//   corvanne-make-default-picture OUT.png

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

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
double hash(int x, int y) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

double noise(double x, double y) {
    const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    const double fx = x - xi, fy = y - yi;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double top = hash(xi, yi) + (hash(xi + 1, yi) - hash(xi, yi)) * sx;
    const double bottom = hash(xi, yi + 1) + (hash(xi + 1, yi + 1) - hash(xi, yi + 1)) * sx;
    return top + (bottom - top) * sy;
}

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

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvanne-make-default-picture OUT.png\n");
        return 2;
    }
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
