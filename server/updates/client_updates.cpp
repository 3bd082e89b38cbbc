// Each client's two update messages of a frame.
#include "server/updates/client_updates.h"

#include <algorithm>

#include "core/os/os_time.h"
#include "core/timers/timer_node.h"
#include "net/manager/net_conn.h"
#include "net/messages/message_ids.h"
#include "net/packets/packet_writer.h"
#include "net/replication/server_replication_table.h"
#include "server/clients/client_messages.h"
#include "server/clients/server_client.h"
#include "server/console/packet_trace.h"
#include "server/manager/server_mgr.h"
#include "server/server_settings.h"
#include "server/sounds/one_shot_sounds.h"

namespace {

// Builds and sends one client's two update packets for a frame. UpdateClient works out a bit
// budget from the time since the client's last turn, fills the guaranteed packet with replication
// records and queued sounds, and leaves what remains of the budget to WriteUnguaranteedUpdate.
// That order matters, because the unguaranteed part measures the guaranteed packet to find its
// room. Both packets start with a message id and the same time header.
constexpr std::uint16_t kTimeHeaderMark = 0xFFFF;
// The message id alone.
constexpr std::uint32_t kEmptyPacketBits = 8;

}  // namespace

// Adds 80 bits: 16 of mark and two 32-bit times. Without a game timer the game time goes out as 0.
void sm_WriteTimeHeader(CServerMgr& server, CPacketWriter& writer, std::uint32_t systemMs) {
    const CTimerNode* const gameTimer = server.GetGameTimer();
    writer.WriteBits(kTimeHeaderMark, 16);
    writer.WriteBits(gameTimer ? gameTimer->GetTotalMS() : 0, 32);
    writer.WriteBits(systemMs, 32);
}

bool sm_SendUpdatePacket(CServerMgr& server, const UpdateContext& context, CPacketWriter& packet, bool guaranteed) {
    if (packet.GetBitCount() <= kEmptyPacketBits) return false;
    sm_TracePacket(packet);
    return sm_SendToClient(server, *context.client, packet, guaranteed);
}

void CServerMgr::UpdateClient(CServerClient& client) {
    const std::uint32_t now = os_GetTimeMS();
    // Unsigned, so the difference stays right when the millisecond clock wraps.
    const std::uint32_t elapsed = now - client.lastUpdateMs;
    // A client that is skipped still has its time moved on, so it does not
    // come back with the allowance of all the time it was away.
    client.lastUpdateMs = now;
    CNetConn* const connection = client.connection;
    if (!connection || connection->IsTimedOut() || client.state != kClientInWorld) return;

    // Asks for three times the elapsed seconds and keeps a third of the answer: 50 ms passes 0.15.
    const std::int32_t budget = connection->GetSendBudget(3.0f * static_cast<float>(elapsed) * 0.001f) / 3;
    if (budget <= 0) return;

    CPacketWriter guaranteed;
    CPacketWriter unguaranteed;
    guaranteed.WriteBits(STC_UPDATE, kMessageIdBits);
    unguaranteed.WriteBits(STC_UNGUARANTEED_UPDATE, kMessageIdBits);
    sm_WriteTimeHeader(*this, guaranteed, now);
    sm_WriteTimeHeader(*this, unguaranteed, now);

    bool guaranteedContent = false;
    CServerReplicationTable* const table = GetReplicationTable();
    // The queue is a ring, empty when its head points to itself.
    const bool soundsQueued = client.soundQueue.next != &client.soundQueue;
    if (table && client.replicationRow != kClientNoReplicationRow &&
        (soundsQueued || table->ClientNeedsUpdate(client.replicationRow))) {
        // The replication records are offered half the budget, so they do not claim all of it
        // ahead of the moving objects.
        guaranteedContent = table->WriteClientUpdate(client.replicationRow, guaranteed, budget / 2);
    }
    if (sm_WriteQueuedSounds(*this, client, guaranteed)) guaranteedContent = true;

    const CTimerNode* const gameTimer = GetGameTimer();
    UpdateContext context;
    context.client = &client;
    context.guaranteed = &guaranteed;
    context.unguaranteed = &unguaranteed;
    context.budget = budget;
    context.nowMs = now;
    context.frameMs = gameTimer ? gameTimer->GetFrameMS() : 0;
    const bool unguaranteedContent = WriteUnguaranteedUpdate(GetObjectMgr(), context);
    const auto maxPeriod = static_cast<std::uint32_t>(std::max(cv::NetMaxUnguaranteedPeriod, 0));
    // With no records to send, a packet holding just the time header still goes out once the last
    // one is more than maxPeriod old. A negative setting counts as 0.
    const bool sendUnguaranteed = unguaranteedContent || now - client.lastUnguaranteedMs > maxPeriod;
    if (sendUnguaranteed) client.lastUnguaranteedMs = now;

    if (guaranteedContent) sm_SendUpdatePacket(*this, context, guaranteed, true);
    if (sendUnguaranteed) sm_SendUpdatePacket(*this, context, unguaranteed, false);
    if (client.flags & kClientFlagGlobalStatePending) sm_SendGlobalState(*this, client);
}
