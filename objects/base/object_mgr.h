// The object manager of one side: a bank per object type, the live objects
// of each type in creation order, and the attachment records.
#pragma once

#include <cstdint>
#include <new>
#include <optional>

#include "core/memory/mem.h"
#include "core/memory/owned.h"
#include "objects/base/object_links.h"
#include "objects/base/object_types.h"
#include "qv_math_transform.h"
#include "qv_memory.h"
#include "qv_object_create_info.h"
#include "qv_result.h"

class CQVObject;
class IObjectOwner;
struct HashTable;

// One attachment of a child object to a parent.
struct CAttachment {
    QVRigidTransform offset;
    std::uint16_t childId = kNoObjectId;
    std::uint16_t parentId = kNoObjectId;
    std::uint32_t nodeId = 0;
    CAttachment* next = nullptr;
};

// How a type's bank builds its objects. Classes that live above this
// library register theirs before the managers are made; a type without one
// builds a plain CQVObject.
using ObjectConstructor = CQVObject* (*)(void* block);
// A manager keeps the classes it made its banks for: registering later
// changes only the managers made after.
void om_RegisterObjectClass(ObjectType type, std::uint32_t size, ObjectConstructor construct);
// The same for a class built by its default constructor, checked at compile
// time to fit the bank's elements.
template <class T>
void om_RegisterObjectClassOf(ObjectType type) {
    static_assert(mem_FitsPool<T>, "the bank's elements would be under-aligned for this class");
    om_RegisterObjectClass(type, sizeof(T), [](void* block) -> CQVObject* { return ::new (block) T(); });
}
// The record size of the animation trackers the tracker bank hands out
// (0: no bank).
void om_RegisterTrackerSize(std::uint32_t size);

inline constexpr std::uint32_t kObjectsPerBlock[kObjectTypeCount] = {64, 32, 64, 64, 2, 16, 64};
inline constexpr std::uint32_t kAttachmentsPerBlock = 16;
inline constexpr std::uint32_t kTrackersPerBlock = 16;

class ObjectMgr {
public:
    ObjectMgr();
    ~ObjectMgr();
    ObjectMgr(const ObjectMgr&) = delete;
    ObjectMgr& operator=(const ObjectMgr&) = delete;

    // Makes the banks again after a Term; 0.
    QVResult Init();
    // Destroys every object still alive, then releases the banks.
    void Term();

    // 0, or 1 when the parent has no attachment to that child.
    QVResult RemoveAttachment(CQVObject& parent, std::uint16_t childId);
    void RemoveAllAttachments(CQVObject& object);
    void ResetSaveIndices();
    void ShowObjectMem() const;

    // Whether the pointer is an object this manager made and has not
    // destroyed: handles from outside are checked against it.
    bool IsLive(const CQVObject* object) const;
    // The same for attachment records: one removed went back to its bank.
    bool IsLiveAttachment(const CAttachment* record) const;

    // The live object with that id; null for none or for 0xFFFF.
    CQVObject* FindObjectById(std::uint16_t id) const;
    // Whether the target object can be reached through attachments from the
    // object with that id (the target itself needs no id). Each object is
    // visited once, so a chain costs time in its length and the number of
    // objects. Empty when the walk's table of 65,536 entries, made on the
    // first walk that goes past one object, cannot be had.
    std::optional<bool> AttachmentsReach(std::uint16_t childId, const CQVObject& target);

    // Heads of the type lists (ObjectListLink::object of each entry).
    ObjectListLink typeLists[kObjectTypeCount];
    IQVMemoryPool* trackerBank = nullptr;
    IQVMemoryPool* objectBanks[kObjectTypeCount] = {};
    IQVMemoryPool* attachmentBank = nullptr;

    // The constructor and element size each bank was made for.
    ObjectConstructor constructors[kObjectTypeCount] = {};

private:
    struct IdScratch;
    friend QVResult om_CreateObject(ObjectMgr&, IObjectOwner*, const ObjectCreateInfo&, CQVObject**);
    friend QVResult om_DestroyObject(ObjectMgr&, CQVObject*);
    friend QVResult om_CreateAttachment(ObjectMgr&, CQVObject*, std::uint16_t, std::uint32_t, const QVRigidTransform&,
                                        CAttachment**);

    void CreateBanks();
    void ReleaseBanks();

    QVOwned<IdScratch> idScratch_;
    // Keyed by the object's address; made with the first object.
    HashTable* live_ = nullptr;
    // Keyed by the record's address; made with the first attachment.
    HashTable* liveAttachments_ = nullptr;

    void GiveAttachmentBack(CAttachment* record);
};

QVResult om_CreateObject(ObjectMgr& mgr, IObjectOwner* owner, const ObjectCreateInfo& info, CQVObject** out);
QVResult om_DestroyObject(ObjectMgr& mgr, CQVObject* object);
// 0 and the record, or 1: a null parent, the parent itself as child, an
// attachment that would close a cycle, or no record to be had.
QVResult om_CreateAttachment(ObjectMgr& mgr, CQVObject* parent, std::uint16_t childId, std::uint32_t nodeId,
                             const QVRigidTransform& offset, CAttachment** out);
