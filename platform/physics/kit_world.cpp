/*
 * Runs a Bullet world behind the kit's handles: membership of bodies, joints and actions,
 * stepping, contact reports and phantom events. A body or joint's `world` says where it is wanted
 * and changes at once, while `libraryWorld` says where the library has it and changes in Apply,
 * which waits for the end of a running step. Within a substep, points of phantom children are
 * marked as they are made and removed before islands are built, then the hooks see the new points,
 * the solver sums joint impulses, and phantoms report last.
 */
#include <BulletCollision/Gimpact/btGImpactCollisionAlgorithm.h>

#include <algorithm>

#include "platform/physics/kit_world_state.h"

namespace {

// Marks a point already asked about; the library keeps the mark when it
// refreshes or replaces the point and drops it with the point.
char gReportedMark = 0;
// Marks a point of a phantom child, removed before the solver sees it.
char gChildPhantomMark = 0;

// The phantom volume a point's side of a contact belongs to, below the
// body's own shape; null for none.
KitShape* ChildPhantomOf(const btCollisionObjectWrapper* wrap, const KitShape* own) {
    // Climbs from the child shape that was hit towards the body's root, so with nested volumes the
    // innermost one is returned. The body's own shape is skipped, because a body that is itself a
    // phantom volume is handled from its manifolds in UpdatePhantoms.
    for (const btCollisionObjectWrapper* at = wrap; at; at = at->m_parent) {
        auto* const kit = static_cast<KitShape*>(at->getCollisionShape()->getUserPointer());
        if (kit && kit->phantomPart && kit != own) return kit;
    }
    return nullptr;
}

// Leaves, then enters, each in the order found.
void ReportPhantomChanges(std::vector<KitBody*>& inside, const std::vector<KitBody*>& now, IKitPhantom* phantom) {
    // Both differences are taken before the list changes. With A and B inside and B and C found
    // now, A leaves, C enters, and the list becomes B, C.
    std::vector<KitBody*> left;
    for (KitBody* const body : inside) {
        if (std::find(now.begin(), now.end(), body) == now.end()) left.push_back(body);
    }
    std::vector<KitBody*> entered;
    for (KitBody* const body : now) {
        if (std::find(inside.begin(), inside.end(), body) == inside.end()) entered.push_back(body);
    }
    // The list is settled before any callback runs, and also when no phantom is attached, so it
    // follows the contacts whether or not someone listens.
    for (KitBody* const body : left) inside.erase(std::find(inside.begin(), inside.end(), body));
    for (KitBody* const body : entered) inside.push_back(body);
    if (!phantom) return;
    for (KitBody* const body : left) phantom->OnKitBodyLeave(*body);
    for (KitBody* const body : entered) phantom->OnKitBodyEnter(*body);
}

// The library wants the point relative to the centre of mass but in world axes, hence the plain
// subtraction. An object that is no rigid body counts as standing still.
btVector3 VelocityAt(const btCollisionObject* object, const btVector3& point) {
    const btRigidBody* const body = btRigidBody::upcast(object);
    return body ? body->getVelocityInLocalPoint(point - body->getCenterOfMassPosition()) : btVector3(0, 0, 0);
}

// The filter info travels in the object's user index, a signed int; the cast gives back the same
// 32 bits. A proxy without an object gives 0.
std::uint32_t FilterInfoOf(const btBroadphaseProxy* proxy) {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return object ? static_cast<std::uint32_t>(object->getUserIndex()) : 0;
}

}  // namespace

// An overlap callback on the pair cache replaces the library's own group and mask test, so without
// a filter this lets every pair through.
bool KitPairFilterCallback::needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const {
    if (!filter_) return true;
    return filter_->ShouldCollide(FilterInfoOf(proxy0), FilterInfoOf(proxy1));
}

btScalar KitSolver::solveGroupCacheFriendlyFinish(btCollisionObject** bodies, int numBodies,
                                                  const btContactSolverInfo& infoGlobal) {
    // Each joint's rows, before the library hands them back.
    const int rows = m_tmpSolverNonContactConstraintPool.size();
    // A joint can own several rows, so the first pass clears each sum and the second adds to it;
    // clearing while adding would lose earlier rows. Rows with impulses 3 and 4 leave 9 + 16 = 25.
    // A joint with no row in this solve keeps its former sum.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < rows; ++i) {
            const btSolverConstraint& row = m_tmpSolverNonContactConstraintPool[i];
            auto* const joint = static_cast<btTypedConstraint*>(row.m_originalContactPoint);
            auto* const state = joint ? static_cast<KitConstraintState*>(joint->getUserConstraintPtr()) : nullptr;
            if (!state) continue;
            const btScalar impulse = row.m_appliedImpulse;
            state->rowImpulseSquares = pass == 0 ? 0.0f : state->rowImpulseSquares + impulse * impulse;
        }
    }
    // The hook runs after the sums are complete and before the base call, which writes the solved
    // velocities back to the bodies and empties the row pools.
    if (hooks && owner) hooks->OnRowImpulses(*owner);
    return btSequentialImpulseConstraintSolver::solveGroupCacheFriendlyFinish(bodies, numBodies, infoGlobal);
}

// The library calls this between collision detection and solving, the last moment at which
// removing a point still keeps it from the solver. Phantom children's points go first, because
// their mark is not the reported one and the hook's visit would otherwise take them for new
// contacts.
void KitDynamicsWorld::calculateSimulationIslands() {
    if (state) state->RemoveChildPhantomPoints();
    if (hooks && owner) hooks->OnNewContactPoints(*owner);
    btDiscreteDynamicsWorld::calculateSimulationIslands();
}

// Phantoms are updated once per substep from the contacts that substep found, and their enter and
// leave calls come before OnSubstepEnd.
void KitDynamicsWorld::internalSingleStepSimulation(btScalar timeStep) {
    btDiscreteDynamicsWorld::internalSingleStepSimulation(timeStep);
    if (state) state->UpdatePhantoms();
    if (hooks && owner) hooks->OnSubstepEnd(*owner);
}

// During a step the library is walking its own lists, so an edit made from a callback waits in
// `pending` for Flush; outside a step it takes effect before this returns. The edit holds a
// reference, which keeps the body alive while it waits.
void KitWorldState::Queue(Edit::Kind kind, KitBodyRef body) {
    Edit edit{kind, std::move(body), nullptr};
    if (stepping) {
        pending.push_back(std::move(edit));
    } else {
        Apply(edit);
    }
}

void KitWorldState::Queue(Edit::Kind kind, KitConstraintRef constraint) {
    Edit edit{kind, nullptr, std::move(constraint)};
    if (stepping) {
        pending.push_back(std::move(edit));
    } else {
        Apply(edit);
    }
}

// Adds and removes are checked against the present state instead of being carried out blindly, so
// opposite edits queued in one step cancel. For a body added and then removed, kAdd finds it no
// longer wanted and kRemove finds the library never had it. For one removed and added again,
// kRemove sees it is wanted and kAdd sees it is still held.
void KitWorldState::Apply(const Edit& edit) {
    KitBodyState* const body = edit.body ? edit.body->state_.get() : nullptr;
    KitConstraintState* const joint = edit.constraint ? edit.constraint->state_.get() : nullptr;
    switch (edit.kind) {
    case Edit::kAddConstraint:
    case Edit::kRemoveConstraint:
        SyncJoint(*joint);
        break;
    case Edit::kAdd:
        // Removed again before the queue ran: nothing to add.
        if (body->world && body->world->state_.get() == this && !body->libraryWorld) {
            world->addRigidBody(body->body.get());
            // Set before the joints are synced, since SyncJoint takes in a joint only when both
            // its bodies carry this world here.
            body->libraryWorld = this;
            SyncJointsOf(*edit.body);
        }
        break;
    case Edit::kRemove:
        if (body->libraryWorld == this && !(body->world && body->world->state_.get() == this)) {
            // Its joints go first: the solver must never meet a joint whose
            // body it does not hold.
            body->libraryWorld = nullptr;
            // With libraryWorld already null, SyncJoint finds these joints unwanted and takes them
            // out, though they stay listed in `constraints` and return if the body does.
            SyncJointsOf(*edit.body);
            world->removeRigidBody(body->body.get());
        }
        break;
    case Edit::kMotion:
        if (body->libraryWorld == this) {
            // The library keeps static and moving bodies apart: take the body
            // out, change it, put it back.
            const btTransform placed = body->body->getWorldTransform();
            // The body's joints stay in the library meanwhile: libraryWorld is left as it is, and
            // nothing is solved before the body is back.
            world->removeRigidBody(body->body.get());
            body->ApplyMotion();
            body->body->setWorldTransform(placed);
            world->addRigidBody(body->body.get());
        } else {
            body->ApplyMotion();
        }
        break;
    case Edit::kRefilter:
        // Refreshing makes a new broadphase proxy, which drops the body's present pairs and lets
        // the filter judge them afresh; a changed filter info alone would not touch pairs already
        // formed.
        if (body->libraryWorld == this) world->refreshBroadphaseProxy(body->body.get());
        break;
    case Edit::kRefilterAll: {
        btCollisionObjectArray& objects = world->getCollisionObjectArray();
        for (int i = 0; i < objects.size(); ++i) world->refreshBroadphaseProxy(objects[i]);
        break;
    }
    }
}

// Brings the library in line with what is wanted: the joint belongs in it only while the joint is
// assigned here and both bodies are held. Joints and bodies can therefore be added in any order. A
// joint added before its second body stays out until kAdd for that body syncs it, and a repeated
// call changes nothing.
void KitWorldState::SyncJoint(KitConstraintState& c) {
    const bool wanted = c.world && c.world->state_.get() == this && c.bodyA->state_->libraryWorld == this &&
                        c.bodyB->state_->libraryWorld == this;
    if (wanted && !c.libraryWorld) {
        // Joined bodies do not collide with each other.
        world->addConstraint(c.joint.get(), true);
        c.libraryWorld = this;
    } else if (!wanted && c.libraryWorld == this) {
        world->removeConstraint(c.joint.get());
        c.libraryWorld = nullptr;
    }
}

// Covers only joints still on the list; one already dropped by RemoveFromWorld is dealt with by
// its own queued edit.
void KitWorldState::SyncJointsOf(const KitBody& body) {
    for (const KitConstraintRef& constraint : constraints) {
        KitConstraintState& c = *constraint->state_;
        if (c.bodyA.get() == &body || c.bodyB.get() == &body) SyncJoint(c);
    }
}

void KitWorldState::Flush() {
    // Swapped out first: applying an edit must not walk a list it changes.
    std::vector<Edit> edits;
    edits.swap(pending);
    // Edits run in the order they were asked for. Their references are released only when `edits`
    // goes out of scope, after the library has let go of removed bodies and joints.
    for (const Edit& edit : edits) Apply(edit);
    if (actionsPending) SyncActions();
}

// Packs the live adapters to the front in place: for A, removed, C, the last moves to slot 1 and
// the list shrinks to two. A dead adapter leaves the library before it is overwritten or cut off,
// so the library never holds a destroyed one. Moving a unique_ptr onto itself, as happens before
// the first gap, keeps its pointer.
void KitWorldState::SyncActions() {
    actionsPending = false;
    std::size_t kept = 0;
    for (std::unique_ptr<KitActionAdapter>& adapter : actions) {
        if (!adapter->action) {
            if (adapter->inLibrary) world->removeAction(adapter.get());
            continue;
        }
        if (!adapter->inLibrary) {
            world->addAction(adapter.get());
            adapter->inLibrary = true;
        }
        actions[kept++] = std::move(adapter);
    }
    actions.resize(kept);
}

KitWorld::KitWorld(std::unique_ptr<KitWorldState> state) : state_(std::move(state)) {}

KitWorld::~KitWorld() {
    KitWorldState& s = *state_;
    s.pending.clear();
    // Leaves are reported while all bodies are still listed, since LeavePhantoms searches that
    // list. Each entry is erased as it is reported, so a pair met again from its other body is not
    // reported twice.
    for (const KitBodyRef& body : s.bodies) s.LeavePhantoms(*body);
    for (const KitConstraintRef& constraint : s.constraints) {
        KitConstraintState& c = *constraint->state_;
        if (c.libraryWorld == &s) s.world->removeConstraint(c.joint.get());
        c.libraryWorld = nullptr;
        // Handles can outlive the world. With both pointers cleared, the joint can be added to
        // another world; the bodies below are released the same way.
        c.world = nullptr;
    }
    s.constraints.clear();
    for (const std::unique_ptr<KitActionAdapter>& adapter : s.actions) {
        if (adapter->inLibrary) s.world->removeAction(adapter.get());
    }
    s.actions.clear();
    for (const KitBodyRef& body : s.bodies) {
        KitBodyState& b = *body->state_;
        if (b.libraryWorld == &s) s.world->removeRigidBody(b.body.get());
        b.libraryWorld = nullptr;
        b.world = nullptr;
    }
    s.bodies.clear();
    // The library's parts go in the reverse order of their making.
    s.world.reset();
    s.solver.reset();
    s.broadphase.reset();
    s.dispatcher.reset();
    s.configuration.reset();
}

std::unique_ptr<KitWorld> KitWorld::Create(const KitVec3& gravity, const KitVec3& /*boxMin*/,
                                           const KitVec3& /*boxMax*/, const IKitPairFilter* filter) {
    // The tree broad phase needs no extents; the box is taken for the record.
    auto state = std::make_unique<KitWorldState>();
    state->configuration = std::make_unique<btDefaultCollisionConfiguration>();
    state->dispatcher = std::make_unique<btCollisionDispatcher>(state->configuration.get());
    // Needed for moving meshes: ForMotion gives a dynamic body a GImpact shape, and the dispatcher
    // has no algorithm for those until this registers one.
    btGImpactCollisionAlgorithm::registerAlgorithm(state->dispatcher.get());
    state->broadphase = std::make_unique<btDbvtBroadphase>();
    state->solver = std::make_unique<KitSolver>();
    state->world = std::make_unique<KitDynamicsWorld>(state->dispatcher.get(), state->broadphase.get(),
                                                      state->solver.get(), state->configuration.get());
    state->world->setGravity(kit_ToBt(gravity));
    state->filterCallback = std::make_unique<KitPairFilterCallback>(filter);
    state->world->getPairCache()->setOverlapFilterCallback(state->filterCallback.get());
    auto world = std::make_unique<KitWorld>(std::move(state));
    // These raw back pointers can be set only once the KitWorld exists. They stay good because the
    // world owns the state, which owns the library world and the solver.
    world->state_->world->owner = world.get();
    world->state_->world->state = world->state_.get();
    world->state_->solver->owner = world.get();
    // The callback is one global for the whole process, shared by all worlds, which is why
    // OnContactAdded is static and finds its world through the body. The library calls it only
    // when one of the two objects has the custom material flag.
    gContactAddedCallback = &KitWorldState::OnContactAdded;
    return world;
}

bool KitWorld::AddBody(const KitBodyRef& body) {
    if (!body || body->state_->world) return false;
    KitBodyState& b = *body->state_;
    b.world = this;
    // The slot is the body's index in `bodies`, which lets RemoveBody find it without a search;
    // whatever moves a body in the list must update it.
    b.slot = state_->bodies.size();
    state_->bodies.push_back(body);
    state_->Queue(KitWorldState::Edit::kAdd, body);
    return true;
}

void KitWorld::RemoveBody(const KitBodyRef& body) {
    if (!body || body->state_->world != this) return;
    // Must come while the body is still listed and its own phantom lists are intact, so that both
    // it and the bodies inside it get their leaves.
    state_->LeavePhantoms(*body);
    KitBodyState& b = *body->state_;
    b.world = nullptr;
    // The queue holds the body until the library lets it go.
    state_->Queue(KitWorldState::Edit::kRemove, body);
    std::vector<KitBodyRef>& bodies = state_->bodies;
    const std::size_t slot = b.slot;
    // The last body fills the gap, so removal does not shift the rest but does change the order.
    // Removing A from A, B, C leaves C, B, with C's slot now 0.
    if (slot + 1 != bodies.size()) {
        bodies[slot] = std::move(bodies.back());
        bodies[slot]->state_->slot = slot;
    }
    bodies.pop_back();
}

void KitWorld::StepOnce(float dt) {
    KitWorldState& s = *state_;
    // A step asked for from inside a step's callbacks is ignored.
    if (s.stepping) return;
    // The library moves keyframed bodies only by their transform: move them
    // by their velocities first, so the library derives the same velocities.
    for (const KitBodyRef& body : s.bodies) {
        KitBodyState& b = *body->state_;
        if (b.motion != KitMotion::Keyframed || b.libraryWorld != &s) continue;
        btTransform moved;
        btTransformUtil::integrateTransform(b.body->getWorldTransform(), b.body->getLinearVelocity(),
                                            b.body->getAngularVelocity(), dt, moved);
        b.body->setWorldTransform(moved);
    }
    s.stepping = true;
    // With zero as the substep limit the library takes dt as one single substep and keeps no
    // leftover time; a dt of about zero runs no substep at all.
    s.world->stepSimulation(dt, 0);
    // Cleared before Flush, so that an edit made while the queue is applied goes straight through
    // instead of waiting for the next step.
    s.stepping = false;
    s.Flush();
}

bool KitWorld::IsStepping() const { return state_->stepping; }

// Takes the snapshot that ActiveBody indexes, so call this first, and again after bodies were
// added, removed or put to sleep.
std::size_t KitWorld::ActiveBodyCount() {
    KitWorldState& s = *state_;
    s.active.clear();
    const btCollisionObjectArray& objects = s.world->getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) {
        const btCollisionObject* const object = objects[i];
        if (object->isActive()) s.active.push_back(static_cast<KitBody*>(object->getUserPointer()));
    }
    return s.active.size();
}

KitBody* KitWorld::ActiveBody(std::size_t index) {
    return index < state_->active.size() ? state_->active[index] : nullptr;
}

// Counts what the library holds: during a step, a body just added is not yet included and one just
// removed still is.
std::size_t KitWorld::GetBodyCount() const {
    return static_cast<std::size_t>(state_->world->getNumCollisionObjects());
}

void KitWorld::RefilterAll() { state_->Queue(KitWorldState::Edit::kRefilterAll, KitBodyRef()); }

// The hooks are split between two objects: the solver calls OnRowImpulses, the world the other
// two, so both must get the same pointer. Null turns them off.
void KitWorld::SetStepHooks(IKitStepHooks* hooks) {
    state_->world->hooks = hooks;
    state_->solver->hooks = hooks;
}

void KitWorld::VisitNewContactPoints(IKitContactVisitor& visitor) {
    btDispatcher* const dispatcher = state_->world->getDispatcher();
    const int manifolds = dispatcher->getNumManifolds();
    for (int m = 0; m < manifolds; ++m) {
        btPersistentManifold* const manifold = dispatcher->getManifoldByIndexInternal(m);
        const btCollisionObject* const a = manifold->getBody0();
        const btCollisionObject* const b = manifold->getBody1();
        // Walked backwards: removing a point moves the last one into its place.
        for (int i = manifold->getNumContacts() - 1; i >= 0; --i) {
            btManifoldPoint& point = manifold->getContactPoint(i);
            if (point.m_userPersistentData == &gReportedMark) continue;
            // Marked before the visitor is called, so each point is offered once for as long as it
            // lives, whatever the answer.
            point.m_userPersistentData = &gReportedMark;
            const btVector3 position = point.getPositionWorldOnB();
            const btVector3 relative = VelocityAt(a, point.getPositionWorldOnA()) - VelocityAt(b, position);
            KitContactPoint report;
            report.bodyA = static_cast<KitBody*>(a->getUserPointer());
            report.bodyB = static_cast<KitBody*>(b->getUserPointer());
            report.position = kit_FromBt(position);
            report.normal = kit_FromBt(point.m_normalWorldOnB);
            // The normal points from B towards A, so approaching bodies give a negative speed: A
            // falling at 3 onto a fixed floor with normal (0, 1, 0) reports -3.
            report.speed = relative.dot(point.m_normalWorldOnB);
            // True from the visitor means the point is dropped. When this runs from
            // OnNewContactPoints, that is before solving, so the point pushes nothing.
            if (visitor.OnNewContactPoint(report)) {
                point.m_userPersistentData = nullptr;
                manifold->removeContactPoint(i);
            }
        }
    }
}

// Marks the present points without asking anyone, so that the next visit reports only points made
// later.
void KitWorld::MarkNewContactPointsSeen() {
    btDispatcher* const dispatcher = state_->world->getDispatcher();
    for (int m = 0; m < dispatcher->getNumManifolds(); ++m) {
        btPersistentManifold* const manifold = dispatcher->getManifoldByIndexInternal(m);
        for (int i = 0; i < manifold->getNumContacts(); ++i) manifold->getContactPoint(i).m_userPersistentData = &gReportedMark;
    }
}

bool KitWorld::AddAction(IKitAction* action) {
    KitWorldState& s = *state_;
    if (!action) return false;
    for (const std::unique_ptr<KitActionAdapter>& adapter : s.actions) {
        if (adapter->action == action) return false;
    }
    // An action removed earlier in the same step does not count as a duplicate, since its old
    // adapter has a null action; it gets a new adapter here.
    s.actions.push_back(std::make_unique<KitActionAdapter>(action));
    if (s.stepping) {
        s.actionsPending = true;
    } else {
        s.SyncActions();
    }
    return true;
}

void KitWorld::RemoveAction(IKitAction* action) {
    KitWorldState& s = *state_;
    if (!action) return;
    for (const std::unique_ptr<KitActionAdapter>& adapter : s.actions) {
        // Only the link to the action is cut here. The adapter stays in place for SyncActions,
        // because the library may be walking its actions now.
        if (adapter->action == action) adapter->action = nullptr;
    }
    if (s.stepping) {
        s.actionsPending = true;
    } else {
        s.SyncActions();
    }
}

bool KitWorld::AddConstraint(const KitConstraintRef& constraint) {
    if (!constraint || constraint->state_->world) return false;
    constraint->state_->world = this;
    state_->constraints.push_back(constraint);
    state_->Queue(KitWorldState::Edit::kAddConstraint, constraint);
    return true;
}

void KitConstraint::RemoveFromWorld() {
    KitConstraintState& c = *state_;
    KitWorld* const world = c.world;
    if (!world) return;
    // Cleared first, because SyncJoint reads it to decide that the joint is no longer wanted.
    c.world = nullptr;
    // A body the joint held at rest must not stay asleep in the air.
    WakeBodies();
    KitConstraintRef self;
    std::vector<KitConstraintRef>& list = world->state_->constraints;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() != this) continue;
        // The list's reference moves into the queued edit. It may be the last one, so nothing
        // after the Queue call may touch this object.
        self = std::move(list[i]);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        break;
    }
    // The queue holds the joint until the library lets it go.
    if (self) world->state_->Queue(KitWorldState::Edit::kRemoveConstraint, std::move(self));
}

// True only when the library has the body and it is still wanted here, so a body with a queued add
// or remove does not count.
bool KitWorldState::Holds(const KitBody& body) const {
    const KitBodyState& b = *body.state_;
    return b.libraryWorld == this && b.world && b.world->state_.get() == this;
}

bool KitWorldState::OnContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int /*partId0*/,
                                   int /*index0*/, const btCollisionObjectWrapper* wrap1, int /*partId1*/,
                                   int /*index1*/) {
    const btCollisionObjectWrapper* const wraps[2] = {wrap0, wrap1};
    // Both sides are tried, since each body may have phantom children; two such volumes meeting at
    // one point give two hits.
    for (int side = 0; side < 2; ++side) {
        auto* const owner = static_cast<KitBody*>(wraps[side]->getCollisionObject()->getUserPointer());
        auto* const other = static_cast<KitBody*>(wraps[1 - side]->getCollisionObject()->getUserPointer());
        if (!owner || owner->state_->childPhantoms.empty() || !owner->state_->libraryWorld) continue;
        KitShape* const volume = ChildPhantomOf(wraps[side], owner->state_->shape.get());
        if (!volume) continue;
        KitWorldState& world = *owner->state_->libraryWorld;
        point.m_userPersistentData = &gChildPhantomMark;
        world.childPointsMarked = true;
        // A point with a gap is marked and removed like the others, but only real overlap counts
        // as being inside.
        if (other && point.getDistance() < 0) world.childHits.push_back({volume, owner, other});
    }
    return false;
}

void KitWorldState::RemoveChildPhantomPoints() {
    // The flag spares the walk over all manifolds in substeps where no phantom child was touched.
    if (!childPointsMarked) return;
    childPointsMarked = false;
    btDispatcher* const dispatcher = world->getDispatcher();
    for (int m = 0; m < dispatcher->getNumManifolds(); ++m) {
        btPersistentManifold* const manifold = dispatcher->getManifoldByIndexInternal(m);
        for (int i = manifold->getNumContacts() - 1; i >= 0; --i) {
            btManifoldPoint& point = manifold->getContactPoint(i);
            if (point.m_userPersistentData != &gChildPhantomMark) continue;
            point.m_userPersistentData = nullptr;
            manifold->removeContactPoint(i);
        }
    }
}

// Builds the set of bodies inside each volume anew and reports the difference from the last one.
// Phantom children are read from childHits, since their points are gone by now; a body that is
// itself a volume is read from the manifolds.
void KitWorldState::UpdatePhantoms() {
    btDispatcher* const dispatcher = world->getDispatcher();
    const int manifolds = dispatcher->getNumManifolds();
    for (const KitBodyRef& volume : bodies) {
        KitBodyState& v = *volume->state_;
        // A volume on its way out has reported its leaves already.
        if (!Holds(*volume)) continue;
        // A phantom child notes what it meets as the points are made.
        for (KitBodyState::ChildPhantom& child : v.childPhantoms) {
            std::vector<KitBody*> now;
            for (const ChildPhantomHit& hit : childHits) {
                // The owner is compared as well as the volume, because several bodies can share
                // one shape.
                if (hit.volume != child.volume || hit.owner != volume.get() || !Holds(*hit.other)) continue;
                if (std::find(now.begin(), now.end(), hit.other) == now.end()) now.push_back(hit.other);
            }
            ReportPhantomChanges(child.inside, now, child.volume->phantomPart->phantom);
        }
        if (!v.IsPhantom()) continue;
        const btCollisionObject* const self = v.body.get();
        std::vector<KitBody*> now;
        for (int m = 0; m < manifolds; ++m) {
            const btPersistentManifold* const manifold = dispatcher->getManifoldByIndexInternal(m);
            const btCollisionObject* other = nullptr;
            // The library decides which body comes first in a manifold, so the volume may be on
            // either side.
            if (manifold->getBody0() == self) other = manifold->getBody1();
            if (manifold->getBody1() == self) other = manifold->getBody0();
            if (!other) continue;
            bool penetrating = false;
            for (int i = 0; i < manifold->getNumContacts(); ++i) {
                if (manifold->getContactPoint(i).getDistance() < 0) penetrating = true;
            }
            auto* const body = static_cast<KitBody*>(other->getUserPointer());
            // A body on its way out of the world already left.
            if (penetrating && body && Holds(*body) && std::find(now.begin(), now.end(), body) == now.end()) {
                now.push_back(body);
            }
        }
        ReportPhantomChanges(v.inside, now, v.Phantom());
    }
    // Hits hold for one substep only; kept longer, they would make bodies seem inside after they
    // had gone.
    childHits.clear();
}

// Settles both directions: the body leaves each volume it is in, then each volume the body carries
// lets go of what is inside it.
void KitWorldState::LeavePhantoms(KitBody& body) {
    for (const KitBodyRef& volume : bodies) {
        KitBodyState& v = *volume->state_;
        auto found = std::find(v.inside.begin(), v.inside.end(), &body);
        if (found != v.inside.end()) {
            v.inside.erase(found);
            if (IKitPhantom* const phantom = v.Phantom()) phantom->OnKitBodyLeave(body);
        }
        for (KitBodyState::ChildPhantom& child : v.childPhantoms) {
            auto in = std::find(child.inside.begin(), child.inside.end(), &body);
            if (in == child.inside.end()) continue;
            child.inside.erase(in);
            if (IKitPhantom* const phantom = child.volume->phantomPart->phantom) phantom->OnKitBodyLeave(body);
        }
    }
    KitBodyState& b = *body.state_;
    std::vector<KitBody*> inside;
    // Emptied before the callbacks, so a call back into this world finds no entry left to report
    // again.
    inside.swap(b.inside);
    if (IKitPhantom* const phantom = b.Phantom()) {
        for (KitBody* const other : inside) phantom->OnKitBodyLeave(*other);
    }
    for (KitBodyState::ChildPhantom& child : b.childPhantoms) {
        std::vector<KitBody*> held;
        held.swap(child.inside);
        IKitPhantom* const phantom = child.volume->phantomPart->phantom;
        if (!phantom) continue;
        for (KitBody* const other : held) phantom->OnKitBodyLeave(*other);
    }
}
