// The three lists of a client's STC_UPDATE and their elements.
#include <algorithm>

#include "core/os/os_time.h"
#include "net/packets/packet_writer.h"
#include "net/replication/object_id_code.h"
#include "net/replication/server_replication_table.h"

namespace {

// The oldest entry (largest age) at the top; equal ages in id order.
bool AgedAfter(std::uint32_t ageA, std::uint32_t idA, std::uint32_t ageB, std::uint32_t idB) {
    // The standard heap keeps the greatest element on top. Of ages 50 and 20, 20 orders below 50,
    // so 50 comes out first; of ids 3 and 7 with equal age, 7 orders below, so 3 does.
    if (ageA != ageB) return ageA < ageB;
    return idA > idB;
}

}  // namespace

bool CServerReplicationTable::IsRelevant(std::uint32_t row, std::uint32_t id) const {
    const ReplicationKindCallbacks& callbacks = CallbacksOf(id);
    if (!callbacks.isRelevant) return true;
    return callbacks.isRelevant(callbacks.context, row, id, rows_[row].entries[id].flags);
}

bool CServerReplicationTable::OverBudget(const Row& row, const CPacketWriter& writer, std::int32_t budget) const {
    if (row.flag != 0) return false;
    // Asked before an element, never within one, so the last element may run past the budget: with
    // 800 bits allowed, one that starts at 799 is still written whole. The 64-bit signed
    // comparison lets a negative budget count as used up.
    return std::int64_t{writer.GetBitCount()} >= std::int64_t{budget};
}

bool CServerReplicationTable::WriteRemoval(std::uint32_t row, std::uint32_t id, CPacketWriter& writer) {
    bool wrote = false;
    // A client that was never sent the item gets no bits; only the bookkeeping below runs.
    if (rows_[row].entries[id].value != kReplicationNotSent) {
        writer.WriteBits(1, 1);
        WriteReplicationId(writer, id);
        const ReplicationKindCallbacks& callbacks = CallbacksOf(id);
        if (callbacks.writeRemoval) callbacks.writeRemoval(callbacks.context, row, id, writer);
        wrote = true;
    }
    Entry& entry = rows_[row].entries[id];
    // Read before the entry is wiped. The wipe also clears the mark, which is what makes a row
    // settle a removal only once.
    const bool settles = entry.awaitingRemoval;
    entry = Entry{};
    if (settles) {
        Column& column = columns_[id];
        // The last row to settle frees the id: with two clients the count goes 2, 1, 0. FreeColumn
        // wipes the kind, so the removal callback has to run before this.
        if (column.pendingRemovals > 0 && --column.pendingRemovals == 0) FreeColumn(id);
    }
    return wrote;
}

// Does no checks of its own: callers make sure that the item is relevant and not yet held. For id
// 5 the header takes 1 + 9 + 2 = 12 bits before the callback adds its record.
bool CServerReplicationTable::WriteAddition(std::uint32_t row, std::uint32_t id, CPacketWriter& writer) {
    writer.WriteBits(1, 1);
    WriteReplicationId(writer, id);
    writer.WriteBits(columns_[id].kind, kReplicationKindBits);
    const ReplicationKindCallbacks& callbacks = CallbacksOf(id);
    const std::uint32_t pending =
        callbacks.writeAddition ? callbacks.writeAddition(callbacks.context, row, id, writer) : 0;
    Entry& entry = rows_[row].entries[id];
    // Replaces whatever MarkChanged gathered before the client had the item. The stamp below marks
    // the entry as held and starts its age.
    entry.flags = pending;
    entry.value = stamp_;
    return true;
}

bool CServerReplicationTable::WriteUpdate(std::uint32_t row, std::uint32_t id, CPacketWriter& writer) {
    Entry& entry = rows_[row].entries[id];
    const ReplicationKindCallbacks& callbacks = CallbacksOf(id);
    const std::uint32_t changes =
        callbacks.getChanges ? callbacks.getChanges(callbacks.context, row, id, entry.flags) : entry.flags;
    // Nothing is written and the flags stay as they were, so the held-back bits are still pending.
    if (changes == 0) return false;
    writer.WriteBits(1, 1);
    WriteReplicationId(writer, id);
    const std::uint32_t pending =
        callbacks.writeUpdate ? callbacks.writeUpdate(callbacks.context, row, id, changes, writer) : 0;
    // The callback may have written to the entry's row; look it up again.
    Entry& written = rows_[row].entries[id];
    // The returned flags replace the old ones whole. Bits that getChanges left out survive only if
    // writeUpdate returns them.
    written.flags = pending;
    written.value = stamp_;
    return true;
}

// Goes by the phase that the running list has set, and refuses outside a pass, where the phase is
// none. It asks neither the budget nor isDeferred.
bool CServerReplicationTable::WriteEntry(std::uint32_t row, std::uint32_t id, CPacketWriter& writer) {
    if (!LiveRow(row) || id >= columns_.size() || columns_[id].free) return false;
    const Column& column = columns_[id];
    const Entry& entry = rows_[row].entries[id];
    const bool held = entry.value != kReplicationNotSent;
    switch (phase_) {
        case kReplicationPhaseUpdates:
            // An item being removed has lost its pointer already, so it gets no more updates, even
            // if the client still holds it.
            if (column.pendingRemovals != 0 || !held || entry.flags == 0 || !IsRelevant(row, id)) return false;
            return WriteUpdate(row, id, writer);
        case kReplicationPhaseAdditions:
            if (column.pendingRemovals != 0 || held || !IsRelevant(row, id)) return false;
            return WriteAddition(row, id, writer);
        case kReplicationPhaseRemovals:
            // Every row learns of a removal, relevant or not, or its client
            // would keep the item while the id is handed out again.
            if (!entry.awaitingRemoval) return false;
            return WriteRemoval(row, id, writer);
        default:
            return false;
    }
}

bool CServerReplicationTable::WriteRemovalList(std::uint32_t rowIndex, CPacketWriter& writer, std::int32_t budget) {
    Row& row = rows_[rowIndex];
    if (row.counters[kRemovals] == counters_[kRemovals]) return false;
    phase_ = kReplicationPhaseRemovals;
    bool wrote = false;
    for (std::uint32_t id = 0; id < columns_.size(); ++id) {
        if (columns_[id].free || !rows_[rowIndex].entries[id].awaitingRemoval) continue;
        // The counter stays old, so the list runs again next time. Settled entries have lost their
        // mark, so it resumes where it stopped: if ids 4, 9 and 12 wait and only 4 fits, the next
        // pass writes 9 and 12.
        if (OverBudget(row, writer, budget)) return wrote;
        // The call stands left of the "or" so that it runs even when something was written before.
        wrote = WriteRemoval(rowIndex, id, writer) || wrote;
    }
    // Reached only after a whole pass; from now on the list is skipped until the next RemoveItem.
    row.counters[kRemovals] = counters_[kRemovals];
    return wrote;
}

bool CServerReplicationTable::WriteAdditionList(std::uint32_t rowIndex, CPacketWriter& writer, std::int32_t budget) {
    Row& row = rows_[rowIndex];
    if (row.counters[kAdditions] == counters_[kAdditions]) return false;
    phase_ = kReplicationPhaseAdditions;
    bool wroteAny = false;
    // Deferred items (bodies whose owner the client lacks) get another pass
    // as long as the last one added something they may be waiting for.
    for (;;) {
        bool deferred = false;
        bool wrote = false;
        // If body 2 waits for owner 7, the first pass holds back 2 and writes 7, and the second
        // writes 2. Each further pass needs an item written by the one before, and a written item
        // is then held, so the loop ends.
        for (std::uint32_t id = 0; id < columns_.size(); ++id) {
            const Column& column = columns_[id];
            if (column.free || column.pendingRemovals != 0) continue;
            if (row.entries[id].value != kReplicationNotSent) continue;
            const ReplicationKindCallbacks& callbacks = CallbacksOf(id);
            // An item not relevant now is held back like a deferred one: the
            // row keeps its old counter and looks again next frame, or the
            // item would wait for an addition that may never come.
            if (!IsRelevant(rowIndex, id) ||
                (callbacks.isDeferred && callbacks.isDeferred(callbacks.context, rowIndex, id))) {
                deferred = true;
                continue;
            }
            if (OverBudget(row, writer, budget)) return wroteAny || wrote;
            wrote = WriteAddition(rowIndex, id, writer) || wrote;
        }
        wroteAny = wroteAny || wrote;
        if (!deferred) {
            row.counters[kAdditions] = counters_[kAdditions];
            return wroteAny;
        }
        // Nothing new went out, so another pass now would find the same items waiting. The old
        // counter brings the row back here next frame.
        if (!wrote) return wroteAny;
    }
}

bool CServerReplicationTable::WriteUpdateList(std::uint32_t rowIndex, CPacketWriter& writer, std::int32_t budget) {
    Row& row = rows_[rowIndex];
    if (row.counters[kUpdates] == counters_[kUpdates]) return false;
    phase_ = kReplicationPhaseUpdates;
    updateHeap_.clear();
    for (std::uint32_t id = 0; id < columns_.size(); ++id) {
        const Column& column = columns_[id];
        if (column.free || column.pendingRemovals != 0) continue;
        const Entry& entry = row.entries[id];
        if (entry.value == kReplicationNotSent || entry.flags == 0 || !IsRelevant(rowIndex, id)) continue;
        // Unsigned subtraction stays right when the millisecond clock wraps: sent at 0xFFFFFFF0
        // and looked at at 0x10, the age is 32.
        updateHeap_.push_back({id, stamp_ - entry.value});
    }
    bool wrote = false;
    // A row without budget writes every candidate, so it needs no order by age and skips the heap.
    if (row.flag != 0) {
        std::uint32_t stillPending = 0;
        for (const AgedEntry& aged : updateHeap_) {
            wrote = WriteUpdate(rowIndex, aged.id, writer) || wrote;
            if (row.entries[aged.id].flags != 0 && IsRelevant(rowIndex, aged.id)) ++stillPending;
        }
        // Left behind by the table's counter, the row runs the list again
        // next frame for what is still pending.
        row.counters[kUpdates] = counters_[kUpdates] - stillPending;
        return wrote;
    }
    const auto after = [](const AgedEntry& a, const AgedEntry& b) { return AgedAfter(a.age, a.id, b.age, b.id); };
    std::make_heap(updateHeap_.begin(), updateHeap_.end(), after);
    while (!updateHeap_.empty()) {
        // Updates left out keep their flags and old stamp, so they age and come up sooner. Of ages
        // 90, 60 and 30 with room for two, the last is 63 after 33 ms, ahead of the two just sent
        // at 33.
        if (OverBudget(row, writer, budget)) return wrote;
        std::pop_heap(updateHeap_.begin(), updateHeap_.end(), after);
        const std::uint32_t id = updateHeap_.back().id;
        updateHeap_.pop_back();
        wrote = WriteUpdate(rowIndex, id, writer) || wrote;
    }
    row.counters[kUpdates] = counters_[kUpdates];
    return wrote;
}

bool CServerReplicationTable::WriteClientUpdate(std::uint32_t row, CPacketWriter& writer, std::int32_t budget) {
    return WriteClientUpdateAt(row, writer, budget, os_GetTimeMS());
}

bool CServerReplicationTable::WriteClientUpdateAt(std::uint32_t row, CPacketWriter& writer, std::int32_t budget,
                                                  std::uint32_t now) {
    if (!LiveRow(row)) return false;
    currentRow_ = row;
    // The value that means "never sent" is no stamp.
    stamp_ = now == kReplicationNotSent ? 0 : now;
    bool wrote = WriteRemovalList(row, writer, budget);
    // Each element starts with a 1 bit, so this 0 ends the list. It is written even when the list
    // was skipped or cut short, or the reader would take the next list for this one; an idle row
    // costs three bits.
    writer.WriteBits(0, 1);
    wrote = WriteAdditionList(row, writer, budget) || wrote;
    writer.WriteBits(0, 1);
    // Runs after the additions, so flags that a creation record left pending can go out in the
    // same packet, behind the item they belong to.
    wrote = WriteUpdateList(row, writer, budget) || wrote;
    writer.WriteBits(0, 1);
    // Back to no phase and no client, so that WriteEntry refuses between passes.
    phase_ = kReplicationPhaseNone;
    currentRow_ = kReplicationNoRow;
    updateHeap_.clear();
    return wrote;
}
