/*
 * Maps archive calls onto a JSON tree, and holds helpers for sniffing file types and for base64.
 * JsonWriteArchive keeps a stack of node pointers; each begin call creates a child in the current
 * node and pushes it, and each end call pops it. JsonReadArchive keeps a stack of frames over the
 * tree and records which keys each frame read. When an object frame is popped, any key it did not
 * read is refused. Records become {"class", "version", "fields"}, and the reader swaps the
 * record's frame to its fields object. Begin and end calls must nest, since both end calls pop the
 * path alongside the stack.
 */
#include "document/JsonArchive.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "document/LoadError.h"

namespace corvanne {
namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The size check comes before memcmp, so input shorter than the prefix gives false.
bool startsWith(std::span<const std::uint8_t> bytes, std::string_view prefix, std::size_t at = 0) {
    return bytes.size() >= at + prefix.size() && std::memcmp(bytes.data() + at, prefix.data(), prefix.size()) == 0;
}

std::string joinPath(const std::vector<std::string>& path) {
    std::string out;
    // Empty parts are skipped and an empty path prints as "/". Example: {"scene", "0", ""} gives
    // "/scene/0".
    for (const auto& part : path)
        if (!part.empty()) out += "/" + part;
    return out.empty() ? "/" : out;
}

} // namespace

std::string sniffFileType(std::span<const std::uint8_t> bytes) {
    if (startsWith(bytes, "\xFF\xD8\xFF")) return "jpeg";
    if (startsWith(bytes, "\x89PNG\r\n\x1A\n")) return "png";
    if (startsWith(bytes, "BM")) return "bmp";
    if (startsWith(bytes, "DDS ")) return "dds";
    if (startsWith(bytes, "RIFF") && startsWith(bytes, "WAVE", 8)) return "wav";
    // An MP3 frame sync is 0xFF followed by a byte with its top three bits set.
    if (startsWith(bytes, "ID3") || (bytes.size() >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0)) return "mp3";
    if (startsWith(bytes, "xof ")) return "x-mesh";
    return "binary";
}

std::string encodeBase64(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size so the test cannot underflow on fewer than three bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        for (int shift : {18, 12, 6, 0}) out += kBase64Alphabet[(v >> shift) & 63];
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        // The one or two leftover bytes are padded with zeros to a group of 24 bits. Example: "Ma"
        // (0x4D 0x61) gives 0x4D6100, which encodes as "TWE=".
        const std::uint32_t v = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::vector<std::uint8_t> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) throw LoadError("Base64 text length is not a multiple of 4");
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t v = 0;
        int padding = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            int digit = 0;
            // '=' is accepted only in the last quartet and only at its third or fourth place; it
            // still shifts in a zero digit.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                ++padding;
            } else if (const char* p = std::strchr(kBase64Alphabet, c); p && c != '\0' && padding == 0) {
                digit = static_cast<int>(p - kBase64Alphabet);
            } else {
                throw LoadError("Invalid base64 character at position " + std::to_string(i + k));
            }
            v = v << 6 | static_cast<std::uint32_t>(digit);
        }
        // A quartet with one '=' yields two bytes, and one with two '=' yields one byte.
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        if (padding < 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

// --- JsonWriteArchive ---

JsonWriteArchive::JsonWriteArchive(Json& root, FileSink sink) : sink_(std::move(sink)) {
    // The root becomes the bottom of the stack, with no path entry for it, so the position starts
    // as "/".
    root = Json::object();
    stack_.push_back(&root);
}

std::string JsonWriteArchive::position() const { return joinPath(path_); }

Json& JsonWriteArchive::slot(std::string_view name) {
    Json& top = *stack_.back();
    // An empty name means the current node itself: a list element or an unnamed record fills the
    // node its begin call pushed.
    if (name.empty()) return top;
    const std::string key(name);
    // Two fields of one level with the same name would read back as one.
    if (top.is_object() && top.contains(key))
        throw std::logic_error("Duplicate field name \"" + key + "\" at " + position());
    return top[key];
}

void JsonWriteArchive::push(Json& node, std::string_view name) {
    stack_.push_back(&node);
    path_.emplace_back(name);
}

void JsonWriteArchive::pop() {
    stack_.pop_back();
    path_.pop_back();
}

void JsonWriteArchive::io(std::string_view name, float& value) {
    if (std::isnan(value))
        slot(name) = "nan";
    else if (std::isinf(value))
        slot(name) = value > 0 ? "inf" : "-inf";
    else
        slot(name) = value;
}

void JsonWriteArchive::io(std::string_view name, Point& value) { slot(name) = Json{{"x", value.x}, {"y", value.y}}; }

// Size and type are written even for empty data; empty data gets neither "path" nor "base64", and
// reads back as empty.
void JsonWriteArchive::writeBytes(Json& node, const std::vector<std::uint8_t>& bytes) {
    const std::string type = sniffFileType(bytes);
    node["size"] = bytes.size();
    node["type"] = type;
    if (bytes.empty()) return;
    if (sink_)
        node["path"] = sink_(bytes, type);
    else
        node["base64"] = encodeBase64(bytes);
}

void JsonWriteArchive::io(std::string_view name, DS_FileData& value) {
    Json& node = slot(name);
    node = Json::object();
    node["resourceId"] = value.resourceId;
    node["library"] = toUtf8(value.library);
    node["name"] = toUtf8(value.name);
    writeBytes(node, value.data);
}

void JsonWriteArchive::io(std::string_view name, DS_Blob& value) {
    Json& node = slot(name);
    node = Json::object();
    node["name"] = toUtf8(value.name);
    writeBytes(node, value.data);
}

void JsonWriteArchive::beginGroup(std::string_view name) {
    Json& node = slot(name);
    node = Json::object();
    push(node, name);
}

// The count is handed back unchanged; the element size bound plays no part in JSON.
std::uint32_t JsonWriteArchive::beginList(std::string_view name, std::uint32_t count, std::size_t) {
    Json& node = slot(name);
    node = Json::array();
    push(node, name);
    return count;
}

void JsonWriteArchive::beginElement() {
    Json& list = *stack_.back();
    const auto index = list.size();
    // A null placeholder is appended and pushed under its index; the element's unnamed write then
    // replaces it through slot("").
    list.push_back(nullptr);
    push(list.back(), std::to_string(index));
}

void JsonWriteArchive::beginRecord(std::string_view name, RecordHeader& header) {
    Json& node = slot(name);
    node = Json::object();
    node["class"] = toUtf8(header.className);
    node["version"] = header.version;
    Json& fields = node["fields"];
    fields = Json::object();
    // Fields written inside the record land in "fields"; the single path entry keeps the reader's
    // path and the writer's path alike.
    push(fields, name.empty() ? "fields" : std::string(name) + "/fields");
}

// --- JsonReadArchive ---

JsonReadArchive::JsonReadArchive(const Json& root, FileSource source) : source_(std::move(source)) {
    // The root frame has no path entry.
    stack_.push_back({&root, 0, {}, false});
}

std::string JsonReadArchive::position() const { return joinPath(path_); }

const Json* JsonReadArchive::find(std::string_view name) const {
    const Json* top = stack_.back().node;
    // An empty name hands the whole node to a nested frame, so this frame's pop skips the key
    // check for it.
    if (name.empty()) const_cast<JsonReadArchive*>(this)->stack_.back().delegated = true;
    if (!top || name.empty()) return top;
    // Under an absent or non-object node no field is found, so reads keep their values.
    if (!top->is_object()) return nullptr;
    auto it = top->find(std::string(name));
    if (it == top->end()) return nullptr;
    // Only a key that is found is marked used.
    const_cast<JsonReadArchive*>(this)->markUsed(name);
    return &*it;
}

void JsonReadArchive::markUsed(std::string_view key) { stack_.back().used.emplace_back(key); }

void JsonReadArchive::push(const Json* node, std::string name) {
    stack_.push_back({node, 0, {}, false});
    path_.push_back(std::move(name));
}

void JsonReadArchive::pop() {
    const Frame& frame = stack_.back();
    // Only object frames that were read field by field are checked. Example: {"x":1,"z":2} read as
    // a Point named "pos" fails with "Unknown field /pos/z".
    if (frame.node && frame.node->is_object() && !frame.delegated)
        for (const auto& [key, value] : frame.node->items())
            if (std::find(frame.used.begin(), frame.used.end(), key) == frame.used.end())
                throw LoadError("Unknown field " + position() + (position() == "/" ? "" : "/") + key);
    stack_.pop_back();
    path_.pop_back();
}

void JsonReadArchive::wrongType(std::string_view name, const char* expected) const {
    std::string where = position();
    // The name is appended to the current path, giving the same form as the unknown-field message.
    if (!name.empty()) where += (where == "/" ? "" : "/") + std::string(name);
    throw LoadError("Field " + where + " must be " + expected);
}

template <class T> void JsonReadArchive::readInteger(std::string_view name, T& value) {
    const Json* node = find(name);
    if (!node || node->is_null()) return;
    using Limits = std::numeric_limits<T>;
    // Example: 300 into a uint8_t takes the unsigned branch, fails the 255 bound and falls through
    // to the error. Fractional numbers match neither branch.
    if (node->is_number_unsigned()) {
        const auto v = node->get<std::uint64_t>();
        if (v <= static_cast<std::uint64_t>(Limits::max())) {
            value = static_cast<T>(v);
            return;
        }
    } else if (node->is_number_integer()) {
        const auto v = node->get<std::int64_t>();
        if (v >= static_cast<std::int64_t>(Limits::min()) &&
            (v < 0 || static_cast<std::uint64_t>(v) <= static_cast<std::uint64_t>(Limits::max()))) {
            value = static_cast<T>(v);
            return;
        }
    }
    wrongType(name,
              ("an integer from " + std::to_string(Limits::min()) + " to " + std::to_string(Limits::max())).c_str());
}

void JsonReadArchive::io(std::string_view name, float& value) {
    const Json* node = find(name);
    if (!node || node->is_null()) return;
    if (node->is_number()) {
        // Integers are also accepted; the double is narrowed to float.
        value = static_cast<float>(node->get<double>());
    } else if (node->is_string() && node->get_ref<const std::string&>() == "nan") {
        value = std::numeric_limits<float>::quiet_NaN();
    } else if (node->is_string() && node->get_ref<const std::string&>() == "inf") {
        value = std::numeric_limits<float>::infinity();
    } else if (node->is_string() && node->get_ref<const std::string&>() == "-inf") {
        value = -std::numeric_limits<float>::infinity();
    } else {
        wrongType(name, "a number");
    }
}

void JsonReadArchive::io(std::string_view name, bool& value) {
    const Json* node = find(name);
    if (!node || node->is_null()) return;
    if (!node->is_boolean()) wrongType(name, "true or false");
    value = node->get<bool>();
}

void JsonReadArchive::io(std::string_view name, ds_string& value) {
    const Json* node = find(name);
    if (!node || node->is_null()) return;
    if (!node->is_string()) wrongType(name, "a string");
    // As in the binary form, an empty text keeps the value it replaces.
    if (auto text = toUtf16(node->get_ref<const std::string&>()); !text.empty()) value = std::move(text);
}

void JsonReadArchive::io(std::string_view name, Point& value) {
    const Json* node = find(name);
    if (!node || node->is_null()) return;
    if (!node->is_object()) wrongType(name, "an object with x and y");
    // Pushing the object lets pop refuse any key other than x and y.
    push(node, std::string(name));
    readInteger("x", value.x);
    readInteger("y", value.y);
    pop();
}

std::vector<std::uint8_t> JsonReadArchive::readBytes(const Json& node) {
    // Size and type are written for readers of the JSON; the bytes themselves say both.
    for (const char* key : {"size", "type", "base64", "path"}) markUsed(key);
    std::vector<std::uint8_t> bytes;
    if (auto it = node.find("base64"); it != node.end()) {
        if (!it->is_string()) wrongType("base64", "a string");
        bytes = decodeBase64(it->get_ref<const std::string&>());
    } else if (auto path = node.find("path"); path != node.end()) {
        if (!path->is_string()) wrongType("path", "a string");
        // Without a source, a "path" field is an error rather than an empty file.
        if (!source_) throw LoadError("Field " + position() + "/path: files cannot be read here");
        bytes = source_(path->get<std::string>());
    }
    return bytes;
}

void JsonReadArchive::io(std::string_view name, DS_FileData& value) {
    const Json* node = find(name);
    if (!node || node->is_null()) return;
    if (!node->is_object()) wrongType(name, "an object");
    push(node, std::string(name));
    // Built fresh, so a key missing from a present object takes DS_FileData's default, not the old
    // value. A throw leaves `value` untouched.
    DS_FileData file;
    readInteger("resourceId", file.resourceId);
    io("library", file.library);
    io("name", file.name);
    file.data = readBytes(*node);
    pop();
    value = std::move(file);
}

void JsonReadArchive::io(std::string_view name, DS_Blob& value) {
    const Json* node = find(name);
    if (!node || node->is_null()) return;
    if (!node->is_object()) wrongType(name, "an object");
    push(node, std::string(name));
    DS_Blob blob;
    io("name", blob.name);
    blob.data = readBytes(*node);
    pop();
    value = std::move(blob);
}

void JsonReadArchive::beginGroup(std::string_view name) {
    const Json* node = find(name);
    if (node && !node->is_null() && !node->is_object()) wrongType(name, "an object");
    // An absent or null group pushes a null frame; every read inside it keeps its value, and its
    // pop checks nothing.
    push(node && node->is_object() ? node : nullptr, std::string(name));
}

// The count comes from the array and the writer's count is ignored; an absent list gives 0, which
// transferList turns into an empty vector.
std::uint32_t JsonReadArchive::beginList(std::string_view name, std::uint32_t, std::size_t) {
    const Json* node = find(name);
    if (node && !node->is_null() && !node->is_array()) wrongType(name, "an array");
    if (node && node->is_null()) node = nullptr;
    // Checked before the cast to uint32 below.
    if (node && node->size() > std::numeric_limits<std::uint32_t>::max()) wrongType(name, "a shorter array");
    push(node, std::string(name));
    return node ? static_cast<std::uint32_t>(node->size()) : 0;
}

void JsonReadArchive::beginElement() {
    Frame& list = stack_.back();
    const std::size_t index = list.nextElement++;
    // Callers loop up to the count from beginList, so this fires only on a call beyond it.
    if (!list.node || index >= list.node->size()) throw std::logic_error("Element past the end of a JSON list");
    push(&(*list.node)[index], std::to_string(index));
}

// An array frame is not an object, so pop makes no key check here.
void JsonReadArchive::endList() { pop(); }

void JsonReadArchive::beginRecord(std::string_view name, RecordHeader& header) {
    const Json* node = find(name);
    // A base level or member record left out keeps its defaults; a record chosen by class cannot be.
    if (!node && !header.className.empty()) {
        push(nullptr, std::string(name));
        return;
    }
    if (!node || !node->is_object()) wrongType(name, "a record object with \"class\"");
    push(node, std::string(name));
    // A stored class replaces the header's name; when it is absent, the name already set stays.
    if (auto it = node->find("class"); it != node->end()) {
        if (!it->is_string()) wrongType("class", "a string");
        header.className = toUtf16(it->get_ref<const std::string&>());
    } else if (header.className.empty()) {
        wrongType("class", "present");
    }
    // Without "version", the registry's current version for the class is used (0 for an unknown
    // class). A header with no defaultVersion keeps the version it arrived with.
    if (node->contains("version"))
        readInteger("version", header.version);
    else if (header.defaultVersion)
        header.version = header.defaultVersion(header.className);
    // Marks "fields" used; the other keys are checked by hand because, once the frame is swapped,
    // pop checks the fields object and not the record object.
    const Json* fields = find("fields");
    if (fields && !fields->is_null() && !fields->is_object()) wrongType("fields", "an object");
    for (const auto& [key, value] : node->items())
        if (key != "class" && key != "version" && key != "fields") wrongType(key, "one of class, version, fields");
    // The record's frame is its fields object.
    stack_.back().node = fields && fields->is_object() ? fields : nullptr;
    // Clears "class", "version" and "fields", which belong to the record object and not to its
    // fields. A null fields node leaves every field at its default.
    stack_.back().used.clear();
    path_.back() = name.empty() ? "fields" : std::string(name) + "/fields";
}

} // namespace corvanne
