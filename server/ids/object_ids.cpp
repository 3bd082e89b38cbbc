/*
 * Creates, hands out and takes back ids by moving records between a free and a used ring, with a
 * table whose index is the id. AllocateID picks or creates a free record, and Take does the actual
 * handing out, growing the per-client arrays first when needed. FreeID reverses this, and the
 * record is kept for reuse until Term.
 */
#include "server/ids/object_ids.h"

#include "core/errors/error_report.h"
#include "core/memory/object_pool.h"

namespace {

// Shared by every server of the process: records outlive no server, but the
// pool outlives them all.
CObjectPool<ObjectIdRecord>& IdRecordPool() {
    static CObjectPool<ObjectIdRecord> pool(kIdRecordsPerBlock);
    return pool;
}

constexpr std::uint32_t kTableGrowth = 64;

}  // namespace

CObjectIds::CObjectIds() : table_(kTableGrowth) {}

QVResult CObjectIds::CreateNewID(ObjectIdRecord** out) {
    if (out) *out = nullptr;
    // idsCreated_ is also the next id, so 0xFFFD can still be created and the call after it fails.
    if (idsCreated_ > kLastObjectId) return sys_ReportError(kReportFailure, QV_ERROR, "sm_CreateNewID", " ");
    ObjectIdRecord* const record = IdRecordPool().Make();
    if (!record) return sys_ReportError(kReportFailure, QV_OUTOFMEMORY, "sm_CreateNewID", " ");
    // The entry's index must equal the new id, so a record without an entry is destroyed and
    // idsCreated_ stays put.
    if (!table_.Append(ObjectIdEntry{})) {
        IdRecordPool().Destroy(record);
        return sys_ReportError(kReportFailure, QV_OUTOFMEMORY, "sm_CreateNewID", " ");
    }
    record->id = idsCreated_++;
    free_.PushFront(record->link);
    if (out) *out = record;
    return QV_OK;
}

QVResult CObjectIds::AllocateID(ObjectIdRecord** out, std::uint16_t requested) {
    *out = nullptr;
    if (requested == kAnyObjectId) {
        // Kept-back ids are passed over here; a specific request can still have them.
        for (RingLink<ObjectIdRecord>* link = free_.head.next; link != &free_.head; link = link->next) {
            if ((link->item->id & kObjectIdReserved) == 0) return Take(link->item, out);
        }
        ObjectIdRecord* created = nullptr;
        const QVResult result = CreateNewID(&created);
        return result == QV_OK ? Take(created, out) : result;
    }
    // No such id can ever exist: refuse it before making any.
    if (requested > kLastObjectId) return sys_ReportError(kReportFailure, QV_ERROR, "sm_AllocateID", " ");
    // With 5 ids created and 8 requested, this makes 5, 6, 7 and 8, leaving 8 at the front of the
    // free list.
    while (idsCreated_ <= requested) {
        const QVResult result = CreateNewID(nullptr);
        if (result != QV_OK) return result;
    }
    // The search compares Id(), which masks out the reserved bit, so a kept-back id is found too.
    ObjectIdRecord* const record = FindFree(requested);
    if (!record) return sys_ReportError(kReportFailure, QV_ERROR, "sm_AllocateID", " ");
    return Take(record, out);
}

QVResult CObjectIds::Take(ObjectIdRecord* record, ObjectIdRecord** out) {
    // Capacity is compared with the ids created, not the id taken: at 201 created and 200 held,
    // the arrays grow to 241.
    if (idsCreated_ > stateCapacity_) {
        const std::uint32_t grown = idsCreated_ + kObjectStateGrowthMargin;
        // The id stays free when the clients cannot follow: indexing their
        // arrays by it would run past their end.
        if (grow_ && !grow_(growContext_, grown)) {
            return sys_ReportError(kReportFailure, QV_OUTOFMEMORY, "sm_AllocateID", " ");
        }
        // Set only after growing succeeded, so a failed attempt is repeated at the next
        // allocation.
        stateCapacity_ = grown;
    }
    record->id &= ~kObjectIdReserved;
    free_.Remove(record->link);
    used_.PushFront(record->link);
    *out = record;
    return QV_OK;
}

ObjectIdRecord* CObjectIds::FindFree(std::uint16_t id) const {
    for (RingLink<ObjectIdRecord>* link = free_.head.next; link != &free_.head; link = link->next) {
        if (link->item->Id() == id) return link->item;
    }
    return nullptr;
}

void CObjectIds::FreeID(ObjectIdRecord* record) {
    if (!record) return;
    // Emptied before the id becomes free, so lookups no longer reach the old item.
    SetEntry(record->Id(), kObjectIdEmpty, nullptr);
    used_.Remove(record->link);
    free_.PushFront(record->link);
}

bool CObjectIds::ReserveID(std::uint16_t id) {
    ObjectIdRecord* const record = FindFree(id);
    if (!record) return false;
    record->id |= kObjectIdReserved;
    return true;
}

void CObjectIds::SetEntry(std::uint16_t id, ObjectIdKind kind, void* item) {
    // An id that was never created has no entry and is ignored.
    if (id >= table_.Count()) return;
    table_[id] = ObjectIdEntry{kind, item};
}

const ObjectIdEntry* CObjectIds::FindEntry(std::uint16_t id) const {
    return id < table_.Count() ? &table_[id] : nullptr;
}

CQVObject* CObjectIds::FindObject(std::uint16_t id) const {
    const ObjectIdEntry* const entry = FindEntry(id);
    return entry && entry->kind == kObjectIdObject ? static_cast<CQVObject*>(entry->item) : nullptr;
}

void CObjectIds::Term() {
    // Both rings are drained before the counters restart, while the growth function stays set for
    // later use.
    for (CountedRing<ObjectIdRecord>* list : {&free_, &used_}) {
        while (!list->IsEmpty()) {
            ObjectIdRecord* const record = list->First();
            list->Remove(record->link);
            IdRecordPool().Destroy(record);
        }
    }
    table_.Free();
    idsCreated_ = 0;
    stateCapacity_ = kInitialObjectStateCapacity;
}
