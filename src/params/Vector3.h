#pragma once
// Three floats: positions in picture pixels, directions and the like.

namespace corvanne {

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    bool operator==(const Vec3&) const = default;
};

} // namespace corvanne
