// The engine object: what objects of every type share, and the operations
// through which every change of transform, flags and physics state passes so
// that the owning side hears of it.
#pragma once

#include <cstdint>

#include "objects/base/object_links.h"
#include "objects/base/object_owner.h"
#include "objects/base/object_types.h"
#include "qv_math_transform.h"
#include "qv_object_create_info.h"
#include "qv_stream.h"
#include "world/physics/body_owner.h"

class CTimerNode;
class CObjectRef;
struct CAttachment;

// Six floats: a box (min, max) when GetVisBounds answers true, else a centre
// and a radius.
struct ObjectVisBounds {
    float values[6] = {};
};

// What the renderer keeps per object besides the fields above.
struct ObjectRenderExtras {
    std::uint8_t depthBiasIndex = 0;  // 0-7
    std::uint8_t lightRed = 0;
    std::uint8_t lightGreen = 0;
    std::uint8_t lightBlue = 0;
    // Marks the renderer sets and clears within one view.
    std::uint16_t renderMarks = 0;
};
inline constexpr std::uint8_t kMaxDepthBiasIndex = 7;

class CQVObject : public IPhysicsBodyOwner {
public:
    explicit CQVObject(ObjectType type);
    CQVObject(const CQVObject&) = delete;
    CQVObject& operator=(const CQVObject&) = delete;

    virtual ~CQVObject();                                                   // 0
    virtual void Init(IObjectOwner* owner, const ObjectCreateInfo& info);  // 1
    virtual bool GetVisBounds(ObjectVisBounds& out) const;                 // 2
    virtual bool LinkToWorldTreeNode(IObjectWorldTree* tree);              // 3
    virtual void SetPos(const QVVector& pos);                              // 4
    virtual void SetRotation(const QVRotation& rotation);                  // 5
    virtual void SetRotationNoNotify(const QVRotation& rotation);          // 6
    virtual void SetScale(float scale);                                    // 7
    virtual void SetPosRot(const QVRigidTransform& transform);             // 8
    virtual void SetFlags(std::uint32_t flags);                            // 9
    virtual void SetFlags2(std::uint16_t flags2);                          // 10
    virtual void SyncPhysicsToObject() {}                                  // 11
    virtual void MovePhysicsToObject(std::uint32_t milliseconds) { (void)milliseconds; }  // 12
    void SyncObjectFromPhysics(CPhysicsRigidBody& body) override { (void)body; }       // 13
    void UpdateFromPhysics() override {}                                               // 14
    virtual void SavePhysicsState(IOutStream& stream) { (void)stream; }                 // 15
    virtual bool LoadPhysicsState(IInStream& stream) {                                  // 16
        (void)stream;
        return true;
    }

    void SetUserFlags(std::uint32_t userFlags);
    void SetDims(const QVVector& dims);
    void SetDimsNoNotify(const QVVector& dims);
    void SetClientData(void* record) { clientData = record; }
    void SetServerData(void* record) { serverData = record; }
    void SetStandingOn(CQVObject* object, const void* touched);
    void ClearStandingOn();
    void DetachStandingObjects() override;
    void RemoveFromWorldTree();
    void NotifyRefsRemoved();
    void SetDepthBiasIndex(std::uint8_t index) {
        renderExtras.depthBiasIndex = index > kMaxDepthBiasIndex ? kMaxDepthBiasIndex : index;
    }

    IPhysicsBodyOwner*& PhysicsUpdateLink() override { return physicsUpdateLink; }

    bool IsLinked() const { return obj_FlagsLinked(flags); }
    bool IsServerObject() const { return serverData != nullptr; }
    bool IsPhysicsDriven() const;
    ObjectType GetType() const { return static_cast<ObjectType>(type); }

    // The fields, in the order the rest of the engine knows them.
    WorldTreeLink worldTreeLink;
    std::uint8_t colour[4] = {255, 255, 255, 255};
    CTimerNode* timer = nullptr;
    IPhysicsBodyOwner* physicsUpdateLink = nullptr;
    std::uint8_t type;
    std::uint8_t movementByte = 0;
    std::uint16_t objectId = kNoObjectId;
    QVVector pos;
    QVRotation rotation;
    float scale = 1.0f;
    IObjectOwner* owner = nullptr;
    void* clientData = nullptr;
    void* serverData = nullptr;
    std::uint32_t flags = 0;
    std::uint32_t userFlags = 0;
    std::uint16_t flags2 = 0;
    std::uint16_t internalFlags = 0;
    QVVector boxMin;
    QVVector boxMax;
    float radius = 0.0f;
    QVVector dims;
    std::uint32_t unguaranteedData = 0;
    ObjectListLink standingOnList;
    ObjectListLink standingOnLink{this};
    CQVObject* standingOn = nullptr;
    const void* touchedData = nullptr;
    float mass = 30.0f;
    float motionCoefficient = 5.0f;
    QVVector velocity;
    QVVector acceleration;
    float forceIgnoreLimitSqr = 1000000.0f;
    ObjectListLink typeListLink{this};
    CAttachment* attachments = nullptr;
    // Head of the weak references that point here.
    ObjectRefLink references;
    // Numbered by the save code; 0xFFFF before.
    std::uint16_t saveIndex = kNoSaveIndex;
    ObjectRenderExtras renderExtras;

private:
    void UpdateBox();
    void RelinkIfLinked();
    void Notify(std::uint32_t changeBits);
};

// One flag word by its type: 0 flags, 1 flags2, 2 user flags, 3 the client
// flags of a client object's record (0 and no write for a server object or
// an object without a record). Writes of types 0-2 go through the setters,
// so the owner hears of them; another type reads 0 and writes nothing.
enum ObjectFlagWord : std::uint32_t { kFlagWordFlags = 0, kFlagWordFlags2 = 1, kFlagWordUser = 2, kFlagWordClient = 3 };
std::uint32_t GetFlagWord(const CQVObject& object, std::uint32_t flagType);
void SetFlagWord(CQVObject& object, std::uint32_t flagType, std::uint32_t value);
