#pragma once
// Layers on a test device, with pictures handed over through a resource manager as a document
// would carry them.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "resources/DocResManager.h"
#include "document/Stream.h"
#include "gfx/PngWriter.h"
#include "scene/DS_2D_Light.h"

namespace corvanne::testing {

// A resource manager holding each picture as an embedded PNG under its key.
inline std::unique_ptr<DS_DocResManager> managerWithPictures(gfx::Device* device,
                                                             const std::map<FileLinkKey, gfx::Image>& pictures) {
    std::vector<std::uint8_t> bytes;
    DS_IOF_W w(bytes);
    w.Write(static_cast<std::int32_t>(pictures.size()));
    for (const auto& [key, image] : pictures) {
        w.Write(key.name);
        w.Write(static_cast<std::uint64_t>(key.number));
        w.Write(std::int32_t{1});
        DS_FileData file;
        file.name = key.name;
        EXPECT_EQ(gfx::encodePng(image, file.data), "");
        w.Write(file);
    }
    for (int emptyMap = 0; emptyMap < 3; ++emptyMap) w.Write(std::int32_t{0}); // times, libraries, GUIDs
    auto manager = std::make_unique<DS_DocResManager>(device);
    ResourceBuffer buffer(bytes);
    DS_IOF_R stream(buffer);
    BinaryArchive ar(stream);
    manager->transfer(ar, DS_DocResManager::kVersion);
    return manager;
}

inline const FileLinkKey kPictureKey{u"picture.png", 1};
inline const FileLinkKey kBorderKey{u"border.png", 2};

// A layer showing `picture` (and `border` when not empty) on `device`, sized to its back buffer.
struct TestLayer {
    TestLayer(gfx::Device& device, const gfx::Image& picture, const gfx::Image& border = {}) {
        std::map<FileLinkKey, gfx::Image> pictures{{kPictureKey, picture}};
        if (!border.empty()) pictures.emplace(kBorderKey, border);
        resources = managerWithPictures(&device, pictures);
        layer.SetContext({&device, resources.get()});
        layer.BackgroundImage().SetKey(kPictureKey);
        layer.Camera().borderImage.SetKey(kBorderKey);
        layer.CreateDeviceObjects();
        layer.Resize(device.backBufferWidth(), device.backBufferHeight());
        layer.SetCameraEnabled(true);
        layer.RestoreDeviceObjects();
        layer.SetScreenTransform(1, 0, 0);
    }
    // The layer, with its view open to the test.
    struct Layer : DS_2D_Light {
        using DS_2D_Light::EditableView;
    };
    std::unique_ptr<DS_DocResManager> resources;
    Layer layer;
};

} // namespace corvanne::testing
