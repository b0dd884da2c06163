/*
 * Implements the rendering-test helpers: a headless device whose frames are cleared, drawn and
 * read back as images, generators for solid and checkered reference images, and measurements over
 * those images. Single pixels are read through pixelAt, which packs the four stored bytes R, G, B,
 * A into one 0xAARRGGBB Color. meanColor and countChangedPixels therefore work on packed colours,
 * while maxChannelDifference compares raw bytes. Regions are first clipped to the image by the
 * file-local clip. The two assertions call saveImage only on failure, so passing tests write
 * nothing.
 */
#include "support/GfxTesting.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "gfx/GlDevice.h"
#include "gfx/PngWriter.h"

namespace corvanne::testing {

using namespace corvanne::gfx;

std::unique_ptr<Device> makeHeadlessDevice(int width, int height) {
    std::string error;
    auto device = createHeadlessDevice(width, height, &error);
    // createHeadlessDevice fills `error` when it returns null, and the throw makes the test fail
    // with that text instead of going on without a device.
    if (!device) throw std::runtime_error("no headless OpenGL 3.3 device: " + error);
    return device;
}

Image renderFrame(Device& device, Color clearColor, const std::function<void(Device&)>& draw) {
    // Clearing first means pixels the callback leaves untouched read back as clearColor;
    // readPixels runs after draw so the image holds all of its work.
    device.clear(ClearColor | ClearDepth, clearColor, 1.0f);
    draw(device);
    return device.readPixels();
}

void usePixelSpace(Device& device, int width, int height) {
    device.setTransform(TransformKind::World, Matrix4::identity());
    device.setTransform(TransformKind::View, Matrix4::identity());
    // Passing height as bottom and 0 as top maps y = 0 to the top edge and y = height to the
    // bottom, so pixel rows grow downward.
    device.setTransform(TransformKind::Projection, Matrix4::orthoOffCenterLH(0, float(width), float(height), 0, 0, 1));
}

// Example: quad(0, 0, 10, 20) yields (0, 20), (0, 0), (10, 20), (10, 0), each with the texture
// corner of the same position, so a strip of four vertices draws the rectangle's two triangles.
std::array<VertexPosTex, 4> quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                                 float z) {
    // Strip order: bottom-left, top-left, bottom-right, top-right (y down).
    return {{{x0, y1, z, u0, v1}, {x0, y0, z, u0, v0}, {x1, y1, z, u1, v1}, {x1, y0, z, u1, v0}}};
}

Image solidImage(int width, int height, Color color) {
    Image image;
    image.width = width;
    image.height = height;
    // Four bytes per pixel in R, G, B, A order; the sizes are widened to size_t before multiplying
    // so the product is not computed in int.
    image.pixels.resize(std::size_t(width) * std::size_t(height) * 4);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i] = std::uint8_t(redOf(color));
        image.pixels[i + 1] = std::uint8_t(greenOf(color));
        image.pixels[i + 2] = std::uint8_t(blueOf(color));
        image.pixels[i + 3] = std::uint8_t(alphaOf(color));
    }
    return image;
}

Image checkerImage(int width, int height, int cell, Color a, Color b) {
    // Starts from all `a` and overwrites only the odd cells with `b`.
    Image image = solidImage(width, height, a);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A pixel keeps `a` when its cell column plus cell row is even; with cell 4, pixel (5,
            // 1) lies in cell (1, 0), sum 1, so it becomes `b`, while (5, 5) lies in cell (1, 1)
            // and keeps `a`.
            if (((x / cell) + (y / cell)) % 2 == 0) continue;
            auto* p = &image.pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            p[0] = std::uint8_t(redOf(b));
            p[1] = std::uint8_t(greenOf(b));
            p[2] = std::uint8_t(blueOf(b));
            p[3] = std::uint8_t(alphaOf(b));
        }
    return image;
}

Color pixelAt(const Image& image, int x, int y) {
    // Other formats and out-of-range coordinates give 0, the same value a transparent black pixel
    // gives.
    if (image.format != PixelFormat::RGBA8 || x < 0 || y < 0 || x >= image.width || y >= image.height) return 0;
    const auto* p = &image.pixels[(std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 4];
    // Bytes are stored R, G, B, A, so the alpha byte p[3] goes first into argb.
    return argb(p[3], p[0], p[1], p[2]);
}

namespace {

Rect clip(const Image& image, Rect r) {
    // Both corners are clamped to the image; for a 64 x 64 image, {-10, 50, 30, 30} becomes {0,
    // 50, 20, 14}.
    const int x0 = std::clamp(r.x, 0, image.width), y0 = std::clamp(r.y, 0, image.height);
    const int x1 = std::clamp(r.x + r.width, 0, image.width);
    const int y1 = std::clamp(r.y + r.height, 0, image.height);
    // A region wholly outside the image ends with both corners on the same edge, so its width or
    // height is 0, never negative.
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

std::string outputDir() {
    const char* env = std::getenv("CORVANNE_TEST_OUTPUT");
    // An empty variable counts as unset.
    if (env && *env) return env;
    // Not the working directory: tests run by hand from the source tree would litter it.
    std::error_code ec;
    const auto tmp = std::filesystem::temp_directory_path(ec);
    // If the temporary directory cannot be found, /tmp is used instead.
    return (ec ? std::filesystem::path("/tmp") : tmp).string() + "/corvanne-gfx-test-output";
}

} // namespace

MeanColor meanColor(const Image& image, Rect region) {
    MeanColor m;
    if (image.format != PixelFormat::RGBA8) return m;
    // Clipping keeps the loop inside the image; a non-RGBA8 image or an empty clipped region
    // returns the all-zero MeanColor.
    const Rect r = clip(image, region);
    const double n = double(r.width) * double(r.height);
    if (n == 0) return m;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
            const Color c = pixelAt(image, x, y);
            m.r += redOf(c), m.g += greenOf(c), m.b += blueOf(c), m.a += alphaOf(c);
        }
    // The channel sums are divided by the pixel count, giving averages in 0..255.
    m.r /= n, m.g /= n, m.b /= n, m.a /= n;
    return m;
}

int countChangedPixels(const Image& a, const Image& b, Rect region, int threshold) {
    // Only the sizes are checked here; the region is clipped against `a`, which then bounds `b` as
    // well.
    if (a.width != b.width || a.height != b.height) return -1;
    const Rect r = clip(a, region);
    int changed = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
            const Color p = pixelAt(a, x, y), q = pixelAt(b, x, y);
            // Each pass takes one 8-bit channel of the packed colour (blue, green, red, then
            // alpha); the break counts a pixel once however many of its channels differ.
            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs(int((p >> shift) & 255) - int((q >> shift) & 255)) > threshold) {
                    ++changed;
                    break;
                }
        }
    return changed;
}

int maxChannelDifference(const Image& a, const Image& b) {
    // The raw byte buffers are compared, so format and buffer length must match as well as the
    // dimensions.
    if (a.width != b.width || a.height != b.height || a.format != b.format || a.pixels.size() != b.pixels.size())
        return -1;
    int worst = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return worst;
}

std::string saveImage(const Image& image, std::string_view name) {
    std::error_code ec;
    // Errors from creating the directory are ignored; whether the file was written is judged only
    // by writePng's result.
    std::filesystem::create_directories(outputDir(), ec);
    const std::string path = outputDir() + "/" + std::string(name) + ".png";
    // writePng's result is read as an error text: empty means the file was written and its path is
    // returned.
    return writePng(image, path).empty() ? path : std::string();
}

::testing::AssertionResult imagesNear(const Image& actual, const Image& expected, int tolerance,
                                      std::string_view name) {
    const int diff = maxChannelDifference(actual, expected);
    // A -1 from mismatched images falls through to the failure branch, whose message then reports
    // -1.
    if (diff >= 0 && diff <= tolerance) return ::testing::AssertionSuccess();
    // Both images are saved so the message can name the two files; an empty path in it means that
    // image was not written.
    const std::string a = saveImage(actual, std::string(name) + "-actual");
    const std::string e = saveImage(expected, std::string(name) + "-expected");
    return ::testing::AssertionFailure() << name << ": images differ by up to " << diff << " (tolerance " << tolerance
                                         << "); saved " << a << " and " << e;
}

::testing::AssertionResult meanColorNear(const Image& image, Rect region, Color expected, double tolerance,
                                         std::string_view name) {
    const MeanColor m = meanColor(image, region);
    // Alpha is left out of the comparison, though meanColor averages it too.
    const bool ok = std::abs(m.r - redOf(expected)) <= tolerance && std::abs(m.g - greenOf(expected)) <= tolerance &&
                    std::abs(m.b - blueOf(expected)) <= tolerance;
    if (ok) return ::testing::AssertionSuccess();
    const std::string path = saveImage(image, name);
    std::ostringstream text;
    text << name << ": mean colour of (" << region.x << ", " << region.y << ", " << region.width << "x" << region.height
         << ") is (" << m.r << ", " << m.g << ", " << m.b << "), expected (" << redOf(expected) << ", "
         << greenOf(expected) << ", " << blueOf(expected) << ") within " << tolerance << "; saved " << path;
    return ::testing::AssertionFailure() << text.str();
}

} // namespace corvanne::testing
