// A recording object owner and a fake world tree: every call lands in one
// ordered log, so tests can check what an object reported and in which order.
#pragma once

#include <string>
#include <vector>

#include "objects/base/object_mgr.h"
#include "objects/base/object_owner.h"
#include "objects/base/qv_object.h"

class FakeWorldTree final : public IObjectWorldTree {
public:
    explicit FakeWorldTree(std::vector<std::string>& log) : log_(log) {}
    // Logs first and then links the object through its own worldTreeLink, so a test can check both
    // the call order and the real list behind head.
    void InsertObject(CQVObject& object) override {
        log_.push_back("Insert");
        head.AddLink(object.worldTreeLink);
    }
    WorldTreeNode head;

private:
    std::vector<std::string>& log_;
};

class RecordingOwner final : public IObjectOwner {
public:
    void* GetSectorData() override { return nullptr; }
    void OnBoundsChanged(CQVObject&) override { log.push_back("OnBoundsChanged"); }
    IObjectWorldTree* GetWorldTree() override { return &tree; }
    void OnObjectChanged(CQVObject&, std::uint32_t bits) override {
        // The bits are written in decimal, so a change of 0x10 reads "OnObjectChanged 16".
        log.push_back("OnObjectChanged " + std::to_string(bits));
    }
    CPhysicsWorld* GetPhysicsWorld() override { return physicsWorld; }
    ObjectMgr* GetObjectMgr() override { return mgr; }
    // Every registration answers -1 whatever the body, and none of the three physics body calls
    // leaves a log entry.
    std::int32_t RegisterPhysicsBody(CPhysicsRigidBody&) override { return -1; }
    void UnregisterPhysicsBody(std::int32_t) override {}
    void MarkPhysicsBodyChanged(std::int32_t, std::uint32_t) override {}
    void UpdateAttachments(CQVObject&) override { log.push_back("UpdateAttachments"); }
    void OnFlags2Changed(CQVObject&) override { log.push_back("OnFlags2Changed"); }

    std::vector<std::string> log;
    // Bound to the owner's own log, so "Insert" falls in sequence among the owner's entries.
    FakeWorldTree tree{log};
    ObjectMgr* mgr = nullptr;
    CPhysicsWorld* physicsWorld = nullptr;
};
