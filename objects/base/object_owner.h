// What an object needs of the side it belongs to, and of that side's world
// tree. The client and the server implement the owner; the world tree lives
// above this library, so objects reach it only through IObjectWorldTree.
#pragma once

#include <cstdint>

class CQVObject;
class CPhysicsRigidBody;
class CPhysicsWorld;
class ObjectMgr;
class IObjectWorldTree;
struct WorldTreeNode;

class IObjectOwner {
public:
    virtual ~IObjectOwner() = default;                                               // 0
    virtual void* GetSectorData() = 0;                                               // 1
    virtual void OnBoundsChanged(CQVObject& object) = 0;                             // 2
    virtual IObjectWorldTree* GetWorldTree() = 0;                                    // 3
    virtual void OnObjectChanged(CQVObject& object, std::uint32_t changeBits) = 0;   // 4
    virtual CPhysicsWorld* GetPhysicsWorld() = 0;                                    // 5
    virtual ObjectMgr* GetObjectMgr() = 0;                                           // 6
    // The body's replication index, or -1.
    virtual std::int32_t RegisterPhysicsBody(CPhysicsRigidBody& body) = 0;          // 7
    virtual void UnregisterPhysicsBody(std::int32_t replicationIndex) = 0;           // 8
    virtual void MarkPhysicsBodyChanged(std::int32_t replicationIndex, std::uint32_t bits) = 0;  // 9
    virtual void UpdateAttachments(CQVObject& object) = 0;                           // 10
    virtual void OnFlags2Changed(CQVObject& object) = 0;                             // 11
};

// The world tree as objects see it.
class IObjectWorldTree {
public:
    // Links the object into the node its box belongs to (relinks it when it
    // is linked already).
    virtual void InsertObject(CQVObject& object) = 0;
    // The node that holds objects linked to the whole world (a tree without
    // squares has none).
    virtual WorldTreeNode* GetRootNode() { return nullptr; }

protected:
    ~IObjectWorldTree() = default;
};
