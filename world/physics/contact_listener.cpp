/*
 * Keeps a body's listeners in a chain linked through the listeners themselves, and passes new
 * contact points to their call-backs. Attach is the one place that links, unlinks and counts, so
 * the destructor and DetachAll both go through it. Reporting walks a copy of the chain and merges
 * the answers into one reject flag.
 */
#include "world/physics/contact_listener.h"

#include <vector>

#include "world/physics/rigid_body.h"

namespace {

// Listeners attached to any body of any world (main thread only).
std::uint32_t g_attachedListeners = 0;

}  // namespace

CPhysicsContactListener::~CPhysicsContactListener() { Attach(nullptr); }

std::uint32_t CPhysicsContactListener::GetAttachedCount() { return g_attachedListeners; }

void CPhysicsContactListener::Attach(CPhysicsRigidBody* body) {
    if (attached_) {
        // link is the pointer that leads to this listener, so removing the chain's head needs no
        // special case.
        CPhysicsContactListener** link = &attached_->firstListener_;
        while (*link && *link != this) link = &(*link)->next_;
        if (*link) *link = next_;
        next_ = nullptr;
        attached_ = nullptr;
        --g_attachedListeners;
    }
    if (!body || !body->HasKitBody()) return;
    ++g_attachedListeners;
    attached_ = body;
    next_ = body->firstListener_;
    body->firstListener_ = this;
}

bool CPhysicsContactListener::Report(CPhysicsRigidBody* bodyA, CPhysicsRigidBody* bodyB, const QVVector& position,
                                     const QVVector& normal, float speed) const {
    if (!callback_) return false;
    // A call-back that leaves this untouched accepts the point.
    std::uint8_t reject = 0;
    callback_(bodyA, bodyB, &position, &normal, speed, &reject, user_);
    return reject != 0;
}

// Each pass unlinks the current head, which ends the loop.
void CPhysicsContactListener::DetachAll(CPhysicsRigidBody& body) {
    while (body.firstListener_) body.firstListener_->Attach(nullptr);
}

bool CPhysicsContactListener::IsListening(const CPhysicsRigidBody& body, const CPhysicsContactListener* listener) {
    // Compares addresses only and never reads through listener, which may already be destroyed.
    for (const CPhysicsContactListener* l = body.firstListener_; l; l = l->next_) {
        if (l == listener) return true;
    }
    return false;
}

bool CPhysicsContactListener::ReportToListenersOf(CPhysicsRigidBody& body, CPhysicsRigidBody* bodyA,
                                                  CPhysicsRigidBody* bodyB, const QVVector& position,
                                                  const QVVector& normal, float speed) {
    if (!body.firstListener_) return false;
    // Call-backs may detach or destroy listeners: walk a copy and ask only
    // those still listening.
    std::vector<const CPhysicsContactListener*> listeners;
    for (const CPhysicsContactListener* l = body.firstListener_; l; l = l->next_) listeners.push_back(l);
    bool rejected = false;
    for (const CPhysicsContactListener* listener : listeners) {
        // A rejection does not stop the loop; later listeners still hear of the point.
        if (IsListening(body, listener) && listener->Report(bodyA, bodyB, position, normal, speed)) rejected = true;
    }
    return rejected;
}
