/*
 * Reads and writes the document's byte format: `DS_IOF_R` pulls values from a `ResourceBuffer`,
 * whose every access goes through `require` so a short document throws `LoadError` with the cursor
 * position, and `DS_IOF_W` appends the same layout to a vector. Composite values (strings, blobs,
 * files, points) are built from the primitive overloads in a fixed field order that both
 * directions share, so changing the order on one side breaks round-tripping. Each stream throws
 * `std::logic_error` when used in the other direction. GUIDs pass through as strings.
 */
#include "document/Stream.h"

#include <bit>
#include <cstring>
#include <stdexcept>

#include "base/LittleEndian.h"
#include "document/LoadError.h"

namespace corvanne {

namespace {

// Written before every string; the reader skips these three bytes without comparing them.
constexpr std::uint8_t kStringMarker[3] = {0xFF, 0xFE, 0xFF};
// A first length byte of 0xFF means a 16-bit length follows; a 16-bit length of 0xFFFF means a
// 32-bit one follows.
constexpr std::uint8_t kLength16Escape = 0xFF;
constexpr std::uint16_t kLength32Escape = 0xFFFF;

// Both stream classes use this for the overloads of the opposite direction, so misuse fails at
// once instead of silently moving a cursor.
[[noreturn]] void wrongDirection(const char* what) { throw std::logic_error(what); }

// Going through `take` keeps these helpers bounds-checked like every other read.
std::uint16_t takeLe16(ResourceBuffer& buffer) { return ReadLe16(buffer.take(2).data()); }
std::uint32_t takeLe32(ResourceBuffer& buffer) { return ReadLe32(buffer.take(4).data()); }

} // namespace

// --- ResourceBuffer ---

void ResourceBuffer::require(std::size_t count, const char* what) const {
    // The message reports the cursor before the failed read, and the cursor is left unchanged.
    if (count > remaining())
        throw LoadError(std::string("Unexpected end of document reading ") + what + " (" + std::to_string(count) +
                            " bytes needed, " + std::to_string(remaining()) + " left)",
                        cursor_);
}

void ResourceBuffer::read(void* out, std::size_t count) {
    require(count, "a value");
    // Skipping memcpy for a zero count avoids handing it a pointer from a possibly empty span.
    if (count) std::memcpy(out, bytes_.data() + cursor_, count);
    cursor_ += count;
}

void ResourceBuffer::skip(std::size_t count) {
    require(count, "a value");
    cursor_ += count;
}

std::span<const std::uint8_t> ResourceBuffer::take(std::size_t count) {
    require(count, "a value");
    auto part = bytes_.subspan(cursor_, count);
    cursor_ += count;
    return part;
}

// --- DS_IOF_R ---

void DS_IOF_R::Read(ds_string& value) {
    // Four bytes cover the marker and the one-byte length; longer length forms are checked by
    // `takeLe16`/`takeLe32`.
    buffer_.require(4, "a string header");
    buffer_.skip(3); // marker bytes, not checked
    std::uint32_t length = 0;
    std::uint8_t length8 = 0;
    buffer_.read(&length8, 1);
    length = length8;
    // Example: a 300-unit string is stored as FF 2C 01; a 70000-unit string as FF FF FF followed
    // by its 32-bit length.
    if (length8 == kLength16Escape) {
        const std::uint16_t length16 = takeLe16(buffer_);
        length = length16;
        if (length16 == kLength32Escape) length = takeLe32(buffer_);
    }
    // An empty stored string returns here, leaving `value` untouched.
    if (length == 0) return;
    const std::size_t byteCount = std::size_t{length} * 2;
    // Checked before `text` is allocated, so a huge stored length fails without allocating;
    // `byteCount` is computed in size_t, so 2 × length cannot overflow there.
    buffer_.require(byteCount, "string text");
    auto bytes = buffer_.take(byteCount);
    ds_string text(length, u'\0');
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char16_t>(ReadLe16(bytes.data() + 2 * i));
    // Text ends at an embedded zero code unit, although all of it was consumed.
    const auto zero = text.find(u'\0');
    // Example: stored units "ab\0c" consume all eight bytes but yield "ab".
    if (zero != ds_string::npos) text.resize(zero);
    value = std::move(text);
}

std::vector<std::uint8_t> DS_IOF_R::readSizedBytes(const char* what) {
    // A 32-bit little-endian byte count precedes the content.
    const std::uint32_t size = takeLe32(buffer_);
    buffer_.require(size, what);
    auto bytes = buffer_.take(size);
    return {bytes.begin(), bytes.end()};
}

void DS_IOF_R::Read(DS_FileData& value) {
    // Filled in a local and moved at the end, so a throw partway leaves `value` as it was.
    DS_FileData file;
    // Field order must match `DS_IOF_W::Write(const DS_FileData&)`.
    Read(file.resourceId);
    Read(file.library);
    file.data = readSizedBytes("embedded file content");
    Read(file.name);
    value = std::move(file);
}

void DS_IOF_R::Read(DS_Blob& value) {
    DS_Blob blob;
    blob.data = readSizedBytes("blob content");
    Read(blob.name);
    value = std::move(blob);
}

void DS_IOF_R::Read(std::uint64_t& value) { value = ReadLe64(buffer_.take(8).data()); }
void DS_IOF_R::Read(float& value) { value = std::bit_cast<float>(takeLe32(buffer_)); }
void DS_IOF_R::Read(Point& value) {
    Read(value.x);
    Read(value.y);
}
void DS_IOF_R::Read(std::uint32_t& value) { value = takeLe32(buffer_); }
void DS_IOF_R::Read(char16_t& value) { value = static_cast<char16_t>(takeLe16(buffer_)); }
void DS_IOF_R::Read(std::uint8_t& value) { buffer_.read(&value, 1); }
// Any non-zero byte reads as true; the writer always stores 1.
void DS_IOF_R::Read(bool& value) {
    std::uint8_t byte = 0;
    buffer_.read(&byte, 1);
    value = byte != 0;
}
// The unsigned bits are reinterpreted, so 0xFFFFFFFF reads as -1.
void DS_IOF_R::Read(std::int32_t& value) { value = static_cast<std::int32_t>(takeLe32(buffer_)); }

void DS_IOF_R::Write(const DS_FileData&) { wrongDirection("write to a reading stream"); }
void DS_IOF_R::Write(const DS_Blob&) { wrongDirection("write to a reading stream"); }
void DS_IOF_R::Write(const ds_string&) { wrongDirection("write to a reading stream"); }
void DS_IOF_R::Write(std::uint64_t) { wrongDirection("write to a reading stream"); }
void DS_IOF_R::Write(float) { wrongDirection("write to a reading stream"); }
void DS_IOF_R::Write(const Point&) { wrongDirection("write to a reading stream"); }
void DS_IOF_R::Write(std::uint32_t) { wrongDirection("write to a reading stream"); }
void DS_IOF_R::Write(char16_t) { wrongDirection("write to a reading stream"); }
void DS_IOF_R::Write(std::uint8_t) { wrongDirection("write to a reading stream"); }
void DS_IOF_R::Write(bool) { wrongDirection("write to a reading stream"); }
void DS_IOF_R::Write(std::int32_t) { wrongDirection("write to a reading stream"); }

// --- DS_IOF_W ---

void DS_IOF_W::append(const void* bytes, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    out_.insert(out_.end(), p, p + count);
}

void DS_IOF_W::Write(const ds_string& value) {
    append(kStringMarker, 3);
    const std::size_t length = value.size();
    // Shortest form: lengths 0–254 take one byte, 255 up to 0xFFFE take FF plus 16 bits, larger
    // ones FF FF FF plus 32 bits.
    if (length < kLength16Escape) {
        Write(static_cast<std::uint8_t>(length));
    } else {
        Write(kLength16Escape);
        if (length < kLength32Escape) {
            AppendLe16(out_, static_cast<std::uint16_t>(length));
        } else {
            AppendLe16(out_, kLength32Escape);
            Write(static_cast<std::uint32_t>(length));
        }
    }
    for (char16_t unit : value) AppendLe16(out_, unit);
}

void DS_IOF_W::writeSizedBytes(const std::vector<std::uint8_t>& bytes) {
    // Same layout `readSizedBytes` expects: 32-bit count, then the raw bytes.
    Write(static_cast<std::uint32_t>(bytes.size()));
    append(bytes.data(), bytes.size());
}

void DS_IOF_W::Write(const DS_FileData& value) {
    Write(value.resourceId);
    Write(value.library);
    writeSizedBytes(value.data);
    Write(value.name);
}

void DS_IOF_W::Write(const DS_Blob& value) {
    writeSizedBytes(value.data);
    Write(value.name);
}

void DS_IOF_W::Write(std::uint64_t value) { AppendLe64(out_, value); }
void DS_IOF_W::Write(float value) { AppendLe32(out_, std::bit_cast<std::uint32_t>(value)); }
void DS_IOF_W::Write(const Point& value) {
    Write(value.x);
    Write(value.y);
}
void DS_IOF_W::Write(std::uint32_t value) { AppendLe32(out_, value); }
void DS_IOF_W::Write(char16_t value) { AppendLe16(out_, value); }
void DS_IOF_W::Write(std::uint8_t value) { out_.push_back(value); }
void DS_IOF_W::Write(bool value) { Write(static_cast<std::uint8_t>(value ? 1 : 0)); }
void DS_IOF_W::Write(std::int32_t value) { AppendLe32(out_, static_cast<std::uint32_t>(value)); }

void DS_IOF_W::Read(DS_FileData&) { wrongDirection("read from a writing stream"); }
void DS_IOF_W::Read(DS_Blob&) { wrongDirection("read from a writing stream"); }
void DS_IOF_W::Read(ds_string&) { wrongDirection("read from a writing stream"); }
void DS_IOF_W::Read(std::uint64_t&) { wrongDirection("read from a writing stream"); }
void DS_IOF_W::Read(float&) { wrongDirection("read from a writing stream"); }
void DS_IOF_W::Read(Point&) { wrongDirection("read from a writing stream"); }
void DS_IOF_W::Read(std::uint32_t&) { wrongDirection("read from a writing stream"); }
void DS_IOF_W::Read(char16_t&) { wrongDirection("read from a writing stream"); }
void DS_IOF_W::Read(std::uint8_t&) { wrongDirection("read from a writing stream"); }
void DS_IOF_W::Read(bool&) { wrongDirection("read from a writing stream"); }
void DS_IOF_W::Read(std::int32_t&) { wrongDirection("read from a writing stream"); }

// --- GUIDs ---

void ReadGuid(DS_IOF_Virtual& stream, Guid& guid) {
    // `text` starts empty, so a stored empty string is parsed as an empty string.
    ds_string text;
    stream.Read(text);
    // A string that does not parse yields a default-constructed Guid instead of throwing.
    guid = parseGuid(text).value_or(Guid{});
}

void WriteGuid(DS_IOF_Virtual& stream, const Guid& guid) { stream.Write(formatGuid(guid)); }

} // namespace corvanne
