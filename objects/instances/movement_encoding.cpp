/*
 * Composes rigid transforms to measure root motion over an advance, raising the whole-loop delta
 * to a power when loops were crossed.
 */
#include "objects/instances/movement_encoding.h"

QVRigidTransform RigidPower(const QVRigidTransform& t, std::uint64_t n) {
    QVRigidTransform result;
    QVRigidTransform square = t;
    // Powers of one transform commute, so the order of the factors is free.
    while (n) {
        // For n = 5 (binary 101) the result takes t, then t to the fourth.
        if (n & 1) result = result * square;
        n >>= 1;
        if (n) square = square * square;
    }
    return result;
}

QVRigidTransform MovementDelta(const QVRigidTransform& before, const QVRigidTransform& after,
                               const QVRigidTransform& first, const QVRigidTransform& last, std::uint64_t loops) {
    // Must return here: loops - 1 below would wrap to a huge power.
    if (loops == 0) return before.GetRelative(after);
    const QVRigidTransform wholeLoop = first.GetRelative(last);
    return before.GetRelative(last) * RigidPower(wholeLoop, loops - 1) * first.GetRelative(after);
}
