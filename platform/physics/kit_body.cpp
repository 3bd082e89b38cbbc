/*
 * Wraps a Bullet rigid body whose origin lies at the centre of mass with its axes along the
 * principal axes of inertia, as Bullet expects. Create works out that frame, and the transform
 * methods convert between it and the caller's frame. ApplyMotion turns the motion type into shape,
 * mass, flags and activation state. For a body in a world, changes of motion and filter are queued
 * with the world rather than applied to it directly.
 */
#include <algorithm>
#include <cmath>

#include "platform/physics/kit_bullet.h"
#include "platform/physics/kit_world_state.h"

static_assert(sizeof(btScalar) == sizeof(float), "the seam is built for the library's float build");
static_assert(sizeof(KitVec3) == 3 * sizeof(float), "mesh vertices are handed over as packed floats");

namespace {

// The library damps by v *= (1 - d)^t; this gives the same exp(-d t) decay
// the engine's damping values describe.
btScalar LibraryDamping(float damping) {
    if (!std::isfinite(damping) || damping <= 0.0f) return 0;
    return static_cast<btScalar>(1.0 - std::exp(-static_cast<double>(damping)));
}

// The phantom volumes below the root of a body's shape (a volume stops the
// walk: its bounding shape is its own business).
void CollectChildPhantoms(const KitShapeRef& shape, bool root, std::vector<KitBodyState::ChildPhantom>& out) {
    if (!shape) return;
    if (shape->phantomPart) {
        // A root that is itself a phantom is not listed, and its children are not visited either,
        // so the list stays empty for it.
        if (!root) out.push_back({shape.get(), {}});
        return;
    }
    for (const KitShapeRef& child : shape->children) CollectChildPhantoms(child, false, out);
}

bool NearIdentity(const btTransform& t) {
    const btVector3 p = t.getOrigin();
    const btQuaternion q = t.getRotation();
    constexpr btScalar kTolerance = btScalar(1e-6);
    // The squared length is held against the squared tolerance to save a root. A quaternion and
    // its negative are the same rotation, hence the absolute value of w. The rotation limit comes
    // to about 0.0028 radians.
    return p.length2() < kTolerance * kTolerance && std::fabs(std::fabs(q.w()) - 1) < kTolerance;
}

}  // namespace

// Brings the Bullet body in line with the motion field. It can run again after each change: shape,
// mass and the static and kinematic flags are all set anew from the state.
void KitBodyState::ApplyMotion() {
    const bool dynamic = motion == KitMotion::DynamicSphere || motion == KitMotion::DynamicBox;
    btCollisionShape* const base = shape->ForMotion(dynamic);
    btCollisionShape* top = base;
    // Bullet takes the body's origin as its centre of mass, so an off-centre shape is wrapped in a
    // compound that moves it back. With the centre at (0, 0, 2) and no rotation, the child sits at
    // (0, 0, -2). The wrapper is kept until the base shape changes.
    if (offCentre) {
        if (!principal || principalChild != base) {
            principal = std::make_unique<btCompoundShape>(false, 1);
            principal->addChildShape(comFrame.inverse(), base);
            principalChild = base;
        }
        top = principal.get();
    }
    if (body->getCollisionShape() != top) body->setCollisionShape(top);

    int flags = body->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    if (dynamic) {
        // A sphere motion resists turning equally about every axis: moments (1, 2, 3) become (3,
        // 3, 3). A box motion keeps its three values.
        const btScalar largest = std::max(moments.x(), std::max(moments.y(), moments.z()));
        const btVector3 inertia = motion == KitMotion::DynamicSphere ? btVector3(largest, largest, largest) : moments;
        body->setMassProps(mass, inertia);
        // A massless dynamic body is static to the library; keep its flag.
        flags |= body->getCollisionFlags() & btCollisionObject::CF_STATIC_OBJECT;
        body->setCollisionFlags(flags);
        body->forceActivationState(ACTIVE_TAG);
        body->setDeactivationTime(0);
    } else {
        // Bullet marks a body of zero mass as static. The flags were read before this call and are
        // written back after it, so a keyframed body ends up kinematic without the static flag.
        body->setMassProps(0, btVector3(0, 0, 0));
        if (motion == KitMotion::Fixed) {
            body->setCollisionFlags(flags | btCollisionObject::CF_STATIC_OBJECT);
            body->forceActivationState(ISLAND_SLEEPING);
        } else {
            body->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
            // Two resting bodies get no pairs, so a keyframed body that slept
            // would never meet the static world again.
            body->forceActivationState(DISABLE_DEACTIVATION);
        }
    }
    if (!childPhantoms.empty()) {
        // Asks the world's contact-added hook about each point, so the
        // points of its phantom children can be told apart.
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    }
    if (IsPhantom()) {
        // Senses only: pushes nothing, and never sleeps, or it would miss
        // bodies coming in while it rests.
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        // Overrides the activation state chosen by the motion branch, so it has to come after it.
        body->forceActivationState(DISABLE_DEACTIVATION);
    }
    // The world-space inverse inertia is derived from the local one, which setMassProps has just
    // changed.
    body->updateInertiaTensor();
}

KitBody::KitBody(std::unique_ptr<KitBodyState> state) : state_(std::move(state)) {}

KitBody::~KitBody() = default;

std::shared_ptr<KitBody> KitBody::Create(const KitBodyDesc& desc) {
    // A missing shape or an unknown motion type gives null before anything is built.
    if (!desc.shape || !desc.shape->shape || !kit_IsMotionType(static_cast<std::uint32_t>(desc.motion))) return nullptr;
    auto state = std::make_unique<KitBodyState>();
    state->shape = desc.shape;
    state->mass = desc.mass;
    state->motion = desc.motion;
    state->user = desc.user;

    // The principal frame: the centre of mass, axes along the inertia's
    // eigenvectors (old = rot diag rot^T).
    btMatrix3x3 tensor(desc.inertia.m[0], desc.inertia.m[1], desc.inertia.m[2], desc.inertia.m[3], desc.inertia.m[4],
                       desc.inertia.m[5], desc.inertia.m[6], desc.inertia.m[7], desc.inertia.m[8]);
    btMatrix3x3 axes = btMatrix3x3::getIdentity();
    // Leaves the moments on the tensor's diagonal and the eigenvectors in the columns of axes.
    tensor.diagonalize(axes, btScalar(1e-9), 32);
    // Eigenvectors may come out left-handed; a rotation needs them right-handed.
    if (axes.determinant() < 0) {
        // Negating one column flips the sign of the determinant, and a negated eigenvector still
        // belongs to the same moment.
        for (int row = 0; row < 3; ++row) axes[row][2] = -axes[row][2];
    }
    // Rounding can leave a tiny negative moment, which is raised to 0.
    state->moments = btVector3(std::max<btScalar>(tensor[0][0], 0), std::max<btScalar>(tensor[1][1], 0),
                               std::max<btScalar>(tensor[2][2], 0));
    btQuaternion rotation;
    axes.getRotation(rotation);
    state->comFrame = btTransform(rotation.normalized(), kit_ToBt(desc.centreOfMass));
    state->offCentre = !NearIdentity(state->comFrame);
    // Snapped to exact identity so that conversions add no drift for a body without the wrapper.
    if (!state->offCentre) state->comFrame = btTransform::getIdentity();

    // Mass 0 and the bare shape are placeholders; ApplyMotion below sets the real ones.
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, desc.shape->shape.get());
    info.m_startWorldTransform = kit_ToBt(desc.transform) * state->comFrame;
    info.m_friction = desc.friction;
    info.m_restitution = desc.restitution;
    info.m_linearDamping = LibraryDamping(desc.linearDamping);
    info.m_angularDamping = LibraryDamping(desc.angularDamping);
    state->body = std::make_unique<btRigidBody>(info);
    // Bullet's user index is signed; GetFilterInfo casts it back, so all 32 bits survive.
    state->body->setUserIndex(static_cast<int>(desc.filterInfo));
    // Must be filled before ApplyMotion, which reads the list to decide on the contact callback
    // flag.
    if (desc.shape->holdsPhantomChild) CollectChildPhantoms(desc.shape, true, state->childPhantoms);
    state->ApplyMotion();

    auto body = std::make_shared<KitBody>(std::move(state));
    // A plain back pointer from the Bullet body to its wrapper; it does not keep the wrapper
    // alive.
    body->state_->body->setUserPointer(body.get());
    return body;
}

KitTransform KitBody::GetTransform() const {
    // The Bullet body stands at transform * comFrame, so multiplying by the inverse on the right
    // gives the caller's transform back.
    return kit_FromBt(state_->body->getWorldTransform() * state_->comFrame.inverse());
}

void KitBody::SetTransform(const KitTransform& transform) {
    const btTransform placed = kit_ToBt(transform) * state_->comFrame;
    state_->body->setWorldTransform(placed);
    // Bullet keeps a separate transform for interpolation, which would otherwise still hold the
    // old place.
    state_->body->setInterpolationWorldTransform(placed);
}

KitVec3 KitBody::GetLinearVelocity() const { return kit_FromBt(state_->body->getLinearVelocity()); }
void KitBody::SetLinearVelocity(const KitVec3& velocity) { state_->body->setLinearVelocity(kit_ToBt(velocity)); }
KitVec3 KitBody::GetAngularVelocity() const { return kit_FromBt(state_->body->getAngularVelocity()); }
void KitBody::SetAngularVelocity(const KitVec3& velocity) { state_->body->setAngularVelocity(kit_ToBt(velocity)); }

void KitBody::ApplyImpulse(const KitVec3& impulse, const KitVec3& worldPoint) {
    btRigidBody& body = *state_->body;
    // Bullet wants the point relative to the centre of mass, in world axes: a centre at (1, 0, 0)
    // and a point at (1, 2, 0) give (0, 2, 0).
    body.applyImpulse(kit_ToBt(impulse), kit_ToBt(worldPoint) - body.getCenterOfMassPosition());
}

void KitBody::ApplyAngularImpulse(const KitVec3& impulse) { state_->body->applyTorqueImpulse(kit_ToBt(impulse)); }

// Sets the velocities that would reach the target in the given time and does not move the body
// itself: 3 units in 0.5 seconds gives a speed of 6. A time that is zero, negative or not finite
// stops the body.
void KitBody::KeyframeTo(const KitTransform& target, float seconds) {
    btVector3 linear(0, 0, 0);
    btVector3 angular(0, 0, 0);
    if (seconds > 0.0f && std::isfinite(seconds)) {
        btTransformUtil::calculateVelocity(state_->body->getWorldTransform(), kit_ToBt(target) * state_->comFrame, seconds,
                                           linear, angular);
    }
    state_->body->setLinearVelocity(linear);
    state_->body->setAngularVelocity(angular);
}

KitVec3 KitBody::GetCenterOfMassWorld() const { return kit_FromBt(state_->body->getCenterOfMassPosition()); }

KitMatrix3 KitBody::GetInertiaWorld() const {
    const btRigidBody& body = *state_->body;
    const btVector3 inverse = body.getInvInertiaDiagLocal();
    // An inverse of 0 means the body cannot be turned about that axis; it is reported as moment 0
    // instead of dividing by zero. An inverse of 0.25 gives 4.
    const btVector3 moments(inverse.x() != 0 ? 1 / inverse.x() : 0, inverse.y() != 0 ? 1 / inverse.y() : 0,
                            inverse.z() != 0 ? 1 / inverse.z() : 0);
    const btMatrix3x3& basis = body.getWorldTransform().getBasis();
    // Scaling the columns and multiplying by the transpose forms R * diag * R^T, the local moments
    // turned into world axes.
    return kit_FromBt(basis.scaled(moments) * basis.transpose());
}

KitMatrix3 KitBody::GetInverseInertiaWorld() const { return kit_FromBt(state_->body->getInvInertiaTensorWorld()); }

bool KitBody::IsActive() const { return state_->body->isActive(); }
// The true forces it; otherwise Bullet ignores the call for static and kinematic bodies.
void KitBody::Activate() { state_->body->activate(true); }
KitMotion KitBody::GetMotion() const { return state_->motion; }

void KitBody::SetMotion(KitMotion motion) {
    if (!kit_IsMotionType(static_cast<std::uint32_t>(motion)) || motion == state_->motion) return;
    const btTransform placed = state_->body->getWorldTransform();
    // Changes at once, so GetMotion reports the new type even while the edit is still queued.
    state_->motion = motion;
    if (state_->libraryWorld) {
        // Hands over a shared pointer, which requires the body to be owned by one, as Create
        // ensures.
        state_->libraryWorld->Queue(KitWorldState::Edit::kMotion, shared_from_this());
        return;
    }
    state_->ApplyMotion();
    state_->body->setWorldTransform(placed);
}

std::uint32_t KitBody::GetFilterInfo() const { return static_cast<std::uint32_t>(state_->body->getUserIndex()); }

void KitBody::SetFilterInfo(std::uint32_t info) {
    state_->body->setUserIndex(static_cast<int>(info));
    // The new value can be read back at once; the world is told separately, through its queue, to
    // filter the body again.
    if (state_->libraryWorld) state_->libraryWorld->Queue(KitWorldState::Edit::kRefilter, shared_from_this());
}

float KitBody::GetFriction() const { return state_->body->getFriction(); }
void KitBody::SetFriction(float friction) { state_->body->setFriction(friction); }
float KitBody::GetRestitution() const { return state_->body->getRestitution(); }
void KitBody::SetRestitution(float restitution) { state_->body->setRestitution(restitution); }
void* KitBody::GetUser() const { return state_->user; }
void KitBody::ClearUser() { state_->user = nullptr; }
KitWorld* KitBody::GetWorld() const { return state_->world; }
