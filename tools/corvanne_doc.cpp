// corvanne-doc: scene documents as JSON, so scenes can be read and written by hand.
//
//   corvanne-doc dump SCENE [-o OUT.json] [--extract DIR]
//   corvanne-doc build SCENE.json -o SCENE
//
// dump names every class, version and field; embedded files carry their size and type and their
// bytes inline as base64, or as files in DIR. build reads that form back, with the stored
// versions; fields a hand-written file leaves out keep their defaults, records without a version
// take the current one, and "path" entries name files relative to the JSON file. Texts that name
// no picture of the document get one drawn from their words and font (see TextPictures.h).

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "document/JsonArchive.h"
#include "document/LoadError.h"
#include "scene/Document.h"
#include "ParseArguments.h"
#include "TextPictures.h"

namespace fs = std::filesystem;
using namespace corvanne;

namespace {

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes beside the target and renames, so a failed write never leaves half a file.
void writeFileAtomically(const fs::path& path, std::string_view bytes) {
    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("Cannot write " + temporary.string());
    }
    fs::rename(temporary, path);
}

std::string extensionFor(const std::string& type) {
    if (type == "jpeg") return ".jpg";
    if (type == "x-mesh") return ".x";
    if (type == "binary") return ".bin";
    return "." + type;
}

// The document's JSON form, with embedded files inline unless `sink` stores them.
Json documentJson(std::span<const std::uint8_t> bytes, const JsonWriteArchive::FileSink& sink) {
    Json json;
    ResourceBuffer buffer(bytes);
    DS_IOF_R stream(buffer);
    BinaryArchive source(stream);
    JsonWriteArchive target(json, sink);
    TeeArchive tee(source, target);
    SceneDocument document;
    transferDocument(tee, document, nullptr);
    return json;
}

// The document bytes of a JSON form, with the stored versions; `document` receives what was read.
std::vector<std::uint8_t> documentBytes(const Json& json, JsonReadArchive::FileSource files, SceneDocument& document) {
    JsonReadArchive source(json, std::move(files));
    std::vector<std::uint8_t> bytes;
    DS_IOF_W stream(bytes);
    BinaryArchive target(stream);
    TeeArchive tee(source, target);
    transferDocument(tee, document, nullptr);
    return bytes;
}

int dump(const std::string& scenePath, const std::string& outPath, const std::string& extractDir) {
    const auto bytes = readFile(scenePath);
    int fileCount = 0;
    JsonWriteArchive::FileSink sink;
    if (!extractDir.empty()) {
        fs::create_directories(extractDir);
        const fs::path base = outPath.empty() ? fs::current_path() : fs::absolute(outPath).parent_path();
        sink = [&, base](std::span<const std::uint8_t> data, const std::string& type) {
            const fs::path file = fs::path(extractDir) / ("file-" + std::to_string(fileCount++) + extensionFor(type));
            writeFileAtomically(file, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
            return fs::relative(fs::absolute(file), base).generic_string();
        };
    }
    const std::string text = documentJson(bytes, sink).dump(2) + "\n";
    if (outPath.empty())
        std::cout << text;
    else
        writeFileAtomically(outPath, text);
    return 0;
}

int build(const std::string& jsonPath, const std::string& outPath) {
    const auto text = readFile(jsonPath);
    Json json;
    try {
        json = Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& e) {
        throw LoadError(jsonPath + ": " + e.what());
    }
    const fs::path base = fs::absolute(jsonPath).parent_path();
    SceneDocument document;
    const auto besideTheJson = [&](const std::string& path) { return readFile(base / path); };
    auto bytes = documentBytes(json, besideTheJson, document);
    // The pictures are added to the document's own JSON form, which keeps every record's stored
    // version, and the document is written again from it.
    if (hasTextObjects(document)) {
        Json complete = documentJson(bytes, {});
        std::vector<std::string> warnings;
        const int added = embedTextPictures(document, complete, warnings);
        for (const auto& warning : warnings) std::cerr << "corvanne-doc: " << warning << "\n";
        if (added > 0) {
            SceneDocument withPictures;
            bytes = documentBytes(complete, {}, withPictures);
        }
    }
    writeFileAtomically(outPath, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Reads and writes Corvanne scene documents as JSON"};
    app.require_subcommand(1);

    std::string scenePath, outPath, extractDir, jsonPath, buildOut;
    auto* dumpCommand = app.add_subcommand("dump", "Print a scene document as JSON");
    dumpCommand->add_option("scene", scenePath, "Scene document")->required();
    dumpCommand->add_option("-o,--output", outPath, "Write the JSON here instead of standard output");
    dumpCommand->add_option("--extract", extractDir, "Write embedded files into this folder instead of inline");

    auto* buildCommand = app.add_subcommand("build", "Write a scene document from JSON");
    buildCommand->add_option("json", jsonPath, "JSON description")->required();
    buildCommand->add_option("-o,--output", buildOut, "Scene document to write")->required();

    corvanne::tools::AddVersionFlag(app, "corvanne-doc");
    if (const auto done = corvanne::tools::ParseArguments(app, argc, argv)) return *done;
    try {
        if (*dumpCommand) return dump(scenePath, outPath, extractDir);
        return build(jsonPath, buildOut);
    } catch (const std::exception& e) {
        std::cerr << "corvanne-doc: " << e.what() << "\n";
        return 1;
    }
}
