#pragma once
// Archives: one description of a record serves reading, writing and naming its fields.
//
// A record class visits its fields in stored order with a `transfer(Archive&, int version)` function:
//
//     void DS_Example::transfer(Archive& ar, int version) {
//         ar.io("speed", speed_);
//         if (version > 1) ar.io("scale", scale_);
//         transferBase<DS_ExampleBase>(ar, *this);
//     }
//
// The binary archive reads or writes the document bytes; the JSON archives dump and build documents
// with the field names. Reading and writing run the same code, so the writer is the reader's inverse.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "document/DsString.h"
#include "document/FileData.h"
#include "document/Stream.h"

namespace corvanne {

// The header in front of every class level of a record.
struct RecordHeader {
    ds_string className;
    std::int32_t version = 0;
    // For records chosen by class: the version to use when a hand-written JSON record leaves it out
    // (the class's current one). Records of a fixed class come with their current version filled in.
    std::function<std::int32_t(const ds_string& className)> defaultVersion;
};

// Minimum stored size of a record: an empty class name (4 bytes) and a version (4 bytes).
constexpr std::size_t kMinRecordBytes = 8;

class Archive {
public:
    virtual ~Archive() = default;

    // True when values flow from the archive into the objects.
    virtual bool reading() const = 0;
    // Where the archive is, for error messages ("byte 1234", "/root/base/speed").
    virtual std::string position() const = 0;
    // Byte offset in a binary document, or 0.
    virtual std::size_t byteOffset() const { return 0; }
    // Ends the load with `message`, located at `byteOffset` in a binary document and at the current
    // position elsewhere.
    [[noreturn]] virtual void fail(const std::string& message, std::size_t byteOffset) const;

    // One named value in its document encoding. A stored empty string leaves `value` unchanged.
    virtual void io(std::string_view name, std::int32_t& value) = 0;
    virtual void io(std::string_view name, std::uint32_t& value) = 0;
    virtual void io(std::string_view name, float& value) = 0;
    virtual void io(std::string_view name, bool& value) = 0;
    virtual void io(std::string_view name, std::uint8_t& value) = 0;
    virtual void io(std::string_view name, char16_t& value) = 0;
    virtual void io(std::string_view name, std::uint64_t& value) = 0;
    virtual void io(std::string_view name, ds_string& value) = 0;
    virtual void io(std::string_view name, Point& value) = 0;
    virtual void io(std::string_view name, DS_FileData& value) = 0;
    virtual void io(std::string_view name, DS_Blob& value) = 0;

    // A named group of values; it has no bytes of its own.
    virtual void beginGroup(std::string_view name) = 0;
    virtual void endGroup() = 0;

    // A counted list: a 32-bit count, then the elements. Returns the element count: the stored one
    // when reading (checked against the bytes left at `minElementBytes` each), else `count`.
    // Each element is visited between beginElement and endElement; a list element's values use
    // empty names.
    virtual std::uint32_t beginList(std::string_view name, std::uint32_t count, std::size_t minElementBytes) = 0;
    virtual void beginElement() = 0;
    virtual void endElement() = 0;
    virtual void endList() = 0;

    // A class level's header. Reading fills `header`; writing stores it. `name` is the field that
    // holds the record ("base" for a base level, empty for a list element).
    virtual void beginRecord(std::string_view name, RecordHeader& header) = 0;
    virtual void endRecord() = 0;
};

// A GUID field, stored as its braced text; a text that is no GUID reads as the null GUID.
void transferGuid(Archive& ar, std::string_view name, Guid& guid);

// Reads or writes document bytes through a stream.
class BinaryArchive final : public Archive {
public:
    explicit BinaryArchive(DS_IOF_Virtual& stream) : stream_(stream) {}

    bool reading() const override { return stream_.reading(); }
    std::string position() const override { return "byte " + std::to_string(stream_.offset()); }
    std::size_t byteOffset() const override { return stream_.offset(); }
    [[noreturn]] void fail(const std::string& message, std::size_t byteOffset) const override;

    void io(std::string_view, std::int32_t& value) override { transfer(value); }
    void io(std::string_view, std::uint32_t& value) override { transfer(value); }
    void io(std::string_view, float& value) override { transfer(value); }
    void io(std::string_view, bool& value) override { transfer(value); }
    void io(std::string_view, std::uint8_t& value) override { transfer(value); }
    void io(std::string_view, char16_t& value) override { transfer(value); }
    void io(std::string_view, std::uint64_t& value) override { transfer(value); }
    void io(std::string_view, ds_string& value) override { transfer(value); }
    void io(std::string_view, Point& value) override { transfer(value); }
    void io(std::string_view, DS_FileData& value) override { transfer(value); }
    void io(std::string_view, DS_Blob& value) override { transfer(value); }

    void beginGroup(std::string_view) override {}
    void endGroup() override {}

    std::uint32_t beginList(std::string_view name, std::uint32_t count, std::size_t minElementBytes) override;
    void beginElement() override {}
    void endElement() override {}
    void endList() override {}

    void beginRecord(std::string_view, RecordHeader& header) override {
        transfer(header.className);
        transfer(header.version);
    }
    void endRecord() override {}

private:
    template <class T> void transfer(T& value) {
        if (stream_.reading())
            stream_.Read(value);
        else
            stream_.Write(value);
    }
    DS_IOF_Virtual& stream_;
};

// Reads from one archive and writes every value, as read, to another. Turns a binary document into
// JSON (and back) with each record's stored versions, whatever they are.
class TeeArchive final : public Archive {
public:
    TeeArchive(Archive& source, Archive& sink) : source_(source), sink_(sink) {}

    bool reading() const override { return true; }
    std::string position() const override { return source_.position(); }
    std::size_t byteOffset() const override { return source_.byteOffset(); }
    [[noreturn]] void fail(const std::string& message, std::size_t byteOffset) const override {
        source_.fail(message, byteOffset);
        throw std::logic_error("Archive::fail returned");
    }

    void io(std::string_view name, std::int32_t& value) override { pass(name, value); }
    void io(std::string_view name, std::uint32_t& value) override { pass(name, value); }
    void io(std::string_view name, float& value) override { pass(name, value); }
    void io(std::string_view name, bool& value) override { pass(name, value); }
    void io(std::string_view name, std::uint8_t& value) override { pass(name, value); }
    void io(std::string_view name, char16_t& value) override { pass(name, value); }
    void io(std::string_view name, std::uint64_t& value) override { pass(name, value); }
    void io(std::string_view name, ds_string& value) override { pass(name, value); }
    void io(std::string_view name, Point& value) override { pass(name, value); }
    void io(std::string_view name, DS_FileData& value) override { pass(name, value); }
    void io(std::string_view name, DS_Blob& value) override { pass(name, value); }

    void beginGroup(std::string_view name) override {
        source_.beginGroup(name);
        sink_.beginGroup(name);
    }
    void endGroup() override {
        source_.endGroup();
        sink_.endGroup();
    }
    std::uint32_t beginList(std::string_view name, std::uint32_t count, std::size_t minElementBytes) override {
        const std::uint32_t stored = source_.beginList(name, count, minElementBytes);
        sink_.beginList(name, stored, minElementBytes);
        return stored;
    }
    void beginElement() override {
        source_.beginElement();
        sink_.beginElement();
    }
    void endElement() override {
        source_.endElement();
        sink_.endElement();
    }
    void endList() override {
        source_.endList();
        sink_.endList();
    }
    void beginRecord(std::string_view name, RecordHeader& header) override {
        source_.beginRecord(name, header);
        sink_.beginRecord(name, header);
    }
    void endRecord() override {
        source_.endRecord();
        sink_.endRecord();
    }

private:
    template <class T> void pass(std::string_view name, T& value) {
        source_.io(name, value);
        sink_.io(name, value);
    }
    Archive& source_;
    Archive& sink_;
};

} // namespace corvanne
