#pragma once
// The document byte stream: little-endian primitives with no tags, no alignment and no padding.
//
// `DS_IOF_Virtual` is the abstract stream; `DS_IOF_R` reads from a `ResourceBuffer` (a byte span with a
// cursor) and `DS_IOF_W` appends to a byte vector. Every read is bounds-checked: reading past the end,
// or a string, blob or file whose stored size the remaining bytes cannot hold, throws `LoadError`
// before anything is allocated.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "document/DsString.h"
#include "document/FileData.h"
#include "document/Guid.h"

namespace corvanne {

// The document bytes and a read cursor. The memory is borrowed: it must outlive the buffer.
class ResourceBuffer {
public:
    explicit ResourceBuffer(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t offset() const { return cursor_; }
    std::size_t remaining() const { return bytes_.size() - cursor_; }
    std::size_t size() const { return bytes_.size(); }

    // Copies `count` bytes to `out` and advances; throws LoadError if fewer remain.
    void read(void* out, std::size_t count);
    void skip(std::size_t count);
    // Throws unless `count` more bytes remain; `what` names the value for the message.
    void require(std::size_t count, const char* what) const;
    // The next `count` bytes, without copying; advances.
    std::span<const std::uint8_t> take(std::size_t count);

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t cursor_ = 0;
};

class DS_IOF_Virtual {
public:
    virtual ~DS_IOF_Virtual() = default;

    virtual bool reading() const = 0;
    // Byte position of the next value (for messages).
    virtual std::size_t offset() const = 0;
    // Bytes left to read; writers have no limit.
    virtual std::size_t remaining() const = 0;

    virtual void Write(const DS_FileData& value) = 0;
    virtual void Write(const DS_Blob& value) = 0;
    virtual void Write(const ds_string& value) = 0;
    virtual void Write(std::uint64_t value) = 0;
    virtual void Write(float value) = 0;
    virtual void Write(const Point& value) = 0;
    virtual void Write(std::uint32_t value) = 0;
    virtual void Write(char16_t value) = 0;
    virtual void Write(std::uint8_t value) = 0;
    virtual void Write(bool value) = 0;
    virtual void Write(std::int32_t value) = 0;

    virtual void Read(DS_FileData& value) = 0;
    virtual void Read(DS_Blob& value) = 0;
    // A stored empty string leaves `value` as it was.
    virtual void Read(ds_string& value) = 0;
    virtual void Read(std::uint64_t& value) = 0;
    virtual void Read(float& value) = 0;
    virtual void Read(Point& value) = 0;
    virtual void Read(std::uint32_t& value) = 0;
    virtual void Read(char16_t& value) = 0;
    virtual void Read(std::uint8_t& value) = 0;
    virtual void Read(bool& value) = 0;
    virtual void Read(std::int32_t& value) = 0;
};

// Reads from a buffer; the buffer must outlive the stream. Write operations throw std::logic_error.
class DS_IOF_R final : public DS_IOF_Virtual {
public:
    explicit DS_IOF_R(ResourceBuffer& buffer) : buffer_(buffer) {}

    bool reading() const override { return true; }
    std::size_t offset() const override { return buffer_.offset(); }
    std::size_t remaining() const override { return buffer_.remaining(); }

    void Write(const DS_FileData&) override;
    void Write(const DS_Blob&) override;
    void Write(const ds_string&) override;
    void Write(std::uint64_t) override;
    void Write(float) override;
    void Write(const Point&) override;
    void Write(std::uint32_t) override;
    void Write(char16_t) override;
    void Write(std::uint8_t) override;
    void Write(bool) override;
    void Write(std::int32_t) override;

    void Read(DS_FileData& value) override;
    void Read(DS_Blob& value) override;
    void Read(ds_string& value) override;
    void Read(std::uint64_t& value) override;
    void Read(float& value) override;
    void Read(Point& value) override;
    void Read(std::uint32_t& value) override;
    void Read(char16_t& value) override;
    void Read(std::uint8_t& value) override;
    void Read(bool& value) override;
    void Read(std::int32_t& value) override;

private:
    std::vector<std::uint8_t> readSizedBytes(const char* what);
    ResourceBuffer& buffer_;
};

// Appends to a byte vector, producing exactly the bytes DS_IOF_R consumes. Strings use the shortest
// length form. Read operations throw std::logic_error.
class DS_IOF_W final : public DS_IOF_Virtual {
public:
    explicit DS_IOF_W(std::vector<std::uint8_t>& out) : out_(out) {}

    bool reading() const override { return false; }
    std::size_t offset() const override { return out_.size(); }
    std::size_t remaining() const override { return SIZE_MAX; }

    void Write(const DS_FileData& value) override;
    void Write(const DS_Blob& value) override;
    void Write(const ds_string& value) override;
    void Write(std::uint64_t value) override;
    void Write(float value) override;
    void Write(const Point& value) override;
    void Write(std::uint32_t value) override;
    void Write(char16_t value) override;
    void Write(std::uint8_t value) override;
    void Write(bool value) override;
    void Write(std::int32_t value) override;

    void Read(DS_FileData&) override;
    void Read(DS_Blob&) override;
    void Read(ds_string&) override;
    void Read(std::uint64_t&) override;
    void Read(float&) override;
    void Read(Point&) override;
    void Read(std::uint32_t&) override;
    void Read(char16_t&) override;
    void Read(std::uint8_t&) override;
    void Read(bool&) override;
    void Read(std::int32_t&) override;

private:
    void append(const void* bytes, std::size_t count);
    void writeSizedBytes(const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t>& out_;
};

// GUIDs travel as wide strings. A string that does not parse (including an empty one) reads as the
// null GUID.
void ReadGuid(DS_IOF_Virtual& stream, Guid& guid);
void WriteGuid(DS_IOF_Virtual& stream, const Guid& guid);

} // namespace corvanne
