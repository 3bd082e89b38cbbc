/*
 * Keeps one rigid body per physics node of a bound model and moves poses both ways between
 * animation and physics. Bind takes its arrays from the caller's block, CreateBodies places
 * keyframed bodies at the animated pose, and Activate then applies the weight set and adds the
 * joints. The sync, move and drive methods push the object's placement or the evaluated pose into
 * the bodies. In the other direction, callers mark nodes dirty and requested, and
 * GetNodeTransforms walks down from the root, taking nodes from their bodies where they have one
 * and from the animation elsewhere. Joints are released before the bodies they join.
 */
#include "objects/instances/model_physics.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "core/base/le_fields.h"
#include "files/streams/mem_streams.h"
#include "objects/base/chunk_allocator.h"
#include "objects/base/qv_object.h"
#include "objects/models/model.h"
#include "objects/models/node_evaluator.h"
#include "world/physics/body_drive.h"
#include "world/physics/collision_filter.h"
#include "world/physics/constraint_instance.h"
#include "world/physics/physics_world.h"
#include "world/physics/rigid_body.h"

namespace {

constexpr float kMillisecondsToSeconds = 0.001f;
constexpr std::uint32_t kRootNode = 0;

// Milliseconds to 1/seconds: 50 ms is 0.05 s and gives 20. The time must not be zero, so each
// caller turns 0 ms away first.
float InverseTime(std::uint32_t milliseconds) {
    return 1.0f / (static_cast<float>(milliseconds) * kMillisecondsToSeconds);
}

QVRigidTransform BodyTransform(const CPhysicsRigidBody& body) {
    QVRigidTransform t;
    body.GetTransform(t.pos, t.rot);
    return t;
}

// Position goes in a straight line and rotation by slerp; t = 0 gives a and t = 1 gives b.
QVRigidTransform Blend(const QVRigidTransform& a, const QVRigidTransform& b, float t) {
    return {a.pos + (b.pos - a.pos) * t, QuatSlerp(a.rot, b.rot, t)};
}

}  // namespace

// The four arrays in the order Carve takes them from the block. The pointer arrays are untyped
// here because the allocator hands out plain pointers; Bind casts them to bodies and constraints.
struct CModelPhysics::Arrays {
    void** bodies = nullptr;
    void** constraints = nullptr;
    QVRigidTransform* transforms = nullptr;
    std::uint8_t* flags = nullptr;
};

// Measuring and binding both run this one function, so the size GetStateSize reports matches what
// Bind takes. A new per-node or per-body array belongs here and nowhere else.
bool CModelPhysics::Carve(const CModel& model, CChunkAllocator& block, Arrays& out) {
    out.bodies = block.AllocPointers(model.physicsNodeCount);
    out.constraints = block.AllocPointers(model.constraintCount);
    out.transforms = block.AllocArray<QVRigidTransform>(model.nodeCount);
    out.flags = static_cast<std::uint8_t*>(block.AllocBytes(std::uint64_t{kModelPhysicsFlagBytes} * model.nodeCount));
    return !block.Failed();
}

// Runs the carve on an allocator that has no memory behind it and reads how far it got. The
// pointers in arrays are not used. A null model needs no bytes.
std::uint64_t CModelPhysics::GetStateSize(const CModel* model) {
    if (!model) return 0;
    CChunkAllocator measure;
    Arrays arrays;
    Carve(*model, measure, arrays);
    return measure.GetUsed();
}

// Drops the old binding first, so a failed bind leaves nothing bound. A null model counts as
// success; a real model with a measuring block does not, since there is no memory to bind to. The
// arrays stay the property of whoever owns the block, which has to outlive the binding.
bool CModelPhysics::Bind(const CModel* model, CChunkAllocator& block) {
    Unbind();
    if (!model || block.IsMeasuring()) return model == nullptr;
    Arrays arrays;
    if (!Carve(*model, block, arrays)) return false;
    bodies_ = reinterpret_cast<CPhysicsRigidBody**>(arrays.bodies);
    constraints_ = reinterpret_cast<CPhysicsConstraintInstance**>(arrays.constraints);
    transforms_ = arrays.transforms;
    flags_ = arrays.flags;
    model_ = model;
    for (std::uint32_t n = 0; n < model->nodeCount; ++n) {
        transforms_[n] = QVRigidTransform();
        // Nothing has been computed yet, so the first request for a node must not take the
        // identity above for a result.
        NodeFlags(n)[kDirty] = 1;
    }
    return true;
}

// Bodies are released while the arrays and the model still stand, because the release loops read
// their counts from the model. The array memory is not freed here. The weight set returns to -1,
// as its index means nothing for another model.
void CModelPhysics::Unbind() {
    if (!model_) return;
    ReleaseBodies();
    bodies_ = nullptr;
    constraints_ = nullptr;
    transforms_ = nullptr;
    flags_ = nullptr;
    weightSet_ = -1;
    model_ = nullptr;
}

std::uint32_t CModelPhysics::NodeCount() const { return model_ ? model_->nodeCount : 0; }

// Takes an index into the model's physics nodes, not its nodes; BodyOfNode translates from one to
// the other. An index out of range and an unbound instance both give null.
CPhysicsRigidBody* CModelPhysics::GetBody(std::uint32_t physicsNode) const {
    return model_ && physicsNode < model_->physicsNodeCount ? bodies_[physicsNode] : nullptr;
}

CPhysicsConstraintInstance* CModelPhysics::GetConstraint(std::uint32_t index) const {
    return model_ && index < model_->constraintCount ? constraints_[index] : nullptr;
}

// Null covers three cases alike: a node out of range, a node without a physics node, and a physics
// node whose body does not exist. A non-null result therefore proves that the node's physicsNode
// index is not negative, which callers rely on when they index physicsNodes with it.
CPhysicsRigidBody* CModelPhysics::BodyOfNode(std::uint32_t node) const {
    if (!model_ || node >= model_->nodeCount) return nullptr;
    const std::int32_t physicsNode = model_->nodes[node]->physicsNode;
    return physicsNode >= 0 ? GetBody(static_cast<std::uint32_t>(physicsNode)) : nullptr;
}

bool CModelPhysics::GetBodyNodeTransform(std::uint32_t node, QVRigidTransform& out) const {
    const CPhysicsRigidBody* const body = BodyOfNode(node);
    if (!body) return false;
    const CPhysicsNode& physicsNode = model_->physicsNodes[model_->nodes[node]->physicsNode];
    // Bodies are placed at node * offset, so the node is body * inverse offset. Without rotation,
    // an offset of 2 along z and a body at z = 10 put the node at z = 8.
    out = BodyTransform(*body) * physicsNode.transform.GetInverse();
    return true;
}

// Gives up the reference BuildConstraints detached into each slot and clears the built mark, so
// the next AddConstraintsToWorld makes the joints anew.
void CModelPhysics::ReleaseConstraints() {
    if (model_) {
        for (std::uint32_t c = 0; c < model_->constraintCount; ++c) {
            phys_RemoveConstraint(constraints_[c]);
            constraints_[c] = nullptr;
        }
    }
    constraintsBuilt_ = 0;
}

void CModelPhysics::ReleaseBodies() {
    // The joints go first: they must never outlive the bodies they join in
    // the kit world.
    ReleaseConstraints();
    if (model_) {
        for (std::uint32_t p = 0; p < model_->physicsNodeCount; ++p) {
            CPhysicsRigidBody* const body = bodies_[p];
            if (!body) continue;
            // The slot is emptied before the teardown, so GetBody no longer hands out this body
            // while it is being destroyed.
            bodies_[p] = nullptr;
            // Whoever still holds the body no longer reaches the object.
            body->Destroy();
            body->Release();
        }
    }
    // Without a world, Activate, AddConstraintsToWorld and SetTransformReplication refuse to work
    // until CreateBodies has set one again.
    active_ = 0;
    world_ = nullptr;
}

// Asks for the nodes that carry physics nodes and evaluates them together. AnimatedWorld and
// HangFromParentBody read the evaluator's cache, so this has to succeed before either is used.
bool CModelPhysics::EvaluateAnimatedPose(const ModelPoseSource& pose) const {
    if (!model_) return false;
    for (std::uint32_t p = 0; p < model_->physicsNodeCount; ++p) {
        pose.evaluator.MarkNeeded(model_->physicsNodes[p].nodeIndex);
    }
    return pose.evaluator.Evaluate(pose.object, pose.mainTracker);
}

// The cached pose is relative to the object; this puts the node, not its body, into the world. The
// body's place needs the physics node's own offset multiplied on the right.
QVRigidTransform CModelPhysics::AnimatedWorld(const ModelPoseSource& pose, const QVRigidTransform& objectTransform,
                                              std::uint32_t node) const {
    return objectTransform * pose.evaluator.GetCached(node);
}

// Builds the full set of bodies or none: each failure after the world is set goes through
// ReleaseBodies, which also forgets the world. The bodies start keyframed, and no joint is made
// until Activate.
bool CModelPhysics::CreateBodies(CQVObject* object, const QVRigidTransform& objectTransform,
                                 const ModelPoseSource& pose, const ObjectCreateInfo& info) {
    ReleaseBodies();
    if (!model_ || !object || !object->owner) return false;
    CPhysicsWorld* const world = object->owner->GetPhysicsWorld();
    if (!world || !world->GetFilter()) return false;
    world_ = world;
    // A model without physics nodes still counts as created. The world stays set, so Activate
    // succeeds for it too.
    if (model_->physicsNodeCount == 0) return true;

    std::uint16_t groupSlots[kModelGroupSlots] = {};
    if (!EvaluateAnimatedPose(pose)) {
        ReleaseBodies();
        return false;
    }
    const std::uint32_t layer = info.collisionLayer == kObjectLayerFromBsp ? kModelBodyDefaultLayer : info.collisionLayer;
    const bool collisions = (info.flags & kFlagSolid) != 0;
    for (std::uint32_t p = 0; p < model_->physicsNodeCount; ++p) {
        const CPhysicsNode& physicsNode = model_->physicsNodes[p];
        CPhysicsRigidBody* const body = CPhysicsRigidBody::Alloc();
        if (!body) {
            ReleaseBodies();
            return false;
        }
        // Stored before Create runs, so that a failure below releases this body along with the
        // earlier ones.
        bodies_[p] = body;
        const QVRigidTransform placed =
            AnimatedWorld(pose, objectTransform, physicsNode.nodeIndex) * physicsNode.transform;
        // Bodies with the same collisionGroup share one system group, made when the first of them
        // turns up; 0 marks a slot not yet filled. Groups 3, 3 and 5 ask the filter for two system
        // groups. The mask wraps larger group numbers into the table and needs kModelGroupSlots to
        // be a power of two.
        std::uint16_t& slot = groupSlots[physicsNode.collisionGroup & (kModelGroupSlots - 1)];
        if (slot == 0) slot = static_cast<std::uint16_t>(world->GetFilter()->NewSystemGroup());

        RigidBodyCreateInfo create;
        create.owner = object;
        // The body carries its physics node index here, not the index of the model node.
        create.nodeIndex = static_cast<std::uint16_t>(p);
        create.shape = physicsNode.shape;
        create.position = placed.pos;
        create.rotation = placed.rot;
        create.collisionsEnabled = collisions ? 1 : 0;
        create.keyframed = 1;
        create.fixed = 0;
        create.layer = static_cast<std::int32_t>(layer);
        create.group = slot;
        create.world = world;
        create.friction = physicsNode.friction;
        create.restitution = physicsNode.restitution;
        if (!body->Create(create)) {
            ReleaseBodies();
            return false;
        }
    }
    return SetTransformReplication(false);
}

// Makes an instance for each record that has data; records without data leave their slot as it is.
// If one joint cannot be made, those already made are released as well, so the built mark stands
// only for a complete set.
bool CModelPhysics::BuildConstraints() {
    if (!model_ || !world_) return false;
    for (std::uint32_t c = 0; c < model_->constraintCount; ++c) {
        const CPhysicsConstraint& record = model_->constraints[c];
        if (!record.data) continue;
        CPhysicsRigidBody* const a = BodyOfNode(record.nodeA);
        CPhysicsRigidBody* const b = BodyOfNode(record.nodeB);
        // A missing body would join the level's static body instead.
        ConstraintInstanceRef instance = a && b ? phys_MakeConstraint(world_, a, b, record.data) : nullptr;
        if (!instance) {
            ReleaseConstraints();
            return false;
        }
        // The reference moves from the local holder into the array, and ReleaseConstraints gives
        // it back.
        constraints_[c] = instance.Detach();
    }
    constraintsBuilt_ = 1;
    return true;
}

// Builds the joints on first use and reuses them on later activations. A joint is added only when
// both of its bodies are in the world at that moment; the others keep their instance but stay out.
bool CModelPhysics::AddConstraintsToWorld() {
    if (!world_) return false;
    if (!constraintsBuilt_ && !BuildConstraints()) return false;
    for (std::uint32_t c = 0; c < model_->constraintCount; ++c) {
        const CPhysicsConstraint& record = model_->constraints[c];
        const CPhysicsRigidBody* const a = BodyOfNode(record.nodeA);
        const CPhysicsRigidBody* const b = BodyOfNode(record.nodeB);
        if (constraints_[c] && a && b && a->IsInWorld() && b->IsInWorld()) {
            phys_AddConstraintToWorld(world_, constraints_[c]);
        }
    }
    return true;
}

// With a set, bodies whose flag is 0 stay keyframed and the rest are simulated. Without a set (-1)
// no body is keyframed, so the whole model goes limp. It reads the model unchecked: callers must
// have one bound.
void CModelPhysics::ApplyWeightSet() {
    const CPhysicsWeightSet* const set = weightSet_ >= 0 ? &model_->physicsWeightSets[weightSet_] : nullptr;
    for (std::uint32_t p = 0; p < model_->physicsNodeCount; ++p) {
        if (bodies_[p]) bodies_[p]->SetKeyframed(set && set->flags[p] == 0);
    }
}

// A second call changes nothing, not even the replication registration. Motion types are set
// before the joints enter the world.
bool CModelPhysics::Activate(bool registerReplication) {
    if (!world_) return false;
    if (active_) return true;
    ApplyWeightSet();
    if (registerReplication) {
        for (std::uint32_t p = 0; p < model_->physicsNodeCount; ++p) {
            if (bodies_[p]) bodies_[p]->RegisterReplication();
        }
    }
    AddConstraintsToWorld();
    active_ = 1;
    return true;
}

// The bodies remain, keyframed again and no longer registered for replication. The joints leave
// the world but keep their instances, so the next Activate adds them back without rebuilding.
void CModelPhysics::Deactivate() {
    if (!world_ || !active_) return;
    for (std::uint32_t p = 0; p < model_->physicsNodeCount; ++p) {
        if (!bodies_[p]) continue;
        bodies_[p]->SetKeyframed(true);
        bodies_[p]->UnregisterReplication();
    }
    for (std::uint32_t c = 0; c < model_->constraintCount; ++c) {
        if (constraints_[c] && constraints_[c]->GetKitConstraint()) constraints_[c]->GetKitConstraint()->RemoveFromWorld();
    }
    active_ = 0;
}

// Accepts -1 for no set, or an index below the model's count: with two sets, -1, 0 and 1 pass and
// 2 is refused with the old choice kept. While inactive the index is only stored, and Activate
// applies it.
bool CModelPhysics::SetPhysicsWeightSet(std::int32_t index) {
    if (index == weightSet_) return true;
    const std::uint32_t sets = model_ ? model_->physicsWeightSetCount : 0;
    if (index < -1 || (index >= 0 && static_cast<std::uint32_t>(index) >= sets)) return false;
    weightSet_ = index;
    if (active_) ApplyWeightSet();
    return true;
}

bool CModelPhysics::SetTransformReplication(bool suppress) {
    if (!world_) return false;
    for (std::uint32_t p = 0; p < model_->physicsNodeCount; ++p) {
        if (!bodies_[p]) continue;
        // A body on the root node is never marked as replicating its transform, whatever suppress
        // says; suppress turns off the others.
        const bool onRoot = model_->physicsNodes[p].nodeIndex == kRootNode;
        bodies_[p]->SetTransformReplicated(!suppress && !onRoot);
    }
    return true;
}

// Places the root's body from the object alone, without the root's animation, so no evaluation is
// needed. SyncAllBodies does include the animated pose. Having no root body is a success, as there
// is nothing to place.
bool CModelPhysics::SyncRootBody(const QVRigidTransform& objectTransform) {
    if (!model_ || model_->nodeCount == 0) return true;
    const std::int32_t physicsNode = model_->nodes[kRootNode]->physicsNode;
    CPhysicsRigidBody* const body = BodyOfNode(kRootNode);
    if (!body) return true;
    const QVRigidTransform t = objectTransform * model_->physicsNodes[physicsNode].transform;
    body->SetTransform(t.pos, t.rot);
    return true;
}

// Like SyncRootBody, but the body is sent towards the target so as to arrive in the given time
// instead of being set there. Zero milliseconds fails even when there is no root body.
bool CModelPhysics::MoveRootBody(std::uint32_t milliseconds, const QVRigidTransform& objectTransform) {
    if (milliseconds == 0) return false;
    CPhysicsRigidBody* const body = BodyOfNode(kRootNode);
    if (!body) return true;
    const std::int32_t physicsNode = model_->nodes[kRootNode]->physicsNode;
    const QVRigidTransform t = objectTransform * model_->physicsNodes[physicsNode].transform;
    body->KeyframeToTransform(t.pos, t.rot, InverseTime(milliseconds));
    return true;
}

// Sets each body straight to its animated place. The pose is evaluated once up front, so a failed
// evaluation moves no body.
bool CModelPhysics::SyncAllBodies(const QVRigidTransform& objectTransform, const ModelPoseSource& pose) {
    if (!EvaluateAnimatedPose(pose)) return false;
    for (std::uint32_t p = 0; p < model_->physicsNodeCount; ++p) {
        if (!bodies_[p]) continue;
        const CPhysicsNode& physicsNode = model_->physicsNodes[p];
        const QVRigidTransform t = AnimatedWorld(pose, objectTransform, physicsNode.nodeIndex) * physicsNode.transform;
        bodies_[p]->SetTransform(t.pos, t.rot);
    }
    return true;
}

bool CModelPhysics::MoveAllBodies(std::uint32_t milliseconds, const QVRigidTransform& objectTransform,
                                  const ModelPoseSource& pose) {
    if (milliseconds == 0 || !EvaluateAnimatedPose(pose)) return false;
    const float inverseTime = InverseTime(milliseconds);
    for (std::uint32_t p = 0; p < model_->physicsNodeCount; ++p) {
        if (!bodies_[p]) continue;
        const CPhysicsNode& physicsNode = model_->physicsNodes[p];
        const QVRigidTransform t = AnimatedWorld(pose, objectTransform, physicsNode.nodeIndex) * physicsNode.transform;
        bodies_[p]->KeyframeToTransform(t.pos, t.rot, inverseTime);
    }
    return true;
}

// Returns where the node would be if it kept its animated place relative to the parent, but hung
// from the parent's real body. Along one axis: parent animated at 10, child at 13, parent's node
// really at 6, so the child comes out at 9. The parent index must be valid, its body must exist
// and the pose must be evaluated. The caller adds this body's own offset.
QVRigidTransform CModelPhysics::HangFromParentBody(const ModelPoseSource& pose, std::uint32_t physicsNode) const {
    const CPhysicsNode& record = model_->physicsNodes[physicsNode];
    const CPhysicsNode& parent = model_->physicsNodes[record.parentPhysicsNode];
    // The parent's node where its body is now, then this node as the
    // animation places it below that node.
    const QVRigidTransform parentNode = BodyTransform(*bodies_[record.parentPhysicsNode]) * parent.transform.GetInverse();
    const QVRigidTransform relative =
        pose.evaluator.GetCached(parent.nodeIndex).GetInverse() * pose.evaluator.GetCached(record.nodeIndex);
    return parentNode * relative;
}

bool CModelPhysics::DriveToAnimation(std::uint32_t milliseconds, const QVRigidTransform& objectTransform,
                                     const ModelPoseSource& pose) {
    // Too little blend means there is nothing to drive, which is a success. The comparison is
    // negated so that a NaN blend also ends here.
    if (!model_ || !(blend_ >= kDriveMinWeight)) return true;
    // No time has no velocity that covers a distance in it.
    if (weightSet_ < 0 || milliseconds == 0 || !EvaluateAnimatedPose(pose)) return false;
    const CPhysicsWeightSet& set = model_->physicsWeightSets[weightSet_];
    const float inverseTime = InverseTime(milliseconds);
    for (std::uint32_t p = 0; p < model_->physicsNodeCount; ++p) {
        CPhysicsRigidBody* const body = bodies_[p];
        // The set holds two values per physics node: drive strength at 2p and parent follow at 2p
        // + 1. Strength is scaled by the overall blend, so a blend of 0.5 and a value of 0.8 give
        // 0.4.
        const float o = blend_ * set.values[2 * p];
        if (!body || !(o >= kDriveMinWeight)) continue;
        const CPhysicsNode& physicsNode = model_->physicsNodes[p];
        QVRigidTransform target = AnimatedWorld(pose, objectTransform, physicsNode.nodeIndex);
        const float follow = set.values[2 * p + 1];
        // Follow shifts the target from the pure animation towards hanging from the parent's body.
        // It is capped at 1 so that a larger value cannot overshoot the blend. Node transforms are
        // blended here, and the body offset is applied once, afterwards.
        if (follow >= kDriveMinWeight && physicsNode.parentPhysicsNode >= 0 && bodies_[physicsNode.parentPhysicsNode]) {
            target = Blend(target, HangFromParentBody(pose, p), std::min(follow, 1.0f));
        }
        target = target * physicsNode.transform;
        // Strong enough weights move the body the whole way in the time step; weaker ones pass
        // their strength to the drive.
        if (o >= kDriveKeyframeWeight) {
            body->KeyframeToTransform(target.pos, target.rot, inverseTime);
        } else {
            phys_DriveBodyToTransform(*body, target, inverseTime, o);
        }
    }
    return true;
}

// Children take their place from their parent, so a change at one node makes everything below it
// stale.
void CModelPhysics::DirtyNodeSubtree(std::uint32_t node) {
    if (node >= NodeCount()) return;
    NodeFlags(node)[kDirty] = 1;
    const CModelNode& record = *model_->nodes[node];
    for (std::uint32_t c = 0; c < record.childCount; ++c) DirtyNodeSubtree(record.children[c]->index);
}

void CModelPhysics::DirtyAllNodes() {
    for (std::uint32_t n = 0; n < NodeCount(); ++n) NodeFlags(n)[kDirty] = 1;
}

// Leaves nodes that have a physics node alone, since a new animation pose does not move a body.
void CModelPhysics::DirtyAnimatedNodes() {
    for (std::uint32_t n = 0; n < NodeCount(); ++n) {
        if (model_->nodes[n]->physicsNode < 0) NodeFlags(n)[kDirty] = 1;
    }
}

// Goes down only through an unbroken run of physics nodes: the first node without one ends that
// branch, and nothing below it is marked.
void CModelPhysics::DirtyPhysicsSubtree(std::uint32_t node) {
    if (node >= NodeCount()) return;
    const CModelNode& record = *model_->nodes[node];
    if (record.physicsNode < 0) return;
    NodeFlags(node)[kDirty] = 1;
    for (std::uint32_t c = 0; c < record.childCount; ++c) DirtyPhysicsSubtree(record.children[c]->index);
}

void CModelPhysics::DirtyFromRoot() { DirtyPhysicsSubtree(kRootNode); }

// Marks what the next GetNodeTransforms must compute. With the chain 0-1-2-3-4 and a physics node
// on 2, asking for 4 requests 4, 3 and 2, and puts 1 and 0 on the path only. A node already
// requested has had its way to the root marked earlier, so the climb can stop there.
void CModelPhysics::RequestNode(std::uint32_t node) {
    if (node >= NodeCount()) return;
    std::int32_t at = static_cast<std::int32_t>(node);
    while (at >= 0) {
        std::uint8_t* const flags = NodeFlags(static_cast<std::uint32_t>(at));
        if (flags[kRequested]) return;
        flags[kRequested] = 1;
        flags[kOnPath] = 1;
        const CModelNode& record = *model_->nodes[at];
        if (record.physicsNode >= 0) {
            // Its transform comes from its body; the walk down from the root
            // only has to reach it.
            for (std::int32_t up = record.parentIndex; up >= 0 && !NodeFlags(up)[kOnPath];
                 up = model_->nodes[up]->parentIndex) {
                NodeFlags(up)[kOnPath] = 1;
            }
            return;
        }
        at = record.parentIndex;
    }
}

// Computes the requested nodes that are dirty, then clears the requests. If the root is not on the
// path, nothing was asked for. The evaluator runs only when a stale node has no body. When it
// fails, the marks stay, so the requests are still pending on the next call.
bool CModelPhysics::GetNodeTransforms(const ModelPoseSource& pose, const QVRigidTransform& objectTransform) {
    if (NodeCount() == 0 || !NodeFlags(kRootNode)[kOnPath]) return true;
    bool animated = false;
    for (std::uint32_t n = 0; n < model_->nodeCount; ++n) {
        const std::uint8_t* const flags = NodeFlags(n);
        if (flags[kRequested] && flags[kDirty] && !BodyOfNode(n)) {
            pose.evaluator.MarkNeeded(n);
            animated = true;
        }
    }
    if (animated && !pose.evaluator.Evaluate(pose.object, pose.mainTracker)) return false;
    ComputeOnPath(pose, objectTransform, kRootNode, nullptr);
    return true;
}

// Works parent first, since a child is built on the transform its parent has just received. Only
// the root has no parent pointer.
void CModelPhysics::ComputeOnPath(const ModelPoseSource& pose, const QVRigidTransform& objectTransform,
                                  std::uint32_t node, const QVRigidTransform* parent) {
    std::uint8_t* const flags = NodeFlags(node);
    const CModelNode& record = *model_->nodes[node];
    if (flags[kRequested] && flags[kDirty]) {
        QVRigidTransform& out = transforms_[node];
        if (!GetBodyNodeTransform(node, out)) {
            const QVRigidTransform& animated = pose.evaluator.GetCached(node);
            if (!parent) {
                out = objectTransform * animated;
            } else {
                // Takes the node's animated place relative to its parent and hangs it from the
                // parent's actual transform. A node below a simulated body thus follows that body
                // and not the animation's idea of it.
                out = *parent * (pose.evaluator.GetCached(record.parentIndex).GetInverse() * animated);
            }
        }
        flags[kDirty] = 0;
    }
    // Cleared for clean nodes too: a request lasts for one walk, and a clean node keeps the
    // transform of an earlier one.
    flags[kRequested] = 0;
    flags[kOnPath] = 0;
    for (std::uint32_t c = 0; c < record.childCount; ++c) {
        const std::uint32_t child = record.children[c]->index;
        if (NodeFlags(child)[kOnPath]) ComputeOnPath(pose, objectTransform, child, &transforms_[node]);
    }
}

// Writes one fixed-size record per physics node, then the blend and the weight set. Load expects
// this order.
bool CModelPhysics::Save(IOutStream& stream) const {
    if (!model_) return false;
    CLEFieldWriter writer(stream);
    static constexpr std::uint8_t kZeros[kModelPhysicsBodyRecordBytes] = {};
    for (std::uint32_t p = 0; p < model_->physicsNodeCount; ++p) {
        if (bodies_[p] && bodies_[p]->HasKitBody()) {
            if (!bodies_[p]->Save(stream)) return false;
        } else {
            // A missing body still takes up a whole record, so record p begins at p times the
            // record size and Load can find each one by its index.
            for (const std::uint8_t zero : kZeros) writer.U8(zero);
        }
    }
    writer.F32(blend_);
    writer.I32(weightSet_);
    return !writer.Failed();
}

bool CModelPhysics::Load(IInStream& stream) {
    if (!model_) return false;
    const std::uint64_t size = std::uint64_t{kModelPhysicsBodyRecordBytes} * model_->physicsNodeCount +
                               kModelPhysicsTailBytes;
    std::vector<unsigned char> record(size);
    if (stream.Read(record.data(), static_cast<std::uint32_t>(size)) != QV_OK || stream.ErrorStatus()) return false;

    // Judged whole before anything changes.
    auto bodyRecord = [&](std::uint32_t p) { return record.data() + std::uint64_t{kModelPhysicsBodyRecordBytes} * p; };
    for (std::uint32_t p = 0; p < model_->physicsNodeCount; ++p) {
        // Records for physics nodes without a body here are skipped unread.
        if (!bodies_[p] || !bodies_[p]->HasKitBody()) continue;
        CMemInStream body(bodyRecord(p), kModelPhysicsBodyRecordBytes, false);
        if (!CPhysicsRigidBody::IsValidSavedRecord(body)) return false;
    }
    CMemInStream tail(bodyRecord(model_->physicsNodeCount), kModelPhysicsTailBytes, false);
    CLEFieldReader reader(tail);
    const float blend = reader.F32();
    const std::int32_t weightSet = reader.I32();
    // The weight set must exist in the bound model, because ApplyWeightSet and DriveToAnimation
    // index with it unchecked. The blend must be finite.
    if (reader.Failed() || !std::isfinite(blend) || weightSet < -1 ||
        (weightSet >= 0 && static_cast<std::uint32_t>(weightSet) >= model_->physicsWeightSetCount)) {
        return false;
    }

    for (std::uint32_t p = 0; p < model_->physicsNodeCount; ++p) {
        if (!bodies_[p] || !bodies_[p]->HasKitBody()) continue;
        CMemInStream body(bodyRecord(p), kModelPhysicsBodyRecordBytes, false);
        if (!bodies_[p]->Load(body)) return false;
    }
    // Stored as read: the bodies keep the motion their records gave them.
    blend_ = blend;
    weightSet_ = weightSet;
    // The bodies have been given new states, so transforms computed before the load no longer
    // hold.
    DirtyAllNodes();
    return true;
}

// Points a counted holder at another body; null just lets go. The new reference is taken before
// the old one is given up, in case the old body's release would otherwise drop the last hold on
// the new one.
void AssignRigidBodyRef(CPhysicsRigidBody*& holder, CPhysicsRigidBody* body) {
    if (holder == body) return;
    if (body) body->AddRef();
    if (holder) holder->Release();
    holder = body;
}
