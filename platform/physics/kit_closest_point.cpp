/*
 * Finds where two bodies are nearest by running the dispatcher's closest-point algorithm once,
 * outside any step, on their current poses. The algorithm reports its points to a collector that
 * replaces the usual manifold result, so no contact is stored, and the caller's outputs are
 * written only when a point was found.
 */
#include "platform/physics/kit_world_state.h"

namespace {

// Keeps the nearest of the points a routine reports.
class NearestPointCollector final : public btManifoldResult {
public:
    NearestPointCollector(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b, btScalar tolerance)
        : btManifoldResult(a, b) {
        m_closestPointDistanceThreshold = tolerance;
    }

    void addContactPoint(const btVector3& /*normalOnBInWorld*/, const btVector3& pointInWorld, btScalar depth) override {
        // Depth is a signed distance, negative in overlap, so the deepest point wins: reports of
        // 0.2, -0.1 and 0.05 leave -0.1. On a tie the first stays.
        if (found && depth >= distance) return;
        found = true;
        distance = depth;
        point = pointInWorld;
    }

    bool found = false;
    btScalar distance = 0;
    btVector3 point{0, 0, 0};
};

}  // namespace

bool KitWorld::GetClosestPoint(const KitBody& bodyA, const KitBody& bodyB, float tolerance, KitVec3& point,
                               float& distance) const {
    const btRigidBody* const a = bodyA.state_->body.get();
    const btRigidBody* const b = bodyB.state_->body.get();
    btCollisionDispatcher* const dispatcher = state_->dispatcher.get();
    if (!a || !b || !dispatcher || a == b) return false;
    const btCollisionObjectWrapper wrapA(nullptr, a->getCollisionShape(), a, a->getWorldTransform(), -1, -1);
    const btCollisionObjectWrapper wrapB(nullptr, b->getCollisionShape(), b, b->getWorldTransform(), -1, -1);
    btCollisionAlgorithm* const algorithm =
        dispatcher->findAlgorithm(&wrapA, &wrapB, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
    if (!algorithm) return false;
    NearestPointCollector collector(&wrapA, &wrapB, tolerance);
    const btDispatcherInfo& info = state_->world->getDispatchInfo();
    algorithm->processCollision(&wrapA, &wrapB, info, &collector);
    // The dispatcher built it in its own memory, so it is destroyed by hand and the memory handed
    // back; delete would be wrong.
    algorithm->~btCollisionAlgorithm();
    dispatcher->freeCollisionAlgorithm(algorithm);
    if (!collector.found) return false;
    point = kit_FromBt(collector.point);
    distance = collector.distance;
    return true;
}
