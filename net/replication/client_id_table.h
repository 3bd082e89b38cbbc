// The client's map from replication ids to the items the server told it
// about, filled from the three lists of STC_UPDATE. The items themselves are
// made, changed and removed by the client manager through a callback table,
// which reads each item's record from the message.
#pragma once

#include <cstdint>
#include <vector>

#include "net/replication/replication_kinds.h"

class CClientShell;
class CPacketReader;
class CPacketWriter;

struct ClientReplicationCallbacks {
    void* context = nullptr;
    // Reads the creation record and returns the new item; null is an error
    // for objects only.
    void* (*create)(void* context, CClientShell* session, std::uint32_t id, std::uint32_t kind,
                    CPacketReader& reader) = nullptr;
    // Reads an update record; false when it cannot be applied.
    bool (*update)(void* context, CClientShell* session, std::uint32_t id, CPacketReader& reader) = nullptr;
    // Reads any removal data and removes the item; false, with the item
    // kept, when the removal data cannot be read. The session is null and
    // the reader empty when the whole table is emptied (the result is then
    // not asked).
    bool (*remove)(void* context, CClientShell* session, std::uint32_t id, CPacketReader& reader) = nullptr;
};

class CClientObjectIDTable {
public:
    CClientObjectIDTable() = default;
    explicit CClientObjectIDTable(const ClientReplicationCallbacks& callbacks) : callbacks_(callbacks) {}
    ~CClientObjectIDTable() { RemoveAll(); }
    CClientObjectIDTable(const CClientObjectIDTable&) = delete;
    CClientObjectIDTable& operator=(const CClientObjectIDTable&) = delete;

    void SetCallbacks(const ClientReplicationCallbacks& callbacks) { callbacks_ = callbacks; }

    static void WriteID(std::uint32_t id, CPacketWriter& writer);
    // kReplicationBadId for an id past the u16 range.
    static std::uint32_t ReadID(CPacketReader& reader);

    // Null outside the table.
    void* GetItem(std::uint32_t id) const { return id < slots_.size() ? slots_[id].item : nullptr; }
    // kReplicationFree outside the table.
    std::uint32_t GetKind(std::uint32_t id) const { return id < slots_.size() ? slots_[id].kind : kReplicationFree; }
    std::uint32_t GetSlotCount() const { return static_cast<std::uint32_t>(slots_.size()); }
    std::uint32_t GetLiveCount() const { return liveCount_; }

    // Reads the 2-bit kind and has the item created. False, with the table
    // unchanged, for an id past the u16 range, kind 3, an id that is live
    // already, an object that comes back null, or a sound or body that comes
    // back null because its record was cut by the end of the message.
    bool Add(CClientShell* session, CPacketReader& reader, std::uint32_t id);
    // False for an id outside the table, a free slot or an object slot
    // without item.
    bool Update(CClientShell* session, CPacketReader& reader, std::uint32_t id);
    // The same checks; then the item is removed and the slot freed.
    bool Remove(CClientShell* session, CPacketReader& reader, std::uint32_t id);
    // Removals, additions, updates; the first element that cannot be applied
    // stops the reading and gives false. So does a message that ends before
    // its three closing bits: it was cut, and whatever the missing bits held
    // is lost.
    bool ReadLists(CClientShell* session, CPacketReader& reader);
    // Removes every live id (no session, an empty reader) and empties the
    // table.
    void RemoveAll();
    void Reset() { RemoveAll(); }

private:
    struct Slot {
        std::uint32_t kind = kReplicationFree;
        void* item = nullptr;
    };

    bool CanChange(std::uint32_t id) const;
    void Grow(std::uint32_t id);

    ClientReplicationCallbacks callbacks_;
    std::vector<Slot> slots_;
    std::uint32_t liveCount_ = 0;
};
