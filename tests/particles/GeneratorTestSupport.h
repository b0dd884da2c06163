#pragma once
// Helpers the particle generator tests share: reading and writing back stored records, and running a
// generator on a recording device.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "document/Archive.h"
#include "document/Stream.h"
#include "gfx/RecordingDevice.h"
#include "objects/ObjectContext.h"
#include "particles/ParticlesObj.h"

namespace corvanne::testing {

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
