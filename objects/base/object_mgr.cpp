/*
 * Builds and destroys game objects and their attachment records in memory pools. Creating an
 * object takes a block from its type's bank, constructs and initialises it there, then enters it
 * in the type's list and in the set of live pointers; destroying it undoes this. Attachments have
 * a bank and a live set of their own, and are linked from their parent object. Classes must be
 * registered before a manager creates its banks, since it sizes them and copies the constructors
 * at that moment.
 */
#include "objects/base/object_mgr.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "core/base/hash_table.h"
#include "core/errors/error_report.h"
#include "core/memory/mem.h"
#include "core/memory/owned.h"
#include "objects/base/qv_object.h"
#include "objects/instances/model_instance.h"

namespace {

constexpr std::uint32_t kLiveObjectBuckets = 257;

struct ObjectClass {
    std::uint32_t size = 0;
    ObjectConstructor construct = nullptr;
};

// Shared by all managers and indexed by object type. An entry without a constructor means the
// plain class is built.
ObjectClass g_classes[kObjectTypeCount];
std::uint32_t g_trackerSize = 0;

// The model bank builds model instances unless a class was registered for it.
CQVObject* ConstructPlainObject(void* block, ObjectType type) {
    if (type == OBJTYPE_MODEL) return ::new (block) CModelInstance();
    return ::new (block) CQVObject(type);
}

static_assert(mem_FitsPool<CModelInstance> && mem_FitsPool<CQVObject>, "a bank's elements would be under-aligned");

// Must name the same class that ConstructPlainObject builds for the type, because the bank's
// blocks get this size.
std::uint32_t PlainObjectSize(std::uint32_t type) {
    return static_cast<std::uint32_t>(type == OBJTYPE_MODEL ? sizeof(CModelInstance) : sizeof(CQVObject));
}

// The create record's name as a detail text, terminated whatever the record holds.
struct DetailText {
    explicit DetailText(const char (&name)[kObjectCreateNameChars]) {
        std::memcpy(text, name, sizeof(text) - 1);
        text[sizeof(text) - 1] = '\0';
    }
    char text[kObjectCreateNameChars];
};

}  // namespace

// The size must cover the object the constructor places in the block. A later registration of the
// same type replaces the earlier one, but banks that already exist keep the old pair.
void om_RegisterObjectClass(ObjectType type, std::uint32_t size, ObjectConstructor construct) {
    if (type >= kObjectTypeCount) return;
    g_classes[type] = ObjectClass{size, construct};
}

void om_RegisterTrackerSize(std::uint32_t size) { g_trackerSize = size; }

ObjectMgr::ObjectMgr() { CreateBanks(); }

ObjectMgr::~ObjectMgr() { Term(); }

// Size and constructor are taken from the same entry, and the manager keeps its own copy of the
// constructor. A class registered later therefore cannot be built in blocks sized for an earlier
// one.
void ObjectMgr::CreateBanks() {
    if (g_trackerSize) trackerBank = mem_CreatePool(g_trackerSize, kTrackersPerBlock);
    for (std::uint32_t type = 0; type < kObjectTypeCount; ++type) {
        const ObjectClass& cls = g_classes[type];
        const std::uint32_t size = cls.construct ? cls.size : PlainObjectSize(type);
        // The bank's elements must hold the class this manager will build.
        constructors[type] = cls.construct;
        objectBanks[type] = mem_CreatePool(size, kObjectsPerBlock[type]);
    }
    attachmentBank = mem_CreatePoolFor<CAttachment>(kAttachmentsPerBlock);
}

void ObjectMgr::ReleaseBanks() {
    auto release = [](IQVMemoryPool*& pool) {
        if (pool) pool->Release();
        // Cleared so that Init can tell the banks are gone and the code that gives blocks back can
        // skip them.
        pool = nullptr;
    };
    release(trackerBank);
    for (IQVMemoryPool*& bank : objectBanks) release(bank);
    release(attachmentBank);
}

// The constructor has already made the banks, so this creates them again only after Term.
QVResult ObjectMgr::Init() {
    if (!attachmentBank && !objectBanks[0]) CreateBanks();
    return QV_OK;
}

// Objects go first, while the banks that take their blocks and the live set that lists them still
// exist. The inner loop ends because om_DestroyObject unlinks the object at the head of the list.
void ObjectMgr::Term() {
    for (ObjectListLink& list : typeLists) {
        while (!list.IsEmpty()) om_DestroyObject(*this, list.next->object);
    }
    ReleaseBanks();
    ht_Destroy(live_);
    live_ = nullptr;
    ht_Destroy(liveAttachments_);
    liveAttachments_ = nullptr;
}

// Looks up the pointer's own bytes and never follows it, so it can be asked about an object that
// is already destroyed.
bool ObjectMgr::IsLive(const CQVObject* object) const {
    if (!object || !live_) return false;
    return ht_Find(live_, &object, sizeof(object)) != nullptr;
}

// Walks the lists type by type. If two objects share an id, the lower type wins, and within a type
// the one created first, since new objects are added at the end.
CQVObject* ObjectMgr::FindObjectById(std::uint16_t id) const {
    if (id == kNoObjectId) return nullptr;
    for (const ObjectListLink& list : typeLists) {
        for (const ObjectListLink* link = list.next; link != &list; link = link->next) {
            if (link->object->objectId == id) return link->object;
        }
    }
    return nullptr;
}

QVResult ObjectMgr::RemoveAttachment(CQVObject& parent, std::uint16_t childId) {
    // The slot points at whichever pointer leads to the record, so the first record and a later
    // one are unlinked the same way. Only one record is removed; if a child is attached twice, it
    // is the newer one.
    for (CAttachment** slot = &parent.attachments; *slot; slot = &(*slot)->next) {
        CAttachment* const record = *slot;
        if (record->childId != childId) continue;
        *slot = record->next;
        GiveAttachmentBack(record);
        return QV_OK;
    }
    return sys_ReportError(kReportFailure, QV_ERROR, "IQVServer::RemoveAttachment", " ");
}

void ObjectMgr::RemoveAllAttachments(CQVObject& object) {
    while (CAttachment* const record = object.attachments) {
        // Unlink before giving back: the record, with its next pointer, is destroyed in that call.
        object.attachments = record->next;
        GiveAttachmentBack(record);
    }
}

// The caller must have unlinked the record from its parent. It leaves the live set before its
// block returns to the bank, where the next attachment may reuse the address.
void ObjectMgr::GiveAttachmentBack(CAttachment* record) {
    if (liveAttachments_) {
        const CAttachment* const key = record;
        ht_Remove(liveAttachments_, ht_Find(liveAttachments_, &key, sizeof(key)));
    }
    if (attachmentBank) {
        record->~CAttachment();
        attachmentBank->Give(record);
    }
}

bool ObjectMgr::IsLiveAttachment(const CAttachment* record) const {
    if (!record || !liveAttachments_) return false;
    return ht_Find(liveAttachments_, &record, sizeof(record)) != nullptr;
}

void ObjectMgr::ResetSaveIndices() {
    for (ObjectListLink& list : typeLists) {
        for (ObjectListLink* link = list.next; link != &list; link = link->next) link->object->saveIndex = kNoSaveIndex;
    }
}

void ObjectMgr::ShowObjectMem() const {
    sys_DebugPrint("Type         | Count  |  Size  |   Memory ");
    sys_DebugPrint("-------------+--------+--------+----------");
    // The banks keep no counts, so every row shows zeros.
    for (std::uint32_t type = 0; type < kObjectTypeCount; ++type) {
        sys_DebugPrint("%-13s|%7d |%7d |%9d", obj_GetTypeName(type), 0, 0, 0);
    }
}

QVResult om_CreateObject(ObjectMgr& mgr, IObjectOwner* owner, const ObjectCreateInfo& info, CQVObject** out) {
    if (!out) return sys_ReportError(kReportArgument, QV_INVALIDPARAMS, "om_CreateObject", " ");
    *out = nullptr;
    // The type comes from the create record as a plain number, so it is checked before it indexes
    // the banks, constructors and lists.
    if (info.objectType >= kObjectTypeCount) {
        return sys_ReportError(kReportFailure, QV_INVALIDPARAMS, "om_CreateObject", DetailText(info.fileName).text);
    }
    const auto type = static_cast<ObjectType>(info.objectType);
    IQVMemoryPool* const bank = mgr.objectBanks[type];
    void* const block = bank ? bank->Take() : nullptr;
    if (!block) {
        return sys_ReportError(kReportFailure, QV_OUTOFMEMORY, "ObjectMgr::CreateObject", DetailText(info.fileName).text);
    }
    // Uses the manager's own copy rather than the global table, as the block was sized for that
    // class.
    const ObjectConstructor construct = mgr.constructors[type];
    CQVObject* const object = construct ? construct(block) : ConstructPlainObject(block, type);
    object->Init(owner, info);
    // Init has run by now, so a search through the lists never meets an object that is still
    // uninitialised. Adding at the end keeps creation order within the type.
    mgr.typeLists[type].InsertBefore(object->typeListLink);
    if (!mgr.live_) mgr.live_ = ht_Create(kLiveObjectBuckets, kHashKeyBytes);
    const CQVObject* const key = object;
    if (mgr.live_) ht_Add(mgr.live_, &key, sizeof(key));
    *out = object;
    return QV_OK;
}

QVResult om_DestroyObject(ObjectMgr& mgr, CQVObject* object) {
    if (!object) return QV_OK;
    if (mgr.live_) {
        const CQVObject* const key = object;
        ht_Remove(mgr.live_, ht_Find(mgr.live_, &key, sizeof(key)));
    }
    object->typeListLink.Unlink();
    // Read before the destructor runs, since the field may not be used afterwards and the type
    // selects the bank.
    const std::uint8_t type = object->type;
    object->~CQVObject();
    if (type < kObjectTypeCount && mgr.objectBanks[type]) mgr.objectBanks[type]->Give(object);
    return QV_OK;
}

// Objects by id for the attachment walk. Every walk fills it anew under a
// stamp of its own, so nothing needs clearing between walks: an entry is
// filled in this walk when its stamp is the walk's, visited when it is one
// more.
struct ObjectMgr::IdScratch {
    static constexpr std::uint32_t kIds = 0x10000;
    CQVObject* objects[kIds] = {};
    std::uint32_t stamps[kIds] = {};
    std::uint32_t walk = 0;

    void Fill(const ObjectMgr& mgr) {
        // Restarts well before the stamps wrap. They must be cleared with it, or large stamps from
        // old walks would pass for filled entries against a small walk number.
        if (walk >= UINT32_MAX - 3) {
            std::fill(std::begin(stamps), std::end(stamps), 0u);
            walk = 0;
        }
        // Steps by two because each walk uses two values: walk 4 stamps entries 4 when filled and
        // 5 when visited, and both are stale to walk 6.
        walk += 2;
        // The first object of an id in type-list order, as FindObjectById.
        for (const ObjectListLink& list : mgr.typeLists) {
            for (const ObjectListLink* link = list.next; link != &list; link = link->next) {
                const std::uint16_t id = link->object->objectId;
                if (id == kNoObjectId || stamps[id] >= walk) continue;
                objects[id] = link->object;
                stamps[id] = walk;
            }
        }
    }
    CQVObject* Find(std::uint16_t id) const { return stamps[id] >= walk ? objects[id] : nullptr; }
    // True the first time an id is visited.
    bool Visit(std::uint16_t id) {
        if (stamps[id] != walk) return false;
        stamps[id] = walk + 1;
        return true;
    }
};

// Tells whether the target hangs anywhere below the child. With A holding B and B holding C,
// attaching A to C asks about child A and target C, and the walk A, B, C answers true. The child
// itself is not compared once it has attachments, so the caller must rule that case out first. No
// value means the scratch tables could not be allocated.
std::optional<bool> ObjectMgr::AttachmentsReach(std::uint16_t childId, const CQVObject& target) {
    const CQVObject* const child = FindObjectById(childId);
    if (!child || !child->attachments) return child == &target;
    // Made at the first walk that needs it and kept, as it has an entry for each of the 65536 ids.
    if (!idScratch_) idScratch_ = qv_MakeOwned<IdScratch>();
    if (!idScratch_) return std::nullopt;
    IdScratch& scratch = *idScratch_;
    scratch.Fill(*this);
    // The start counts as visited, so a path that leads back to it does not queue it again.
    scratch.Visit(childId);
    std::vector<const CQVObject*> pending{child};
    while (!pending.empty()) {
        const CQVObject* const object = pending.back();
        pending.pop_back();
        for (const CAttachment* record = object->attachments; record; record = record->next) {
            const CQVObject* const next = scratch.Find(record->childId);
            // An attachment may name an id that no object has at present; nothing can hang below
            // it.
            if (!next) continue;
            if (next == &target) return true;
            if (scratch.Visit(record->childId)) pending.push_back(next);
        }
    }
    return false;
}

// Refuses an object as its own child and anything that would close a cycle. A child id that names
// no object yet is accepted. *out is written only on success.
QVResult om_CreateAttachment(ObjectMgr& mgr, CQVObject* parent, std::uint16_t childId, std::uint32_t nodeId,
                             const QVRigidTransform& offset, CAttachment** out) {
    if (!parent || childId == parent->objectId || !mgr.attachmentBank) return QV_ERROR;
    // A cycle would make the sides reposition attachments without end; a
    // walk that cannot be made refuses too.
    if (mgr.AttachmentsReach(childId, *parent).value_or(true)) return QV_ERROR;
    if (!mgr.liveAttachments_) mgr.liveAttachments_ = ht_Create(kLiveObjectBuckets, kHashKeyBytes);
    if (!mgr.liveAttachments_) return QV_ERROR;
    void* const block = mgr.attachmentBank->Take();
    if (!block) return QV_ERROR;
    // Handles the game passes are checked against this set.
    const CAttachment* const key = static_cast<CAttachment*>(block);
    if (!ht_Add(mgr.liveAttachments_, &key, sizeof(key))) {
        mgr.attachmentBank->Give(block);
        return QV_ERROR;
    }
    // Constructed only after the last step that can fail, so the failure path above can return the
    // bare block without running a destructor.
    CAttachment* const record = ::new (block) CAttachment;
    record->offset = offset;
    record->childId = childId;
    record->parentId = parent->objectId;
    record->nodeId = nodeId;
    // The new record goes to the front of the parent's list, so the list runs from newest to
    // oldest.
    record->next = parent->attachments;
    parent->attachments = record;
    if (out) *out = record;
    return QV_OK;
}
