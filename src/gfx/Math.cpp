/*
 * Builds rotation, view and projection matrices in the row-vector, left-handed convention, and
 * inverts matrices by Gauss-Jordan elimination. Each builder starts from an identity and fills
 * only the entries it needs.
 */
#include "gfx/Math.h"

#include <utility>

namespace corvanne::gfx {

// A zero axis normalizes to zero, which leaves cos(angle) on the diagonal, a uniform scale.
Matrix4 Matrix4::rotationAxis(Vector3 axis, float angle) {
    const Vector3 a = normalize(axis);
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    Matrix4 r;
    r.m[0][0] = t * a.x * a.x + c;
    r.m[0][1] = t * a.x * a.y + s * a.z;
    r.m[0][2] = t * a.x * a.z - s * a.y;
    r.m[1][0] = t * a.x * a.y - s * a.z;
    r.m[1][1] = t * a.y * a.y + c;
    r.m[1][2] = t * a.y * a.z + s * a.x;
    r.m[2][0] = t * a.x * a.z + s * a.y;
    r.m[2][1] = t * a.y * a.z - s * a.x;
    r.m[2][2] = t * a.z * a.z + c;
    return r;
}

// The camera basis vectors fill the columns, and the last row subtracts their dot products with
// the eye, so the eye maps to the origin. If up is parallel to the viewing direction the x axis
// becomes zero.
Matrix4 Matrix4::lookAtLH(Vector3 eye, Vector3 at, Vector3 up) {
    const Vector3 zAxis = normalize(at - eye);
    const Vector3 xAxis = normalize(cross(up, zAxis));
    const Vector3 yAxis = cross(zAxis, xAxis);
    Matrix4 r;
    r.m[0][0] = xAxis.x, r.m[0][1] = yAxis.x, r.m[0][2] = zAxis.x;
    r.m[1][0] = xAxis.y, r.m[1][1] = yAxis.y, r.m[1][2] = zAxis.y;
    r.m[2][0] = xAxis.z, r.m[2][1] = yAxis.z, r.m[2][2] = zAxis.z;
    r.m[3][0] = -dot(xAxis, eye);
    r.m[3][1] = -dot(yAxis, eye);
    r.m[3][2] = -dot(zAxis, eye);
    return r;
}

// m[2][3] copies view z into w; z' at near is n*f/(f-n) - n*f/(f-n) = 0, and at far it is f = w.
Matrix4 Matrix4::perspectiveFovLH(float fovY, float aspect, float zNear, float zFar) {
    const float yScale = 1.0f / std::tan(fovY * 0.5f);
    const float xScale = yScale / aspect;
    Matrix4 r;
    r.m[0][0] = xScale;
    r.m[1][1] = yScale;
    r.m[2][2] = zFar / (zFar - zNear);
    r.m[2][3] = 1.0f;
    r.m[3][2] = -zNear * zFar / (zFar - zNear);
    r.m[3][3] = 0.0f;
    return r;
}

// Depth becomes (z-n)/(f-n): with near 1 and far 11, z=6 gives 0.5.
Matrix4 Matrix4::orthoLH(float width, float height, float zNear, float zFar) {
    Matrix4 r;
    r.m[0][0] = 2.0f / width;
    r.m[1][1] = 2.0f / height;
    r.m[2][2] = 1.0f / (zFar - zNear);
    r.m[3][2] = zNear / (zNear - zFar);
    return r;
}

// x=left gives (2l-l-r)/(r-l) = -1 and x=right gives +1; y works the same way with bottom and top.
Matrix4 Matrix4::orthoOffCenterLH(float left, float right, float bottom, float top, float zNear, float zFar) {
    Matrix4 r;
    r.m[0][0] = 2.0f / (right - left);
    r.m[1][1] = 2.0f / (top - bottom);
    r.m[2][2] = 1.0f / (zFar - zNear);
    r.m[3][0] = (left + right) / (left - right);
    r.m[3][1] = (top + bottom) / (bottom - top);
    r.m[3][2] = zNear / (zNear - zFar);
    return r;
}

bool Matrix4::inverse(Matrix4& out) const {
    // Gauss-Jordan elimination with partial pivoting, in double for accuracy.
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = m[i][j];
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 4; ++row)
            if (std::fabs(a[row][col]) > std::fabs(a[pivot][col])) pivot = row;
        // A near-zero pivot reports the matrix as singular before `out` is written.
        if (std::fabs(a[pivot][col]) < 1e-12) return false;
        if (pivot != col)
            for (int j = 0; j < 8; ++j) std::swap(a[pivot][j], a[col][j]);
        // The pivot row is scaled to 1 and its column cleared from every other row, so the right
        // half ends as the inverse.
        const double inv = 1.0 / a[col][col];
        for (int j = 0; j < 8; ++j) a[col][j] *= inv;
        for (int row = 0; row < 4; ++row) {
            if (row == col) continue;
            const double f = a[row][col];
            if (f == 0.0) continue;
            for (int j = 0; j < 8; ++j) a[row][j] -= f * a[col][j];
        }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out.m[i][j] = static_cast<float>(a[i][j + 4]);
    return true;
}

} // namespace corvanne::gfx
