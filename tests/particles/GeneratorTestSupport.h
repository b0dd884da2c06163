#pragma once
// Helpers the particle generator tests share: writing the generator levels of a stored record, reading
// and writing back records, and running a generator on a recording device. The render tests' helpers
// are in RenderTestSupport.h.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/Archive.h"
#include "document/Stream.h"
#include "gfx/RecordingDevice.h"
#include "objects/ObjectContext.h"
#include "params/Vector3.h"
#include "particles/ParticlesObj.h"
#include "support/DocumentBuilders.h"

namespace corvanne::testing {

// The fields of the textured generator and generator levels every generator record ends with.
struct GeneratorLevels {
    std::vector<std::pair<std::u16string, std::uint64_t>> textures{}; // (file, number) links
    std::u16string effect{};
    std::uint64_t effectNumber = 0;
    std::int32_t colour1 = 0x00FFCC99;
    std::uint32_t transparency1 = 0;
    std::int32_t colour2 = 0x00FFFFFF;
    std::uint32_t transparency2 = 0;
    std::uint32_t blendMode = 0, flipVertical = 0, flipHorizontal = 0;
    std::uint32_t textureSource = 0;
    std::vector<Vec3> sources{};
    std::array<std::uint32_t, 5> trail{20, 30, 0, 0, 0}; // lifetime, rate, size ratio, speed, enabled
    std::u16string name{};
};

// DS_TexParticleGenerator and DS_ParticleGenerator at version 3, then the object level.
inline void writeGeneratorLevels(DS_IOF_W& w, const GeneratorLevels& levels) {
    writeLevelHeader(w, u"DS_TexParticleGenerator", 3);
    w.Write(static_cast<std::int32_t>(levels.textures.size()));
    for (const auto& [file, number] : levels.textures) {
        w.Write(ds_string(file));
        w.Write(number);
    }
    w.Write(ds_string(levels.effect));
    w.Write(levels.effectNumber);
    w.Write(levels.colour1);
    w.Write(levels.transparency1);
    w.Write(levels.colour2);
    w.Write(levels.transparency2);
    for (std::uint32_t v : {levels.blendMode, levels.flipVertical, levels.flipHorizontal}) w.Write(v);
    w.Write(levels.textureSource);
    writeLevelHeader(w, u"DS_ParticleGenerator", 3);
    w.Write(static_cast<std::int32_t>(levels.sources.size()));
    for (const Vec3& s : levels.sources)
        for (float f : {s.x, s.y, s.z}) w.Write(f);
    for (std::uint32_t v : levels.trail) w.Write(v);
    writeObjectLevel(w, levels.name);
}

// The record `bytes` read as a `T` stored at `version`; `left` receives the bytes it did not read.
template <class T> T readRecord(const std::vector<std::uint8_t>& bytes, int version, std::size_t* left = nullptr) {
    ResourceBuffer buffer(bytes);
    DS_IOF_R stream(buffer);
    BinaryArchive ar(stream);
    T item;
    item.transfer(ar, version);
    if (left) *left = buffer.remaining();
    return item;
}

// The same at the class's current version.
template <class T> T readRecord(const std::vector<std::uint8_t>& bytes, std::size_t* left = nullptr) {
    return readRecord<T>(bytes, T::kVersion, left);
}

// The bytes `item` writes at `version`, by default its class's current one.
template <class T> std::vector<std::uint8_t> writeRecord(T& item, int version = T::kVersion) {
    std::vector<std::uint8_t> bytes;
    DS_IOF_W out(bytes);
    BinaryArchive writer(out);
    item.transfer(writer, version);
    return bytes;
}

// Every vertex `buffer` holds.
inline std::vector<PCT> bufferVertices(const gfx::VertexBuffer& buffer) {
    const auto bytes = buffer.contents();
    std::vector<PCT> out(bytes.size() / sizeof(PCT));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(PCT));
    return out;
}

// The vertices of a batch's particles, four a particle.
inline std::vector<PCT> batchVertices(const ParticleBatch& batch) {
    std::vector<PCT> out(4 * batch.count);
    if (batch.count > 0) std::memcpy(out.data(), batch.vertices->contents().data(), out.size() * sizeof(PCT));
    return out;
}

// A runtime copy of `description` on a recording device, in a picture of the given size, with its
// generator.
template <class T> struct GeneratorRun {
    gfx::RecordingDevice device;
    std::unique_ptr<DS_ABObj> object;
    DS_ParticlesObj* runtime = nullptr;
    T* generator = nullptr;

    explicit GeneratorRun(const T& description, int pictureWidth = 0, int pictureHeight = 0) {
        object = description.CreateRuntimeObject(ObjectContext{&device, nullptr, nullptr, pictureWidth, pictureHeight});
        runtime = static_cast<DS_ParticlesObj*>(object.get());
        generator = static_cast<T*>(&runtime->Generator());
    }
    std::vector<PCT> vertices(std::size_t batch) const { return batchVertices(runtime->Batches().at(batch)); }
};

} // namespace corvanne::testing
