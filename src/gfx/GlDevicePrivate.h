#pragma once
// Internal to the OpenGL device (GlResources.cpp, GlDevice.cpp, GlEffects.cpp): the device
// class and the objects it makes. Nothing outside src/gfx includes this; the public face is
// GlDevice.h.

#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "gfx/Device.h"
#include "gfx/Effect.h"
#include "gfx/GlContext.h"
#include "gfx/GlDevice.h"

namespace corvanne::gfx::gl {

constexpr int kFormatCount = 7;
constexpr GLint kAttribPosition = 0, kAttribNormal = 1, kAttribColor = 2, kAttribUv0 = 3, kAttribUv1 = 4;

// Shared by a device and everything it made, so that objects outliving the device leave the
// GL names alone, and so that GL calls on objects run with their own context current.
struct GlShared {
    GlContext* context = nullptr; // null once the device is gone
    bool current() { return context && context->ensureCurrent(); }
};

// Sets a sampler object's filters and addressing to `s`.
void applySampler(GLuint sampler, const SamplerState& s, bool anisotropySupported);

// ---- Programs (GlEffects.cpp) ---------------------------------------------------------------

// A linked program with the locations of the device's own uniforms and its other uniforms.
struct Program {
    struct Uniform {
        std::string name; // without a trailing "[0]"
        GLint location = -1;
        GLenum type = 0;
        GLint size = 1;
        int textureUnit = -1;
    };
    GLuint id = 0;
    GLint world = -1, view = -1, projection = -1, worldViewProj = -1, targetSize = -1, flipY = -1, clipPlane = -1,
          textureFactor = -1, bumpMatrix = -1, stageHasTexture = -1;
    std::vector<Uniform> uniforms; // user uniforms (not starting with "cv_")
    int textureUnits = 0;
};

// Compiles both shaders after the version line and prelude, links them with the device's
// attribute locations and fills `p`; false with `error` set when that fails.
bool linkProgram(Program& p, const std::string& vs, const std::string& fs, std::string& error);

// One pass's programs: one per vertex format when the pass uses the standard vertex shader,
// otherwise one shared by all formats.
struct EffectPass {
    EffectPassSource source;
    std::array<Program, kFormatCount> programs;
};

class GlEffect;

// ---- Textures and buffers (GlResources.cpp) -------------------------------------------------

class GlTexture final : public Texture {
public:
    GlTexture(const TextureDesc& desc, std::shared_ptr<GlShared> shared, std::shared_ptr<ResidentMemory> tally)
        : Texture(desc), shared_(std::move(shared)), share_(std::move(tally), desc) {}
    ~GlTexture() override;

    bool create(std::string& error);

    std::span<std::uint8_t> lock() override;
    void unlock() override {
        if (!shadow_.empty()) upload(shadow_.data());
    }
    bool update(const Image& image) override;

    GLuint id() const { return id_; }
    GLuint fbo() const { return fbo_; }
    const GlShared* owner() const { return shared_.get(); }

private:
    // Replaces the top level with `pixels` (its size and format) and regenerates the chain.
    bool upload(const std::uint8_t* pixels);

    std::shared_ptr<GlShared> shared_;
    ResidentShare share_;
    GLuint id_ = 0, fbo_ = 0, depth_ = 0;
    int levels_ = 1;
    std::vector<std::uint8_t> shadow_; // what lock() hands out: lockable textures only
};

// Buffers keep a CPU copy: locks hand it out and the draw path uploads it when it changed.
class GlBuffer {
public:
    GlBuffer(GLenum target, std::size_t bytes, std::shared_ptr<GlShared> shared);
    ~GlBuffer();
    std::vector<std::uint8_t>& data() { return data_; }
    void markDirty() { dirty_ = true; }
    const GlShared* owner() const { return shared_.get(); }
    // Binds the buffer with its current contents.
    void bind();

private:
    GLenum target_;
    GLuint id_ = 0;
    std::vector<std::uint8_t> data_;
    bool dirty_ = true;
    std::shared_ptr<GlShared> shared_;
};

class GlVertexBuffer final : public VertexBuffer {
public:
    GlVertexBuffer(VertexFormat format, std::size_t count, std::shared_ptr<GlShared> shared);
    std::span<std::uint8_t> lock() override { return buffer_.data(); }
    void unlock() override { buffer_.markDirty(); }
    bool update(std::size_t offset, std::span<const std::uint8_t> bytes) override;
    std::span<const std::uint8_t> contents() const override;
    GlBuffer& buffer() { return buffer_; }

private:
    GlBuffer buffer_;
};

class GlIndexBuffer final : public IndexBuffer {
public:
    GlIndexBuffer(std::size_t count, std::shared_ptr<GlShared> shared);
    std::span<std::uint16_t> lock() override;
    void unlock() override { buffer_.markDirty(); }
    bool update(std::size_t first, std::span<const std::uint16_t> indices) override;
    std::span<const std::uint16_t> contents() const override;
    GlBuffer& buffer() { return buffer_; }

private:
    GlBuffer buffer_;
};

// ---- The device (GlDevice.cpp; createEffect and the effect hooks in GlEffects.cpp) ----------

class GlDevice final : public Device, public PixelCounter {
public:
    GlDevice(std::unique_ptr<GlContext> context, std::shared_ptr<ContextAdapter> adapter);
    ~GlDevice() override;

    bool init(int width, int height, std::string& error);

    // ---- Objects ----
    std::shared_ptr<Texture> createTexture(const TextureDesc& desc) override;
    using Device::createTexture;
    std::shared_ptr<VertexBuffer> createVertexBuffer(VertexFormat format, std::size_t count) override;
    std::shared_ptr<IndexBuffer> createIndexBuffer(std::size_t count) override;
    std::shared_ptr<Effect> createEffect(std::string_view className) override;

    // ---- Targets ----
    int backBufferWidth() const override { return backWidth_; }
    int backBufferHeight() const override { return backHeight_; }
    RenderTargetBinding renderTarget() const override { return target_; }
    bool setRenderTarget(const RenderTargetBinding& target) override;
    void clear(unsigned flags, Color color, float depth) override;
    Image readPixels() override;
    bool copyTexture(const std::shared_ptr<Texture>& source, const std::shared_ptr<Texture>& target) override;

    // ---- Transforms ----
    void setTransform(TransformKind kind, const Matrix4& matrix) override { transforms_[std::size_t(kind)] = matrix; }
    const Matrix4& transform(TransformKind kind) const override { return transforms_[std::size_t(kind)]; }

    // ---- States ----
    void setBlend(const BlendState& blend) override { blend_ = blend; }
    const BlendState& blend() const override { return blend_; }
    void setCullMode(CullMode mode) override { cull_ = mode; }
    void setDepthTest(bool on) override { depthTest_ = on; }
    void setDepthWrite(bool on) override { depthWrite_ = on; }
    void setColorWriteMask(unsigned mask) override { colorMask_ = mask & ColorWriteAll; }
    void setClipPlane(int index, Vector4 plane) override;
    void setClipPlaneEnabled(int index, bool on) override;
    bool clipPlaneEnabled(int index) const override;
    void setScissor(std::optional<PixelRect> rect) override { scissor_ = rect; }
    std::optional<PixelRect> scissor() const override { return scissor_; }

    void setTexture(int stage, std::shared_ptr<Texture> texture) override;
    void setSamplerState(int stage, const SamplerState& state) override;
    const SamplerState& samplerState(int stage) const override;
    void setTextureStage(int stage, const TextureStage& state) override;
    const TextureStage& textureStage(int stage) const override;
    void setTextureFactor(Color color) override { textureFactor_ = color; }

    // ---- Drawing ----
    void setVertexBuffer(std::shared_ptr<VertexBuffer> buffer) override;
    void setIndexBuffer(std::shared_ptr<IndexBuffer> buffer) override;
    void drawPrimitive(PrimitiveType type, std::size_t startVertex, std::size_t primitiveCount) override;
    void drawIndexedPrimitive(PrimitiveType type, std::size_t baseVertex, std::size_t startIndex,
                              std::size_t primitiveCount) override;
    void drawPrimitiveUp(PrimitiveType type, VertexFormat format, std::span<const std::uint8_t> vertices,
                         std::size_t primitiveCount) override;
    using Device::drawPrimitiveUp;

    // ---- Pixel count ----
    void beginPixelCount() override;
    std::uint64_t endPixelCount() override;

    // ---- For effects ----
    std::shared_ptr<GlShared> shared() const { return shared_; }
    bool anisotropy() const { return anisotropy_; }
    void setActivePass(GlEffect* effect, EffectPass* pass) {
        activeEffect_ = effect;
        activePass_ = pass;
    }

protected:
    bool resizeBackBuffer(int width, int height) override;

private:
    friend class GlEffect;

    // Whether the texture is one of this device's (null is not).
    bool owns(const Texture* texture) const;
    void releaseBackBuffer();
    bool flipped() const { return target_.color || context_->ownsBackBuffer(); }
    int targetWidth() const { return target_.color ? target_.color->width() : backWidth_; }
    int targetHeight() const { return target_.color ? target_.color->height() : backHeight_; }
    void bindTarget();
    // The scissor test as the device's rectangle asks, in the bound target's GL window rows.
    void applyScissor();
    void setAttributes(VertexFormat format, std::size_t base);
    Program* stageProgram(VertexFormat format);
    Program* effectProgram(VertexFormat format);
    void bindEffectParameters(Program& program);
    void uploadCommonUniforms(const Program& p);
    bool prepareDraw(VertexFormat format);

    std::unique_ptr<GlContext> context_;
    std::shared_ptr<ContextAdapter> adapter_;
    std::shared_ptr<GlShared> shared_;
    bool anisotropy_ = false;
    GLuint vao_ = 0, streamBuffer_ = 0, copyFbo_ = 0;
    GLuint backFbo_ = 0, backColor_ = 0, backDepth_ = 0;
    int backWidth_ = 0, backHeight_ = 0;
    RenderTargetBinding target_;

    std::array<Matrix4, 3> transforms_{};
    BlendState blend_;
    CullMode cull_ = CullMode::CounterClockwise;
    bool depthTest_ = true, depthWrite_ = true;
    unsigned colorMask_ = ColorWriteAll;
    std::array<Vector4, kMaxClipPlanes> clipPlanes_{};
    std::array<bool, kMaxClipPlanes> clipEnabled_{};
    std::optional<PixelRect> scissor_;
    std::array<std::shared_ptr<Texture>, kMaxTextureStages> stageTextures_;
    std::array<SamplerState, kMaxTextureStages> samplers_{};
    std::array<GLuint, kMaxTextureStages> stageSamplers_{};
    std::array<TextureStage, kMaxTextureStages> stages_{};
    Color textureFactor_ = 0xFFFFFFFF;
    std::unordered_map<std::uint64_t, Program> stagePrograms_;

    std::shared_ptr<GlVertexBuffer> vertexBuffer_;
    std::shared_ptr<GlIndexBuffer> indexBuffer_;
    GlEffect* activeEffect_ = nullptr;
    EffectPass* activePass_ = nullptr;

    // Draws are counted by an occlusion query; clears and copies, which make no fragments, by area.
    bool counting_ = false;
    GLuint countQuery_ = 0;
    std::uint64_t countedArea_ = 0;
};

} // namespace corvanne::gfx::gl
