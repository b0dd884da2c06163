// Textures, vertex and index buffers, and sampler settings of the OpenGL device.

#include <algorithm>
#include <cstring>

#include "gfx/GlDevicePrivate.h"

namespace corvanne::gfx::gl {
namespace {

// Values outside the three cases fall through to GL_REPEAT.
GLenum addressMode(AddressMode m) {
    switch (m) {
    case AddressMode::Wrap: return GL_REPEAT;
    case AddressMode::Clamp: return GL_CLAMP_TO_EDGE;
    case AddressMode::Mirror: return GL_MIRRORED_REPEAT;
    }
    return GL_REPEAT;
}

} // namespace

// The minification filter merges the base and mip filters: minFilter Linear with mipFilter Point
// gives GL_LINEAR_MIPMAP_NEAREST. Any other mip filter leaves a filter without mipmaps, and
// Anisotropic as a base filter counts as linear.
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
    // When neither filter is Anisotropic the value is reset to 1, so a reused sampler does not
    // keep an earlier setting. The clamp turns 32 into 16 and 0 into 1.
    if (anisotropySupported) {
        const bool aniso = s.minFilter == Filter::Anisotropic || s.magFilter == Filter::Anisotropic;
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                            aniso ? float(std::clamp(s.maxAnisotropy, 1, 16)) : 1.0f);
    }
}

// ---- Textures -------------------------------------------------------------------------------

GlTexture::~GlTexture() {
    // GL names are deleted only while the shared context is current.
    if (!shared_->current()) return;
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (id_) glDeleteTextures(1, &id_);
}

bool GlTexture::create(std::string& error) {
    if (!shared_->current()) {
        error = "context lost";
        return false;
    }
    glGenTextures(1, &id_);
    glBindTexture(GL_TEXTURE_2D, id_);
    // Rows are tightly packed, so a SignedRG8 row of odd width (2 bytes per pixel) would be
    // misread under the default 4-byte alignment.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool isSigned = desc_.format == PixelFormat::SignedRG8;
    int fullChain = 1;
    // One level per halving down to 1: 256x64 gives 9 levels, and 300 runs 300, 150, 75, 37, 18,
    // 9, 4, 2, 1, also 9.
    for (int s = std::max(desc_.width, desc_.height); s > 1; s /= 2) ++fullChain;
    // Zero or negative asks for the full chain, and larger requests are capped at it.
    const int levels = desc_.mipLevels <= 0 ? fullChain : std::min(desc_.mipLevels, fullChain);
    levels_ = levels;
    int w = desc_.width, h = desc_.height;
    for (int level = 0; level < levels; ++level) {
        glTexImage2D(GL_TEXTURE_2D, level, isSigned ? GL_RG8_SNORM : GL_RGBA8, w, h, 0, isSigned ? GL_RG : GL_RGBA,
                     isSigned ? GL_BYTE : GL_UNSIGNED_BYTE, nullptr);
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    // Capping the level count lets a shorter chain still count as complete for mipmapped sampling.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    if (glGetError() != GL_NO_ERROR) {
        error = "texture of " + std::to_string(desc_.width) + "x" + std::to_string(desc_.height) + " not made";
        return false;
    }
    // A render target gets a 24-bit depth renderbuffer of the same size; unbinding afterwards
    // leaves framebuffer 0 bound.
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
    } else if (desc_.lockable) {
        shadow_.assign(std::size_t(desc_.width) * std::size_t(desc_.height) * std::size_t(bytesPerPixel(desc_.format)),
                       0);
    }
    return true;
}

// Textures without a shadow copy return an empty span.
std::span<std::uint8_t> GlTexture::lock() { return shadow_; }

bool GlTexture::update(const Image& image) {
    const std::size_t bytes =
        std::size_t(desc_.width) * std::size_t(desc_.height) * std::size_t(bytesPerPixel(desc_.format));
    if (desc_.usage == TextureUsage::RenderTarget || image.width != desc_.width || image.height != desc_.height ||
        image.format != desc_.format || image.pixels.size() != bytes)
        return false;
    if (shadow_.empty()) return upload(image.pixels.data()); // nothing locks it: no copy to keep
    // Keeping the shadow in step means a later lock sees the pixels that were uploaded.
    std::memcpy(shadow_.data(), image.pixels.data(), shadow_.size());
    return upload(shadow_.data());
}

// Replaces level 0 and regenerates the lower levels when there is more than one; returns false
// without a current context.
bool GlTexture::upload(const std::uint8_t* pixels) {
    if (!shared_->current()) return false;
    const bool isSigned = desc_.format == PixelFormat::SignedRG8;
    glBindTexture(GL_TEXTURE_2D, id_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, desc_.width, desc_.height, isSigned ? GL_RG : GL_RGBA,
                    isSigned ? GL_BYTE : GL_UNSIGNED_BYTE, pixels);
    if (levels_ > 1) glGenerateMipmap(GL_TEXTURE_2D);
    return true;
}

// ---- Buffers --------------------------------------------------------------------------------

GlBuffer::GlBuffer(GLenum target, std::size_t bytes, std::shared_ptr<GlShared> shared)
    : target_(target), data_(bytes, 0), shared_(std::move(shared)) {
    // The CPU copy always exists, but no GL buffer is generated unless the context is current.
    if (shared_->current()) {
        glGenBuffers(1, &id_);
        glBindBuffer(target_, id_);
        glBufferData(target_, GLsizeiptr(bytes), nullptr, GL_DYNAMIC_DRAW);
    }
}

GlBuffer::~GlBuffer() {
    if (id_ && shared_->current()) glDeleteBuffers(1, &id_);
}

// All updates since the last bind go up in one whole-buffer upload.
void GlBuffer::bind() {
    glBindBuffer(target_, id_);
    if (dirty_) {
        glBufferSubData(target_, 0, GLsizeiptr(data_.size()), data_.data());
        dirty_ = false;
    }
}

GlVertexBuffer::GlVertexBuffer(VertexFormat format, std::size_t count, std::shared_ptr<GlShared> shared)
    : VertexBuffer(format, count), buffer_(GL_ARRAY_BUFFER, count * vertexStride(format), std::move(shared)) {}

bool GlVertexBuffer::update(std::size_t offset, std::span<const std::uint8_t> bytes) {
    auto& d = buffer_.data();
    // Written as a subtraction so offset plus size cannot overflow: with 100 bytes and offset 90,
    // 20 bytes fail since 20 > 10.
    if (offset > d.size() || bytes.size() > d.size() - offset) return false;
    if (!bytes.empty()) std::memcpy(d.data() + offset, bytes.data(), bytes.size());
    buffer_.markDirty();
    return true;
}

std::span<const std::uint8_t> GlVertexBuffer::contents() const { return const_cast<GlBuffer&>(buffer_).data(); }

// 16-bit indices, 2 bytes each.
GlIndexBuffer::GlIndexBuffer(std::size_t count, std::shared_ptr<GlShared> shared)
    : IndexBuffer(count), buffer_(GL_ELEMENT_ARRAY_BUFFER, count * 2, std::move(shared)) {}

std::span<std::uint16_t> GlIndexBuffer::lock() {
    return {reinterpret_cast<std::uint16_t*>(buffer_.data().data()), count_};
}

// Counts are in indices; index `first` starts at byte first*2.
bool GlIndexBuffer::update(std::size_t first, std::span<const std::uint16_t> indices) {
    if (first > count_ || indices.size() > count_ - first) return false;
    if (!indices.empty()) std::memcpy(buffer_.data().data() + first * 2, indices.data(), indices.size() * 2);
    buffer_.markDirty();
    return true;
}

std::span<const std::uint16_t> GlIndexBuffer::contents() const {
    auto& d = const_cast<GlBuffer&>(buffer_).data();
    return {reinterpret_cast<const std::uint16_t*>(d.data()), count_};
}

} // namespace corvanne::gfx::gl
