// The window path: a device on a context and framebuffer that someone else owns, drawn in GL's
// own orientation (first row at the bottom), as a window shows it.

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include "gfx/GlDevice.h"
#include "support/GfxTesting.h"

namespace corvanne::gfx {
namespace {

using namespace corvanne::testing;

constexpr int kSize = 64;
constexpr Color kRed = argb(255, 255, 0, 0);
constexpr Color kBlack = argb(255, 0, 0, 0);

// Stands in for a window: its "default framebuffer" is an FBO made on the current context.
class FakeWindow : public ContextAdapter {
public:
    FakeWindow() {
        glGenTextures(1, &color_);
        glBindTexture(GL_TEXTURE_2D, color_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
    }
    ~FakeWindow() override {
        glDeleteFramebuffers(1, &fbo_);
        glDeleteTextures(1, &color_);
    }
    void makeCurrent() override { ++makeCurrentCalls; }
    unsigned defaultFramebuffer() const override { return fbo_; }
    int makeCurrentCalls = 0;

private:
    GLuint fbo_ = 0, color_ = 0;
};

TEST(GfxAdoptedContext, DrawsUprightForTheWindowAndReadsBackTopFirst) {
    // The headless device only provides a current context for the fake window.
    auto host = makeHeadlessDevice(4, 4);
    auto window = std::make_shared<FakeWindow>();
    std::string error;
    auto device = adoptContext(window, kSize, kSize, &error);
    ASSERT_TRUE(device) << error;
    EXPECT_EQ(window->makeCurrentCalls, 1);
    usePixelSpace(*device, kSize, kSize);
    TextureStage diffuse = defaultTextureStage(0);
    diffuse.colorOp = diffuse.alphaOp = StageOp::SelectArg1;
    diffuse.colorArg1 = diffuse.alphaArg1 = StageArg::Diffuse;
    device->setTextureStage(0, diffuse);

    // A clockwise triangle in the top half: kept by the default culling.
    const std::array<VertexPosColor, 3> triangle{{{0, 0, 0, kRed}, {64, 0, 0, kRed}, {0, 32, 0, kRed}}};
    const Image frame = renderFrame(*device, kBlack, [&](Device& d) {
        d.drawPrimitiveUp(PrimitiveType::TriangleList, VertexFormat::PosColor, triangle, 1);
    });
    EXPECT_EQ(pixelAt(frame, 4, 4), kRed);
    EXPECT_EQ(pixelAt(frame, 4, 60), kBlack);

    // In the window's framebuffer the top of the picture is GL's last row.
    std::vector<std::uint8_t> raw(std::size_t(kSize) * kSize * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, window->defaultFramebuffer());
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    EXPECT_EQ(raw[(std::size_t(kSize - 5) * kSize + 4) * 4], 255) << "top row is last";
    EXPECT_EQ(raw[(std::size_t(4) * kSize + 4) * 4], 0) << "bottom row is first";

    device->setCullMode(CullMode::Clockwise);
    const Image culled = renderFrame(*device, kBlack, [&](Device& d) {
        d.drawPrimitiveUp(PrimitiveType::TriangleList, VertexFormat::PosColor, triangle, 1);
    });
    EXPECT_EQ(pixelAt(culled, 4, 4), kBlack);
    device.reset();
}

// A scissor rectangle counts rows from the top on every kind of target: the window (GL's rows
// bottom first), the headless back buffer and a render target (top first).
TEST(GfxAdoptedContext, ScissorKeepsClearsAndDrawsToTheSameRectangleOnEveryTarget) {
    auto host = makeHeadlessDevice(kSize, kSize);
    auto window = std::make_shared<FakeWindow>();
    std::string error;
    auto windowDevice = adoptContext(window, kSize, kSize, &error);
    ASSERT_TRUE(windowDevice) << error;
    struct Case {
        const char* name;
        Device& device;
        bool renderTarget;
    };
    const Case cases[] = {{"window", *windowDevice, false}, {"headless", *host, false}, {"render target", *host, true}};
    const PixelRect rect{8, 4, 16, 12};
    const std::array<VertexPosColor, 3> cover{{{0, 0, 0, kRed}, {128, 0, 0, kRed}, {0, 128, 0, kRed}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Device& d = c.device;
        usePixelSpace(d, kSize, kSize);
        TextureStage diffuse = defaultTextureStage(0);
        diffuse.colorOp = diffuse.alphaOp = StageOp::SelectArg1;
        diffuse.colorArg1 = diffuse.alphaArg1 = StageArg::Diffuse;
        d.setTextureStage(0, diffuse);
        d.setCullMode(CullMode::None);
        if (c.renderTarget) {
            ASSERT_TRUE(d.setRenderTarget({d.createRenderTarget(kSize, kSize), false}));
        }
        for (bool byClear : {true, false}) {
            d.clear(ClearColor, kBlack);
            {
                ScopedScissor scissor(d, rect);
                if (byClear)
                    d.clear(ClearColor, kRed);
                else
                    d.drawPrimitiveUp(PrimitiveType::TriangleList, VertexFormat::PosColor, cover, 1);
            }
            EXPECT_FALSE(d.scissor()) << "the scope puts the whole target back";
            const Image frame = d.readPixels();
            EXPECT_EQ(pixelAt(frame, 8, 4), kRed) << byClear;
            EXPECT_EQ(pixelAt(frame, 23, 15), kRed) << byClear;
            EXPECT_EQ(pixelAt(frame, 7, 4), kBlack) << byClear;
            EXPECT_EQ(pixelAt(frame, 24, 15), kBlack) << byClear;
            EXPECT_EQ(pixelAt(frame, 8, 3), kBlack) << byClear;
            EXPECT_EQ(pixelAt(frame, 8, 16), kBlack) << byClear;
        }
        d.setRenderTarget({});
    }
    windowDevice.reset();
}

TEST(GfxAdoptedContext, NeedsAnAdapter) {
    std::string error;
    EXPECT_FALSE(adoptContext(nullptr, 4, 4, &error));
    EXPECT_EQ(error, "no context adapter");
}

} // namespace
} // namespace corvanne::gfx
