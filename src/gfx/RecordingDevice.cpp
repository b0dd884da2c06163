/*
 * Implements a device that renders nothing. Each call appends a RecordedCall holding its arguments
 * and checks them with the shared DeviceChecks helpers. On success it updates a DrawState, which
 * draws and clears copy into their records. Textures, vertex buffers and index buffers are plain
 * memory vectors, so lock, update and contents work on memory that draws then copy from. Effects
 * report into the same call list through record and move the active pass with setActivePass; they
 * hold a weak pointer to the device's alive_ flag and go silent once the device is destroyed.
 * Refused calls are still recorded, with refused set.
 */
#include "gfx/RecordingDevice.h"

#include <algorithm>

#include "gfx/DeviceChecks.h"

namespace corvanne::gfx {
namespace {

using Kind = RecordedCall::Kind;

// Only a lockable texture that is not a render target gets a zero-filled pixel copy. For any other
// texture, lock returns an empty span and a successful update stores nothing.
class RecordingTexture final : public Texture {
public:
    // As on the GL device, only a lockable texture keeps its pixels.
    RecordingTexture(const TextureDesc& desc, std::shared_ptr<ResidentMemory> tally)
        : Texture(desc), share_(std::move(tally), desc) {
        if (desc.usage != TextureUsage::RenderTarget && desc.lockable) pixels_.assign(topBytes(), 0);
    }
    std::span<std::uint8_t> lock() override { return pixels_; }
    void unlock() override {}
    bool update(const Image& image) override {
        // An update is accepted only when the image matches the description exactly in width,
        // height, format and byte count, and never for a render target.
        if (desc_.usage == TextureUsage::RenderTarget || image.width != desc_.width || image.height != desc_.height ||
            image.format != desc_.format || image.pixels.size() != topBytes())
            return false;
        if (!pixels_.empty()) pixels_ = image.pixels;
        return true;
    }

private:
    std::size_t topBytes() const {
        // Bytes of the top level: a 4×4 RGBA8 texture gives 64.
        return std::size_t(desc_.width) * std::size_t(desc_.height) * std::size_t(bytesPerPixel(desc_.format));
    }

    ResidentShare share_;
    std::vector<std::uint8_t> pixels_;
};

class RecordingVertexBuffer final : public VertexBuffer {
public:
    RecordingVertexBuffer(VertexFormat format, std::size_t count)
        : VertexBuffer(format, count), bytes_(count * vertexStride(format), 0) {}
    std::span<std::uint8_t> lock() override { return bytes_; }
    void unlock() override {}
    bool update(std::size_t offset, std::span<const std::uint8_t> bytes) override {
        // The bounds check never adds offset and size, so it cannot overflow. With 96 bytes,
        // offset 90 and 8 new bytes, 8 > 6 and the update is refused. An offset equal to the size
        // with an empty span passes.
        if (offset > bytes_.size() || bytes.size() > bytes_.size() - offset) return false;
        std::copy(bytes.begin(), bytes.end(), bytes_.begin() + std::ptrdiff_t(offset));
        return true;
    }
    std::span<const std::uint8_t> contents() const override { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

class RecordingIndexBuffer final : public IndexBuffer {
public:
    explicit RecordingIndexBuffer(std::size_t count) : IndexBuffer(count), indices_(count, 0) {}
    std::span<std::uint16_t> lock() override { return indices_; }
    void unlock() override {}
    bool update(std::size_t first, std::span<const std::uint16_t> indices) override {
        // Same overflow-free check, counted in indices rather than bytes.
        if (first > indices_.size() || indices.size() > indices_.size() - first) return false;
        std::copy(indices.begin(), indices.end(), indices_.begin() + std::ptrdiff_t(first));
        return true;
    }
    std::span<const std::uint16_t> contents() const override { return indices_; }

private:
    std::vector<std::uint16_t> indices_;
};

// Effect whose techniques are only names with pass counts. It keeps the selected technique and
// whether begin is open, and turns everything else into records on the device.
class RecordingEffect final : public Effect {
public:
    // techniques must not be empty, because current_ starts as the first name; createEffect always
    // supplies at least one.
    RecordingEffect(RecordingDevice& device, std::weak_ptr<bool> alive,
                    std::vector<std::pair<std::string, int>> techniques, bool acceptAnyName)
        : device_(&device), alive_(std::move(alive)), techniques_(std::move(techniques)), acceptAnyName_(acceptAnyName),
          current_(techniques_.front().first) {}

    bool setTechnique(std::string_view name) override {
        bool known = acceptAnyName_;
        // The scan does not stop at a match, so with duplicate names the last one is selected.
        // With acceptAnyName_, an unknown name is accepted and becomes current_ while index_
        // stays, so begin keeps using the previous technique's pass count.
        for (std::size_t i = 0; i < techniques_.size(); ++i)
            if (techniques_[i].first == name) {
                index_ = i;
                known = true;
            }
        if (known) current_ = std::string(name);
        if (auto* c = record(Kind::EffectSetTechnique)) {
            c->name = std::string(name);
            // The record stores the requested name and whether it was accepted.
            c->flag = known;
        }
        return known;
    }
    std::string_view technique() const override { return current_; }

    void setFloat(std::string_view name, float value) override { setFloats(name, {&value, 1}); }
    void setFloatArray(std::string_view name, std::span<const float> values) override { setFloats(name, values); }
    // The four components are passed as a span of four floats starting at x.
    void setVector(std::string_view name, Vector4 value) override { setFloats(name, {&value.x, 4}); }
    void setMatrix(std::string_view name, const Matrix4& value) override {
        if (auto* c = record(Kind::EffectSetParameter)) {
            c->name = std::string(name);
            c->matrix = value;
            // A matrix parameter is recorded both as a Matrix4 and as its 16 floats.
            c->floats.assign(value.data(), value.data() + 16);
        }
    }
    void setTexture(std::string_view name, std::shared_ptr<Texture> texture) override {
        if (auto* c = record(Kind::EffectSetParameter)) {
            c->name = std::string(name);
            c->texture = std::move(texture);
        }
    }
    int begin() override {
        // The current technique's pass count is returned even when nothing is recorded, but begin
        // is marked open only when the call is recorded.
        const int passes = techniques_[index_].second;
        if (auto* c = record(Kind::EffectBegin)) {
            c->count = std::size_t(passes);
            inBegin_ = true;
        }
        return passes;
    }
    // As on the GL device, a pass is entered only between begin() and end(), and only if the
    // technique has it.
    void beginPass(int pass) override {
        if (auto* c = record(Kind::EffectBeginPass)) {
            c->index = pass;
            // Refused outside begin/end or for a pass the technique lacks: with two passes,
            // beginPass(2) is refused and the device's active pass is left unchanged.
            c->refused = !inBegin_ || !isPassIndex(pass, std::size_t(techniques_[index_].second));
            if (!c->refused) device_->setActivePass(this, pass);
        }
    }
    void commitChanges() override { record(Kind::EffectCommitChanges); }
    void endPass() override {
        // Clears the device's active pass without checking that a pass was entered.
        if (record(Kind::EffectEndPass)) device_->setActivePass(nullptr, -1);
    }
    void end() override {
        if (auto* c = record(Kind::EffectEnd)) {
            // An end without an open begin is recorded as refused and leaves the device state and
            // inBegin_ alone.
            c->refused = !inBegin_;
            if (c->refused) return;
            device_->setActivePass(nullptr, -1);
            inBegin_ = false;
        }
    }

private:
    RecordedCall* record(Kind kind) {
        // Returns null once the device's alive_ flag has expired, so every caller skips its work
        // after the device is destroyed.
        if (alive_.expired()) return nullptr;
        RecordedCall& c = device_->record(kind);
        c.object = this;
        // Each record names this effect as its object. Except for technique changes, it also
        // carries the current technique's name, which the parameter setters then overwrite with
        // the parameter name.
        if (kind != Kind::EffectSetTechnique) c.name = current_;
        return &c;
    }
    void setFloats(std::string_view name, std::span<const float> values) {
        if (auto* c = record(Kind::EffectSetParameter)) {
            c->name = std::string(name);
            c->floats.assign(values.begin(), values.end());
        }
    }

    RecordingDevice* device_;
    std::weak_ptr<bool> alive_;
    std::vector<std::pair<std::string, int>> techniques_;
    bool acceptAnyName_;
    // Index into techniques_ whose pass count begin and beginPass use.
    std::size_t index_ = 0;
    std::string current_;
    bool inBegin_ = false;
};

} // namespace

const char* toString(RecordedCall::Kind kind) {
    switch (kind) {
    case Kind::CreateTexture: return "CreateTexture";
    case Kind::CreateVertexBuffer: return "CreateVertexBuffer";
    case Kind::CreateIndexBuffer: return "CreateIndexBuffer";
    case Kind::CreateEffect: return "CreateEffect";
    case Kind::SetRenderTarget: return "SetRenderTarget";
    case Kind::Clear: return "Clear";
    case Kind::SetTransform: return "SetTransform";
    case Kind::SetBlend: return "SetBlend";
    case Kind::SetCullMode: return "SetCullMode";
    case Kind::SetDepthTest: return "SetDepthTest";
    case Kind::SetDepthWrite: return "SetDepthWrite";
    case Kind::SetColorWriteMask: return "SetColorWriteMask";
    case Kind::SetClipPlane: return "SetClipPlane";
    case Kind::SetClipPlaneEnabled: return "SetClipPlaneEnabled";
    case Kind::SetTexture: return "SetTexture";
    case Kind::SetSamplerState: return "SetSamplerState";
    case Kind::SetTextureStage: return "SetTextureStage";
    case Kind::SetTextureFactor: return "SetTextureFactor";
    case Kind::SetVertexBuffer: return "SetVertexBuffer";
    case Kind::SetIndexBuffer: return "SetIndexBuffer";
    case Kind::DrawPrimitive: return "DrawPrimitive";
    case Kind::DrawIndexedPrimitive: return "DrawIndexedPrimitive";
    case Kind::DrawPrimitiveUp: return "DrawPrimitiveUp";
    case Kind::EffectSetTechnique: return "EffectSetTechnique";
    case Kind::EffectSetParameter: return "EffectSetParameter";
    case Kind::EffectBegin: return "EffectBegin";
    case Kind::EffectBeginPass: return "EffectBeginPass";
    case Kind::EffectCommitChanges: return "EffectCommitChanges";
    case Kind::EffectEndPass: return "EffectEndPass";
    case Kind::EffectEnd: return "EffectEnd";
    case Kind::ResetBackBuffer: return "ResetBackBuffer";
    case Kind::CopyTexture: return "CopyTexture";
    case Kind::SetScissor: return "SetScissor";
    }
    // Values outside the listed kinds give "?".
    return "?";
}

RecordingDevice::RecordingDevice(int width, int height)
    : width_(width), height_(height), alive_(std::make_shared<bool>(true)) {
    // Every texture stage starts from defaultTextureStage for its index.
    for (int i = 0; i < kMaxTextureStages; ++i) state_.stages[std::size_t(i)] = defaultTextureStage(i);
}

// Destroying alive_ here expires the effects' weak pointers, after which their calls record
// nothing.
RecordingDevice::~RecordingDevice() = default;

RecordedCall& RecordingDevice::record(RecordedCall::Kind kind) {
    // The returned reference points into calls_ and is valid only until the next record or
    // clearCalls, since emplace_back may reallocate, so callers fill in the fields first.
    RecordedCall& c = calls_.emplace_back();
    c.kind = kind;
    return c;
}

std::vector<const RecordedCall*> RecordingDevice::callsOf(RecordedCall::Kind kind) const {
    std::vector<const RecordedCall*> out;
    // The returned pointers go stale the same way after later records or clearCalls.
    for (const auto& c : calls_)
        if (c.kind == kind) out.push_back(&c);
    return out;
}

std::shared_ptr<Texture> RecordingDevice::createTexture(const TextureDesc& desc) {
    auto& c = record(Kind::CreateTexture);
    // The description is recorded before the check, so a refused creation still shows what was
    // asked. On refusal the error is set and null is returned.
    c.textureDesc = desc;
    if (std::string error = textureDescError(desc); !error.empty()) {
        c.refused = true;
        setError(std::move(error));
        return nullptr;
    }
    auto texture = std::make_shared<RecordingTexture>(desc, residentTally());
    c.texture = texture;
    return texture;
}

std::shared_ptr<VertexBuffer> RecordingDevice::createVertexBuffer(VertexFormat format, std::size_t count) {
    auto& c = record(Kind::CreateVertexBuffer);
    c.format = format;
    c.count = count;
    if (std::string error = vertexBufferError(format, count); !error.empty()) {
        c.refused = true;
        setError(std::move(error));
        return nullptr;
    }
    auto buffer = std::make_shared<RecordingVertexBuffer>(format, count);
    c.object = buffer.get();
    return buffer;
}

std::shared_ptr<IndexBuffer> RecordingDevice::createIndexBuffer(std::size_t count) {
    auto& c = record(Kind::CreateIndexBuffer);
    c.count = count;
    if (std::string error = indexBufferError(count); !error.empty()) {
        c.refused = true;
        setError(std::move(error));
        return nullptr;
    }
    auto buffer = std::make_shared<RecordingIndexBuffer>(count);
    c.object = buffer.get();
    return buffer;
}

std::shared_ptr<Effect> RecordingDevice::createEffect(std::string_view className) {
    auto& c = record(Kind::CreateEffect);
    c.name = std::string(className);
    std::vector<std::pair<std::string, int>> techniques;
    // A registered class is built from its factory's source, which must pass effectSourceError.
    // Each technique keeps only its name and pass count.
    if (const EffectFactory* factory = EffectRegistry::instance().find(className)) {
        const EffectSource source = (*factory)();
        if (std::string error = effectSourceError(source); !error.empty()) {
            c.refused = true;
            setError("effect \"" + std::string(className) + "\": " + error);
            return nullptr;
        }
        for (const auto& t : source.techniques) techniques.emplace_back(t.name, int(t.passes.size()));
    } else if (!acceptUnregistered_) {
        c.refused = true;
        setError("no effect registered as \"" + std::string(className) + "\"");
        return nullptr;
    }
    // An empty list becomes one unnamed technique of one pass that accepts any name; this is the
    // case for an accepted unregistered class.
    const bool any = techniques.empty();
    if (any) techniques.emplace_back("", 1);
    auto effect = std::make_shared<RecordingEffect>(*this, alive_, std::move(techniques), any);
    // calls_.back() is still the CreateEffect record, since nothing was recorded after it.
    calls_.back().object = effect.get();
    return effect;
}

bool RecordingDevice::setRenderTarget(const RenderTargetBinding& target) {
    auto& c = record(Kind::SetRenderTarget);
    c.texture = target.color;
    c.flag = target.depth;
    // The binding is recorded even when refused. The state changes only when renderTargetError
    // finds nothing.
    if (std::string error = renderTargetError(target.color.get()); !error.empty()) {
        c.refused = true;
        setError(std::move(error));
        return false;
    }
    state_.target = target;
    return true;
}

void RecordingDevice::clear(unsigned flags, Color color, float depth) {
    stampDraw();
    auto& c = record(Kind::Clear);
    c.flags = flags;
    c.color = color;
    c.depth = depth;
    // A clear keeps a copy of the whole state, so the target, masks and scissor it applied under
    // can be checked.
    c.state = state_;
}

Image RecordingDevice::readPixels() {
    Image image;
    const auto& color = state_.target.color;
    // Nothing is drawn, so the image is zero-filled and sized from the bound colour target, or
    // else the back buffer. At 4 bytes per pixel, 64×64 gives 16384 bytes. The read is not
    // recorded.
    image.width = color ? color->width() : width_;
    image.height = color ? color->height() : height_;
    image.pixels.assign(std::size_t(image.width) * std::size_t(image.height) * 4, 0);
    return image;
}

bool RecordingDevice::copyTexture(const std::shared_ptr<Texture>& source, const std::shared_ptr<Texture>& target) {
    stampDraw();
    auto& c = record(Kind::CopyTexture);
    c.source = source;
    c.texture = target;
    // No texels move. The call only checks the pair and records it.
    if (std::string error = copyTextureError(source.get(), target.get()); !error.empty()) {
        c.refused = true;
        setError(std::move(error));
        return false;
    }
    return true;
}

void RecordingDevice::setTransform(TransformKind kind, const Matrix4& matrix) {
    auto& c = record(Kind::SetTransform);
    // The transform kind is stored as its integer value.
    c.index = int(kind);
    c.matrix = matrix;
    (kind == TransformKind::World  ? state_.world
     : kind == TransformKind::View ? state_.view
                                   : state_.projection) = matrix;
}
const Matrix4& RecordingDevice::transform(TransformKind kind) const {
    return kind == TransformKind::World ? state_.world : kind == TransformKind::View ? state_.view : state_.projection;
}
void RecordingDevice::setBlend(const BlendState& blend) {
    record(Kind::SetBlend).blend = blend;
    state_.blend = blend;
}
void RecordingDevice::setCullMode(CullMode mode) {
    record(Kind::SetCullMode).cull = mode;
    state_.cull = mode;
}
void RecordingDevice::setDepthTest(bool on) {
    record(Kind::SetDepthTest).flag = on;
    state_.depthTest = on;
}
void RecordingDevice::setDepthWrite(bool on) {
    record(Kind::SetDepthWrite).flag = on;
    state_.depthWrite = on;
}
void RecordingDevice::setColorWriteMask(unsigned mask) {
    // The record keeps the raw mask, but the state keeps only the bits inside ColorWriteAll.
    record(Kind::SetColorWriteMask).flags = mask;
    state_.colorWriteMask = mask & ColorWriteAll;
}
void RecordingDevice::setClipPlane(int index, Vector4 plane) {
    auto& c = record(Kind::SetClipPlane);
    c.index = index;
    c.vector = plane;
    // The plane is only recorded. The state keeps no plane equations, only which planes are
    // enabled.
    c.refused = !isClipPlane(index);
}
void RecordingDevice::setClipPlaneEnabled(int index, bool on) {
    auto& c = record(Kind::SetClipPlaneEnabled);
    c.index = index;
    c.flag = on;
    c.refused = !isClipPlane(index);
    // The index is checked before it addresses clipEnabled.
    if (!c.refused) state_.clipEnabled[std::size_t(index)] = on;
}
bool RecordingDevice::clipPlaneEnabled(int index) const {
    // An out-of-range index reads as disabled.
    return isClipPlane(index) && state_.clipEnabled[std::size_t(index)];
}
void RecordingDevice::setScissor(std::optional<PixelRect> rect) {
    auto& c = record(Kind::SetScissor);
    c.rect = rect;
    state_.scissor = rect;
}
void RecordingDevice::setTexture(int stage, std::shared_ptr<Texture> texture) {
    auto& c = record(Kind::SetTexture);
    c.index = stage;
    c.texture = texture;
    c.refused = !isTextureStage(stage);
    // A refused stage leaves the bound texture as it was.
    if (!c.refused) state_.textures[std::size_t(stage)] = std::move(texture);
}
void RecordingDevice::setSamplerState(int stage, const SamplerState& state) {
    auto& c = record(Kind::SetSamplerState);
    c.index = stage;
    c.sampler = state;
    c.refused = !isTextureStage(stage);
    if (!c.refused) state_.samplers[std::size_t(stage)] = state;
}
const SamplerState& RecordingDevice::samplerState(int stage) const {
    // Getters pass the stage through clampTextureStage instead of refusing it.
    return state_.samplers[std::size_t(clampTextureStage(stage))];
}
void RecordingDevice::setTextureStage(int stage, const TextureStage& state) {
    auto& c = record(Kind::SetTextureStage);
    c.index = stage;
    c.stage = state;
    c.refused = !isTextureStage(stage);
    if (!c.refused) state_.stages[std::size_t(stage)] = state;
}
const TextureStage& RecordingDevice::textureStage(int stage) const {
    return state_.stages[std::size_t(clampTextureStage(stage))];
}
void RecordingDevice::setTextureFactor(Color color) {
    record(Kind::SetTextureFactor).color = color;
    state_.textureFactor = color;
}

void RecordingDevice::setVertexBuffer(std::shared_ptr<VertexBuffer> buffer) {
    // Buffer bindings are never marked refused, and a null buffer is recorded with a null object.
    record(Kind::SetVertexBuffer).object = buffer.get();
    vertexBuffer_ = std::move(buffer);
}
void RecordingDevice::setIndexBuffer(std::shared_ptr<IndexBuffer> buffer) {
    record(Kind::SetIndexBuffer).object = buffer.get();
    indexBuffer_ = std::move(buffer);
}

void RecordingDevice::drawPrimitive(PrimitiveType type, std::size_t startVertex, std::size_t primitiveCount) {
    stampDraw();
    auto& c = record(Kind::DrawPrimitive);
    // The state is copied before the range check, so refused draws still show what they would have
    // drawn with.
    c.state = state_;
    c.primitive = type;
    c.start = startVertex;
    c.count = primitiveCount;
    if (vertexBuffer_) {
        c.object = vertexBuffer_.get();
        c.format = vertexBuffer_->format();
    }
    // drawPrimitiveRange gives the first vertex and the vertex count the draw reads, and only
    // those bytes are kept. With a stride of 20, first 3 and count 6, bytes 60 to 179 are copied.
    const auto range = drawPrimitiveRange(vertexBuffer_.get(), type, startVertex, primitiveCount);
    c.refused = !range;
    if (!range) return;
    const std::size_t stride = vertexStride(c.format);
    const auto read = vertexBuffer_->contents().subspan(range->first * stride, range->count * stride);
    c.vertices.assign(read.begin(), read.end());
}

void RecordingDevice::drawIndexedPrimitive(PrimitiveType type, std::size_t baseVertex, std::size_t startIndex,
                                           std::size_t primitiveCount) {
    stampDraw();
    auto& c = record(Kind::DrawIndexedPrimitive);
    c.state = state_;
    c.primitive = type;
    c.base = baseVertex;
    c.start = startIndex;
    c.count = primitiveCount;
    if (vertexBuffer_) c.format = vertexBuffer_->format();
    const auto range =
        drawIndexedRange(vertexBuffer_.get(), indexBuffer_.get(), type, baseVertex, startIndex, primitiveCount);
    c.refused = !range;
    if (!range) return;
    // Indexed draws keep the whole vertex buffer, but only the range of indices the draw reads.
    const auto vertices = vertexBuffer_->contents();
    c.vertices.assign(vertices.begin(), vertices.end());
    const auto read = indexBuffer_->contents().subspan(range->first, range->count);
    c.indices.assign(read.begin(), read.end());
}

void RecordingDevice::drawPrimitiveUp(PrimitiveType type, VertexFormat format, std::span<const std::uint8_t> vertices,
                                      std::size_t primitiveCount) {
    stampDraw();
    auto& c = record(Kind::DrawPrimitiveUp);
    c.state = state_;
    c.primitive = type;
    c.format = format;
    c.count = primitiveCount;
    c.refused = !drawPrimitiveUpRange(type, format, vertices.size(), primitiveCount);
    // All of the caller's bytes are kept, not only those the primitives use.
    if (!c.refused) c.vertices.assign(vertices.begin(), vertices.end());
}

bool RecordingDevice::resizeBackBuffer(int width, int height) {
    auto& c = record(Kind::ResetBackBuffer);
    // Width and height go into index and index2. A refused size leaves the back buffer as it was.
    c.index = width;
    c.index2 = height;
    c.refused = !isBackBufferSize(width, height);
    if (c.refused) return false;
    width_ = width;
    height_ = height;
    return true;
}

} // namespace corvanne::gfx
