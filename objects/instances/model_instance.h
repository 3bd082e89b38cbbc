// The model object: a CQVObject that shows one CModel. It owns the
// animation state (the main tracker and up to 15 added ones), the node
// evaluator, the model physics, the material file names and, on a client,
// the render instance and one skinning matrix per node. Server and client
// instances differ only by the object's server data. Main thread only.
#pragma once

#include <cstdint>

#include "core/memory/owned.h"
#include "objects/base/qv_object.h"
#include "objects/instances/model_physics.h"
#include "objects/instances/model_render_instance.h"
#include "objects/models/anim_tracker.h"
#include "objects/models/node_evaluator.h"

class CModel;

inline constexpr float kModelDefaultVisRadius = 100.0f;
inline constexpr std::uint32_t kMaxModelTrackers = 16;  // the main one included
inline constexpr std::uint32_t kMaterialNameChars = 128;

class CModelInstance final : public CQVObject {
public:
    CModelInstance();
    ~CModelInstance() override;

    bool GetVisBounds(ObjectVisBounds& out) const override;
    void SetPos(const QVVector& pos) override;
    void SetRotation(const QVRotation& rotation) override;
    void SetRotationNoNotify(const QVRotation& rotation) override;
    void SetScale(float scale) override;
    void SetPosRot(const QVRigidTransform& transform) override;
    void SetFlags(std::uint32_t flags) override;
    void SetFlags2(std::uint16_t flags2) override;
    void SyncPhysicsToObject() override;
    void MovePhysicsToObject(std::uint32_t milliseconds) override;
    void SyncObjectFromPhysics(CPhysicsRigidBody& body) override;
    void UpdateFromPhysics() override;
    void SavePhysicsState(IOutStream& stream) override;
    bool LoadPhysicsState(IInStream& stream) override;

    // Binds (or rebinds) a model; the same model again does nothing, null
    // unbinds. False when the model cannot be bound (the instance is then
    // unbound).
    bool BindModel(CModel* model, const ObjectCreateInfo& info);
    void UnbindModel();
    // Advances every tracker once; the key strings reach the call-back with
    // the instance as its user data. The call-back may add or remove
    // trackers: a removed one is neither advanced nor heard from again, an
    // added one starts with the next update. 0 ms changes nothing, and so
    // does a call from inside the call-back.
    void UpdateAnimations(std::uint32_t milliseconds, AnimKeyCallback callback);

    CAnimTracker* FindTracker(TrackerId id);
    std::uint32_t GetTrackerCount() const { return trackerCount_; }
    // An added tracker from the owner's tracker bank, on the bound model at
    // animation 0; null for the main id, an id in use, a seventeenth tracker
    // or no bank.
    CAnimTracker* AddTracker(TrackerId id);
    // False for the main tracker or an id not in the ring.
    bool RemoveTracker(TrackerId id);

    // False with the identity for a node out of range or a failed evaluation.
    bool GetNodeTransform(std::uint32_t node, QVTransform& out, bool world);
    // A handle from the socket count on names node handle - socket count.
    bool GetSocketTransform(std::uint32_t handle, QVTransform& out, bool world);
    void DirtyNode(std::uint32_t node);
    void DirtyAllNodes();
    void OnAnimChanged();
    void EnsureNodeTransform(std::uint32_t node);
    void BuildNodeMatrices();

    // False for a slot not below the slot count or a name that does not fit.
    bool SetMaterialFilename(std::uint32_t slot, const char* name);
    // At most size - 1 characters and a zero byte; the buffer is untouched
    // on false.
    bool GetMaterialFilename(std::uint32_t slot, char* buffer, std::uint32_t size) const;
    std::uint32_t GetMaterialCount() const { return materialCount_; }
    void SetVisRadiusPad(float pad);
    void SetLODDistanceBias(std::int32_t bias) { lodDistanceBias = bias; }
    IModelRenderInstance* GetRenderInstance() const { return renderInstance_.get(); }
    const QVMatrix34* GetNodeMatrices() const { return nodeMatrices_; }
    bool SetPhysicsWeightSet(std::int32_t index) { return physics_.SetPhysicsWeightSet(index); }
    std::int32_t GetPhysicsWeightSet() const { return physics_.GetPhysicsWeightSet(); }
    // With one more reference; null for a physics node without a body.
    CPhysicsRigidBody* GetNodeRigidBody(std::uint32_t physicsNode) const;
    bool SetMovementEncodingTracker(TrackerId id);
    void DisableMovementEncoding();
    void ResetMovementEncodingTransform() { movementTransform = QVRigidTransform(); }
    // No range checks: callers check.
    std::int32_t GetNodeParent(std::uint32_t node) const;
    std::uint32_t GetNodeChild(std::uint32_t node, std::uint32_t n) const;
    std::uint32_t GetNodeChildCount(std::uint32_t node) const;

    CModel* GetModel() const { return model_; }
    bool IsClientInstance() const { return !IsServerObject(); }
    bool IsPhysicsDrivenNow() const { return physicsDriven; }
    const CNodeEvaluator& GetEvaluator() const { return evaluator_; }
    // The model interface adds and removes node controls through it.
    CNodeEvaluator& GetEvaluator() { return evaluator_; }
    CModelPhysics& GetPhysics() { return physics_; }
    bool IsNodeMatrixValid(std::uint32_t node) const;
    bool IsNodeMatrixRequested(std::uint32_t node) const;

    CAnimTracker mainTracker;
    std::uint32_t savedWords[2] = {};
    std::uint16_t shadowLod = 0;
    bool physicsDriven = false;
    std::int32_t lodDistanceBias = 0;
    QVVector physicsCentre;
    float visRadius = kModelDefaultVisRadius;
    QVRigidTransform movementTransform;
    // One bit per piece.
    std::uint64_t hiddenPieces = 0;

private:
    enum MatrixFlag : std::uint32_t { kMatrixRequested = 0, kMatrixValid = 1 };

    QVTransform ObjectTransform() const { return QVTransform(pos, rotation, scale); }
    QVRigidTransform ObjectPlacement() const { return {pos, rotation}; }
    ModelPoseSource Pose() { return ModelPoseSource{evaluator_, mainTracker, this}; }
    bool CarveBlock(CChunkAllocator& block);
    void UpdatePhysicsMode();
    bool HasPhysicsWorld() const { return physics_.GetWorld() != nullptr; }
    // Simulated bodies belong to this side (an object without an id is the
    // client's own).
    bool SimulatesHere() const;
    void InvalidateMatrices();
    void InvalidateMatrix(std::uint32_t node);
    void PhysicsFollowsObject();
    // The node's world position from the physics path, or the position.
    QVVector PhysicsNodePosition(std::uint32_t node);
    bool RootWorldFromPhysics(QVRigidTransform& out) const;
    void AdvanceWithMovementEncoding(CAnimTracker& tracker, std::uint32_t milliseconds, AnimKeyCallback callback);
    void ReturnAddedTrackers();
    // Out of the ring; back to the bank now, or when the walk ends.
    void LetGoOfTracker(CAnimTracker& tracker);
    void GiveTrackerToBank(CAnimTracker& tracker);
    // Removed while a walk was under way.
    static bool IsRetired(const CAnimTracker& tracker);
    static void ForwardKeyString(void* user, TrackerId id, const char* keyString);

    CModel* model_ = nullptr;  // one reference
    std::uint32_t trackerCount_ = 1;
    char* materialNames_ = nullptr;  // kMaterialNameChars per slot, in the block
    std::uint32_t materialCount_ = 0;
    QVOwned<IModelRenderInstance> renderInstance_;
    CNodeEvaluator evaluator_;
    CModelPhysics physics_;
    QVOwned<unsigned char> block_;
    std::uint8_t* matrixFlags_ = nullptr;  // requested, valid per node
    QVMatrix34* nodeMatrices_ = nullptr;
    // The walk of UpdateAnimations: the tracker it advances, the game's
    // call-back, and the trackers removed meanwhile (linked through
    // link.next), which go back to the bank when it ends.
    bool walkingTrackers_ = false;
    CAnimTracker* walkTracker_ = nullptr;
    AnimKeyCallback walkCallback_ = nullptr;
    CAnimTracker* retiredTrackers_ = nullptr;
};
