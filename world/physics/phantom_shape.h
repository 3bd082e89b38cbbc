// Phantom shapes: which bodies are inside a volume. A body whose shape is a
// bounding-volume kit shape (type 9) around the phantom's kit part senses the
// bodies with points inside the bounding shape after each substep.
#pragma once

#include <cstdint>

#include "core/memory/owned.h"
#include "platform/physics/phys_kit.h"
#include "world/physics/constraint_data.h"

class CPhysicsRigidBody;

class CPhysicsPhantomShape final : public IKitPhantom {
public:
    // One reference, an empty list; null when memory is short.
    static QVRef<CPhysicsPhantomShape> Create();
    void AddRef();
    void Release();
    std::uint16_t GetRefCount() const { return header_.count; }

    // The part to put under a bounding shape (CPhysicsBvKitShape).
    const KitShapeRef& GetKitShape() const { return kitPart_; }

    // A body with a wrapper is listed once more (most recent first); one
    // without is not. Holds no reference: every leave of the world or release
    // of a listed body, or of the volume's own body, reports its leave.
    void OnBodyEnter(CPhysicsRigidBody* body);
    // Unlists the most recent entry of the body; nothing when not listed.
    void OnBodyLeave(CPhysicsRigidBody* body);
    // Up to capacity bodies, most recent first, one reference added to each
    // (the caller releases them). Count 0 without an array.
    void GetBodies(CPhysicsRigidBody** bodies, std::uint32_t capacity, std::uint32_t* count) const;
    std::uint32_t GetCount() const { return count_; }

    void OnKitBodyEnter(KitBody& body) override;
    void OnKitBodyLeave(KitBody& body) override;

    CPhysicsPhantomShape() = default;
    ~CPhysicsPhantomShape();
    CPhysicsPhantomShape(const CPhysicsPhantomShape&) = delete;
    CPhysicsPhantomShape& operator=(const CPhysicsPhantomShape&) = delete;

private:
    struct Node {
        Node* next;
        Node* previous;
        CPhysicsRigidBody* body;
    };

    PhysKitRefHeader header_;
    KitShapeRef kitPart_;
    Node* newest_ = nullptr;  // circular, next towards the older
    std::uint32_t count_ = 0;
};
