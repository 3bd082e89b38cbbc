// An object owner that answers every report with nothing: tests and fuzz
// scenes derive from it and override only what they watch. The tree, physics
// world and object manager it hands out are whatever the test sets.
#pragma once

#include <cstdint>

#include "objects/base/object_owner.h"

class QuietObjectOwner : public IObjectOwner {
public:
    void* GetSectorData() override { return nullptr; }
    void OnBoundsChanged(CQVObject&) override {}
    IObjectWorldTree* GetWorldTree() override { return worldTree; }
    void OnObjectChanged(CQVObject&, std::uint32_t) override {}
    CPhysicsWorld* GetPhysicsWorld() override { return physicsWorld; }
    ObjectMgr* GetObjectMgr() override { return objectMgr; }
    std::int32_t RegisterPhysicsBody(CPhysicsRigidBody&) override { return -1; }
    void UnregisterPhysicsBody(std::int32_t) override {}
    void MarkPhysicsBodyChanged(std::int32_t, std::uint32_t) override {}
    void UpdateAttachments(CQVObject&) override {}
    void OnFlags2Changed(CQVObject&) override {}

    IObjectWorldTree* worldTree = nullptr;
    CPhysicsWorld* physicsWorld = nullptr;
    ObjectMgr* objectMgr = nullptr;
};
