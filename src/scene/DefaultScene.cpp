/*
 * Returns the scene document built into the player, as the bytes between two externally defined
 * start and end symbols.
 */
#include "scene/DefaultScene.h"

extern "C" const unsigned char corvanne_default_scene_begin[];
extern "C" const unsigned char corvanne_default_scene_end[];

namespace corvanne {

std::span<const std::uint8_t> DefaultSceneDocument() {
    return {corvanne_default_scene_begin, corvanne_default_scene_end};
}

} // namespace corvanne
