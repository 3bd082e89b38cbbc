// Engine distances are 100 times the physics kit's (the kit works in
// metres). Rotations, angular velocities, masses and times pass unchanged.
#pragma once

#include <cmath>

#include "platform/physics/phys_kit.h"
#include "qv_math_rotation.h"
#include "qv_math_transform.h"
#include "qv_math_vector.h"

// A length of 250 engine units is 2.5 in the kit, and 2.5 comes back as 250.
inline constexpr float kEngineToPhysics = 0.01f;
inline constexpr float kPhysicsToEngine = 100.0f;

inline float ToPhysicsUnits(float engine) { return engine * kEngineToPhysics; }
inline float ToEngineUnits(float kit) { return kit * kPhysicsToEngine; }

// The plain conversions copy components without scaling, for unit-free values such as normals and
// angular velocities. Positions and other lengths go through ToKitUnits and FromKitUnits instead.
inline KitVec3 ToKit(const QVVector& v) { return {v.x, v.y, v.z}; }
inline QVVector FromKit(const KitVec3& v) { return {v.x, v.y, v.z}; }
inline KitQuat ToKit(const QVRotation& q) { return {q.x, q.y, q.z, q.w}; }
inline QVRotation FromKit(const KitQuat& q) { return {q.x, q.y, q.z, q.w}; }
inline KitVec3 ToKitUnits(const QVVector& v) { return ToKit(v * kEngineToPhysics); }
inline QVVector FromKitUnits(const KitVec3& v) { return FromKit(v) * kPhysicsToEngine; }

// The vector and rotation forms fail when a single component is infinite or not a number.
inline bool IsFinite(float v) { return std::isfinite(v); }
inline bool IsFinite(const QVVector& v) { return IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z); }
inline bool IsFinite(const QVRotation& q) { return IsFinite(q.x) && IsFinite(q.y) && IsFinite(q.z) && IsFinite(q.w); }
