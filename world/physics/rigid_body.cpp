/*
 * Creates, drives and tears down pooled rigid bodies, each wrapping one simulation body. Alloc
 * gives an empty object with one reference, Create fills it from a description and adds it to a
 * world, and Release undoes both when the count reaches zero. The motion setters check their
 * input, convert it and write it to the kit body, which holds the current transform, velocities,
 * friction and filter. Layer and flags live in the object itself, and the filter is rebuilt from
 * them. Changes for peers go through ReportChange, which stays silent until RegisterReplication
 * has stored an index.
 */
#include "world/physics/rigid_body.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/memory/mem.h"
#include "world/physics/body_owner.h"
#include "world/physics/collision_filter.h"
#include "world/physics/contact_listener.h"
#include "world/physics/physics_replication.h"
#include "world/physics/physics_units.h"
#include "world/physics/physics_world.h"

namespace {

constexpr std::uint32_t kBodiesPerBlock = 256;
// A squared length, so a quaternion shorter than about 0.000001 counts as having no length.
constexpr float kMinRotationLengthSqr = 1e-12f;
// Keyframing leaves velocities below this alone (kit units).
constexpr float kKeyframeRestVelocity = 0.001f;

// The body pool lives as long as the process; the engine heap gives one
// with or without the memory module.
class BodyPool {
public:
    // The pointer is still null here if no body was allocated during the run.
    ~BodyPool() {
        if (pool_) pool_->Release();
    }
    // Makes the pool on first use. Should creation give null, the next call tries again.
    IQVMemoryPool* Get() {
        if (!pool_) pool_ = mem_CreatePoolFor<CPhysicsRigidBody>(kBodiesPerBlock);
        return pool_;
    }

private:
    IQVMemoryPool* pool_ = nullptr;
};

// A function-local static is built on the first call, so static objects elsewhere can allocate
// bodies during start-up.
BodyPool& Pool() {
    static BodyPool pool;
    return pool;
}

// What a game or a peer asks of a body must not reach the simulation as a
// NaN or an infinity.
bool IsUsableTransform(const QVVector& position, const QVRotation& q) {
    // A rotation of zeros is finite but has no direction, hence the length test: (0, 0, 0, 1)
    // gives 1 and passes, (0, 0, 0, 0) gives 0 and fails.
    return IsFinite(position) && IsFinite(q) && q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w >= kMinRotationLengthSqr;
}

// Tests the axes separately and not the vector's length: (0.0009, 0.0009, 0) is not above 0.001,
// although its length is about 0.00127.
bool AnyAbove(const KitVec3& v, float limit) {
    return std::fabs(v.x) > limit || std::fabs(v.y) > limit || std::fabs(v.z) > limit;
}

// Scales a row-major 3x3, so m[5] lands in row 1, column 2. Elements of the engine matrix outside
// the 3x3 part keep their identity values.
void ToEngineMatrix(const KitMatrix3& in, float scale, QVMatrix& out) {
    out = QVMatrix::Identity();
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) out.At(row, col) = in.m[row * 3 + col] * scale;
    }
}

}  // namespace

// Builds the object in place in a pool element, so it has to end through Release and not through
// delete, which would hand pool memory to the heap. The count starts at 1, and that reference
// belongs to the caller.
CPhysicsRigidBody* CPhysicsRigidBody::Alloc() {
    static_assert(alignof(CPhysicsRigidBody) <= 8, "pool elements are aligned to 8");
    IQVMemoryPool* const pool = Pool().Get();
    void* const element = pool ? pool->Take() : nullptr;
    return element ? ::new (element) CPhysicsRigidBody() : nullptr;
}

CPhysicsRigidBody::~CPhysicsRigidBody() { ReleaseKitBody(); }

void CPhysicsRigidBody::Release() {
    // A count already at zero is left alone, because decrementing it would wrap the unsigned value
    // to 4294967295.
    if (refCount_ == 0 || --refCount_ != 0) return;
    ReleaseKitBody();
    // The object was built with placement new, so its destructor is run by hand before the element
    // goes back; no member may be touched after Give. The destructor's own ReleaseKitBody call
    // finds the kit body null and the replication index at -1, so that second pass has no body
    // left to remove.
    this->~CPhysicsRigidBody();
    Pool().Get()->Give(this);
}

// Empties the handle but keeps the reference count and the flags, so Create can fill the same
// object again.
void CPhysicsRigidBody::ReleaseKitBody() {
    // Listeners are detached and the replication index is given back while the kit body and shape
    // still exist, so code reached from these calls sees a complete body.
    CPhysicsContactListener::DetachAll(*this);
    UnregisterReplication();
    owner_ = nullptr;
    if (kitBody_) {
        if (KitWorld* const world = kitBody_->GetWorld()) {
            kitBody_->Activate();
            world->RemoveBody(kitBody_);
        }
        // Create stored this object as the kit body's user. The link is cut before the reference
        // goes, so a kit body kept alive elsewhere would not point at a reused pool element.
        kitBody_->ClearUser();
        kitBody_.reset();
    }
    // Dropped after the kit body, which was built on this shape's kit shape.
    shape_.Reset();
    layer_ = 0;
    nodeIndex_ = 0;
}

void CPhysicsRigidBody::Destroy() { ReleaseKitBody(); }

// Picks the type for a keyframed body that turns dynamic again, by the same rule as Create.
// Without a shape the answer is the box type.
KitMotion CPhysicsRigidBody::DynamicMotion() const {
    return shape_ && shape_->GetType() == kShapeSphere ? KitMotion::DynamicSphere : KitMotion::DynamicBox;
}

// Keeps the new kit body in a local reference and fills the members once the world has taken it.
// The previous kit body goes first, even when the new description is then refused.
bool CPhysicsRigidBody::Create(const RigidBodyCreateInfo& info) {
    ReleaseKitBody();
    if (!info.shape || !info.shape->IsValid() || !info.world || !info.world->GetKitWorld()) return false;
    // Model and world files fill the description: their numbers must not
    // reach the simulation unchecked.
    if (!IsUsableTransform(info.position, info.rotation) || !IsFinite(info.friction) || !IsFinite(info.restitution)) {
        return false;
    }
    const CPhysicsShape& shape = *info.shape;
    const ShapeMassProperties& mass = shape.GetMassProperties();
    KitBodyDesc desc;
    desc.shape = shape.GetKitShape();
    desc.mass = shape.GetMass();
    desc.centreOfMass = ToKit(mass.centre);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) desc.inertia.m[row * 3 + col] = mass.At(row, col);
    }
    desc.transform = {ToKitUnits(info.position), ToKit(info.rotation)};
    // Fixed wins over keyframed. A keyframed body starts out dynamic and is switched at the end by
    // SetKeyframed.
    desc.motion = info.fixed ? KitMotion::Fixed
                             : (shape.GetType() == kShapeSphere ? KitMotion::DynamicSphere : KitMotion::DynamicBox);
    // With collisions off the filter gets layer 1, while layer_ keeps the requested layer for a
    // later EnableCollisions(true).
    desc.filterInfo = MakeFilterInfo(info.keyframed != 0, info.collisionsEnabled ? static_cast<std::uint32_t>(info.layer) : 1u,
                                     static_cast<std::uint32_t>(info.group));
    desc.friction = info.friction;
    desc.restitution = std::clamp(info.restitution, 0.0f, 1.0f);
    desc.linearDamping = kBodyLinearDamping;
    desc.angularDamping = kBodyAngularDamping;
    desc.user = this;
    KitBodyRef kitBody = KitBody::Create(desc);
    if (!kitBody || !info.world->GetKitWorld()->AddBody(kitBody)) {
        // kitBody_ is still null here, so there is nothing to take out of a world; the local
        // reference lets go of the new kit body on return.
        ReleaseKitBody();
        return false;
    }
    kitBody_ = std::move(kitBody);
    shape_ = PhysicsShapeRef::Share(info.shape);
    owner_ = info.owner;
    nodeIndex_ = info.nodeIndex;
    layer_ = static_cast<std::uint8_t>(info.layer & 0xFF);
    // Replaces just the collision bit; the other flags carry over from before the call.
    flags_ = static_cast<std::uint8_t>((flags_ & ~kBodyFlagCollisions) | (info.collisionsEnabled ? kBodyFlagCollisions : 0));
    // Has to follow the assignments above, since SetKeyframed works on kitBody_ and rebuilds the
    // filter from layer_ and flags_.
    if (!info.fixed && info.keyframed) SetKeyframed(true);
    return true;
}

// Index -1 means that the body is not registered. The setters call this without checking, and the
// report is then dropped.
void CPhysicsRigidBody::ReportChange(std::uint32_t changes) const {
    IPhysicsReplicationSink* const sink = phys_GetReplicationSink();
    if (sink && replicationIndex_ != -1) sink->MarkPhysicsBodyChanged(replicationIndex_, changes);
}

void CPhysicsRigidBody::GetTransform(QVVector& position, QVRotation& rotation) const {
    if (!kitBody_) {
        position = {};
        rotation = {};
        return;
    }
    const KitTransform t = kitBody_->GetTransform();
    position = FromKitUnits(t.position);
    rotation = FromKit(t.rotation);
}

// Compares in kit units, component by component. The rotation is compared as plain quaternion
// numbers, so q and -q count as different though they turn the same way. An offset of 0.00005 on
// one axis is inside the band, 0.0002 is outside. The caller must have checked kitBody_.
bool CPhysicsRigidBody::WithinDeadBand(const QVVector& position, const QVRotation& rotation) const {
    const KitTransform t = kitBody_->GetTransform();
    const QVVector p = position * kEngineToPhysics;
    const float d[7] = {p.x - t.position.x,     p.y - t.position.y,     p.z - t.position.z,    rotation.x - t.rotation.x,
                        rotation.y - t.rotation.y, rotation.z - t.rotation.z, rotation.w - t.rotation.w};
    for (const float v : d) {
        // Written as a negated test so that a NaN difference counts as outside the band.
        if (!(std::fabs(v) <= kBodyTransformDeadBand)) return false;
    }
    return true;
}

// A fixed body is not moved. A target inside the dead band neither touches the kit body nor sends
// a report, which keeps repeated sets of the same transform off the network.
void CPhysicsRigidBody::SetTransform(const QVVector& position, const QVRotation& rotation) {
    if (!kitBody_ || !IsUsableTransform(position, rotation) || kitBody_->GetMotion() == KitMotion::Fixed ||
        WithinDeadBand(position, rotation)) {
        return;
    }
    kitBody_->SetTransform({ToKitUnits(position), ToKit(rotation)});
    if (flags_ & kBodyFlagTransformReplicated) ReportChange(kBodyChangeTransform);
}

void CPhysicsRigidBody::KeyframeToTransform(const QVVector& position, const QVRotation& rotation, float inverseTime) {
    if (!kitBody_ || !IsUsableTransform(position, rotation) || !IsFinite(inverseTime)) return;
    if (!WithinDeadBand(position, rotation)) {
        // The argument is one over the step time: 30 gives about 0.033 seconds. Zero or a negative
        // value gives 0 seconds instead of a division by zero.
        const float seconds = inverseTime > 0.0f ? 1.0f / inverseTime : 0.0f;
        kitBody_->KeyframeTo({ToKitUnits(position), ToKit(rotation)}, seconds);
        return;
    }
    // The body is already at its target, so leftover velocity would carry it away again and is set
    // to zero. Components up to the rest limit stay, which spares a resting body the write.
    if (AnyAbove(kitBody_->GetLinearVelocity(), kKeyframeRestVelocity)) kitBody_->SetLinearVelocity({});
    if (AnyAbove(kitBody_->GetAngularVelocity(), kKeyframeRestVelocity)) kitBody_->SetAngularVelocity({});
}

QVVector CPhysicsRigidBody::GetLinearVelocity() const {
    return kitBody_ ? FromKitUnits(kitBody_->GetLinearVelocity()) : QVVector();
}

void CPhysicsRigidBody::SetLinearVelocity(const QVVector& velocity) {
    if (!kitBody_ || !IsFinite(velocity)) return;
    kitBody_->Activate();
    kitBody_->SetLinearVelocity(ToKitUnits(velocity));
}

// Angular velocity holds no length, so both directions convert it without the unit scale that
// linear velocity gets.
QVVector CPhysicsRigidBody::GetAngularVelocity() const {
    return kitBody_ ? FromKit(kitBody_->GetAngularVelocity()) : QVVector();
}

void CPhysicsRigidBody::SetAngularVelocity(const QVVector& velocity) {
    if (!kitBody_ || !IsFinite(velocity)) return;
    kitBody_->Activate();
    kitBody_->SetAngularVelocity(ToKit(velocity));
}

void CPhysicsRigidBody::ApplyImpulse(const QVVector& impulse, const QVVector& point) {
    if (!kitBody_ || !IsFinite(impulse) || !IsFinite(point)) return;
    kitBody_->Activate();
    kitBody_->ApplyImpulse(ToKitUnits(impulse), ToKitUnits(point));
}

void CPhysicsRigidBody::ApplyAngularImpulse(const QVVector& impulse) {
    if (!kitBody_ || !IsFinite(impulse)) return;
    kitBody_->Activate();
    kitBody_->ApplyAngularImpulse(ToKit(impulse));
}

QVVector CPhysicsRigidBody::GetCenterOfMass() const {
    return kitBody_ ? FromKitUnits(kitBody_->GetCenterOfMassWorld()) : QVVector();
}

// The factor here and the one in GetInverseInertiaTensor are reciprocals, 10000 * 0.0001 = 1, so
// the two engine matrices stay inverse to each other.
void CPhysicsRigidBody::GetInertiaTensor(QVMatrix& out) const {
    ToEngineMatrix(kitBody_ ? kitBody_->GetInertiaWorld() : KitMatrix3{}, 10000.0f, out);
}

void CPhysicsRigidBody::GetInverseInertiaTensor(QVMatrix& out) const {
    ToEngineMatrix(kitBody_ ? kitBody_->GetInverseInertiaWorld() : KitMatrix3{}, 0.0001f, out);
}

bool CPhysicsRigidBody::IsActive() const { return kitBody_ && kitBody_->IsActive(); }

bool CPhysicsRigidBody::IsKeyframedOrFixed() const {
    if (!kitBody_) return false;
    const KitMotion motion = kitBody_->GetMotion();
    return motion == KitMotion::Keyframed || motion == KitMotion::Fixed;
}

// Save stores this number and Load casts it back, so the values of KitMotion are part of the
// saved-game format.
std::uint32_t CPhysicsRigidBody::GetMotionType() const {
    return kitBody_ ? static_cast<std::uint32_t>(kitBody_->GetMotion()) : 0u;
}

void CPhysicsRigidBody::SetKeyframed(bool keyframed) {
    if (!kitBody_) return;
    const KitMotion motion = kitBody_->GetMotion();
    if (motion == KitMotion::Fixed || (motion == KitMotion::Keyframed) == keyframed) return;
    kitBody_->SetMotion(keyframed ? KitMotion::Keyframed : DynamicMotion());
    kitBody_->Activate();
    // Comes after SetMotion because the filter's no-collide part depends on the motion type just
    // set.
    RecomputeFilter();
}

// Derives the filter from the motion type, the flags and layer_. The object has no member for the
// group, so it is read back from the present filter. With layer_ at 7 and collisions off the
// filter is on layer 1; turning collisions on gives 7 again.
void CPhysicsRigidBody::RecomputeFilter() {
    const bool noCollide = IsKeyframedOrFixed() && !(flags_ & kBodyFlagCollideWithStatic);
    const std::uint32_t layer = (flags_ & kBodyFlagCollisions) ? layer_ : 1u;
    ApplyFilterInfo(noCollide, layer, GetSystemGroup());
}

void CPhysicsRigidBody::ApplyFilterInfo(bool noCollide, std::uint32_t layer, std::uint32_t group) {
    if (!kitBody_) return;
    const std::uint32_t info = MakeFilterInfo(noCollide, layer, group);
    // An unchanged filter ends here, so it does not wake a sleeping body.
    if (info == kitBody_->GetFilterInfo()) return;
    kitBody_->SetFilterInfo(info);
    if (kitBody_->GetWorld()) kitBody_->Activate();
}

// The layer is cut to 8 bits, so 0x105 becomes 5. With collisions off it is just remembered: the
// filter stays on layer 1 and takes the new layer when EnableCollisions turns them on.
void CPhysicsRigidBody::SetCollisionLayer(std::uint32_t layer) {
    layer_ = static_cast<std::uint8_t>(layer & 0xFF);
    if (!(flags_ & kBodyFlagCollisions)) return;
    RecomputeFilter();
    ReportChange(kBodyChangeLayer);
}

void CPhysicsRigidBody::SetSystemGroup(std::uint32_t group) {
    if (!kitBody_) return;
    // RecomputeFilter would not do here: it reads the old group back from the filter, and the new
    // one would be lost.
    const bool noCollide = IsKeyframedOrFixed() && !(flags_ & kBodyFlagCollideWithStatic);
    ApplyFilterInfo(noCollide, (flags_ & kBodyFlagCollisions) ? layer_ : 1u, group);
    ReportChange(kBodyChangeGroup);
}

void CPhysicsRigidBody::EnableCollisions(bool enable) {
    if (((flags_ & kBodyFlagCollisions) != 0) == enable) return;
    flags_ = static_cast<std::uint8_t>(enable ? flags_ | kBodyFlagCollisions : flags_ & ~kBodyFlagCollisions);
    RecomputeFilter();
    ReportChange(kBodyChangeCollisions);
}

// Lifts the no-collide part from keyframed and fixed bodies; for a dynamic body that part is off
// either way. The network record has no field for this flag, so no report goes out.
void CPhysicsRigidBody::SetCollideWithStatic(bool collide) {
    if (((flags_ & kBodyFlagCollideWithStatic) != 0) == collide) return;
    flags_ = static_cast<std::uint8_t>(collide ? flags_ | kBodyFlagCollideWithStatic : flags_ & ~kBodyFlagCollideWithStatic);
    RecomputeFilter();
}

std::uint32_t CPhysicsRigidBody::GetSystemGroup() const { return GetFilterSystemGroup(GetFilterInfo()); }

// Keeps the kit body and its settings, unlike ReleaseKitBody, so the getters still answer. A
// second call finds no world and sends no second report.
void CPhysicsRigidBody::RemoveFromWorld() {
    if (!kitBody_) return;
    KitWorld* const world = kitBody_->GetWorld();
    if (!world) return;
    kitBody_->Activate();
    world->RemoveBody(kitBody_);
    ReportChange(kBodyChangeInWorld);
}

float CPhysicsRigidBody::GetFriction() const { return kitBody_ ? kitBody_->GetFriction() : 0.0f; }

void CPhysicsRigidBody::SetFriction(float friction) {
    if (!kitBody_ || !IsFinite(friction)) return;
    kitBody_->SetFriction(friction);
    ReportChange(kBodyChangeFriction);
}

float CPhysicsRigidBody::GetRestitution() const { return kitBody_ ? kitBody_->GetRestitution() : 0.0f; }

void CPhysicsRigidBody::SetRestitution(float restitution) {
    // The 0..1 clamp keeps a NaN, which the network record's byte cannot hold.
    if (!kitBody_ || !IsFinite(restitution)) return;
    kitBody_->SetRestitution(std::clamp(restitution, 0.0f, 1.0f));
    ReportChange(kBodyChangeRestitution);
}

void CPhysicsRigidBody::SetTransformReplicated(bool replicated) {
    flags_ = static_cast<std::uint8_t>(replicated ? flags_ | kBodyFlagTransformReplicated
                                                  : flags_ & ~kBodyFlagTransformReplicated);
}

// Starts a fresh registration and reports where the body differs from the defaults, the same ones
// ReadNetInitial fills in for absent fields. True says that a kit body and a sink were there, even
// when the sink answered -1.
bool CPhysicsRigidBody::RegisterReplication() {
    UnregisterReplication();
    IPhysicsReplicationSink* const sink = phys_GetReplicationSink();
    if (!kitBody_ || !sink) return false;
    std::uint32_t changes = 0;
    if (flags_ & kBodyFlagTransformReplicated) changes |= kBodyChangeTransform;
    if (layer_ != 0) changes |= kBodyChangeLayer;
    if (GetSystemGroup() != 0) changes |= kBodyChangeGroup;
    if (!IsInWorld()) changes |= kBodyChangeInWorld;
    if (!(flags_ & kBodyFlagCollisions)) changes |= kBodyChangeCollisions;
    // Small differences do not earn a field: friction 0.505 counts as the default 0.5, while 0.52
    // is reported.
    if (std::fabs(GetFriction() - kBodyDefaultFriction) > 0.01f) changes |= kBodyChangeFriction;
    if (std::fabs(GetRestitution() - kBodyDefaultRestitution) > 0.01f) changes |= kBodyChangeRestitution;
    replicationIndex_ = sink->RegisterPhysicsBody(*this);
    if (replicationIndex_ == -1) return true;
    if (!(flags_ & kBodyFlagTransformReplicated)) changes &= ~kBodyChangeTransform;
    if (changes) sink->MarkPhysicsBodyChanged(replicationIndex_, changes);
    return true;
}

void CPhysicsRigidBody::UnregisterReplication() {
    if (replicationIndex_ == -1) return;
    if (IPhysicsReplicationSink* const sink = phys_GetReplicationSink()) sink->UnregisterPhysicsBody(replicationIndex_);
    // Cleared even when the sink is gone, so a later report cannot use a stale index.
    replicationIndex_ = -1;
}

// Sends the same report as SetTransform without writing to the kit body, so no dead band applies.
void CPhysicsRigidBody::MarkTransformChanged() {
    if (flags_ & kBodyFlagTransformReplicated) ReportChange(kBodyChangeTransform);
}
