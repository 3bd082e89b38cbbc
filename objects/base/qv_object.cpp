/*
 * Applies changes of transform, flags and size to an object while keeping its box, its world tree
 * link and its owner in step. The position setters store the value, rebuild the box, relink in the
 * tree and then report change bits to the owner. Without an owner the values are still stored, but
 * nobody is told. Weak references and the standing-on graph are linked lists running through the
 * objects themselves, so the destructor must take the object out of both before its memory goes.
 */
#include "objects/base/qv_object.h"

#include <cmath>

#include "core/timers/timer_node.h"
#include "objects/base/client_obj_data.h"
#include "objects/base/object_mgr.h"
#include "objects/base/object_ref.h"

CQVObject::CQVObject(ObjectType objectType) : type(objectType) { worldTreeLink.object = this; }

CQVObject::~CQVObject() {
    RemoveFromWorldTree();
    if (owner) {
        // Attachment records belong to the manager, so they go back while the owner can still be
        // asked for it.
        if (ObjectMgr* const mgr = owner->GetObjectMgr()) mgr->RemoveAllAttachments(*this);
    }
    // Nothing may keep pointing at the memory that goes back to the bank:
    // the sides break the references first, and whatever is left is cut
    // without a notice; the standing-on graph lets go of this object too.
    ClearStandingOn();
    DetachStandingObjects();
    while (!references.IsEmpty()) {
        ObjectRefLink* const last = references.prev;
        last->Unlink();
        last->ref->object_ = nullptr;
    }
    if (timer) {
        timer->Release();
        timer = nullptr;
    }
}

void CQVObject::Init(IObjectOwner* newOwner, const ObjectCreateInfo& info) {
    owner = newOwner;
    flags = info.flags;
    flags2 = info.flags2;
    pos = info.pos;
    rotation = info.rotation;
    scale = info.scale;
}

bool CQVObject::GetVisBounds(ObjectVisBounds& out) const {
    out.values[0] = boxMin.x;
    out.values[1] = boxMin.y;
    out.values[2] = boxMin.z;
    out.values[3] = boxMax.x;
    out.values[4] = boxMax.y;
    out.values[5] = boxMax.z;
    return true;
}

bool CQVObject::LinkToWorldTreeNode(IObjectWorldTree* tree) {
    (void)tree;
    return false;
}

// Must follow a change of pos or dims, since both corners derive from them. Dims are half extents:
// pos.x 10 with dims.x 3 spans 7 to 13.
void CQVObject::UpdateBox() {
    boxMin = pos - dims;
    boxMax = pos + dims;
}

void CQVObject::RelinkIfLinked() {
    if (!IsLinked() || !owner) return;
    if (IObjectWorldTree* const tree = owner->GetWorldTree()) tree->InsertObject(*this);
}

void CQVObject::Notify(std::uint32_t changeBits) {
    if (owner) owner->OnObjectChanged(*this, changeBits);
}

void CQVObject::SetPos(const QVVector& newPos) {
    pos = newPos;
    // The box comes first: the tree picks the node from it, and the owner is told of bounds that
    // already hold.
    UpdateBox();
    if (owner) owner->OnBoundsChanged(*this);
    RelinkIfLinked();
    Notify(kChangePosition);
}

void CQVObject::SetRotation(const QVRotation& newRotation) {
    rotation = newRotation;
    Notify(kChangeRotation);
}

void CQVObject::SetRotationNoNotify(const QVRotation& newRotation) { rotation = newRotation; }

void CQVObject::SetScale(float newScale) {
    scale = newScale;
    Notify(kChangeScale);
}

void CQVObject::SetPosRot(const QVRigidTransform& transform) {
    pos = transform.pos;
    rotation = transform.rot;
    UpdateBox();
    if (owner) owner->OnBoundsChanged(*this);
    RelinkIfLinked();
    Notify(kChangePosRot);
}

void CQVObject::SetFlags(std::uint32_t newFlags) {
    const bool wasLinked = IsLinked();
    const std::uint32_t oldFlags = flags;
    flags = newFlags;
    // The new flags are stored already, so an owner that reads them during the report sees the new
    // state.
    if ((oldFlags ^ newFlags) & kFlagsReported) Notify(kChangeFlags);
    // Compares the outcome of the tree bits, not the bits themselves: going from 0x20 to 0x220
    // adds just 0x200, yet takes the object out of the tree.
    if (wasLinked != IsLinked()) {
        if (wasLinked) {
            RemoveFromWorldTree();
        } else if (owner) {
            if (IObjectWorldTree* const tree = owner->GetWorldTree()) tree->InsertObject(*this);
        }
    }
    if (((oldFlags ^ newFlags) & kFlagSolid) && !(newFlags & kFlagSolid)) ClearStandingOn();
}

void CQVObject::SetFlags2(std::uint16_t newFlags2) {
    if (newFlags2 == flags2) return;
    const std::uint16_t oldFlags2 = flags2;
    flags2 = newFlags2;
    if (((oldFlags2 ^ newFlags2) & kFlags2Listed) && owner) owner->OnFlags2Changed(*this);
    Notify(kChangeFlags);
}

void CQVObject::SetUserFlags(std::uint32_t newUserFlags) {
    if (newUserFlags == userFlags) return;
    userFlags = newUserFlags;
    Notify(kChangeFlags);
}

void CQVObject::SetDimsNoNotify(const QVVector& newDims) {
    dims = newDims;
    UpdateBox();
    // The half diagonal plus a margin of 0.1: dims (3, 4, 12) give 13.1.
    radius = std::sqrt(dims.x * dims.x + dims.y * dims.y + dims.z * dims.z) + 0.1f;
}

void CQVObject::SetDims(const QVVector& newDims) {
    SetDimsNoNotify(newDims);
    RelinkIfLinked();
    Notify(kChangeDims);
}

bool CQVObject::IsPhysicsDriven() const {
    if (type != OBJTYPE_WORLDMODEL && type != OBJTYPE_MODEL) return false;
    if (internalFlags & kInternalNoPhysics) return false;
    // Each side answers to its own bit: a client object with only 0x0040 set is not physics driven
    // by this test.
    return IsServerObject() ? (flags2 & kFlags2ServerPhysics) != 0 : (flags2 & kFlags2ClientPhysics) != 0;
}

void CQVObject::ClearStandingOn() {
    if (standingOn) {
        standingOnLink.Unlink();
        standingOn = nullptr;
    }
    // Set even when the object stood on nothing, so SetStandingOn, which starts here, marks a
    // pending move too.
    internalFlags |= kInternalMovePending;
    touchedData = nullptr;
}

void CQVObject::SetStandingOn(CQVObject* object, const void* touched) {
    ClearStandingOn();
    if (object) {
        object->standingOnList.InsertAfter(standingOnLink);
        standingOn = object;
    }
    touchedData = touched;
}

// Clearing the first entry unlinks it from this list, which is what makes the loop advance and
// end.
void CQVObject::DetachStandingObjects() {
    while (!standingOnList.IsEmpty()) standingOnList.next->object->ClearStandingOn();
}

void CQVObject::RemoveFromWorldTree() {
    if (worldTreeLink.IsLinked()) worldTreeLink.Unlink();
}

void CQVObject::NotifyRefsRemoved() {
    while (!references.IsEmpty()) {
        ObjectRefLink* const last = references.prev;
        // Unlinked before any call-back runs, and the list is read afresh each turn, so a
        // call-back may drop other references.
        last->Unlink();
        CObjectRef& ref = *last->ref;
        // Object and receiver are read before OnRefBroken, so the notice carries the old target
        // whatever that call resets.
        CQVObject* const object = ref.object_;
        IObjectRefReceiver* const receiver = ref.GetReceiver();
        ref.OnRefBroken();
        if (receiver) receiver->OnObjectRemoved(ref, object);
    }
}

namespace {

CClientObjData* ClientRecordOf(const CQVObject& object) {
    // Server data decides the side: an object that has it gets no client record here, even if
    // clientData is set.
    if (object.IsServerObject()) return nullptr;
    return static_cast<CClientObjData*>(object.clientData);
}

}  // namespace

std::uint32_t GetFlagWord(const CQVObject& object, std::uint32_t flagType) {
    switch (flagType) {
    case kFlagWordFlags: return object.flags;
    case kFlagWordFlags2: return object.flags2;
    case kFlagWordUser: return object.userFlags;
    case kFlagWordClient: {
        const CClientObjData* const record = ClientRecordOf(object);
        return record ? record->clientFlags : 0;
    }
    default: return 0;
    }
}

void SetFlagWord(CQVObject& object, std::uint32_t flagType, std::uint32_t value) {
    switch (flagType) {
    case kFlagWordFlags: object.SetFlags(value); break;
    // Cut to the 16 bits of the field: 0x10102 is stored as 0x0102.
    case kFlagWordFlags2: object.SetFlags2(static_cast<std::uint16_t>(value)); break;
    case kFlagWordUser: object.SetUserFlags(value); break;
    case kFlagWordClient:
        if (CClientObjData* const record = ClientRecordOf(object)) record->clientFlags = static_cast<std::uint16_t>(value);
        break;
    default: break;
    }
}
