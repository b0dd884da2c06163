#pragma once
// Vectors and 4x4 matrices in the row-vector convention the drawing code is written in:
// a point transforms as v' = v * M, so M = World * View * Projection applies World first.
// Coordinates are left-handed (x right, y up, z into the screen), and clip-space depth runs
// from 0 to w.

#include <cmath>

namespace corvanne::gfx {

struct Vector2 {
    float x = 0.0f, y = 0.0f;
};

struct Vector3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    friend Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend Vector3 operator*(float s, Vector3 a) { return a * s; }
    friend bool operator==(Vector3, Vector3) = default;
};

struct Vector4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    friend bool operator==(Vector4, Vector4) = default;
};

inline float dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vector3 a) { return std::sqrt(dot(a, a)); }
// A zero vector stays zero rather than turning into NaNs.
inline Vector3 normalize(Vector3 a) {
    const float len = length(a);
    return len > 0.0f ? a * (1.0f / len) : Vector3{};
}

struct Matrix4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static Matrix4 identity() { return {}; }
    static Matrix4 translation(float x, float y, float z) {
        Matrix4 r;
        r.m[3][0] = x;
        r.m[3][1] = y;
        r.m[3][2] = z;
        return r;
    }
    static Matrix4 scaling(float x, float y, float z) {
        Matrix4 r;
        r.m[0][0] = x;
        r.m[1][1] = y;
        r.m[2][2] = z;
        return r;
    }
    // Rotations turn clockwise when looking from the positive axis toward the origin
    // (left-handed), angles in radians.
    static Matrix4 rotationX(float angle) {
        const float c = std::cos(angle), s = std::sin(angle);
        Matrix4 r;
        r.m[1][1] = c;
        r.m[1][2] = s;
        r.m[2][1] = -s;
        r.m[2][2] = c;
        return r;
    }
    static Matrix4 rotationY(float angle) {
        const float c = std::cos(angle), s = std::sin(angle);
        Matrix4 r;
        r.m[0][0] = c;
        r.m[0][2] = -s;
        r.m[2][0] = s;
        r.m[2][2] = c;
        return r;
    }
    static Matrix4 rotationZ(float angle) {
        const float c = std::cos(angle), s = std::sin(angle);
        Matrix4 r;
        r.m[0][0] = c;
        r.m[0][1] = s;
        r.m[1][0] = -s;
        r.m[1][1] = c;
        return r;
    }
    // Rotation about an arbitrary axis through the origin; the axis need not be unit length.
    static Matrix4 rotationAxis(Vector3 axis, float angle);
    static Matrix4 lookAtLH(Vector3 eye, Vector3 at, Vector3 up);
    static Matrix4 perspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
    static Matrix4 orthoLH(float width, float height, float zNear, float zFar);
    static Matrix4 orthoOffCenterLH(float left, float right, float bottom, float top, float zNear, float zFar);

    friend Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
        Matrix4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                r.m[i][j] =
                    a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
        return r;
    }
    friend bool operator==(const Matrix4&, const Matrix4&) = default;

    Matrix4 transposed() const {
        Matrix4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) r.m[i][j] = m[j][i];
        return r;
    }
    // Returns false and leaves `out` untouched when the matrix is singular.
    bool inverse(Matrix4& out) const;
    const float* data() const { return &m[0][0]; }
};

// (v, 1) * M.
inline Vector4 transform(Vector3 v, const Matrix4& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2],
            v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + m.m[3][3]};
}
inline Vector4 transform(Vector4 v, const Matrix4& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2],
            v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3]};
}
// (v, 1) * M projected back to w = 1 (a zero w leaves the point unprojected).
inline Vector3 transformCoord(Vector3 v, const Matrix4& m) {
    const Vector4 r = transform(v, m);
    const float invW = r.w != 0.0f ? 1.0f / r.w : 1.0f;
    return {r.x * invW, r.y * invW, r.z * invW};
}
// (v, 0) * M: directions, without the translation.
inline Vector3 transformNormal(Vector3 v, const Matrix4& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

} // namespace corvanne::gfx
