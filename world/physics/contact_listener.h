// Contact listeners: the game's call-back for new contact points of one body
// or (the world's own) of every body. The call-back runs inside the step;
// world edits it makes wait for the end of the substep.
#pragma once

#include <cstdint>

#include "qv_math_vector.h"
#include "qv_physics_sim.h"  // PhysicsContactCallback

class CPhysicsRigidBody;
class CPhysicsWorld;


class CPhysicsContactListener {
public:
    CPhysicsContactListener() = default;
    // Detaches.
    ~CPhysicsContactListener();
    CPhysicsContactListener(const CPhysicsContactListener&) = delete;
    CPhysicsContactListener& operator=(const CPhysicsContactListener&) = delete;

    void SetCallback(PhysicsContactCallback callback, void* user) {
        callback_ = callback;
        user_ = user;
    }
    PhysicsContactCallback GetCallback() const { return callback_; }
    // Leaves the body it listened to, then listens to this one (null: none).
    // A body without a kit body takes no listener.
    void Attach(CPhysicsRigidBody* body);
    CPhysicsRigidBody* GetAttached() const { return attached_; }

    // One new point; true when the call-back rejected it.
    bool Report(CPhysicsRigidBody* bodyA, CPhysicsRigidBody* bodyB, const QVVector& position, const QVVector& normal,
                float speed) const;

    // How many listeners listen to a body now, in every world.
    static std::uint32_t GetAttachedCount();
    // The body is going: every listener of it forgets it.
    static void DetachAll(CPhysicsRigidBody& body);
    // Asks each listener of the body, and true when one rejected. A listener
    // that a call-back detaches or destroys is not asked after that.
    static bool ReportToListenersOf(CPhysicsRigidBody& body, CPhysicsRigidBody* bodyA, CPhysicsRigidBody* bodyB,
                                    const QVVector& position, const QVVector& normal, float speed);

private:
    static bool IsListening(const CPhysicsRigidBody& body, const CPhysicsContactListener* listener);

    CPhysicsRigidBody* attached_ = nullptr;
    CPhysicsContactListener* next_ = nullptr;  // the body's chain of listeners
    PhysicsContactCallback callback_ = nullptr;
    void* user_ = nullptr;
};
