/*
 * Steps one kit world and passes the results on to listeners, breakable constraints and body
 * owners. Step splits the frame into equal substeps; during each one the kit calls back into
 * StepGlue for contacts and breaks, and afterwards the active bodies are walked to queue their
 * owners. The queued owners are updated once, after the last substep. Actions and breakable
 * instances are listed by plain pointer, so they must take themselves out or be told that the
 * world is going.
 */
#include "world/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include "world/physics/body_owner.h"
#include "world/physics/constraint_instance.h"
#include "world/physics/physics_action.h"
#include "world/physics/physics_units.h"
#include "world/physics/rigid_body.h"

namespace {

constexpr KitVec3 kGravity{0.0f, -9.8f, 0.0f};

}  // namespace

std::uint32_t CalcPhysicsSubsteps(float time, float fixedStep, std::uint32_t maxSteps) {
    // A fixed step that is not a positive number can bring no step nearer.
    if (time <= fixedStep || !(fixedStep > 0.0f)) return 1;
    std::uint32_t count = 1;
    // Starting from the whole time makes the second step win whenever time exceeds one step and
    // the maximum allows it: 0.025 with step 0.02 gives 2.
    float previousError = time;
    while (count < maxSteps) {
        const float error = std::fabs(time - static_cast<float>(count + 1) * fixedStep);
        if (error >= previousError) break;
        previousError = error;
        ++count;
    }
    return count;
}

// A rate of 45 gives about 0.0222 seconds; 0 or less gives 1 second, and 200 gives 1/60.
float PhysicsFixedStep(int updateRate) { return 1.0f / static_cast<float>(std::clamp(updateRate, 1, 60)); }

CPhysicsWorld::~CPhysicsWorld() { Term(); }

bool CPhysicsWorld::Create(const QVVector& boxMin, const QVVector& boxMax) {
    Term();
    filter_ = qv_MakeOwned<CPhysicsCollisionFilter>();
    if (!filter_) return false;
    // The kit world gets a bare pointer to the filter, so the filter must outlive it.
    kitWorld_ = KitWorld::Create(kGravity, ToKitUnits(boxMin), ToKitUnits(boxMax), filter_.get());
    if (!kitWorld_) {
        Term();
        return false;
    }
    kitWorld_->SetStepHooks(&glue_);
    boxMin_ = boxMin;
    boxMax_ = boxMax;
    return true;
}

// Runs on an empty world too, as Create and the destructor both call it. The body is released
// while the kit world still exists, and the filter goes after the kit world that uses it.
void CPhysicsWorld::Term() {
    // Actions outlive the world only as handles that reach it no more.
    for (CPhysicsActionCallback* const action : actions_) action->ForgetWorld();
    actions_.clear();
    for (CPhysicsConstraintInstance* const instance : breakables_) instance->ForgetWorld();
    breakables_.clear();
    SetWorldBody(nullptr);
    kitWorld_.reset();
    filter_.reset();
}

void CPhysicsWorld::SetWorldBody(CPhysicsRigidBody* body) {
    // Adding the new reference before dropping the old one keeps the body alive when the same one
    // is set again.
    if (body) body->AddRef();
    CPhysicsRigidBody* const old = worldBody_;
    worldBody_ = body;
    if (old) old->Release();
}

bool CPhysicsWorld::SaveFilter(IOutStream& stream) const { return filter_ && filter_->Save(stream); }

bool CPhysicsWorld::RestoreFilter(IInStream& stream) { return filter_ && filter_->Restore(stream); }

void CPhysicsWorld::RefilterAll() {
    if (kitWorld_) kitWorld_->RefilterAll();
}

// Kept in the glue and not in the kit world, so the hooks stay set across Term and Create.
void CPhysicsWorld::SetStepHooks(IKitStepHooks* hooks) { glue_.extra = hooks; }

void CPhysicsWorld::SetCollisionCallback(PhysicsContactCallback callback, void* user) {
    worldListener_.SetCallback(callback, callback ? user : nullptr);
}

void CPhysicsWorld::AddAction(CPhysicsActionCallback& action) {
    // Only actions the kit accepted are listed, so RemoveAction never asks the kit to remove one
    // it refused.
    if (!kitWorld_ || !kitWorld_->AddAction(&action)) return;
    actions_.push_back(&action);
}

void CPhysicsWorld::RemoveAction(CPhysicsActionCallback& action) {
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        if (actions_[i] != &action) continue;
        actions_.erase(actions_.begin() + static_cast<std::ptrdiff_t>(i));
        if (kitWorld_) kitWorld_->RemoveAction(&action);
        return;
    }
}

void CPhysicsWorld::AddBreakable(CPhysicsConstraintInstance& instance) { breakables_.push_back(&instance); }

void CPhysicsWorld::RemoveBreakable(CPhysicsConstraintInstance& instance) {
    for (std::size_t i = 0; i < breakables_.size(); ++i) {
        if (breakables_[i] != &instance) continue;
        breakables_.erase(breakables_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

void CPhysicsWorld::ApplyBreaks() {
    if (breakables_.empty()) return;
    // Call-backs may release instances and records: decide first, holding
    // each record that broke, then call.
    std::vector<QVRef<CPhysicsBreakableConstraint>> broke;
    for (CPhysicsConstraintInstance* const instance : breakables_) {
        if (instance->ApplyBrokenState()) broke.push_back(QVRef<CPhysicsBreakableConstraint>::Share(instance->GetBreakable()));
    }
    for (const QVRef<CPhysicsBreakableConstraint>& breakable : broke) breakable->RunBreakCallback();
}

void CPhysicsWorld::StepGlue::OnNewContactPoints(KitWorld& world) {
    // The kit answers by calling OnNewContactPoint on this same object for the points.
    world.VisitNewContactPoints(*this);
    if (extra) extra->OnNewContactPoints(world);
}

void CPhysicsWorld::StepGlue::OnRowImpulses(KitWorld& world) {
    if (extra) extra->OnRowImpulses(world);
}

void CPhysicsWorld::StepGlue::OnSubstepEnd(KitWorld& world) {
    world_.ApplyBreaks();
    if (extra) extra->OnSubstepEnd(world);
}

bool CPhysicsWorld::StepGlue::OnNewContactPoint(const KitContactPoint& point) {
    // Either side may lack a body or a wrapper; it is then reported as null.
    auto* const a = point.bodyA ? static_cast<CPhysicsRigidBody*>(point.bodyA->GetUser()) : nullptr;
    auto* const b = point.bodyB ? static_cast<CPhysicsRigidBody*>(point.bodyB->GetUser()) : nullptr;
    const bool anyListener = world_.worldListener_.GetCallback() || (a && a->HasListeners()) || (b && b->HasListeners());
    if (!anyListener) return false;
    // Held through the call-backs, which may release the bodies.
    if (a) a->AddRef();
    if (b) b->AddRef();
    const QVVector position = FromKitUnits(point.position);
    const QVVector normal = FromKit(point.normal);
    const float speed = ToEngineUnits(point.speed);
    bool rejected = false;
    // Each listener is called even after an earlier one has rejected the point; one rejection is
    // enough for the result.
    if (a && CPhysicsContactListener::ReportToListenersOf(*a, a, b, position, normal, speed)) rejected = true;
    if (b && CPhysicsContactListener::ReportToListenersOf(*b, a, b, position, normal, speed)) rejected = true;
    if (world_.worldListener_.Report(a, b, position, normal, speed)) rejected = true;
    if (b) b->Release();
    if (a) a->Release();
    return rejected;
}

void CPhysicsWorld::Step(float time, float fixedStep, std::uint32_t maxSteps) {
    // Written as a negated comparison so that a time that is not a number is refused as well.
    if (!kitWorld_ || !(time >= kPhysicsMinStepTime) || !std::isfinite(time)) return;
    const std::uint32_t count = CalcPhysicsSubsteps(time, fixedStep, maxSteps);
    const float substep = time / static_cast<float>(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        for (CPhysicsConstraintInstance* const instance : breakables_) instance->EnableIfUnbroken();
        kitWorld_->StepOnce(substep);
        WalkActiveBodies();
    }
    UpdateOwners();
}

void CPhysicsWorld::WalkActiveBodies() {
    kitWorld_->ForEachActiveBody([this](KitBody& kitBody) {
        auto* const body = static_cast<CPhysicsRigidBody*>(kitBody.GetUser());
        if (!body) return;
        body->MarkTransformChanged();
        // Fixed and keyframed bodies lose their velocity after each substep and do not queue their
        // owner.
        if (body->IsKeyframedOrFixed()) {
            kitBody.SetLinearVelocity({});
            kitBody.SetAngularVelocity({});
            return;
        }
        IPhysicsBodyOwner* const owner = body->GetOwner();
        // A set link means the owner is already queued, through another body or an earlier
        // substep.
        if (!owner || owner->PhysicsUpdateLink()) return;
        if (!firstOwner_) {
            firstOwner_ = owner;
        } else {
            lastOwner_->PhysicsUpdateLink() = owner;
        }
        // The newest owner points back to the first, or to itself when alone, so a queued owner
        // never has a null link.
        owner->PhysicsUpdateLink() = firstOwner_;
        lastOwner_ = owner;
    });
}

void CPhysicsWorld::UpdateOwners() {
    IPhysicsBodyOwner* const first = firstOwner_;
    // The list is emptied before any owner runs, so the next step starts a fresh one.
    firstOwner_ = nullptr;
    lastOwner_ = nullptr;
    if (!first) return;
    IPhysicsBodyOwner* owner = first;
    do {
        // The next owner is read before the link is cleared; clearing it lets the owner be queued
        // again.
        IPhysicsBodyOwner* const next = owner->PhysicsUpdateLink();
        owner->PhysicsUpdateLink() = nullptr;
        owner->UpdateFromPhysics();
        owner->DetachStandingObjects();
        owner = next;
    } while (owner && owner != first);
}
