#pragma once
// The drawing device every part of the engine draws through, and the objects it makes.
// Devices and their objects are used from one thread. Objects are shared: whoever holds a
// pointer keeps the object alive; an object may outlive its device (it then does nothing).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/Image.h"
#include "gfx/Math.h"
#include "gfx/Types.h"

namespace corvanne::gfx {

struct MeshData;
class Effect;

enum class TextureUsage : std::uint8_t {
    Managed,      // filled once, may be locked or updated later
    Dynamic,      // rewritten often (icon capture, generated pictures)
    RenderTarget, // drawn into; read back through the device, never locked
};

struct TextureDesc {
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::RGBA8;
    TextureUsage usage = TextureUsage::Managed;
    int mipLevels = 1; // 0: a full chain, regenerated from the top level on each upload
    // Keeps the top level on the CPU so that lock() can hand it out. Only textures someone locks
    // say so: the others drop their pixels once uploaded. Render targets never lock.
    bool lockable = false;
};

// What a device's textures hold, in bytes: their device storage (every mip level; colour and depth
// of render targets) and the CPU copies of lockable textures.
struct ResidentMemory {
    std::size_t textures = 0;
    std::size_t renderTargets = 0;
    std::size_t cpuCopies = 0;
    std::size_t total() const { return textures + renderTargets + cpuCopies; }
};

// A texture's part of its device's ResidentMemory, counted while the texture lives; the tally is
// shared because a texture may outlive its device.
class ResidentShare {
public:
    ResidentShare() = default;
    ResidentShare(std::shared_ptr<ResidentMemory> tally, const TextureDesc& desc);
    ResidentShare(const ResidentShare&) = delete;
    ResidentShare& operator=(const ResidentShare&) = delete;
    ~ResidentShare();

private:
    std::shared_ptr<ResidentMemory> tally_;
    ResidentMemory own_;
};

class Texture {
public:
    virtual ~Texture() = default;
    const TextureDesc& desc() const { return desc_; }
    int width() const { return desc_.width; }
    int height() const { return desc_.height; }
    PixelFormat format() const { return desc_.format; }

    // Top-level pixels, rows top first, tightly packed. Writes reach the texture at unlock().
    // Only lockable textures have them: others, and render targets, return an empty span.
    virtual std::span<std::uint8_t> lock() = 0;
    virtual void unlock() = 0;
    // Replaces the top level; false when the image's size or format does not match.
    virtual bool update(const Image& image) = 0;

protected:
    explicit Texture(const TextureDesc& desc) : desc_(desc) {}
    TextureDesc desc_;
};

class VertexBuffer {
public:
    virtual ~VertexBuffer() = default;
    VertexFormat format() const { return format_; }
    std::size_t vertexCount() const { return count_; }
    std::size_t sizeBytes() const { return count_ * vertexStride(format_); }

    // The whole buffer; writes reach the device at unlock().
    virtual std::span<std::uint8_t> lock() = 0;
    virtual void unlock() = 0;
    // Copies bytes at a byte offset; false when they do not fit.
    virtual bool update(std::size_t byteOffset, std::span<const std::uint8_t> bytes) = 0;
    // What the buffer holds now (as last unlocked or updated).
    virtual std::span<const std::uint8_t> contents() const = 0;

protected:
    VertexBuffer(VertexFormat format, std::size_t count) : format_(format), count_(count) {}
    VertexFormat format_;
    std::size_t count_;
};

class IndexBuffer {
public:
    virtual ~IndexBuffer() = default;
    std::size_t indexCount() const { return count_; }

    virtual std::span<std::uint16_t> lock() = 0;
    virtual void unlock() = 0;
    virtual bool update(std::size_t firstIndex, std::span<const std::uint16_t> indices) = 0;
    virtual std::span<const std::uint16_t> contents() const = 0;

protected:
    explicit IndexBuffer(std::size_t count) : count_(count) {}
    std::size_t count_;
};

// A mesh uploaded to the device: 32-byte vertices, a triangle list of 16-bit indices and the
// bounding sphere of its vertices.
struct MeshBuffers {
    std::shared_ptr<VertexBuffer> vertices;
    std::shared_ptr<IndexBuffer> indices;
    std::size_t vertexCount = 0;
    std::size_t faceCount = 0;
    Vector3 sphereCentre;
    float sphereRadius = 0.0f;

    bool empty() const { return !vertices || !indices || faceCount == 0; }
};

// Objects whose device objects must be rebuilt after the device was lost (render targets,
// effects) listen on the device.
class DeviceListener {
public:
    virtual ~DeviceListener() = default;
    virtual void onDeviceLost() {}
    virtual void onDeviceReset() {}
};

// Where drawing goes: a render-target texture, or the back buffer when `color` is empty.
struct RenderTargetBinding {
    std::shared_ptr<Texture> color;
    bool depth = true; // whether a depth buffer is attached
};

class Device {
public:
    virtual ~Device() = default;

    // ---- Objects ----
    // Null on failure (bad size, out of memory); `error` then says why.
    virtual std::shared_ptr<Texture> createTexture(const TextureDesc& desc) = 0;
    std::shared_ptr<Texture> createTexture(const Image& image, TextureUsage usage = TextureUsage::Managed,
                                           int mipLevels = 1, bool lockable = false);
    std::shared_ptr<Texture> createRenderTarget(int width, int height) {
        return createTexture(TextureDesc{width, height, PixelFormat::RGBA8, TextureUsage::RenderTarget, 1});
    }
    virtual std::shared_ptr<VertexBuffer> createVertexBuffer(VertexFormat format, std::size_t vertexCount) = 0;
    virtual std::shared_ptr<IndexBuffer> createIndexBuffer(std::size_t indexCount) = 0;
    // The mesh's vertices and indices in device buffers; empty buffers for an empty mesh or an
    // index that names no vertex.
    MeshBuffers createMesh(const MeshData& mesh);
    // The effect registered under `className` (see Effect.h); null when none is registered or it
    // does not build.
    virtual std::shared_ptr<Effect> createEffect(std::string_view className) = 0;
    const std::string& lastError() const { return lastError_; }
    // The bytes held by the textures and render targets made here that are still alive.
    ResidentMemory residentMemory() const { return *resident_; }
    // Counts this device's draws, clears and copies: unchanged, nothing has been drawn since it
    // was read.
    std::uint64_t lastDrawStamp() const { return lastDrawStamp_; }

    // ---- Targets ----
    virtual int backBufferWidth() const = 0;
    virtual int backBufferHeight() const = 0;
    virtual RenderTargetBinding renderTarget() const = 0;
    // Binds a target and sets the viewport to its size; false (nothing changes) when the
    // texture is not a render target of this device.
    virtual bool setRenderTarget(const RenderTargetBinding& target) = 0;
    virtual void clear(unsigned flags, Color color, float depth = 1.0f) = 0;
    // The current target's pixels as RGBA8, top row first.
    virtual Image readPixels() = 0;
    // Copies the top level of an RGBA8 texture into a render target, scaled to fill it with
    // linear filtering (initial contents of persistent targets). False, with a reason, when the
    // textures do not qualify.
    virtual bool copyTexture(const std::shared_ptr<Texture>& source, const std::shared_ptr<Texture>& target) = 0;

    // ---- Transforms ----
    virtual void setTransform(TransformKind kind, const Matrix4& matrix) = 0;
    virtual const Matrix4& transform(TransformKind kind) const = 0;

    // ---- Render states ----
    virtual void setBlend(const BlendState& blend) = 0;
    virtual const BlendState& blend() const = 0;
    void setAlphaBlendEnabled(bool on) {
        BlendState b = blend();
        b.enabled = on;
        setBlend(b);
    }
    void setBlendFactors(BlendFactor src, BlendFactor dst) {
        BlendState b = blend();
        b.src = src;
        b.dst = dst;
        setBlend(b);
    }
    virtual void setCullMode(CullMode mode) = 0;
    virtual void setDepthTest(bool on) = 0;
    virtual void setDepthWrite(bool on) = 0;
    virtual void setColorWriteMask(unsigned mask) = 0;
    // Plane (a, b, c, d) keeps points where a*x + b*y + c*z + d >= 0, with x, y in pixels of the
    // current target (origin at its top-left corner, y down) and z the depth (0 near, 1 far).
    virtual void setClipPlane(int index, Vector4 plane) = 0;
    virtual void setClipPlaneEnabled(int index, bool on) = 0;
    virtual bool clipPlaneEnabled(int index) const = 0;
    // Draws and clears change only this rectangle of the current target; none: the whole target.
    // It stays set when the target changes, until set again. Copies and reads ignore it.
    virtual void setScissor(std::optional<PixelRect> rect) = 0;
    virtual std::optional<PixelRect> scissor() const = 0;

    // ---- Textures, samplers, stages ----
    virtual void setTexture(int stage, std::shared_ptr<Texture> texture) = 0;
    virtual void setSamplerState(int stage, const SamplerState& state) = 0;
    virtual const SamplerState& samplerState(int stage) const = 0;
    virtual void setTextureStage(int stage, const TextureStage& state) = 0;
    virtual const TextureStage& textureStage(int stage) const = 0;
    virtual void setTextureFactor(Color color) = 0;

    // ---- Geometry and drawing ----
    virtual void setVertexBuffer(std::shared_ptr<VertexBuffer> buffer) = 0;
    virtual void setIndexBuffer(std::shared_ptr<IndexBuffer> buffer) = 0;
    // Draws from the bound vertex buffer. Ranges outside the buffers draw nothing.
    virtual void drawPrimitive(PrimitiveType type, std::size_t startVertex, std::size_t primitiveCount) = 0;
    // Indices from `startIndex`, each offset by `baseVertex`.
    virtual void drawIndexedPrimitive(PrimitiveType type, std::size_t baseVertex, std::size_t startIndex,
                                      std::size_t primitiveCount) = 0;
    // Draws vertices handed over directly (small quads built each frame).
    virtual void drawPrimitiveUp(PrimitiveType type, VertexFormat format, std::span<const std::uint8_t> vertices,
                                 std::size_t primitiveCount) = 0;
    // Same, from any contiguous range of vertex structs (std::array, std::vector).
    template <typename Range>
    void drawPrimitiveUp(PrimitiveType type, VertexFormat format, const Range& vertices, std::size_t primitiveCount) {
        drawPrimitiveUp(type, format,
                        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(std::data(vertices)),
                                                      std::size(vertices) * sizeof(*std::data(vertices))),
                        primitiveCount);
    }

    // ---- Loss and reset ----
    void addListener(DeviceListener* listener);
    void removeListener(DeviceListener* listener);
    // Tells listeners that device objects are gone, then (after resizing the back buffer) that
    // they may be made again. Render targets and effects survive on this implementation, but
    // listeners rebuild what depends on the back-buffer size.
    virtual void resetBackBuffer(int width, int height);
    // Draws at another back-buffer size for the rest of a frame (an overlay at the window's own
    // resolution over a scene drawn scaled) without telling listeners, so nothing sized to the back
    // buffer is made again. The caller sets the size back before the next frame.
    bool resizeBackBufferForOverlay(int width, int height) { return resizeBackBuffer(width, height); }

protected:
    void notifyLost();
    void notifyReset();
    virtual bool resizeBackBuffer(int width, int height) = 0;
    void setError(std::string message) { lastError_ = std::move(message); }
    // Textures count themselves here through a ResidentShare.
    const std::shared_ptr<ResidentMemory>& residentTally() const { return resident_; }

    // Every draw, clear and copy calls this first.
    void stampDraw();

private:
    std::string lastError_;
    std::uint64_t lastDrawStamp_ = 0;
    std::shared_ptr<ResidentMemory> resident_ = std::make_shared<ResidentMemory>();
    std::vector<DeviceListener*> listeners_;
};

// Sets a scissor rectangle for a scope and puts the one before back at its end. Within a scissor
// already set it only narrows it: drawing confined to an area (one monitor of several) stays there.
class ScopedScissor {
public:
    ScopedScissor(Device& device, std::optional<PixelRect> rect) : device_(device), saved_(device.scissor()) {
        device_.setScissor(saved_ ? (rect ? intersection(*saved_, *rect) : *saved_) : rect);
    }
    ~ScopedScissor() { device_.setScissor(saved_); }
    ScopedScissor(const ScopedScissor&) = delete;
    ScopedScissor& operator=(const ScopedScissor&) = delete;

private:
    static PixelRect intersection(const PixelRect& a, const PixelRect& b) {
        const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
        const int right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
        return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
    }

    Device& device_;
    std::optional<PixelRect> saved_;
};

} // namespace corvanne::gfx
