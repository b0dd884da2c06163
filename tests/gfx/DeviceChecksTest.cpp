// The GL device and the recording device check arguments alike: the same requests are refused
// with the same reasons, and the same draws are drawn or skipped.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gfx/DeviceChecks.h"
#include "gfx/Effect.h"
#include "gfx/RecordingDevice.h"
#include "support/GfxTesting.h"

namespace corvanne::gfx {
namespace {

using namespace corvanne::testing;

// Both devices get a 16x16 back buffer. So the back-buffer case below can tell a refused reset by
// the width still being kSize, and a full-frame draw changes 16 * 16 = 256 pixels.
constexpr int kSize = 16;
constexpr Color kBlack = argb(255, 0, 0, 0);
constexpr PrimitiveType kStrip = PrimitiveType::TriangleStrip;
constexpr PrimitiveType kList = PrimitiveType::TriangleList;

// An effect source with no techniques. The refusal case below asks both devices for it by its
// registered name and expects the "effect without techniques" reason.
EffectSource noTechniques() { return {}; }
const EffectRegistry::Registrar registerNoTechniques{"DS_NoTechniquesFX", &noTechniques};
// One technique named "Main" whose pass list is empty, so the refusal message must name that
// technique.
EffectSource passlessTechnique() { return EffectSource{{{"Main", {}}}, {}}; }
const EffectRegistry::Registrar registerPassless{"DS_PasslessFX", &passlessTechnique};

struct NamedDevice {
    const char* name;
    Device* device;
};

class GfxDeviceChecks : public ::testing::Test {
protected:
    // Built on each call from the fixture's members, so the pointers stay valid for the fixture's
    // whole life; the names only label failure traces.
    std::vector<NamedDevice> devices() { return {{"recording", &recording}, {"gl", gl.get()}}; }

    RecordingDevice recording{kSize, kSize};
    // The GL device has the same 16x16 size as the recording device, so both start from identical
    // back buffers.
    std::unique_ptr<Device> gl = makeHeadlessDevice(kSize, kSize);
};

TEST_F(GfxDeviceChecks, BothDevicesRefuseTheSameRequestsForTheSameReasons) {
    struct Case {
        const char* name;
        std::function<bool(Device&)> request; // whether the request took effect
        std::string message;
    };
    // Each request reports whether it took effect, and the message is compared exactly with
    // lastError(), so the wording must match character for character on both devices.
    const Case cases[] = {
        {"zero-width texture",
         [](Device& d) {
             return bool(d.createTexture(TextureDesc{0, 4}));
         },
         "texture size 0x4 out of range"},
        {"texture past the size limit",
         [](Device& d) {
             // The expected text "4x16385" means kMaxTextureSize + 1 is 16385, so a height one
             // past the limit is refused while the limit itself is not tested here.
             return bool(d.createTexture(TextureDesc{4, kMaxTextureSize + 1}));
         },
         "texture size 4x16385 out of range"},
        {"signed render target",
         [](Device& d) {
             return bool(d.createTexture(TextureDesc{4, 4, PixelFormat::SignedRG8, TextureUsage::RenderTarget, 1}));
         },
         "render targets are RGBA8"},
        {"unknown pixel format",
         [](Device& d) {
             // A cast to a value outside the listed formats; the message echoes the raw number 7.
             return bool(d.createTexture(TextureDesc{4, 4, PixelFormat(7)}));
         },
         "unknown pixel format 7"},
        {"empty vertex buffer", [](Device& d) { return bool(d.createVertexBuffer(VertexFormat::PosTex, 0)); },
         "vertex count 0 out of range"},
        {"vertex buffer past the size limit",
         [](Device& d) { return bool(d.createVertexBuffer(VertexFormat::PosTex, kMaxBufferElements + 1)); },
         "vertex count 16777217 out of range"},
        {"unknown vertex format", [](Device& d) { return bool(d.createVertexBuffer(VertexFormat(9), 4)); },
         "unknown vertex format 9"},
        {"index buffer past the size limit",
         [](Device& d) { return bool(d.createIndexBuffer(kMaxBufferElements + 1)); },
         "index count 16777217 out of range"},
        {"plain texture as render target",
         [](Device& d) {
             // The plain texture is made inside the request, so the refusal must come from its
             // usage and not from a missing texture.
             return d.setRenderTarget({d.createTexture(TextureDesc{4, 4}), true});
         },
         "not a render target of this device"},
        {"copy into a plain texture",
         [](Device& d) {
             auto texture = d.createTexture(TextureDesc{4, 4});
             // The same plain texture as source and destination: the destination is not a render
             // target, so the copy is refused with the shared copy message.
             return d.copyTexture(texture, texture);
         },
         "copy needs an RGBA8 texture and a render target of this device"},
        {"copy from a signed texture",
         [](Device& d) {
             return d.copyTexture(d.createTexture(TextureDesc{4, 4, PixelFormat::SignedRG8}),
                                  d.createRenderTarget(4, 4));
         },
         "copy needs an RGBA8 texture and a render target of this device"},
        {"back buffer past the size limit",
         [](Device& d) {
             // resetBackBuffer returns nothing, so the next line reads the width back: still kSize
             // (16) means the reset of 16385x8 was refused.
             d.resetBackBuffer(kMaxTextureSize + 1, 8);
             return d.backBufferWidth() != kSize;
         },
         "back buffer of 16385x8 not made"},
        {"effect without techniques", [](Device& d) { return bool(d.createEffect("DS_NoTechniquesFX")); },
         "effect \"DS_NoTechniquesFX\": effect without techniques"},
        {"technique without passes", [](Device& d) { return bool(d.createEffect("DS_PasslessFX")); },
         "effect \"DS_PasslessFX\": technique \"Main\" has no passes"},
    };
    // Every case runs on both devices in turn, so a difference in either the outcome or the reason
    // fails the case on the device that differs.
    for (const Case& c : cases) {
        for (const auto& [deviceName, device] : devices()) {
            SCOPED_TRACE(std::string(c.name) + " on the " + deviceName + " device");
            EXPECT_FALSE(c.request(*device));
            EXPECT_EQ(device->lastError(), c.message);
        }
    }
}

// Binds the same white quad, vertex buffer and index buffer on both devices, then replays each
// draw on both: the recording device must mark the same calls refused that the GL device leaves
// undrawn.
TEST_F(GfxDeviceChecks, BothDevicesSkipTheSameDraws) {
    // A white quad over the whole frame, as a strip of 4 vertices and as two listed triangles.
    const auto fullFrame = quad(0, 0, kSize, kSize);
    // Two triangles sharing the edge from vertex 1 to vertex 2, covering the same quad as the
    // 4-vertex strip.
    const std::uint16_t triangles[] = {0, 1, 2, 2, 1, 3};
    for (const auto& [deviceName, device] : devices()) {
        // Pixel space makes the quad's coordinates 0..16 cover exactly the frame, and the white
        // 1x1 texture makes any drawn quad change every pixel from black.
        usePixelSpace(*device, kSize, kSize);
        device->setTexture(0, device->createTexture(solidImage(1, 1, argb(255, 255, 255, 255))));
        auto vertices = device->createVertexBuffer(VertexFormat::PosTex, fullFrame.size());
        ASSERT_TRUE(vertices);
        vertices->update(0, {reinterpret_cast<const std::uint8_t*>(fullFrame.data()), sizeof fullFrame});
        auto indices = device->createIndexBuffer(std::size(triangles));
        ASSERT_TRUE(indices);
        indices->update(0, triangles);
        device->setVertexBuffer(vertices);
        device->setIndexBuffer(indices);
    }
    // Vertex count three times this wraps around to 2.
    const std::size_t wrapping = std::numeric_limits<std::size_t>::max() / 3 + 1;
    struct Case {
        const char* name;
        std::function<void(Device&)> draw;
        bool draws;
    };
    // Buffer bounds: the vertex buffer holds 4 vertices and the index buffer 6 indices. A strip of
    // 2 from vertex 1 needs vertices 1..4, one past the end. Indices from 3 for 2 triangles read
    // 3..8, past 6. A base vertex of 1 turns index 3 into vertex 4, which is beyond 0..3. Drawing
    // 3 strip triangles from handed-over vertices needs 5 vertices, but only 4 are given.
    const Case cases[] = {
        {"strip over the whole buffer", [](Device& d) { d.drawPrimitive(kStrip, 0, 2); }, true},
        {"strip past the end of the buffer", [](Device& d) { d.drawPrimitive(kStrip, 1, 2); }, false},
        {"no primitives", [](Device& d) { d.drawPrimitive(kStrip, 0, 0); }, false},
        {"primitive count whose vertex count wraps around", [&](Device& d) { d.drawPrimitive(kList, 0, wrapping); },
         false},
        {"indexed triangles", [](Device& d) { d.drawIndexedPrimitive(kList, 0, 0, 2); }, true},
        {"indices past the end of the index buffer", [](Device& d) { d.drawIndexedPrimitive(kList, 0, 3, 2); }, false},
        {"index naming no vertex once offset", [](Device& d) { d.drawIndexedPrimitive(kList, 1, 0, 2); }, false},
        {"indexed primitive count whose index count wraps around",
         [&](Device& d) { d.drawIndexedPrimitive(kList, 0, 0, wrapping); }, false},
        {"vertices handed over", [&](Device& d) { d.drawPrimitiveUp(kStrip, VertexFormat::PosTex, fullFrame, 2); },
         true},
        {"fewer vertices handed over than drawn",
         [&](Device& d) { d.drawPrimitiveUp(kStrip, VertexFormat::PosTex, fullFrame, 3); }, false},
        {"vertices of an unknown format handed over",
         [&](Device& d) { d.drawPrimitiveUp(kStrip, VertexFormat(9), fullFrame, 2); }, false},
    };
    // A full-frame draw turns all 256 pixels of this black reference white, and a skipped draw
    // turns none, so the count is all or nothing.
    const Image black = solidImage(kSize, kSize, kBlack);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first leaves exactly the one call this case makes; a refused draw is still
        // recorded, only marked as refused.
        recording.clearCalls();
        c.draw(recording);
        ASSERT_EQ(recording.calls().size(), 1u);
        const RecordedCall& call = recording.calls()[0];
        EXPECT_EQ(!call.refused, c.draws) << "recording device";
        if (call.refused) {
            // A refused draw keeps no copy of the vertex or index data it would have read.
            EXPECT_TRUE(call.vertices.empty());
            EXPECT_TRUE(call.indices.empty());
        }
        // The same lambda runs on the GL device, whose buffers and texture were bound in the setup
        // loop above and stay bound for every case.
        const Image frame = renderFrame(*gl, kBlack, c.draw);
        EXPECT_EQ(countChangedPixels(frame, black, {0, 0, kSize, kSize}), c.draws ? kSize * kSize : 0) << "gl device";
    }
}

} // namespace
} // namespace corvanne::gfx
