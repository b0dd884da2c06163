#pragma once
// JSON forms of documents: every record as {"class", "version", "fields"}, with fields named as the
// records' transfer functions name them. Embedded files carry their size and a sniffed type, and
// their bytes either inline (base64) or in a file beside the JSON.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "document/Archive.h"

namespace corvanne {

using Json = nlohmann::ordered_json;

// "jpeg", "png", "bmp", "dds", "wav", "mp3", "x-mesh" or "binary", from the first bytes.
std::string sniffFileType(std::span<const std::uint8_t> bytes);

std::string encodeBase64(std::span<const std::uint8_t> bytes);
// Throws LoadError on characters outside the alphabet or a bad length.
std::vector<std::uint8_t> decodeBase64(std::string_view text);

// Writes values into a JSON tree.
class JsonWriteArchive final : public Archive {
public:
    // Stores an embedded file's bytes somewhere and returns the path to record in the JSON; when not
    // set, the bytes go inline as base64.
    using FileSink = std::function<std::string(std::span<const std::uint8_t> bytes, const std::string& type)>;

    explicit JsonWriteArchive(Json& root, FileSink sink = {});

    bool reading() const override { return false; }
    std::string position() const override;

    void io(std::string_view name, std::int32_t& value) override { slot(name) = value; }
    void io(std::string_view name, std::uint32_t& value) override { slot(name) = value; }
    void io(std::string_view name, float& value) override;
    void io(std::string_view name, bool& value) override { slot(name) = value; }
    void io(std::string_view name, std::uint8_t& value) override { slot(name) = value; }
    void io(std::string_view name, char16_t& value) override { slot(name) = static_cast<std::uint32_t>(value); }
    void io(std::string_view name, std::uint64_t& value) override { slot(name) = value; }
    void io(std::string_view name, ds_string& value) override { slot(name) = toUtf8(value); }
    void io(std::string_view name, Point& value) override;
    void io(std::string_view name, DS_FileData& value) override;
    void io(std::string_view name, DS_Blob& value) override;

    void beginGroup(std::string_view name) override;
    void endGroup() override { pop(); }
    std::uint32_t beginList(std::string_view name, std::uint32_t count, std::size_t minElementBytes) override;
    void beginElement() override;
    void endElement() override { pop(); }
    void endList() override { pop(); }
    void beginRecord(std::string_view name, RecordHeader& header) override;
    void endRecord() override { pop(); }

private:
    Json& slot(std::string_view name);
    void push(Json& node, std::string_view name);
    void pop();
    void writeBytes(Json& node, const std::vector<std::uint8_t>& bytes);

    std::vector<Json*> stack_;
    std::vector<std::string> path_;
    FileSink sink_;
};

// Reads values from a JSON tree. A missing field keeps the value it has (its default), so a
// hand-written scene names only what it changes; a field of the wrong type, or a field the record
// does not have, is an error.
class JsonReadArchive final : public Archive {
public:
    // Returns the bytes of a file named by a "path" field; when not set, "path" fields are refused.
    using FileSource = std::function<std::vector<std::uint8_t>(const std::string& path)>;

    explicit JsonReadArchive(const Json& root, FileSource source = {});

    bool reading() const override { return true; }
    std::string position() const override;

    void io(std::string_view name, std::int32_t& value) override { readInteger(name, value); }
    void io(std::string_view name, std::uint32_t& value) override { readInteger(name, value); }
    void io(std::string_view name, float& value) override;
    void io(std::string_view name, bool& value) override;
    void io(std::string_view name, std::uint8_t& value) override { readInteger(name, value); }
    void io(std::string_view name, char16_t& value) override { readInteger(name, value); }
    void io(std::string_view name, std::uint64_t& value) override { readInteger(name, value); }
    void io(std::string_view name, ds_string& value) override;
    void io(std::string_view name, Point& value) override;
    void io(std::string_view name, DS_FileData& value) override;
    void io(std::string_view name, DS_Blob& value) override;

    void beginGroup(std::string_view name) override;
    void endGroup() override { pop(); }
    std::uint32_t beginList(std::string_view name, std::uint32_t count, std::size_t minElementBytes) override;
    void beginElement() override;
    void endElement() override { pop(); }
    void endList() override;
    void beginRecord(std::string_view name, RecordHeader& header) override;
    void endRecord() override { pop(); }

private:
    struct Frame {
        const Json* node; // null when the field is absent
        std::size_t nextElement = 0;
        // Keys of an object node that were read; any other key is a mistake in the file.
        std::vector<std::string> used;
        // The node was handed on whole to a nested frame, which checks its keys.
        bool delegated = false;
    };
    void markUsed(std::string_view key);
    // The named child of the current node, or the current node itself for an empty name; null if absent.
    const Json* find(std::string_view name) const;
    template <class T> void readInteger(std::string_view name, T& value);
    void push(const Json* node, std::string name);
    void pop();
    std::vector<std::uint8_t> readBytes(const Json& node);
    [[noreturn]] void wrongType(std::string_view name, const char* expected) const;

    std::vector<Frame> stack_;
    std::vector<std::string> path_;
    FileSource source_;
};

} // namespace corvanne
