#pragma once
// File links: parameters that name a resource of the document by a key. The document's resource
// manager holds the files behind the keys and turns them into textures, effects and meshes.

#include <atomic>
#include <compare>
#include <cstdint>
#include <string_view>

#include "document/Archive.h"
#include "document/DsString.h"
#include "document/FileData.h"
#include "params/MediaParam.h"

namespace corvanne {

// (name, number): a picture path and its time stamp, a resource library and a resource id, or an
// embedded file's name and a counter. Ordered by name, then number.
struct FileLinkKey {
    ds_string name;
    std::int64_t number = 0;

    auto operator<=>(const FileLinkKey&) const = default;
    bool operator==(const FileLinkKey&) const = default;
};

class DS_FileLink3 : public MediaParam {
public:
    DS_FileLink3() = default;
    DS_FileLink3(std::int32_t resourceId, std::u16string_view library) : key_{ds_string(library), resourceId} {}
    explicit DS_FileLink3(const FileLinkKey& key) : key_(key) {}
    // A library resource keys by (library, id); any other file by (name, a fresh counter value).
    explicit DS_FileLink3(const DS_FileData& file);

    const FileLinkKey& Key() const { return key_; }
    // Notifies the link's controls when the key changes.
    void SetKey(const FileLinkKey& key);

private:
    FileLinkKey key_;
};

// Resolves to a texture set.
class DS_ImageFileLink : public DS_FileLink3 {
public:
    using DS_FileLink3::DS_FileLink3;
};
// Resolves to an effect.
class DS_HLSLEffectFile : public DS_FileLink3 {
public:
    using DS_FileLink3::DS_FileLink3;
};
// Resolves to a mesh.
class DS_MeshFile : public DS_FileLink3 {
public:
    using DS_FileLink3::DS_FileLink3;
};

// Stored as the key's name (wide string) and number (64-bit), with no record header.
void field(Archive& ar, std::string_view name, DS_FileLink3& link);
void transferKey(Archive& ar, FileLinkKey& key);

} // namespace corvanne
