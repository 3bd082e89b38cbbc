// The server's record of what each client has been sent: one row per
// client, one column per replicated item (object, sound, physics body), the
// column index being the item's replication id. Each frame a client's row
// writes three lists into its STC_UPDATE: removals, additions, updates.
//
// Table counters of changes let a row skip a list when nothing happened
// since its last complete pass; a pass cut short by the bit budget keeps the
// row's old counter and resumes next frame.
//
// A removed item keeps its id until every row has settled its removal, each
// row exactly once (a per-entry mark), so no client can still hold an item
// whose id is handed out again.
#pragma once

#include <cstdint>
#include <vector>

#include "net/replication/replication_kinds.h"

class CPacketReader;
class CPacketWriter;

// What the server manager supplies per kind. Every callback gets the row and
// the column id and may read the table's phase and current client. Null
// callbacks: always relevant, the flags as the change, nothing written
// (flags 0 left pending), never deferred.
struct ReplicationKindCallbacks {
    void* context = nullptr;
    // Whether the entry matters to this client now (additions and updates).
    bool (*isRelevant)(void* context, std::uint32_t row, std::uint32_t id, std::uint32_t flags) = nullptr;
    // The change bits worth sending out of the pending flags; 0 for nothing.
    std::uint32_t (*getChanges)(void* context, std::uint32_t row, std::uint32_t id, std::uint32_t flags) = nullptr;
    // Write the item's changes; return the flags still pending.
    std::uint32_t (*writeUpdate)(void* context, std::uint32_t row, std::uint32_t id, std::uint32_t flags,
                                 CPacketWriter& writer) = nullptr;
    // Write the creation record; return the flags still pending.
    std::uint32_t (*writeAddition)(void* context, std::uint32_t row, std::uint32_t id, CPacketWriter& writer) = nullptr;
    void (*writeRemoval)(void* context, std::uint32_t row, std::uint32_t id, CPacketWriter& writer) = nullptr;
    // True holds the addition back for a later pass (a body whose owner the
    // client has not been sent yet).
    bool (*isDeferred)(void* context, std::uint32_t row, std::uint32_t id) = nullptr;
};

enum ReplicationPhase : std::uint32_t {
    kReplicationPhaseNone = 0,
    kReplicationPhaseUpdates = 1,
    kReplicationPhaseAdditions = 2,
    kReplicationPhaseRemovals = 3,
};

inline constexpr std::uint32_t kReplicationNoRow = 0xFFFFFFFF;
// An entry's value while the client has not been sent the item.
inline constexpr std::uint32_t kReplicationNotSent = 0xFFFFFFFF;

class CServerReplicationTable {
public:
    CServerReplicationTable() = default;
    CServerReplicationTable(const CServerReplicationTable&) = delete;
    CServerReplicationTable& operator=(const CServerReplicationTable&) = delete;

    // Nothing for a kind past 2.
    void SetKindCallbacks(std::uint32_t kind, const ReplicationKindCallbacks& callbacks);

    // A row with nothing sent and counters 0. The flag byte is non-zero for
    // a client no bit budget applies to (the local one).
    std::uint32_t AddClient(std::uint8_t flag, void* userData);
    // Settles every removal still pending for the row, then frees it.
    void RemoveClient(std::uint32_t row);
    // The client has left the world: its pending removals are settled and it
    // will be sent every item again.
    void ResetClient(std::uint32_t row);

    // The new item's id; kReplicationBadId for a kind past 2 or when every
    // u16 id is taken.
    std::uint32_t AddItem(std::uint32_t kind, void* item);
    // Starts the removal; ignored for a free column or one whose removal is
    // pending already.
    void RemoveItem(std::uint32_t id);
    void MarkChanged(std::uint32_t id, std::uint32_t flags);

    void* GetItem(std::uint32_t id) const { return id < columns_.size() ? columns_[id].item : nullptr; }
    std::uint32_t GetItemState(std::uint32_t id) const {
        return id < columns_.size() ? columns_[id].kind : kReplicationFree;
    }
    std::uint32_t GetEntryFlags(std::uint32_t row, std::uint32_t id) const;
    void SetEntryFlags(std::uint32_t row, std::uint32_t id, std::uint32_t flags);
    // The column is not free and the client has been sent the item.
    bool IsEntryLive(std::uint32_t row, std::uint32_t id) const;
    bool ClientNeedsUpdate(std::uint32_t row) const;
    void* GetClientData(std::uint32_t row) const;
    std::uint8_t GetClientFlag(std::uint32_t row) const;

    // One element of the current phase when it is due; true when written.
    bool WriteEntry(std::uint32_t row, std::uint32_t id, CPacketWriter& writer);
    // The three lists for the row, within the bit budget (the writer's whole
    // size counts) unless the row's flag is set. True when any element was
    // written. The stamp is the millisecond clock.
    bool WriteClientUpdate(std::uint32_t row, CPacketWriter& writer, std::int32_t budget);
    bool WriteClientUpdateAt(std::uint32_t row, CPacketWriter& writer, std::int32_t budget, std::uint32_t now);

    static void WriteID(std::uint32_t id, CPacketWriter& writer);
    static std::uint32_t ReadID(CPacketReader& reader);

    std::uint32_t GetPhase() const { return phase_; }
    std::uint32_t GetCurrentClient() const { return currentRow_; }
    std::uint32_t GetColumnCount() const { return static_cast<std::uint32_t>(columns_.size()); }
    std::uint32_t GetFreeColumnCount() const { return static_cast<std::uint32_t>(freeColumns_.size()); }
    std::uint32_t GetRowCount() const { return static_cast<std::uint32_t>(rows_.size()); }
    bool IsColumnFree(std::uint32_t id) const { return id >= columns_.size() || columns_[id].free; }
    std::uint32_t GetPendingRemovals(std::uint32_t id) const {
        return id < columns_.size() ? columns_[id].pendingRemovals : 0;
    }

private:
    enum CounterIndex : std::uint32_t { kUpdates, kAdditions, kRemovals, kCounterCount };

    struct Entry {
        std::uint32_t flags = 0;
        std::uint32_t value = kReplicationNotSent;
        // The column's removal waits for this row to settle it.
        bool awaitingRemoval = false;
    };
    struct Row {
        std::vector<Entry> entries;
        void* userData = nullptr;
        std::uint8_t flag = 0;
        bool removed = false;
        std::uint32_t counters[kCounterCount] = {};
    };
    struct Column {
        std::uint32_t kind = kReplicationFree;
        void* item = nullptr;
        std::uint32_t pendingRemovals = 0;
        bool free = true;
    };
    struct AgedEntry {
        std::uint32_t id;
        std::uint32_t age;
    };

    const Row* LiveRow(std::uint32_t row) const;
    Row* LiveRow(std::uint32_t row);
    static void BumpCounter(std::uint32_t& counter);
    const ReplicationKindCallbacks& CallbacksOf(std::uint32_t id) const;
    bool IsRelevant(std::uint32_t row, std::uint32_t id) const;
    bool OverBudget(const Row& row, const CPacketWriter& writer, std::int32_t budget) const;
    void FreeColumn(std::uint32_t id);

    // The elements; each true when it wrote anything.
    bool WriteRemoval(std::uint32_t row, std::uint32_t id, CPacketWriter& writer);
    bool WriteAddition(std::uint32_t row, std::uint32_t id, CPacketWriter& writer);
    bool WriteUpdate(std::uint32_t row, std::uint32_t id, CPacketWriter& writer);
    // Runs the removal element of every column the row holds or still has to
    // settle into a writer that is thrown away.
    void SettleRow(std::uint32_t row);

    // The lists; each true when it wrote anything.
    bool WriteRemovalList(std::uint32_t row, CPacketWriter& writer, std::int32_t budget);
    bool WriteAdditionList(std::uint32_t row, CPacketWriter& writer, std::int32_t budget);
    bool WriteUpdateList(std::uint32_t row, CPacketWriter& writer, std::int32_t budget);

    std::vector<Row> rows_;
    std::vector<std::uint32_t> freeRows_;
    std::vector<Column> columns_;
    std::vector<std::uint32_t> freeColumns_;
    std::uint32_t counters_[kCounterCount] = {};
    std::uint32_t phase_ = kReplicationPhaseNone;
    std::uint32_t currentRow_ = kReplicationNoRow;
    std::uint32_t stamp_ = 0;
    std::vector<AgedEntry> updateHeap_;
    ReplicationKindCallbacks callbacks_[kReplicationKindCount];
};
