#pragma once
// The scene document built into the player.

#include <cstdint>
#include <span>

namespace corvanne {

std::span<const std::uint8_t> DefaultSceneDocument();

} // namespace corvanne
