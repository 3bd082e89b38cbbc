/*
 * Runs a model object: it binds a model, advances its animation trackers and serves node poses and
 * render matrices. BindModel carves the per-node state from one memory block that UnbindModel
 * frees. UpdateAnimations moves the trackers and marks the cached poses dirty; they are worked out
 * again when a node is asked for. Poses come from the evaluator, or from the physics bodies while
 * physicsDriven is set, and the two differ in space: object space from the evaluator, world space
 * from physics. Matrices are requested with EnsureNodeTransform and then built together by
 * BuildNodeMatrices.
 */
#include "objects/instances/model_instance.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/errors/error_report.h"
#include "objects/base/chunk_allocator.h"
#include "objects/base/object_mgr.h"
#include "objects/base/objects_settings.h"
#include "objects/instances/movement_encoding.h"
#include "objects/models/model.h"
#include "world/physics/rigid_body.h"

namespace {

constexpr std::uint32_t kRootNode = 0;
constexpr std::uint16_t kFlags2PhysicsModes = kFlags2ServerPhysics | kFlags2ClientPhysics;

ModelRenderInstanceMaker g_renderInstanceMaker = nullptr;

// The tracker's animation and the model it was read with.
struct TrackerAnim {
    const CModelAnim* anim = nullptr;
    const CModel* model = nullptr;
};

// An animation may come from a child model, and its keys must be read with that model's nodes.
// Either pointer can be null in the result, so callers test both before using RootAt.
TrackerAnim ToAnimOf(const CAnimTracker& tracker) {
    const CModel* const model = tracker.keys.model;
    if (!model || tracker.keys.toAnim >= model->animList.Count()) return {};
    const ModelAnimEntry& entry = model->animList[tracker.keys.toAnim];
    return {entry.anim, entry.child ? entry.child->model : nullptr};
}

// Needs a non-null animation and model and a key within the animation; nothing is checked here.
QVRigidTransform RootAt(const TrackerAnim& at, std::uint32_t key) { return at.anim->GetKeyTransform(key, 0, *at.model); }

// The root between the tracker's from key and to key at its fraction.
QVRigidTransform RootAtPose(const CAnimTracker& tracker, const TrackerAnim& at) {
    const QVRigidTransform a = RootAt(at, tracker.keys.fromKey);
    const QVRigidTransform b = RootAt(at, tracker.keys.toKey);
    const float t = tracker.fraction;
    // Positions blend linearly, rotations along the arc: x from 10 to 20 at fraction 0.25 gives
    // 12.5.
    return {a.pos + (b.pos - a.pos) * t, QuatSlerp(a.rot, b.rot, t)};
}

void WriteMatrix(const QVTransform& t, QVMatrix34& out) {
    t.rot.ConvertToMatrix(out);
    for (int row = 0; row < 3; ++row) {
        // The scale goes into the 3x3 part before the translation is written, so the position
        // stays unscaled.
        for (int col = 0; col < 3; ++col) out.At(row, col) *= t.scale;
    }
    out.At(0, 3) = t.pos.x;
    out.At(1, 3) = t.pos.y;
    out.At(2, 3) = t.pos.z;
}

}  // namespace

void model_SetRenderInstanceMaker(ModelRenderInstanceMaker maker) { g_renderInstanceMaker = maker; }
ModelRenderInstanceMaker model_GetRenderInstanceMaker() { return g_renderInstanceMaker; }

// The main tracker is a member and starts as a ring of one. It anchors the ring walks below and
// never goes to the bank.
CModelInstance::CModelInstance() : CQVObject(OBJTYPE_MODEL) {
    mainTracker.Init(nullptr, 0);
    mainTracker.id = kMainTrackerId;
    mainTracker.RingInit();
}

// Unbinding has to happen here, while the base part still holds the owner whose manager takes the
// trackers back.
CModelInstance::~CModelInstance() { UnbindModel(); }

// Answers a sphere, hence false. A physics-driven model uses the centre and radius of its physics
// node; otherwise the radius grows with the scale, so visRadius 50 at scale 2 gives 100.
bool CModelInstance::GetVisBounds(ObjectVisBounds& out) const {
    const bool fromPhysics = physicsDriven && model_;
    const QVVector centre = fromPhysics ? physicsCentre : pos;
    out.values[0] = centre.x;
    out.values[1] = centre.y;
    out.values[2] = centre.z;
    out.values[3] = fromPhysics ? model_->physicsVisRadius : visRadius * scale;
    return false;
}

// Carries a placement set from outside over to the bodies. Code that takes its placement from the
// bodies calls CQVObject::SetPosRot directly, or it would push the result back into them.
void CModelInstance::PhysicsFollowsObject() {
    if (HasPhysicsWorld()) SyncPhysicsToObject();
}

void CModelInstance::SetPos(const QVVector& newPos) {
    CQVObject::SetPos(newPos);
    PhysicsFollowsObject();
}

void CModelInstance::SetRotation(const QVRotation& newRotation) {
    CQVObject::SetRotation(newRotation);
    PhysicsFollowsObject();
}

void CModelInstance::SetRotationNoNotify(const QVRotation& newRotation) {
    CQVObject::SetRotationNoNotify(newRotation);
    PhysicsFollowsObject();
}

void CModelInstance::SetPosRot(const QVRigidTransform& transform) {
    CQVObject::SetPosRot(transform);
    PhysicsFollowsObject();
}

void CModelInstance::SetScale(float newScale) {
    CQVObject::SetScale(newScale);
    // The base setter reports the scale but not the bounds, and the visibility radius depends on
    // the scale.
    if (owner) owner->OnBoundsChanged(*this);
}

void CModelInstance::SetFlags(std::uint32_t newFlags) {
    const std::uint32_t oldFlags = flags;
    CQVObject::SetFlags(newFlags);
    // Bodies are touched just when the solid bit flips; other flag changes leave their collisions
    // alone.
    if (!((oldFlags ^ newFlags) & kFlagSolid) || !model_) return;
    for (std::uint32_t p = 0; p < model_->physicsNodeCount; ++p) {
        if (CPhysicsRigidBody* const body = physics_.GetBody(p)) body->EnableCollisions((newFlags & kFlagSolid) != 0);
    }
}

void CModelInstance::SetFlags2(std::uint16_t newFlags2) {
    const std::uint16_t oldFlags2 = flags2;
    CQVObject::SetFlags2(newFlags2);
    if (!((oldFlags2 ^ newFlags2) & kFlags2PhysicsModes)) return;
    UpdatePhysicsMode();
    // The source of the node poses may have switched between evaluator and physics, so matrices
    // built from the old one no longer hold.
    InvalidateMatrices();
    if (owner) owner->OnBoundsChanged(*this);
}

// A client object with a real id and no 0x0080 bit does not simulate here, even while it is
// physics driven.
bool CModelInstance::SimulatesHere() const {
    return objectId == kNoObjectId || IsServerObject() || (flags2 & kFlags2ClientPhysics) != 0;
}

// Driven and simulating are separate. A client instance with id 12 and only the 0x0040 bit, in a
// physics world, becomes physicsDriven, so its poses are read from the bodies, yet its physics is
// deactivated here.
void CModelInstance::UpdatePhysicsMode() {
    const bool wanted = (flags2 & kFlags2ServerPhysics) || ((flags2 & kFlags2ClientPhysics) && IsClientInstance());
    physicsDriven = wanted && HasPhysicsWorld();
    if (physicsDriven && SimulatesHere()) {
        physics_.Activate(IsServerObject());
    } else {
        physics_.Deactivate();
    }
    // Filled at once, since GetVisBounds starts to use this centre as soon as physicsDriven is
    // set.
    if (physicsDriven && model_ && model_->physicsVisNode < model_->nodeCount) {
        physicsCentre = PhysicsNodePosition(model_->physicsVisNode);
    }
}

// Falls back to the object's position when the node does not exist or its transform cannot be had.
// A clean cached transform is used without another evaluation.
QVVector CModelInstance::PhysicsNodePosition(std::uint32_t node) {
    if (!model_ || node >= model_->nodeCount) return pos;
    if (physics_.IsDirty(node)) {
        physics_.RequestNode(node);
        if (!physics_.GetNodeTransforms(Pose(), ObjectPlacement())) return pos;
    }
    return physics_.GetCachedTransform(node).pos;
}

// Takes its pieces from the block BindModel sized, so a new piece here needs its size added there.
// On failure the members are left half set, and BindModel resets them.
bool CModelInstance::CarveBlock(CChunkAllocator& block) {
    if (!evaluator_.Bind(*model_, block) || !physics_.Bind(model_, block)) return false;
    materialCount_ = model_->materialSlotCount;
    materialNames_ = static_cast<char*>(block.AllocBytes(std::uint64_t{kMaterialNameChars} * materialCount_));
    if (IsClientInstance()) {
        // Two flag bytes per node, rounded up to a multiple of 4: 5 nodes need 10 bytes and get
        // 12.
        const std::uint64_t flagBytes = (std::uint64_t{2} * model_->nodeCount + 3) & ~std::uint64_t{3};
        matrixFlags_ = static_cast<std::uint8_t*>(block.AllocBytes(flagBytes));
        nodeMatrices_ = block.AllocArray<QVMatrix34>(model_->nodeCount);
    }
    if (block.Failed()) return false;
    // Null for an instance that is not a client's, which carves no matrices.
    if (nodeMatrices_) {
        for (std::uint32_t n = 0; n < model_->nodeCount; ++n) nodeMatrices_[n] = QVMatrix34::Identity();
    }
    return true;
}

// Binding the same model again changes nothing, and a null model just unbinds. After a failure the
// instance has no model and holds no reference, as the old model is let go before the new one is
// tried.
bool CModelInstance::BindModel(CModel* model, const ObjectCreateInfo& info) {
    if (model == model_) return true;
    UnbindModel();
    if (!model) return true;

    // Each carve may start up to 7 bytes further on.
    const std::uint64_t size = CNodeEvaluator::GetBlockSize(*model) + 8 + CModelPhysics::GetStateSize(model) + 8 +
                               std::uint64_t{kMaterialNameChars} * model->materialSlotCount + 8 +
                               (std::uint64_t{2} * model->nodeCount + 3) + 8 +
                               sizeof(QVMatrix34) * std::uint64_t{model->nodeCount};
    // The sum is kept in 64 bits, so a size beyond what mem_Alloc can take is refused instead of
    // wrapping to a small block.
    void* const memory = size <= UINT32_MAX ? mem_Alloc(static_cast<std::uint32_t>(size)) : nullptr;
    if (!memory) return false;
    block_.reset(static_cast<unsigned char*>(memory));
    // Set early because CarveBlock reads it. The reference is taken only after carving succeeds,
    // so the failure path clears the pointer without a DropRef.
    model_ = model;
    CChunkAllocator block(memory, size);
    if (!CarveBlock(block)) {
        model_ = nullptr;
        evaluator_.Clear();
        physics_.Unbind();
        materialNames_ = nullptr;
        materialCount_ = 0;
        matrixFlags_ = nullptr;
        nodeMatrices_ = nullptr;
        block_.reset();
        return false;
    }
    model->AddRef();
    CAnimTracker* tracker = &mainTracker;
    do {
        tracker->Init(model, 0);
        tracker = tracker->link.next;
    } while (tracker && tracker != &mainTracker);

    if (IsClientInstance()) {
        if (const ModelRenderInstanceMaker maker = g_renderInstanceMaker) renderInstance_ = maker(*model, *this);
    }
    // The bodies must exist before UpdatePhysicsMode, which may activate them.
    physics_.CreateBodies(this, ObjectPlacement(), Pose(), info);
    UpdatePhysicsMode();
    return true;
}

// Each call takes the main tracker's next neighbour out of the ring, so the loop ends when the
// main tracker is alone; the count of 1 stands for it.
void CModelInstance::ReturnAddedTrackers() {
    while (mainTracker.link.next && mainTracker.link.next != &mainTracker) LetGoOfTracker(*mainTracker.link.next);
    trackerCount_ = 1;
}

// Leaves trackerCount_ alone: the callers correct it.
void CModelInstance::LetGoOfTracker(CAnimTracker& tracker) {
    tracker.RingRemove();
    if (walkingTrackers_) {
        // The walk may still hold it: it goes back to the bank when the walk
        // ends, so no record is reused while the walk can reach it.
        tracker.link.self = nullptr;
        // Out of the ring, the next pointer is free to chain the retired trackers.
        tracker.link.next = retiredTrackers_;
        retiredTrackers_ = &tracker;
        return;
    }
    GiveTrackerToBank(tracker);
}

void CModelInstance::GiveTrackerToBank(CAnimTracker& tracker) {
    IQVMemoryPool* const bank = owner && owner->GetObjectMgr() ? owner->GetObjectMgr()->trackerBank : nullptr;
    // Trackers are plain records: the bank takes them back as they are.
    if (bank) bank->Give(&tracker);
}

// The pointers into the block are dropped before the block is freed, and the evaluator and physics
// let go of it first. It also runs with no model bound, and then stops before DropRef.
void CModelInstance::UnbindModel() {
    evaluator_.Clear();
    physics_.Unbind();
    materialNames_ = nullptr;
    materialCount_ = 0;
    matrixFlags_ = nullptr;
    nodeMatrices_ = nullptr;
    block_.reset();
    ReturnAddedTrackers();
    renderInstance_.reset();
    physicsDriven = false;
    if (!model_) return;
    // Traced before DropRef, as the name belongs to the model.
    if (cv::DebugModelRez) {
        sys_DebugPrint("model-rez: model-instance(%s) unbind %s", IsServerObject() ? "s" : "c",
                       model_->name ? model_->name : "");
    }
    model_->DropRef();
    model_ = nullptr;
    // The main tracker keeps its state, but never a model nobody holds for it.
    mainTracker.keys.model = nullptr;
}

// Ring walks here test at the end, so the main tracker is visited even when it is alone.
CAnimTracker* CModelInstance::FindTracker(TrackerId id) {
    CAnimTracker* tracker = &mainTracker;
    do {
        if (tracker->id == id) return tracker;
        tracker = tracker->link.next;
    } while (tracker && tracker != &mainTracker);
    return nullptr;
}

// Null when the id is the main one or already taken, the limit is reached, or the bank has no
// record to give. The limit counts the main tracker too and matches the array in UpdateAnimations.
CAnimTracker* CModelInstance::AddTracker(TrackerId id) {
    if (id == kMainTrackerId || trackerCount_ >= kMaxModelTrackers || FindTracker(id)) return nullptr;
    IQVMemoryPool* const bank = owner && owner->GetObjectMgr() ? owner->GetObjectMgr()->trackerBank : nullptr;
    void* const record = bank ? bank->Take() : nullptr;
    if (!record) return nullptr;
    CAnimTracker* const tracker = ::new (record) CAnimTracker();
    tracker->Init(model_, 0);
    tracker->id = id;
    tracker->RingAppendTo(mainTracker);
    ++trackerCount_;
    return tracker;
}

// The main tracker cannot be removed: it is a member, and the ring hangs on it.
bool CModelInstance::RemoveTracker(TrackerId id) {
    if (id == kMainTrackerId) return false;
    CAnimTracker* const tracker = FindTracker(id);
    if (!tracker) return false;
    LetGoOfTracker(*tracker);
    --trackerCount_;
    return true;
}

// Turns the root's travel in the animation into movement of the object: it samples the root before
// and after the update and adds the difference to movementTransform. Without a usable animation of
// at least two keys, the tracker just advances.
void CModelInstance::AdvanceWithMovementEncoding(CAnimTracker& tracker, std::uint32_t milliseconds,
                                                 AnimKeyCallback callback) {
    const TrackerAnim at = ToAnimOf(tracker);
    if (!at.anim || !at.model || at.anim->keyframeCount <= 1 || !tracker.keys.IsValid()) {
        tracker.Update(milliseconds, callback, this, nullptr);
        return;
    }
    const bool blendingBefore = tracker.IsInterpolating();
    QVRigidTransform before = blendingBefore ? QVRigidTransform() : RootAtPose(tracker, at);
    // Two poses alone cannot show a wrap: a root running from 0 to 100 that goes from 90 past the
    // end to 10 would seem to move back by 80. The loop count goes to MovementDelta with the first
    // and last poses.
    std::uint32_t loops = 0;
    tracker.Update(milliseconds, callback, this, &loops);
    // Blending moves nothing; and a key call-back may have changed the
    // animation under the tracker, or removed it.
    const TrackerAnim now = ToAnimOf(tracker);
    if (IsRetired(tracker) || tracker.IsInterpolating() || !tracker.keys.IsValid() || now.anim != at.anim) return;
    // The blend ended within this update, so the movement counts from the first key, where no pose
    // of this animation was sampled before.
    if (blendingBefore) before = RootAt(at, 0);
    const QVRigidTransform after = RootAtPose(tracker, at);
    const QVRigidTransform first = RootAt(at, 0);
    const QVRigidTransform last = RootAt(at, at.anim->keyframeCount - 1);
    // Deltas pile up in movementTransform over updates and trackers; nothing here resets it.
    movementTransform = MovementDelta(before, after, first, last, loops) * movementTransform;
}

// LetGoOfTracker clears the self pointer during a walk; a tracker in the ring points at itself.
bool CModelInstance::IsRetired(const CAnimTracker& tracker) { return tracker.link.self != &tracker; }

void CModelInstance::ForwardKeyString(void* user, TrackerId id, const char* keyString) {
    auto* const instance = static_cast<CModelInstance*>(user);
    // A tracker removed by an earlier key string of this advance stays silent.
    if (instance->walkTracker_ && IsRetired(*instance->walkTracker_)) return;
    instance->walkCallback_(user, id, keyString);
}

// Advances the trackers from a snapshot of the ring, gives retired ones back, and then marks poses
// dirty and brings the bodies along. Zero milliseconds does nothing at all, not even the marking.
void CModelInstance::UpdateAnimations(std::uint32_t milliseconds, AnimKeyCallback callback) {
    // A walk from inside one of its own key strings would advance the
    // trackers twice in one update.
    if (milliseconds == 0 || walkingTrackers_) return;
    // The ring as it stands now: key strings may remove trackers (they are
    // skipped) or add them (they start with the next update).
    CAnimTracker* walk[kMaxModelTrackers];
    std::uint32_t walkCount = 0;
    CAnimTracker* tracker = &mainTracker;
    do {
        walk[walkCount++] = tracker;
        tracker = tracker->link.next;
    } while (tracker && tracker != &mainTracker && walkCount < kMaxModelTrackers);

    walkingTrackers_ = true;
    walkCallback_ = callback;
    // With no callback the trackers get null too, so ForwardKeyString never runs with a null
    // walkCallback_.
    const AnimKeyCallback forward = callback ? &CModelInstance::ForwardKeyString : nullptr;
    for (std::uint32_t i = 0; i < walkCount; ++i) {
        CAnimTracker& each = *walk[i];
        // Removed by a key string of an earlier tracker; its record is still readable because it
        // has not gone back to the bank.
        if (IsRetired(each)) continue;
        walkTracker_ = &each;
        if (each.flags & kTrackerMovementEncoding) {
            AdvanceWithMovementEncoding(each, milliseconds, forward);
        } else {
            each.Update(milliseconds, forward, this, nullptr);
        }
    }
    walkTracker_ = nullptr;
    walkCallback_ = nullptr;
    // Cleared before the retired trackers go back, so from here on a removal returns its record at
    // once.
    walkingTrackers_ = false;
    while (CAnimTracker* const retired = retiredTrackers_) {
        // The next pointer is read first, as RingInit resets the link.
        retiredTrackers_ = retired->link.next;
        retired->RingInit();
        GiveTrackerToBank(*retired);
    }

    evaluator_.DirtyAll();
    physics_.DirtyAllNodes();
    if (IsClientInstance()) {
        InvalidateMatrices();
        if (owner) owner->UpdateAttachments(*this);
    }
    if (!HasPhysicsWorld()) return;
    // Three cases: an active simulation here is driven toward the animated pose, bodies under
    // server physics that are not simulated here are left alone, and in the remaining cases the
    // bodies are moved to the animated pose.
    if (SimulatesHere() && physics_.IsActive()) {
        physics_.DriveToAnimation(milliseconds, ObjectPlacement(), Pose());
        return;
    }
    if (!SimulatesHere() && (flags2 & kFlags2ServerPhysics)) return;
    physics_.MoveAllBodies(milliseconds, ObjectPlacement(), Pose());
}

// False leaves a default transform in out. The pose is worked out on demand when the node is
// dirty.
bool CModelInstance::GetNodeTransform(std::uint32_t node, QVTransform& out, bool world) {
    out = QVTransform();
    if (!model_ || node >= model_->nodeCount) return false;
    if (physicsDriven) {
        if (physics_.IsDirty(node)) {
            physics_.RequestNode(node);
            if (!physics_.GetNodeTransforms(Pose(), ObjectPlacement())) return false;
        }
        const QVTransform placed(physics_.GetCachedTransform(node));
        // Physics poses are in world space: with an unrotated object of scale 1 at x 100, a node
        // at x 110 comes out as 10 in object space.
        out = world ? placed : ObjectTransform().GetInverse() * placed;
        return true;
    }
    if (evaluator_.IsDirty(node)) {
        evaluator_.MarkNeeded(node);
        if (!evaluator_.Evaluate(this, mainTracker)) return false;
    }
    const QVTransform local(evaluator_.GetCached(node));
    // Here the cached pose is in object space, so the conversion runs the other way.
    out = world ? ObjectTransform() * local : local;
    return true;
}

bool CModelInstance::GetSocketTransform(std::uint32_t handle, QVTransform& out, bool world) {
    out = QVTransform();
    if (!model_) return false;
    // Handles past the sockets name nodes: with 3 sockets, handle 5 is node 2.
    if (handle >= model_->socketCount) return GetNodeTransform(handle - model_->socketCount, out, world);
    const CModelSocket& socket = model_->sockets[handle];
    QVTransform node;
    if (!GetNodeTransform(socket.nodeIndex, node, world)) return false;
    out = node * QVTransform(socket.pos, socket.rotation, socket.scale);
    return true;
}

// Does not check the node against the model, so callers must pass one in range.
void CModelInstance::InvalidateMatrix(std::uint32_t node) {
    if (matrixFlags_) matrixFlags_[2 * node + kMatrixValid] = 0;
}

void CModelInstance::InvalidateMatrices() {
    if (!matrixFlags_ || !model_) return;
    for (std::uint32_t n = 0; n < model_->nodeCount; ++n) InvalidateMatrix(n);
}

bool CModelInstance::IsNodeMatrixValid(std::uint32_t node) const {
    return matrixFlags_ && model_ && node < model_->nodeCount && matrixFlags_[2 * node + kMatrixValid] != 0;
}

bool CModelInstance::IsNodeMatrixRequested(std::uint32_t node) const {
    return matrixFlags_ && model_ && node < model_->nodeCount && matrixFlags_[2 * node + kMatrixRequested] != 0;
}

void CModelInstance::DirtyNode(std::uint32_t node) {
    if (!model_ || node >= model_->nodeCount) return;
    evaluator_.MarkDirty(node);
    physics_.DirtyNodeSubtree(node);
    // The evaluator and the physics state walk the subtree themselves.
    struct Walk {
        static void Matrices(CModelInstance& instance, const CModel& model, std::uint32_t n) {
            instance.InvalidateMatrix(n);
            const CModelNode& record = *model.nodes[n];
            // A child's pose builds on its parent's, so matrices below the changed node are stale
            // as well.
            for (std::uint32_t c = 0; c < record.childCount; ++c) Matrices(instance, model, record.children[c]->index);
        }
    };
    Walk::Matrices(*this, *model_, node);
}

void CModelInstance::DirtyAllNodes() {
    evaluator_.DirtyAll();
    physics_.DirtyAllNodes();
    InvalidateMatrices();
}

void CModelInstance::OnAnimChanged() {
    DirtyAllNodes();
    if (IsClientInstance() && owner) owner->UpdateAttachments(*this);
}

// Asks for a matrix without building it: a dirty node is queued with physics or the evaluator, and
// BuildNodeMatrices does the work later. A matrix that is still valid is not requested again.
void CModelInstance::EnsureNodeTransform(std::uint32_t node) {
    if (!matrixFlags_ || !model_ || node >= model_->nodeCount || matrixFlags_[2 * node + kMatrixValid]) return;
    if (physicsDriven && physics_.IsDirty(node)) {
        physics_.RequestNode(node);
    } else if (evaluator_.IsDirty(node)) {
        evaluator_.MarkNeeded(node);
    }
    matrixFlags_[2 * node + kMatrixRequested] = 1;
}

void CModelInstance::BuildNodeMatrices() {
    if (!matrixFlags_ || !model_) return;
    const bool evaluated = physicsDriven ? physics_.GetNodeTransforms(Pose(), ObjectPlacement())
                                         : evaluator_.Evaluate(this, mainTracker);
    // The requests stay set on failure, so a later call can still serve them.
    if (!evaluated) return;
    const QVTransform toObject = ObjectTransform().GetInverse();
    for (std::uint32_t n = 0; n < model_->nodeCount; ++n) {
        if (!matrixFlags_[2 * n + kMatrixRequested]) continue;
        const QVTransform modelSpace = physicsDriven ? toObject * QVTransform(physics_.GetCachedTransform(n))
                                                     : QVTransform(evaluator_.GetCached(n));
        // The inverse bind pose takes a vertex from the bind pose into the node's space, and the
        // node's pose then places it in the object.
        WriteMatrix(modelSpace * QVTransform(model_->nodes[n]->inverseBindPose), nodeMatrices_[n]);
        matrixFlags_[2 * n + kMatrixRequested] = 0;
        matrixFlags_[2 * n + kMatrixValid] = 1;
    }
}

bool CModelInstance::SetMaterialFilename(std::uint32_t slot, const char* name) {
    if (slot >= materialCount_ || !materialNames_) return false;
    const char* const text = name ? name : "";
    const std::size_t length = std::strlen(text);
    // A name that does not fit with its terminator is refused whole, and the slot keeps its old
    // name. A null name stores an empty one.
    if (length >= kMaterialNameChars) return false;
    char* const stored = materialNames_ + std::uint64_t{kMaterialNameChars} * slot;
    std::memcpy(stored, text, length + 1);
    return true;
}

bool CModelInstance::GetMaterialFilename(std::uint32_t slot, char* buffer, std::uint32_t size) const {
    if (slot >= materialCount_ || !materialNames_ || !buffer || size == 0) return false;
    const char* const stored = materialNames_ + std::uint64_t{kMaterialNameChars} * slot;
    // Cut to fit and always terminated: "rock.dds" into 5 bytes gives "rock".
    const std::size_t length = std::min<std::size_t>(std::strlen(stored), size - 1);
    std::memcpy(buffer, stored, length);
    buffer[length] = '\0';
    return true;
}

void CModelInstance::SetVisRadiusPad(float pad) {
    // A model radius of 40 with pad 5 gives 45; without a model the pad alone counts. GetVisBounds
    // applies the scale later.
    visRadius = (model_ ? model_->radius : 0.0f) + pad;
    if (owner) owner->OnBoundsChanged(*this);
}

CPhysicsRigidBody* CModelInstance::GetNodeRigidBody(std::uint32_t physicsNode) const {
    CPhysicsRigidBody* const body = physics_.GetBody(physicsNode);
    // The caller receives a reference of its own and must release it.
    if (body) body->AddRef();
    return body;
}

// Leaves the flag on the tracker with this id and clears it on the others. An unknown id therefore
// turns movement encoding off everywhere and returns false.
bool CModelInstance::SetMovementEncodingTracker(TrackerId id) {
    bool found = false;
    CAnimTracker* tracker = &mainTracker;
    do {
        if (tracker->id == id) {
            tracker->flags |= kTrackerMovementEncoding;
            found = true;
        } else {
            tracker->flags &= static_cast<std::uint8_t>(~kTrackerMovementEncoding);
        }
        tracker = tracker->link.next;
    } while (tracker && tracker != &mainTracker);
    return found;
}

void CModelInstance::DisableMovementEncoding() {
    CAnimTracker* tracker = &mainTracker;
    do {
        tracker->flags &= static_cast<std::uint8_t>(~kTrackerMovementEncoding);
        tracker = tracker->link.next;
    } while (tracker && tracker != &mainTracker);
}

// This and the next two lookups need a bound model and indices in range; they check neither.
std::int32_t CModelInstance::GetNodeParent(std::uint32_t node) const { return model_->nodes[node]->parentIndex; }

std::uint32_t CModelInstance::GetNodeChild(std::uint32_t node, std::uint32_t n) const {
    return model_->nodes[node]->children[n]->index;
}

std::uint32_t CModelInstance::GetNodeChildCount(std::uint32_t node) const { return model_->nodes[node]->childCount; }

bool CModelInstance::RootWorldFromPhysics(QVRigidTransform& out) const {
    return physics_.GetBodyNodeTransform(kRootNode, out);
}

// With physics driving, just the root body is placed and the rest is left to the simulation;
// otherwise the bodies are set to the animated pose.
void CModelInstance::SyncPhysicsToObject() {
    if (!HasPhysicsWorld() || !model_) return;
    if (physicsDriven) {
        physics_.SyncRootBody(ObjectPlacement());
        // GetVisBounds reads this centre, which would lag behind the object if it were not moved
        // here.
        if (model_->physicsVisNode == kRootNode) physicsCentre = pos;
    } else {
        physics_.SyncAllBodies(ObjectPlacement(), Pose());
    }
}

void CModelInstance::MovePhysicsToObject(std::uint32_t milliseconds) {
    // No time to move in means a jump to the new place.
    if (milliseconds == 0) {
        SyncPhysicsToObject();
        return;
    }
    if (!HasPhysicsWorld() || !model_) return;
    if (physicsDriven) {
        physics_.MoveRootBody(milliseconds, ObjectPlacement());
        if (model_->physicsVisNode == kRootNode) physicsCentre = pos;
    } else {
        physics_.MoveAllBodies(milliseconds, ObjectPlacement(), Pose());
    }
}

void CModelInstance::SyncObjectFromPhysics(CPhysicsRigidBody& body) {
    if (!model_ || body.GetNodeIndex() >= model_->physicsNodeCount) return;
    // Bodies are numbered by physics node, which need not equal the model's node index.
    const std::uint32_t node = model_->physicsNodes[body.GetNodeIndex()].nodeIndex;
    physics_.DirtyNodeSubtree(node);
    InvalidateMatrix(node);
    const bool visNode = node == model_->physicsVisNode;
    QVRigidTransform nodeWorld;
    if (!physics_.GetBodyNodeTransform(node, nodeWorld)) return;
    if (node == kRootNode) {
        // The base placement: the bodies are where the object goes already.
        CQVObject::SetPosRot(nodeWorld);
        if (visNode) physicsCentre = nodeWorld.pos;
    } else if (visNode) {
        physicsCentre = nodeWorld.pos;
        if (owner) owner->OnBoundsChanged(*this);
    }
}

// Takes over the bodies' state for the whole model, where SyncObjectFromPhysics handles a single
// body. Inactive physics is ignored unless the server physics bit is set.
void CModelInstance::UpdateFromPhysics() {
    if (!model_ || !HasPhysicsWorld()) return;
    if (!physics_.IsActive() && !(flags2 & kFlags2ServerPhysics)) return;
    physics_.DirtyAllNodes();
    InvalidateMatrices();
    physicsCentre = PhysicsNodePosition(model_->physicsVisNode);
    QVRigidTransform root;
    if (!RootWorldFromPhysics(root)) {
        // With no root body to follow, the object stays put, but its bounds and attachments may
        // have moved with the other nodes.
        if (owner) {
            owner->OnBoundsChanged(*this);
            owner->UpdateAttachments(*this);
        }
        return;
    }
    // The base setter, so the placement just read is not sent back to the bodies.
    CQVObject::SetPosRot(root);
    if (owner) owner->UpdateAttachments(*this);
}

void CModelInstance::SavePhysicsState(IOutStream& stream) {
    if (model_) physics_.Save(stream);
}

// Without a model nothing is read and the load succeeds, matching a save that wrote nothing.
bool CModelInstance::LoadPhysicsState(IInStream& stream) { return model_ ? physics_.Load(stream) : true; }
