// An object owner for tests and benchmarks: objects link into the given
// world tree and see the given physics world; everything else does nothing.
#pragma once

#include "objects/base/object_owner.h"
#include "world/tree/world_tree.h"

class TreeObjectOwner : public IObjectOwner {
public:
    explicit TreeObjectOwner(CWorldTree& tree) : tree_(tree) {}

    void* GetSectorData() override { return nullptr; }
    void OnBoundsChanged(CQVObject&) override {}
    IObjectWorldTree* GetWorldTree() override { return &tree_; }
    void OnObjectChanged(CQVObject&, std::uint32_t) override {}
    CPhysicsWorld* GetPhysicsWorld() override { return physicsWorld; }
    ObjectMgr* GetObjectMgr() override { return nullptr; }
    std::int32_t RegisterPhysicsBody(CPhysicsRigidBody&) override { return -1; }
    void UnregisterPhysicsBody(std::int32_t) override {}
    void MarkPhysicsBodyChanged(std::int32_t, std::uint32_t) override {}
    void UpdateAttachments(CQVObject&) override {}
    void OnFlags2Changed(CQVObject&) override {}

    CPhysicsWorld* physicsWorld = nullptr;

private:
    CWorldTree& tree_;
};
