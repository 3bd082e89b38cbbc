// Vectors, planes and boxes shared by the engine and the game modules.
// Plain single-precision value types; every operation is inline and keeps the
// order of its float operations, so the engine and every module compute
// bit-identical results.
#pragma once

#include <cmath>
#include <type_traits>

// Engine distances are 100 times the physics kit's. Positions, lengths, linear
// velocities and impulses are multiplied by these on the way in and out.
inline constexpr float kQVEngineToPhysics = 0.01f;
inline constexpr float kQVPhysicsToEngine = 100.0f;

struct QVVector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr QVVector() = default;
    constexpr QVVector(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    float MagSqr() const { return x * x + y * y + z * z; }
    float Mag() const { return std::sqrt(MagSqr()); }
    float Dot(const QVVector& b) const { return x * b.x + y * b.y + z * b.z; }

    QVVector operator+(const QVVector& b) const { return {x + b.x, y + b.y, z + b.z}; }
    QVVector operator-(const QVVector& b) const { return {x - b.x, y - b.y, z - b.z}; }
    QVVector operator-() const { return {-x, -y, -z}; }
    QVVector operator*(float f) const { return {x * f, y * f, z * f}; }

    QVVector& operator+=(const QVVector& b) {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    QVVector& operator-=(const QVVector& b) {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    QVVector& operator*=(float f) { return ScaleInPlace(f); }
    // Multiplies by the reciprocal: one division instead of three, and the
    // rounding every caller has always seen.
    QVVector& operator/=(float f) {
        const float r = 1.0f / f;
        x *= r;
        y *= r;
        z *= r;
        return *this;
    }

    bool operator==(const QVVector& b) const { return x == b.x && y == b.y && z == b.z; }
    bool operator!=(const QVVector& b) const { return !(*this == b); }

    QVVector& ScaleInPlace(float f) {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }

    // Scales to unit length. A vector without length (zero, or so short that
    // its squared length underflows) becomes the zero vector instead of NaNs.
    QVVector& Normalize() {
        const float mag = Mag();
        if (mag == 0.0f) {
            x = y = z = 0.0f;
            return *this;
        }
        const float r = 1.0f / mag;
        x *= r;
        y *= r;
        z *= r;
        return *this;
    }

    // b x a, the negative of the textbook a x b: (1,0,0).Cross((0,1,0)) is
    // (0,0,-1). Every caller's winding and normal depend on this order.
    QVVector Cross(const QVVector& b) const {
        return {b.y * z - b.z * y, b.z * x - b.x * z, b.x * y - b.y * x};
    }
    void Cross(QVVector& out, const QVVector& b) const { out = Cross(b); }
};

inline QVVector operator*(float f, const QVVector& v) { return v * f; }

// Plane of the points p with normal . p = dist.
struct QVPlane {
    QVVector normal;
    float dist = 0.0f;
};

// Axis-aligned box, bounds included.
struct QVBox {
    QVVector min;
    QVVector max;
};

inline QVVector& VectorSubtractInPlace(QVVector& a, const QVVector& b) { return a -= b; }

// Grow a box point by point.
inline void VectorMinInto(QVVector& boxMin, const QVVector& v) {
    if (v.x < boxMin.x) boxMin.x = v.x;
    if (v.y < boxMin.y) boxMin.y = v.y;
    if (v.z < boxMin.z) boxMin.z = v.z;
}
inline void VectorMaxInto(QVVector& boxMax, const QVVector& v) {
    if (v.x > boxMax.x) boxMax.x = v.x;
    if (v.y > boxMax.y) boxMax.y = v.y;
    if (v.z > boxMax.z) boxMax.z = v.z;
}

inline float VectorDistSqr(const QVVector& a, const QVVector& b) { return (a - b).MagSqr(); }
inline float VectorDist(const QVVector& a, const QVVector& b) { return std::sqrt(VectorDistSqr(a, b)); }

inline QVVector VectorLerp(const QVVector& a, const QVVector& b, float t) {
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

// Two points exactly r apart count as within r.
inline bool PointsWithinDistance(const QVVector& a, const QVVector& b, float r) {
    return r * r >= VectorDistSqr(a, b);
}

inline bool BoxContainsPoint(const QVBox& box, float x, float y, float z) {
    return box.min.x <= x && x <= box.max.x && box.min.y <= y && y <= box.max.y &&
           box.min.z <= z && z <= box.max.z;
}
inline bool BoxContainsPoint(const QVBox& box, const QVVector& p) { return BoxContainsPoint(box, p.x, p.y, p.z); }

inline bool Float4NearlyEqual(const float (&a)[4], const float (&b)[4], float tol) {
    for (int i = 0; i < 4; ++i) {
        if (!(std::fabs(a[i] - b[i]) <= tol)) return false;
    }
    return true;
}
inline bool Float4NearlyEqual(const QVPlane& a, const QVPlane& b, float tol) {
    const float fa[4] = {a.normal.x, a.normal.y, a.normal.z, a.dist};
    const float fb[4] = {b.normal.x, b.normal.y, b.normal.z, b.dist};
    return Float4NearlyEqual(fa, fb, tol);
}

inline void CopyPlane(QVPlane& dst, const QVPlane& src) { dst = src; }

// Records and file formats rely on these layouts.
static_assert(sizeof(QVVector) == 12 && std::is_standard_layout_v<QVVector> &&
              std::is_trivially_copyable_v<QVVector>);
static_assert(sizeof(QVPlane) == 16 && std::is_standard_layout_v<QVPlane> &&
              std::is_trivially_copyable_v<QVPlane>);
static_assert(sizeof(QVBox) == 24 && std::is_standard_layout_v<QVBox> &&
              std::is_trivially_copyable_v<QVBox>);
