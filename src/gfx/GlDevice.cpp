// The OpenGL 3.3 core device.
//
// Conventions kept from the scene code: row-vector matrices (uploaded untransposed, so GLSL's
// `M * v` is v * M), clip depth 0..w (mapped to GL's -w..w in the vertex shader), and targets
// whose first row is the top one: offscreen targets are drawn with y flipped so that texture
// row 0 is the top of the picture, which is also where a texture made from an image has its
// first row. Window framebuffers are drawn unflipped.

#include "gfx/GlDevice.h"

#include <algorithm>
#include <cstring>

#include "gfx/DeviceChecks.h"
#include "gfx/GlDevicePrivate.h"
#include "gfx/GlShaders.h"

namespace corvanne::gfx {
namespace gl {
namespace {

// Maps the device's blend factors to GL enums one to one.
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
    // Reached only for a value outside the enumeration.
    return GL_ONE;
}

// Any type other than TriangleList is drawn as a strip.
GLenum primitive(PrimitiveType type) { return type == PrimitiveType::TriangleList ? GL_TRIANGLES : GL_TRIANGLE_STRIP; }

// Wraps a window's context that the caller keeps current; the device draws straight into the
// window's framebuffer.
class AdoptedContext final : public GlContext {
public:
    explicit AdoptedContext(std::shared_ptr<ContextAdapter> adapter) : adapter_(std::move(adapter)) {}
    bool ensureCurrent() override { return true; } // the window keeps its context current
    // The window framebuffer name comes from the adapter on each call, so it may change between
    // frames.
    unsigned defaultFramebuffer() const override { return adapter_->defaultFramebuffer(); }
    // False makes bindTarget use the window framebuffer and keeps resizeBackBuffer from
    // allocating.
    bool ownsBackBuffer() const override { return false; }

private:
    std::shared_ptr<ContextAdapter> adapter_;
};

} // namespace

// The GL state objects are made later by init, which needs the context current.
GlDevice::GlDevice(std::unique_ptr<GlContext> context, std::shared_ptr<ContextAdapter> adapter)
    : context_(std::move(context)), adapter_(std::move(adapter)) {
    // Textures and buffers of this device hold shared_ and are tagged with its address, which is
    // how owns() and the buffer setters tell this device's objects from another's.
    shared_ = std::make_shared<GlShared>();
    shared_->context = context_.get();
}

// GL objects are freed only if the context can still be made current; otherwise they are left to
// the context.
GlDevice::~GlDevice() {
    if (shared_->current()) {
        for (auto& [key, program] : stagePrograms_) glDeleteProgram(program.id);
        glDeleteSamplers(kMaxTextureStages, stageSamplers_.data());
        glDeleteBuffers(1, &streamBuffer_);
        if (copyFbo_) glDeleteFramebuffers(1, &copyFbo_);
        // An active samples query is ended before its query object is deleted.
        if (counting_) glEndQuery(GL_SAMPLES_PASSED);
        if (countQuery_) glDeleteQueries(1, &countQuery_);
        glDeleteVertexArrays(1, &vao_);
        releaseBackBuffer();
    }
    // Objects that outlive the device still hold shared_; clearing the context pointer leaves them
    // without this device's context.
    shared_->context = nullptr;
}

// Must run once, after construction and with a usable context, before any other call; the create
// functions do this.
bool GlDevice::init(int width, int height, std::string& error) {
    if (!shared_->current()) {
        error = "context cannot be made current";
        return false;
    }
    // epoxy reports the version as major * 10 + minor, so 33 means 3.3.
    if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 33) {
        error = "OpenGL 3.3 core is not available (version " + std::to_string(epoxy_gl_version()) + ")";
        return false;
    }
    // Either extension name enables anisotropic filtering in applySampler.
    anisotropy_ = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                  epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
    // A core profile needs a bound vertex array object for attribute set-up; this one stays bound
    // for the life of the device.
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &streamBuffer_);
    // One sampler object per stage, each given the default sampler state at once.
    glGenSamplers(kMaxTextureStages, stageSamplers_.data());
    for (int i = 0; i < kMaxTextureStages; ++i) {
        stages_[std::size_t(i)] = defaultTextureStage(i);
        applySampler(stageSamplers_[std::size_t(i)], samplers_[std::size_t(i)], anisotropy_);
    }
    // Made last: it binds the back buffer as the initial target.
    if (!resizeBackBuffer(width, height)) {
        error = "back buffer of " + std::to_string(width) + "x" + std::to_string(height) + " not made";
        return false;
    }
    return true;
}

// ---- Objects ----
std::shared_ptr<Texture> GlDevice::createTexture(const TextureDesc& desc) {
    // Invalid descriptions are refused before any GL object exists, with the message left for
    // lastError().
    if (std::string error = textureDescError(desc); !error.empty()) {
        setError(std::move(error));
        return nullptr;
    }
    // residentTally() is handed to each texture, so the device can track the textures it has made.
    auto texture = std::make_shared<GlTexture>(desc, shared_, residentTally());
    std::string error;
    if (!texture->create(error)) {
        setError(error);
        return nullptr;
    }
    return texture;
}

// Buffers are validated like textures; an invalid format or count returns nullptr with the error
// recorded.
std::shared_ptr<VertexBuffer> GlDevice::createVertexBuffer(VertexFormat format, std::size_t count) {
    if (std::string error = vertexBufferError(format, count); !error.empty()) {
        setError(std::move(error));
        return nullptr;
    }
    return std::make_shared<GlVertexBuffer>(format, count, shared_);
}

std::shared_ptr<IndexBuffer> GlDevice::createIndexBuffer(std::size_t count) {
    if (std::string error = indexBufferError(count); !error.empty()) {
        setError(std::move(error));
        return nullptr;
    }
    return std::make_shared<GlIndexBuffer>(count, shared_);
}

// ---- Targets ----
bool GlDevice::setRenderTarget(const RenderTargetBinding& target) {
    // A colour texture made by another device, or one without RenderTarget usage, is refused and
    // the old target stays bound.
    if (std::string error = renderTargetError(target.color.get(), owns(target.color.get())); !error.empty()) {
        setError(std::move(error));
        return false;
    }
    // The binding is stored first so that bindTarget and targetWidth/targetHeight see the new
    // target.
    target_ = target;
    bindTarget();
    return true;
}

// Clears the bound target, or its alpha alone; the colour and depth masks are left at full, and
// prepareDraw sets them again from the device state before the next draw.
void GlDevice::clear(unsigned flags, Color color, float depth) {
    // The draw is stamped before any early return, so even a clear that does nothing counts as a
    // call.
    stampDraw();
    if (!shared_->current()) return;
    bindTarget();
    // Clearing writes every channel (or the alpha alone when asked), whatever the colour write mask says.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    applyScissor();
    GLbitfield bits = 0;
    // ClearAlpha without ClearColor narrows the mask to alpha, so only the alpha channel is
    // replaced.
    if (flags & (ClearColor | ClearAlpha)) {
        if (!(flags & ClearColor)) glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
        glClearColor(redOf(color) / 255.0f, greenOf(color) / 255.0f, blueOf(color) / 255.0f, alphaOf(color) / 255.0f);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    // Depth is cleared only when the bound target has a depth buffer.
    if ((flags & ClearDepth) && target_.depth) {
        glClearDepth(depth);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    // With no flag applying, nothing is cleared and nothing is added to the pixel count.
    if (!bits) return;
    glClear(bits);
    // Clears ignore the scissor here (disabled above): the whole target is written.
    if (counting_) countedArea_ += std::uint64_t(targetWidth()) * std::uint64_t(targetHeight());
}

// Returns top-row-first RGBA8 pixels of the current target, or an empty image if the context
// cannot be made current.
Image GlDevice::readPixels() {
    Image image;
    if (!shared_->current()) return image;
    bindTarget();
    const int w = targetWidth(), h = targetHeight();
    image.width = w;
    image.height = h;
    image.pixels.resize(std::size_t(w) * std::size_t(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    // Offscreen targets are already top-first because they are drawn flipped. Window reads are
    // reversed by swapping rows y and h-1-y: for h = 5, rows 0 and 4 and rows 1 and 3 swap, and
    // row 2 stays.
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

// Blits source onto target, scaling linearly when their sizes differ; the call is refused unless
// this device made both.
bool GlDevice::copyTexture(const std::shared_ptr<Texture>& source, const std::shared_ptr<Texture>& target) {
    stampDraw();
    if (std::string error = copyTextureError(source.get(), target.get(), owns(source.get()) && owns(target.get()));
        !error.empty()) {
        setError(std::move(error));
        return false;
    }
    // Both casts rely on the owns() checks above, which accepted only this device's GlTextures.
    auto* from = static_cast<GlTexture*>(source.get());
    auto* to = static_cast<GlTexture*>(target.get());
    if (!shared_->current()) return false;
    // The read framebuffer is made on first use and kept for later copies.
    if (!copyFbo_) glGenFramebuffers(1, &copyFbo_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, copyFbo_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, from->id(), 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to->fbo());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    // Both keep their first row at the top, so the copy is straight.
    glBlitFramebuffer(0, 0, from->width(), from->height(), 0, 0, to->width(), to->height(), GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    // Detaches the source so copyFbo_ keeps no reference to it between copies.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    // Restores the current target's binding and viewport; the scissor is set again by the next
    // draw's applyScissor.
    bindTarget();
    // Blits pass no fragments through the query, so the target area is counted by hand, like a
    // full clear.
    if (counting_) countedArea_ += std::uint64_t(to->width()) * std::uint64_t(to->height());
    return true;
}

// ---- Pixel count ----
void GlDevice::beginPixelCount() {
    // Nothing is counted if the context cannot be made current; endPixelCount then returns 0.
    if (!shared_->current()) return;
    // A second begin restarts counting and drops what the first one had counted.
    if (counting_) glEndQuery(GL_SAMPLES_PASSED);
    if (!countQuery_) glGenQueries(1, &countQuery_);
    // Without multisampling every sample passed is one fragment written.
    glBeginQuery(GL_SAMPLES_PASSED, countQuery_);
    counting_ = true;
    // Area added by clears and copies also restarts from zero.
    countedArea_ = 0;
}

// Returns 0 without an active count; otherwise it ends the query and adds the area that clears and
// copies covered.
std::uint64_t GlDevice::endPixelCount() {
    if (!counting_ || !shared_->current()) return 0;
    counting_ = false;
    glEndQuery(GL_SAMPLES_PASSED);
    GLuint64 samples = 0;
    // GL_QUERY_RESULT waits until the GPU has finished every counted draw.
    glGetQueryObjectui64v(countQuery_, GL_QUERY_RESULT, &samples);
    // Clears and blits produce no samples for the query, so their areas are added here.
    return std::uint64_t(samples) + countedArea_;
}

// ---- States ----
void GlDevice::setClipPlane(int index, Vector4 plane) {
    // Out-of-range planes are ignored; the planes reach the shader at the next draw.
    if (isClipPlane(index)) clipPlanes_[std::size_t(index)] = plane;
}

void GlDevice::setClipPlaneEnabled(int index, bool on) {
    if (isClipPlane(index)) clipEnabled_[std::size_t(index)] = on;
}

// Any out-of-range index reads as disabled.
bool GlDevice::clipPlaneEnabled(int index) const { return isClipPlane(index) && clipEnabled_[std::size_t(index)]; }

void GlDevice::setTexture(int stage, std::shared_ptr<Texture> texture) {
    if (!isTextureStage(stage)) return;
    stageTextures_[std::size_t(stage)] = std::move(texture);
}

void GlDevice::setSamplerState(int stage, const SamplerState& state) {
    if (!isTextureStage(stage)) return;
    samplers_[std::size_t(stage)] = state;
    // The GL sampler object is updated now only if the context is current; the stored state is
    // what samplerState() returns.
    if (shared_->current()) applySampler(stageSamplers_[std::size_t(stage)], state, anisotropy_);
}

// Clamping means an out-of-range stage returns the nearest stage's state instead of reading past
// the array.
const SamplerState& GlDevice::samplerState(int stage) const { return samplers_[std::size_t(clampTextureStage(stage))]; }

void GlDevice::setTextureStage(int stage, const TextureStage& state) {
    if (!isTextureStage(stage)) return;
    stages_[std::size_t(stage)] = state;
}

const TextureStage& GlDevice::textureStage(int stage) const { return stages_[std::size_t(clampTextureStage(stage))]; }

// ---- Drawing ----
// Buffers of another device are not bound: their names mean nothing on this context.
void GlDevice::setVertexBuffer(std::shared_ptr<VertexBuffer> buffer) {
    // The cast gives null for a buffer of another device class, so later draws find no vertex
    // buffer and draw nothing.
    vertexBuffer_ = std::dynamic_pointer_cast<GlVertexBuffer>(buffer);
    // A GL buffer whose owner is a different GlShared is dropped in the same way.
    if (vertexBuffer_ && vertexBuffer_->buffer().owner() != shared_.get()) vertexBuffer_.reset();
}

void GlDevice::setIndexBuffer(std::shared_ptr<IndexBuffer> buffer) {
    indexBuffer_ = std::dynamic_pointer_cast<GlIndexBuffer>(buffer);
    if (indexBuffer_ && indexBuffer_->buffer().owner() != shared_.get()) indexBuffer_.reset();
}

// The draw returns early when the range check fails or no program is available.
void GlDevice::drawPrimitive(PrimitiveType type, std::size_t startVertex, std::size_t primitiveCount) {
    stampDraw();
    const auto range = drawPrimitiveRange(vertexBuffer_.get(), type, startVertex, primitiveCount);
    // A range is returned only when vertexBuffer_ is non-null, so the dereference after the || is
    // reached only with a buffer.
    if (!range || !prepareDraw(vertexBuffer_->format())) return;
    vertexBuffer_->buffer().bind();
    setAttributes(vertexBuffer_->format(), 0);
    glDrawArrays(primitive(type), GLint(range->first), GLsizei(range->count));
}

void GlDevice::drawIndexedPrimitive(PrimitiveType type, std::size_t baseVertex, std::size_t startIndex,
                                    std::size_t primitiveCount) {
    stampDraw();
    const auto range =
        drawIndexedRange(vertexBuffer_.get(), indexBuffer_.get(), type, baseVertex, startIndex, primitiveCount);
    if (!range || !prepareDraw(vertexBuffer_->format())) return;
    vertexBuffer_->buffer().bind();
    setAttributes(vertexBuffer_->format(), 0);
    // Indices are 16-bit, so the byte offset is twice the first index: startIndex 6 starts at byte
    // 12. baseVertex is added by GL to each index fetched.
    indexBuffer_->buffer().bind();
    glDrawElementsBaseVertex(primitive(type), GLsizei(range->count), GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(range->first * 2), GLint(baseVertex));
}

void GlDevice::drawPrimitiveUp(PrimitiveType type, VertexFormat format, std::span<const std::uint8_t> vertices,
                               std::size_t primitiveCount) {
    stampDraw();
    const auto range = drawPrimitiveUpRange(type, format, vertices.size(), primitiveCount);
    if (!range || !prepareDraw(format)) return;
    glBindBuffer(GL_ARRAY_BUFFER, streamBuffer_);
    // Only count * stride bytes are uploaded, even if the span is longer: 100 bytes of a 24-byte
    // format with 3 vertices uploads 72. The store is specified again on each call.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(range->count * vertexStride(format)), vertices.data(), GL_STREAM_DRAW);
    setAttributes(format, 0);
    glDrawArrays(primitive(type), 0, GLsizei(range->count));
}

// True only for a GlTexture made through this device's shared_; null gives false.
bool GlDevice::owns(const Texture* texture) const {
    auto* gl = dynamic_cast<const GlTexture*>(texture);
    return gl && gl->owner() == shared_.get();
}

// ---- Back buffer and draw set-up ----
bool GlDevice::resizeBackBuffer(int width, int height) {
    // A refused size or an unusable context leaves both the size and the back buffer as they were.
    if (!isBackBufferSize(width, height) || !shared_->current()) return false;
    backWidth_ = width;
    backHeight_ = height;
    // Window contexts allocate nothing; only the recorded size changes.
    if (context_->ownsBackBuffer()) {
        releaseBackBuffer();
        glGenTextures(1, &backColor_);
        glBindTexture(GL_TEXTURE_2D, backColor_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenRenderbuffers(1, &backDepth_);
        glBindRenderbuffer(GL_RENDERBUFFER, backDepth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glGenFramebuffers(1, &backFbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, backFbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backColor_, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, backDepth_);
        // An incomplete framebuffer returns false without binding; the new objects stay until the
        // next release.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    }
    bindTarget();
    return true;
}

// Zeroing the names makes a second call, as from the destructor, do nothing.
void GlDevice::releaseBackBuffer() {
    if (backFbo_) glDeleteFramebuffers(1, &backFbo_);
    if (backDepth_) glDeleteRenderbuffers(1, &backDepth_);
    if (backColor_) glDeleteTextures(1, &backColor_);
    backFbo_ = backDepth_ = backColor_ = 0;
}

// A bound render-target texture takes precedence; otherwise the own back buffer or the window
// framebuffer is used, with the viewport covering the whole target.
void GlDevice::bindTarget() {
    GLuint fbo = context_->ownsBackBuffer() ? backFbo_ : context_->defaultFramebuffer();
    if (target_.color) fbo = static_cast<GlTexture*>(target_.color.get())->fbo();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, targetWidth(), targetHeight());
}

void GlDevice::applyScissor() {
    if (!scissor_) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    // Sizes below zero draw nothing, as an empty rectangle does.
    const PixelRect r = *scissor_;
    // Negative sizes become 0, which GL accepts and which clips every fragment.
    const int width = std::max(r.width, 0), height = std::max(r.height, 0);
    // Flipped targets keep their top row at GL's row 0; window framebuffers count rows from the bottom.
    const int y = flipped() ? r.y : targetHeight() - r.y - height;
    glEnable(GL_SCISSOR_TEST);
    // On an unflipped target 600 rows high, a rectangle at y 100 of height 50 starts at GL row 600
    // - 100 - 50 = 450.
    glScissor(r.x, y, width, height);
}

// base is a byte offset into the bound GL_ARRAY_BUFFER, added to every attribute's offset within a
// vertex.
void GlDevice::setAttributes(VertexFormat format, std::size_t base) {
    const auto stride = GLsizei(vertexStride(format));
    auto at = [&](std::size_t offset) { return reinterpret_cast<const void*>(base + offset); };
    // Attributes 0 to 4 are disabled first so that arrays left by a previous format are not read.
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
    // The constant white applies only while the colour array is disabled, which gives formats
    // without colours the white that the contract promises.
    glVertexAttrib4f(kAttribColor, 1, 1, 1, 1);
    switch (format) {
    // Positions take 12 bytes (16 for pre-transformed), colours 4, texture coordinates 8 and
    // normals 12; the offsets below add these up.
    case VertexFormat::PosTex: floats(kAttribPosition, 3, 0), floats(kAttribUv0, 2, 12); break;
    case VertexFormat::PosColor: floats(kAttribPosition, 3, 0), color(12); break;
    case VertexFormat::PosColorTex: floats(kAttribPosition, 3, 0), color(12), floats(kAttribUv0, 2, 16); break;
    case VertexFormat::PosTex2:
        floats(kAttribPosition, 3, 0), floats(kAttribUv0, 2, 12), floats(kAttribUv1, 2, 20);
        break;
    case VertexFormat::PosNormalTex:
        floats(kAttribPosition, 3, 0), floats(kAttribNormal, 3, 12), floats(kAttribUv0, 2, 24);
        break;
    case VertexFormat::TransformedColor: floats(kAttribPosition, 4, 0), color(16); break;
    case VertexFormat::TransformedColorTex: floats(kAttribPosition, 4, 0), color(16), floats(kAttribUv0, 2, 20); break;
    }
}

// Programs are cached by stage state and format together; a failed link is cached as well.
Program* GlDevice::stageProgram(VertexFormat format) {
    // For example, stage key 3 and format value 2 give 3 * kFormatCount + 2, so each format gets
    // its own slot per stage key.
    const std::uint64_t key = glsl::stageKey(stages_) * kFormatCount + std::uint64_t(format);
    auto it = stagePrograms_.find(key);
    // A cached failure has id 0 and returns nullptr without relinking or reporting the error
    // again.
    if (it != stagePrograms_.end()) return it->second.id ? &it->second : nullptr;
    Program p;
    std::string error;
    if (!linkProgram(p, glsl::standardVertexShader(format), glsl::stageFragmentShader(stages_), error)) setError(error);
    auto& stored = stagePrograms_[key] = std::move(p);
    return stored.id ? &stored : nullptr;
}

// Uniforms the program lacks have location -1 and are skipped.
void GlDevice::uploadCommonUniforms(const Program& p) {
    const Matrix4& w = transforms_[0];
    const Matrix4& v = transforms_[1];
    const Matrix4& pr = transforms_[2];
    if (p.world >= 0) glUniformMatrix4fv(p.world, 1, GL_FALSE, w.data());
    if (p.view >= 0) glUniformMatrix4fv(p.view, 1, GL_FALSE, v.data());
    if (p.projection >= 0) glUniformMatrix4fv(p.projection, 1, GL_FALSE, pr.data());
    if (p.worldViewProj >= 0) {
        // Row-vector order: world first, then view, then projection.
        const Matrix4 wvp = w * v * pr;
        glUniformMatrix4fv(p.worldViewProj, 1, GL_FALSE, wvp.data());
    }
    if (p.targetSize >= 0) glUniform2f(p.targetSize, float(targetWidth()), float(targetHeight()));
    // -1 tells the shader to flip y on offscreen targets.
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
        glUniform4f(p.textureFactor, redOf(textureFactor_) / 255.0f, greenOf(textureFactor_) / 255.0f,
                    blueOf(textureFactor_) / 255.0f, alphaOf(textureFactor_) / 255.0f);
    // Only stage 0's bump matrix reaches the shader.
    if (p.bumpMatrix >= 0) glUniform4fv(p.bumpMatrix, 1, stages_[0].bumpMatrix.data());
    // Flags for stages 0 and 1 only: 1 where a texture is set, 0 otherwise.
    if (p.stageHasTexture >= 0)
        glUniform2f(p.stageHasTexture, stageTextures_[0] ? 1.0f : 0.0f, stageTextures_[1] ? 1.0f : 0.0f);
}

// Binds the target, chooses and uploads the program and its textures, then sets every render
// state, so each draw starts from the device state and not from what earlier GL calls left.
bool GlDevice::prepareDraw(VertexFormat format) {
    if (!shared_->current()) return false;
    bindTarget();
    // Inside an effect pass the effect's program is used; otherwise the program is built from the
    // fixed texture-stage state.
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
            // A texture of another device binds 0 on that unit instead of a foreign name.
            glBindTexture(GL_TEXTURE_2D, t && t->owner() == shared_.get() ? t->id() : 0);
            glBindSampler(GLuint(i), stageSamplers_[std::size_t(i)]);
        }
    }
    // Render states.
    if (blend_.enabled) {
        // Blending always adds source and destination, with the factors mapped from the device
        // state.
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
        // Clockwise culling on a flipped target gives true: GL_FRONT with CCW fronts removes GL's
        // counter-clockwise triangles, which are clockwise on the target.
        glCullFace(cullGlCounterClockwise ? GL_FRONT : GL_BACK);
    }
    const bool depth = target_.depth;
    // Depth testing needs both a depth target and the test enabled; equal depths pass.
    if (depth && depthTest_) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    // Depth writes are off whenever the target has no depth buffer, whatever depthWrite_ says.
    glDepthMask(depth && depthWrite_ ? GL_TRUE : GL_FALSE);
    applyScissor();
    glColorMask((colorMask_ & ColorWriteRed) != 0, (colorMask_ & ColorWriteGreen) != 0,
                (colorMask_ & ColorWriteBlue) != 0, (colorMask_ & ColorWriteAlpha) != 0);
    // Enables one GL clip distance per enabled plane; disabled planes also receive always-positive
    // distances in uploadCommonUniforms.
    for (int i = 0; i < kMaxClipPlanes; ++i) {
        if (clipEnabled_[std::size_t(i)])
            glEnable(GLenum(GL_CLIP_DISTANCE0 + i));
        else
            glDisable(GLenum(GL_CLIP_DISTANCE0 + i));
    }
    return true;
}

} // namespace gl

// Returns null for a device that does not implement PixelCounter.
PixelCounter* pixelCounter(Device& device) { return dynamic_cast<PixelCounter*>(&device); }

// The error comes from whichever step failed, context creation or init, and is written only if
// error is non-null.
std::unique_ptr<Device> createHeadlessDevice(int width, int height, std::string* error) {
    std::string message;
    auto context = createEglHeadlessContext(message);
    if (context) {
        // A null adapter: headless devices have no window, so they draw into their own back
        // buffer.
        auto device = std::make_unique<gl::GlDevice>(std::move(context), nullptr);
        if (device->init(width, height, message)) return device;
    }
    if (error) *error = message;
    return nullptr;
}

// The caller's adapter must be non-null; its context becomes the device's context.
std::unique_ptr<Device> adoptContext(std::shared_ptr<ContextAdapter> adapter, int width, int height,
                                     std::string* error) {
    if (!adapter) {
        if (error) *error = "no context adapter";
        return nullptr;
    }
    // AdoptedContext::ensureCurrent never switches contexts, so the window's context is made
    // current here before init.
    adapter->makeCurrent();
    // The device keeps the adapter too, alongside the context wrapper that asks it for the
    // framebuffer.
    auto device = std::make_unique<gl::GlDevice>(std::make_unique<gl::AdoptedContext>(adapter), adapter);
    std::string message;
    if (device->init(width, height, message)) return device;
    if (error) *error = message;
    return nullptr;
}

} // namespace corvanne::gfx
