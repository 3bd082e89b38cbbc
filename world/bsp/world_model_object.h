// World models (and containers, which also keep a container code): objects
// bound to one world-model BSP, placed by two matrices around the BSP's
// centre, with a rigid body made from the world's shape for that BSP.
#pragma once

#include <cstdint>

#include "objects/base/qv_object.h"
#include "qv_math_rotation.h"
#include "world/physics/shape_array.h"
#include "world/bsp/world_bsp.h"

class CPhysicsRigidBody;

inline constexpr std::uint16_t kNoWorldModelIndex = 0xFFFF;
inline constexpr std::uint16_t kNoContainerCode = 0xFFFF;
// Internal flags a main world model's binding sets.
inline constexpr std::uint16_t kInternalMainWorldModelBits = kInternalMainWorldModel | kInternalNoPhysics;
// Collision layers picked from the BSP.
inline constexpr std::uint32_t kLayerMainWorldModel = 2;
inline constexpr std::uint32_t kLayerMeshWorldModel = 3;
inline constexpr std::uint32_t kLayerOtherWorldModel = 4;
// Physics moves smaller than these leave the object where it is.
inline constexpr float kPhysicsMoveDeadBandSqr = 0.010000001f;
inline constexpr float kPhysicsRotationDeadBand = 0.0001f;

class CWorldModelObject : public CQVObject {
public:
    explicit CWorldModelObject(ObjectType type = OBJTYPE_WORLDMODEL) : CQVObject(type) {}
    ~CWorldModelObject() override;

    // Binds, places, links and makes the body; false when no body could be
    // made (the object stays bound without one).
    bool BindToWorldModel(std::uint16_t index, const WorldBsp* bsp, const ObjectCreateInfo& info);
    void UpdateBoundsFromBsp();
    // Bit 1 of the BSP's flags: the BSP is in the model's own space.
    bool GetBspFlagBit1() const { return bsp && bsp->IsInOwnSpace(); }
    bool IsMainWorldModel() const { return bsp && bsp->IsMainWorldModel(); }
    // The model's polygon under the handle, through the BSP.
    const WorldPoly* TransformFromBsp(const PolyHandle& handle) const;

    bool LinkToWorldTreeNode(IObjectWorldTree* tree) override;
    void SetPos(const QVVector& pos) override;
    void SetRotation(const QVRotation& rotation) override;
    void SetRotationNoNotify(const QVRotation& rotation) override;
    void SetPosRot(const QVRigidTransform& transform) override;
    void SetFlags(std::uint32_t flags) override;
    void SetFlags2(std::uint16_t flags2) override;
    void SyncPhysicsToObject() override;
    void MovePhysicsToObject(std::uint32_t milliseconds) override;
    void SyncObjectFromPhysics(CPhysicsRigidBody& body) override;
    void UpdateFromPhysics() override;
    void SavePhysicsState(IOutStream& stream) override;
    bool LoadPhysicsState(IInStream& stream) override;

    CPhysicsRigidBody* rigidBody = nullptr;
    std::uint16_t shadowLod = 0;
    std::uint16_t worldModelIndex = kNoWorldModelIndex;
    // The shape entry's transform pair; null without a body.
    const ShapeTransformPair* shapeTransform = nullptr;
    const WorldBsp* bsp = nullptr;
    QVMatrix34 objectToWorld;
    QVMatrix34 worldToObject;

private:
    void UpdateMatrices(const QVVector& at, const QVRotation& rotation);
    void UpdateDims(const QVRotation& rotation);
    bool CreateRigidBody(const ObjectCreateInfo& info);
    void ReleaseRigidBody();
    QVRigidTransform BodyTransformForObject() const;
    // The object transform the body's transform stands for.
    QVRigidTransform ObjectTransformFromBody() const;
    void RelinkIfLinked();

    // The array hands out copies: the object keeps its own.
    ShapeTransformPair shapeTransformCopy_;
};

class CContainerObject final : public CWorldModelObject {
public:
    CContainerObject() : CWorldModelObject(OBJTYPE_CONTAINER) {}
    void Init(IObjectOwner* owner, const ObjectCreateInfo& info) override;

    std::uint16_t containerCode = kNoContainerCode;
};

// The world model and container classes, for object managers made after.
void world_RegisterObjectClasses();
