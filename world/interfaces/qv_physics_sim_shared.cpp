/*
 * Carries out the game's physics calls on shapes, bodies, constraints, phantoms, actions and the
 * collision filter by checking the arguments and passing the work to the physics classes. Objects
 * travel as raw pointers with counted references: a Create method hands the caller one reference,
 * which the matching Release method gives back, while contact listeners are owned and destroyed
 * outright. A typical path makes a shape, builds a body from it, joins bodies through constraint
 * data, and then steps the world. Calls that need the world fetch it through GetPhysicsWorld()
 * each time and fail while there is none. Outputs are mostly reset before the checks, so a failed
 * call leaves a defined value.
 */
#include "world/interfaces/qv_physics_sim_shared.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/memory/owned.h"
#include "objects/instances/model_instance.h"
#include "objects/interfaces/qv_model_shared.h"
#include "objects/models/model.h"
#include "world/bsp/world_model_object.h"
#include "world/bsp/world_shared_shapes.h"
#include "world/file/world_shared_bsp.h"
#include "world/physics/collision_filter.h"
#include "world/physics/constraint_data.h"
#include "world/physics/constraint_instance.h"
#include "world/physics/contact_listener.h"
#include "world/physics/phantom_shape.h"
#include "world/physics/physics_action.h"
#include "world/physics/physics_units.h"
#include "world/physics/physics_world.h"
#include "world/physics/rigid_body.h"
#include "world/physics/shape_compounds.h"
#include "world/physics/shape_primitives.h"

namespace {

// A body acts on the low five bits of its layer only; a larger layer would
// be kept (and answered) as a number the body does not act on.
constexpr std::uint32_t kMaxLayer = 31;

// Accepts a rotation of any non-zero length; it need not be normalised. (0, 0, 0, 1) sums to 1 and
// passes, while an all-zero quaternion describes no rotation and is refused.
bool Placement(const QVRigidTransform& t) {
    const QVRotation& q = t.rot;
    return IsFinite(t.pos) && IsFinite(q) && (q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) > 0.0f;
}

// The caller's reference to a shape that Init made; null otherwise.
template <typename Shape>
CPhysicsShape* Handed(QVRef<Shape>& shape, bool made) {
    // Detach passes the reference to the caller. When Init failed, the reference stays in the
    // QVRef, whose destructor then lets the half-made shape go.
    return made ? shape.Detach() : nullptr;
}

// Keyframing reaches the target by velocities: a time that is not positive,
// or so short that one of them would not fit a float, would give the kit an
// infinity. The kit moves the centre of mass, which may swing about the
// origin as the body turns (at most half a turn).
bool KeyframeSpeedsFit(const CPhysicsRigidBody& body, const QVRigidTransform& target, float seconds) {
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // times.
    if (!(seconds > 0.0f)) return false;
    QVVector position;
    QVRotation rotation;
    body.GetTransform(position, rotation);
    // A centre of mass at distance r from the origin moves at most 2r when the body makes half a
    // turn, so an offset of 3 adds 6 to the distance to be covered.
    const double swing = 2.0 * static_cast<double>((body.GetCenterOfMass() - position).Mag());
    // The largest distance along a single axis is enough, because each velocity component has to
    // fit a float by itself. Working in double keeps the differences from overflowing before they
    // are compared.
    const double reach = std::max({std::fabs(static_cast<double>(target.pos.x) - position.x),
                                   std::fabs(static_cast<double>(target.pos.y) - position.y),
                                   std::fabs(static_cast<double>(target.pos.z) - position.z)});
    // Comparing distance with the largest float times seconds avoids dividing by a tiny time. At
    // 2e-38 seconds the limit is about 6.8, so a distance of 6 passes and 7 is refused. The test
    // against half a turn does the same for the angular speed.
    const double limit = static_cast<double>(std::numeric_limits<float>::max()) * seconds;
    return reach + swing <= limit && static_cast<double>(kQVPi) <= limit;
}

// Takes the first twelve elements in storage order, which drops the fourth row. Both types must
// keep their elements in the same order for this to hold.
QVMatrix34 Rows(const QVMatrix& m) {
    QVMatrix34 out;
    for (int i = 0; i < 12; ++i) out.m[i] = m.m[i];
    return out;
}

// Taking the data by value moves the creator's reference in here, and Detach turns it into the
// caller's.
CPhysicsConstraintData* Handed(ConstraintDataRef data) { return data.Detach(); }

// The breakable record behind the game's breakable data, or null.
CPhysicsBreakableConstraint* BreakableOf(CPhysicsConstraintData* data) {
    // Null data and plain data both give null, so callers need just one test to refuse either.
    return data ? data->breakable.Get() : nullptr;
}

// A body out of the world, or of another world, never comes into this one:
// a joint or an action on it would never act. Null stands for the world's
// own body.
bool JoinsWorld(const CPhysicsRigidBody* body, CPhysicsWorld& world) {
    // The kit body is tested before its world is read, since a body may exist without one.
    // CreateAction refuses a null body itself, so only constraints make use of null being accepted
    // here.
    return !body || (body->GetKitBody() && body->GetKitBody()->GetWorld() == world.GetKitWorld());
}

// The type is compared first and the cast still checks the class, so a result that is not null can
// be used as a world model without further tests.
CWorldModelObject* WorldModelOf(CQVObject* object) {
    if (!object || (object->GetType() != OBJTYPE_WORLDMODEL && object->GetType() != OBJTYPE_CONTAINER)) return nullptr;
    return dynamic_cast<CWorldModelObject*>(object);
}

// A model object whose bodies exist (its model physics has a world).
CModelInstance* ModelWithPhysicsOf(CQVObject* object) {
    // Callers may use GetModel() on the result without testing it again, because an instance
    // lacking a model or a physics world comes back as null.
    CModelInstance* const instance = obj_ModelInstanceOf(object);
    return instance && instance->GetModel() && instance->GetPhysics().GetWorld() ? instance : nullptr;
}

}  // namespace

// Shapes -------------------------------------------------------------------

CPhysicsShape* CQVPhysicsSimShared::GetWorldModelShape(const char* name, QVRigidTransform* transform) {
    // Reset first, so a failed lookup leaves the default placement. The shape is only right
    // together with this transform, which is why a null transform fails the call and is not
    // treated as optional.
    if (transform) *transform = QVRigidTransform();
    const CWorldSharedBSP& world = world_GetSharedBSP();
    std::uint32_t index = 0;
    if (!name || !transform || !world.IsLoaded() || !world.FindBspIndex(name, index)) return nullptr;
    PhysicsShapeRef shape;
    ShapeTransformPair pair;
    // The call must succeed and also deliver a shape; only then is the pair's transform copied out
    // and the reference given to the caller.
    if (!world_GetSharedShapes().GetShape(index, shape, &pair) || !shape) return nullptr;
    *transform = pair.transform;
    return shape.Detach();
}

// All the shape makers follow this pattern: refuse unusable input before allocating, then let Init
// decide. Null therefore means bad input, a failed allocation or a refusal by Init, without
// telling which.
CPhysicsShape* CQVPhysicsSimShared::CreateSphereShape(float radius, float mass, std::uint32_t userValue) {
    if (!IsFinite(radius) || !IsFinite(mass)) return nullptr;
    QVRef<CPhysicsSphereShape> shape = phys_NewShape<CPhysicsSphereShape>();
    return Handed(shape, shape && shape->Init(radius, mass, userValue));
}

CPhysicsShape* CQVPhysicsSimShared::CreateBoxShape(const QVVector& halfExtents, float mass, std::uint32_t userValue,
                                                   float convexRadius) {
    if (!IsFinite(halfExtents) || !IsFinite(mass) || !IsFinite(convexRadius)) return nullptr;
    QVRef<CPhysicsBoxShape> shape = phys_NewShape<CPhysicsBoxShape>();
    return Handed(shape, shape && shape->Init(halfExtents, mass, userValue, convexRadius));
}

CPhysicsShape* CQVPhysicsSimShared::CreateCapsuleShape(const QVVector& end1, const QVVector& end2, float radius,
                                                       float mass, std::uint32_t userValue) {
    if (!IsFinite(end1) || !IsFinite(end2) || !IsFinite(radius) || !IsFinite(mass)) return nullptr;
    QVRef<CPhysicsCapsuleShape> shape = phys_NewShape<CPhysicsCapsuleShape>();
    return Handed(shape, shape && shape->Init(end1, end2, radius, mass, userValue));
}

CPhysicsShape* CQVPhysicsSimShared::CreateTransformShape(const QVRigidTransform& transform, CPhysicsShape* child) {
    // The placement is checked because a zero rotation or an infinite position would become a
    // fixed part of the new shape.
    if (!child || !Placement(transform)) return nullptr;
    QVRef<CPhysicsTransformShape> shape = phys_NewShape<CPhysicsTransformShape>();
    return Handed(shape, shape && shape->Init(child, transform));
}

CPhysicsShape* CQVPhysicsSimShared::CreateListShape(std::uint32_t count, CPhysicsShape* const* shapes) {
    if (count == 0 || !shapes) return nullptr;
    // The whole list is checked before anything is allocated, so a single null entry, as in {a,
    // null, b}, fails the call instead of producing a shorter list.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!shapes[i]) return nullptr;
    }
    QVRef<CPhysicsListShape> shape = phys_NewShape<CPhysicsListShape>();
    return Handed(shape, shape && shape->Init(shapes, count));
}

CPhysicsShape* CQVPhysicsSimShared::CreateBvShape(CPhysicsShape* bounding, CPhysicsShape* child) {
    if (!bounding || !child) return nullptr;
    QVRef<CPhysicsBvShape> shape = phys_NewShape<CPhysicsBvShape>();
    return Handed(shape, shape && shape->Init(bounding, child));
}

CPhysicsShape* CQVPhysicsSimShared::CreatePhantomBvShape(CPhysicsShape* volume, CPhysicsPhantomShape* phantom) {
    if (!volume || !phantom) return nullptr;
    QVRef<CPhysicsBvKitShape> shape = phys_NewShape<CPhysicsBvKitShape>();
    // The phantom enters as its kit shape and not as a CPhysicsShape, which is why this method
    // uses another class than CreateBvShape.
    return Handed(shape, shape && shape->Init(volume, phantom->GetKitShape()));
}

// Adds a reference that a later ReleaseShape must balance, on top of the one received from the
// method that created the shape. The other Add and Release pairs in this class follow the same
// rule.
QVResult CQVPhysicsSimShared::AddShapeRef(CPhysicsShape* shape) {
    if (!shape) return QV_INVALIDPARAMS;
    shape->AddRef();
    return QV_OK;
}

QVResult CQVPhysicsSimShared::ReleaseShape(CPhysicsShape* shape) {
    if (!shape) return QV_INVALIDPARAMS;
    shape->Release();
    return QV_OK;
}

QVResult CQVPhysicsSimShared::GetShapeMass(CPhysicsShape* shape, float* mass) {
    if (mass) *mass = 0.0f;
    if (!shape || !mass) return QV_INVALIDPARAMS;
    *mass = shape->GetMass();
    return QV_OK;
}

QVResult CQVPhysicsSimShared::GetShapeVolume(CPhysicsShape* shape, float* volume) {
    if (volume) *volume = 0.0f;
    if (!shape || !volume) return QV_INVALIDPARAMS;
    *volume = shape->GetVolume();
    return QV_OK;
}

QVResult CQVPhysicsSimShared::EnumerateShapeGeometry(CPhysicsShape* shape, IPhysicsShapeVisitor* visitor,
                                                     const QVRigidTransform& transform) {
    // The transform is handed to Describe along with the visitor, so it gets the same check as a
    // placement that would be stored.
    if (!shape || !visitor || !Placement(transform)) return QV_INVALIDPARAMS;
    shape->Describe(*visitor, transform);
    return QV_OK;
}

// Bodies -------------------------------------------------------------------

CPhysicsRigidBody* CQVPhysicsSimShared::CreateRigidBody(CPhysicsShape* shape, const QVRigidTransform& transform,
                                                        bool keyframed, std::uint32_t layer, std::uint32_t systemGroup,
                                                        float friction, float restitution) {
    // A body is created against a world, so without one nothing is allocated and the caller gets
    // null.
    CPhysicsWorld* const world = GetPhysicsWorld();
    if (!shape || !world) return nullptr;
    RigidBodyCreateInfo info;
    info.shape = shape;
    info.position = transform.pos;
    info.rotation = transform.rot;
    info.collisionsEnabled = 1;
    info.keyframed = keyframed ? 1 : 0;
    // Layer and group are cut to their masks here and not refused. The later setters behave
    // differently: they reject a layer above kMaxLayer with QV_INVALIDPARAMS.
    info.layer = static_cast<std::int32_t>(layer & kFilterLayerMask);
    info.group = static_cast<std::int32_t>(systemGroup & CPhysicsCollisionFilter::kLastSystemGroup);
    info.world = world;
    info.friction = friction;
    info.restitution = restitution;
    CPhysicsRigidBody* const body = CPhysicsRigidBody::Alloc();
    if (!body) return nullptr;
    // Alloc already yields a counted body, so a failed Create has to release it, or the body would
    // leak.
    if (!body->Create(info)) {
        body->Release();
        return nullptr;
    }
    return body;
}

QVResult CQVPhysicsSimShared::AddRigidBodyRef(CPhysicsRigidBody* body) {
    if (!body) return QV_INVALIDPARAMS;
    body->AddRef();
    return QV_OK;
}

QVResult CQVPhysicsSimShared::ReleaseRigidBody(CPhysicsRigidBody* body) {
    if (!body) return QV_INVALIDPARAMS;
    body->Release();
    return QV_OK;
}

QVResult CQVPhysicsSimShared::GetRigidBodyShape(CPhysicsRigidBody* body, CPhysicsShape** shape) {
    if (shape) *shape = nullptr;
    if (!body || !shape) return QV_INVALIDPARAMS;
    CPhysicsShape* const held = body->GetShape();
    // The caller gets a reference of its own and must give it back with ReleaseShape. A body
    // without a shape is no error: the result is QV_OK with a null shape.
    if (held) held->AddRef();
    *shape = held;
    return QV_OK;
}

QVResult CQVPhysicsSimShared::SetRigidBodyKeyframed(CPhysicsRigidBody* body, bool keyframed) {
    if (!body) return QV_INVALIDPARAMS;
    body->SetKeyframed(keyframed);
    return QV_OK;
}

QVResult CQVPhysicsSimShared::IsRigidBodyKeyframed(CPhysicsRigidBody* body, bool* keyframed) {
    if (keyframed) *keyframed = false;
    // Fixed bodies count too, so true does not show that SetRigidBodyKeyframed was called on this
    // body.
    if (!body || !keyframed) return QV_INVALIDPARAMS;
    *keyframed = body->IsKeyframedOrFixed();
    return QV_OK;
}

QVResult CQVPhysicsSimShared::SetRigidBodyCollideWithStatic(CPhysicsRigidBody* body, bool collide) {
    if (!body) return QV_INVALIDPARAMS;
    body->SetCollideWithStatic(collide);
    return QV_OK;
}

QVResult CQVPhysicsSimShared::SetRigidBodyTransform(CPhysicsRigidBody* body, const QVRigidTransform& transform) {
    if (!body || !Placement(transform)) return QV_INVALIDPARAMS;
    body->SetTransform(transform.pos, transform.rot);
    // The owner is told after the body has moved, so that it takes over the new placement. Without
    // this call the object would stay at its old place until something else synchronised it.
    // Bodies with no owner skip the step.
    if (IPhysicsBodyOwner* const owner = body->GetOwner()) owner->SyncObjectFromPhysics(*body);
    return QV_OK;
}

QVResult CQVPhysicsSimShared::GetRigidBodyTransform(CPhysicsRigidBody* body, QVRigidTransform* transform) {
    if (transform) *transform = QVRigidTransform();
    if (!body || !transform) return QV_INVALIDPARAMS;
    body->GetTransform(transform->pos, transform->rot);
    return QV_OK;
}

QVResult CQVPhysicsSimShared::GetRigidBodyCenterOfMass(CPhysicsRigidBody* body, QVVector* centre) {
    if (centre) *centre = QVVector();
    if (!body || !centre) return QV_INVALIDPARAMS;
    *centre = body->GetCenterOfMass();
    return QV_OK;
}

QVResult CQVPhysicsSimShared::GetRigidBodyInertiaTensor(CPhysicsRigidBody* body, QVMatrix34* tensor) {
    // Identity, not zero, is the value left behind on failure; the inverse tensor below does the
    // same.
    if (tensor) *tensor = QVMatrix34::Identity();
    if (!body || !tensor) return QV_INVALIDPARAMS;
    // The body fills a full matrix, and Rows then cuts it to the three rows of the output type.
    QVMatrix m;
    body->GetInertiaTensor(m);
    *tensor = Rows(m);
    return QV_OK;
}

QVResult CQVPhysicsSimShared::GetRigidBodyInverseInertiaTensor(CPhysicsRigidBody* body, QVMatrix34* tensor) {
    if (tensor) *tensor = QVMatrix34::Identity();
    if (!body || !tensor) return QV_INVALIDPARAMS;
    QVMatrix m;
    body->GetInverseInertiaTensor(m);
    *tensor = Rows(m);
    return QV_OK;
}

// The owner is known only through its interface, so the cast looks for the object behind it. A
// body with no owner, or with one that is not a CQVObject, gives QV_OK and null; callers must test
// the pointer as well as the result.
QVResult CQVPhysicsSimShared::GetRigidBodyObject(CPhysicsRigidBody* body, CQVObject** object) {
    if (object) *object = nullptr;
    if (!body || !object) return QV_INVALIDPARAMS;
    *object = dynamic_cast<CQVObject*>(body->GetOwner());
    return QV_OK;
}

QVResult CQVPhysicsSimShared::SetRigidBodyCollisionInfo(CPhysicsRigidBody* body, std::uint32_t layer,
                                                        std::uint32_t systemGroup) {
    // The layer is checked before either setter runs, so a refused call changes neither layer nor
    // group. For example, 31 is accepted and 32 is refused.
    if (!body || layer > kMaxLayer) return QV_INVALIDPARAMS;
    body->SetCollisionLayer(layer);
    body->SetSystemGroup(systemGroup);
    return QV_OK;
}

QVResult CQVPhysicsSimShared::GetRigidBodyCollisionInfo(CPhysicsRigidBody* body, std::uint32_t* layer,
                                                        std::uint32_t* systemGroup) {
    if (layer) *layer = 0;
    if (systemGroup) *systemGroup = 0;
    // Both outputs are required; a caller interested in only one of them still has to pass the
    // other.
    if (!body || !layer || !systemGroup) return QV_INVALIDPARAMS;
    *layer = body->GetLayer();
    *systemGroup = body->GetSystemGroup();
    return QV_OK;
}

QVResult CQVPhysicsSimShared::SetRigidBodyCollisionLayer(CPhysicsRigidBody* body, std::uint32_t layer) {
    if (!body || layer > kMaxLayer) return QV_INVALIDPARAMS;
    body->SetCollisionLayer(layer);
    return QV_OK;
}

QVResult CQVPhysicsSimShared::SetRigidBodySystemGroup(CPhysicsRigidBody* body, std::uint32_t systemGroup) {
    if (!body) return QV_INVALIDPARAMS;
    body->SetSystemGroup(systemGroup);
    return QV_OK;
}

QVResult CQVPhysicsSimShared::GetRigidBodyCollisionsEnabled(CPhysicsRigidBody* body, bool* enabled) {
    if (enabled) *enabled = false;
    // Collisions are one bit in the body's flags, so the masked value is compared with zero to get
    // a clean bool.
    if (!body || !enabled) return QV_INVALIDPARAMS;
    *enabled = (body->GetFlags() & kBodyFlagCollisions) != 0;
    return QV_OK;
}

QVResult CQVPhysicsSimShared::EnableRigidBodyCollisions(CPhysicsRigidBody* body, bool enable) {
    if (!body) return QV_INVALIDPARAMS;
    body->EnableCollisions(enable);
    return QV_OK;
}

QVResult CQVPhysicsSimShared::SetRigidBodyFriction(CPhysicsRigidBody* body, float friction) {
    // An infinite or NaN value is stopped here, before it is stored in the body. Negative values
    // are not examined at this level, and restitution is treated alike.
    if (!body || !IsFinite(friction)) return QV_INVALIDPARAMS;
    body->SetFriction(friction);
    return QV_OK;
}

QVResult CQVPhysicsSimShared::GetRigidBodyFriction(CPhysicsRigidBody* body, float* friction) {
    if (friction) *friction = 0.0f;
    if (!body || !friction) return QV_INVALIDPARAMS;
    *friction = body->GetFriction();
    return QV_OK;
}

QVResult CQVPhysicsSimShared::SetRigidBodyRestitution(CPhysicsRigidBody* body, float restitution) {
    if (!body || !IsFinite(restitution)) return QV_INVALIDPARAMS;
    body->SetRestitution(restitution);
    return QV_OK;
}

QVResult CQVPhysicsSimShared::GetRigidBodyRestitution(CPhysicsRigidBody* body, float* restitution) {
    if (restitution) *restitution = 0.0f;
    if (!body || !restitution) return QV_INVALIDPARAMS;
    *restitution = body->GetRestitution();
    return QV_OK;
}

QVResult CQVPhysicsSimShared::SetRigidBodyVelocity(CPhysicsRigidBody* body, const QVVector& velocity) {
    // Only finiteness is tested, so no speed limit is applied here; the angular setter below does
    // the same.
    if (!body || !IsFinite(velocity)) return QV_INVALIDPARAMS;
    body->SetLinearVelocity(velocity);
    return QV_OK;
}

QVResult CQVPhysicsSimShared::GetRigidBodyVelocity(CPhysicsRigidBody* body, QVVector* velocity) {
    if (velocity) *velocity = QVVector();
    if (!body || !velocity) return QV_INVALIDPARAMS;
    *velocity = body->GetLinearVelocity();
    return QV_OK;
}

QVResult CQVPhysicsSimShared::SetRigidBodyAngularVelocity(CPhysicsRigidBody* body, const QVVector& velocity) {
    if (!body || !IsFinite(velocity)) return QV_INVALIDPARAMS;
    body->SetAngularVelocity(velocity);
    return QV_OK;
}

QVResult CQVPhysicsSimShared::GetRigidBodyAngularVelocity(CPhysicsRigidBody* body, QVVector* velocity) {
    if (velocity) *velocity = QVVector();
    if (!body || !velocity) return QV_INVALIDPARAMS;
    *velocity = body->GetAngularVelocity();
    return QV_OK;
}

// The direction is not normalised, so its length scales the impulse: (0, 2, 0) with magnitude 5
// applies (0, 10, 0). If the product overflows to infinity, the check in
// ApplyRigidBodyImpulseVector refuses it.
QVResult CQVPhysicsSimShared::ApplyRigidBodyImpulse(CPhysicsRigidBody* body, const QVVector& point,
                                                    const QVVector& direction, float magnitude) {
    return ApplyRigidBodyImpulseVector(body, point, direction * magnitude);
}

QVResult CQVPhysicsSimShared::ApplyRigidBodyImpulseVector(CPhysicsRigidBody* body, const QVVector& point,
                                                          const QVVector& impulse) {
    if (!body || !IsFinite(point) || !IsFinite(impulse)) return QV_INVALIDPARAMS;
    // The body takes the impulse before the point, the reverse of this method's own parameters.
    // Both are vectors, so the compiler would not notice a swap.
    body->ApplyImpulse(impulse, point);
    return QV_OK;
}

QVResult CQVPhysicsSimShared::ApplyRigidBodyAngularImpulse(CPhysicsRigidBody* body, const QVVector& impulse) {
    if (!body || !IsFinite(impulse)) return QV_INVALIDPARAMS;
    body->ApplyAngularImpulse(impulse);
    return QV_OK;
}

QVResult CQVPhysicsSimShared::IsRigidBodyActive(CPhysicsRigidBody* body, bool* active) {
    if (active) *active = false;
    if (!body || !active) return QV_INVALIDPARAMS;
    *active = body->IsActive();
    return QV_OK;
}

CPhysicsContactListener* CQVPhysicsSimShared::CreateContactListener(CPhysicsRigidBody* body,
                                                                   PhysicsContactCallback callback, void* user) {
    // A body without a kit body takes no listener.
    if (!body || !callback || !body->HasKitBody()) return nullptr;
    // The listener is held by an owner until it is fully set up. The caller then holds the only
    // handle and has to end it with DestroyContactListener, as it is not reference counted here.
    QVOwned<CPhysicsContactListener> listener = qv_MakeOwned<CPhysicsContactListener>();
    if (!listener) return nullptr;
    // The callback is set before attaching, so a contact reported from the moment of attachment
    // already finds it.
    listener->SetCallback(callback, user);
    listener->Attach(body);
    return listener.release();
}

QVResult CQVPhysicsSimShared::DestroyContactListener(CPhysicsContactListener* listener) {
    if (!listener) return QV_INVALIDPARAMS;
    // The local owner takes the listener over and destroys it on leaving the scope, so the pointer
    // is dead once this returns.
    QVOwned<CPhysicsContactListener> gone(listener);
    return QV_OK;
}

// Only takes the body out of the world; the caller's reference remains and still needs
// ReleaseRigidBody. Once removed, the body no longer passes JoinsWorld for new constraints or
// actions.
QVResult CQVPhysicsSimShared::RemoveRigidBodyFromWorld(CPhysicsRigidBody* body) {
    if (!body) return QV_INVALIDPARAMS;
    body->RemoveFromWorld();
    return QV_OK;
}

QVResult CQVPhysicsSimShared::KeyframeRigidBody(CPhysicsRigidBody* body, const QVRigidTransform& target,
                                                float seconds) {
    if (!body || !Placement(target) || !IsFinite(seconds)) return QV_INVALIDPARAMS;
    // Zero time means an immediate move, which also synchronises the owner. It has to be handled
    // before the speed check, which would refuse it, and before the division below.
    if (seconds == 0.0f) return SetRigidBodyTransform(body, target);
    // This also turns away negative times. Passing the half-turn test guarantees that 1 / seconds
    // fits a float as well, since it is smaller than the angular speed tested.
    if (!KeyframeSpeedsFit(*body, target, seconds)) return QV_INVALIDPARAMS;
    // The body takes a rate and not a duration: 0.5 seconds is passed as 2.
    body->KeyframeToTransform(target.pos, target.rot, 1.0f / seconds);
    return QV_OK;
}

// Returns QV_INVALIDPARAMS for null arguments or a missing world, and QV_ERROR when a body has no
// kit body or the kit finds no point. The outputs are not cleared first, so they keep their old
// values on failure.
QVResult CQVPhysicsSimShared::GetClosestPoint(CPhysicsRigidBody* bodyA, CPhysicsRigidBody* bodyB, QVVector* point,
                                              float* distance) {
    CPhysicsWorld* const world = GetPhysicsWorld();
    if (!bodyA || !bodyB || !point || !distance || !world || !world->GetKitWorld()) return QV_INVALIDPARAMS;
    if (!bodyA->GetKitBody() || !bodyB->GetKitBody()) return QV_ERROR;
    // The kit answers in its own units, so the results go into locals and both are converted;
    // returning either one directly would mix the two scales.
    KitVec3 nearest;
    float kitDistance = 0.0f;
    if (!world->GetKitWorld()->GetClosestPoint(*bodyA->GetKitBody(), *bodyB->GetKitBody(), kClosestPointTolerance,
                                               nearest, kitDistance)) {
        return QV_ERROR;
    }
    *point = FromKitUnits(nearest);
    *distance = ToEngineUnits(kitDistance);
    return QV_OK;
}

// Constraints ----------------------------------------------------------------

CPhysicsConstraintData* CQVPhysicsSimShared::CreateBallAndSocketData(const QVVector& pivotA, const QVVector& pivotB) {
    // Constraint data describes a joint without binding it to bodies; CreateConstraint does that
    // later. The pivots are passed on in engine units, and the caller receives the data with one
    // reference.
    return Handed(phys_CreateBallSocketDataEngine(pivotA, pivotB));
}

CPhysicsConstraintData* CQVPhysicsSimShared::CreateStiffSpringData(const QVVector& pivotA, const QVVector& pivotB,
                                                                   float length) {
    return Handed(phys_CreateStiffSpringDataEngine(pivotA, pivotB, length));
}

CPhysicsConstraintData* CQVPhysicsSimShared::CreateHingeData(const QVVector& pivotA, const QVVector& pivotB,
                                                             const QVVector& axisA, const QVVector& axisB) {
    return Handed(phys_CreateHingeDataEngine(pivotA, pivotB, axisA, axisB));
}

CPhysicsConstraintData* CQVPhysicsSimShared::CreateLimitedHingeData(const QVVector& pivotA, const QVVector& pivotB,
                                                                    const QVVector& axleA, const QVVector& axleB,
                                                                    const QVVector& perpendicularA,
                                                                    const QVVector& perpendicularB, float minAngle,
                                                                    float maxAngle, float friction) {
    // The arrays are read by position: the two axles, then the two perpendiculars, and separately
    // minimum, maximum and friction. Reordering them would still compile but describe another
    // joint.
    const QVVector axes[4] = {axleA, axleB, perpendicularA, perpendicularB};
    const float values[3] = {minAngle, maxAngle, friction};
    return Handed(phys_CreateLimitedHingeDataEngine(pivotA, pivotB, axes, values));
}

CPhysicsConstraintData* CQVPhysicsSimShared::CreateRagdollData(const QVVector& pivotA, const QVVector& pivotB,
                                                               const QVVector& axis1, const QVVector& axis2,
                                                               const QVVector& axis3, const QVVector& axis4,
                                                               const float limits[5], float friction) {
    // An array parameter is really a pointer, so null is possible and the five elements are not
    // guaranteed by the type. The caller must supply all five.
    if (!limits) return nullptr;
    const QVVector axes[4] = {axis1, axis2, axis3, axis4};
    return Handed(phys_CreateRagdollDataEngine(pivotA, pivotB, axes, limits, friction));
}

CPhysicsConstraintData* CQVPhysicsSimShared::CreateWheelData(const QVVector& pivotA, const QVVector& pivotB,
                                                             const QVVector& axleA, const QVVector& axleB,
                                                             const QVVector& suspension, float limit1, float limit2,
                                                             float strength, float damping) {
    return Handed(
        phys_CreateWheelDataEngine(pivotA, pivotB, axleA, axleB, suspension, limit1, limit2, strength, damping));
}

CPhysicsConstraintData* CQVPhysicsSimShared::CreatePrismaticData(const QVVector& pivotA, const QVVector& pivotB,
                                                                 const QVVector& axisA, const QVVector& axisB,
                                                                 const QVVector& perpendicularA,
                                                                 const QVVector& perpendicularB, float limit1,
                                                                 float limit2, float friction) {
    return Handed(phys_CreatePrismaticDataEngine(pivotA, pivotB, axisA, axisB, perpendicularA, perpendicularB, limit1,
                                                 limit2, friction));
}

QVResult CQVPhysicsSimShared::AddConstraintDataRef(CPhysicsConstraintData* data) {
    if (!data) return QV_INVALIDPARAMS;
    data->AddRef();
    return QV_OK;
}

QVResult CQVPhysicsSimShared::ReleaseConstraintData(CPhysicsConstraintData* data) {
    if (!data) return QV_INVALIDPARAMS;
    data->Release();
    return QV_OK;
}

CPhysicsConstraintInstance* CQVPhysicsSimShared::CreateConstraint(CPhysicsRigidBody* bodyA, CPhysicsRigidBody* bodyB,
                                                                  CPhysicsConstraintData* data) {
    CPhysicsWorld* const world = GetPhysicsWorld();
    // A null body is accepted and stands for the world's own, but a body that was removed or
    // belongs to another world makes the call return null.
    if (!data || !world || !JoinsWorld(bodyA, *world) || !JoinsWorld(bodyB, *world)) return nullptr;
    // The data decides the kind of constraint. When it carries a breakable record, that record is
    // what gets bound, so a later break can be read through the same data handle with
    // IsConstraintBroken.
    if (CPhysicsBreakableConstraint* const breakable = BreakableOf(data)) {
        return phys_CreateBreakableConstraint(world, bodyA, bodyB, breakable).Detach();
    }
    return phys_CreateConstraint(world, bodyA, bodyB, data).Detach();
}

QVResult CQVPhysicsSimShared::RemoveConstraint(CPhysicsConstraintInstance* constraint) {
    // The world itself is not used below, but the call is refused once there is none.
    if (!constraint || !GetPhysicsWorld()) return QV_INVALIDPARAMS;
    // Removal does not give up the caller's reference; ReleaseConstraint is still needed for that.
    phys_RemoveConstraint(constraint);
    return QV_OK;
}

QVResult CQVPhysicsSimShared::WakeConstraintBodies(CPhysicsConstraintInstance* constraint) {
    if (!constraint || !GetPhysicsWorld()) return QV_INVALIDPARAMS;
    phys_WakeConstraintBodies(constraint);
    return QV_OK;
}

CPhysicsConstraintData* CQVPhysicsSimShared::CreateBreakableData(CPhysicsConstraintData* data, float threshold) {
    // Data that is already breakable is refused, so a breakable record never wraps another one.
    if (!data || !GetPhysicsWorld() || !IsFinite(threshold) || BreakableOf(data)) return nullptr;
    QVRef<CPhysicsBreakableConstraint> breakable =
        CPhysicsBreakableConstraint::Create(ConstraintDataRef::Share(data), threshold);
    if (!breakable) return nullptr;
    // The game's handle is a record of its own that carries the breakable
    // one, so every data slot takes it.
    ConstraintDataRef record = ConstraintDataRef::Adopt(qv_MakeOwned<CPhysicsConstraintData>().release());
    if (!record) return nullptr;
    // The description is copied so that the new handle reads like the plain data it came from. It
    // is a snapshot: later changes to the fields of the original data do not reach this record.
    record->kind = data->kind;
    record->pivotA = data->pivotA;
    record->pivotB = data->pivotB;
    for (int i = 0; i < 4; ++i) record->axes[i] = data->axes[i];
    // The bound comes from the array itself, so the loop follows if the number of values changes.
    // The axes loop above has its four written out and would need changing by hand.
    for (std::size_t i = 0; i < sizeof(data->values) / sizeof(data->values[0]); ++i) record->values[i] = data->values[i];
    // This line is what makes the record breakable: BreakableOf finds the reference stored here,
    // and CreateConstraint and the break methods depend on it.
    record->breakable = std::move(breakable);
    return record.Detach();
}

QVResult CQVPhysicsSimShared::AddConstraintRef(CPhysicsConstraintInstance* constraint) {
    if (!constraint) return QV_INVALIDPARAMS;
    constraint->AddRef();
    return QV_OK;
}

QVResult CQVPhysicsSimShared::ReleaseConstraint(CPhysicsConstraintInstance* constraint) {
    if (!constraint) return QV_INVALIDPARAMS;
    constraint->Release();
    return QV_OK;
}

QVResult CQVPhysicsSimShared::IsConstraintBroken(CPhysicsConstraintData* data, bool* broken) {
    // Starts at true, unlike the other bool outputs, so a caller that ignores a failure treats the
    // joint as gone and does not rely on it.
    if (broken) *broken = true;
    CPhysicsBreakableConstraint* const breakable = BreakableOf(data);
    if (!breakable || !broken) return QV_INVALIDPARAMS;
    *broken = breakable->IsBroken();
    return QV_OK;
}

QVResult CQVPhysicsSimShared::SetConstraintBroken(CPhysicsConstraintData* data, bool broken) {
    CPhysicsBreakableConstraint* const breakable = BreakableOf(data);
    // Plain constraint data has no broken state to set, so it is refused just like null.
    if (!breakable) return QV_INVALIDPARAMS;
    breakable->SetBroken(broken);
    return QV_OK;
}

QVResult CQVPhysicsSimShared::SetConstraintBreakCallback(CPhysicsConstraintData* data, PhysicsBreakCallback callback,
                                                         void* user) {
    CPhysicsBreakableConstraint* const breakable = BreakableOf(data);
    if (!breakable) return QV_INVALIDPARAMS;
    // The callback belongs to the breakable record and not to a constraint instance, so it can be
    // set before a constraint is created from the data.
    breakable->SetCallback(callback, user);
    return QV_OK;
}

CPhysicsConstraintInstance* CQVPhysicsSimShared::CreateBreakableConstraint(CPhysicsRigidBody* bodyA,
                                                                           CPhysicsRigidBody* bodyB,
                                                                           CPhysicsConstraintData* data) {
    // Adds no check that the data is breakable: CreateConstraint chooses by the data, so plain
    // data yields a plain constraint here too.
    return CreateConstraint(bodyA, bodyB, data);
}

// Phantoms and actions -------------------------------------------------------

CPhysicsPhantomShape* CQVPhysicsSimShared::CreatePhantomShape() { return CPhysicsPhantomShape::Create().Detach(); }

// The phantom is counted separately from any shape that CreatePhantomBvShape builds around it, so
// its references are kept through this pair and not through AddShapeRef.
QVResult CQVPhysicsSimShared::AddPhantomShapeRef(CPhysicsPhantomShape* phantom) {
    if (!phantom) return QV_INVALIDPARAMS;
    phantom->AddRef();
    return QV_OK;
}

QVResult CQVPhysicsSimShared::ReleasePhantomShape(CPhysicsPhantomShape* phantom) {
    if (!phantom) return QV_INVALIDPARAMS;
    phantom->Release();
    return QV_OK;
}

// Gives the number of bodies now in the phantom, which a caller can use to size the array for
// GetPhantomBodies.
QVResult CQVPhysicsSimShared::GetPhantomBodyCount(CPhysicsPhantomShape* phantom, std::uint32_t* count) {
    if (count) *count = 0;
    if (!phantom || !count) return QV_INVALIDPARAMS;
    *count = phantom->GetCount();
    return QV_OK;
}

QVResult CQVPhysicsSimShared::GetPhantomBodies(CPhysicsPhantomShape* phantom, CPhysicsRigidBody** bodies,
                                               std::uint32_t capacity, std::uint32_t* count) {
    if (count) *count = 0;
    // The array must be non-null even with capacity 0; use GetPhantomBodyCount when only the
    // number is wanted.
    if (!phantom || !bodies || !count) return QV_INVALIDPARAMS;
    phantom->GetBodies(bodies, capacity, count);
    return QV_OK;
}

CPhysicsAction* CQVPhysicsSimShared::CreateAction(CPhysicsRigidBody* body) {
    CPhysicsWorld* const world = GetPhysicsWorld();
    // Null is tested separately because JoinsWorld would accept it as the world's own body, and an
    // action needs a real one.
    if (!body || !world || !JoinsWorld(body, *world)) return nullptr;
    CPhysicsAction* const action = CPhysicsAction::Create();
    if (!action) return nullptr;
    // An action is only returned once it is attached. If attaching fails, the reference from
    // Create is given back here, since the caller never sees the pointer.
    if (!action->Attach(world, body)) {
        action->Release();
        return nullptr;
    }
    return action;
}

QVResult CQVPhysicsSimShared::AddActionRef(CPhysicsAction* action) {
    if (!action) return QV_INVALIDPARAMS;
    action->AddRef();
    return QV_OK;
}

QVResult CQVPhysicsSimShared::ReleaseAction(CPhysicsAction* action) {
    if (!action) return QV_INVALIDPARAMS;
    action->Release();
    return QV_OK;
}

QVResult CQVPhysicsSimShared::SetActionCallback(CPhysicsAction* action, PhysicsActionCallback callback, void* user) {
    if (!action) return QV_INVALIDPARAMS;
    // The user pointer is passed along with the callback, so replacing one always replaces the
    // other.
    action->SetCallback(callback, user);
    return QV_OK;
}

// The world ----------------------------------------------------------------

QVResult CQVPhysicsSimShared::EnableCollisionLayerPair(std::uint32_t layerA, std::uint32_t layerB, bool enable) {
    CPhysicsWorld* const world = GetPhysicsWorld();
    // The world is checked before the layers, so a bad layer without a world gives
    // QV_NOTINITIALIZED and not QV_INVALIDPARAMS.
    if (!world || !world->GetFilter()) return QV_NOTINITIALIZED;
    if (layerA > kMaxLayer || layerB > kMaxLayer) return QV_INVALIDPARAMS;
    // The range check above makes the casts to int lossless. The filter can still refuse the pair,
    // and its false is passed on as QV_INVALIDPARAMS.
    const bool done = world->GetFilter()->EnableLayerPair(static_cast<int>(layerA), static_cast<int>(layerB), enable);
    return done ? QV_OK : QV_INVALIDPARAMS;
}

// Works on one layer as a whole, where the method above sets a single pair; the order of checks is
// the same.
QVResult CQVPhysicsSimShared::EnableCollisionLayer(std::uint32_t layer, bool enable) {
    CPhysicsWorld* const world = GetPhysicsWorld();
    if (!world || !world->GetFilter()) return QV_NOTINITIALIZED;
    if (layer > kMaxLayer) return QV_INVALIDPARAMS;
    return world->GetFilter()->EnableLayer(static_cast<int>(layer), enable) ? QV_OK : QV_INVALIDPARAMS;
}

QVResult CQVPhysicsSimShared::IsCollisionLayerPairEnabled(std::uint32_t layerA, std::uint32_t layerB, bool* enabled) {
    if (enabled) *enabled = false;
    CPhysicsWorld* const world = GetPhysicsWorld();
    // A null output is only tested after this, so without a world even a null enabled gives
    // QV_NOTINITIALIZED.
    if (!world || !world->GetFilter()) return QV_NOTINITIALIZED;
    if (!enabled || layerA > kMaxLayer || layerB > kMaxLayer) return QV_INVALIDPARAMS;
    *enabled = world->GetFilter()->IsLayerPairEnabled(static_cast<int>(layerA), static_cast<int>(layerB));
    return QV_OK;
}

// The layer methods above do not call RefilterAll themselves, so a caller can change several pairs
// and then run this once.
QVResult CQVPhysicsSimShared::UpdateCollisionFilter() {
    CPhysicsWorld* const world = GetPhysicsWorld();
    if (!world) return QV_NOTINITIALIZED;
    world->RefilterAll();
    return QV_OK;
}

QVResult CQVPhysicsSimShared::NewCollisionSystemGroup(std::uint32_t* group) {
    if (group) *group = 0;
    CPhysicsWorld* const world = GetPhysicsWorld();
    if (!world || !world->GetFilter()) return QV_NOTINITIALIZED;
    // All checks come before the group is drawn from the filter, so a failed call does not use one
    // up. On failure the caller reads 0.
    if (!group) return QV_INVALIDPARAMS;
    *group = world->GetFilter()->NewSystemGroup();
    return QV_OK;
}

QVResult CQVPhysicsSimShared::SetWorldCollisionCallback(PhysicsContactCallback callback, void* user) {
    CPhysicsWorld* const world = GetPhysicsWorld();
    if (!world) return QV_NOTINITIALIZED;
    // The world has one such callback for the call to set, in contrast to contact listeners, which
    // are created for one body each.
    world->SetCollisionCallback(callback, user);
    return QV_OK;
}

QVResult CQVPhysicsSimShared::StepWorld(float seconds, float fixedStep, std::uint32_t maxSteps) {
    CPhysicsWorld* const world = GetPhysicsWorld();
    if (!world) return QV_NOTINITIALIZED;
    // Rejects NaN and infinity only. Zero or negative times and the step limit go to Step
    // unchanged.
    if (!IsFinite(seconds) || !IsFinite(fixedStep)) return QV_INVALIDPARAMS;
    // A call-back inside this world's step must not step it again.
    if (world->IsStepping()) return QV_ERROR;
    world->Step(seconds, fixedStep, maxSteps);
    return QV_OK;
}

// Bodies of objects ----------------------------------------------------------

QVResult CQVPhysicsSimShared::GetWorldModelRigidBody(CQVObject* object, CPhysicsRigidBody** body) {
    if (body) *body = nullptr;
    CWorldModelObject* const model = WorldModelOf(object);
    if (!model || !body) return QV_INVALIDPARAMS;
    // The reference is added for the caller, who must release it. A world model that has no body
    // yet gives QV_OK and null, so the pointer needs its own test.
    if (model->rigidBody) model->rigidBody->AddRef();
    *body = model->rigidBody;
    return QV_OK;
}

QVResult CQVPhysicsSimShared::GetModelPhysicsNodeCount(CQVObject* object, std::uint32_t* count) {
    if (count) *count = 0;
    CModelInstance* const instance = obj_ModelInstanceOf(object);
    if (!instance || !count) return QV_INVALIDPARAMS;
    const CModel* const model = instance->GetModel();
    // An instance whose model is missing is reported apart from a wrong object, so the caller can
    // tell "not ready" from "not a model". The count itself needs no physics world, so it may be
    // above zero while no bodies exist.
    if (!model) return QV_NOTINITIALIZED;
    *count = model->physicsNodeCount;
    return QV_OK;
}

QVResult CQVPhysicsSimShared::GetModelPhysicsNodeRigidBody(CQVObject* object, std::uint32_t physicsNode,
                                                           CPhysicsRigidBody** body) {
    if (body) *body = nullptr;
    CModelInstance* const bare = obj_ModelInstanceOf(object);
    if (!bare || !body) return QV_INVALIDPARAMS;
    if (!bare->GetModel()) return QV_NOTINITIALIZED;
    // The instance is looked up in two stages to keep the errors apart: no model gives
    // QV_NOTINITIALIZED, while a model whose bodies do not exist falls through to QV_INVALIDPARAMS
    // below.
    CModelInstance* const instance = ModelWithPhysicsOf(object);
    // With a physicsNodeCount of 5 the valid indices are 0 to 4. The instance is tested first, as
    // it is null when there is no physics.
    if (!instance || physicsNode >= instance->GetModel()->physicsNodeCount) return QV_INVALIDPARAMS;
    *body = instance->GetNodeRigidBody(physicsNode);
    return QV_OK;
}

QVResult CQVPhysicsSimShared::GetModelNodeRigidBody(CQVObject* object, ModelNodeHandle node, CPhysicsRigidBody** body) {
    if (body) *body = nullptr;
    CModelInstance* const bare = obj_ModelInstanceOf(object);
    if (!bare || !body) return QV_INVALIDPARAMS;
    if (!bare->GetModel()) return QV_NOTINITIALIZED;
    CModelInstance* const instance = ModelWithPhysicsOf(object);
    const CModel* const model = instance ? instance->GetModel() : nullptr;
    // A model node is not a physics node: nodes[7] may hold physicsNode 2, and then body 2 is
    // returned. A negative physicsNode means the node has no body, and it must be refused before
    // the cast below would turn it into a huge index.
    if (!model || node >= model->nodeCount || model->nodes[node]->physicsNode < 0) return QV_INVALIDPARAMS;
    *body = instance->GetNodeRigidBody(static_cast<std::uint32_t>(model->nodes[node]->physicsNode));
    return QV_OK;
}

// Applies a layer to whatever bodies the object has now. The layer is not stored on the object
// here, so bodies created later do not receive it from this call.
QVResult CQVPhysicsSimShared::SetObjectCollisionLayer(CQVObject* object, std::uint32_t layer) {
    if (layer > kMaxLayer) return QV_INVALIDPARAMS;
    if (CWorldModelObject* const model = WorldModelOf(object)) {
        // A world model without a usable body is left alone and still answers QV_OK, so success
        // does not prove that a layer was set.
        if (model->rigidBody && model->rigidBody->HasKitBody()) model->rigidBody->SetCollisionLayer(layer);
        return QV_OK;
    }
    CModelInstance* const instance = obj_ModelInstanceOf(object);
    if (!instance) return QV_INVALIDPARAMS;
    // A model instance without physics skips the loop and also succeeds; only an object that is
    // neither a world model nor a model instance is refused.
    if (ModelWithPhysicsOf(object)) {
        for (std::uint32_t p = 0; p < instance->GetModel()->physicsNodeCount; ++p) {
            // A physics node may have no body, so each pointer is tested and the loop goes on with
            // the remaining nodes.
            if (CPhysicsRigidBody* const body = instance->GetPhysics().GetBody(p)) body->SetCollisionLayer(layer);
        }
    }
    return QV_OK;
}
