// Makes the files of the autumn-leaves sample: a leaf model (a small .x text mesh, a gently curled
// blade), three leaf textures (maple, birch and oak, their shapes in alpha) and a picture of a lake
// below autumn woods at dusk. Procedural, so the repository carries no binary files and every
// build makes the same ones.
//
//   corvanne-make-autumn-leaves OUT_DIR
//
// writes OUT_DIR/autumn-leaf.x, maple-leaf.png, birch-leaf.png, oak-leaf.png and autumn-dusk.png.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>

#include "ProceduralPaint.h"

namespace {

constexpr double kPi = std::numbers::pi;

using namespace corvanne::paint;

Rgba mix(Rgba a, Rgba b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// ---- The model ---------------------------------------------------------------------------------

// A grid over the texture, curled across its width and bent along its length, so that a tumbling
// leaf catches the eye as a real one does. x and y run -0.5 .. 0.5 and -0.6 .. 0.6; faces are
// clockwise seen from -z.
std::string leafModel() {
    constexpr int kAcross = 7, kAlong = 9;
    std::string vertices, faces, uvs;
    char line[96];
    for (int j = 0; j < kAlong; ++j)
        for (int i = 0; i < kAcross; ++i) {
            const double u = static_cast<double>(i) / (kAcross - 1), v = static_cast<double>(j) / (kAlong - 1);
            const double x = u - 0.5, y = 0.6 - 1.2 * v;
            const double z = 0.28 * x * x + 0.12 * std::sin(kPi * v) - 0.06 * v;
            std::snprintf(line, sizeof line, " %.5f;%.5f;%.5f;%s\n", x, y, z,
                          i + 1 == kAcross && j + 1 == kAlong ? ";" : ",");
            vertices += line;
            std::snprintf(line, sizeof line, "  %.5f;%.5f;%s\n", u, v, i + 1 == kAcross && j + 1 == kAlong ? ";" : ",");
            uvs += line;
        }
    const int quads = (kAcross - 1) * (kAlong - 1);
    int written = 0;
    for (int j = 0; j + 1 < kAlong; ++j)
        for (int i = 0; i + 1 < kAcross; ++i) {
            const int a = j * kAcross + i;
            std::snprintf(line, sizeof line, " 4;%d,%d,%d,%d;%s\n", a, a + 1, a + 1 + kAcross, a + kAcross,
                          ++written == quads ? ";" : ",");
            faces += line;
        }
    return "xof 0303txt 0032\n\nFrame Leaf {\n FrameTransformMatrix {\n"
           "  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;\n }\n\n Mesh LeafBlade {\n " +
           std::to_string(kAcross * kAlong) + ";\n" + vertices + " " + std::to_string(quads) + ";\n" + faces +
           "\n  MeshTextureCoords {\n  " + std::to_string(kAcross * kAlong) + ";\n" + uvs + "  }\n }\n}\n";
}

// ---- The leaf textures -------------------------------------------------------------------------

// Veins: a midrib from the stalk (bottom) to the tip and side veins leaving it at an angle.
double veins(double x, double t) {
    const double rib = std::abs(x) < 0.012 + 0.01 * (1 - t) ? 1.0 : 0.0;
    const double side = std::abs(std::fmod(t * 7 + std::abs(x) * 5 + 10, 1.0) - 0.5) < 0.04 ? 0.5 : 0.0;
    return std::max(rib, side * smooth(0.0, 0.05, std::abs(x)));
}

// A leaf with its shape `inside` (signed distance, x across from -0.5, t along from stalk 0 to tip 1)
// and colours from `base` at the stalk to `tip`, mottled and darker at the rim.
Rgba leaf(double u, double v, double inside, Rgba base, Rgba tip, double seed) {
    const double x = u - 0.5, t = 1 - v;
    const double stalk = (t < 0.12 && std::abs(x) < 0.018) ? 1.0 : 0.0;
    const double a = std::max(coverage(inside, 0.02), stalk);
    const double mottle = fractal(u * 6 + seed, v * 6, 0, 4);
    Rgba c = mix(base, tip, std::clamp(t * 0.9 + (mottle - 0.5) * 0.8, 0.0, 1.0));
    const double shade = 0.75 + 0.35 * mottle - 0.35 * smooth(-0.05, 0.0, inside) - 0.3 * veins(x, t);
    const double spots = smooth(0.72, 0.78, fractal(u * 9 + seed * 3, v * 9, 0, 3)) * 0.5;
    return {c.r * shade * (1 - spots * 0.5), c.g * shade * (1 - spots), c.b * shade * (1 - spots), a};
}

// Five lobes round a centre low on the blade.
Rgba mapleLeaf(double u, double v) {
    const double x = u - 0.5, y = (1 - v) - 0.38;
    const double r = std::hypot(x, y), angle = std::atan2(y, x);
    const double lobes = 0.3 + 0.14 * std::pow(std::abs(std::cos(angle * 2.5 - kPi * 1.25)), 0.6);
    const double teeth = 0.012 * std::sin(angle * 34);
    const double below = (1 - v) < 0.12 ? 1.0 : 0.0; // keep the stalk clear of the blade
    const double inside = below > 0 ? 1.0 : r - lobes - teeth;
    return leaf(u, v, inside, {0.85, 0.55, 0.08, 1}, {0.78, 0.12, 0.05, 1}, 1.7);
}

// An almond blade, finely toothed.
Rgba birchLeaf(double u, double v) {
    const double x = u - 0.5, t = (1 - v - 0.12) / 0.85;
    const double half = 0.4 * std::sin(kPi * std::clamp(t, 0.0, 1.0)) * (1 - 0.35 * t) + 0.006 * std::sin(t * 90);
    const double inside = t < 0 || t > 1 ? 1.0 : std::abs(x) - half;
    return leaf(u, v, inside, {0.75, 0.62, 0.1, 1}, {0.98, 0.85, 0.25, 1}, 4.2);
}

// Rounded lobes in pairs along the blade.
Rgba oakLeaf(double u, double v) {
    const double x = u - 0.5, t = (1 - v - 0.12) / 0.85;
    const double outline = 0.3 * std::sin(kPi * std::clamp(t, 0.0, 1.0)) * (1 - 0.2 * t);
    const double half = outline * (0.72 + 0.28 * std::abs(std::sin(t * kPi * 3.5)));
    const double inside = t < 0 || t > 1 ? 1.0 : std::abs(x) - half;
    return leaf(u, v, inside, {0.55, 0.35, 0.12, 1}, {0.8, 0.45, 0.12, 1}, 7.9);
}

// ---- The picture -------------------------------------------------------------------------------

// Dusk over a lake: a warm sky, the low sun, a shore of autumn woods and their reflection.
constexpr double kShore = 0.66;
constexpr double kAspect = 16.0 / 9.0;

// The tree line above the shore at x, in picture heights: rolling hills crowned by round treetops.
double treeLine(double x) {
    const double hills = 0.08 + 0.08 * fractal(x * 2.5, 0.5, 0, 3);
    const double cell = x * 70;
    const int crown = static_cast<int>(std::floor(cell));
    const double across = (cell - crown - 0.5) * 2;
    const double top = std::sqrt(std::max(0.0, 1 - across * across)) * (0.012 + 0.018 * hash(crown, 7));
    return hills + top;
}

Rgba skyAt(double v) {
    const Rgba high{0.2, 0.14, 0.34, 1}, low{0.99, 0.64, 0.32, 1};
    return mix(high, low, smooth(0.0, kShore, v));
}

// The woods at picture point (x, y): crowns of red, orange, gold and the odd green, lit from above.
Rgba woodsAt(double x, double y) {
    const double px = x * kAspect * 90, py = y * 90;
    const double crowns = fractal(px, py, 0, 4);
    const double kind = fractal(x * kAspect * 9 + 11, y * 9, 0, 2);
    Rgba c = mix({0.6, 0.1, 0.04, 1}, {0.95, 0.5, 0.08, 1}, smooth(0.35, 0.55, kind));
    c = mix(c, {0.98, 0.78, 0.2, 1}, smooth(0.58, 0.7, kind));
    c = mix(c, {0.25, 0.32, 0.1, 1}, smooth(0.7, 0.8, fractal(x * kAspect * 13, y * 13 + 5, 0, 2)));
    const double depthIntoWoods = std::clamp((y - (kShore - treeLine(x))) / 0.2, 0.0, 1.0);
    const double light = (0.3 + 0.7 * smooth(0.3, 0.75, crowns)) * (1.0 - 0.55 * depthIntoWoods);
    return {c.r * light, c.g * light, c.b * light, 1};
}

Rgba autumnDusk(double u, double v) {
    const double sunX = 0.7, sunY = 0.43;
    if (v < kShore) {
        if (v > kShore - treeLine(u)) return woodsAt(u, v);
        const double sunDistance = std::hypot((u - sunX) * kAspect, v - sunY);
        Rgba sky = skyAt(v);
        const double glow = std::exp(-sunDistance * 6) * 0.7 + smooth(0.05, 0.04, sunDistance);
        const double clouds = smooth(0.56, 0.8, fractal(u * 4, v * 16, 0, 5)) * smooth(0.05, 0.4, v);
        sky = mix(sky, {0.62, 0.3, 0.38, 1}, clouds * 0.55);
        return {std::min(1.0, sky.r + glow), std::min(1.0, sky.g + glow * 0.78), std::min(1.0, sky.b + glow * 0.45), 1};
    }
    // The lake mirrors the woods and the sky, broken by fine ripples.
    const double depth = v - kShore;
    const double ripple = (fractal(u * 40, depth * 260, 0, 3) - 0.5) * 0.004 * (0.4 + depth * 8);
    const double mirrored = kShore - depth + ripple;
    Rgba c = mirrored > kShore - treeLine(u + ripple) ? woodsAt(u + ripple, mirrored) : skyAt(mirrored);
    const double glint =
        std::exp(-std::abs(u - sunX) * 25) * smooth(0.62, 0.85, fractal(u * 90, depth * 320, 0, 2)) * 0.55;
    const double dark = 0.72 - 0.3 * smooth(0.0, 0.34, depth);
    return {std::min(1.0, c.r * dark + glint), std::min(1.0, c.g * dark + glint * 0.7),
            std::min(1.0, c.b * dark * 1.1 + glint * 0.3), 1};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvanne-make-autumn-leaves OUT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    {
        std::ofstream model(dir + "/autumn-leaf.x", std::ios::binary);
        model << leafModel();
        if (!model) {
            std::fprintf(stderr, "corvanne-make-autumn-leaves: cannot write %s/autumn-leaf.x\n", dir.c_str());
            return 1;
        }
    }
    struct Picture {
        const char* name;
        int width, height;
        Rgba (*colour)(double, double);
    };
    const Picture pictures[] = {
        {"maple-leaf.png", 128, 128, mapleLeaf},
        {"birch-leaf.png", 96, 128, birchLeaf},
        {"oak-leaf.png", 96, 128, oakLeaf},
        {"autumn-dusk.png", 1600, 900, autumnDusk},
    };
    for (const auto& p : pictures)
        if (const std::string problem = paint(dir + "/" + p.name, p.width, p.height, p.colour); !problem.empty()) {
            std::fprintf(stderr, "corvanne-make-autumn-leaves: %s: %s\n", p.name, problem.c_str());
            return 1;
        }
    return 0;
}
