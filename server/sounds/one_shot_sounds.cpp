// One-shot sound records and the links that queue them to clients.
#include "server/sounds/one_shot_sounds.h"

#include "files/file_tables/server_file_mgr.h"
#include "net/file_ids/file_id_table.h"
#include "net/packets/packet_writer.h"
#include "server/clients/server_client.h"
#include "server/manager/server_mgr.h"
#include "server/sounds/server_sounds.h"
#include "server/sounds/tracker_records.h"

namespace {

// A null file is looked up under the empty name, so callers can pass an absent alternate file
// without a check.
std::uint16_t FileIdOf(const UsedFile* file) { return GetFileIDTable().FindOrAdd(file ? file->GetName() : ""); }

float DistanceSquared(const QVVector& a, const QVVector& b) {
    const float x = a.x - b.x;
    const float y = a.y - b.y;
    const float z = a.z - b.z;
    return x * x + y * y + z * z;
}

}  // namespace

// The record comes back linked but unfilled. The caller must fill it before the queues are next
// written, because a record without a sound file is skipped and released.
OneShotSound* sm_QueueSoundRecord(CServerMgr& server) {
    CountedRing<CServerClient>& clients = server.GetClients();
    if (clients.IsEmpty()) return nullptr;
    ServerSounds& sounds = server.GetSounds();
    OneShotSound* const record = sounds.recordPool.Make();
    if (!record) return nullptr;
    for (RingLink<CServerClient>* node = clients.head.next; node != &clients.head; node = node->next) {
        CServerClient& client = *node->item;
        if (client.state != kClientInWorld) continue;
        SoundRecordLink* const link = sounds.linkPool.Make();
        // When links run out, the clients already linked still get the sound and the rest miss it.
        if (!link) break;
        link->record = record;
        // Inserting before the queue's head puts the link at the tail, so sounds go out in the
        // order they were queued.
        client.soundQueue.InsertBefore(link->clientNode);
        record->links.PushBack(link->recordNode);
    }
    // Nobody would ever release a record no client holds.
    if (record->links.count == 0) {
        sounds.recordPool.Destroy(record);
        return nullptr;
    }
    return record;
}

void sm_ReleaseSoundLink(CServerMgr& server, SoundRecordLink& link) {
    ServerSounds& sounds = server.GetSounds();
    // The record pointer is saved first, since the link is destroyed before the record's count is
    // tested. With two clients, the first release leaves a count of 1 and the second frees the
    // record.
    OneShotSound* const record = link.record;
    link.clientNode.Unlink();
    if (record && link.recordNode.IsLinked()) record->links.Remove(link.recordNode);
    sounds.linkPool.Destroy(&link);
    if (record && record->links.count == 0) sounds.recordPool.Destroy(record);
}

void sm_ReleaseClientSounds(CServerMgr& server, CServerClient& client) {
    while (client.soundQueue.IsLinked()) sm_ReleaseSoundLink(server, *client.soundQueue.next->item);
}

bool sm_WriteSoundRecord(CServerMgr& /*server*/, const CServerClient& client, const OneShotSound& record,
                         CPacketWriter& writer) {
    if (!record.soundFile) return false;
    const PlaySoundInfo& info = record.info;
    std::uint32_t flags = info.flags;
    bool atClient = false;
    if (flags & kSoundAtListener) {
        if (info.parentObject && info.parentObject == client.controlledObject) {
            atClient = true;
        } else {
            // For a client that does not control the parent, the listener flag gives way to bit
            // 0x2 and the position is sent. This comes before the positional test, which must see
            // the changed flags.
            flags = (flags & ~kSoundAtListener) | 0x2;
        }
    }
    if (flags & kSoundPositional) {
        const float reach = 2.0f * info.outerRadius;
        // Squared distances avoid a square root. An outer radius of 500 gives a reach of 1000: a
        // sound exactly 1000 away is still written, one beyond it is not.
        if (DistanceSquared(info.position, client.viewPosition) > reach * reach) return false;
    }
    writer.WriteBits(1, 1);
    SoundRecordFields fields;
    fields.fileId = FileIdOf(record.soundFile);
    fields.flags = flags;
    fields.priority = info.priority;
    fields.outerRadius = info.outerRadius;
    fields.innerRadius = info.innerRadius;
    fields.dopplerFactor = info.dopplerFactor;
    fields.volume = info.volume;
    fields.pitch = info.pitch;
    fields.position = atClient ? nullptr : &info.position;
    fields.velocity = &info.velocity;
    fields.soundClass = static_cast<std::uint16_t>(info.soundClass);
    fields.serverInfo = info.serverInfo;
    fields.alternateDistance = info.alternateDistance;
    fields.alternateFileId = FileIdOf(record.alternateFile);
    sm_WriteSoundFields(fields, writer);
    return true;
}

bool sm_WriteQueuedSounds(CServerMgr& server, CServerClient& client, CPacketWriter& writer) {
    if (!client.soundQueue.IsLinked()) return false;
    // Each pass releases the front link even if its record wrote nothing, so the loop always ends.
    // Two written sounds give 1, fields, 1, fields, 0; if none is for this client, only the 0 bit
    // goes out and the result is still true.
    while (client.soundQueue.IsLinked()) {
        SoundRecordLink& link = *client.soundQueue.next->item;
        if (link.record) sm_WriteSoundRecord(server, client, *link.record, writer);
        sm_ReleaseSoundLink(server, link);
    }
    writer.WriteBits(0, 1);
    return true;
}
