#pragma once
// Layers on a test device, with pictures handed over through a resource manager as a document
// would carry them.

#include <map>
#include <memory>

#include "resources/DocResManager.h"
#include "scene/DS_2D_Light.h"
#include "support/StoredResources.h"

namespace corvanne::testing {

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
