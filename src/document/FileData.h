#pragma once
// Files carried inside a document.

#include <cstdint>
#include <vector>

#include "document/DsString.h"

namespace corvanne {

// One embedded file. Stored as: resource id, library, size, data, name.
struct DS_FileData {
    ds_string name;                 // source file name on the author's disk; empty for a library resource
    std::vector<std::uint8_t> data; // the content; empty when the file is not embedded
    std::int32_t resourceId = 0;    // resource number inside `library`; 0 when not a library resource
    ds_string library;              // e.g. "common_res.dll"; empty when not a library resource

    std::uint32_t size() const { return static_cast<std::uint32_t>(data.size()); }
    bool operator==(const DS_FileData&) const = default;
};

// A named blob (sound files, GUID-keyed resources). Stored as: size, data, name.
struct DS_Blob {
    ds_string name;
    std::vector<std::uint8_t> data;

    std::uint32_t size() const { return static_cast<std::uint32_t>(data.size()); }
    bool operator==(const DS_Blob&) const = default;
};

// Two signed 32-bit coordinates, stored x then y.
struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Point&) const = default;
};

} // namespace corvanne
