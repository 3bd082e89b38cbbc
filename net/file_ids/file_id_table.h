// File names travel between server and client as 16-bit ids. One table per
// process maps names (without regard to case) to ids and back: the server
// hands out dense ids in order of first use and tells its remote clients,
// the client stores what it is told. In a local game both sides share it, so
// local connections never receive it.
//
// STC_FILE_IDS (24, guaranteed): u16 N, then N times {u16 id, the name as a
// zero-terminated 8-bit string}.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/owned.h"
#include "net/messages/message_ids.h"

class CNetConn;
class CNetMgr;
class CPacketWriter;

// Longest name either side accepts, in characters.
inline constexpr std::uint32_t kFileIdNameMax = 1024;
// No id: what FindOrAdd gives for a name it cannot number. Never stored.
inline constexpr std::uint16_t kFileIdNone = 0xFFFF;
// Ids run 0..kFileIdCapacity - 1.
inline constexpr std::uint32_t kFileIdCapacity = 0xFFFF;
inline constexpr std::uint32_t kFileIdBucketCount = 32;

class CFileIDTable {
public:
    struct Entry {
        QV_ENGINE_HEAP_OPERATORS
        std::string name;
        std::uint32_t hash = 0;
        std::uint16_t id = 0;
        // Bucket links, newest first.
        Entry* prev = nullptr;
        Entry* next = nullptr;
    };

    CFileIDTable() = default;
    ~CFileIDTable() { Clear(); }
    CFileIDTable(const CFileIDTable&) = delete;
    CFileIDTable& operator=(const CFileIDTable&) = delete;

    // Server side: the name's id; a new name gets the next id and, while a
    // server net manager is registered, reaches every remote client.
    // kFileIdNone, reported, for a null name, one past kFileIdNameMax or when
    // every id is taken.
    std::uint16_t FindOrAdd(const char* name);
    // Client side: stores the name at the id, replacing (and freeing) any
    // entry there. False for a null name, one past kFileIdNameMax, or the id
    // kFileIdNone or beyond.
    bool SetEntry(const char* name, std::uint32_t id);
    // The id is taken as u16. Null for an empty slot or an id outside.
    const char* GetName(std::uint32_t id) const;
    // The whole table in one message, unless the connection is local. False
    // when nothing was sent.
    bool SendTable(CNetConn* connection);
    // One message with this entry to every remote connection of the server.
    void BroadcastEntry(const Entry& entry);
    void Clear();

    // Stores a new entry at the id (freeing any there) and links it at the
    // head of its bucket; null when memory is short.
    Entry* AllocEntry(std::uint32_t hash, std::uint16_t id, const char* name);
    Entry* FindEntry(std::uint32_t hash, const char* name) const;

    // The net manager of the running server manager, null while none runs.
    void SetServerNetMgr(CNetMgr* netMgr) { serverNetMgr_ = netMgr; }
    CNetMgr* GetServerNetMgr() const { return serverNetMgr_; }
    std::uint32_t GetSlotCount() const { return static_cast<std::uint32_t>(slots_.size()); }
    std::uint32_t GetEntryCount() const { return entryCount_; }

private:
    void Link(Entry* entry);
    void Unlink(Entry* entry);
    // Frees the entry held at the id, if any.
    void FreeSlot(std::uint32_t id);

    Entry* buckets_[kFileIdBucketCount] = {};
    // The entries, owned, by id; empty slots are null.
    std::vector<QVOwned<Entry>> slots_;
    std::uint32_t entryCount_ = 0;
    CNetMgr* serverNetMgr_ = nullptr;
};

// The one table of the process, built on first use.
CFileIDTable& GetFileIDTable();

// Writes one STC_FILE_IDS with the given entries (null slots skipped; the
// count is the entries written).
void WriteFileIdsMessage(CPacketWriter& writer, const std::vector<const CFileIDTable::Entry*>& entries);
