#pragma once
// A device that draws nothing and records every call with its arguments, so that drawing code
// can be tested without a GPU. Effects made by it record their calls into the same list. It
// checks arguments as the GL device does (DeviceChecks.h) and marks the calls it refuses.

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gfx/Device.h"
#include "gfx/Effect.h"

namespace corvanne::gfx {

// What a draw call drew with: the device state at the moment of the draw.
struct DrawState {
    BlendState blend;
    CullMode cull = CullMode::CounterClockwise;
    bool depthTest = true;
    bool depthWrite = true;
    unsigned colorWriteMask = ColorWriteAll;
    std::array<bool, kMaxClipPlanes> clipEnabled{};
    std::optional<PixelRect> scissor;
    std::array<TextureStage, kMaxTextureStages> stages{};
    std::array<SamplerState, kMaxTextureStages> samplers{};
    std::array<std::shared_ptr<Texture>, kMaxTextureStages> textures;
    Color textureFactor = 0xFFFFFFFF;
    Matrix4 world, view, projection;
    RenderTargetBinding target;
    const void* effect = nullptr; // the effect whose pass is active, if any
    int pass = -1;
};

struct RecordedCall {
    enum class Kind {
        CreateTexture,
        CreateVertexBuffer,
        CreateIndexBuffer,
        CreateEffect,
        SetRenderTarget,
        Clear,
        SetTransform,
        SetBlend,
        SetCullMode,
        SetDepthTest,
        SetDepthWrite,
        SetColorWriteMask,
        SetClipPlane,
        SetClipPlaneEnabled,
        SetTexture,
        SetSamplerState,
        SetTextureStage,
        SetTextureFactor,
        SetVertexBuffer,
        SetIndexBuffer,
        DrawPrimitive,
        DrawIndexedPrimitive,
        DrawPrimitiveUp,
        EffectSetTechnique,
        EffectSetParameter,
        EffectBegin,
        EffectBeginPass,
        EffectCommitChanges,
        EffectEndPass,
        EffectEnd,
        ResetBackBuffer,
        CopyTexture,
        SetScissor,
    };
    Kind kind;
    // The device refused the arguments: nothing was made, bound, drawn or changed.
    bool refused = false;
    int index = 0;                 // stage, clip plane, pass, transform kind (as int), width
    int index2 = 0;                // height
    bool flag = false;             // on/off states, depth of a render-target binding
    unsigned flags = 0;            // clear flags, colour write mask
    Color color = 0;               // clear colour, texture factor
    float depth = 0.0f;            // clear depth
    Matrix4 matrix;                // transforms, matrix parameters
    Vector4 vector;                // clip planes
    std::optional<PixelRect> rect; // scissor rectangle set
    BlendState blend;
    CullMode cull = CullMode::None;
    SamplerState sampler;
    TextureStage stage;
    TextureDesc textureDesc;
    std::shared_ptr<Texture> texture; // bound texture, render target, texture parameter
    std::shared_ptr<Texture> source;  // copy source
    const void* object = nullptr;     // the buffer or effect concerned
    PrimitiveType primitive = PrimitiveType::TriangleList;
    VertexFormat format = VertexFormat::PosTex;
    std::size_t start = 0, base = 0, count = 0; // draw ranges; count = primitives
    // Vertex bytes the draw read (indexed: the whole buffer; empty when refused).
    std::vector<std::uint8_t> vertices;
    std::vector<std::uint16_t> indices; // indices the draw read (empty when refused)
    std::string name;                   // effect class, technique or parameter name
    std::vector<float> floats;          // float parameters
    DrawState state;                    // draws and clears: the state they drew with

    // The recorded vertices seen as structs of the draw's format.
    template <typename Vertex> std::vector<Vertex> verticesAs() const {
        std::vector<Vertex> out(vertices.size() / sizeof(Vertex));
        if (!out.empty()) std::memcpy(out.data(), vertices.data(), out.size() * sizeof(Vertex));
        return out;
    }
};

const char* toString(RecordedCall::Kind kind);

class RecordingDevice final : public Device {
public:
    explicit RecordingDevice(int backBufferWidth = 64, int backBufferHeight = 64);
    ~RecordingDevice() override;

    const std::vector<RecordedCall>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    // Calls of one kind, in order.
    std::vector<const RecordedCall*> callsOf(RecordedCall::Kind kind) const;
    // Effects for class names without a registration: with this on, such an effect has one
    // technique of one pass and accepts any technique name (so that drawing code can be tested
    // before its GLSL exists); off (the default) they are not made, as on a real device.
    void setAcceptUnregisteredEffects(bool on) { acceptUnregistered_ = on; }

    std::shared_ptr<Texture> createTexture(const TextureDesc& desc) override;
    using Device::createTexture;
    std::shared_ptr<VertexBuffer> createVertexBuffer(VertexFormat format, std::size_t vertexCount) override;
    std::shared_ptr<IndexBuffer> createIndexBuffer(std::size_t indexCount) override;
    std::shared_ptr<Effect> createEffect(std::string_view className) override;

    int backBufferWidth() const override { return width_; }
    int backBufferHeight() const override { return height_; }
    RenderTargetBinding renderTarget() const override { return state_.target; }
    bool setRenderTarget(const RenderTargetBinding& target) override;
    void clear(unsigned flags, Color color, float depth = 1.0f) override;
    Image readPixels() override;
    bool copyTexture(const std::shared_ptr<Texture>& source, const std::shared_ptr<Texture>& target) override;

    void setTransform(TransformKind kind, const Matrix4& matrix) override;
    const Matrix4& transform(TransformKind kind) const override;
    void setBlend(const BlendState& blend) override;
    const BlendState& blend() const override { return state_.blend; }
    void setCullMode(CullMode mode) override;
    void setDepthTest(bool on) override;
    void setDepthWrite(bool on) override;
    void setColorWriteMask(unsigned mask) override;
    void setClipPlane(int index, Vector4 plane) override;
    void setClipPlaneEnabled(int index, bool on) override;
    bool clipPlaneEnabled(int index) const override;
    void setScissor(std::optional<PixelRect> rect) override;
    std::optional<PixelRect> scissor() const override { return state_.scissor; }
    void setTexture(int stage, std::shared_ptr<Texture> texture) override;
    void setSamplerState(int stage, const SamplerState& state) override;
    const SamplerState& samplerState(int stage) const override;
    void setTextureStage(int stage, const TextureStage& state) override;
    const TextureStage& textureStage(int stage) const override;
    void setTextureFactor(Color color) override;

    void setVertexBuffer(std::shared_ptr<VertexBuffer> buffer) override;
    void setIndexBuffer(std::shared_ptr<IndexBuffer> buffer) override;
    void drawPrimitive(PrimitiveType type, std::size_t startVertex, std::size_t primitiveCount) override;
    void drawIndexedPrimitive(PrimitiveType type, std::size_t baseVertex, std::size_t startIndex,
                              std::size_t primitiveCount) override;
    void drawPrimitiveUp(PrimitiveType type, VertexFormat format, std::span<const std::uint8_t> vertices,
                         std::size_t primitiveCount) override;
    using Device::drawPrimitiveUp;

    // The state the next draw would use.
    const DrawState& state() const { return state_; }

    // Used by the effects this device makes.
    RecordedCall& record(RecordedCall::Kind kind);
    void setActivePass(const void* effect, int pass) {
        state_.effect = effect;
        state_.pass = pass;
    }

protected:
    bool resizeBackBuffer(int width, int height) override;

private:
    std::vector<RecordedCall> calls_;
    int width_, height_;
    DrawState state_;
    std::shared_ptr<VertexBuffer> vertexBuffer_;
    std::shared_ptr<IndexBuffer> indexBuffer_;
    bool acceptUnregistered_ = false;
    std::shared_ptr<bool> alive_;
};

} // namespace corvanne::gfx
