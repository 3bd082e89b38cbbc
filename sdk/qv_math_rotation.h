// Rotations and matrices shared by the engine and the game modules.
//
// Conventions every caller relies on:
// - QVRotation is a quaternion x, y, z, w; the identity is (0, 0, 0, 1).
// - QVMatrix is 4 x 4, row-major; vectors are columns multiplied on the
//   right (v' = M v). The rotation is the upper-left 3 x 3 block, the
//   translation elements 3, 7 and 11. QVMatrix34 is the first twelve floats of
//   the same layout, with the fourth row (0, 0, 0, 1) implied. Operations
//   named for 3 x 4 matrices touch only the first twelve floats of a QVMatrix.
// - The columns of a rotation's matrix are its right, up and forward axes
//   (the rotated x, y and z axes).
// - a * b rotates by b first, then by a.
#pragma once

#include <cmath>
#include <type_traits>

#include "qv_math_vector.h"

inline constexpr float kQVPi = 3.14159265358979323846f;

struct QVMatrix;
struct QVMatrix34;

struct QVRotation {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr QVRotation() = default;
    constexpr QVRotation(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr QVRotation Identity() { return {}; }

    // The Hamilton product a b.
    static QVRotation Multiply(const QVRotation& a, const QVRotation& b) {
        return {a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y),
                a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z),
                a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x),
                a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }
    QVRotation operator*(const QVRotation& b) const { return Multiply(*this, b); }

    QVRotation Conjugate() const { return {-x, -y, -z, w}; }

    // q v q*, with v as the pure quaternion (v, 0). q is not normalised first,
    // so a non-unit q also scales by its squared length.
    QVVector RotateVector(const QVVector& v) const {
        const QVRotation t = Multiply(*this, QVRotation(v.x, v.y, v.z, 0.0f));
        const QVRotation r = Multiply(t, Conjugate());
        return {r.x, r.y, r.z};
    }

    bool operator==(const QVRotation& b) const { return x == b.x && y == b.y && z == b.z && w == b.w; }
    bool operator!=(const QVRotation& b) const { return !(*this == b); }

    // Unit length; a rotation without length stays all zeros.
    QVRotation& Normalize() {
        const float len = std::sqrt(x * x + y * y + z * z + w * w);
        if (len == 0.0f) {
            x = y = z = w = 0.0f;
            return *this;
        }
        x /= len;
        y /= len;
        z /= len;
        w /= len;
        return *this;
    }

    // out.x, y, z become the unit axis of the rotation by 2 acos(|w|): the
    // whole quaternion divided by the length of its vector part, negated when
    // w < 0 so that axis and angle describe this rotation. out.w has no use.
    // A rotation without vector part (no axis) gives all zeros.
    void GetAxis(QVRotation& out) const {
        const float vecLenSqr = x * x + y * y + z * z;
        if (vecLenSqr == 0.0f) {
            out = QVRotation(0.0f, 0.0f, 0.0f, 0.0f);
            return;
        }
        const float r = 1.0f / std::sqrt(vecLenSqr);
        out = QVRotation(x * r, y * r, z * r, w * r);
        if (w < 0.0f) out = QVRotation(-out.x, -out.y, -out.z, -out.w);
    }

    // The rotation's matrix into the first three rows of m, translation 0;
    // the fourth row of a QVMatrix is left as it was. Scaled by 2 / |q|^2 so a
    // non-unit quaternion still gives a rotation; the zero quaternion, which
    // is no rotation at all, gives the identity.
    inline void ConvertToMatrix(QVMatrix& m) const;
    inline void ConvertToMatrix(QVMatrix34& m) const;
    // This becomes the rotation of the matrix's 3 x 3 block (not normalised).
    inline void ConvertFromMatrix(const QVMatrix& m);
    inline void ConvertFromMatrix(const QVMatrix34& m);
};

inline QVRotation QuatMultiply(const QVRotation& a, const QVRotation& b) { return QVRotation::Multiply(a, b); }

inline bool Float4NearlyEqual(const QVRotation& a, const QVRotation& b, float tol) {
    const float fa[4] = {a.x, a.y, a.z, a.w};
    const float fb[4] = {b.x, b.y, b.z, b.w};
    return Float4NearlyEqual(fa, fb, tol);
}

// 0 at and above 1, pi at and below -1, so rounding never yields NaN.
inline float SafeACos(float x) {
    if (x >= 1.0f) return 0.0f;
    if (x <= -1.0f) return kQVPi;
    return std::acos(x);
}

struct QVMatrix {
    float m[16] = {1.0f, 0.0f, 0.0f, 0.0f,  //
                   0.0f, 1.0f, 0.0f, 0.0f,  //
                   0.0f, 0.0f, 1.0f, 0.0f,  //
                   0.0f, 0.0f, 0.0f, 1.0f};

    static constexpr QVMatrix Identity() { return {}; }

    float& At(int row, int col) { return m[row * 4 + col]; }
    float At(int row, int col) const { return m[row * 4 + col]; }

    inline QVVector Apply3x3(const QVVector& v) const;
    inline QVVector Apply(const QVVector& p) const;
    void Apply(QVVector& out, const QVVector& p) const { out = Apply(p); }
};

struct QVMatrix34 {
    float m[12] = {1.0f, 0.0f, 0.0f, 0.0f,  //
                   0.0f, 1.0f, 0.0f, 0.0f,  //
                   0.0f, 0.0f, 1.0f, 0.0f};

    static constexpr QVMatrix34 Identity() { return {}; }

    float& At(int row, int col) { return m[row * 4 + col]; }
    float At(int row, int col) const { return m[row * 4 + col]; }

    inline QVVector Apply3x3(const QVVector& v) const;
    inline QVVector Apply(const QVVector& p) const;
    void Apply(QVVector& out, const QVVector& p) const { out = Apply(p); }
};

static_assert(sizeof(QVRotation) == 16 && std::is_standard_layout_v<QVRotation> &&
              std::is_trivially_copyable_v<QVRotation>);
static_assert(sizeof(QVMatrix) == 64 && std::is_standard_layout_v<QVMatrix> &&
              std::is_trivially_copyable_v<QVMatrix>);
static_assert(sizeof(QVMatrix34) == 48 && std::is_standard_layout_v<QVMatrix34> &&
              std::is_trivially_copyable_v<QVMatrix34>);

// Shared bodies over the twelve leading floats of either matrix type.
namespace qv_math_detail {

inline QVVector Apply3x3(const float* m, const QVVector& v) {
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z,  //
            m[4] * v.x + m[5] * v.y + m[6] * v.z,  //
            m[8] * v.x + m[9] * v.y + m[10] * v.z};
}

inline QVVector Apply(const float* m, const QVVector& p) {
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3],  //
            m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],  //
            m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}

inline void RotationToRows(const QVRotation& q, float* m) {
    const float lenSqr = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    const float s = lenSqr != 0.0f ? 2.0f / lenSqr : 0.0f;
    m[0] = 1.0f - s * (q.y * q.y + q.z * q.z);
    m[1] = s * (q.x * q.y - q.w * q.z);
    m[2] = s * (q.x * q.z + q.w * q.y);
    m[3] = 0.0f;
    m[4] = s * (q.x * q.y + q.w * q.z);
    m[5] = 1.0f - s * (q.x * q.x + q.z * q.z);
    m[6] = s * (q.y * q.z - q.w * q.x);
    m[7] = 0.0f;
    m[8] = s * (q.x * q.z - q.w * q.y);
    m[9] = s * (q.y * q.z + q.w * q.x);
    m[10] = 1.0f - s * (q.x * q.x + q.y * q.y);
    m[11] = 0.0f;
}

inline QVRotation RotationFromRows(const float* m) {
    const auto at = [m](int row, int col) { return m[row * 4 + col]; };
    const float t = at(0, 0) + at(1, 1) + at(2, 2);
    // Down to this trace the direct formula keeps r = sqrt(t + 1) well away
    // from 0; closer to a half turn the largest diagonal element is used.
    if (t >= -0.999f) {
        const float r = std::sqrt(t + 1.0f);
        const float s = 0.5f / r;
        return {(at(2, 1) - at(1, 2)) * s, (at(0, 2) - at(2, 0)) * s, (at(1, 0) - at(0, 1)) * s, r / 2.0f};
    }
    int i = 0;
    if (at(1, 1) > at(0, 0)) i = 1;
    if (at(2, 2) > at(i, i)) i = 2;
    const int j = (i + 1) % 3;
    const int k = (i + 2) % 3;
    const float r = std::sqrt(at(i, i) - (at(j, j) + at(k, k)) + 1.0f);
    const float s = 0.5f / r;
    float v[3];
    v[i] = r / 2.0f;
    v[j] = (at(j, i) + at(i, j)) * s;
    v[k] = (at(k, i) + at(i, k)) * s;
    return {v[0], v[1], v[2], (at(k, j) - at(j, k)) * s};
}

// out = a b over the 3 x 4 parts; out may be a or b.
inline void Multiply34(const float* a, const float* b, float* out) {
    float r[12];
    for (int row = 0; row < 3; ++row) {
        const float* ar = a + row * 4;
        for (int col = 0; col < 3; ++col) {
            r[row * 4 + col] = ar[0] * b[col] + ar[1] * b[4 + col] + ar[2] * b[8 + col];
        }
        r[row * 4 + 3] = ar[0] * b[3] + ar[1] * b[7] + ar[2] * b[11] + ar[3];
    }
    for (int e = 0; e < 12; ++e) out[e] = r[e];
}

inline void ScaleColumns34(float* m, const QVVector& v) {
    for (int row = 0; row < 3; ++row) {
        m[row * 4 + 0] *= v.x;
        m[row * 4 + 1] *= v.y;
        m[row * 4 + 2] *= v.z;
    }
}

inline QVPlane TransformPlane(const float* m, const QVPlane& plane) {
    QVPlane out;
    out.normal = Apply3x3(m, plane.normal);
    out.dist = plane.dist + (out.normal.x * m[3] + out.normal.y * m[7] + out.normal.z * m[11]);
    return out;
}

}  // namespace qv_math_detail

inline void QVRotation::ConvertToMatrix(QVMatrix& out) const { qv_math_detail::RotationToRows(*this, out.m); }
inline void QVRotation::ConvertToMatrix(QVMatrix34& out) const { qv_math_detail::RotationToRows(*this, out.m); }
inline void QVRotation::ConvertFromMatrix(const QVMatrix& in) { *this = qv_math_detail::RotationFromRows(in.m); }
inline void QVRotation::ConvertFromMatrix(const QVMatrix34& in) { *this = qv_math_detail::RotationFromRows(in.m); }

inline QVVector QVMatrix::Apply3x3(const QVVector& v) const { return qv_math_detail::Apply3x3(m, v); }
inline QVVector QVMatrix::Apply(const QVVector& p) const { return qv_math_detail::Apply(m, p); }
inline QVVector QVMatrix34::Apply3x3(const QVVector& v) const { return qv_math_detail::Apply3x3(m, v); }
inline QVVector QVMatrix34::Apply(const QVVector& p) const { return qv_math_detail::Apply(m, p); }

inline QVVector MatrixRotateVector(const QVMatrix& m, const QVVector& v) { return m.Apply3x3(v); }
inline QVVector MatrixRotateVector(const QVMatrix34& m, const QVVector& v) { return m.Apply3x3(v); }

// The plane moved with the points by an affine rotation and translation.
inline QVPlane MatrixTransformPlane(const QVMatrix& m, const QVPlane& plane) {
    return qv_math_detail::TransformPlane(m.m, plane);
}
inline QVPlane MatrixTransformPlane(const QVMatrix34& m, const QVPlane& plane) {
    return qv_math_detail::TransformPlane(m.m, plane);
}

// Twelve values in row order: m00 m01 m02 m03 (translation x), m10 ...
inline void Matrix34Init(QVMatrix34& m, float m00, float m01, float m02, float m03, float m10, float m11,
                         float m12, float m13, float m20, float m21, float m22, float m23) {
    const float v[12] = {m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23};
    for (int e = 0; e < 12; ++e) m.m[e] = v[e];
}
inline void Matrix34Init(QVMatrix& m, float m00, float m01, float m02, float m03, float m10, float m11,
                         float m12, float m13, float m20, float m21, float m22, float m23) {
    const float v[12] = {m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23};
    for (int e = 0; e < 12; ++e) m.m[e] = v[e];
}

// out = a b: apply b, then a. out may be a or b.
inline void Matrix34Multiply(const QVMatrix34& a, const QVMatrix34& b, QVMatrix34& out) {
    qv_math_detail::Multiply34(a.m, b.m, out.m);
}
inline void Matrix34Multiply(const QVMatrix& a, const QVMatrix& b, QVMatrix& out) {
    qv_math_detail::Multiply34(a.m, b.m, out.m);
}

// The 3 x 3 block times diag(v): each axis column scaled, translation kept.
inline void Matrix34ScaleColumns(QVMatrix34& m, const QVVector& v) { qv_math_detail::ScaleColumns34(m.m, v); }
inline void Matrix34ScaleColumns(QVMatrix& m, const QVVector& v) { qv_math_detail::ScaleColumns34(m.m, v); }

// Right, up and forward: the columns of the rotation's matrix, of unit length
// even for a non-unit quaternion.
inline void RotationToAxes(const QVRotation& q, QVVector& right, QVVector& up, QVVector& forward) {
    QVMatrix34 m;
    q.ConvertToMatrix(m);
    right = {m.m[0], m.m[4], m.m[8]};
    up = {m.m[1], m.m[5], m.m[9]};
    forward = {m.m[2], m.m[6], m.m[10]};
}

// The rotated x, y and z axes of a unit quaternion.
inline QVVector quat_GetRight(const QVRotation& q) {
    return {1.0f - 2.0f * (q.y * q.y + q.z * q.z), 2.0f * (q.x * q.y + q.w * q.z), 2.0f * (q.x * q.z - q.w * q.y)};
}
inline QVVector quat_GetUp(const QVRotation& q) {
    return {2.0f * (q.x * q.y - q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z), 2.0f * (q.y * q.z + q.w * q.x)};
}
inline QVVector quat_GetForward(const QVRotation& q) {
    return {2.0f * (q.x * q.z + q.w * q.y), 2.0f * (q.y * q.z - q.w * q.x), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)};
}

// The rotation Ry(yaw) Rx(pitch) Rz(roll), angles in radians: roll about z
// first, then pitch about x, then yaw about y. Positive yaw turns forward
// (+z) towards +x; positive pitch turns it towards -y.
inline QVRotation quat_FromEuler(float pitch, float yaw, float roll) {
    const float cp = std::cos(pitch), sp = std::sin(pitch);
    const float cy = std::cos(yaw), sy = std::sin(yaw);
    const float cr = std::cos(roll), sr = std::sin(roll);
    QVMatrix34 ry, rx, rz;
    Matrix34Init(ry, cy, 0.0f, sy, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, -sy, 0.0f, cy, 0.0f);
    Matrix34Init(rx, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, cp, -sp, 0.0f, 0.0f, sp, cp, 0.0f);
    Matrix34Init(rz, cr, -sr, 0.0f, 0.0f, sr, cr, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    QVMatrix34 m;
    Matrix34Multiply(ry, rx, m);
    Matrix34Multiply(m, rz, m);
    QVRotation q;
    q.ConvertFromMatrix(m);
    return q;
}

// Spherical interpolation along the shorter arc (b is negated when the two
// point apart); nearly equal rotations blend linearly, where the sine would
// lose all precision. The result is not renormalised.
inline QVRotation QuatSlerp(const QVRotation& a, const QVRotation& b, float t) {
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    QVRotation c = b;
    if (dot < 0.0f) {
        dot = -dot;
        c = QVRotation(-b.x, -b.y, -b.z, -b.w);
    }
    float wa, wc;
    if (1.0f - dot <= 0.0001f) {
        wa = 1.0f - t;
        wc = t;
    } else {
        const float theta = std::acos(dot);
        const float sinTheta = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / sinTheta;
        wc = std::sin(t * theta) / sinTheta;
    }
    return {a.x * wa + c.x * wc, a.y * wa + c.y * wc, a.z * wa + c.z * wc, a.w * wa + c.w * wc};
}
