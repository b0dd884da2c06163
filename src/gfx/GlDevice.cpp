// The OpenGL 3.3 core device.
//
// Conventions kept from the scene code: row-vector matrices (uploaded untransposed, so GLSL's
// `M * v` is v * M), clip depth 0..w (mapped to GL's -w..w in the vertex shader), and targets
// whose first row is the top one: offscreen targets are drawn with y flipped so that texture
// row 0 is the top of the picture, which is also where a texture made from an image has its
// first row. Window framebuffers are drawn unflipped.

#include "gfx/GlDevice.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "gfx/Effect.h"
#include "gfx/GlContext.h"
#include "gfx/GlShaders.h"

namespace corvanne::gfx {
namespace {

constexpr int kMaxTextureSize = 16384;
constexpr int kFormatCount = 7;
constexpr GLint kAttribPosition = 0, kAttribNormal = 1, kAttribColor = 2, kAttribUv0 = 3,
                kAttribUv1 = 4;

// Shared by a device and everything it made, so that objects outliving the device leave the
// GL names alone, and so that GL calls on objects run with their own context current.
struct GlShared {
    GlContext* context = nullptr; // null once the device is gone
    bool current() { return context && context->ensureCurrent(); }
};

GLenum blendFactor(BlendFactor f) {
    switch (f) {
    case BlendFactor::Zero: return GL_ZERO;
    case BlendFactor::One: return GL_ONE;
    case BlendFactor::SrcColor: return GL_SRC_COLOR;
    case BlendFactor::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
    case BlendFactor::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DestAlpha: return GL_DST_ALPHA;
    case BlendFactor::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case BlendFactor::DestColor: return GL_DST_COLOR;
    case BlendFactor::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    }
    return GL_ONE;
}

GLenum addressMode(AddressMode m) {
    switch (m) {
    case AddressMode::Wrap: return GL_REPEAT;
    case AddressMode::Clamp: return GL_CLAMP_TO_EDGE;
    case AddressMode::Mirror: return GL_MIRRORED_REPEAT;
    }
    return GL_REPEAT;
}

void applySampler(GLuint sampler, const SamplerState& s, bool anisotropySupported) {
    const bool nearestMin = s.minFilter == Filter::Point || s.minFilter == Filter::None;
    GLenum minFilter = nearestMin ? GL_NEAREST : GL_LINEAR;
    if (s.mipFilter == Filter::Point)
        minFilter = nearestMin ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST;
    else if (s.mipFilter == Filter::Linear || s.mipFilter == Filter::Anisotropic)
        minFilter = nearestMin ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
    const bool nearestMag = s.magFilter == Filter::Point || s.magFilter == Filter::None;
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, nearestMag ? GL_NEAREST : GL_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(addressMode(s.addressU)));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(addressMode(s.addressV)));
    if (anisotropySupported) {
        const bool aniso = s.minFilter == Filter::Anisotropic || s.magFilter == Filter::Anisotropic;
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                            aniso ? float(std::clamp(s.maxAnisotropy, 1, 16)) : 1.0f);
    }
}

std::string shaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(std::size_t(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    return log;
}

GLuint compileShader(GLenum type, const std::string& body, std::string& error) {
    const std::string prelude = type == GL_VERTEX_SHADER ? glsl::kVertexPrelude : glsl::kFragmentPrelude;
    const std::string text = "#version 330 core\n" + prelude + body;
    GLuint shader = glCreateShader(type);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                " shader does not compile: " + shaderLog(shader);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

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
    GLint world = -1, view = -1, projection = -1, worldViewProj = -1, targetSize = -1, flipY = -1,
          clipPlane = -1, textureFactor = -1, bumpMatrix = -1, stageHasTexture = -1;
    std::vector<Uniform> uniforms; // user uniforms (not starting with "cv_")
    int textureUnits = 0;
};

bool linkProgram(Program& p, const std::string& vs, const std::string& fs, std::string& error) {
    GLuint v = compileShader(GL_VERTEX_SHADER, vs, error);
    if (!v) return false;
    GLuint f = compileShader(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return false;
    }
    GLuint id = glCreateProgram();
    glAttachShader(id, v);
    glAttachShader(id, f);
    glBindAttribLocation(id, kAttribPosition, "a_position");
    glBindAttribLocation(id, kAttribNormal, "a_normal");
    glBindAttribLocation(id, kAttribColor, "a_color");
    glBindAttribLocation(id, kAttribUv0, "a_uv0");
    glBindAttribLocation(id, kAttribUv1, "a_uv1");
    glLinkProgram(id);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(id, GL_INFO_LOG_LENGTH, &length);
        std::string log(std::size_t(std::max(length, 1)), '\0');
        glGetProgramInfoLog(id, length, nullptr, log.data());
        error = "program does not link: " + log;
        glDeleteProgram(id);
        return false;
    }
    p.id = id;
    p.world = glGetUniformLocation(id, "cv_World");
    p.view = glGetUniformLocation(id, "cv_View");
    p.projection = glGetUniformLocation(id, "cv_Projection");
    p.worldViewProj = glGetUniformLocation(id, "cv_WorldViewProj");
    p.targetSize = glGetUniformLocation(id, "cv_TargetSize");
    p.flipY = glGetUniformLocation(id, "cv_FlipY");
    p.clipPlane = glGetUniformLocation(id, "cv_ClipPlane");
    p.textureFactor = glGetUniformLocation(id, "cv_TextureFactor");
    p.bumpMatrix = glGetUniformLocation(id, "cv_BumpMatrix");
    p.stageHasTexture = glGetUniformLocation(id, "cv_StageHasTexture");

    glUseProgram(id);
    if (GLint s0 = glGetUniformLocation(id, "cv_Stage0"); s0 >= 0) glUniform1i(s0, 0);
    if (GLint s1 = glGetUniformLocation(id, "cv_Stage1"); s1 >= 0) glUniform1i(s1, 1);
    GLint count = 0;
    glGetProgramiv(id, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLsizei length = 0;
        Program::Uniform u;
        glGetActiveUniform(id, GLuint(i), sizeof name, &length, &u.size, &u.type, name);
        std::string n(name, std::size_t(length));
        if (n.rfind("cv_", 0) == 0 || n.rfind("gl_", 0) == 0) continue;
        if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0) n.resize(n.size() - 3);
        u.name = n;
        u.location = glGetUniformLocation(id, name);
        if (u.type == GL_SAMPLER_2D) {
            u.textureUnit = p.textureUnits++;
            glUniform1i(u.location, u.textureUnit);
        }
        p.uniforms.push_back(std::move(u));
    }
    return true;
}

class GlDevice;

class GlTexture final : public Texture {
public:
    GlTexture(const TextureDesc& desc, std::shared_ptr<GlShared> shared)
        : Texture(desc), shared_(std::move(shared)) {}
    ~GlTexture() override {
        if (!shared_->current()) return;
        if (depth_) glDeleteRenderbuffers(1, &depth_);
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        if (id_) glDeleteTextures(1, &id_);
    }

    bool create(std::string& error) {
        if (!shared_->current()) {
            error = "context lost";
            return false;
        }
        glGenTextures(1, &id_);
        glBindTexture(GL_TEXTURE_2D, id_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const bool isSigned = desc_.format == PixelFormat::SignedRG8;
        int fullChain = 1;
        for (int s = std::max(desc_.width, desc_.height); s > 1; s /= 2) ++fullChain;
        const int levels = desc_.mipLevels <= 0 ? fullChain : std::min(desc_.mipLevels, fullChain);
        levels_ = levels;
        int w = desc_.width, h = desc_.height;
        for (int level = 0; level < levels; ++level) {
            glTexImage2D(GL_TEXTURE_2D, level, isSigned ? GL_RG8_SNORM : GL_RGBA8, w, h, 0,
                         isSigned ? GL_RG : GL_RGBA, isSigned ? GL_BYTE : GL_UNSIGNED_BYTE, nullptr);
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
        if (glGetError() != GL_NO_ERROR) {
            error = "texture of " + std::to_string(desc_.width) + "x" + std::to_string(desc_.height) +
                    " not made";
            return false;
        }
        if (desc_.usage == TextureUsage::RenderTarget) {
            glGenRenderbuffers(1, &depth_);
            glBindRenderbuffer(GL_RENDERBUFFER, depth_);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, desc_.width, desc_.height);
            glGenFramebuffers(1, &fbo_);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, id_, 0);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
            const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            if (status != GL_FRAMEBUFFER_COMPLETE) {
                error = "render target incomplete";
                return false;
            }
        } else {
            shadow_.assign(std::size_t(desc_.width) * std::size_t(desc_.height) *
                               std::size_t(bytesPerPixel(desc_.format)),
                           0);
        }
        return true;
    }

    std::span<std::uint8_t> lock() override {
        if (desc_.usage == TextureUsage::RenderTarget) return {};
        return shadow_;
    }
    void unlock() override { upload(); }
    bool update(const Image& image) override {
        if (desc_.usage == TextureUsage::RenderTarget || image.width != desc_.width ||
            image.height != desc_.height || image.format != desc_.format ||
            image.pixels.size() != shadow_.size())
            return false;
        std::memcpy(shadow_.data(), image.pixels.data(), shadow_.size());
        return upload();
    }

    GLuint id() const { return id_; }
    GLuint fbo() const { return fbo_; }
    const GlShared* owner() const { return shared_.get(); }

private:
    bool upload() {
        if (shadow_.empty() || !shared_->current()) return false;
        const bool isSigned = desc_.format == PixelFormat::SignedRG8;
        glBindTexture(GL_TEXTURE_2D, id_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, desc_.width, desc_.height,
                        isSigned ? GL_RG : GL_RGBA, isSigned ? GL_BYTE : GL_UNSIGNED_BYTE,
                        shadow_.data());
        if (levels_ > 1) glGenerateMipmap(GL_TEXTURE_2D);
        return true;
    }

    std::shared_ptr<GlShared> shared_;
    GLuint id_ = 0, fbo_ = 0, depth_ = 0;
    int levels_ = 1;
    std::vector<std::uint8_t> shadow_; // what lock() hands out; empty for render targets
};

// Buffers keep a CPU copy: locks hand it out and the draw path uploads it when it changed.
class GlBuffer {
public:
    GlBuffer(GLenum target, std::size_t bytes, std::shared_ptr<GlShared> shared)
        : target_(target), data_(bytes, 0), shared_(std::move(shared)) {
        if (shared_->current()) {
            glGenBuffers(1, &id_);
            glBindBuffer(target_, id_);
            glBufferData(target_, GLsizeiptr(bytes), nullptr, GL_DYNAMIC_DRAW);
        }
    }
    ~GlBuffer() {
        if (id_ && shared_->current()) glDeleteBuffers(1, &id_);
    }
    std::vector<std::uint8_t>& data() { return data_; }
    void markDirty() { dirty_ = true; }
    const GlShared* owner() const { return shared_.get(); }
    // Binds the buffer with its current contents.
    void bind() {
        glBindBuffer(target_, id_);
        if (dirty_) {
            glBufferSubData(target_, 0, GLsizeiptr(data_.size()), data_.data());
            dirty_ = false;
        }
    }

private:
    GLenum target_;
    GLuint id_ = 0;
    std::vector<std::uint8_t> data_;
    bool dirty_ = true;
    std::shared_ptr<GlShared> shared_;
};

class GlVertexBuffer final : public VertexBuffer {
public:
    GlVertexBuffer(VertexFormat format, std::size_t count, std::shared_ptr<GlShared> shared)
        : VertexBuffer(format, count),
          buffer_(GL_ARRAY_BUFFER, count * vertexStride(format), std::move(shared)) {}
    std::span<std::uint8_t> lock() override { return buffer_.data(); }
    void unlock() override { buffer_.markDirty(); }
    bool update(std::size_t offset, std::span<const std::uint8_t> bytes) override {
        auto& d = buffer_.data();
        if (offset > d.size() || bytes.size() > d.size() - offset) return false;
        if (!bytes.empty()) std::memcpy(d.data() + offset, bytes.data(), bytes.size());
        buffer_.markDirty();
        return true;
    }
    std::span<const std::uint8_t> contents() const override {
        return const_cast<GlBuffer&>(buffer_).data();
    }
    GlBuffer& buffer() { return buffer_; }

private:
    GlBuffer buffer_;
};

class GlIndexBuffer final : public IndexBuffer {
public:
    GlIndexBuffer(std::size_t count, std::shared_ptr<GlShared> shared)
        : IndexBuffer(count), buffer_(GL_ELEMENT_ARRAY_BUFFER, count * 2, std::move(shared)) {}
    std::span<std::uint16_t> lock() override {
        return {reinterpret_cast<std::uint16_t*>(buffer_.data().data()), count_};
    }
    void unlock() override { buffer_.markDirty(); }
    bool update(std::size_t first, std::span<const std::uint16_t> indices) override {
        if (first > count_ || indices.size() > count_ - first) return false;
        if (!indices.empty())
            std::memcpy(buffer_.data().data() + first * 2, indices.data(), indices.size() * 2);
        buffer_.markDirty();
        return true;
    }
    std::span<const std::uint16_t> contents() const override {
        auto& d = const_cast<GlBuffer&>(buffer_).data();
        return {reinterpret_cast<const std::uint16_t*>(d.data()), count_};
    }
    GlBuffer& buffer() { return buffer_; }

private:
    GlBuffer buffer_;
};

class GlEffect;

// One pass's programs: one per vertex format when the pass uses the standard vertex shader,
// otherwise one shared by all formats.
struct EffectPass {
    EffectPassSource source;
    std::array<Program, kFormatCount> programs;
};

class GlDevice final : public Device {
public:
    GlDevice(std::unique_ptr<GlContext> context, std::shared_ptr<ContextAdapter> adapter)
        : context_(std::move(context)), adapter_(std::move(adapter)) {
        shared_ = std::make_shared<GlShared>();
        shared_->context = context_.get();
    }

    ~GlDevice() override {
        if (shared_->current()) {
            for (auto& [key, program] : stagePrograms_) glDeleteProgram(program.id);
            glDeleteSamplers(kMaxTextureStages, stageSamplers_.data());
            glDeleteBuffers(1, &streamBuffer_);
            if (copyFbo_) glDeleteFramebuffers(1, &copyFbo_);
            glDeleteVertexArrays(1, &vao_);
            releaseBackBuffer();
        }
        shared_->context = nullptr;
    }

    bool init(int width, int height, std::string& error) {
        if (!shared_->current()) {
            error = "context cannot be made current";
            return false;
        }
        if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 33) {
            error = "OpenGL 3.3 core is not available (version " +
                    std::to_string(epoxy_gl_version()) + ")";
            return false;
        }
        anisotropy_ = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                      epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        glGenBuffers(1, &streamBuffer_);
        glGenSamplers(kMaxTextureStages, stageSamplers_.data());
        for (int i = 0; i < kMaxTextureStages; ++i) {
            stages_[std::size_t(i)] = defaultTextureStage(i);
            applySampler(stageSamplers_[std::size_t(i)], samplers_[std::size_t(i)], anisotropy_);
        }
        if (!resizeBackBuffer(width, height)) {
            error = "back buffer of " + std::to_string(width) + "x" + std::to_string(height) +
                    " not made";
            return false;
        }
        return true;
    }

    // ---- Objects ----
    std::shared_ptr<Texture> createTexture(const TextureDesc& desc) override {
        if (desc.width <= 0 || desc.height <= 0 || desc.width > kMaxTextureSize ||
            desc.height > kMaxTextureSize) {
            setError("texture size " + std::to_string(desc.width) + "x" +
                     std::to_string(desc.height) + " out of range");
            return nullptr;
        }
        if (desc.usage == TextureUsage::RenderTarget && desc.format != PixelFormat::RGBA8) {
            setError("render targets are RGBA8");
            return nullptr;
        }
        auto texture = std::make_shared<GlTexture>(desc, shared_);
        std::string error;
        if (!texture->create(error)) {
            setError(error);
            return nullptr;
        }
        return texture;
    }
    using Device::createTexture;

    std::shared_ptr<VertexBuffer> createVertexBuffer(VertexFormat format,
                                                     std::size_t count) override {
        if (count == 0 || count > (std::size_t(1) << 24)) {
            setError("vertex count " + std::to_string(count) + " out of range");
            return nullptr;
        }
        return std::make_shared<GlVertexBuffer>(format, count, shared_);
    }

    std::shared_ptr<IndexBuffer> createIndexBuffer(std::size_t count) override {
        if (count == 0 || count > (std::size_t(1) << 24)) {
            setError("index count " + std::to_string(count) + " out of range");
            return nullptr;
        }
        return std::make_shared<GlIndexBuffer>(count, shared_);
    }

    std::shared_ptr<Effect> createEffect(std::string_view className) override;

    // ---- Targets ----
    int backBufferWidth() const override { return backWidth_; }
    int backBufferHeight() const override { return backHeight_; }
    RenderTargetBinding renderTarget() const override { return target_; }

    bool setRenderTarget(const RenderTargetBinding& target) override {
        if (target.color) {
            auto* gl = dynamic_cast<GlTexture*>(target.color.get());
            if (!gl || gl->owner() != shared_.get() || !gl->fbo()) {
                setError("not a render target of this device");
                return false;
            }
        }
        target_ = target;
        bindTarget();
        return true;
    }

    void clear(unsigned flags, Color color, float depth) override {
        if (!shared_->current()) return;
        bindTarget();
        // Clearing writes every channel, whatever the colour write mask says.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glDisable(GL_SCISSOR_TEST);
        GLbitfield bits = 0;
        if (flags & ClearColor) {
            glClearColor(redOf(color) / 255.0f, greenOf(color) / 255.0f, blueOf(color) / 255.0f,
                         alphaOf(color) / 255.0f);
            bits |= GL_COLOR_BUFFER_BIT;
        }
        if ((flags & ClearDepth) && target_.depth) {
            glClearDepth(depth);
            bits |= GL_DEPTH_BUFFER_BIT;
        }
        if (bits) glClear(bits);
    }

    Image readPixels() override {
        Image image;
        if (!shared_->current()) return image;
        bindTarget();
        const int w = targetWidth(), h = targetHeight();
        image.width = w;
        image.height = h;
        image.pixels.resize(std::size_t(w) * std::size_t(h) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
        if (!flipped()) {
            // Window framebuffers keep GL's bottom-up rows.
            const std::size_t row = std::size_t(w) * 4;
            std::vector<std::uint8_t> tmp(row);
            for (int y = 0; y < h / 2; ++y) {
                auto* a = image.pixels.data() + std::size_t(y) * row;
                auto* b = image.pixels.data() + std::size_t(h - 1 - y) * row;
                std::memcpy(tmp.data(), a, row);
                std::memcpy(a, b, row);
                std::memcpy(b, tmp.data(), row);
            }
        }
        return image;
    }

    bool copyTexture(const std::shared_ptr<Texture>& source,
                     const std::shared_ptr<Texture>& target) override {
        auto* from = dynamic_cast<GlTexture*>(source.get());
        auto* to = dynamic_cast<GlTexture*>(target.get());
        if (!from || !to || from->owner() != shared_.get() || to->owner() != shared_.get() ||
            !to->fbo() || from->format() != PixelFormat::RGBA8) {
            setError("copy needs an RGBA8 texture and a render target of this device");
            return false;
        }
        if (!shared_->current()) return false;
        if (!copyFbo_) glGenFramebuffers(1, &copyFbo_);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, copyFbo_);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, from->id(), 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to->fbo());
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_SCISSOR_TEST);
        // Both keep their first row at the top, so the copy is straight.
        glBlitFramebuffer(0, 0, from->width(), from->height(), 0, 0, to->width(), to->height(),
                          GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        bindTarget();
        return true;
    }

    // ---- Transforms ----
    void setTransform(TransformKind kind, const Matrix4& matrix) override {
        transforms_[std::size_t(kind)] = matrix;
    }
    const Matrix4& transform(TransformKind kind) const override {
        return transforms_[std::size_t(kind)];
    }

    // ---- States ----
    void setBlend(const BlendState& blend) override { blend_ = blend; }
    const BlendState& blend() const override { return blend_; }
    void setCullMode(CullMode mode) override { cull_ = mode; }
    void setDepthTest(bool on) override { depthTest_ = on; }
    void setDepthWrite(bool on) override { depthWrite_ = on; }
    void setColorWriteMask(unsigned mask) override { colorMask_ = mask & ColorWriteAll; }
    void setClipPlane(int index, Vector4 plane) override {
        if (index >= 0 && index < kMaxClipPlanes) clipPlanes_[std::size_t(index)] = plane;
    }
    void setClipPlaneEnabled(int index, bool on) override {
        if (index >= 0 && index < kMaxClipPlanes) clipEnabled_[std::size_t(index)] = on;
    }

    void setTexture(int stage, std::shared_ptr<Texture> texture) override {
        if (stage < 0 || stage >= kMaxTextureStages) return;
        stageTextures_[std::size_t(stage)] = std::move(texture);
    }
    void setSamplerState(int stage, const SamplerState& state) override {
        if (stage < 0 || stage >= kMaxTextureStages) return;
        samplers_[std::size_t(stage)] = state;
        if (shared_->current()) applySampler(stageSamplers_[std::size_t(stage)], state, anisotropy_);
    }
    const SamplerState& samplerState(int stage) const override {
        return samplers_[std::size_t(std::clamp(stage, 0, kMaxTextureStages - 1))];
    }
    void setTextureStage(int stage, const TextureStage& state) override {
        if (stage < 0 || stage >= kMaxTextureStages) return;
        stages_[std::size_t(stage)] = state;
    }
    const TextureStage& textureStage(int stage) const override {
        return stages_[std::size_t(std::clamp(stage, 0, kMaxTextureStages - 1))];
    }
    void setTextureFactor(Color color) override { textureFactor_ = color; }

    // ---- Drawing ----
    // Buffers of another device are not bound: their names mean nothing on this context.
    void setVertexBuffer(std::shared_ptr<VertexBuffer> buffer) override {
        vertexBuffer_ = std::dynamic_pointer_cast<GlVertexBuffer>(buffer);
        if (vertexBuffer_ && vertexBuffer_->buffer().owner() != shared_.get()) vertexBuffer_.reset();
    }
    void setIndexBuffer(std::shared_ptr<IndexBuffer> buffer) override {
        indexBuffer_ = std::dynamic_pointer_cast<GlIndexBuffer>(buffer);
        if (indexBuffer_ && indexBuffer_->buffer().owner() != shared_.get()) indexBuffer_.reset();
    }

    void drawPrimitive(PrimitiveType type, std::size_t startVertex,
                       std::size_t primitiveCount) override {
        if (!vertexBuffer_ || primitiveCount == 0) return;
        const std::size_t vertices = verticesForPrimitives(type, primitiveCount);
        if (startVertex > vertexBuffer_->vertexCount() ||
            vertices > vertexBuffer_->vertexCount() - startVertex)
            return;
        if (!prepareDraw(vertexBuffer_->format())) return;
        vertexBuffer_->buffer().bind();
        setAttributes(vertexBuffer_->format(), 0);
        glDrawArrays(primitive(type), GLint(startVertex), GLsizei(vertices));
    }

    void drawIndexedPrimitive(PrimitiveType type, std::size_t baseVertex, std::size_t startIndex,
                              std::size_t primitiveCount) override {
        if (!vertexBuffer_ || !indexBuffer_ || primitiveCount == 0) return;
        const std::size_t indices = verticesForPrimitives(type, primitiveCount);
        if (startIndex > indexBuffer_->indexCount() ||
            indices > indexBuffer_->indexCount() - startIndex)
            return;
        // Every index must name a vertex of the buffer: GL would read past it otherwise.
        const auto all = indexBuffer_->contents().subspan(startIndex, indices);
        const std::size_t highest = *std::max_element(all.begin(), all.end());
        if (baseVertex > vertexBuffer_->vertexCount() ||
            highest >= vertexBuffer_->vertexCount() - baseVertex)
            return;
        if (!prepareDraw(vertexBuffer_->format())) return;
        vertexBuffer_->buffer().bind();
        setAttributes(vertexBuffer_->format(), 0);
        indexBuffer_->buffer().bind();
        glDrawElementsBaseVertex(primitive(type), GLsizei(indices), GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(startIndex * 2), GLint(baseVertex));
    }

    void drawPrimitiveUp(PrimitiveType type, VertexFormat format,
                         std::span<const std::uint8_t> vertices,
                         std::size_t primitiveCount) override {
        const std::size_t count = verticesForPrimitives(type, primitiveCount);
        if (count == 0 || vertices.size() / vertexStride(format) < count) return;
        if (!prepareDraw(format)) return;
        glBindBuffer(GL_ARRAY_BUFFER, streamBuffer_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count * vertexStride(format)), vertices.data(),
                     GL_STREAM_DRAW);
        setAttributes(format, 0);
        glDrawArrays(primitive(type), 0, GLsizei(count));
    }
    using Device::drawPrimitiveUp;

    // ---- For effects ----
    std::shared_ptr<GlShared> shared() const { return shared_; }
    bool anisotropy() const { return anisotropy_; }
    void setActivePass(GlEffect* effect, EffectPass* pass) {
        activeEffect_ = effect;
        activePass_ = pass;
    }

protected:
    bool resizeBackBuffer(int width, int height) override {
        if (width <= 0 || height <= 0 || width > kMaxTextureSize || height > kMaxTextureSize)
            return false;
        if (!shared_->current()) return false;
        backWidth_ = width;
        backHeight_ = height;
        if (context_->ownsBackBuffer()) {
            releaseBackBuffer();
            glGenTextures(1, &backColor_);
            glBindTexture(GL_TEXTURE_2D, backColor_);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         nullptr);
            glGenRenderbuffers(1, &backDepth_);
            glBindRenderbuffer(GL_RENDERBUFFER, backDepth_);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
            glGenFramebuffers(1, &backFbo_);
            glBindFramebuffer(GL_FRAMEBUFFER, backFbo_);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backColor_,
                                   0);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                      backDepth_);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
        }
        bindTarget();
        return true;
    }

private:
    friend class GlEffect;

    void releaseBackBuffer() {
        if (backFbo_) glDeleteFramebuffers(1, &backFbo_);
        if (backDepth_) glDeleteRenderbuffers(1, &backDepth_);
        if (backColor_) glDeleteTextures(1, &backColor_);
        backFbo_ = backDepth_ = backColor_ = 0;
    }

    bool flipped() const { return target_.color || context_->ownsBackBuffer(); }
    int targetWidth() const { return target_.color ? target_.color->width() : backWidth_; }
    int targetHeight() const { return target_.color ? target_.color->height() : backHeight_; }

    void bindTarget() {
        GLuint fbo = context_->ownsBackBuffer() ? backFbo_ : context_->defaultFramebuffer();
        if (target_.color) fbo = static_cast<GlTexture*>(target_.color.get())->fbo();
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, targetWidth(), targetHeight());
    }

    static GLenum primitive(PrimitiveType type) {
        return type == PrimitiveType::TriangleList ? GL_TRIANGLES : GL_TRIANGLE_STRIP;
    }

    void setAttributes(VertexFormat format, std::size_t base) {
        const auto stride = GLsizei(vertexStride(format));
        auto at = [&](std::size_t offset) { return reinterpret_cast<const void*>(base + offset); };
        for (GLuint a = 0; a <= 4; ++a) glDisableVertexAttribArray(a);
        auto floats = [&](GLint attrib, GLint n, std::size_t offset) {
            glEnableVertexAttribArray(GLuint(attrib));
            glVertexAttribPointer(GLuint(attrib), n, GL_FLOAT, GL_FALSE, stride, at(offset));
        };
        auto color = [&](std::size_t offset) {
            glEnableVertexAttribArray(kAttribColor);
            // Colours are 0xAARRGGBB words: bytes blue, green, red, alpha.
            glVertexAttribPointer(kAttribColor, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offset));
        };
        glVertexAttrib4f(kAttribColor, 1, 1, 1, 1);
        switch (format) {
        case VertexFormat::PosTex: floats(kAttribPosition, 3, 0), floats(kAttribUv0, 2, 12); break;
        case VertexFormat::PosColor: floats(kAttribPosition, 3, 0), color(12); break;
        case VertexFormat::PosColorTex:
            floats(kAttribPosition, 3, 0), color(12), floats(kAttribUv0, 2, 16);
            break;
        case VertexFormat::PosTex2:
            floats(kAttribPosition, 3, 0), floats(kAttribUv0, 2, 12), floats(kAttribUv1, 2, 20);
            break;
        case VertexFormat::PosNormalTex:
            floats(kAttribPosition, 3, 0), floats(kAttribNormal, 3, 12), floats(kAttribUv0, 2, 24);
            break;
        case VertexFormat::TransformedColor: floats(kAttribPosition, 4, 0), color(16); break;
        case VertexFormat::TransformedColorTex:
            floats(kAttribPosition, 4, 0), color(16), floats(kAttribUv0, 2, 20);
            break;
        }
    }

    Program* stageProgram(VertexFormat format) {
        const std::uint64_t key = glsl::stageKey(stages_) * kFormatCount + std::uint64_t(format);
        auto it = stagePrograms_.find(key);
        if (it != stagePrograms_.end()) return it->second.id ? &it->second : nullptr;
        Program p;
        std::string error;
        if (!linkProgram(p, glsl::standardVertexShader(format), glsl::stageFragmentShader(stages_),
                         error))
            setError(error);
        auto& stored = stagePrograms_[key] = std::move(p);
        return stored.id ? &stored : nullptr;
    }

    Program* effectProgram(VertexFormat format);
    void bindEffectParameters(Program& program);

    void uploadCommonUniforms(const Program& p) {
        const Matrix4& w = transforms_[0];
        const Matrix4& v = transforms_[1];
        const Matrix4& pr = transforms_[2];
        if (p.world >= 0) glUniformMatrix4fv(p.world, 1, GL_FALSE, w.data());
        if (p.view >= 0) glUniformMatrix4fv(p.view, 1, GL_FALSE, v.data());
        if (p.projection >= 0) glUniformMatrix4fv(p.projection, 1, GL_FALSE, pr.data());
        if (p.worldViewProj >= 0) {
            const Matrix4 wvp = w * v * pr;
            glUniformMatrix4fv(p.worldViewProj, 1, GL_FALSE, wvp.data());
        }
        if (p.targetSize >= 0) glUniform2f(p.targetSize, float(targetWidth()), float(targetHeight()));
        if (p.flipY >= 0) glUniform1f(p.flipY, flipped() ? -1.0f : 1.0f);
        if (p.clipPlane >= 0) {
            // Disabled planes get a distance that is always positive as well: Mesa's software
            // rasteriser has been seen clipping with a disabled plane.
            std::array<Vector4, kMaxClipPlanes> planes{};
            for (std::size_t i = 0; i < planes.size(); ++i)
                planes[i] = clipEnabled_[i] ? clipPlanes_[i] : Vector4{0, 0, 0, 1};
            glUniform4fv(p.clipPlane, kMaxClipPlanes, &planes[0].x);
        }
        if (p.textureFactor >= 0)
            glUniform4f(p.textureFactor, redOf(textureFactor_) / 255.0f,
                        greenOf(textureFactor_) / 255.0f, blueOf(textureFactor_) / 255.0f,
                        alphaOf(textureFactor_) / 255.0f);
        if (p.bumpMatrix >= 0) glUniform4fv(p.bumpMatrix, 1, stages_[0].bumpMatrix.data());
        if (p.stageHasTexture >= 0)
            glUniform2f(p.stageHasTexture, stageTextures_[0] ? 1.0f : 0.0f,
                        stageTextures_[1] ? 1.0f : 0.0f);
    }

    bool prepareDraw(VertexFormat format) {
        if (!shared_->current()) return false;
        bindTarget();
        Program* program = activePass_ ? effectProgram(format) : stageProgram(format);
        if (!program) return false;
        glUseProgram(program->id);
        uploadCommonUniforms(*program);
        if (activePass_) {
            bindEffectParameters(*program);
        } else {
            for (int i = 0; i < kMaxTextureStages; ++i) {
                glActiveTexture(GLenum(GL_TEXTURE0 + i));
                auto* t = static_cast<GlTexture*>(stageTextures_[std::size_t(i)].get());
                glBindTexture(GL_TEXTURE_2D, t && t->owner() == shared_.get() ? t->id() : 0);
                glBindSampler(GLuint(i), stageSamplers_[std::size_t(i)]);
            }
        }
        // Render states.
        if (blend_.enabled) {
            glEnable(GL_BLEND);
            glBlendEquation(GL_FUNC_ADD);
            glBlendFunc(blendFactor(blend_.src), blendFactor(blend_.dst));
        } else {
            glDisable(GL_BLEND);
        }
        if (cull_ == CullMode::None) {
            glDisable(GL_CULL_FACE);
        } else {
            // With y flipped, a triangle clockwise on the target is counter-clockwise to GL.
            const bool cullGlCounterClockwise = (cull_ == CullMode::Clockwise) == flipped();
            glEnable(GL_CULL_FACE);
            glFrontFace(GL_CCW);
            glCullFace(cullGlCounterClockwise ? GL_FRONT : GL_BACK);
        }
        const bool depth = target_.depth;
        if (depth && depthTest_) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        glDepthMask(depth && depthWrite_ ? GL_TRUE : GL_FALSE);
        glColorMask((colorMask_ & ColorWriteRed) != 0, (colorMask_ & ColorWriteGreen) != 0,
                    (colorMask_ & ColorWriteBlue) != 0, (colorMask_ & ColorWriteAlpha) != 0);
        for (int i = 0; i < kMaxClipPlanes; ++i) {
            if (clipEnabled_[std::size_t(i)])
                glEnable(GLenum(GL_CLIP_DISTANCE0 + i));
            else
                glDisable(GLenum(GL_CLIP_DISTANCE0 + i));
        }
        return true;
    }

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
};

// ---- Effects ----------------------------------------------------------------------------

class GlEffect final : public Effect {
public:
    GlEffect(GlDevice& device, EffectSource source)
        : device_(&device), shared_(device.shared()), source_(std::move(source)) {}

    ~GlEffect() override {
        if (!shared_->current()) return;
        if (device_->activeEffect_ == this) device_->setActivePass(nullptr, nullptr);
        for (auto& technique : passes_)
            for (auto& pass : technique)
                for (auto& program : pass.programs)
                    if (program.id) glDeleteProgram(program.id);
        for (auto& [name, sampler] : samplerObjects_) glDeleteSamplers(1, &sampler);
    }

    bool build(std::string& error) {
        if (source_.techniques.empty()) {
            error = "effect without techniques";
            return false;
        }
        for (auto& technique : source_.techniques) {
            if (technique.passes.empty()) {
                error = "technique \"" + technique.name + "\" has no passes";
                return false;
            }
            auto& passes = passes_.emplace_back();
            for (auto& passSource : technique.passes) {
                auto& pass = passes.emplace_back();
                pass.source = passSource;
                // Compiled now so that a broken shader shows at creation.
                if (!buildProgram(pass, VertexFormat::PosTex, error)) {
                    error = "technique \"" + technique.name + "\": " + error;
                    return false;
                }
            }
        }
        return true;
    }

    bool setTechnique(std::string_view name) override {
        for (std::size_t i = 0; i < source_.techniques.size(); ++i)
            if (source_.techniques[i].name == name) {
                technique_ = i;
                return true;
            }
        return false;
    }
    std::string_view technique() const override { return source_.techniques[technique_].name; }

    void setFloat(std::string_view name, float value) override { setFloats(name, {&value, 1}); }
    void setFloatArray(std::string_view name, std::span<const float> values) override {
        setFloats(name, values);
    }
    void setVector(std::string_view name, Vector4 value) override {
        setFloats(name, {&value.x, 4});
    }
    void setMatrix(std::string_view name, const Matrix4& value) override {
        setFloats(name, {value.data(), 16});
    }
    void setTexture(std::string_view name, std::shared_ptr<Texture> texture) override {
        if (Parameter* p = parameter(name)) p->texture = std::move(texture);
    }

    int begin() override {
        if (!shared_->context) return 0; // the device is gone
        savedBlend_ = device_->blend();
        inBegin_ = true;
        return int(passes_[technique_].size());
    }
    void beginPass(int pass) override {
        if (!inBegin_ || !shared_->context || pass < 0 || std::size_t(pass) >= passes_[technique_].size()) return;
        EffectPass& p = passes_[technique_][std::size_t(pass)];
        if (p.source.blend) device_->setBlend(*p.source.blend);
        device_->setActivePass(this, &p);
    }
    void commitChanges() override {} // parameters are applied at every draw
    void endPass() override {
        if (shared_->context) device_->setActivePass(nullptr, nullptr);
    }
    void end() override {
        if (!inBegin_ || !shared_->context) return;
        device_->setActivePass(nullptr, nullptr);
        device_->setBlend(savedBlend_);
        inBegin_ = false;
    }

    // Used by the device while drawing in a pass.
    Program* program(EffectPass& pass, VertexFormat format) {
        const std::size_t slot = pass.source.vertexShader.empty() ? std::size_t(format) : 0;
        if (!pass.programs[slot].id) {
            std::string error;
            if (!buildProgram(pass, format, error)) {
                device_->setError(error);
                return nullptr;
            }
        }
        return &pass.programs[slot];
    }

    void bind(const Program& program) {
        for (const auto& u : program.uniforms) {
            const Parameter* p = find(u.name);
            if (!p) continue;
            if (u.textureUnit >= 0) {
                glActiveTexture(GLenum(GL_TEXTURE0 + u.textureUnit));
                auto* t = static_cast<GlTexture*>(p->texture.get());
                glBindTexture(GL_TEXTURE_2D, t && t->owner() == shared_.get() ? t->id() : 0);
                glBindSampler(GLuint(u.textureUnit), sampler(u.name));
                continue;
            }
            const auto& f = p->floats;
            const auto n = GLsizei(f.size());
            switch (u.type) {
            case GL_FLOAT: if (n >= 1) glUniform1fv(u.location, std::min(u.size, n), f.data()); break;
            case GL_FLOAT_VEC2: if (n >= 2) glUniform2fv(u.location, std::min(u.size, n / 2), f.data()); break;
            case GL_FLOAT_VEC3: if (n >= 3) glUniform3fv(u.location, std::min(u.size, n / 3), f.data()); break;
            case GL_FLOAT_VEC4: if (n >= 4) glUniform4fv(u.location, std::min(u.size, n / 4), f.data()); break;
            case GL_FLOAT_MAT4:
                if (n >= 16) glUniformMatrix4fv(u.location, std::min(u.size, n / 16), GL_FALSE, f.data());
                break;
            default: break;
            }
        }
    }

private:
    struct Parameter {
        std::string name;
        std::vector<float> floats;
        std::shared_ptr<Texture> texture;
    };

    bool buildProgram(EffectPass& pass, VertexFormat format, std::string& error) {
        if (!shared_->current()) {
            error = "context lost";
            return false;
        }
        const bool ownVertex = !pass.source.vertexShader.empty();
        const std::size_t slot = ownVertex ? 0 : std::size_t(format);
        const std::string vs = ownVertex ? pass.source.vertexShader : glsl::standardVertexShader(format);
        Program program;
        if (!linkProgram(program, vs, pass.source.fragmentShader, error)) return false;
        for (const auto& u : program.uniforms) knownNames_.push_back(u.name);
        pass.programs[slot] = std::move(program);
        return true;
    }

    const Parameter* find(std::string_view name) const {
        for (const auto& p : parameters_)
            if (p.name == name) return &p;
        return nullptr;
    }
    // The stored parameter for a name some program uses; null for names no program knows.
    Parameter* parameter(std::string_view name) {
        for (auto& p : parameters_)
            if (p.name == name) return &p;
        if (std::find(knownNames_.begin(), knownNames_.end(), name) == knownNames_.end())
            return nullptr;
        return &parameters_.emplace_back(Parameter{std::string(name), {}, {}});
    }
    void setFloats(std::string_view name, std::span<const float> values) {
        if (Parameter* p = parameter(name)) p->floats.assign(values.begin(), values.end());
    }

    GLuint sampler(const std::string& name) {
        auto it = samplerObjects_.find(name);
        if (it != samplerObjects_.end()) return it->second;
        SamplerState state;
        state.addressU = state.addressV = AddressMode::Clamp;
        if (auto s = source_.samplers.find(name); s != source_.samplers.end()) state = s->second;
        GLuint id = 0;
        glGenSamplers(1, &id);
        applySampler(id, state, device_->anisotropy());
        samplerObjects_.emplace(name, id);
        return id;
    }

    GlDevice* device_;
    std::shared_ptr<GlShared> shared_;
    EffectSource source_;
    std::vector<std::vector<EffectPass>> passes_;
    std::size_t technique_ = 0;
    std::vector<Parameter> parameters_;
    std::vector<std::string> knownNames_;
    std::map<std::string, GLuint> samplerObjects_;
    BlendState savedBlend_;
    bool inBegin_ = false;
};

std::shared_ptr<Effect> GlDevice::createEffect(std::string_view className) {
    const EffectFactory* factory = EffectRegistry::instance().find(className);
    if (!factory) {
        setError("no effect registered as \"" + std::string(className) + "\"");
        return nullptr;
    }
    auto effect = std::make_shared<GlEffect>(*this, (*factory)());
    std::string error;
    if (!effect->build(error)) {
        setError("effect \"" + std::string(className) + "\": " + error);
        return nullptr;
    }
    return effect;
}

Program* GlDevice::effectProgram(VertexFormat format) {
    return activeEffect_->program(*activePass_, format);
}

void GlDevice::bindEffectParameters(Program& program) { activeEffect_->bind(program); }

class AdoptedContext final : public GlContext {
public:
    explicit AdoptedContext(std::shared_ptr<ContextAdapter> adapter) : adapter_(std::move(adapter)) {}
    bool ensureCurrent() override { return true; } // the window keeps its context current
    unsigned defaultFramebuffer() const override { return adapter_->defaultFramebuffer(); }
    bool ownsBackBuffer() const override { return false; }

private:
    std::shared_ptr<ContextAdapter> adapter_;
};

} // namespace

std::unique_ptr<Device> createHeadlessDevice(int width, int height, std::string* error) {
    std::string message;
    auto context = createEglHeadlessContext(message);
    if (context) {
        auto device = std::make_unique<GlDevice>(std::move(context), nullptr);
        if (device->init(width, height, message)) return device;
    }
    if (error) *error = message;
    return nullptr;
}

std::unique_ptr<Device> adoptContext(std::shared_ptr<ContextAdapter> adapter, int width,
                                     int height, std::string* error) {
    if (!adapter) {
        if (error) *error = "no context adapter";
        return nullptr;
    }
    adapter->makeCurrent();
    auto device = std::make_unique<GlDevice>(std::make_unique<AdoptedContext>(adapter), adapter);
    std::string message;
    if (device->init(width, height, message)) return device;
    if (error) *error = message;
    return nullptr;
}

} // namespace corvanne::gfx
