/*
 * Keeps an object's matrices, bounds and rigid body in step with its position and rotation.
 * Binding to a BSP comes first: it builds the matrices, sizes the box, inserts the object into the
 * world tree and then makes the body. After that placement flows two ways: the setters rebuild the
 * matrices before calling CQVObject, and a physics-driven object takes its placement back from its
 * body. Both conversions go through the shape's transform pair, since the body's origin may differ
 * from the object's.
 */
#include "world/bsp/world_model_object.h"

#include <cmath>
#include <new>

#include "objects/base/object_mgr.h"
#include "world/physics/physics_world.h"
#include "world/physics/rigid_body.h"
#include "world/bsp/world_shared_shapes.h"

namespace {

constexpr std::uint16_t kFlags2PhysicsDriven = kFlags2ServerPhysics | kFlags2ClientPhysics;
constexpr float kMillisecondsToSeconds = 0.001f;

// Compares component by component, so a quaternion and its negation count as different although
// they turn the same way.
bool RotationWithinDeadBand(const QVRotation& a, const QVRotation& b) {
    return std::fabs(a.x - b.x) <= kPhysicsRotationDeadBand && std::fabs(a.y - b.y) <= kPhysicsRotationDeadBand &&
           std::fabs(a.z - b.z) <= kPhysicsRotationDeadBand && std::fabs(a.w - b.w) <= kPhysicsRotationDeadBand;
}

}  // namespace

// The body was created with this object as its owner, so it must be cut loose before the object
// goes.
CWorldModelObject::~CWorldModelObject() { ReleaseRigidBody(); }

// Maps a BSP point p to R * (p - centre) + at, so the BSP's centre lands on the object's position.
// With no rotation, centre (10, 0, 0) and at (50, 0, 0), the offset is (40, 0, 0) and a vertex at
// x = 12 lands at x = 52. The placement is passed in because the setters call this before the new
// values are stored.
void CWorldModelObject::UpdateMatrices(const QVVector& at, const QVRotation& rot) {
    const QVVector centre = bsp ? bsp->GetCentre() : QVVector{};
    rot.ConvertToMatrix(objectToWorld);
    const QVVector offset = at - MatrixRotateVector(objectToWorld, centre);
    objectToWorld.At(0, 3) = offset.x;
    objectToWorld.At(1, 3) = offset.y;
    objectToWorld.At(2, 3) = offset.z;
    // The inverse of a rotation and a translation: the transposed rotation,
    // then minus the translation turned back.
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) worldToObject.At(row, col) = objectToWorld.At(col, row);
    }
    // Needs the transposed rotation already in worldToObject, so the loop has to come first.
    const QVVector back = MatrixRotateVector(worldToObject, offset);
    worldToObject.At(0, 3) = -back.x;
    worldToObject.At(1, 3) = -back.y;
    worldToObject.At(2, 3) = -back.z;
}

// Finds the half size of the axis-aligned box around the turned BSP box: each world axis sums the
// half extents weighted by the absolute values of its matrix row. Half extents (10, 20, 5) turned
// 90 degrees about z give (20, 10, 5). Without a BSP the old dims stay.
void CWorldModelObject::UpdateDims(const QVRotation& rot) {
    if (!bsp) return;
    QVMatrix34 m;
    rot.ConvertToMatrix(m);
    const QVVector e = bsp->GetHalfExtents();
    QVVector d;
    float* const out[3] = {&d.x, &d.y, &d.z};
    for (int i = 0; i < 3; ++i) {
        *out[i] = std::fabs(m.At(i, 0)) * e.x + std::fabs(m.At(i, 1)) * e.y + std::fabs(m.At(i, 2)) * e.z;
    }
    SetDimsNoNotify(d);
}

void CWorldModelObject::UpdateBoundsFromBsp() { UpdateDims(rotation); }

// A turn changes the box and with it the place in the tree. An object that is not linked stays
// unlinked.
void CWorldModelObject::RelinkIfLinked() {
    if (!IsLinked() || !owner) return;
    if (IObjectWorldTree* const tree = owner->GetWorldTree()) tree->InsertObject(*this);
}

bool CWorldModelObject::BindToWorldModel(std::uint16_t index, const WorldBsp* newBsp, const ObjectCreateInfo& info) {
    worldModelIndex = index;
    bsp = newBsp;
    // Asks the BSP, so bsp must be assigned by now.
    if (IsMainWorldModel()) {
        internalFlags |= kInternalMainWorldModelBits;
    } else {
        // Clears what an earlier binding to a main world model may have left.
        internalFlags &= static_cast<std::uint16_t>(~kInternalMainWorldModelBits);
    }
    UpdateMatrices(pos, rotation);
    UpdateBoundsFromBsp();
    if (owner) {
        owner->OnBoundsChanged(*this);
        // Inserts even an object not yet linked, unlike RelinkIfLinked.
        if (IObjectWorldTree* const tree = owner->GetWorldTree()) tree->InsertObject(*this);
    }
    return CreateRigidBody(info);
}

// Returns the polygon as the BSP stores it, in BSP coordinates; nothing is transformed. A handle
// from another BSP or an index past the polygon count gives null.
const WorldPoly* CWorldModelObject::TransformFromBsp(const PolyHandle& handle) const {
    if (!bsp || handle.bspIndex != bsp->index) return nullptr;
    return bsp->GetPoly(handle.polyIndex);
}

QVRigidTransform CWorldModelObject::BodyTransformForObject() const {
    const QVRigidTransform placement{pos, rotation};
    return shapeTransform ? placement * shapeTransform->transform : placement;
}

// Undoes BodyTransformForObject by applying the pair's inverse on the same side. The caller must
// have checked that there is a body.
QVRigidTransform CWorldModelObject::ObjectTransformFromBody() const {
    QVVector bodyPos;
    QVRotation bodyRot;
    rigidBody->GetTransform(bodyPos, bodyRot);
    const QVRigidTransform body{bodyPos, bodyRot};
    return shapeTransform ? body * shapeTransform->inverse : body;
}

// Replaces any body the object had. The members are set only once Create has succeeded, so a
// failure leaves both rigidBody and shapeTransform null.
bool CWorldModelObject::CreateRigidBody(const ObjectCreateInfo& info) {
    ReleaseRigidBody();
    if (!bsp) return false;
    PhysicsShapeRef shape;
    ShapeTransformPair pair;
    if (!world_GetSharedShapes().GetShape(bsp->index, shape, &pair) || !shape) return false;
    const bool main = IsMainWorldModel();
    // The main world model's body is placed by the shape's transform alone; other models put their
    // own placement in front of it.
    const QVRigidTransform transform = main ? pair.transform : QVRigidTransform{pos, rotation} * pair.transform;
    std::uint32_t layer = main ? kLayerMainWorldModel
                               : (shape->GetType() == kShapeMesh ? kLayerMeshWorldModel : kLayerOtherWorldModel);
    // A layer given by the creator wins over the one picked from the BSP and shape type.
    if (info.collisionLayer != kObjectLayerFromBsp) layer = info.collisionLayer;
    CPhysicsWorld* const world = owner ? owner->GetPhysicsWorld() : nullptr;

    RigidBodyCreateInfo create;
    create.owner = this;
    create.shape = shape.Get();
    create.position = transform.pos;
    create.rotation = transform.rot;
    create.collisionsEnabled = (flags & kFlagSolid) ? 1 : 0;
    create.keyframed = IsPhysicsDriven() ? 0 : 1;
    create.fixed = main ? 1 : 0;
    create.layer = static_cast<std::int32_t>(layer);
    create.world = world;
    CPhysicsRigidBody* const body = CPhysicsRigidBody::Alloc();
    if (!body) return false;
    if (!body->Create(create)) {
        body->Release();
        return false;
    }
    rigidBody = body;
    shapeTransformCopy_ = pair;
    // Points at the member copy because pair ends with this call.
    shapeTransform = &shapeTransformCopy_;
    if (IsServerObject() && !main) {
        body->SetTransformReplicated(false);
        body->RegisterReplication();
    }
    if (main && world) world->SetWorldBody(body);
    return true;
}

// Does nothing to a missing body, so it serves rebinding and destruction alike. The body leaves
// the world and replication before it is destroyed, and the object's reference is dropped last.
void CWorldModelObject::ReleaseRigidBody() {
    if (CPhysicsRigidBody* const body = rigidBody) {
        if (owner) {
            // A later main world model may have taken the world body over.
            CPhysicsWorld* const world = owner->GetPhysicsWorld();
            if (world && world->GetWorldBody() == body) world->SetWorldBody(nullptr);
        }
        body->UnregisterReplication();
        // Whoever still holds the body no longer reaches this object.
        body->Destroy();
        rigidBody = nullptr;
        body->Release();
    }
    shapeTransform = nullptr;
}

// The main world model hangs on the tree's root node; for other models this answers false and
// links nothing.
bool CWorldModelObject::LinkToWorldTreeNode(IObjectWorldTree* tree) {
    if (!IsMainWorldModel() || !tree) return false;
    WorldTreeNode* const root = tree->GetRootNode();
    if (!root) return false;
    root->AddLink(worldTreeLink);
    return true;
}

// The box depends on rotation only, so a move leaves the dims alone.
void CWorldModelObject::SetPos(const QVVector& newPos) {
    UpdateMatrices(newPos, rotation);
    CQVObject::SetPos(newPos);
}

void CWorldModelObject::SetRotation(const QVRotation& newRotation) {
    UpdateMatrices(pos, newRotation);
    UpdateDims(newRotation);
    CQVObject::SetRotation(newRotation);
    // Told only after the matrices, dims and rotation are all new, because UpdateDims itself sets
    // the dims without notice.
    if (owner) owner->OnBoundsChanged(*this);
    RelinkIfLinked();
}

// Differs from SetRotation only in the base call; the owner still hears of the new bounds and the
// tree link is renewed.
void CWorldModelObject::SetRotationNoNotify(const QVRotation& newRotation) {
    UpdateMatrices(pos, newRotation);
    UpdateDims(newRotation);
    CQVObject::SetRotationNoNotify(newRotation);
    if (owner) owner->OnBoundsChanged(*this);
    RelinkIfLinked();
}

void CWorldModelObject::SetPosRot(const QVRigidTransform& transform) {
    UpdateMatrices(transform.pos, transform.rot);
    UpdateDims(transform.rot);
    CQVObject::SetPosRot(transform);
}

void CWorldModelObject::SetFlags(std::uint32_t newFlags) {
    const std::uint32_t oldFlags = flags;
    CQVObject::SetFlags(newFlags);
    // The XOR picks out a changed solid bit, so other flag changes leave the body alone.
    if (((oldFlags ^ newFlags) & kFlagSolid) && rigidBody) rigidBody->EnableCollisions((newFlags & kFlagSolid) != 0);
}

void CWorldModelObject::SetFlags2(std::uint16_t newFlags2) {
    const std::uint16_t oldFlags2 = flags2;
    CQVObject::SetFlags2(newFlags2);
    // IsPhysicsDriven is asked after the base call so that it answers for the new flags.
    if (((oldFlags2 ^ newFlags2) & kFlags2PhysicsDriven) && rigidBody) rigidBody->SetKeyframed(!IsPhysicsDriven());
}

void CWorldModelObject::SyncPhysicsToObject() {
    if (!rigidBody) return;
    const QVRigidTransform t = BodyTransformForObject();
    rigidBody->SetTransform(t.pos, t.rot);
}

// The body is given the inverse of the time in seconds: 50 ms gives 1 / 0.05 = 20. Zero would
// divide by zero, so it places the body at once instead.
void CWorldModelObject::MovePhysicsToObject(std::uint32_t milliseconds) {
    if (milliseconds == 0) {
        SyncPhysicsToObject();
        return;
    }
    if (!rigidBody) return;
    const QVRigidTransform t = BodyTransformForObject();
    rigidBody->KeyframeToTransform(t.pos, t.rot, 1.0f / (static_cast<float>(milliseconds) * kMillisecondsToSeconds));
}

// Reads the object's own body, not the argument, and applies no dead band, unlike
// UpdateFromPhysics.
void CWorldModelObject::SyncObjectFromPhysics(CPhysicsRigidBody& body) {
    (void)body;
    if (!rigidBody || !IsPhysicsDriven()) return;
    SetPosRot(ObjectTransformFromBody());
}

void CWorldModelObject::UpdateFromPhysics() {
    if (!rigidBody || !IsPhysicsDriven()) return;
    const QVRigidTransform t = ObjectTransformFromBody();
    // Both tests must hold to skip the move. The distance is squared, so the limit of about 0.01
    // means 0.1 units.
    if ((t.pos - pos).MagSqr() <= kPhysicsMoveDeadBandSqr && RotationWithinDeadBand(t.rot, rotation)) return;
    SetPosRot(t);
    if (owner) owner->UpdateAttachments(*this);
}

// Writes nothing without a body, and LoadPhysicsState then reads nothing and succeeds; the two
// match only if the object has a body both times or neither time.
void CWorldModelObject::SavePhysicsState(IOutStream& stream) {
    if (rigidBody) rigidBody->Save(stream);
}

bool CWorldModelObject::LoadPhysicsState(IInStream& stream) { return rigidBody ? rigidBody->Load(stream) : true; }

void CContainerObject::Init(IObjectOwner* newOwner, const ObjectCreateInfo& info) {
    CWorldModelObject::Init(newOwner, info);
    containerCode = info.containerCode;
}

void world_RegisterObjectClasses() {
    om_RegisterObjectClassOf<CWorldModelObject>(OBJTYPE_WORLDMODEL);
    om_RegisterObjectClassOf<CContainerObject>(OBJTYPE_CONTAINER);
}
