// The unguaranteed update: every candidate scored, then records packed best
// first until the client's room is used.
#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

#include "net/manager/net_conn.h"
#include "net/messages/message_hooks.h"
#include "net/messages/message_packing.h"
#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "net/replication/server_replication_table.h"
#include "objects/base/object_mgr.h"
#include "objects/base/qv_object.h"
#include "objects/instances/model_instance.h"
#include "server/clients/server_client.h"
#include "server/manager/server_mgr.h"
#include "server/objects/server_obj_data.h"
#include "server/replication/object_replication.h"
#include "server/replication/replication_bits.h"
#include "server/server_settings.h"
#include "server/updates/client_updates.h"

namespace {

// Picks which moving objects a client hears about this frame and packs their records into the
// unguaranteed packet. WriteUnguaranteedUpdate scores the visible candidates into a heap, then
// takes the best one at a time: save its marks, write its record with those of its attached
// children, and either commit it or cut it off and restore the marks. Pending bits in the client's
// replication entry say which sections are still owed, and writing a section clears its bit.
// Per-client object states hold the send times behind the scoring and the choice of a full record.
constexpr std::uint32_t kSectionAnimation = 0x01;
constexpr std::uint32_t kSectionRotation = 0x02;
constexpr std::uint32_t kSectionPosition = 0x04;
constexpr std::uint32_t kSectionYaw = 0x08;
constexpr std::uint32_t kSectionData = 0x10;
constexpr std::uint32_t kSectionBits = 5;
constexpr std::uint16_t kNetUnguaranteedAny = kNetAnimUnguaranteed | kNetPosUnguaranteed | kNetRotUnguaranteed;
constexpr std::uint32_t kAllPending = kRepPendingPosition | kRepPendingRotation | kRepPendingAnimation | kRepPendingData;
constexpr float kDistanceUnit = 0.0078125f;  // 1 / 128

struct Candidate {
    CQVObject* object;
    float priority;
};
// As the heap's less-than, this puts the highest priority at the front.
bool Lower(const Candidate& a, const Candidate& b) { return a.priority < b.priority; }

// Reused by every call, so the routine is not re-entrant.
std::vector<Candidate> g_heap;

std::uint16_t NetFlagsOf(const CQVObject& object) {
    const CServerObjData* const data = sm_GetServerData(object);
    return data ? data->netFlags : 0;
}

bool TravelsUnguaranteed(const CQVObject& object) { return (NetFlagsOf(object) & kNetUnguaranteedAny) != 0; }

std::int32_t ReplicationIndexOf(const CQVObject& object) {
    const CServerObjData* const data = sm_GetServerData(object);
    return data ? data->replicationIndex : kNoReplicationIndex;
}

ServerObjectState* StateOf(const CServerClient& client, const CQVObject& object) {
    return client.ObjectStateOf(object.objectId);
}

void WriteFloat(CPacketWriter& writer, float value) { writer.WriteBits(std::bit_cast<std::uint32_t>(value), 32); }

// Sends the low byte first, each byte behind a 1 bit, and ends with a 0 bit. 0x0123 becomes 1,
// 0x23, 1, 0x01, 0: 19 bits. High zero bytes are not sent.
void WriteDataWord(CPacketWriter& writer, std::uint32_t word) {
    while (word != 0) {
        writer.WriteBits(1, 1);
        writer.WriteBits(word & 0xFF, 8);
        word >>= 8;
    }
    writer.WriteBits(0, 1);
}

// The sections an object may send at all, before its pending marks are looked at. An object
// carried by its parent sends neither position nor rotation of its own.
std::uint32_t SectionsOf(const CQVObject& object, std::uint16_t net) {
    std::uint32_t sections = 0;
    const bool carried = (object.internalFlags & kServerCarriedByParent) != 0;
    if ((net & kNetPosUnguaranteed) && !(net & kNetNoPosition) && !carried) sections |= kSectionPosition;
    if ((net & kNetRotUnguaranteed) && !(net & kNetNoRotation) && !carried) {
        // Yaw and full rotation exclude each other, so one pending bit can serve both.
        sections |= (object.flags & kObjYawOnly) ? kSectionYaw : kSectionRotation;
    }
    if (object.unguaranteedData != 0) sections |= kSectionData;
    // The client gives up on the rest of the message when a non-Model
    // record carries trackers, so only Models send them.
    if ((net & kNetAnimUnguaranteed) && object.GetType() == OBJTYPE_MODEL) sections |= kSectionAnimation;
    return sections;
}

std::uint32_t MaskByPending(std::uint32_t sections, std::uint32_t entry) {
    if (!(entry & kRepPendingPosition)) sections &= ~kSectionPosition;
    if (!(entry & kRepPendingRotation)) sections &= ~(kSectionRotation | kSectionYaw);
    if (!(entry & kRepPendingAnimation)) sections &= ~kSectionAnimation;
    if (!(entry & kRepPendingData)) sections &= ~kSectionData;
    return sections;
}

// One object's own record, without its children.
std::uint32_t WriteOwnRecord(CServerMgr& server, CQVObject& object, CServerClient& client, bool full,
                             CPacketWriter& writer) {
    CServerObjData* const data = sm_GetServerData(object);
    CServerReplicationTable* const table = server.GetReplicationTable();
    const bool controlled = client.controlledObject == &object;
    const std::uint16_t net = data ? data->netFlags : 0;
    // The client's own controlled object gets no sections here; its pending marks are dropped
    // further down, so they do not stay owed.
    std::uint32_t sections = controlled ? 0 : SectionsOf(object, net);

    const std::int32_t index = ReplicationIndexOf(object);
    const bool hasEntry = table && index != kNoReplicationIndex && client.replicationRow != kClientNoReplicationRow;
    // Meaningful only with hasEntry; without an index the cast value is not used.
    const auto id = static_cast<std::uint32_t>(index);
    const std::uint32_t before = hasEntry ? table->GetEntryFlags(client.replicationRow, id) : 0;
    std::uint32_t entry = before;
    const bool posPending = (entry & kRepPendingPosition) != 0;
    ServerObjectState* const state = StateOf(client, object);

    // An earlier partial record sent a position and left a settle owed. Now that no newer position
    // is pending, the debt is paid once through kRepSettle.
    if (!controlled && data && state && state->settleOwed && !posPending) {
        state->settleOwed = false;
        data->netFlags &= static_cast<std::uint16_t>(~kNetSettleMarker);
        server.SetChangeFlags(object, kRepSettle);
        // The local copy needs the bit too: the write-back at the end replaces the whole word and
        // could otherwise drop it from the table.
        entry |= kRepSettle;
    }
    std::uint32_t result = kUnguaranteedComplete;
    if (!full) {
        sections = MaskByPending(sections, entry);
        // Complete needs all four pending marks, not just those of sections the object has. With
        // only the position pending, the result is partial.
        if ((entry & kAllPending) != kAllPending) result = kUnguaranteedPartial;
    }
    if (controlled) entry &= ~kAllPending;

    if (sections != 0) {
        // A local client gets raw floats, 96 bits of position and 128 of rotation, where others
        // get the packed forms.
        const bool local = client.IsLocal();
        writer.WriteBits(object.objectId, 16);
        writer.WriteBits(sections, kSectionBits);
        if (sections & kSectionPosition) {
            if (local) {
                WriteFloat(writer, object.pos.x);
                WriteFloat(writer, object.pos.y);
                WriteFloat(writer, object.pos.z);
            } else {
                WritePackedWorldPos(writer, object.pos, msg_GetWorldHooks(MessageFamily::Server));
            }
            // Only a masked record leaves a settle owed. The marker sits on the object and is
            // shared by all clients, while settleOwed belongs to this one.
            if (!full && data) {
                data->netFlags |= kNetSettleMarker;
                if (state) state->settleOwed = true;
            }
            entry &= ~kRepPendingPosition;
        }
        if (sections & kSectionYaw) {
            WriteYawByte(writer, object.rotation);
        } else if (sections & kSectionRotation) {
            if (local) {
                WriteFloat(writer, object.rotation.x);
                WriteFloat(writer, object.rotation.y);
                WriteFloat(writer, object.rotation.z);
                WriteFloat(writer, object.rotation.w);
            } else {
                WriteCompressedRotation(writer, object.rotation, msg_GetCompress());
            }
        }
        if (sections & (kSectionYaw | kSectionRotation)) entry &= ~kRepPendingRotation;
        if (sections & kSectionAnimation) {
            // The cast holds because SectionsOf sets the animation section for OBJTYPE_MODEL
            // alone.
            sm_WriteAnimTrackers(static_cast<const CModelInstance&>(object), writer);
            entry &= ~kRepPendingAnimation;
        }
        if (sections & kSectionData) {
            WriteDataWord(writer, object.unguaranteedData);
            entry &= ~kRepPendingData;
        }
    } else {
        result = kUnguaranteedNothing;
    }
    // Also reached when no section was written, since a settle or the controlled object's dropped
    // marks can have changed the entry.
    if (hasEntry && entry != before) table->SetEntryFlags(client.replicationRow, id, entry);
    return result;
}

// The entry flags and network flags a record may change, to be put back
// when the record is cut away.
struct SavedMarks {
    CQVObject* object;
    std::uint32_t entry;
    std::uint16_t netFlags;
    bool settleOwed;
};

// Visits the object, then its direct children that travel unguaranteed; children of children are
// not followed. Saving, writing and marking as sent all use this walk, so they cover the same
// objects. A child id that finds no object is skipped.
template <class Visit>
void ForRecordObjects(CServerMgr& server, CQVObject& object, Visit&& visit) {
    visit(object);
    for (const CAttachment* a = object.attachments; a; a = a->next) {
        CQVObject* const child = server.FindObject(a->childId);
        if (child && child != &object && TravelsUnguaranteed(*child)) visit(*child);
    }
}

// Must run before the record is written, as writing clears the marks. An object without a table
// entry saves 0, which RestoreMarks does not write back.
void SaveMarks(CServerMgr& server, CQVObject& object, const CServerClient& client, std::vector<SavedMarks>& out) {
    out.clear();
    CServerReplicationTable* const table = server.GetReplicationTable();
    ForRecordObjects(server, object, [&](CQVObject& o) {
        const std::int32_t index = ReplicationIndexOf(o);
        const bool hasEntry = table && index != kNoReplicationIndex && client.replicationRow != kClientNoReplicationRow;
        const ServerObjectState* const state = StateOf(client, o);
        out.push_back({&o, hasEntry ? table->GetEntryFlags(client.replicationRow, static_cast<std::uint32_t>(index)) : 0,
                       NetFlagsOf(o), state && state->settleOwed});
    });
}

// Puts whole words back, so a settle marker or a cleared pending bit from the cut record is undone
// together with the rest. The saved object pointers must still be valid.
void RestoreMarks(CServerMgr& server, const CServerClient& client, const std::vector<SavedMarks>& saved) {
    CServerReplicationTable* const table = server.GetReplicationTable();
    for (const SavedMarks& s : saved) {
        CServerObjData* const data = sm_GetServerData(*s.object);
        if (!data) continue;
        data->netFlags = s.netFlags;
        if (ServerObjectState* const state = StateOf(client, *s.object)) state->settleOwed = s.settleOwed;
        if (table && data->replicationIndex != kNoReplicationIndex && client.replicationRow != kClientNoReplicationRow) {
            table->SetEntryFlags(client.replicationRow, static_cast<std::uint32_t>(data->replicationIndex), s.entry);
        }
    }
}

// Takes the combined result of the record, so one partial child keeps the whole group from
// counting as fully sent. Children that wrote nothing are stamped as well.
void MarkSent(CServerMgr& server, CQVObject& object, const CServerClient& client, std::uint32_t result,
              std::uint32_t now) {
    ForRecordObjects(server, object, [&](CQVObject& o) {
        ServerObjectState* const state = StateOf(client, o);
        if (!state) return;
        state->lastSentMs = now;
        if (result == kUnguaranteedComplete) state->lastFullSendMs = now;
    });
}

// Keeps the first `bits` of what the writer holds.
void CutBack(CPacketWriter& writer, std::uint32_t bits) {
    CPacketReader all;
    all.FromWriter(writer);
    CPacketWriter kept;
    // Copies whole 32-bit words, then the rest: 70 bits go as 32, 32 and 6. The count must not
    // exceed what the writer holds.
    std::uint32_t left = bits;
    for (; left >= 32; left -= 32) kept.WriteBits(all.ReadBits(32), 32);
    if (left > 0) kept.WriteBits(all.ReadBits(left), left);
    writer = std::move(kept);
}

// Rises with speed, size and time since the last send, and falls with distance. At 1280 units,
// speed 256 and age 99 it is 3 * s * 100 / 10, or 30 times the squared size. The floor of 1 on the
// distance term prevents a division by zero and makes everything within 128 units equally near;
// the added ones keep resting or just-sent objects from scoring 0 on those grounds.
float Priority(const CQVObject& object, const CServerClient& client, std::uint32_t age) {
    const float d = std::max((object.pos - client.viewPosition).Mag() * kDistanceUnit, 1.0f);
    const float v = object.velocity.Mag() * kDistanceUnit + 1.0f;
    const float s = object.dims.MagSqr();
    return v * s * (static_cast<float>(age) + 1.0f) / d;
}

}  // namespace

std::uint32_t sm_WriteUnguaranteedObject(CServerMgr& server, CQVObject& object, CServerClient& client, bool full,
                                         CPacketWriter& writer) {
    std::uint32_t result = kUnguaranteedNothing;
    // A record that wrote nothing does not hold back those that did: their
    // marks are gone, so the update must go out and say they were sent.
    ForRecordObjects(server, object, [&](CQVObject& o) {
        const std::uint32_t own = WriteOwnRecord(server, o, client, full, writer);
        // kUnguaranteedNothing is the smallest value, so a plain minimum would let one silent
        // object hide the others. Complete with partial gives partial; nothing with complete gives
        // complete.
        if (own != kUnguaranteedNothing) result = result == kUnguaranteedNothing ? own : std::min(result, own);
    });
    return result;
}

// Returns true when at least one record was kept. Otherwise the unguaranteed writer ends with just
// the bits it came with, and the caller decides whether to send those.
bool CServerMgr::WriteUnguaranteedUpdate(ObjectMgr& objects, UpdateContext& context) {
    CServerClient& client = *context.client;
    if (client.IsLocal()) return false;
    const std::uint32_t guaranteedBits = context.guaranteed->GetBitCount();
    if (context.budget <= 0 || guaranteedBits >= static_cast<std::uint32_t>(context.budget)) return false;
    // What the guaranteed packet left over: a budget of 4000 with 1500 bits used leaves 2500. The
    // time header already in the unguaranteed packet counts against this room.
    const std::uint32_t room = static_cast<std::uint32_t>(context.budget) - guaranteedBits;
    const std::uint32_t now = context.nowMs;
    const auto minPeriod = static_cast<std::uint32_t>(std::max(cv::NetMinUnguaranteedPeriod, 0));
    const auto maxPeriod = static_cast<std::uint32_t>(std::max(cv::NetMaxUnguaranteedPeriod, 0));

    g_heap.clear();
    for (ObjectListLink& head : objects.typeLists) {
        for (ObjectListLink* link = head.next; link != &head; link = link->next) {
            CQVObject* const object = link->object;
            if (!object || !TravelsUnguaranteed(*object) || !(object->flags & kObjVisible)) continue;
            const ServerObjectState* const state = StateOf(client, *object);
            // An object this client holds no state for is left out.
            if (!state) continue;
            const std::uint32_t age = now - state->lastSentMs;
            if (age < minPeriod) continue;
            // A heap rather than a full sort, as the loop below may stop long before the last
            // candidate.
            g_heap.push_back({object, Priority(*object, client, age)});
            std::push_heap(g_heap.begin(), g_heap.end(), Lower);
        }
    }

    // Both measures must be non-zero. Records are then written full, so sections lost on the way
    // are repeated even with no pending mark.
    const bool lossy = client.connection && client.connection->GetLoss() != 0.0f &&
                       client.connection->GetStaleRatio() != 0.0f;
    CPacketWriter& out = *context.unguaranteed;
    std::uint32_t committed = out.GetBitCount();
    bool wrote = false;
    std::vector<SavedMarks> saved;
    while (!g_heap.empty()) {
        CQVObject& object = *g_heap.front().object;
        const ServerObjectState* const state = StateOf(client, object);
        // Apart from loss, a full record is due once the last complete one is more than maxPeriod
        // old.
        const bool full = lossy || (state && now - state->lastFullSendMs > maxPeriod);
        SaveMarks(*this, object, client, saved);
        const std::uint32_t result = sm_WriteUnguaranteedObject(*this, object, client, full, out);
        // Reaching the room exactly counts as overflow: with 2500 bits, a total of 2499 is kept
        // and 2500 is cut.
        if (out.GetBitCount() >= room) {
            // The record that overflowed goes whole, and what it cleared
            // stays owed.
            RestoreMarks(*this, client, saved);
            CutBack(out, committed);
            // Smaller records further down are not tried. Objects left out keep their old send
            // time, so their growing age lifts their priority in later frames.
            break;
        }
        // The point CutBack returns to, so it moves only after a record has fit.
        committed = out.GetBitCount();
        if (result != kUnguaranteedNothing) {
            MarkSent(*this, object, client, result, now);
            wrote = true;
        }
        std::pop_heap(g_heap.begin(), g_heap.end(), Lower);
        g_heap.pop_back();
    }
    // An early break leaves candidates behind; clearing keeps their object pointers from outliving
    // the call.
    g_heap.clear();
    return wrote;
}
