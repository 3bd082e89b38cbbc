/*
 * Turns a parameter record and two bodies into a kit joint, and keeps the record, the joint and an
 * optional breakable record together in one reference-counted instance. The create functions check
 * world and bodies, translate the record into a joint description, build the joint, wrap it and
 * add it to the kit world. A breakable instance also lists itself with the world; EnableIfUnbroken
 * before a substep and ApplyBrokenState after it keep its joint's enabled state in step with the
 * record.
 */
#include "world/physics/constraint_instance.h"

#include <limits>

#include "world/physics/physics_units.h"
#include "world/physics/physics_world.h"
#include "world/physics/rigid_body.h"

CPhysicsConstraintInstance::CPhysicsConstraintInstance(ConstraintDataRef data, KitConstraintRef kit)
    : data_(std::move(data)), kit_(std::move(kit)) {
    // A size of 0 makes AddRef and Release ignore the instance, so a size whose low 16 bits are
    // all zero, such as 65536, is stored as 1.
    header_.size = static_cast<std::uint16_t>(sizeof(CPhysicsConstraintInstance) & 0xFFFF);
    if (header_.size == 0) header_.size = 1;
    // This first reference belongs to the creator; the create functions hand it on with Adopt and
    // add none of their own.
    header_.count = 1;
}

CPhysicsConstraintInstance::CPhysicsConstraintInstance(QVRef<CPhysicsBreakableConstraint> breakable,
                                                       KitConstraintRef kit, CPhysicsWorld& world)
    : CPhysicsConstraintInstance(ConstraintDataRef::Share(breakable->GetData()), std::move(kit)) {
    // Moved from only now, since the delegated constructor needed the record's data first. Listing
    // comes last, so the world receives a complete instance.
    breakable_ = std::move(breakable);
    world_ = &world;
    world_->AddBreakable(*this);
}

CPhysicsConstraintInstance::~CPhysicsConstraintInstance() {
    // Only a breakable instance has a world_, and ForgetWorld clears it when the world goes first.
    if (world_) world_->RemoveBreakable(*this);
    // The joint is shared, so it is taken out explicitly instead of relying on the last reference
    // to it.
    if (kit_) kit_->RemoveFromWorld();
}

bool CPhysicsConstraintInstance::ApplyBrokenState() {
    if (!breakable_ || !kit_) return false;
    // A disabled joint was not solved: its last sums are stale.
    const bool brokeNow = kit_->IsEnabled() && breakable_->JudgeImpulseSquares(kit_->GetLastRowImpulseSquares());
    // Tests the shared record, not brokeNow: when one of three instances breaks it, the other two
    // must still disable their joints. The enabled check keeps the bodies from being woken again
    // after every later substep.
    if (breakable_->IsBroken() && kit_->IsEnabled()) {
        kit_->SetEnabled(false);
        kit_->WakeBodies();
    }
    return brokeNow;
}

void CPhysicsConstraintInstance::EnableIfUnbroken() {
    // A joint that already holds returns here, so its bodies are not woken before each substep.
    if (!breakable_ || !kit_ || breakable_->IsBroken() || kit_->IsEnabled()) return;
    kit_->SetEnabled(true);
    kit_->WakeBodies();
}

void CPhysicsConstraintInstance::AddRef() {
    // A count that reaches 65535 stays there, because Release ignores it too: the instance is then
    // kept for good instead of wrapping to 0 and being freed while in use.
    if (header_.size != 0 && header_.count < std::numeric_limits<std::uint16_t>::max()) ++header_.count;
}

void CPhysicsConstraintInstance::Release() {
    if (header_.size == 0 || header_.count == 0 || header_.count == std::numeric_limits<std::uint16_t>::max()) return;
    if (--header_.count == 0) QVHeapDeleter{}(this);
}

KitJointDesc phys_JointDescOf(const CPhysicsConstraintData& data) {
    KitJointDesc desc;
    // Without a default case, a compiler can warn when a new kind has no joint here.
    switch (data.kind) {
    case ConstraintKind::kBallAndSocket: desc.joint = KitJoint::BallAndSocket; break;
    case ConstraintKind::kStiffSpring: desc.joint = KitJoint::StiffSpring; break;
    case ConstraintKind::kHinge: desc.joint = KitJoint::Hinge; break;
    case ConstraintKind::kLimitedHinge: desc.joint = KitJoint::LimitedHinge; break;
    case ConstraintKind::kRagdoll: desc.joint = KitJoint::Ragdoll; break;
    case ConstraintKind::kWheel: desc.joint = KitJoint::Wheel; break;
    case ConstraintKind::kPrismatic: desc.joint = KitJoint::Prismatic; break;
    }
    desc.pivotA = ToKit(data.pivotA);
    desc.pivotB = ToKit(data.pivotB);
    for (int i = 0; i < 4; ++i) desc.axes[i] = ToKit(data.axes[i]);
    static_assert(sizeof(desc.values) == sizeof(data.values), "the record's values map one to one");
    for (std::size_t i = 0; i < std::size(desc.values); ++i) desc.values[i] = data.values[i];
    return desc;
}

ConstraintInstanceRef phys_MakeConstraint(CPhysicsWorld* world, CPhysicsRigidBody* bodyA, CPhysicsRigidBody* bodyB,
                                          CPhysicsConstraintData* data) {
    if (!world || !data || !world->GetKitWorld()) return nullptr;
    // A null body is replaced before the checks, so they also cover a world that has no world
    // body.
    CPhysicsRigidBody* const a = bodyA ? bodyA : world->GetWorldBody();
    CPhysicsRigidBody* const b = bodyB ? bodyB : world->GetWorldBody();
    if (!a || !b || !a->HasKitBody() || !b->HasKitBody()) return nullptr;
    KitConstraintRef kit = KitConstraint::Create(phys_JointDescOf(*data), a->GetKitBody(), b->GetKitBody());
    if (!kit) return nullptr;
    QVOwned<CPhysicsConstraintInstance> instance =
        qv_MakeOwned<CPhysicsConstraintInstance>(ConstraintDataRef::Share(data), kit);
    return ConstraintInstanceRef::Adopt(instance.release());
}

bool phys_AddConstraintToWorld(CPhysicsWorld* world, CPhysicsConstraintInstance* instance) {
    if (!world || !instance || !world->GetKitWorld() || !instance->GetKitConstraint()) return false;
    // Counts as success, so a repeated call does not add the joint twice.
    if (instance->IsInWorld()) return true;
    return world->GetKitWorld()->AddConstraint(instance->GetKitConstraintRef());
}

ConstraintInstanceRef phys_CreateConstraint(CPhysicsWorld* world, CPhysicsRigidBody* bodyA, CPhysicsRigidBody* bodyB,
                                            CPhysicsConstraintData* data) {
    ConstraintInstanceRef instance = phys_MakeConstraint(world, bodyA, bodyB, data);
    // When adding fails, the local reference is the only one, and returning null destroys the new
    // instance.
    if (!instance || !phys_AddConstraintToWorld(world, instance.Get())) return nullptr;
    return instance;
}

ConstraintInstanceRef phys_CreateBreakableConstraint(CPhysicsWorld* world, CPhysicsRigidBody* bodyA,
                                                     CPhysicsRigidBody* bodyB, CPhysicsBreakableConstraint* breakable) {
    if (!world || !breakable || !breakable->GetData() || !world->GetKitWorld()) return nullptr;
    CPhysicsRigidBody* const a = bodyA ? bodyA : world->GetWorldBody();
    CPhysicsRigidBody* const b = bodyB ? bodyB : world->GetWorldBody();
    if (!a || !b || !a->HasKitBody() || !b->HasKitBody()) return nullptr;
    KitConstraintRef kit = KitConstraint::Create(phys_JointDescOf(*breakable->GetData()), a->GetKitBody(), b->GetKitBody());
    if (!kit) return nullptr;
    // Already broken: made disabled.
    if (breakable->IsBroken()) kit->SetEnabled(false);
    QVOwned<CPhysicsConstraintInstance> instance =
        qv_MakeOwned<CPhysicsConstraintInstance>(QVRef<CPhysicsBreakableConstraint>::Share(breakable), kit, *world);
    // On failure the instance is still owned here, and its destructor takes it off the world's
    // list of breakables again.
    if (!instance || !world->GetKitWorld()->AddConstraint(kit)) return nullptr;
    return ConstraintInstanceRef::Adopt(instance.release());
}

void phys_RemoveConstraint(CPhysicsConstraintInstance* instance) {
    if (!instance) return;
    // Done before Release, because other references may keep the instance alive and its joint
    // would go on acting.
    if (KitConstraint* const kit = instance->GetKitConstraint()) kit->RemoveFromWorld();
    instance->Release();
}

void phys_WakeConstraintBodies(CPhysicsConstraintInstance* instance) {
    if (instance && instance->GetKitConstraint()) instance->GetKitConstraint()->WakeBodies();
}

bool phys_SetWheelSteeringAngle(CPhysicsConstraintInstance* instance, float radians) {
    return instance && instance->GetKitConstraint() && instance->GetKitConstraint()->SetSteeringAngle(radians);
}
