#include "resources/FileLink.h"

namespace corvanne {
namespace {
// Embedded files without a library resource are told apart by a counter.
std::atomic<std::int64_t> g_unnamedFileCounter{0};
} // namespace

DS_FileLink3::DS_FileLink3(const DS_FileData& file) {
    if (file.resourceId != 0)
        key_ = {file.library, file.resourceId};
    else
        key_ = {file.name, ++g_unnamedFileCounter};
}

void DS_FileLink3::SetKey(const FileLinkKey& key) {
    if (key_ == key) return;
    key_ = key;
    Notify(nullptr);
}

void transferKey(Archive& ar, FileLinkKey& key) {
    ar.io("name", key.name);
    auto number = static_cast<std::uint64_t>(key.number);
    ar.io("number", number);
    key.number = static_cast<std::int64_t>(number);
}

void field(Archive& ar, std::string_view name, DS_FileLink3& link) {
    FileLinkKey key = link.Key();
    // A stored empty name leaves the link's default name in place, as every string does.
    ar.beginGroup(name);
    transferKey(ar, key);
    ar.endGroup();
    if (ar.reading()) link.SetKey(key);
}

} // namespace corvanne
