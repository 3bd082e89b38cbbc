/*
 * Ties a game call-back to one body and runs it from the kit's step. CPhysicsAction owns the
 * kit-side object, which holds a body reference and sits in the world's action list from
 * construction to destruction. Attach comes before SetCallback, since a call-back set with no
 * kit-side object is dropped.
 */
#include "world/physics/physics_action.h"

#include "world/physics/physics_world.h"
#include "world/physics/rigid_body.h"

CPhysicsActionCallback::CPhysicsActionCallback(CPhysicsWorld& world, CPhysicsRigidBody& body)
    : world_(&world), body_(&body) {
    body_->AddRef();
    world_->AddAction(*this);
}

CPhysicsActionCallback::~CPhysicsActionCallback() {
    if (world_) world_->RemoveAction(*this);
    body_->Release();
}

void CPhysicsActionCallback::OnKitStep(float seconds) {
    if (callback_) callback_(body_, seconds, user_);
}

CPhysicsAction* CPhysicsAction::Create() { return qv_MakeOwned<CPhysicsAction>().release(); }

void CPhysicsAction::Release() {
    if (refCount_ == 0 || --refCount_ != 0) return;
    QVHeapDeleter{}(this);
}

bool CPhysicsAction::Attach(CPhysicsWorld* world, CPhysicsRigidBody* body) {
    // The old action goes first, so a refused Attach leaves the handle empty.
    action_.reset();
    if (!world || !world->GetKitWorld() || !body || !body->HasKitBody()) return false;
    action_ = qv_MakeOwned<CPhysicsActionCallback>(*world, *body);
    return action_ != nullptr;
}

void CPhysicsAction::SetCallback(PhysicsActionCallback callback, void* user) {
    if (action_) action_->SetCallback(callback, user);
}
