/*
 * Builds shapes out of other shapes and passes volume, mass and Describe calls down to them. Each
 * Init takes its own references to the shapes it is given before the old state is cleared, then
 * checks them, gets a kit shape and only then fills the members, so a refusal leaves the object
 * empty. Where a shape can be read from a record, LoadFields reads the children one level deeper
 * and ends in the same Init or Build, so loaded and run-time shapes pass the same checks.
 */
#include "world/physics/shape_compounds.h"

#include "world/physics/physics_units.h"

namespace {

constexpr float kMinRotationLengthSqr = 1e-12f;

// The null test comes first, so callers can pass a null child straight in and have it refused.
bool HasKitShape(const CPhysicsShape* shape) { return shape && shape->IsValid() && shape->GetKitShape(); }

MassElement ElementOf(const CPhysicsShape& shape, const QVRigidTransform& placement) {
    MassElement element;
    element.volume = shape.GetVolume();
    element.mass = shape.GetMass();
    element.properties = shape.GetMassProperties();
    element.placement = placement;
    return element;
}

}  // namespace

void CPhysicsTransformShape::Reset() {
    ResetBase();
    child_.Reset();
    transform_ = {};
}

bool CPhysicsTransformShape::Init(CPhysicsShape* child, const QVRigidTransform& transform) {
    // Taken before Reset drops child_: if the caller passes the child already held, that may be
    // its last reference, and the shape would be gone before it is used below.
    PhysicsShapeRef kept = PhysicsShapeRef::Share(child);
    Reset();
    if (!HasKitShape(child) || !IsFinite(transform.pos) || !IsFinite(transform.rot)) return false;
    const QVRotation& q = transform.rot;
    // Squared length again: a rotation of length 1e-5 gives 1e-10 and passes, one of 1e-7 gives
    // 1e-14 and is refused.
    if (q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w < kMinRotationLengthSqr) return false;
    // Only the position has a unit to convert. The engine-unit original is what transform_ keeps,
    // because Describe works in engine units.
    const QVRigidTransform kit(transform.pos * kEngineToPhysics, transform.rot);
    KitShapeRef shape = kit_CreateCompound({KitChildShape{child->GetKitShape(), {ToKit(kit.pos), ToKit(kit.rot)}}});
    if (!shape) return false;
    kitShape_ = std::move(shape);
    child_ = std::move(kept);
    transform_ = transform;
    // The sum over a single element is how the placement gets into the mass properties; the
    // child's own do not know about it.
    const MassElement element = ElementOf(*child, kit);
    massProperties_ = SumMassElements(&element, 1);
    return true;
}

void CPhysicsTransformShape::Describe(IPhysicsShapeVisitor& visitor, const QVRigidTransform& transform) const {
    // The caller's transform is the outer one and ours the inner, so nested transform shapes hand
    // their innermost child one combined placement.
    if (child_) child_->Describe(visitor, QVRigidTransform::Multiply(transform, transform_));
}

bool CPhysicsTransformShape::LoadFields(CLEFieldReader& reader, std::uint32_t depth) {
    Reset();
    // The child is read even after a bad transform, so the reader ends at
    // the next record; Init judges the transform.
    QVRigidTransform transform;
    transform.pos.x = reader.F32();
    transform.pos.y = reader.F32();
    transform.pos.z = reader.F32();
    transform.rot.x = reader.F32();
    transform.rot.y = reader.F32();
    transform.rot.z = reader.F32();
    transform.rot.w = reader.F32();
    if (reader.Failed()) return false;
    const PhysicsShapeRef child = CreateFromReader(reader, depth + 1);
    // The local reference ends with this call; Init has shared its own by then.
    return child && Init(child.Get(), transform);
}

// Clears the list first and stores the children only once the kit shape exists. One child without
// a kit shape refuses the whole list. An empty list is not refused here: it goes to the kit, whose
// answer decides.
bool CPhysicsListShape::Build(std::vector<PhysicsShapeRef> children) {
    ResetBase();
    children_.clear();
    std::vector<KitChildShape> kitChildren;
    std::vector<MassElement> elements;
    kitChildren.reserve(children.size());
    elements.reserve(children.size());
    for (const PhysicsShapeRef& child : children) {
        if (!HasKitShape(child.Get())) return false;
        // The empty placement leaves the child where it stands, in line with Describe, which gives
        // each child the list's transform unchanged.
        kitChildren.push_back({child->GetKitShape(), {}});
        elements.push_back(ElementOf(*child, {}));
    }
    KitShapeRef shape = kit_CreateCompound(kitChildren);
    if (!shape) return false;
    kitShape_ = std::move(shape);
    children_ = std::move(children);
    massProperties_ = SumMassElements(elements.data(), static_cast<std::uint32_t>(elements.size()));
    return true;
}

bool CPhysicsListShape::Init(CPhysicsShape* const* children, std::uint32_t count) {
    // A null array is refused only with a count above zero; null and zero go on as an empty list.
    if (count > 0 && !children) {
        ResetBase();
        children_.clear();
        return false;
    }
    std::vector<PhysicsShapeRef> kept;
    kept.reserve(count);
    // Null entries are not tested here, since Build refuses them.
    for (std::uint32_t i = 0; i < count; ++i) kept.push_back(PhysicsShapeRef::Share(children[i]));
    return Build(std::move(kept));
}

bool CPhysicsListShape::LoadFields(CLEFieldReader& reader, std::uint32_t depth) {
    ResetBase();
    children_.clear();
    const std::uint32_t count = reader.U32();
    if (reader.Failed()) return false;
    // Every child record is at least its 4-byte type.
    if (count > reader.Remaining() / 4) {
        reader.Fail();
        return false;
    }
    // Every child is read, so a refused one still leaves the reader at the
    // next record; one refused child refuses the list.
    std::vector<PhysicsShapeRef> children;
    bool allRead = true;
    for (std::uint32_t i = 0; i < count && !reader.Failed(); ++i) {
        PhysicsShapeRef child = CreateFromReader(reader, depth + 1);
        if (!child) {
            allRead = false;
            continue;
        }
        // After the first refusal the later children are read only to move the reader on, and are
        // dropped at once.
        if (allRead) children.push_back(std::move(child));
    }
    return allRead && !reader.Failed() && Build(std::move(children));
}

// A plain sum: space shared by overlapping children counts once for each of them, and an empty
// list gives 0.
float CPhysicsListShape::GetVolume() const {
    float total = 0.0f;
    for (const PhysicsShapeRef& child : children_) total += child->GetVolume();
    return total;
}

float CPhysicsListShape::GetMass() const {
    float total = 0.0f;
    for (const PhysicsShapeRef& child : children_) total += child->GetMass();
    return total;
}

void CPhysicsListShape::Describe(IPhysicsShapeVisitor& visitor, const QVRigidTransform& transform) const {
    for (const PhysicsShapeRef& child : children_) child->Describe(visitor, transform);
}

void CPhysicsBvShape::Reset() {
    ResetBase();
    bounding_.Reset();
    child_.Reset();
}

bool CPhysicsBvShape::Init(CPhysicsShape* bounding, CPhysicsShape* child) {
    PhysicsShapeRef keptBounding = PhysicsShapeRef::Share(bounding);
    PhysicsShapeRef keptChild = PhysicsShapeRef::Share(child);
    Reset();
    // Both shapes need a kit shape, although only the child's is used below.
    if (!HasKitShape(bounding) || !HasKitShape(child)) return false;
    kitShape_ = child->GetKitShape();
    massProperties_ = child->GetMassProperties();
    bounding_ = std::move(keptBounding);
    child_ = std::move(keptChild);
    return true;
}

// Init sets both references or neither, so an empty shape reports 0.
float CPhysicsBvShape::GetVolume() const {
    if (child_) return child_->GetVolume();
    return bounding_ ? bounding_->GetVolume() : 0.0f;
}

float CPhysicsBvShape::GetMass() const {
    if (child_) return child_->GetMass();
    return bounding_ ? bounding_->GetMass() : 0.0f;
}

void CPhysicsBvShape::Describe(IPhysicsShapeVisitor& visitor, const QVRigidTransform& transform) const {
    if (child_) child_->Describe(visitor, transform);
}

bool CPhysicsBvShape::LoadFields(CLEFieldReader& reader, std::uint32_t depth) {
    Reset();
    // Both records are read before either is judged.
    const PhysicsShapeRef bounding = CreateFromReader(reader, depth + 1);
    const PhysicsShapeRef child = CreateFromReader(reader, depth + 1);
    return bounding && child && Init(bounding.Get(), child.Get());
}

bool CPhysicsBvKitShape::Init(CPhysicsShape* shape, KitShapeRef kitChild) {
    PhysicsShapeRef kept = PhysicsShapeRef::Share(shape);
    ResetBase();
    shape_.Reset();
    kitChild_.reset();
    if (!HasKitShape(shape) || !kitChild) return false;
    // A phantom's part makes a sensing volume; any other kit child leaves
    // the body colliding with the bounding shape itself.
    KitShapeRef volume = kit_CreatePhantomVolume(shape->GetKitShape(), kitChild);
    // A null volume is a normal outcome here, unlike a null compound in the shapes above, which
    // makes their Init fail.
    kitShape_ = volume ? std::move(volume) : shape->GetKitShape();
    // Mass properties come from the bounding shape in both cases; the kit child adds none.
    massProperties_ = shape->GetMassProperties();
    shape_ = std::move(kept);
    kitChild_ = std::move(kitChild);
    return true;
}

void CPhysicsBvKitShape::Describe(IPhysicsShapeVisitor& visitor, const QVRigidTransform& transform) const {
    if (shape_) shape_->Describe(visitor, transform);
}
