/*
 * Copies the front of the object list, or all of it, into an array of weak references in two
 * passes, one to count and one to fill, so that a walk no longer depends on the list's links.
 */
#include "server/objects/object_snapshot.h"

#include <new>

#include "core/memory/mem.h"
#include "objects/base/object_ref.h"
#include "server/objects/server_obj_data.h"

CObjectSnapshot::CObjectSnapshot(const CountedRing<CServerObjData>& objects, SnapshotScope scope) {
    const auto ends = [scope](const CServerObjData& data) {
        return scope == SnapshotScope::kActiveObjects && (data.engineObject->internalFlags & kServerDeactivated);
    };
    std::uint32_t count = 0;
    for (const RingLink<CServerObjData>* link = objects.head.next; link != &objects.head && count < objects.count;
         link = link->next) {
        // Ending here is enough only while deactivated objects are kept behind the active ones.
        if (ends(*link->item)) break;
        ++count;
    }
    if (count == 0) return;
    refs_ = static_cast<CObjectRef*>(mem_Alloc(sizeof(CObjectRef) * std::size_t{count}));
    if (!refs_) return;
    for (const RingLink<CServerObjData>* link = objects.head.next; link != &objects.head && count_ < count;
         link = link->next) {
        // The memory is raw, so each reference is constructed in place. count_ rises with each
        // one, and the destructor destroys exactly those.
        CObjectRef* const ref = ::new (&refs_[count_++]) CObjectRef();
        ref->SetObject(link->item->engineObject);
    }
}

CObjectSnapshot::~CObjectSnapshot() {
    for (std::uint32_t i = 0; i < count_; ++i) refs_[i].~CObjectRef();
    mem_Free(refs_);
}

CQVObject* CObjectSnapshot::Get(std::uint32_t index) const { return index < count_ ? refs_[index].GetObject() : nullptr; }
