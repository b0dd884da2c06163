#pragma once
// Framed records and the class registries.
//
// A record stores each class level as a header (class name, version) followed by that level's fields,
// the most derived level first and then each base level in turn. Only the outermost name is looked
// up; a base level's stored name is read and ignored, and its version goes to that level's reader.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/Archive.h"
#include "document/DsString.h"
#include "document/LoadError.h"

namespace corvanne {

// Shared, reference-counted ownership of document items.
template <class T> using DS_SafePtr = std::shared_ptr<T>;

// The base of every framed document item.
class DS_IOF_Item {
public:
    virtual ~DS_IOF_Item() = default;
    // The stored class name and the version this build writes, of the most derived level.
    virtual std::string_view className() const = 0;
    virtual std::int32_t classVersion() const = 0;
    // Visits this level's fields for `version`, then its base levels.
    virtual void transfer(Archive& ar, int version) = 0;
};

// Declares a class level's stored name and the version written. Use inside the class body.
#define CORVANNE_RECORD(Name, Version)                                                                                 \
    static constexpr std::string_view kClassName = #Name;                                                              \
    static constexpr std::int32_t kVersion = Version;                                                                  \
    std::string_view className() const override { return kClassName; }                                                 \
    std::int32_t classVersion() const override { return kVersion; }

// Visits the base level `Base` of `self`: header, then Base's own transfer.
template <class Base, class Self> void transferBase(Archive& ar, Self& self) {
    RecordHeader header{toUtf16(Base::kClassName), Base::kVersion, {}};
    ar.beginRecord("base", header);
    self.Base::transfer(ar, header.version);
    ar.endRecord();
}

// A record held as a member (a layer's camera, an object's time line): framed, but its class is fixed,
// so the stored name is not looked up.
template <class Item> void transferMember(Archive& ar, std::string_view name, Item& item) {
    RecordHeader header{toUtf16(Item::kClassName), Item::kVersion, {}};
    ar.beginRecord(name, header);
    item.Item::transfer(ar, header.version);
    ar.endRecord();
}

// Maps stored class names, compared exactly, to factories of one item type.
template <class Item> class ClassRegistry {
public:
    struct Entry {
        std::function<std::unique_ptr<Item>()> create;
        std::int32_t currentVersion = 0;
    };

    // Registering a name again replaces the earlier entry.
    void add(const ds_string& name, Entry entry) { entries_[name] = std::move(entry); }
    const Entry* find(const ds_string& name) const {
        auto it = entries_.find(name);
        return it == entries_.end() ? nullptr : &it->second;
    }
    std::vector<ds_string> names() const {
        std::vector<ds_string> out;
        for (const auto& [name, entry] : entries_) out.push_back(name);
        return out;
    }

private:
    std::map<ds_string, Entry> entries_;
};

// Registers `T` under its class name in `registry` during static initialisation.
template <class Item, class T> struct ClassRegistrar {
    explicit ClassRegistrar(ClassRegistry<Item>& registry) {
        registry.add(toUtf16(T::kClassName), {[] { return std::make_unique<T>(); }, T::kVersion});
    }
};

// Reads a record whose class is chosen by its stored name in `registry`, or writes `item`.
// An unknown name ends the load: records carry no length, so nothing after it could be read.
template <class Item> void transferRecord(Archive& ar, std::string_view name, DS_SafePtr<Item>& item,
                                          const ClassRegistry<Item>& registry, std::string_view registryName) {
    RecordHeader header;
    if (!ar.reading()) header = {toUtf16(item->className()), item->classVersion(), {}};
    header.defaultVersion = [&registry](const ds_string& className) {
        const auto* entry = registry.find(className);
        return entry ? entry->currentVersion : 0;
    };
    const std::size_t start = ar.byteOffset();
    ar.beginRecord(name, header);
    if (ar.reading()) {
        const auto* entry = registry.find(header.className);
        if (!entry) {
            ar.endRecord(); // so the message points at the record, not inside it
            ar.fail("Unknown " + std::string(registryName) + " class \"" + toUtf8(header.className) + "\"", start);
        }
        item = entry->create();
    }
    item->transfer(ar, header.version);
    ar.endRecord();
}

// A counted list of registry-created records.
template <class Item> void transferRecordList(Archive& ar, std::string_view name, std::vector<DS_SafePtr<Item>>& items,
                                              const ClassRegistry<Item>& registry, std::string_view registryName) {
    const auto count = ar.beginList(name, static_cast<std::uint32_t>(items.size()), kMinRecordBytes);
    if (ar.reading()) {
        items.clear();
        items.resize(count);
    }
    for (auto& item : items) {
        ar.beginElement();
        transferRecord(ar, "", item, registry, registryName);
        ar.endElement();
    }
    ar.endList();
}

// A counted list of plain values or groups; `element(ar, value)` visits one element.
template <class T, class Visit> void transferList(Archive& ar, std::string_view name, std::vector<T>& values,
                                                  std::size_t minElementBytes, Visit&& element) {
    const auto count = ar.beginList(name, static_cast<std::uint32_t>(values.size()), minElementBytes);
    if (ar.reading()) values.assign(count, T{});
    for (std::uint32_t i = 0; i < count; ++i) {
        ar.beginElement();
        element(ar, values[i]);
        ar.endElement();
    }
    ar.endList();
}

} // namespace corvanne
