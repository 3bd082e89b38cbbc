// The server's object ids: 16-bit numbers handed to objects and sound
// trackers, kept as records on two lists (free and used) and indexed by an
// id table that says what each id names. Ids are never forgotten while the
// server runs: an id given back goes to the front of the free list, so the
// most recently freed id is handed out first.
//
// Every client keeps per-object send state indexed by id; when more ids
// exist than those arrays hold, allocation grows them all through the
// growth function first, and an id is handed out only when that succeeded.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/base/record_array.h"
#include "core/base/ring_link.h"
#include "objects/base/object_id_entry.h"
#include "qv_result.h"

class CQVObject;

inline constexpr std::uint16_t kAnyObjectId = 0xFFFF;
// The last id ever created; 0xFFFE and 0xFFFF are never handed out.
inline constexpr std::uint32_t kLastObjectId = 0xFFFD;
// A free id kept back for a specific request.
inline constexpr std::uint32_t kObjectIdReserved = 0x40000000;
// The per-client arrays start this large and grow to ids created + this margin.
inline constexpr std::uint32_t kInitialObjectStateCapacity = 200;
inline constexpr std::uint32_t kObjectStateGrowthMargin = 40;
inline constexpr std::uint32_t kIdRecordsPerBlock = 64;


struct ObjectIdRecord {
    RingLink<ObjectIdRecord> link{this};
    // The id, with kObjectIdReserved while it is kept back.
    std::uint32_t id = 0;

    std::uint16_t Id() const { return static_cast<std::uint16_t>(id & 0xFFFF); }
};

class CObjectIds {
public:
    // Grows every per-client array to `count` entries (new entries zero):
    // all of them or none; false when memory runs out.
    using GrowFn = bool (*)(void* context, std::uint32_t count);

    CObjectIds();
    ~CObjectIds() { Term(); }
    CObjectIds(const CObjectIds&) = delete;
    CObjectIds& operator=(const CObjectIds&) = delete;

    void SetGrowth(GrowFn grow, void* context) {
        grow_ = grow;
        growContext_ = context;
    }

    // A new free id at the front of the free list, with an empty table
    // entry. QV_ERROR (reported) once kLastObjectId was created;
    // QV_OUTOFMEMORY when no record or entry can be had.
    QVResult CreateNewID(ObjectIdRecord** out);
    // kAnyObjectId: the first free id that is not kept back, else a new one.
    // A specific id: new ids are created up to it (those between stay free),
    // then it is taken from the free list; QV_ERROR (reported) when it is in
    // use or cannot exist, or creating fails. QV_OUTOFMEMORY when the
    // per-client arrays cannot grow, with the id left free.
    QVResult AllocateID(ObjectIdRecord** out, std::uint16_t requested);
    // Gives the record back to the front of the free list and empties its
    // table entry.
    void FreeID(ObjectIdRecord* record);
    // Keeps a free id back from the kAnyObjectId allocations; false when the
    // id is not free.
    bool ReserveID(std::uint16_t id);

    void SetEntry(std::uint16_t id, ObjectIdKind kind, void* item);
    // The entry of an id inside the table, else null.
    const ObjectIdEntry* FindEntry(std::uint16_t id) const;
    // The object of an id whose entry names one, else null.
    CQVObject* FindObject(std::uint16_t id) const;

    // Every record back to its pool and the table freed; ids start from 0
    // again. Records still in use are lost to the lists, so the objects
    // holding them go first.
    void Term();

    std::uint32_t GetIdsCreated() const { return idsCreated_; }
    std::uint32_t GetStateCapacity() const { return stateCapacity_; }
    std::uint32_t GetFreeCount() const { return free_.count; }
    std::uint32_t GetUsedCount() const { return used_.count; }
    // The free ids from the front of the list.
    const CountedRing<ObjectIdRecord>& FreeList() const { return free_; }

private:
    ObjectIdRecord* FindFree(std::uint16_t id) const;
    QVResult Take(ObjectIdRecord* record, ObjectIdRecord** out);

    CountedRing<ObjectIdRecord> free_;
    CountedRing<ObjectIdRecord> used_;
    CRecordArray<ObjectIdEntry> table_;
    std::uint32_t idsCreated_ = 0;
    std::uint32_t stateCapacity_ = kInitialObjectStateCapacity;
    GrowFn grow_ = nullptr;
    void* growContext_ = nullptr;
};
