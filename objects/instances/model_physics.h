// A model instance's ragdoll: one rigid body per physics node of the model,
// the model's constraints between them, and a physics weight set that says
// per physics node whether its body follows the animation (keyframed) or is
// simulated. Also the cache of node transforms derived from the bodies.
// Main thread only.
#pragma once

#include <cstdint>

#include "qv_math_transform.h"
#include "qv_object_create_info.h"
#include "qv_stream.h"

class CAnimTracker;
class CChunkAllocator;
class CModel;
class CNodeEvaluator;
class CPhysicsConstraintInstance;
class CPhysicsRigidBody;
class CPhysicsWorld;
class CQVObject;

// Where the animated pose comes from: the instance's evaluator over its
// ring of trackers.
struct ModelPoseSource {
    CNodeEvaluator& evaluator;
    const CAnimTracker& mainTracker;
    const CQVObject* object = nullptr;  // handed to the node controls
};

// Layer a body gets when the create record asks for the layer of a world
// model's BSP (which a model has not).
inline constexpr std::uint32_t kModelBodyDefaultLayer = 5;
inline constexpr std::uint32_t kModelGroupSlots = 128;
inline constexpr std::uint32_t kModelPhysicsFlagBytes = 3;
// Saved per physics node whether or not its body exists.
inline constexpr std::uint32_t kModelPhysicsBodyRecordBytes = 118;
// The blend and the weight set after the body records.
inline constexpr std::uint32_t kModelPhysicsTailBytes = 8;
// Drive weights below this leave a body alone; from kDriveKeyframeWeight on
// the body is keyframed exactly.
inline constexpr float kDriveMinWeight = 0.01f;
inline constexpr float kDriveKeyframeWeight = 0.99f;

class CModelPhysics {
public:
    CModelPhysics() = default;
    ~CModelPhysics() { Unbind(); }
    CModelPhysics(const CModelPhysics&) = delete;
    CModelPhysics& operator=(const CModelPhysics&) = delete;

    // The bytes Bind carves for a model; 0 for none.
    static std::uint64_t GetStateSize(const CModel* model);
    // Unbinds, then takes the arrays for the model from the block: no
    // bodies, identity transforms, every node dirty. False (left unbound)
    // when the block is too small.
    bool Bind(const CModel* model, CChunkAllocator& block);
    void Unbind();

    // One keyframed body per physics node, placed at the animated pose.
    // False without a model, an object, or a physics world on the object's
    // side, or when a body cannot be made (nothing is left made then); true
    // at once for a model without physics nodes.
    bool CreateBodies(CQVObject* object, const QVRigidTransform& objectTransform, const ModelPoseSource& pose,
                      const ObjectCreateInfo& info);
    void ReleaseBodies();
    void ReleaseConstraints();
    bool BuildConstraints();
    bool AddConstraintsToWorld();
    // The weight set takes over the bodies and the joints enter the world;
    // register gives every body to the server's replication.
    bool Activate(bool registerReplication);
    void Deactivate();
    // -1 (every body simulated) or a set of the model; false, with nothing
    // changed, for another index.
    bool SetPhysicsWeightSet(std::int32_t index);
    std::int32_t GetPhysicsWeightSet() const { return weightSet_; }
    bool SetTransformReplication(bool suppress);

    bool EvaluateAnimatedPose(const ModelPoseSource& pose) const;
    bool SyncRootBody(const QVRigidTransform& objectTransform);
    bool MoveRootBody(std::uint32_t milliseconds, const QVRigidTransform& objectTransform);
    bool SyncAllBodies(const QVRigidTransform& objectTransform, const ModelPoseSource& pose);
    bool MoveAllBodies(std::uint32_t milliseconds, const QVRigidTransform& objectTransform, const ModelPoseSource& pose);
    bool DriveToAnimation(std::uint32_t milliseconds, const QVRigidTransform& objectTransform,
                          const ModelPoseSource& pose);

    void DirtyNodeSubtree(std::uint32_t node);
    void DirtyAllNodes();
    void DirtyAnimatedNodes();
    void DirtyPhysicsSubtree(std::uint32_t node);
    void DirtyFromRoot();
    // Marks the node wanted by the next GetNodeTransforms (nothing for a
    // node out of range).
    void RequestNode(std::uint32_t node);
    // Brings every requested, dirty node's world transform up to date.
    bool GetNodeTransforms(const ModelPoseSource& pose, const QVRigidTransform& objectTransform);

    // One body record per physics node (118 zero bytes for a missing body),
    // the blend and the weight set: 118 x physics nodes + 8 bytes.
    bool Save(IOutStream& stream) const;
    // The same record; false, with every body and value as it was, for a
    // cut or damaged record or a weight set the model lacks.
    bool Load(IInStream& stream);

    const CModel* GetModel() const { return model_; }
    CPhysicsWorld* GetWorld() const { return world_; }
    bool IsActive() const { return active_ != 0; }
    bool AreConstraintsBuilt() const { return constraintsBuilt_ != 0; }
    float GetPhysicsBlend() const { return blend_; }
    // The body of a physics node, or null; no reference is added.
    CPhysicsRigidBody* GetBody(std::uint32_t physicsNode) const;
    CPhysicsConstraintInstance* GetConstraint(std::uint32_t index) const;
    // The body's node in world space (the body's placement less the physics
    // node's offset); false for a node without a body.
    bool GetBodyNodeTransform(std::uint32_t node, QVRigidTransform& out) const;
    const QVRigidTransform& GetCachedTransform(std::uint32_t node) const { return transforms_[node]; }
    bool IsDirty(std::uint32_t node) const { return NodeFlags(node)[kDirty] != 0; }
    bool IsRequested(std::uint32_t node) const { return NodeFlags(node)[kRequested] != 0; }
    bool IsOnPath(std::uint32_t node) const { return NodeFlags(node)[kOnPath] != 0; }

private:
    enum FlagByte : std::uint32_t { kOnPath = 0, kDirty = 1, kRequested = 2 };
    struct Arrays;
    static bool Carve(const CModel& model, CChunkAllocator& block, Arrays& out);

    std::uint8_t* NodeFlags(std::uint32_t node) const { return flags_ + kModelPhysicsFlagBytes * node; }
    std::uint32_t NodeCount() const;
    // The body on the node, or null.
    CPhysicsRigidBody* BodyOfNode(std::uint32_t node) const;
    void ApplyWeightSet();
    // objectTransform x the node's animated transform.
    QVRigidTransform AnimatedWorld(const ModelPoseSource& pose, const QVRigidTransform& objectTransform,
                                   std::uint32_t node) const;
    QVRigidTransform HangFromParentBody(const ModelPoseSource& pose, std::uint32_t physicsNode) const;
    void ComputeOnPath(const ModelPoseSource& pose, const QVRigidTransform& objectTransform, std::uint32_t node,
                       const QVRigidTransform* parent);

    const CModel* model_ = nullptr;
    CPhysicsWorld* world_ = nullptr;
    CPhysicsRigidBody** bodies_ = nullptr;
    CPhysicsConstraintInstance** constraints_ = nullptr;
    QVRigidTransform* transforms_ = nullptr;
    std::uint8_t* flags_ = nullptr;
    std::uint8_t active_ = 0;
    std::uint8_t constraintsBuilt_ = 0;
    std::int32_t weightSet_ = -1;
    float blend_ = 1.0f;
};

// Points the holder at the body: the old one (when different) is released
// and the new one gains a reference.
void AssignRigidBodyRef(CPhysicsRigidBody*& holder, CPhysicsRigidBody* body);
