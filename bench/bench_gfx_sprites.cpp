// Sprite quads drawn per second for a 10,000-quad batch (the particle systems' load), and
// texture upload speed, on the headless device.

#include <benchmark/benchmark.h>

#include <vector>

#include "support/GfxTesting.h"

namespace corvanne::gfx {
namespace {

constexpr int kTarget = 512;
// 10000 quads need 40000 vertices; the highest index, 39999, must fit in the 16-bit indices built
// below, which caps kQuads at 16384.
constexpr int kQuads = 10000;
constexpr int kSpriteSize = 12;

void BM_SpriteBatch(benchmark::State& state) {
    auto device = testing::makeHeadlessDevice(kTarget, kTarget);
    auto vertices = device->createVertexBuffer(VertexFormat::PosColorTex, kQuads * 4);
    auto indices = device->createIndexBuffer(kQuads * 6);
    {
        // Sprites scattered over the target on a fixed grid, tinted, with alpha.
        auto bytes = vertices->lock();
        auto* v = reinterpret_cast<VertexPosColorTex*>(bytes.data());
        for (int i = 0; i < kQuads; ++i) {
            // Wraps over 512 - 12 = 500 so that each sprite lies wholly inside the target: i = 20
            // gives x = 740 % 500 = 240 and y = 1820 % 500 = 320.
            const float x = static_cast<float>((i * 37) % (kTarget - kSpriteSize));
            const float y = static_cast<float>((i * 91) % (kTarget - kSpriteSize));
            // Alpha 160, with green cycling through 200 to 254, so the quads are translucent and
            // not all alike.
            const Color tint = argb(160, 255, 200 + i % 55, 120);
            // Corners go bottom-left, top-left, bottom-right, top-right, each with its matching
            // texture coordinates; the index pattern below depends on this order.
            v[i * 4 + 0] = {x, y + kSpriteSize, 0, tint, 0, 1};
            v[i * 4 + 1] = {x, y, 0, tint, 0, 0};
            v[i * 4 + 2] = {x + kSpriteSize, y + kSpriteSize, 0, tint, 1, 1};
            v[i * 4 + 3] = {x + kSpriteSize, y, 0, tint, 1, 0};
        }
        vertices->unlock();
        auto index = indices->lock();
        for (int i = 0; i < kQuads; ++i) {
            const auto base = static_cast<std::uint16_t>(i * 4);
            // Two triangles per quad, (0, 1, 2) and (2, 1, 3), which share the diagonal from
            // vertex 1 to vertex 2.
            const std::uint16_t quad[6] = {base,
                                           static_cast<std::uint16_t>(base + 1),
                                           static_cast<std::uint16_t>(base + 2),
                                           static_cast<std::uint16_t>(base + 2),
                                           static_cast<std::uint16_t>(base + 1),
                                           static_cast<std::uint16_t>(base + 3)};
            std::copy(std::begin(quad), std::end(quad), index.begin() + i * 6);
        }
        indices->unlock();
    }
    testing::usePixelSpace(*device, kTarget, kTarget);
    device->setDepthTest(false);
    device->setDepthWrite(false);
    device->setAlphaBlendEnabled(true);
    // Additive blending weighted by source alpha, so overlapping sprites brighten instead of
    // covering each other.
    device->setBlendFactors(BlendFactor::SrcAlpha, BlendFactor::One);
    // Alternating opaque and half-transparent white texels keep the alpha term of the blend in
    // use.
    device->setTexture(0, device->createTexture(testing::checkerImage(32, 32, 4, 0xFFFFFFFF, 0x80FFFFFF)));
    device->setVertexBuffer(vertices);
    device->setIndexBuffer(indices);
    for (auto _ : state) {
        device->clear(ClearColor, 0xFF000000);
        // One call draws the whole batch: kQuads * 2 = 20000 triangles starting at index 0.
        device->drawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, kQuads * 2);
        // Wait for the frame, so the time is the drawing.
        benchmark::DoNotOptimize(device->readPixels().pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
    // An iteration-invariant rate is multiplied by the iteration count and divided by the elapsed
    // time, which gives quads per second.
    state.counters["quads/s"] =
        benchmark::Counter(static_cast<double>(kQuads), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SpriteBatch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextureUpload(benchmark::State& state) {
    // The target is kept small so that the draw and the read-back add little beside the upload.
    auto device = testing::makeHeadlessDevice(64, 64);
    const int side = static_cast<int>(state.range(0));
    const Image image = testing::checkerImage(side, side, 8, 0xFF336699, 0xFFCC9933);
    // Dynamic usage, so the same texture can be refilled with update on every iteration.
    auto texture = device->createTexture(image, TextureUsage::Dynamic);
    device->setTexture(0, texture);
    for (auto _ : state) {
        texture->update(image);
        // Draw with it so the upload has really happened before the clock stops.
        testing::usePixelSpace(*device, 64, 64);
        device->drawPrimitiveUp(PrimitiveType::TriangleStrip, VertexFormat::PosTex, testing::quad(0, 0, 64, 64), 2);
        benchmark::DoNotOptimize(device->readPixels().pixels.data());
    }
    // Counts image.pixels.size() per upload.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.pixels.size()));
}
// Sides of 256, 1024 and 2048 texels.
BENCHMARK(BM_TextureUpload)->Arg(256)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace corvanne::gfx

BENCHMARK_MAIN();
