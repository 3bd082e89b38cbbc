// Rigid and uniformly scaled transforms shared by the engine and the game
// modules. A transform maps a point p to position + scale * rotation(p);
// a * b applies b first, then a.
#pragma once

#include <type_traits>

#include "qv_math_rotation.h"
#include "qv_math_vector.h"

struct QVRigidTransform {
    QVVector pos;
    QVRotation rot;

    constexpr QVRigidTransform() = default;
    constexpr QVRigidTransform(const QVVector& p, const QVRotation& r) : pos(p), rot(r) {}

    void Init(const QVVector& p, const QVRotation& r) {
        pos = p;
        rot = r;
    }

    QVVector Apply(const QVVector& p) const { return pos + rot.RotateVector(p); }

    // a b: rotation a.rot b.rot, position a.pos + a.rot(b.pos).
    static QVRigidTransform Multiply(const QVRigidTransform& a, const QVRigidTransform& b) {
        return {a.pos + a.rot.RotateVector(b.pos), QuatMultiply(a.rot, b.rot)};
    }
    QVRigidTransform operator*(const QVRigidTransform& b) const { return Multiply(*this, b); }

    // this = a^-1 b: b expressed in a's frame. this may be a or b.
    void SetRelative(const QVRigidTransform& a, const QVRigidTransform& b) {
        const QVRotation inv = a.rot.Conjugate();
        const QVVector p = inv.RotateVector(b.pos - a.pos);
        const QVRotation r = QuatMultiply(inv, b.rot);
        pos = p;
        rot = r;
    }
    QVRigidTransform GetRelative(const QVRigidTransform& other) const {
        QVRigidTransform out;
        out.SetRelative(*this, other);
        return out;
    }

    QVRigidTransform GetInverse() const {
        const QVRotation inv = rot.Conjugate();
        return {-inv.RotateVector(pos), inv};
    }
    QVRigidTransform& Invert() { return *this = GetInverse(); }
};

struct QVTransform {
    QVVector pos;
    QVRotation rot;
    float scale = 1.0f;

    constexpr QVTransform() = default;
    constexpr QVTransform(const QVVector& p, const QVRotation& r, float s = 1.0f) : pos(p), rot(r), scale(s) {}
    constexpr explicit QVTransform(const QVRigidTransform& rigid) : pos(rigid.pos), rot(rigid.rot) {}

    QVVector Apply(const QVVector& p) const { return pos + rot.RotateVector(p) * scale; }

    // this = a b: rotation a.rot b.rot, position a.pos + a.scale a.rot(b.pos),
    // scale a.scale b.scale. this may be a or b.
    void SetProduct(const QVTransform& a, const QVTransform& b) {
        const QVVector p = a.pos + a.rot.RotateVector(b.pos) * a.scale;
        const QVRotation r = QuatMultiply(a.rot, b.rot);
        const float s = a.scale * b.scale;
        pos = p;
        rot = r;
        scale = s;
    }
    QVTransform operator*(const QVTransform& b) const {
        QVTransform out;
        out.SetProduct(*this, b);
        return out;
    }

    // this = a b for an unscaled b; a's scale is kept. this may be a.
    void ComposeRigid(const QVTransform& a, const QVRigidTransform& b) {
        const QVVector p = a.pos + a.rot.RotateVector(b.pos) * a.scale;
        const QVRotation r = QuatMultiply(a.rot, b.rot);
        const float s = a.scale;
        pos = p;
        rot = r;
        scale = s;
    }

    // The true inverse: rotation r*, scale 1 / scale, position
    // -(1 / scale) r*(position), so scaled model nodes and lights invert
    // exactly. A scale of 0 collapses every point, and no inverse exists; it
    // gets the finite stand-in that maps every point to the origin (scale 0,
    // position 0) rather than infinities.
    QVTransform GetInverse() const {
        const QVRotation inv = rot.Conjugate();
        const float invScale = scale != 0.0f ? 1.0f / scale : 0.0f;
        return {-inv.RotateVector(pos) * invScale, inv, invScale};
    }
    QVTransform& Invert() { return *this = GetInverse(); }
};

static_assert(sizeof(QVRigidTransform) == 28 && std::is_standard_layout_v<QVRigidTransform> &&
              std::is_trivially_copyable_v<QVRigidTransform>);
static_assert(sizeof(QVTransform) == 32 && std::is_standard_layout_v<QVTransform> &&
              std::is_trivially_copyable_v<QVTransform>);
