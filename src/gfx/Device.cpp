/*
 * Implements Device's shared, non-virtual parts: texture memory accounting, texture and mesh
 * creation, draw stamping, listener notification around back-buffer resizes, and the process-wide
 * EffectRegistry. The creation methods check their input before calling the backend's virtual
 * createTexture, createVertexBuffer and createIndexBuffer, and report failure as null or empty
 * results with a reason in lastError. ResidentShare adds a texture's bytes to the device's shared
 * tally when made and subtracts the same amounts when destroyed.
 */
#include "gfx/Device.h"

#include <algorithm>
#include <cstring>

#include "gfx/Effect.h"
#include "gfx/codecs/MeshData.h"

namespace corvanne::gfx {

ResidentShare::ResidentShare(std::shared_ptr<ResidentMemory> tally, const TextureDesc& desc)
    : tally_(std::move(tally)) {
    const std::size_t pixel = std::size_t(bytesPerPixel(desc.format));
    const std::size_t top = std::size_t(std::max(desc.width, 0)) * std::size_t(std::max(desc.height, 0));
    if (desc.usage == TextureUsage::RenderTarget) {
        // A 256x256 target counts 256 * 256 * 8 = 524288 bytes.
        own_.renderTargets = top * 4 + top * 4; // colour and a 24-bit depth kept in 32
    } else {
        int fullChain = 1;
        // Counts levels down to 1 on the longer side: 64 gives 64, 32, 16, 8, 4, 2, 1, which is 7.
        for (int size = std::max(desc.width, desc.height); size > 1; size /= 2) ++fullChain;
        // mipLevels of 0 or less takes the whole chain; larger requests are capped at it.
        const int levels = desc.mipLevels <= 0 ? fullChain : std::min(desc.mipLevels, fullChain);
        int w = desc.width, h = desc.height;
        // Both sides halve each level but never drop below 1. A 4x4 RGBA8 full chain counts 64 +
        // 16 + 4 = 84 bytes.
        for (int level = 0; level < levels; ++level) {
            own_.textures += std::size_t(w) * std::size_t(h) * pixel;
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
        }
        // Only lockable textures keep a CPU copy, and only of the top level.
        if (desc.lockable) own_.cpuCopies = top * pixel;
    }
    // The destructor subtracts exactly these own_ amounts, so the tally returns to its earlier
    // value.
    tally_->textures += own_.textures;
    tally_->renderTargets += own_.renderTargets;
    tally_->cpuCopies += own_.cpuCopies;
}

ResidentShare::~ResidentShare() {
    // A default-constructed share has no tally and counted nothing.
    if (!tally_) return;
    tally_->textures -= own_.textures;
    tally_->renderTargets -= own_.renderTargets;
    tally_->cpuCopies -= own_.cpuCopies;
}

void Device::stampDraw() { ++lastDrawStamp_; }

std::shared_ptr<Texture> Device::createTexture(const Image& image, TextureUsage usage, int mipLevels, bool lockable) {
    if (image.empty()) {
        setError("texture from an empty image");
        return nullptr;
    }
    // Width times height times bytes per pixel, with no row padding; any other size is refused.
    const std::size_t expected =
        std::size_t(image.width) * std::size_t(image.height) * std::size_t(bytesPerPixel(image.format));
    if (image.pixels.size() != expected) {
        setError("image holds " + std::to_string(image.pixels.size()) + " bytes, expected " + std::to_string(expected));
        return nullptr;
    }
    // Images fill only Managed or Dynamic textures; render targets come from createRenderTarget.
    if (usage == TextureUsage::RenderTarget) {
        setError("a render target is not made from an image");
        return nullptr;
    }
    auto texture = createTexture(TextureDesc{image.width, image.height, image.format, usage, mipLevels, lockable});
    // A null texture from the backend is returned as is, with the backend's error. A failed upload
    // drops the new texture.
    if (texture && !texture->update(image)) {
        setError("texture upload failed");
        return nullptr;
    }
    return texture;
}

MeshBuffers Device::createMesh(const MeshData& mesh) {
    MeshBuffers out;
    // A triangle list needs the index count to be a multiple of 3.
    if (mesh.empty() || mesh.indices.size() % 3 != 0) {
        setError("mesh without whole triangles");
        return out;
    }
    const auto vertexCount = mesh.vertices.size();
    // 16-bit indices reach 0 to 65535, so at most 65536 vertices.
    if (vertexCount > 65536) {
        setError("mesh has more vertices than 16-bit indices reach");
        return out;
    }
    // Every index is checked before any buffer is made, so a bad mesh allocates nothing.
    for (std::uint16_t index : mesh.indices)
        if (index >= vertexCount) {
            setError("mesh index " + std::to_string(index) + " beyond " + std::to_string(vertexCount) + " vertices");
            return out;
        }
    auto vertices = createVertexBuffer(VertexFormat::PosNormalTex, vertexCount);
    auto indices = createIndexBuffer(mesh.indices.size());
    if (!vertices || !indices) return out;
    // Vertices are copied as raw bytes, which needs the mesh's vertex type to match
    // VertexPosNormalTex in size.
    static_assert(sizeof(mesh.vertices[0]) == sizeof(VertexPosNormalTex));
    vertices->update(
        0, {reinterpret_cast<const std::uint8_t*>(mesh.vertices.data()), vertexCount * sizeof(VertexPosNormalTex)});
    indices->update(0, mesh.indices);
    out.vertices = std::move(vertices);
    out.indices = std::move(indices);
    out.vertexCount = vertexCount;
    out.faceCount = mesh.faceCount();
    out.sphereCentre = {mesh.sphereCentre[0], mesh.sphereCentre[1], mesh.sphereCentre[2]};
    out.sphereRadius = mesh.sphereRadius;
    return out;
}

void Device::addListener(DeviceListener* listener) {
    // Null and repeated listeners are ignored, so each is told once.
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void Device::removeListener(DeviceListener* listener) { std::erase(listeners_, listener); }

void Device::notifyLost() {
    // A copy, so that listeners may remove themselves while being told.
    const auto listeners = listeners_;
    for (auto* l : listeners) l->onDeviceLost();
}

void Device::notifyReset() {
    const auto listeners = listeners_;
    for (auto* l : listeners) l->onDeviceReset();
}

void Device::resetBackBuffer(int width, int height) {
    notifyLost();
    // Listeners hear reset even when the resize fails; the failure only sets lastError.
    if (!resizeBackBuffer(width, height))
        setError("back buffer of " + std::to_string(width) + "x" + std::to_string(height) + " not made");
    notifyReset();
}

EffectRegistry& EffectRegistry::instance() {
    // A function-local static is built on first use, so registrars running during static
    // initialisation of other files find it ready.
    static EffectRegistry registry;
    return registry;
}

void EffectRegistry::add(std::string name, EffectFactory factory) { factories_[std::move(name)] = std::move(factory); }

const EffectFactory* EffectRegistry::find(std::string_view name) const {
    // Null when no factory has that name.
    auto it = factories_.find(name);
    return it == factories_.end() ? nullptr : &it->second;
}

} // namespace corvanne::gfx
