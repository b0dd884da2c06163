#pragma once
// A document's resource manager for tests, holding pictures and library files as a document would
// carry them: written as the manager's record and read back, so that the device objects are made
// the way loading makes them.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "document/Archive.h"
#include "document/Stream.h"
#include "gfx/Image.h"
#include "gfx/PngWriter.h"
#include "resources/DocResManager.h"

namespace corvanne::testing {

// A picture stored as embedded PNG files: several frames make an animation, with `times` if given.
struct StoredPicture {
    std::vector<gfx::Image> frames;
    std::vector<float> times;
};

struct StoredResources {
    std::map<FileLinkKey, StoredPicture> pictures;
    std::map<FileLinkKey, std::vector<DS_FileData>> libraryFiles;
};

inline std::unique_ptr<DS_DocResManager> resourceManager(gfx::Device* device, const StoredResources& stored) {
    std::vector<std::uint8_t> bytes;
    DS_IOF_W w(bytes);
    auto writeKey = [&](const FileLinkKey& key) {
        w.Write(key.name);
        w.Write(static_cast<std::uint64_t>(key.number));
    };
    w.Write(static_cast<std::int32_t>(stored.pictures.size()));
    for (const auto& [key, picture] : stored.pictures) {
        writeKey(key);
        w.Write(static_cast<std::int32_t>(picture.frames.size()));
        for (const auto& image : picture.frames) {
            DS_FileData file;
            file.name = key.name;
            EXPECT_EQ(gfx::encodePng(image, file.data), "");
            w.Write(file);
        }
    }
    std::int32_t timed = 0;
    for (const auto& [key, picture] : stored.pictures) timed += picture.times.empty() ? 0 : 1;
    w.Write(timed);
    for (const auto& [key, picture] : stored.pictures) {
        if (picture.times.empty()) continue;
        writeKey(key);
        w.Write(static_cast<std::int32_t>(picture.times.size()));
        for (float t : picture.times) w.Write(t);
    }
    w.Write(static_cast<std::int32_t>(stored.libraryFiles.size()));
    for (const auto& [key, files] : stored.libraryFiles) {
        writeKey(key);
        w.Write(static_cast<std::int32_t>(files.size()));
        for (const auto& file : files) w.Write(file);
    }
    w.Write(std::int32_t{0}); // GUID resources

    auto manager = std::make_unique<DS_DocResManager>(device);
    ResourceBuffer buffer(bytes);
    DS_IOF_R stream(buffer);
    BinaryArchive ar(stream);
    manager->transfer(ar, DS_DocResManager::kVersion);
    EXPECT_EQ(buffer.remaining(), 0u);
    return manager;
}

// A resource manager holding each picture as one embedded PNG under its key.
inline std::unique_ptr<DS_DocResManager> managerWithPictures(gfx::Device* device,
                                                             const std::map<FileLinkKey, gfx::Image>& pictures) {
    StoredResources stored;
    for (const auto& [key, image] : pictures) stored.pictures[key].frames.push_back(image);
    return resourceManager(device, stored);
}

} // namespace corvanne::testing
