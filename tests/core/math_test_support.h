// Independent double-precision references and comparisons for the math tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "qv_math.h"

namespace math_test {

struct Vec3d {
    double x = 0, y = 0, z = 0;

    Vec3d() = default;
    Vec3d(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    Vec3d(const QVVector& v) : x(v.x), y(v.y), z(v.z) {}  // NOLINT: implicit on purpose
};

// Rodrigues' formula: v rotated by angle (radians, right-hand rule) about the
// unit axis n, in double precision.
inline Vec3d RotateAxisAngle(Vec3d n, double angle, Vec3d v) {
    const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = {n.x / len, n.y / len, n.z / len};
    const double c = std::cos(angle), s = std::sin(angle);
    const double d = n.x * v.x + n.y * v.y + n.z * v.z;
    const Vec3d nxv = {n.y * v.z - n.z * v.y, n.z * v.x - n.x * v.z, n.x * v.y - n.y * v.x};
    return {v.x * c + nxv.x * s + n.x * d * (1 - c), v.y * c + nxv.y * s + n.y * d * (1 - c),
            v.z * c + nxv.z * s + n.z * d * (1 - c)};
}

// The unit quaternion of a rotation by angle about axis n.
inline QVRotation AxisAngle(Vec3d n, double angle) {
    const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    const double s = std::sin(angle / 2) / len;
    return {static_cast<float>(n.x * s), static_cast<float>(n.y * s), static_cast<float>(n.z * s),
            static_cast<float>(std::cos(angle / 2))};
}

inline ::testing::AssertionResult VecNear(const QVVector& got, Vec3d want, double tol) {
    if (std::fabs(got.x - want.x) <= tol && std::fabs(got.y - want.y) <= tol && std::fabs(got.z - want.z) <= tol) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << "), want ("
                                         << want.x << ", " << want.y << ", " << want.z << ") within " << tol;
}

// q and -q are the same rotation: compare after aligning the signs.
inline ::testing::AssertionResult SameRotation(const QVRotation& got, const QVRotation& want, double tol) {
    const double dot = double(got.x) * want.x + double(got.y) * want.y + double(got.z) * want.z +
                       double(got.w) * want.w;
    const double sign = dot < 0 ? -1.0 : 1.0;
    const double d[4] = {got.x - sign * want.x, got.y - sign * want.y, got.z - sign * want.z,
                         got.w - sign * want.w};
    for (double e : d) {
        if (!(std::fabs(e) <= tol)) {
            return ::testing::AssertionFailure()
                   << "got (" << got.x << ", " << got.y << ", " << got.z << ", " << got.w << "), want ("
                   << want.x << ", " << want.y << ", " << want.z << ", " << want.w << ") up to sign within "
                   << tol;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace math_test
