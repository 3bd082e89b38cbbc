// Rows, columns and their bookkeeping; the lists are written in
// server_replication_write.cpp.
#include "net/replication/server_replication_table.h"

#include "net/packets/packet_writer.h"
#include "net/replication/object_id_code.h"

namespace {

// CallbacksOf hands this out for a column of no real kind, such as a free one. With each pointer
// null, callers take their null defaults and need no extra check.
const ReplicationKindCallbacks kNoCallbacks;

}  // namespace

void CServerReplicationTable::SetKindCallbacks(std::uint32_t kind, const ReplicationKindCallbacks& callbacks) {
    if (kind < kReplicationKindCount) callbacks_[kind] = callbacks;
}

// At 0xFFFFFFFF the increment wraps to 0, which is turned into 1.
void CServerReplicationTable::BumpCounter(std::uint32_t& counter) {
    // 0 is what a new row holds, so the table's counters never take it.
    if (++counter == 0) counter = 1;
}

// Null for an index out of range and for a removed row waiting in freeRows_. The pointer goes into
// rows_, so it is stale once AddClient grows that vector.
const CServerReplicationTable::Row* CServerReplicationTable::LiveRow(std::uint32_t row) const {
    if (row >= rows_.size() || rows_[row].removed) return nullptr;
    return &rows_[row];
}

CServerReplicationTable::Row* CServerReplicationTable::LiveRow(std::uint32_t row) {
    if (row >= rows_.size() || rows_[row].removed) return nullptr;
    return &rows_[row];
}

const ReplicationKindCallbacks& CServerReplicationTable::CallbacksOf(std::uint32_t id) const {
    const std::uint32_t kind = columns_[id].kind;
    return kind < kReplicationKindCount ? callbacks_[kind] : kNoCallbacks;
}

std::uint32_t CServerReplicationTable::AddClient(std::uint8_t flag, void* userData) {
    std::uint32_t index;
    if (!freeRows_.empty()) {
        index = freeRows_.back();
        freeRows_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(rows_.size());
        rows_.emplace_back();
    }
    Row& row = rows_[index];
    // A reused row still has its last client's counters and removed mark; this puts all of it back
    // to the state of a new row.
    row = Row{};
    // Entries are indexed by id, so free columns get one too. A column already being removed is
    // not marked as awaiting here: its pendingRemovals was counted without this row.
    row.entries.assign(columns_.size(), Entry{});
    row.userData = userData;
    row.flag = flag;
    return index;
}

// Callbacks may read the phase and current client, so both are set as in a real removal pass and
// put back afterwards. writeRemoval still runs for each item the client held; only the bits are
// lost.
void CServerReplicationTable::SettleRow(std::uint32_t row) {
    CPacketWriter scratch;
    const std::uint32_t savedPhase = phase_;
    const std::uint32_t savedRow = currentRow_;
    phase_ = kReplicationPhaseRemovals;
    currentRow_ = row;
    for (std::uint32_t id = 0; id < columns_.size(); ++id) {
        if (columns_[id].free) continue;
        WriteRemoval(row, id, scratch);
    }
    phase_ = savedPhase;
    currentRow_ = savedRow;
}

void CServerReplicationTable::RemoveClient(std::uint32_t row) {
    Row* const target = LiveRow(row);
    if (!target) return;
    // Done while the row is still live, so callbacks can reach its client data. If an id waits for
    // two rows, this takes its count from 2 to 1, and the other row's removal frees it.
    SettleRow(row);
    target->removed = true;
    target->userData = nullptr;
    freeRows_.push_back(row);
}

void CServerReplicationTable::ResetClient(std::uint32_t row) {
    Row* const target = LiveRow(row);
    if (!target) return;
    SettleRow(row);
    // WriteRemoval has already cleared the entries of columns in use; this also clears those of
    // free columns. The client data and the flag stay.
    for (Entry& entry : target->entries) entry = Entry{};
    // Counters that still matched the table's would keep every list from
    // running again, and the client would never be sent the items anew.
    for (std::uint32_t& counter : target->counters) counter = 0;
}

std::uint32_t CServerReplicationTable::AddItem(std::uint32_t kind, void* item) {
    if (kind >= kReplicationKindCount) return kReplicationBadId;
    std::uint32_t id;
    if (!freeColumns_.empty()) {
        id = freeColumns_.back();
        freeColumns_.pop_back();
        // SetEntryFlags does not refuse a free column, so old flags could otherwise pass to the
        // new item.
        for (Row& row : rows_) row.entries[id] = Entry{};
    } else {
        if (columns_.size() >= kReplicationIdLimit) return kReplicationBadId;
        id = static_cast<std::uint32_t>(columns_.size());
        columns_.emplace_back();
        // Removed rows grow as well: each row must have as many entries as there are columns,
        // since ids index them unchecked.
        for (Row& row : rows_) row.entries.emplace_back();
    }
    columns_[id] = {kind, item, 0, false};
    BumpCounter(counters_[kAdditions]);
    return id;
}

void CServerReplicationTable::FreeColumn(std::uint32_t id) {
    columns_[id] = Column{};
    freeColumns_.push_back(id);
}

void CServerReplicationTable::RemoveItem(std::uint32_t id) {
    if (id >= columns_.size()) return;
    Column& column = columns_[id];
    if (column.free || column.pendingRemovals != 0) return;
    std::uint32_t pending = 0;
    // Only live rows are counted, because a removed row never writes and would hold the id
    // forever. A row that was never sent the item still counts, and settles without writing a bit.
    for (Row& row : rows_) {
        if (row.removed) continue;
        row.entries[id].awaitingRemoval = true;
        ++pending;
    }
    // GetItem gives null from here on, while the kind stays so that CallbacksOf still finds
    // writeRemoval.
    column.item = nullptr;
    column.pendingRemovals = pending;
    // With no live row there is nobody to settle the removal, so the id is free at once.
    if (pending == 0) {
        FreeColumn(id);
        return;
    }
    BumpCounter(counters_[kRemovals]);
}

// Flags also gather in rows not yet sent the item; WriteAddition later replaces them with what its
// callback leaves pending.
void CServerReplicationTable::MarkChanged(std::uint32_t id, std::uint32_t flags) {
    if (id >= columns_.size() || columns_[id].free) return;
    for (Row& row : rows_) row.entries[id].flags |= flags;
    BumpCounter(counters_[kUpdates]);
}

std::uint32_t CServerReplicationTable::GetEntryFlags(std::uint32_t row, std::uint32_t id) const {
    const Row* const target = LiveRow(row);
    if (!target || id >= columns_.size()) return 0;
    return target->entries[id].flags;
}

// Replaces the flags and leaves the table's counter alone, so this by itself does not make a
// finished update list run again.
void CServerReplicationTable::SetEntryFlags(std::uint32_t row, std::uint32_t id, std::uint32_t flags) {
    Row* const target = LiveRow(row);
    if (!target || id >= columns_.size()) return;
    target->entries[id].flags = flags;
}

// Stays true while a removal is pending, until this row has written it.
bool CServerReplicationTable::IsEntryLive(std::uint32_t row, std::uint32_t id) const {
    const Row* const target = LiveRow(row);
    if (!target || id >= columns_.size() || columns_[id].free) return false;
    return target->entries[id].value != kReplicationNotSent;
}

bool CServerReplicationTable::ClientNeedsUpdate(std::uint32_t row) const {
    const Row* const target = LiveRow(row);
    if (!target) return false;
    for (std::uint32_t i = 0; i < kCounterCount; ++i) {
        // Compared for difference, not order, so a wrapped counter still shows as a change.
        if (target->counters[i] != counters_[i]) return true;
    }
    return false;
}

void* CServerReplicationTable::GetClientData(std::uint32_t row) const {
    const Row* const target = LiveRow(row);
    return target ? target->userData : nullptr;
}

std::uint8_t CServerReplicationTable::GetClientFlag(std::uint32_t row) const {
    const Row* const target = LiveRow(row);
    return target ? target->flag : 0;
}

void CServerReplicationTable::WriteID(std::uint32_t id, CPacketWriter& writer) { WriteReplicationId(writer, id); }

std::uint32_t CServerReplicationTable::ReadID(CPacketReader& reader) { return ReadReplicationId(reader); }
