/*
 * Turns a DirectX .x file, text or binary, into a reduced text .x file that keeps only frames,
 * frame transforms, meshes, mesh normals and texture coordinates, with counts and indices
 * validated. sanitizeXFile checks the 16-byte header and picks tokenizeText or tokenizeBinary to
 * build one shared Token list. It hands that list to Rewriter, which walks it as nested objects,
 * appends the kept ones to the output string and skips everything else by brace matching. Each
 * failure comes back as a message starting with "Mesh:", and the output string may then hold a
 * partial rewrite.
 */
#include "gfx/codecs/XFileSanitizer.h"

#include "base/LittleEndian.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace corvanne::gfx::detail {

namespace {

// Four bytes each: "xof ", a version, the format, and the float size.
constexpr std::size_t kHeaderSize = 16;

// One token of either encoding. Separators, strings, GUIDs and type keywords are dropped: the
// objects we keep have a fixed layout, and everything else is skipped by its braces.
struct Token {
    // negative is kept beside number so that a count or index written as -0 is still rejected,
    // even though -0.0 compares equal to 0.
    enum Kind { Name, Integer, Float, Open, Close } kind = Name;
    std::string name;  // Name
    double number = 0; // Integer and Float
    bool negative = false;
};

// Digits, signs and dots count as name characters, so a number such as -1.5e+3 comes out as one
// word that is sorted into a number afterwards.
bool isNameChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-' ||
           c == '.' || c == '+';
}

std::string tokenizeText(std::string_view text, std::vector<Token>& tokens) {
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Commas and semicolons are separators, so "1;2;3;," yields just three numbers.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';' || c == '\f' || c == '\v') {
            ++i;
        } else if (c == '#' || (c == '/' && i + 1 < text.size() && text[i + 1] == '/')) {
            const std::size_t end = text.find('\n', i);
            i = end == std::string_view::npos ? text.size() : end + 1;
        } else if (c == '"' || c == '<') {
            const std::size_t end = text.find(c == '"' ? '"' : '>', i + 1);
            if (end == std::string_view::npos) {
                return "Mesh: unterminated string";
            }
            i = end + 1;
        } else if (c == '{') {
            tokens.push_back({Token::Open, {}, 0, false});
            ++i;
        } else if (c == '}') {
            tokens.push_back({Token::Close, {}, 0, false});
            ++i;
        } else if (isNameChar(c)) {
            const std::size_t start = i;
            while (i < text.size() && isNameChar(text[i])) {
                ++i;
            }
            const std::string word(text.substr(start, i - start));
            const char first = word[0];
            // Only words that start like a number are numbers; "e5" or "x1" stay names.
            if ((first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.') {
                // Plain integers are counts and indices; anything else is read as a float.
                const bool negative = first == '-';
                const std::string_view digits = std::string_view(word).substr(negative ? 1 : 0);
                const bool integer =
                    !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
                if (integer) {
                    double value = 0;
                    for (const char d : digits) {
                        // Example: "-12" gives digits "12", value 12, then the token -12 with
                        // negative set.
                        value = value * 10 + (d - '0'); // exact far beyond any accepted count
                    }
                    tokens.push_back({Token::Integer, {}, negative ? -value : value, negative});
                } else if (word == "-1.#IND00" || word == "1.#IND00" || word == "1.#QNAN0") {
                    tokens.push_back({Token::Float, {}, 0.0, false}); // written by some exporters
                } else {
                    char* end = nullptr;
                    const double value = std::strtod(word.c_str(), &end);
                    // A word strtod reads only partly, such as "1.5x", keeps its leading number
                    // and the rest is ignored.
                    if (end == word.c_str()) {
                        tokens.push_back({Token::Name, word, 0, false}); // such as "..." in templates
                    } else {
                        tokens.push_back({Token::Float, {}, value, false});
                    }
                }
            } else {
                tokens.push_back({Token::Name, word, 0, false});
            }
        } else {
            ++i; // other punctuation of template declarations
        }
    }
    return {};
}

// Each token is a 16-bit little-endian code followed by a payload whose size depends on the code;
// floatSize comes from the header.
std::string tokenizeBinary(std::span<const std::uint8_t> body, std::size_t floatSize, std::vector<Token>& tokens) {
    enum : std::uint16_t {
        kName = 1,
        kString = 2,
        kInteger = 3,
        kGuid = 5,
        kIntegerList = 6,
        kFloatList = 7,
        kOpenBrace = 0x0A,
        kCloseBrace = 0x0B,
        kTemplate = 0x1F,
    };
    const std::string truncated = "Mesh: truncated binary data";
    std::size_t pos = 0;
    while (pos < body.size()) {
        if (body.size() - pos < 2) {
            return truncated;
        }
        const auto token = ReadLe16(body, pos);
        pos += 2;
        switch (token) {
        case kName:
        case kString: {
            // The length is compared with what remains after its own 4-byte field, written as
            // subtractions so nothing can overflow.
            if (body.size() - pos < 4 || body.size() - pos - 4 < ReadLe32(body, pos)) {
                return truncated;
            }
            const std::uint32_t length = ReadLe32(body, pos);
            pos += 4;
            // String payloads are skipped; only names become tokens.
            if (token == kName) {
                tokens.push_back(
                    {Token::Name, std::string(reinterpret_cast<const char*>(body.data()) + pos, length), 0, false});
            }
            pos += length;
            break;
        }
        case kInteger:
            if (body.size() - pos < 4) {
                return truncated;
            }
            // Binary integers are unsigned 32-bit, so negative stays false and every value fits a
            // double exactly.
            tokens.push_back({Token::Integer, {}, static_cast<double>(ReadLe32(body, pos)), false});
            pos += 4;
            break;
        case kGuid:
            if (body.size() - pos < 16) {
                return truncated;
            }
            pos += 16;
            break;
        case kIntegerList:
        case kFloatList: {
            if (body.size() - pos < 4) {
                return truncated;
            }
            const std::uint32_t count = ReadLe32(body, pos);
            pos += 4;
            const std::size_t elementSize = token == kIntegerList ? 4 : floatSize;
            // Dividing the remaining bytes avoids multiplying count by the element size; example:
            // 10 bytes left with 4-byte floats allow a count of at most 2.
            if ((body.size() - pos) / elementSize < count) {
                return truncated;
            }
            for (std::uint32_t k = 0; k < count; ++k, pos += elementSize) {
                if (token == kIntegerList) {
                    tokens.push_back({Token::Integer, {}, static_cast<double>(ReadLe32(body, pos)), false});
                } else if (elementSize == 4) {
                    float value;
                    std::memcpy(&value, body.data() + pos, 4);
                    tokens.push_back({Token::Float, {}, value, false});
                } else {
                    double value;
                    std::memcpy(&value, body.data() + pos, 8);
                    tokens.push_back({Token::Float, {}, value, false});
                }
            }
            break;
        }
        case kOpenBrace: tokens.push_back({Token::Open, {}, 0, false}); break;
        case kCloseBrace: tokens.push_back({Token::Close, {}, 0, false}); break;
        case kTemplate: tokens.push_back({Token::Name, "template", 0, false}); break;
        // Unknown codes consume only their two code bytes.
        default: break;
        }
    }
    return {};
}

// Names become plain identifiers, so that nothing in them reads as a number or punctuation.
std::string textName(const std::string& name) {
    std::string out;
    for (const char c : name.substr(0, 64)) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        out += plain ? c : '_';
    }
    if (!out.empty() && out[0] >= '0' && out[0] <= '9') {
        out.insert(out.begin(), '_');
    }
    return out;
}

// Non-finite values are written as 0. Nine significant digits are enough for a float to read back
// unchanged, and ".0" is added to integral results, so 2 becomes "2.0" while "1e+20" stays as it
// is.
std::string textFloat(double value) {
    if (!std::isfinite(value)) {
        value = 0.0;
    }
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.9g", value);
    std::string text = buffer;
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

// Reads the token list as nested objects and writes the kept ones as text.
class Rewriter {
public:
    // Keeps a reference to the tokens, which must outlive the Rewriter; pos_ is never reset, so a
    // second run would see no tokens.
    explicit Rewriter(const std::vector<Token>& tokens) : t_(tokens) {}

    std::string run(std::string& out) {
        out_ = &out;
        // Everything goes under one root frame: Assimp drops meshes that sit outside frames when
        // the file also has a top-level frame.
        out = "xof 0303txt 0032\nFrame Root {\n";
        // Each call to child consumes at least one token or returns an error, so the loop always
        // ends.
        while (pos_ < t_.size()) {
            if (std::string error = child("", 1); !error.empty()) {
                return error;
            }
        }
        out += "}\n";
        return {};
    }

private:
    // Handles one item inside an object of kind `parent` ("" at the top level).
    std::string child(const std::string& parent, int depth) {
        // Callers guarantee pos_ < t_.size() here.
        const Token& t = t_[pos_];
        if (t.kind == Token::Open) {
            return skipBlock(); // a reference such as { MaterialName }
        }
        // A Close token at this level also lands here, so a stray closing brace is dropped.
        if (t.kind != Token::Name) {
            ++pos_; // stray number
            return {};
        }
        // Object header: kind, optional instance name, opening brace.
        std::size_t brace = pos_ + 1;
        std::string name;
        if (brace < t_.size() && t_[brace].kind == Token::Name) {
            name = t_[brace].name;
            ++brace;
        }
        // A name not followed by a brace, or by one more name and a brace, is not an object.
        if (brace >= t_.size() || t_[brace].kind != Token::Open) {
            ++pos_; // a stray word
            return {};
        }
        const std::string kind = t.name;
        // Frames and meshes are kept only at top level or directly inside a Frame; inside any
        // other object they are skipped with it.
        const bool inFrame = parent.empty() || parent == "Frame";
        if (kind == "Frame" && inFrame) {
            // depth is 1 at top level and grows by one per nested Frame.
            if (depth >= kMaxXFileFrameDepth) {
                return "Mesh: frames nested too deeply";
            }
            pos_ = brace + 1;
            *out_ += "Frame " + textName(name) + " {\n";
            while (pos_ < t_.size() && t_[pos_].kind != Token::Close) {
                if (std::string error = child("Frame", depth + 1); !error.empty()) {
                    return error;
                }
            }
            // The loop stops at a Close or at the end of the tokens; close fails in the latter
            // case.
            return close("}\n");
        }
        if (kind == "FrameTransformMatrix" && parent == "Frame") {
            pos_ = brace + 1;
            *out_ += "FrameTransformMatrix {\n";
            // Exactly 16 numbers are read; any extra value before the brace makes close fail.
            for (int k = 0; k < 16; ++k) {
                double value = 0;
                if (std::string error = number(value); !error.empty()) {
                    return error;
                }
                *out_ += textFloat(value) + (k < 15 ? "," : ";;");
            }
            return close("\n}\n");
        }
        if (kind == "Mesh" && inFrame) {
            pos_ = brace + 1;
            return mesh(name);
        }
        // Every other object, such as a FrameTransformMatrix outside a Frame or a Mesh inside a
        // Mesh, is skipped from its opening brace.
        pos_ = brace;
        return skipBlock();
    }

    // Follows the Mesh layout: vertex count, positions, face list, then child objects. Only the
    // first MeshNormals and the first MeshTextureCoords are written; later ones and all other
    // children are skipped.
    std::string mesh(const std::string& name) {
        std::uint32_t vertexCount = 0;
        if (std::string error = count(vertexCount, 3); !error.empty()) {
            return error;
        }
        *out_ += "Mesh " + textName(name) + " {\n" + std::to_string(vertexCount) + ";\n";
        if (std::string error = vectors(vertexCount, 3, true); !error.empty()) {
            return error;
        }
        std::vector<std::uint32_t> faceSizes;
        if (std::string error = faces(vertexCount, faceSizes); !error.empty()) {
            return error;
        }
        bool haveNormals = false;
        bool haveUvs = false;
        while (pos_ < t_.size() && t_[pos_].kind != Token::Close) {
            const Token& t = t_[pos_];
            // A child header is a name, an optional instance name and an opening brace; brace is
            // only meaningful when header is true.
            const bool header =
                t.kind == Token::Name && pos_ + 1 < t_.size() &&
                (t_[pos_ + 1].kind == Token::Open ||
                 (t_[pos_ + 1].kind == Token::Name && pos_ + 2 < t_.size() && t_[pos_ + 2].kind == Token::Open));
            const std::size_t brace = header ? pos_ + (t_[pos_ + 1].kind == Token::Open ? 1 : 2) : 0;
            if (header && t.name == "MeshNormals" && !haveNormals) {
                pos_ = brace + 1;
                haveNormals = true;
                std::uint32_t normalCount = 0;
                if (std::string error = count(normalCount, 3); !error.empty()) {
                    return error;
                }
                *out_ += "MeshNormals {\n" + std::to_string(normalCount) + ";\n";
                if (std::string error = vectors(normalCount, 3); !error.empty()) {
                    return error;
                }
                std::vector<std::uint32_t> normalFaceSizes;
                // Normal faces index the normal list, so their limit is normalCount, not the
                // vertex count.
                if (std::string error = faces(normalCount, normalFaceSizes); !error.empty()) {
                    return error;
                }
                // Only the number of faces must match; the corner count of each face is not
                // compared.
                if (normalFaceSizes.size() != faceSizes.size()) {
                    return "Mesh: normal face count does not match the face count";
                }
                if (std::string error = close("}\n"); !error.empty()) {
                    return error;
                }
            } else if (header && t.name == "MeshTextureCoords" && !haveUvs) {
                pos_ = brace + 1;
                haveUvs = true;
                std::uint32_t uvCount = 0;
                if (std::string error = count(uvCount, 2); !error.empty()) {
                    return error;
                }
                // One texture coordinate per vertex is required.
                if (uvCount != vertexCount) {
                    return "Mesh: texture coordinate count does not match the vertex count";
                }
                *out_ += "MeshTextureCoords {\n" + std::to_string(uvCount) + ";\n";
                if (std::string error = vectors(uvCount, 2); !error.empty()) {
                    return error;
                }
                if (std::string error = close("}\n"); !error.empty()) {
                    return error;
                }
            } else if (header) {
                pos_ = brace;
                if (std::string error = skipBlock(); !error.empty()) {
                    return error;
                }
            } else if (t.kind == Token::Open) {
                if (std::string error = skipBlock(); !error.empty()) {
                    return error;
                }
            } else {
                // Stray numbers and names between children are dropped.
                ++pos_;
            }
        }
        return close("}\n");
    }

    // A count followed by that many items of at least `tokensPerItem` tokens each.
    std::string count(std::uint32_t& value, std::size_t tokensPerItem) {
        double number = 0;
        if (pos_ >= t_.size() || t_[pos_].kind != Token::Integer) {
            return "Mesh: count expected";
        }
        number = t_[pos_].number;
        ++pos_;
        // The flag catches -0 and the comparison catches values above kMaxXFileCount; magnitudes
        // of 10^15 and above are not printed exactly.
        if (t_[pos_ - 1].negative || number > kMaxXFileCount) {
            const double magnitude = std::fabs(number);
            const std::string shown =
                magnitude < 1e15 ? std::to_string(static_cast<std::uint64_t>(magnitude)) : "above 10^15";
            return std::string("Mesh: count ") + (t_[pos_ - 1].negative ? "-" : "") + shown + " is out of range";
        }
        value = static_cast<std::uint32_t>(number);
        // Dividing avoids overflow: with 10 tokens left and 3 per item, at most 3 items are
        // allowed. A claimed count can therefore never exceed what the token list can supply,
        // which bounds the loops that follow.
        if ((t_.size() - pos_) / tokensPerItem < value) {
            return "Mesh: truncated mesh data";
        }
        return {};
    }

    std::string number(double& value) {
        // Integers are accepted too, so a transform written as "1" is valid.
        if (pos_ >= t_.size() || (t_[pos_].kind != Token::Integer && t_[pos_].kind != Token::Float)) {
            return "Mesh: number expected";
        }
        value = t_[pos_++].number;
        return {};
    }

    // `n` vectors; positions (`finiteOnly`) must be finite, other values that are not read as 0.
    std::string vectors(std::uint32_t n, int components, bool finiteOnly = false) {
        for (std::uint32_t i = 0; i < n; ++i) {
            for (int c = 0; c < components; ++c) {
                double value = 0;
                if (std::string error = number(value); !error.empty()) {
                    return error;
                }
                // Checked after narrowing to float, so a double such as 1e300 that overflows a
                // float is rejected as well.
                if (finiteOnly && !std::isfinite(static_cast<float>(value))) {
                    return "Mesh: vertex position is not a finite number";
                }
                *out_ += textFloat(value) + ';';
            }
            *out_ += i + 1 < n ? ",\n" : ";\n";
        }
        // Example of the output: two 3-component vectors become "1.0;2.0;3.0;,\n4.0;5.0;6.0;;\n".
        // An empty list still gets its closing ';'.
        if (n == 0) {
            *out_ += ";\n";
        }
        return {};
    }

    // A face list whose indices must address `indexLimit` elements.
    std::string faces(std::uint32_t indexLimit, std::vector<std::uint32_t>& sizes) {
        std::uint32_t faceCount = 0;
        if (std::string error = count(faceCount, 1); !error.empty()) {
            return error;
        }
        *out_ += std::to_string(faceCount) + ";\n";
        // Faces of any size pass here, including ones with fewer than three corners.
        for (std::uint32_t f = 0; f < faceCount; ++f) {
            std::uint32_t n = 0;
            if (std::string error = count(n, 1); !error.empty()) {
                return error;
            }
            *out_ += std::to_string(n) + ';';
            for (std::uint32_t k = 0; k < n; ++k) {
                if (pos_ >= t_.size() || t_[pos_].kind != Token::Integer) {
                    return "Mesh: face index expected";
                }
                const Token& index = t_[pos_++];
                // The negative flag catches -0; the limit check catches every other index that
                // does not address an element.
                if (index.negative || index.number >= indexLimit) {
                    return "Mesh: face index out of range";
                }
                *out_ += std::to_string(static_cast<std::uint32_t>(index.number)) + (k + 1 < n ? "," : ";");
            }
            *out_ += f + 1 < faceCount ? ",\n" : ";\n";
            sizes.push_back(n);
        }
        if (faceCount == 0) {
            *out_ += ";\n";
        }
        return {};
    }

    // Writes text only after the closing brace is confirmed.
    std::string close(const char* text) {
        if (pos_ >= t_.size() || t_[pos_].kind != Token::Close) {
            return "Mesh: closing brace expected";
        }
        ++pos_;
        *out_ += text;
        return {};
    }

    // Skips from an opening brace to its match.
    std::string skipBlock() {
        int depth = 0;
        for (; pos_ < t_.size(); ++pos_) {
            depth += t_[pos_].kind == Token::Open ? 1 : 0;
            depth -= t_[pos_].kind == Token::Close ? 1 : 0;
            if (depth == 0) {
                ++pos_;
                return {};
            }
        }
        return "Mesh: unbalanced braces";
    }

    const std::vector<Token>& t_;
    std::size_t pos_ = 0;
    // Set by run; each writing method appends through it.
    std::string* out_ = nullptr;
};

} // namespace

std::string sanitizeXFile(std::span<const std::uint8_t> bytes, std::string& text) {
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), "xof ", 4) != 0) {
        return "Mesh: not a DirectX .x file";
    }
    // Format sits at bytes 8 to 11 and float size at bytes 12 to 15; the version bytes are not
    // checked.
    const std::string_view format(reinterpret_cast<const char*>(bytes.data()) + 8, 4);
    const std::string_view floatBits(reinterpret_cast<const char*>(bytes.data()) + 12, 4);
    // The float size is checked first, so any format with a bad size reports that instead.
    if (floatBits != "0032" && floatBits != "0064") {
        return "Mesh: unsupported float size '" + std::string(floatBits) + "'";
    }
    const std::span<const std::uint8_t> body = bytes.subspan(kHeaderSize);
    std::vector<Token> tokens;
    std::string error;
    if (format == "txt ") {
        error = tokenizeText(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()), tokens);
    } else if (format == "bin ") {
        // "0064" means binary float lists hold 8-byte doubles; text files ignore the size.
        error = tokenizeBinary(body, floatBits == "0064" ? 8 : 4, tokens);
    } else if (format == "tzip" || format == "bzip") {
        return "Mesh: compressed .x files are not supported";
    } else {
        return "Mesh: unsupported .x format '" + std::string(format) + "'";
    }
    if (!error.empty()) {
        return error;
    }
    // tokens outlives the temporary Rewriter that refers to it.
    return Rewriter(tokens).run(text);
}

} // namespace corvanne::gfx::detail
