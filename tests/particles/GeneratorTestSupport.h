#pragma once
// Helpers the particle generator tests share: reading and writing back stored records.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "document/Archive.h"
#include "document/Stream.h"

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

} // namespace corvanne::testing
