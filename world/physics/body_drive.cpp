/*
 * Steers a body by turning the gap between its placement and a target into velocities.
 * phys_DriveBodyToTransform checks its input, gets the wanted velocities, mixes them with the
 * body's own by weight and writes both or neither. Nothing is kept between calls, so a caller that
 * follows a moving target has to call again with fresh values.
 */
#include "world/physics/body_drive.h"

#include <algorithm>
#include <cmath>

#include "world/physics/physics_units.h"
#include "world/physics/rigid_body.h"

namespace {

// Shortens v to the limit and keeps its direction: length 10 with limit 4 scales by 0.4. A NaN
// length fails the comparison, so v comes back as it was.
QVVector Limited(const QVVector& v, float limit) {
    const float length = std::sqrt(v.MagSqr());
    if (!(length > limit) || length == 0.0f) return v;
    return v * (limit / length);
}

}  // namespace

BodyDriveVelocities phys_WantedDriveVelocities(const CPhysicsRigidBody& body, const QVRigidTransform& target,
                                               float inverseTime, float maxLinearSpeed, float maxAngularSpeed) {
    QVVector position;
    QVRotation rotation;
    body.GetTransform(position, rotation);
    const QVVector centre = body.GetCenterOfMass();
    // The centre of mass in the body's frame, carried to the target frame.
    const QVVector localCentre = rotation.Conjugate().RotateVector(centre - position);
    const QVVector targetCentre = target.pos + target.rot.RotateVector(localCentre);

    BodyDriveVelocities out;
    out.linear = Limited((targetCentre - centre) * inverseTime, maxLinearSpeed);

    QVRotation turn = QuatMultiply(target.rot, rotation.Conjugate());
    // q and -q are the same rotation; the one with w at or above 0 turns by at most half a circle.
    if (turn.w < 0.0f) turn = QVRotation(-turn.x, -turn.y, -turn.z, -turn.w);
    // Rounding can leave w just above 1, where acos would give NaN.
    const float angle = 2.0f * std::acos(std::min(1.0f, turn.w));
    const float sinHalf = std::sqrt(turn.x * turn.x + turn.y * turn.y + turn.z * turn.z);
    if (angle > kDriveMinAngle && sinHalf > 0.0f) {
        const QVVector axis{turn.x / sinHalf, turn.y / sinHalf, turn.z / sinHalf};
        out.angular = Limited(axis * (angle * inverseTime), maxAngularSpeed);
    }
    return out;
}

void phys_DriveBodyToTransform(CPhysicsRigidBody& body, const QVRigidTransform& target, float inverseTime,
                               float weight, float maxLinearSpeed, float maxAngularSpeed) {
    if (!body.HasKitBody() || !IsFinite(target.pos) || !IsFinite(target.rot) || !std::isfinite(inverseTime) ||
        !std::isfinite(weight)) {
        return;
    }
    const float o = std::clamp(weight, 0.0f, 1.0f);
    const BodyDriveVelocities wanted =
        phys_WantedDriveVelocities(body, target, inverseTime, maxLinearSpeed, maxAngularSpeed);
    // A weight of 0.25 keeps three quarters of the present velocity and adds a quarter of the
    // wanted one.
    const QVVector linear = body.GetLinearVelocity() * (1.0f - o) + wanted.linear * o;
    const QVVector angular = body.GetAngularVelocity() * (1.0f - o) + wanted.angular * o;
    // Far enough or soon enough, the wanted speed passes the largest float:
    // the body keeps what it has rather than taking a NaN into the kit.
    if (!IsFinite(linear) || !IsFinite(angular)) return;
    // Both setters wake the body.
    body.SetLinearVelocity(linear);
    body.SetAngularVelocity(angular);
}
