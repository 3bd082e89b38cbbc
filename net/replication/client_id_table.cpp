/*
 * Applies a server message to a slot vector indexed directly by replication id, where a slot's
 * kind tells free from live. ReadLists drives the work: it takes an id from the reader and passes
 * the same reader to Remove, Add or Update, whose callback continues from there. Each step
 * therefore relies on the previous one having consumed exactly its own bits.
 */
#include "net/replication/client_id_table.h"

#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "net/replication/object_id_code.h"

namespace {

// The table grows in steps of this many slots.
constexpr std::uint32_t kSlotGrowth = 64;

}  // namespace

void CClientObjectIDTable::WriteID(std::uint32_t id, CPacketWriter& writer) { WriteReplicationId(writer, id); }

std::uint32_t CClientObjectIDTable::ReadID(CPacketReader& reader) { return ReadReplicationId(reader); }

void CClientObjectIDTable::Grow(std::uint32_t id) {
    if (id < slots_.size()) return;
    // Rounds up to the next multiple of 64 above the id: 130 gives 130 - 2 + 64 = 192 slots. The
    // added slots start out free.
    slots_.resize(id - id % kSlotGrowth + kSlotGrowth);
}

bool CClientObjectIDTable::CanChange(std::uint32_t id) const {
    if (id >= slots_.size()) return false;
    const Slot& slot = slots_[id];
    if (slot.kind == kReplicationFree) return false;
    return !(IsZero(slot.kind) && !slot.item);
}

bool CClientObjectIDTable::Add(CClientShell* session, CPacketReader& reader, std::uint32_t id) {
    if (id >= kReplicationIdLimit) return false;
    const std::uint32_t kind = reader.ReadBits(kReplicationKindBits);
    if (kind == kReplicationFree) return false;
    // Overwriting a live id would leave its item behind on the client.
    if (GetKind(id) != kReplicationFree) return false;
    void* const item = callbacks_.create ? callbacks_.create(callbacks_.context, session, id, kind, reader) : nullptr;
    // A whole message still holds at least the list's closing bit after this record, so a reader
    // at its end means the record was cut.
    if (!item && (IsZero(kind) || reader.IsAtEnd())) return false;
    // Growing only after creation succeeded keeps a refused id from enlarging the table.
    Grow(id);
    slots_[id] = {kind, item};
    ++liveCount_;
    return true;
}

bool CClientObjectIDTable::Update(CClientShell* session, CPacketReader& reader, std::uint32_t id) {
    if (!CanChange(id)) return false;
    return !callbacks_.update || callbacks_.update(callbacks_.context, session, id, reader);
}

bool CClientObjectIDTable::Remove(CClientShell* session, CPacketReader& reader, std::uint32_t id) {
    if (!CanChange(id)) return false;
    // The slot is cleared only after the callback, which can thus still look the item up by id; on
    // failure the slot stays live.
    if (callbacks_.remove && !callbacks_.remove(callbacks_.context, session, id, reader)) return false;
    slots_[id] = Slot{};
    --liveCount_;
    return true;
}

namespace {

// The bit before each element and each list's closing bit. Past the end the
// reader would give 0, which would read a cut message as a shorter valid one.
bool ReadListBit(CPacketReader& reader, bool* more) {
    if (reader.IsAtEnd()) return false;
    *more = reader.ReadBits(1) != 0;
    return true;
}

}  // namespace

// Removals come first, so an id freed here can be added again in the same message. Elements
// applied before a failure stay applied.
bool CClientObjectIDTable::ReadLists(CClientShell* session, CPacketReader& reader) {
    bool more = false;
    for (;;) {
        if (!ReadListBit(reader, &more)) return false;
        if (!more) break;
        if (!Remove(session, reader, ReadID(reader))) return false;
    }
    for (;;) {
        if (!ReadListBit(reader, &more)) return false;
        if (!more) break;
        if (!Add(session, reader, ReadID(reader))) return false;
    }
    for (;;) {
        if (!ReadListBit(reader, &more)) return false;
        if (!more) break;
        if (!Update(session, reader, ReadID(reader))) return false;
    }
    return true;
}

void CClientObjectIDTable::RemoveAll() {
    CPacketReader empty;
    for (std::uint32_t id = 0; id < slots_.size(); ++id) {
        if (slots_[id].kind == kReplicationFree) continue;
        // The slot count is fixed during this loop, but GetLiveCount keeps its old value until the
        // loop ends.
        if (callbacks_.remove) callbacks_.remove(callbacks_.context, nullptr, id, empty);
        slots_[id] = Slot{};
    }
    slots_.clear();
    slots_.shrink_to_fit();
    liveCount_ = 0;
}
