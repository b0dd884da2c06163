#pragma once
// What the procedural painters of the build share: value noise from a fixed hash, fractal noise,
// soft edges, and painting a PNG from a colour function of (u, v) in the unit square.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "gfx/PngWriter.h"

namespace corvanne::paint {

struct Rgba {
    double r, g, b, a;
};

// Hash of a lattice point in [0, 1]; a `period` above 0 wraps the lattice so the noise tiles.
inline double hash(int x, int y, int period = 0) {
    if (period > 0) {
        x = ((x % period) + period) % period;
        y = ((y % period) + period) % period;
    }
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

inline double noise(double x, double y, int period = 0) {
    const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    const double fx = x - xi, fy = y - yi;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double top = hash(xi, yi, period) + (hash(xi + 1, yi, period) - hash(xi, yi, period)) * sx;
    const double bottom = hash(xi, yi + 1, period) + (hash(xi + 1, yi + 1, period) - hash(xi, yi + 1, period)) * sx;
    return top + (bottom - top) * sy;
}

// Fractal noise in [0, 1]: tiling over the unit square from `basePeriod` cells, or (a period of 0)
// not tiling, at the scale of x and y.
inline double fractal(double u, double v, int basePeriod, int octaves) {
    double sum = 0, amplitude = 0.5, total = 0;
    int period = basePeriod;
    double scale = basePeriod > 0 ? basePeriod : 1;
    for (int octave = 0; octave < octaves; ++octave, period *= 2, scale *= 2, amplitude *= 0.5) {
        sum += amplitude * noise(u * scale, v * scale, period);
        total += amplitude;
    }
    return sum / total;
}

// 1 inside, 0 outside, a soft ramp of `width` around the edge at signed distance `d` (< 0 inside).
inline double coverage(double d, double width) { return std::clamp(0.5 - d / width, 0.0, 1.0); }

inline double smooth(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

inline std::uint8_t byte(double value) {
    return static_cast<std::uint8_t>(std::clamp(value * 255.0 + 0.5, 0.0, 255.0));
}

// Writes a width x height PNG whose pixel centres take `colour`; returns the problem, if any.
inline std::string paint(const std::string& path, int width, int height,
                         const std::function<Rgba(double, double)>& colour) {
    gfx::Image image;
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
    return gfx::writePng(image, path);
}

} // namespace corvanne::paint
