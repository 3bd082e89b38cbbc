/*
 * Gives file names 16-bit ids and passes the pairs to remote connections when there is a server
 * net manager. Each entry is owned by the slot at its id and also linked into a hash bucket for
 * lookup by name, so adding and freeing must always change both. FindOrAdd hands out new ids and
 * broadcasts them, SetEntry stores a name under an id chosen elsewhere, and SendTable sends
 * everything to one connection. Names are matched without regard to case.
 */
#include "net/file_ids/file_id_table.h"

#include <cstring>

#include "core/base/strings.h"
#include "core/errors/error_report.h"
#include "net/manager/net_conn.h"
#include "net/manager/net_mgr.h"
#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"

namespace {

// The table grows in steps of this many slots.
constexpr std::uint32_t kSlotGrowth = 32;
constexpr std::uint32_t kGuaranteed = 1;

bool NameFits(const char* name) { return name && std::strlen(name) <= kFileIdNameMax; }

bool SendMessage(CNetMgr& netMgr, CNetConn* connection, CPacketWriter& writer) {
    CPacketReader packet;
    packet.FromWriter(writer);
    return netMgr.Send(packet, connection, kGuaranteed);
}

}  // namespace

CFileIDTable& GetFileIDTable() {
    static CFileIDTable table;
    return table;
}

// Puts the entry at the front of its bucket. head is a reference into buckets_, so assigning to it
// changes the bucket itself.
void CFileIDTable::Link(Entry* entry) {
    Entry*& head = buckets_[entry->hash % kFileIdBucketCount];
    entry->prev = nullptr;
    entry->next = head;
    if (head) head->prev = entry;
    head = entry;
}

// An entry without a predecessor is taken to be the head of its bucket, so only linked entries may
// be passed, with the hash they were linked under.
void CFileIDTable::Unlink(Entry* entry) {
    Entry*& head = buckets_[entry->hash % kFileIdBucketCount];
    if (entry->prev) {
        entry->prev->next = entry->next;
    } else {
        head = entry->next;
    }
    if (entry->next) entry->next->prev = entry->prev;
    entry->prev = nullptr;
    entry->next = nullptr;
}

CFileIDTable::Entry* CFileIDTable::AllocEntry(std::uint32_t hash, std::uint16_t id, const char* name) {
    QVOwned<Entry> entry = qv_MakeOwned<Entry>();
    // The allocation comes before any change, so a failure leaves the table and any entry at the
    // id untouched.
    if (!entry) return nullptr;
    entry->name = name;
    entry->hash = hash;
    entry->id = id;
    Entry* const raw = entry.get();
    if (id >= slots_.size()) slots_.resize(id + 1);
    // The old entry has to leave its bucket and the count before the slot is overwritten, or the
    // bucket would keep a pointer to freed memory.
    FreeSlot(id);
    slots_[id] = std::move(entry);
    Link(raw);
    ++entryCount_;
    return raw;
}

CFileIDTable::Entry* CFileIDTable::FindEntry(std::uint32_t hash, const char* name) const {
    for (Entry* entry = buckets_[hash % kFileIdBucketCount]; entry; entry = entry->next) {
        // Comparing the hashes first spares most string comparisons; the name still decides, as
        // different names can share a hash.
        if (entry->hash == hash && SafeStrEqualNoCase(entry->name.c_str(), name)) return entry;
    }
    return nullptr;
}

void CFileIDTable::FreeSlot(std::uint32_t id) {
    if (id >= slots_.size() || !slots_[id]) return;
    // Unlinked while the entry still exists, because Unlink reads its hash and neighbours.
    Unlink(slots_[id].get());
    slots_[id].reset();
    --entryCount_;
}

std::uint16_t CFileIDTable::FindOrAdd(const char* name) {
    if (!NameFits(name)) {
        sys_ReportError(kReportArgument, QV_INVALIDPARAMS, "CFileIDTable::FindOrAdd", name ? "name too long" : " ");
        return kFileIdNone;
    }
    const std::uint32_t hash = StrHashNoCase(name);
    if (const Entry* found = FindEntry(hash, name)) return found->id;
    // A 65536th id would wrap to 0, and the table's count with it.
    if (slots_.size() >= kFileIdCapacity) {
        sys_ReportError(kReportFailure, QV_ERROR, "CFileIDTable::FindOrAdd", "no file id left");
        return kFileIdNone;
    }
    // The new id is the slot count, so empty slots below it are not reused: after SetEntry has
    // grown the table to 32 slots for id 5, the next new name gets 32.
    const Entry* const entry = AllocEntry(hash, static_cast<std::uint16_t>(slots_.size()), name);
    if (!entry) return kFileIdNone;
    if (serverNetMgr_) BroadcastEntry(*entry);
    return entry->id;
}

bool CFileIDTable::SetEntry(const char* name, std::uint32_t id) {
    // Ids from kFileIdNone up are refused, which keeps that value free to mean "no id".
    if (!NameFits(name) || id >= kFileIdNone) return false;
    // Rounds up to the next multiple of the step beyond the id: 40 - 8 + 32 makes 64 slots, and id
    // 64 makes 96.
    if (id >= slots_.size()) slots_.resize(id - id % kSlotGrowth + kSlotGrowth);
    // The entry replaces (and frees) any at the id, so a server repeating
    // ids cannot grow the table without bound.
    return AllocEntry(StrHashNoCase(name), static_cast<std::uint16_t>(id), name) != nullptr;
}

const char* CFileIDTable::GetName(std::uint32_t id) const {
    const std::uint16_t index = static_cast<std::uint16_t>(id);
    if (index >= slots_.size() || !slots_[index]) return nullptr;
    // The text belongs to the entry, so the pointer is good only until the id is replaced or the
    // table cleared.
    return slots_[index]->name.c_str();
}

void WriteFileIdsMessage(CPacketWriter& writer, const std::vector<const CFileIDTable::Entry*>& entries) {
    std::uint32_t count = 0;
    // The count goes out ahead of the entries, so it takes a pass of its own. Both passes skip
    // null entries; if they differed, the count would not match what follows.
    for (const CFileIDTable::Entry* entry : entries) count += entry ? 1 : 0;
    writer.WriteBits(STC_FILE_IDS, 8);
    writer.WriteBits(count, 16);
    for (const CFileIDTable::Entry* entry : entries) {
        if (!entry) continue;
        writer.WriteBits(entry->id, 16);
        writer.WriteString(entry->name.c_str());
    }
}

bool CFileIDTable::SendTable(CNetConn* connection) {
    if (!connection || connection->IsLocal() || !serverNetMgr_) return false;
    std::vector<const Entry*> entries;
    entries.reserve(slots_.size());
    // Empty slots go in as null pointers, which WriteFileIdsMessage leaves out. Each entry carries
    // its id, so the gaps survive.
    for (const QVOwned<Entry>& slot : slots_) entries.push_back(slot.get());
    CPacketWriter writer;
    WriteFileIdsMessage(writer, entries);
    return SendMessage(*serverNetMgr_, connection, writer);
}

void CFileIDTable::BroadcastEntry(const Entry& entry) {
    if (!serverNetMgr_) return;
    CPacketWriter writer;
    WriteFileIdsMessage(writer, {&entry});
    // The message is built once and the same packet is sent to every remote connection.
    CPacketReader packet;
    packet.FromWriter(writer);
    for (std::uint32_t i = 0; i < serverNetMgr_->GetConnectionCount(); ++i) {
        CNetConn* const connection = serverNetMgr_->GetConnection(i);
        if (connection && !connection->IsLocal()) serverNetMgr_->Send(packet, connection, kGuaranteed);
    }
}

void CFileIDTable::Clear() {
    // Through the buckets: the slots may be mostly empty.
    for (Entry*& head : buckets_) {
        while (head) FreeSlot(head->id);
    }
    slots_.clear();
    // clear() alone keeps the vector's capacity; this asks for the memory to be given back.
    slots_.shrink_to_fit();
}
