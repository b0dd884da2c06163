// Paints the textures the sample scenes' screen effects use: a bump map, a noise map, a flame
// pattern, a cloud image and a mask. Procedural, so the repository carries no pictures and every
// build makes the same ones.
//
//   corvanne-make-sample-textures OUT_DIR
//
// writes OUT_DIR/bump.png, noise.png, fire.png, cloud.png and mask.png.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>

#include "gfx/PngWriter.h"

namespace {

struct Rgba {
    double r, g, b, a;
};

// Hash of a lattice point; `period` wraps the lattice so the noise tiles.
double hash(int x, int y, int period) {
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

double noise(double x, double y, int period) {
    const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    const double fx = x - xi, fy = y - yi;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double top = hash(xi, yi, period) + (hash(xi + 1, yi, period) - hash(xi, yi, period)) * sx;
    const double bottom = hash(xi, yi + 1, period) + (hash(xi + 1, yi + 1, period) - hash(xi, yi + 1, period)) * sx;
    return top + (bottom - top) * sy;
}

// Tiling fractal noise over the unit square, in [0, 1].
double fractal(double u, double v, int basePeriod, int octaves) {
    double sum = 0, amplitude = 0.5, total = 0;
    int period = basePeriod;
    for (int octave = 0; octave < octaves; ++octave, period *= 2, amplitude *= 0.5) {
        sum += amplitude * noise(u * period, v * period, period);
        total += amplitude;
    }
    return sum / total;
}

std::uint8_t byte(double value) { return static_cast<std::uint8_t>(std::clamp(value * 255.0 + 0.5, 0.0, 255.0)); }

std::string paint(const std::string& path, int width, int height, const std::function<Rgba(double, double)>& colour) {
    corvanne::gfx::Image image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba c = colour((x + 0.5) / width, (y + 0.5) / height);
            std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = byte(c.r);
            p[1] = byte(c.g);
            p[2] = byte(c.b);
            p[3] = byte(c.a);
        }
    return corvanne::gfx::writePng(image, path);
}

// Ripples as a normal map: x and y slopes of a height field around 0.5, z up.
Rgba bump(double u, double v) {
    constexpr double kStep = 1.0 / 256;
    auto height = [](double a, double b) {
        return 0.6 * fractal(a, b, 8, 4) + 0.4 * std::sin((a + 0.3 * fractal(a, b, 4, 2)) * 2 * std::numbers::pi * 6);
    };
    const double dx = (height(u + kStep, v) - height(u - kStep, v)) * 4;
    const double dy = (height(u, v + kStep) - height(u, v - kStep)) * 4;
    return {0.5 + std::clamp(dx, -0.5, 0.5), 0.5 + std::clamp(dy, -0.5, 0.5), 1.0, 1.0};
}

Rgba greyNoise(double u, double v) {
    const double n = fractal(u, v, 8, 5);
    return {n, n, n, 1.0};
}

// Flame tongues: bright streaks rising from the bottom edge and thinning out upwards.
Rgba firePattern(double u, double v) {
    const double rise = 1.0 - v; // 0 at the bottom, 1 at the top
    const double tongues = 0.5 + 0.5 * std::sin(u * 2 * std::numbers::pi * 5 + 3 * fractal(u, v, 4, 3));
    const double body = std::pow(std::clamp(1.0 - rise * (1.4 - 0.8 * tongues), 0.0, 1.0), 1.5);
    const double flicker = 0.75 + 0.25 * fractal(u, v, 8, 3);
    const double f = std::clamp(body * flicker, 0.0, 1.0);
    return {f, f, f, 1.0};
}

// Soft clouds: thresholded fractal noise, the density as grey.
Rgba cloud(double u, double v) {
    const double n = fractal(u, v, 4, 6);
    const double c = std::clamp((n - 0.35) / 0.4, 0.0, 1.0);
    return {c, c, c, 1.0};
}

// The mask: an ellipse in the middle of the picture with a soft edge; white applies the effect.
Rgba mask(double u, double v) {
    const double du = (u - 0.5) / 0.3, dv = (v - 0.5) / 0.3;
    const double d = std::sqrt(du * du + dv * dv);
    const double m = std::clamp((1.0 - d) / 0.1, 0.0, 1.0);
    return {m, m, m, 1.0};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvanne-make-sample-textures OUT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    struct Texture {
        const char* name;
        int width, height;
        Rgba (*colour)(double, double);
    };
    const Texture textures[] = {
        {"bump.png", 256, 256, bump},   {"noise.png", 256, 256, greyNoise}, {"fire.png", 256, 256, firePattern},
        {"cloud.png", 512, 512, cloud}, {"mask.png", 256, 144, mask},
    };
    for (const auto& t : textures)
        if (const std::string problem = paint(dir + "/" + t.name, t.width, t.height, t.colour); !problem.empty()) {
            std::fprintf(stderr, "corvanne-make-sample-textures: %s: %s\n", t.name, problem.c_str());
            return 1;
        }
    return 0;
}
