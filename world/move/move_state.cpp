#include "world/move/move_state.h"

#include <cmath>

#include "objects/base/qv_object.h"
#include "world/bsp/world_bsp.h"

namespace {

// Below these squared lengths velocity and acceleration count as none.
constexpr float kStillSqr = 0.1f;
// Along the ground normal, what counts as leaving the ground or pushing off.
constexpr float kAwayFromGround = 0.01f;

void Rest(CQVObject& object) {
    object.velocity = {};
    object.acceleration = {};
    object.internalFlags &= static_cast<std::uint16_t>(~kInternalMovePending);
}

// Below this k dt the offset's factor of a takes its series.
constexpr double kFrictionSeriesLimit = 1e-2;

// One step of dv/dt = a - k v: v' = v f + a g and offset = v g + a h with
// x = k dt, f = e^-x, g = (1 - f) / k and h = (x - 1 + f) / k^2. The usual
// form of the offset, a/k dt + (k v - a)(1 - f) / k^2, subtracts two terms
// that grow like 1/k, which in float is nonsense for small k; these factors
// have no cancellation (in double: x^2 and k^2 of any float stay in range).
struct FrictionFactors {
    float f;
    float g;
    float h;
};

FrictionFactors Friction(float k, float dt) {
    const double x = static_cast<double>(k) * dt;
    const double kd = k;
    const double oneMinusF = -std::expm1(-x);
    double h;
    if (x < kFrictionSeriesLimit) {
        // (x - 1 + e^-x) / x^2 = 1/2 - x/6 + x^2/24 - x^3/120 + ...
        h = static_cast<double>(dt) * dt * (0.5 + x * (-1.0 / 6 + x * (1.0 / 24 + x * (-1.0 / 120))));
    } else {
        h = (x - oneMinusF) / (kd * kd);
    }
    return {static_cast<float>(std::exp(-x)), static_cast<float>(oneMinusF / kd), static_cast<float>(h)};
}

QVVector GroundNormal(const CQVObject& object, const MoveState& state) {
    if (object.touchedData && object.standingOn) {
        const auto* const node = static_cast<const WorldBspNode*>(object.touchedData);
        if (node->poly && node->poly->normal) {
            QVMatrix34 rotation;
            object.standingOn->rotation.ConvertToMatrix(rotation);
            return rotation.Apply3x3(*node->poly->normal);
        }
    }
    return -state.forceDirection;
}

}  // namespace

void MoveState::SetGlobalForce(const QVVector& force) {
    globalForce = force;
    const float length = force.Mag();
    forceDirection = length <= kMinForceLength ? QVVector{} : force * (1.0f / length);
}

void ScaleToLength(QVVector& vector, float length) {
    const float mag = vector.Mag();
    if (mag == 0.0f) return;
    vector *= length / mag;
}

void DoUpdateMovement(const MoveState& state, CQVObject& object, QVVector& offset, QVVector& v, QVVector& a,
                      bool affectedByForce, float dt) {
    const bool still = v.MagSqr() < kStillSqr;
    const bool unaccelerated = a.MagSqr() < kStillSqr;
    if (still) v = {};
    if (unaccelerated) a = {};
    offset = {};
    const QVVector& force = state.globalForce;

    if (!affectedByForce) {
        if (still && unaccelerated) {
            // Only the working copies were small: the object keeps its own
            // fields, so a small velocity the game set is not lost.
            object.internalFlags &= static_cast<std::uint16_t>(~kInternalMovePending);
            return;
        }
    } else if (!object.standingOn) {
        a += force;
    } else {
        if (still && unaccelerated) {
            Rest(object);
            return;
        }
        const QVVector n = GroundNormal(object, state);
        const QVVector total = force + a;
        const float forceLength = force.Mag();
        // Without a force nothing is steep: the ground counts as walkable.
        const bool steep = forceLength > 0.0f && (force * (1.0f / forceLength)).Dot(n) > state.walkableSlopeLimit;
        if (steep) {
            const QVVector u = force * (1.0f / forceLength);
            const float magnitude = total.Mag();
            QVVector along = total - n * n.Dot(total);
            const float downhill = u.Dot(along);
            if (downhill < 0.0f) along -= u * downhill;
            ScaleToLength(along, magnitude);
            a = along;
        } else if ((v + force * dt).Dot(n) > kAwayFromGround) {
            a = total;
        } else {
            const float away = a.Dot(n);
            if (away > kAwayFromGround) {
                const float magnitude = a.Mag();
                a -= n * (away + 1.0f);
                ScaleToLength(a, magnitude);
            }
            const float k = object.motionCoefficient;
            if (k > 0.0f) {
                // The ground holds the object up: a speed along the force (the
                // fall it landed with) would only press it into the floor and,
                // worn down, lift it off again.
                const float falling = v.Dot(state.forceDirection);
                if (falling > 0.0f) v -= state.forceDirection * falling;
                const FrictionFactors friction = Friction(k, dt);
                const QVVector next = v * friction.f + a * friction.g;
                offset = v * friction.g + a * friction.h;
                object.velocity = next;
                v = next;
                return;
            }
        }
    }
    offset = v * dt + a * (dt * dt * 0.5f);
    object.velocity += a * dt;
    v = object.velocity;
}
