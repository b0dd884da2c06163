// Paints the textures the sample scenes use: for the screen effects a bump map, a noise map, a
// flame pattern, a cloud image and a mask; for the particle systems their sprites (two fish, bird,
// ghost, bubble, rain drop, sparkle, fog puff, light ray, lightning bolt, a strip of discharge
// frames, grass, flower and a strip of leaf colours), an underwater picture, and for the effect
// particle systems a spark, a soft glow, an explosion's colour gradient and noise, and an electric
// arc's strip with its glow; the masks of the light samples; for the pattern brushes four frames
// each of twinkling stars and of moonlight glints, with masks for the starry sky and the moon's path
// on the lake, and a mask about the moon's reflection for the rotation; for the generators a smoke
// puff, a bolt's streak, a lighthouse beam, a boat, the frames of a candle flame, neon letters (drawn
// with the text rasteriser, lit and dimmed) and a harbour at night; for the butterflies a summer
// meadow and a blue butterfly's wing. Procedural, so the repository carries no pictures and every
// build makes the same ones.
//
//   corvanne-make-sample-textures OUT_DIR
//
// writes OUT_DIR/<name>.png for each of them (the list is in main).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "ProceduralPaint.h"
#include "anim3d/BuiltInModels.h"
#include "gfx/PngWriter.h"
#include "gfx/text/TextRasterizer.h"

namespace {

using namespace corvanne::paint;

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

// ---- Sprites: white or coloured shapes on transparent ground, drawn with soft edges ----------

// Distance from (u, v) to the segment from (ax, ay) to (bx, by).
double segmentDistance(double u, double v, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double t = std::clamp(((u - ax) * dx + (v - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(u - ax - t * dx, v - ay - t * dy);
}

// The sideways offset of a jagged line at `along` (0 to 1), about -0.3 to 0.3, bent by noise that
// `seed` picks.
double jag(double along, int seed) {
    return 0.7 * (fractal(along * 0.5, seed * 0.37, 4, 4) - 0.5) +
           0.2 * (fractal(along * 2.0, seed * 0.71 + 0.5, 16, 2) - 0.5);
}

// A fish facing right (+u): a body with two bands, a tail fin on the left and an eye.
Rgba fish(double u, double v, Rgba bodyColour, Rgba bandColour) {
    const double bx = (u - 0.52) / 0.36, by = (v - 0.5) / 0.3;
    const double body = std::sqrt(bx * bx + by * by) - 1.0;
    // The tail: a notched triangle whose tip joins the body.
    const double tailReach = std::clamp((0.26 - u) / 0.22, 0.0, 1.0); // 0 at the body, 1 at the tip
    const double tailHalf = 0.06 + 0.3 * tailReach;
    const double notch = tailReach > 0.7 ? (tailReach - 0.7) * 0.6 : 0.0;
    const double tailOpen = std::abs(v - 0.5);
    const bool inTail = u > 0.03 && u < 0.27 && tailOpen < tailHalf && tailOpen > notch;
    const double fin = segmentDistance(u, v, 0.45, 0.22, 0.62, 0.12) - 0.05;
    const double a = std::max({coverage(body * 0.3, 0.02), inTail ? 1.0 : 0.0, coverage(fin, 0.02)});
    if (a <= 0) return {0, 0, 0, 0};
    const double band = std::max(coverage(std::abs(u - 0.68) - 0.04, 0.02), coverage(std::abs(u - 0.42) - 0.04, 0.02));
    const double shade = 0.75 + 0.25 * (1 - std::abs(v - 0.4) * 2);
    Rgba c{bodyColour.r * shade, bodyColour.g * shade, bodyColour.b * shade, a};
    c.r += (bandColour.r - c.r) * band;
    c.g += (bandColour.g - c.g) * band;
    c.b += (bandColour.b - c.b) * band;
    const double eye = std::hypot((u - 0.78) * 2, v - 0.42);
    if (eye < 0.06)
        c = {0.05, 0.05, 0.1, a};
    else if (eye < 0.08)
        c = {1, 1, 1, a};
    return c;
}

// An orange fish with white bands, and a blue one with yellow bands.
Rgba orangeFish(double u, double v) { return fish(u, v, {1.0, 0.5, 0.1, 1}, {1, 1, 1, 1}); }
Rgba blueFish(double u, double v) { return fish(u, v, {0.15, 0.4, 1.0, 1}, {1.0, 0.85, 0.2, 1}); }

// A gull seen from below: wings raised in a flat M, pale against a night sky.
Rgba bird(double u, double v) {
    const double d = std::abs(u - 0.5) * 2; // 0 at the body, 1 at the wing tips
    const double centre = 0.55 - 0.32 * std::sin(std::numbers::pi * std::min(d, 1.0));
    const double half = 0.11 * (1 - d) + 0.025;
    const double wing = d < 0.96 ? std::abs(v - centre) - half : 1.0;
    const double body = std::hypot((u - 0.5) / 0.06, (v - 0.58) / 0.18) - 1.0;
    const double a = std::max(coverage(wing, 0.025), coverage(body * 0.06, 0.02));
    return {0.95, 0.95, 0.9, a};
}

// A sheet ghost: round head, body with a wavy hem, dark eyes; pale blue with a soft glow.
Rgba ghost(double u, double v) {
    const double x = u - 0.5;
    const double head = std::hypot(x / 0.34, (v - 0.38) / 0.3) - 1.0;
    const double hem = 0.88 + 0.05 * std::sin(u * 2 * std::numbers::pi * 3);
    const bool inBody = std::abs(x) < 0.34 && v > 0.38 && v < hem;
    double a = inBody ? 1.0 : coverage(head * 0.3, 0.02);
    if (!inBody) a = std::max(a, 0.35 * std::exp(-std::max(head, 0.0) * 6)); // glow
    const double eyes =
        std::min(std::hypot((u - 0.38) / 0.06, (v - 0.36) / 0.09), std::hypot((u - 0.62) / 0.06, (v - 0.36) / 0.09));
    if (eyes < 1) return {0.1, 0.1, 0.25, 0.95};
    return {0.85, 0.92, 1.0, a * 0.9};
}

// A bubble: a bright rim, a faint inside and a highlight at the top left.
Rgba bubble(double u, double v) {
    const double r = std::hypot(u - 0.5, v - 0.5) / 0.46;
    if (r > 1.05) return {0, 0, 0, 0};
    const double rim = std::exp(-std::pow((r - 0.93) / 0.07, 2));
    const double highlight = std::exp(-(std::pow((u - 0.36) / 0.08, 2) + std::pow((v - 0.34) / 0.06, 2)));
    const double a = std::clamp(0.12 + 0.85 * rim + highlight, 0.0, 1.0) * coverage(r - 1.0, 0.05);
    return {0.8, 0.95, 1.0, a};
}

// A rain streak from top to bottom: a thin line bright at its head (the bottom) fading towards its
// tail.
Rgba rainDrop(double u, double v) {
    const double across = std::exp(-std::pow((u - 0.5) / 0.22, 2));
    const double along = smooth(0.0, 0.8, v) * (1 - smooth(0.92, 1.0, v));
    return {0.8, 0.88, 1.0, across * along};
}

// A four-pointed star with a round glow.
Rgba sparkle(double u, double v) {
    const double x = std::abs(u - 0.5) * 2, y = std::abs(v - 0.5) * 2;
    const double rays = std::exp(-x * 9) * std::exp(-y * 80) + std::exp(-y * 9) * std::exp(-x * 80);
    const double glow = std::exp(-(x * x + y * y) * 18);
    const double a = std::clamp(rays + glow, 0.0, 1.0) * (1 - smooth(0.9, 1.0, std::max(x, y)));
    return {1.0, 1.0, 0.9, a};
}

// A soft puff of fog: noise fading out towards a round edge.
Rgba fogPuff(double u, double v) {
    const double r = std::hypot(u - 0.5, v - 0.5) * 2;
    const double n = fractal(u, v, 4, 5);
    const double a = std::clamp((n - 0.3) * 1.6, 0.0, 1.0) * (1 - smooth(0.3, 1.0, r));
    return {0.9, 0.92, 0.95, a};
}

// A shaft of light: brightest at the top, soft across and fading downwards.
Rgba lightRay(double u, double v) {
    const double across = std::exp(-std::pow((u - 0.5) / 0.2, 2)) * (1 - smooth(0.85, 1.0, std::abs(u - 0.5) * 2));
    const double along = std::pow(1 - v, 1.3);
    return {1.0, 0.97, 0.85, across * along};
}

// A lightning bolt from top to bottom with a fork: white cores in a blue glow.
Rgba bolt(double u, double v) {
    const double trunk = std::abs(u - 0.5 - jag(v, 3));
    // The fork leaves the trunk at v = 0.4 and thins out by v = 0.75.
    const double forkReach = std::clamp((v - 0.4) / 0.35, 0.0, 1.0);
    const double fork = v > 0.4 ? std::abs(u - 0.5 - jag(0.4, 3) - 0.3 * forkReach - 0.4 * jag(v, 8)) : 1.0;
    const double forkWeight = 1 - forkReach;
    auto light = [](double d) { return std::exp(-std::pow(d / 0.018, 2)) + 0.5 * std::exp(-d / 0.05); };
    const double a = std::clamp(std::max(light(trunk), forkWeight * light(fork)), 0.0, 1.0) * (1 - smooth(0.9, 1.0, v));
    const double core = std::exp(-std::pow(std::min(trunk, fork) / 0.018, 2));
    return {0.6 + 0.4 * core, 0.7 + 0.3 * core, 1.0, a};
}

// Four frames side by side of an electric arc running left to right between two fixed ends, each
// bent differently.
constexpr int kDischargeFrames = 4;
Rgba dischargeStrip(double u, double v) {
    const double frame = std::floor(u * kDischargeFrames);
    const double along = u * kDischargeFrames - frame;
    const double pinned = std::sin(std::numbers::pi * along); // the ends stay at the electrodes
    const double d = std::abs(v - 0.5 - 1.4 * pinned * jag(along, 11 + static_cast<int>(frame) * 5));
    const double core = std::exp(-std::pow(d / 0.035, 2));
    const double glow = 0.6 * std::exp(-d / 0.09);
    const double ends = smooth(0.0, 0.03, along) * (1 - smooth(0.97, 1.0, along));
    return {0.7 + 0.3 * core, 0.6 + 0.4 * core, 1.0, std::clamp(core + glow, 0.0, 1.0) * ends};
}

// A tuft of grass rooted at the bottom middle: tapering blades leaning out.
Rgba grass(double u, double v) {
    const double rise = 1 - v; // 0 at the root
    double a = 0;
    constexpr double kLean[] = {-0.35, -0.18, -0.05, 0.08, 0.22, 0.4};
    constexpr double kHeight[] = {0.6, 0.85, 1.0, 0.92, 0.75, 0.55};
    for (int b = 0; b < 6; ++b) {
        if (rise > kHeight[b]) continue;
        const double t = rise / kHeight[b];
        const double centre = 0.5 + kLean[b] * t * t;
        const double half = 0.035 * (1 - t) + 0.003;
        a = std::max(a, coverage(std::abs(u - centre) - half, 0.012));
    }
    return {0.1 + 0.45 * rise, 0.3 + 0.6 * rise, 0.1 + 0.05 * rise, a}; // darker at the root
}

// A flower on a stem: five petals round a yellow heart at the top, the stem down to the bottom.
Rgba flower(double u, double v) {
    const double hx = (u - 0.5) / 0.5, hy = (v - 0.2) / 0.2;
    const double r = std::hypot(hx, hy), angle = std::atan2(hy, hx);
    const double petalEdge = 0.55 + 0.4 * std::abs(std::cos(angle * 2.5));
    if (r < 0.3) return {1.0, 0.85, 0.2, coverage(r - 0.3, 0.04)};
    const double petals = coverage(r - petalEdge, 0.05);
    if (petals > 0) return {0.95, 0.35 + 0.3 * (1 - r), 0.6, petals};
    const double stem = std::abs(u - 0.5 - 0.03 * std::sin(v * 6)) - 0.025;
    const double leaf = std::hypot((u - 0.62) / 0.12, (v - 0.65) / 0.04) - 1.0;
    const double a = v > 0.3 ? std::max(coverage(stem, 0.02), coverage(leaf * 0.05, 0.02)) : 0.0;
    return {0.2, 0.6, 0.2, a};
}

// Four frames side by side of one leaf turning from green through yellow and orange to red.
constexpr int kLeafFrames = 4;
Rgba leafStrip(double u, double v) {
    const double frame = std::floor(u * kLeafFrames);
    const double x = u * kLeafFrames - frame;
    constexpr Rgba kColours[kLeafFrames] = {
        {0.3, 0.7, 0.2, 1}, {0.9, 0.8, 0.2, 1}, {0.95, 0.5, 0.1, 1}, {0.8, 0.15, 0.1, 1}};
    // The blade: an almond shape around the midrib from the stalk (bottom) to the tip (top).
    const double t = 1 - (v - 0.05) / 0.8; // 0 at the stalk end, 1 at the tip
    const double half = 0.38 * std::sin(std::numbers::pi * std::clamp(t, 0.0, 1.0)) * (1 - 0.3 * t);
    const double blade = t >= 0 && t <= 1 ? std::abs(x - 0.5) - half : 1.0;
    const double stalk = v > 0.84 ? std::abs(x - 0.5) - 0.015 : 1.0;
    const double a = std::max(coverage(blade, 0.02), coverage(stalk, 0.02));
    const Rgba c = kColours[static_cast<int>(frame)];
    const double rib = std::abs(x - 0.5) < 0.012 ? 0.6 : 1.0;
    return {c.r * rib, c.g * rib, c.b * rib, a};
}

// Under water: light green-blue under the surface, dark blue deep down, caustics near the top and
// a dark reef along the bottom.
Rgba underwater(double u, double v) {
    const double depth = std::pow(v, 0.8);
    double r = 0.10 * (1 - depth) + 0.0 * depth;
    double g = 0.45 * (1 - depth) + 0.06 * depth;
    double b = 0.55 * (1 - depth) + 0.16 * depth;
    const double caustic = std::pow(std::abs(std::sin(fractal(u * 2, v * 4, 4, 3) * 14)), 8) * std::exp(-v * 7);
    r += 0.15 * caustic;
    g += 0.25 * caustic;
    b += 0.25 * caustic;
    // The reef: a ragged ridge with coral heads rising from it.
    const double ridge = 0.86 - 0.07 * fractal(u * 2, 0.3, 4, 4) - 0.05 * std::pow(std::max(0.0, std::sin(u * 19)), 6) -
                         0.09 * std::exp(-std::pow((u - 0.78) / 0.05, 2)) -
                         0.06 * std::exp(-std::pow((u - 0.2) / 0.04, 2));
    const double reef = smooth(ridge - 0.004, ridge + 0.004, v);
    const double texture = 0.6 + 0.4 * fractal(u * 4, v * 4, 8, 4);
    r = r * (1 - reef) + 0.03 * texture * reef;
    g = g * (1 - reef) + 0.08 * texture * reef;
    b = b * (1 - reef) + 0.10 * texture * reef;
    return {r, g, b, 1.0};
}

// ---- The effect particle systems' textures ---------------------------------------------------

// A spark for glowing sprites: a hot white core in a short falloff.
Rgba spark(double u, double v) {
    const double r = std::hypot(u - 0.5, v - 0.5) * 2;
    const double a = std::clamp(std::exp(-r * r * 30) + 0.35 * std::exp(-r * 6), 0.0, 1.0) * (1 - smooth(0.85, 1.0, r));
    return {1.0, 1.0, 1.0, a};
}

// The wide, soft halo a glowing sprite throws into the glow target.
Rgba softGlow(double u, double v) {
    const double r = std::hypot(u - 0.5, v - 0.5) * 2;
    return {1.0, 1.0, 1.0, std::exp(-r * r * 4) * (1 - smooth(0.7, 1.0, r))};
}

// The explosion's colours from cold (left) to hot (right): smoke, deep red, orange, yellow, white.
Rgba explosionGradient(double u, double) {
    constexpr Rgba kStops[] = {
        {0.08, 0.05, 0.05, 1}, {0.55, 0.06, 0.02, 1}, {0.95, 0.35, 0.04, 1}, {1.0, 0.75, 0.2, 1}, {1.0, 0.97, 0.8, 1}};
    constexpr int kLast = static_cast<int>(std::size(kStops)) - 1;
    const double x = std::clamp(u, 0.0, 1.0) * kLast;
    const int i = std::min(static_cast<int>(x), kLast - 1);
    const double t = x - i;
    const Rgba& a = kStops[i];
    const Rgba& b = kStops[i + 1];
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1.0};
}

// Billowy, high-contrast noise for the explosion's turbulence; it tiles.
Rgba explosionNoise(double u, double v) {
    const double n = smooth(0.2, 0.8, fractal(u, v, 4, 6));
    return {n, n, n, 1.0};
}

// An electric arc's strip: a jagged thread across the upper half and another across the lower
// half, each tapering to a point at both ends. `width` sets the thread's thickness, so the same
// shapes serve as the arc's core and (wider) its glow.
Rgba arcStrip(double u, double v, double width) {
    const double half = v < 0.5 ? 0.0 : 0.5;
    const double across = (v - half) * 2 - 0.5; // -0.5 to 0.5 within the band
    const double d = std::abs(across - 0.25 * jag(u, v < 0.5 ? 21 : 34));
    const double tips = std::sqrt(std::clamp(std::min(u, 1 - u) / 0.195, 0.0, 1.0));
    // Faded out before the band's edges, so that the sprites' straight sides never show.
    const double core = std::exp(-std::pow(d / width, 2)) * (1 - smooth(0.3, 0.5, std::abs(across)));
    return {0.75 + 0.25 * core, 0.85 + 0.15 * core, 1.0, std::clamp(core, 0.0, 1.0) * tips};
}
Rgba arcCore(double u, double v) { return arcStrip(u, v, 0.06); }
Rgba arcGlow(double u, double v) { return arcStrip(u, v, 0.16); }

// ---- Masks of the light samples, on the night-lake picture (16:9) ----------------------------

// A soft glow about the moon and about its reflection on the lake.
Rgba moonMask(double u, double v) {
    const double du = (u - 0.74) * 16.0 / 9.0, dv = v - 0.155;
    const double glow = std::clamp(1.0 - std::sqrt(du * du + dv * dv) / 0.24, 0.0, 1.0);
    const double ru = (u - 0.74) * 16.0 / 9.0 / 1.8, rv = (v - 0.878) / 0.7;
    const double reflection = std::clamp(1.0 - std::sqrt(ru * ru + rv * rv) / 0.12, 0.0, 1.0);
    const double m = std::max(glow * glow * (3 - 2 * glow), reflection * reflection * (3 - 2 * reflection));
    return {m, m, m, 1.0};
}

// Sky and hills: white above the shore line, black on the lake.
Rgba skyMask(double u, double v) {
    const double shore = 0.668 - 0.03 * u;
    const double m = std::clamp((shore - v) / 0.012 + 0.5, 0.0, 1.0);
    return {m, m, m, 1.0};
}

// ---- The generators' textures and the harbour -------------------------------------------------

// A puff of smoke: grey billows thinning towards a round edge.
Rgba smokePuff(double u, double v) {
    const double r = std::hypot(u - 0.5, v - 0.5) * 2;
    const double n = fractal(u, v, 3, 5);
    const double a = std::clamp((n - 0.25) * 1.8, 0.0, 1.0) * (1 - smooth(0.2, 1.0, r));
    const double shade = 0.55 + 0.35 * n;
    return {shade, shade, shade * 1.04, a};
}

// A streak of light along u, soft across: the core and glow of a lightning bolt, which repeats the
// texture along its length.
Rgba streak(double, double v) {
    const double across = std::abs(v - 0.5) * 2;
    return {0.85 + 0.15 * std::exp(-across * across * 20), 0.9, 1.0,
            std::exp(-across * across * 6) * (1 - smooth(0.8, 1.0, across))};
}

// A lighthouse beam from its lamp at the left: bright at the lamp, fading along, soft at the sides.
Rgba beam(double u, double v) {
    const double across = std::abs(v - 0.5) * 2;
    return {1.0, 0.97, 0.85, std::pow(1 - u, 1.5) * std::exp(-across * across * 3) * (1 - smooth(0.85, 1.0, across))};
}

// A small boat seen from the side, bow to the right: a dark hull, a cabin with two lit windows
// and a mast with a red lamp.
Rgba boat(double u, double v) {
    const double bow = 0.9 - 0.15 * smooth(0.55, 0.85, v); // the hull narrows towards the keel
    const double stern = 0.08 + 0.06 * smooth(0.55, 0.85, v);
    const bool hull = v > 0.55 && v < 0.85 && u > stern && u < bow;
    const bool cabin = v > 0.32 && v <= 0.55 && u > 0.3 && u < 0.62;
    const bool mast = std::abs(u - 0.46) < 0.006 && v > 0.04 && v <= 0.32;
    const bool window = cabin && v > 0.38 && v < 0.48 && (std::abs(u - 0.38) < 0.035 || std::abs(u - 0.52) < 0.035);
    const double lamp = std::exp(-(std::pow((u - 0.46) * 4, 2) + std::pow(v - 0.05, 2)) * 900);
    if (window) return {1.0, 0.8, 0.4, 1.0};
    if (hull || cabin || mast) return {0.04 + 0.3 * lamp, 0.04, 0.07, 1.0};
    return {1.0, 0.2, 0.15, std::clamp(lamp, 0.0, 1.0)};
}

// A candle flame leaning and stretching a little differently in each of its frames.
constexpr int kFlameFrames = 4;
template <int frame> Rgba flame(double u, double v) {
    constexpr double kLean[kFlameFrames] = {0.0, 0.05, -0.03, 0.02};
    constexpr double kHeight[kFlameFrames] = {0.78, 0.86, 0.74, 0.82};
    const double base = 0.95, tip = base - kHeight[frame];
    const double along = std::clamp((base - v) / (base - tip), 0.0, 1.0); // 0 at the wick, 1 at the tip
    const double centre = 0.5 + kLean[frame] * along * along;
    const double halfWidth = 0.2 * std::sin(std::numbers::pi * std::pow(along, 0.6)) + 0.01;
    const double d = std::abs(u - centre) / halfWidth;
    const double body = (1 - smooth(0.6, 1.0, d)) * (v < base ? 1 - smooth(0.85, 1.0, along) : 0.0);
    const double glow = 0.35 * std::exp(-(std::pow(u - 0.5, 2) * 18 + std::pow(v - 0.6, 2) * 8));
    const double heat = 1 - along; // white-yellow at the wick, orange at the tip
    const double a = std::clamp(body + glow, 0.0, 1.0);
    return {1.0, 0.45 + 0.5 * heat, 0.1 + 0.6 * heat * heat, a};
}

// The harbour at night: a city on the far shore with lit windows and a chimney, a lighthouse on
// a rock, a pier, and the water mirroring it all.
constexpr double kHorizon = 0.64;
constexpr double kLighthouseU = 0.86;

// Heights of the city's buildings in lanes of varying width across the shore.
double buildingTop(double u, double& lane) {
    const double x = u * 70;
    lane = std::floor(x + 0.6 * std::sin(std::floor(x) * 1.7));
    const double h = hash(static_cast<int>(lane), 7, 1 << 20);
    const double tower = hash(static_cast<int>(lane), 11, 1 << 20) > 0.88 ? 0.12 : 0.0;
    const double centreWeight = std::exp(-std::pow((u - 0.42) / 0.28, 2)); // the old town rises in the middle
    return kHorizon - 0.03 - (0.05 + 0.12 * h + tower) * (0.35 + 0.65 * centreWeight);
}

Rgba shore(double u, double v) {
    // Sky: deep blue above, a violet glow of the city lights towards the horizon, a few stars.
    const double t = std::clamp(v / kHorizon, 0.0, 1.0);
    Rgba c{0.01 + 0.22 * std::pow(t, 3), 0.02 + 0.08 * std::pow(t, 3), 0.08 + 0.2 * std::pow(t, 2), 1.0};
    const int sx = static_cast<int>(u * 1920), sy = static_cast<int>(v * 1080);
    if (hash(sx, sy, 1 << 20) > 0.9985) {
        const double star = (1 - t) * hash(sy, sx, 1 << 20);
        c = {c.r + star, c.g + star, c.b + star, 1.0};
    }
    double lane = 0;
    const double top = buildingTop(u, lane);
    const bool chimney = std::abs(u - 0.3) < 0.006 && v > 0.37 && v < kHorizon;
    const bool lighthouse = std::abs(u - kLighthouseU) < 0.011 - 0.004 * (kHorizon - v) / 0.25 && v > 0.4;
    const bool rock = v > kHorizon - 0.02 - 0.03 * std::exp(-std::pow((u - kLighthouseU) / 0.04, 2)) &&
                      std::abs(u - kLighthouseU) < 0.07;
    const bool building = v > top && u < 0.76;
    if (lighthouse) {
        const bool stripe = static_cast<int>((v - 0.4) * 60) % 2 == 0;
        c = stripe ? Rgba{0.22, 0.05, 0.06, 1} : Rgba{0.28, 0.27, 0.3, 1};
    } else if (rock || chimney) {
        c = {0.02, 0.02, 0.035, 1};
    } else if (building) {
        c = {0.025, 0.025, 0.05, 1};
        // Windows on a grid of 9 x 12 pixels, a third of them lit, in warm and cool whites.
        const int wx = static_cast<int>(u * 1920), wy = static_cast<int>(v * 1080);
        const int cellX = wx / 9, cellY = wy / 12;
        if (wx % 9 >= 3 && wx % 9 <= 6 && wy % 12 >= 4 && wy % 12 <= 8 && v > top + 0.012 && v < kHorizon - 0.01) {
            const double lit = hash(cellX, cellY + static_cast<int>(lane) * 131, 1 << 20);
            if (lit > 0.68) {
                const double warm = hash(cellY, cellX, 1 << 20);
                c = warm > 0.3 ? Rgba{0.95, 0.72, 0.35, 1} : Rgba{0.7, 0.8, 0.95, 1};
            }
        }
    }
    // The lighthouse lamp's housing.
    const double lamp = std::exp(-(std::pow((u - kLighthouseU) * 1.78, 2) + std::pow(v - 0.395, 2)) * 40000);
    return {std::min(1.0, c.r + lamp), std::min(1.0, c.g + lamp * 0.95), std::min(1.0, c.b + lamp * 0.7), 1.0};
}

Rgba harbour(double u, double v) {
    if (v <= kHorizon) return shore(u, v);
    // The water: the shore mirrored, stretched, broken by ripples and darkened with distance.
    const double depth = (v - kHorizon) / (1 - kHorizon);
    const double ripple = 0.004 * std::sin(v * 900 + 3 * fractal(u * 3, v * 2, 8, 3)) * (0.3 + depth);
    const double mirrored = kHorizon - (v - kHorizon) * 1.6;
    const Rgba reflected = mirrored > 0 ? shore(u + ripple, mirrored) : Rgba{0, 0, 0, 1};
    const double keep = 0.45 * (1 - 0.6 * depth);
    Rgba c{0.01 + reflected.r * keep, 0.02 + reflected.g * keep, 0.05 + 0.03 * (1 - depth) + reflected.b * keep, 1.0};
    // The pier on the left, on posts.
    const bool deck = v > 0.80 && v < 0.815 && u < 0.34;
    const bool post = v >= 0.815 && v < 0.86 && u < 0.34 && std::fmod(u, 0.04) < 0.006;
    if (deck || post) c = {0.02, 0.015, 0.02, 1};
    return c;
}

// A summer meadow for the butterflies: a pale sky with soft clouds, blue hills, a line of trees
// and grass full of flowers that grow larger towards the viewer.
constexpr double kMeadowHorizon = 0.46;

double hillTop(double u, double height, double seed) {
    return kMeadowHorizon - height * (0.55 + 0.45 * fractal(u * 1.5 + seed, seed, 4, 3));
}

Rgba meadow(double u, double v) {
    Rgba c;
    if (v < kMeadowHorizon) {
        const double t = v / kMeadowHorizon;
        c = {0.36 + 0.42 * t, 0.58 + 0.30 * t, 0.92 + 0.04 * t, 1};
        const double clouds = std::clamp((fractal(u * 2.2, v * 5.0, 4, 5) - 0.52) * 3.0, 0.0, 1.0) * (1 - t * 0.6);
        c = {c.r + (1 - c.r) * clouds, c.g + (1 - c.g) * clouds, c.b + (1 - c.b) * clouds, 1};
    }
    // Far hills, nearer hills, then a band of trees along the meadow's edge.
    if (v > hillTop(u, 0.12, 3.0)) c = {0.47, 0.60, 0.72, 1};
    if (v > hillTop(u, 0.07, 7.0)) c = {0.36, 0.52, 0.42, 1};
    const double trees = kMeadowHorizon - 0.015 - 0.035 * fractal(u * 6, 0.5, 16, 3);
    if (v > trees && v < kMeadowHorizon + 0.01) {
        const double leaf = fractal(u * 30, v * 20, 32, 3);
        c = {0.10 + 0.12 * leaf, 0.25 + 0.18 * leaf, 0.10 + 0.06 * leaf, 1};
    }
    if (v >= kMeadowHorizon + 0.01) {
        // Grass: lighter far away, richer and streaked with blades near the viewer.
        const double depth = (v - kMeadowHorizon) / (1 - kMeadowHorizon);
        const double blades = fractal(u * (40 + 300 * depth), v * 12, 64, 3);
        const double patch = fractal(u * 3, v * 3, 8, 4);
        c = {0.30 + 0.18 * patch - 0.12 * depth + 0.10 * blades, 0.55 + 0.15 * patch - 0.10 * depth + 0.12 * blades,
             0.16 + 0.06 * patch - 0.06 * depth, 1};
        // Flowers on a jittered grid whose cells grow with nearness.
        const double cell = 0.004 + 0.02 * depth * depth;
        const int cx = static_cast<int>(std::floor(u / cell)), cy = static_cast<int>(std::floor(v / (cell * 0.6)));
        const double fx = hash(cx, cy, 1 << 20), fy = hash(cy, cx, 1 << 20);
        const double du = (u / cell - cx - 0.2 - 0.6 * fx) * 1.0, dv = (v / (cell * 0.6) - cy - 0.2 - 0.6 * fy) * 0.6;
        const double r = std::sqrt(du * du + dv * dv);
        const double kind = hash(cx * 7, cy * 13, 1 << 20);
        if (kind > 0.45 && r < 0.16) {
            const Rgba petals[] = {{1, 1, 0.95, 1}, {1, 0.85, 0.15, 1}, {0.75, 0.45, 0.95, 1}, {0.95, 0.25, 0.2, 1}};
            const Rgba p = petals[static_cast<int>(kind * 40) % 4];
            const double edge = std::clamp((0.16 - r) * 40, 0.0, 1.0);
            const bool centre = r < 0.05 && p.g > 0.9 && p.b > 0.9;
            const Rgba f = centre ? Rgba{1, 0.8, 0.1, 1} : p;
            c = {c.r + (f.r - c.r) * edge, c.g + (f.g - c.g) * edge, c.b + (f.b - c.b) * edge, 1};
        }
    }
    return c;
}

// Neon letters for the animated lettering: each letter drawn by the text rasteriser, given a pink
// glow and written twice, lit and dimmed, as the two frames of its flicker.
constexpr const char* kNeonLetters = "HARBOU";

std::vector<double> boxBlur(const std::vector<double>& in, int width, int height, int radius) {
    std::vector<double> across(in.size()), out(in.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double sum = 0;
            for (int k = -radius; k <= radius; ++k) sum += in[y * width + std::clamp(x + k, 0, width - 1)];
            across[y * width + x] = sum / (2 * radius + 1);
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double sum = 0;
            for (int k = -radius; k <= radius; ++k) sum += across[std::clamp(y + k, 0, height - 1) * width + x];
            out[y * width + x] = sum / (2 * radius + 1);
        }
    return out;
}

std::string paintNeonLetters(const std::string& dir) {
    corvanne::gfx::TextRasterizer rasterizer;
    const corvanne::gfx::FontSpec font{-96, 700, false, ""};
    constexpr int kPad = 20; // room for the glow
    for (const char* letter = kNeonLetters; *letter != '\0'; ++letter) {
        const auto text = rasterizer.rasterize(std::string(1, *letter), font, 0, 0);
        if (!text.ok() || text.image.empty()) return std::string("letter ") + *letter + ": " + text.error;
        const int w = text.image.width + 2 * kPad, h = text.image.height + 2 * kPad;
        std::vector<double> coverage(static_cast<std::size_t>(w) * h, 0.0);
        for (int y = 0; y < text.image.height; ++y)
            for (int x = 0; x < text.image.width; ++x)
                coverage[(y + kPad) * w + x + kPad] =
                    text.image.pixels[(static_cast<std::size_t>(y) * text.image.width + x) * 4 + 3] / 255.0;
        const std::vector<double> glow = boxBlur(boxBlur(coverage, w, h, 6), w, h, 6);
        for (const auto& [suffix, brightness] : {std::pair{"on", 1.0}, std::pair{"dim", 0.3}}) {
            corvanne::gfx::Image image;
            image.width = w;
            image.height = h;
            image.pixels.resize(static_cast<std::size_t>(w) * h * 4);
            for (std::size_t i = 0; i < coverage.size(); ++i) {
                const double core = coverage[i], halo = std::min(1.0, glow[i] * 1.8);
                const double a = std::max(core, halo * 0.85) * (0.25 + 0.75 * brightness);
                // A white-pink tube in a deep pink glow.
                const double white = core * brightness;
                std::uint8_t* p = &image.pixels[i * 4];
                p[0] = byte(1.0);
                p[1] = byte(0.25 + 0.7 * white);
                p[2] = byte(0.6 + 0.35 * white);
                p[3] = byte(a);
            }
            const std::string name = dir + "/neon-" + *letter + "-" + suffix + ".png";
            if (std::string problem = corvanne::gfx::writePng(image, name); !problem.empty()) return problem;
        }
    }
    return {};
}

// ---- The pattern brush's twinkling stars and the masks of the pattern and rotation samples -----

// A tile of stars on clear ground: some cells of a 32 x 32 grid hold a star at a random point, of a
// random brightness and size, faintly tinted. Frame `frame` of kStarFrames dims each star by its
// own phase, so that played in turn the stars twinkle. The grid wraps, so the tile does.
constexpr int kStarFrames = 4;
template <int frame> Rgba stars(double u, double v) {
    constexpr int kCells = 32;
    const double x = u * kCells, y = v * kCells;
    const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
    double r = 0, g = 0, b = 0, a = 0;
    for (int j = cy - 1; j <= cy + 1; ++j)
        for (int i = cx - 1; i <= cx + 1; ++i) {
            if (hash(i, j, kCells) > 0.3) continue; // most cells are empty
            const double sx = i + 0.2 + 0.6 * hash(i + 101, j, kCells), sy = j + 0.2 + 0.6 * hash(i, j + 101, kCells);
            const double size = 0.05 + 0.07 * std::pow(hash(i + 7, j + 13, kCells), 3.0); // in cells
            const double phase = hash(i + 29, j + 3, kCells) * 2 * std::numbers::pi;
            const double twinkle = 0.55 + 0.45 * std::cos(phase + frame * 2 * std::numbers::pi / kStarFrames);
            const double d = std::hypot(x - sx, y - sy) / size;
            const double glow = std::exp(-d * d) * (0.45 + 0.55 * hash(i + 5, j + 17, kCells)) * twinkle;
            if (glow <= a) continue;
            const double tint = hash(i + 41, j + 43, kCells); // blue-white to warm white
            r = 0.85 + 0.15 * tint;
            g = 0.9;
            b = 1.0 - 0.2 * tint;
            a = glow;
        }
    return {r, g, b, std::clamp(a, 0.0, 1.0)};
}

// A tile of moonlight glints on water: short horizontal dashes in some cells of a 16 x 32 grid,
// each brightening and dimming by its own phase over the frames, as the stars do.
template <int frame> Rgba glints(double u, double v) {
    constexpr int kColumns = 16, kRows = 32;
    const double x = u * kColumns, y = v * kRows;
    const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
    double a = 0;
    for (int j = cy - 1; j <= cy + 1; ++j)
        for (int i = cx - 1; i <= cx + 1; ++i) {
            if (hash(i, j, kColumns) > 0.6) continue;
            const double sx = i + 0.5 + 0.3 * (hash(i + 3, j + 11, kColumns) - 0.5);
            const double sy = j + 0.5 + 0.5 * (hash(i + 13, j + 2, kColumns) - 0.5);
            const double halfLength = 0.2 + 0.3 * hash(i + 19, j + 5, kColumns); // in cells
            const double phase = hash(i + 23, j + 7, kColumns) * 2 * std::numbers::pi;
            const double twinkle =
                std::pow(0.5 + 0.5 * std::cos(phase + frame * 2 * std::numbers::pi / kStarFrames), 2.0);
            const double along = std::clamp(1.0 - std::abs(x - sx) / halfLength, 0.0, 1.0);
            const double across = std::abs(y - sy) * 2.0; // the dash is about a quarter row thick
            a = std::max(a, std::sqrt(along) * std::exp(-across * across * 16.0) * twinkle);
        }
    return {0.95, 0.95, 0.85, std::clamp(a, 0.0, 1.0)};
}

// The sky of the default picture: white down to the hills, fading out towards the horizon, and
// clear in the moon's glow.
Rgba starrySkyMask(double u, double v) {
    const double horizon = 1.0 - smooth(0.30, 0.48, v);
    const double moon = smooth(0.07, 0.16, std::hypot((u - 0.74) * 16.0 / 9.0, v - 0.155));
    const double m = horizon * moon;
    return {m, m, m, 1.0};
}

// The moon's path on the lake: a band below the moon that widens towards the viewer.
Rgba glitterMask(double u, double v) {
    const double near = std::clamp((v - 0.66) / 0.34, 0.0, 1.0);
    const double halfWidth = 0.03 + 0.1 * near;
    const double across = 1.0 - smooth(0.3, 1.0, std::abs(u - 0.74) / halfWidth);
    const double m = across * smooth(0.665, 0.72, v);
    return {m, m, m, 1.0};
}

// A flat ellipse on the lake about the moon's reflection, with a soft edge.
Rgba whirlMask(double u, double v) {
    const double d = std::hypot((u - 0.74) / 0.1, (v - 0.878) / 0.075);
    const double m = 1.0 - smooth(0.6, 1.0, d);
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
        {"bump.png", 256, 256, bump},
        {"noise.png", 256, 256, greyNoise},
        {"fire.png", 256, 256, firePattern},
        {"cloud.png", 512, 512, cloud},
        {"mask.png", 256, 144, mask},
        // The particle systems' sprites and the underwater picture.
        {"fish.png", 128, 64, orangeFish},
        {"blue-fish.png", 128, 64, blueFish},
        {"bird.png", 128, 64, bird},
        {"ghost.png", 96, 128, ghost},
        {"bubble.png", 64, 64, bubble},
        {"rain.png", 16, 128, rainDrop},
        {"sparkle.png", 64, 64, sparkle},
        {"fog.png", 256, 256, fogPuff},
        {"ray.png", 64, 256, lightRay},
        {"bolt.png", 128, 256, bolt},
        {"discharge.png", 192 * kDischargeFrames, 64, dischargeStrip},
        {"grass.png", 128, 128, grass},
        {"flower.png", 64, 160, flower},
        {"leaf.png", 96 * kLeafFrames, 128, leafStrip},
        {"underwater.png", 960, 540, underwater},
        // The effect particle systems' textures.
        {"spark.png", 64, 64, spark},
        {"soft-glow.png", 128, 128, softGlow},
        {"explosion-gradient.png", 256, 8, explosionGradient},
        {"explosion-noise.png", 256, 256, explosionNoise},
        {"arc.png", 256, 64, arcCore},
        {"arc-glow.png", 256, 64, arcGlow},
        // Masks of the light samples.
        {"moon-mask.png", 256, 144, moonMask},
        {"sky-mask.png", 256, 144, skyMask},
        // The generators' textures and the harbour.
        {"smoke.png", 128, 128, smokePuff},
        {"streak.png", 64, 32, streak},
        {"beam.png", 256, 64, beam},
        {"boat.png", 256, 96, boat},
        {"flame-0.png", 64, 128, flame<0>},
        {"flame-1.png", 64, 128, flame<1>},
        {"flame-2.png", 64, 128, flame<2>},
        {"flame-3.png", 64, 128, flame<3>},
        {"harbour.png", 1920, 1080, harbour},
        // The pattern brush's stars and the masks of the pattern and rotation samples.
        {"stars-0.png", 512, 512, stars<0>},
        {"stars-1.png", 512, 512, stars<1>},
        {"stars-2.png", 512, 512, stars<2>},
        {"stars-3.png", 512, 512, stars<3>},
        {"starry-sky-mask.png", 256, 144, starrySkyMask},
        {"whirl-mask.png", 256, 144, whirlMask},
        {"glitter-mask.png", 256, 144, glitterMask},
        {"glints-0.png", 256, 256, glints<0>},
        {"glints-1.png", 256, 256, glints<1>},
        {"glints-2.png", 256, 256, glints<2>},
        {"glints-3.png", 256, 256, glints<3>},
        {"meadow.png", 1920, 1080, meadow},
    };
    for (const auto& t : textures)
        if (const std::string problem = paint(dir + "/" + t.name, t.width, t.height, t.colour); !problem.empty()) {
            std::fprintf(stderr, "corvanne-make-sample-textures: %s: %s\n", t.name, problem.c_str());
            return 1;
        }
    // A blue butterfly: the built-in wing with its red and blue swapped.
    corvanne::gfx::Image blueWing = corvanne::builtin::ButterflyWingTexture();
    for (std::size_t i = 0; i + 3 < blueWing.pixels.size(); i += 4)
        std::swap(blueWing.pixels[i], blueWing.pixels[i + 2]);
    if (const std::string problem = corvanne::gfx::writePng(blueWing, dir + "/blue-wing.png"); !problem.empty()) {
        std::fprintf(stderr, "corvanne-make-sample-textures: blue-wing.png: %s\n", problem.c_str());
        return 1;
    }
    if (const std::string problem = paintNeonLetters(dir); !problem.empty()) {
        std::fprintf(stderr, "corvanne-make-sample-textures: neon letters: %s\n", problem.c_str());
        return 1;
    }
    return 0;
}
