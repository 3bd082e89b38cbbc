// Actions: the game's code run on one body once per substep.
#pragma once

#include <cstdint>

#include "core/memory/owned.h"
#include "platform/physics/phys_kit.h"
#include "qv_physics_sim.h"  // PhysicsActionCallback

class CPhysicsRigidBody;
class CPhysicsWorld;


// The kit side of an action: holds one reference to its body.
class CPhysicsActionCallback final : public IKitAction {
public:
    CPhysicsActionCallback(CPhysicsWorld& world, CPhysicsRigidBody& body);
    // Leaves its world and releases the body.
    ~CPhysicsActionCallback();
    CPhysicsActionCallback(const CPhysicsActionCallback&) = delete;
    CPhysicsActionCallback& operator=(const CPhysicsActionCallback&) = delete;

    void OnKitStep(float seconds) override;
    void SetCallback(PhysicsActionCallback callback, void* user) {
        callback_ = callback;
        user_ = user;
    }
    CPhysicsRigidBody* GetBody() const { return body_; }
    // The world is going: never reach it again.
    void ForgetWorld() { world_ = nullptr; }

private:
    CPhysicsWorld* world_;
    CPhysicsRigidBody* body_;
    PhysicsActionCallback callback_ = nullptr;
    void* user_ = nullptr;
};

// The game's handle, reference-counted, from the engine heap.
class CPhysicsAction {
public:
    // One reference; null when memory is short.
    static CPhysicsAction* Create();
    void AddRef() { ++refCount_; }
    void Release();
    std::uint32_t GetRefCount() const { return refCount_; }

    // Drops the action it had; then, with a world and a body that has a kit
    // body, makes a new one (call-back none) acting on the body.
    bool Attach(CPhysicsWorld* world, CPhysicsRigidBody* body);
    // Kept by the action, when there is one.
    void SetCallback(PhysicsActionCallback callback, void* user);
    CPhysicsActionCallback* GetKitAction() const { return action_.get(); }

    CPhysicsAction() = default;
    ~CPhysicsAction() = default;
    CPhysicsAction(const CPhysicsAction&) = delete;
    CPhysicsAction& operator=(const CPhysicsAction&) = delete;

private:
    std::uint32_t refCount_ = 1;
    QVOwned<CPhysicsActionCallback> action_;
};
