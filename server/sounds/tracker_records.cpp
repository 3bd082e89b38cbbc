// What each client is sent of a sound tracker.
#include "server/sounds/tracker_records.h"

#include <algorithm>
#include <bit>

#include "files/file_tables/server_file_mgr.h"
#include "net/file_ids/file_id_table.h"
#include "net/messages/message_hooks.h"
#include "net/messages/message_packing.h"
#include "net/packets/packet_writer.h"
#include "objects/base/qv_object.h"
#include "server/clients/server_client.h"
#include "server/manager/server_mgr.h"
#include "server/sounds/sound_tracker.h"

namespace {

// Supplies the replication table's callbacks for sound trackers: each is asked with a client row
// and an item id, and decides whether to send the tracker and which bits to write. A creation
// record goes through sm_WriteSoundFields with the position after it, while change and removal
// records are laid out here. The callbacks share the tracker's playingClients: a creation raises
// it on counted trackers, and a removal lowers it unless the client's entry is already marked
// done. The context must be the CServerMgr that sm_TrackerCallbacks stored.
constexpr std::uint8_t kAllFieldsPresent = 7;
constexpr float kMaxWireRadius = 65535.0f;

void WriteFloat(CPacketWriter& writer, float value) { writer.WriteBits(std::bit_cast<std::uint32_t>(value), 32); }

CServerMgr& ServerOf(void* context) { return *static_cast<CServerMgr*>(context); }

// Null without a table or an item. The cast is unchecked, so the id must belong to an item of the
// tracker kind.
CSoundTracker* TrackerItem(void* context, std::uint32_t id) {
    CServerReplicationTable* const table = ServerOf(context).GetReplicationTable();
    return table ? static_cast<CSoundTracker*>(table->GetItem(id)) : nullptr;
}

const CServerClient* ClientOf(CServerMgr& server, std::uint32_t row) {
    CServerReplicationTable* const table = server.GetReplicationTable();
    return table ? static_cast<const CServerClient*>(table->GetClientData(row)) : nullptr;
}

std::uint16_t FileIdOf(const UsedFile* file) { return GetFileIDTable().FindOrAdd(file ? file->GetName() : ""); }

// The done mark sits in one client's entry, so a tracker that one client finished stays relevant
// to the others.
bool Relevant(void* /*context*/, std::uint32_t /*row*/, std::uint32_t /*id*/, std::uint32_t flags) {
    return (flags & kTrackerEntryDone) == 0;
}

// The done mark shares the flag word with the change bits and is taken out here: 0x14 gives 0x10,
// a volume change alone.
std::uint32_t Changes(void* /*context*/, std::uint32_t /*row*/, std::uint32_t /*id*/, std::uint32_t flags) {
    return flags & ~kTrackerEntryDone;
}

std::uint32_t WriteCreation(void* context, std::uint32_t row, std::uint32_t id, CPacketWriter& writer) {
    CServerMgr& server = ServerOf(context);
    CSoundTracker* const tracker = TrackerItem(context, id);
    if (!tracker) return 0;
    const CServerClient* const client = ClientOf(server, row);
    // A copy, since the flags sent differ from client to client while the tracker keeps its own.
    std::uint32_t flags = tracker->flags;
    bool atClient = false;
    if (flags & (kSoundAttached | kSoundAtListener)) {
        const CQVObject* const parent = tracker->GetParent();
        // The client controlling the parent hears the sound at its listener, so its record carries
        // no position.
        if (parent && client && parent == client->controlledObject) {
            flags |= kSoundAtListener;
            atClient = true;
        } else {
            // Everyone else hears it where the object is.
            if ((flags & kSoundAtListener) && parent) tracker->position = parent->pos;
            // 0x2 lies within kSoundPositional, so the radii and the doppler factor get written:
            // 0x808 goes out as 0x00A.
            flags = (flags & ~kSoundAtListener) | 0x2;
        }
    }
    writer.WriteBits(tracker->GetId(), 16);
    // fields.position stays null, which keeps the position out of the shared fields; it follows
    // them below, behind its own presence bit.
    SoundRecordFields fields;
    fields.fileId = FileIdOf(tracker->soundFile);
    fields.flags = flags;
    fields.priority = tracker->priority;
    fields.outerRadius = tracker->outerRadius;
    fields.innerRadius = tracker->innerRadius;
    fields.dopplerFactor = tracker->dopplerFactor;
    fields.volume = tracker->volume;
    fields.pitch = tracker->pitch;
    fields.velocity = &tracker->velocity;
    fields.soundClass = tracker->soundClass;
    fields.serverInfo = tracker->serverInfo;
    fields.alternateDistance = tracker->alternateDistance;
    fields.alternateFileId = FileIdOf(tracker->alternateFile);
    sm_WriteSoundFields(fields, writer);
    if (atClient) {
        writer.WriteBits(0, 1);
    } else {
        writer.WriteBits(1, 1);
        WritePackedWorldPos(writer, tracker->position, msg_GetWorldHooks(MessageFamily::Server));
    }
    // Each creation written counts one client. This must stay paired with the drop in
    // WriteRemoval, or IsDone would turn true too early or not at all.
    if (tracker->counted) ++tracker->playingClients;
    return 0;
}

// The three presence bits are written in any case, each followed by its payload when set. Changes
// of 0x12 give 0, then 1 and 1 for a loop end, then 1 with 8 bits of volume and 32 of fade: 44
// bits. A null tracker sends default values, so the layout still matches the presence bits.
std::uint32_t WriteChange(void* context, std::uint32_t /*row*/, std::uint32_t id, std::uint32_t changes,
                          CPacketWriter& writer) {
    const CSoundTracker* const tracker = TrackerItem(context, id);
    const bool moved = (changes & kTrackerPositionChanged) != 0;
    writer.WriteBits(moved ? 1 : 0, 1);
    if (moved) {
        const QVVector position = tracker ? tracker->position : QVVector{};
        WritePackedWorldPos(writer, position, msg_GetWorldHooks(MessageFamily::Server));
    }
    const bool ended = (changes & (kTrackerLoopEnded | kTrackerKilled)) != 0;
    writer.WriteBits(ended ? 1 : 0, 1);
    // Tells a loop end from a kill; with both bits set (0xA) the loop end wins.
    if (ended) writer.WriteBits((changes & kTrackerLoopEnded) ? 1 : 0, 1);
    const bool volume = (changes & kTrackerVolumeChanged) != 0;
    writer.WriteBits(volume ? 1 : 0, 1);
    if (volume) {
        writer.WriteBits(tracker ? tracker->volume : 0, 8);
        WriteFloat(writer, tracker ? tracker->fadeSeconds : 0.0f);
    }
    return 0;
}

void WriteRemoval(void* context, std::uint32_t row, std::uint32_t id, CPacketWriter& writer) {
    CServerReplicationTable* const table = ServerOf(context).GetReplicationTable();
    const std::uint32_t flags = table ? table->GetEntryFlags(row, id) : 0;
    // kTrackerEntryFinish has the same value as kTrackerLoopEnded, so a loop end still marked in
    // the entry sets this bit too.
    writer.WriteBits((flags & kTrackerEntryFinish) ? 1 : 0, 1);
    // The item is gone once its removal started; only a live one counts.
    if (CSoundTracker* const tracker = TrackerItem(context, id)) {
        if (!(flags & kTrackerEntryDone)) tracker->DropPlayingClient();
    }
}

}  // namespace

// The flags go out ahead of the optional fields because they decide which of those follow. They
// must be final when passed in.
void sm_WriteSoundFields(const SoundRecordFields& fields, CPacketWriter& writer) {
    writer.WriteBits(fields.fileId, 16);
    writer.WriteBits(kAllFieldsPresent, 8);
    writer.WriteBits(fields.flags, 32);
    writer.WriteBits(fields.priority, 8);
    const bool positional = (fields.flags & kSoundPositional) != 0;
    if (positional) {
        // Clamped first because the cast is undefined for a float outside the integer's range; the
        // fraction is dropped.
        const float outer = std::clamp(fields.outerRadius, 0.0f, kMaxWireRadius);
        writer.WriteBits(static_cast<std::uint32_t>(outer), 16);
        // The inner radius travels as a share of the outer: 100 of 400 gives 63.75, sent as 63. An
        // outer radius of 0 skips the division.
        const float ratio = fields.outerRadius > 0.0f ? fields.innerRadius / fields.outerRadius * 255.0f : 0.0f;
        writer.WriteBits(static_cast<std::uint32_t>(std::clamp(ratio, 0.0f, 255.0f)), 8);
        WriteFloat(writer, fields.dopplerFactor);
    }
    if (fields.flags & kSoundVolume) writer.WriteBits(fields.volume, 8);
    if (fields.flags & kSoundPitch) WriteFloat(writer, fields.pitch);
    if (positional && fields.position) {
        WritePackedWorldPos(writer, *fields.position, msg_GetWorldHooks(MessageFamily::Server));
    }
    if (fields.flags & kSoundMoving) {
        // A missing velocity is sent as a zero vector, because the flag already announced the
        // field.
        WriteCompressedPosition(writer, fields.velocity ? *fields.velocity : QVVector{}, msg_GetCompress());
    }
    writer.WriteBits(fields.soundClass, 16);
    writer.WriteBits(fields.serverInfo, 32);
    if (fields.flags & kSoundAlternate) {
        WriteFloat(writer, fields.alternateDistance);
        writer.WriteBits(fields.alternateFileId, 16);
    }
}

ReplicationKindCallbacks sm_TrackerCallbacks(CServerMgr& server) {
    ReplicationKindCallbacks callbacks;
    // Only the address is kept, so the server must outlive every use of the callbacks.
    callbacks.context = &server;
    callbacks.isRelevant = Relevant;
    callbacks.getChanges = Changes;
    callbacks.writeUpdate = WriteChange;
    callbacks.writeAddition = WriteCreation;
    callbacks.writeRemoval = WriteRemoval;
    return callbacks;
}
