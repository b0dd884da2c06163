#pragma once
// Helpers for rendering tests: a headless device, small pictures, and image comparisons that
// save the frames as PNG files when they fail (in $CORVANNE_TEST_OUTPUT, else
// <temp dir>/corvanne-gfx-test-output); the failure message names the files.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "gfx/Device.h"

namespace corvanne::testing {

using namespace corvanne::gfx;

// A headless GL device; throws std::runtime_error saying why when none can be made, so that a
// machine without a working EGL fails the test instead of skipping it.
std::unique_ptr<Device> makeHeadlessDevice(int width = 64, int height = 64);

// Clears the back buffer to `clearColor` (and depth to 1), runs `draw`, reads the frame back.
Image renderFrame(Device& device, Color clearColor, const std::function<void(Device&)>& draw);

// Projection for drawing in target pixels: x right, y down, z from 0 to 1. View and world are
// set to identity.
void usePixelSpace(Device& device, int width, int height);
// Triangle-strip quad from (x0, y0) to (x1, y1) with texture coordinates u0..u1, v0..v1.
std::array<VertexPosTex, 4> quad(float x0, float y0, float x1, float y1, float u0 = 0, float v0 = 0, float u1 = 1,
                                 float v1 = 1, float z = 0);

Image solidImage(int width, int height, Color color);
// Squares of `cell` pixels, starting with `a` at the top-left.
Image checkerImage(int width, int height, int cell, Color a, Color b);
// Colour of a pixel as 0xAARRGGBB.
Color pixelAt(const Image& image, int x, int y);

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};
struct MeanColor {
    double r = 0, g = 0, b = 0, a = 0; // 0..255
};
MeanColor meanColor(const Image& image, Rect region);
// Pixels of the region where some channel differs by more than `threshold`.
int countChangedPixels(const Image& a, const Image& b, Rect region, int threshold = 8);
// Largest channel difference over the whole image (-1 when the sizes differ).
int maxChannelDifference(const Image& a, const Image& b);

// Writes the image as <output dir>/<name>.png; returns the path (empty if not written).
std::string saveImage(const Image& image, std::string_view name);

// Every channel within `tolerance`; saves "<name>-actual" and "<name>-expected" when not.
::testing::AssertionResult imagesNear(const Image& actual, const Image& expected, int tolerance, std::string_view name);
// The region's mean colour within `tolerance` per channel (alpha ignored); saves the image when
// not.
::testing::AssertionResult meanColorNear(const Image& image, Rect region, Color expected, double tolerance,
                                         std::string_view name);

} // namespace corvanne::testing
