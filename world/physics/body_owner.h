// What a rigid body needs from the engine object it belongs to. The object
// layer implements it; the physics wrappers know nothing else about objects.
#pragma once

class CPhysicsRigidBody;

class IPhysicsBodyOwner {
public:
    // Once per world step in which one of the owner's dynamic bodies was awake.
    virtual void UpdateFromPhysics() = 0;
    // A body's state came from the server.
    virtual void SyncObjectFromPhysics(CPhysicsRigidBody& body) = 0;
    // Right after UpdateFromPhysics.
    virtual void DetachStandingObjects() = 0;
    // The chain field of the step's update list (circular; null while the
    // owner is not listed).
    virtual IPhysicsBodyOwner*& PhysicsUpdateLink() = 0;

protected:
    ~IPhysicsBodyOwner() = default;
};
