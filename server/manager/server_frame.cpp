// The server's frame, run inside the client's.
#include <algorithm>

#include "core/base/record_array.h"
#include "core/errors/error_report.h"
#include "core/timers/timer_node.h"
#include "files/resources/resource_mgr.h"
#include "net/manager/net_conn.h"
#include "qv_server_shell.h"
#include "server/clients/client_dispatch.h"
#include "server/manager/bandwidth_share.h"
#include "server/manager/server_mgr.h"
#include "server/manager/server_services.h"
#include "server/objects/object_update.h"
#include "server/server_settings.h"
#include "server/sounds/sound_tracker.h"
#include "world/parts/world_server_bsp.h"
#include "world/physics/physics_world.h"

namespace {

constexpr const char* kNetLabel = "Server: ";
// Why a kicked client's connection ends.
constexpr std::uint32_t kDisconnectKicked = 6;

}  // namespace

QVResult CServerMgr::Update(bool hold, std::uint32_t nowMs) {
    lastUpdateMs_ = nowMs;
    IServerShell* const shell = sm_GetServerShell();
    if (shell) shell->PreUpdate();
    GetResourceMgr().FinalizeLoads();
    timers_.BeginFrame();
    const float seconds = static_cast<float>(nowMs) * 0.001f;
    netMgr_.Update(kNetLabel, seconds);

    // The target of the last sharing is compared with the setting. RebalanceBandwidth stores the
    // new value, so one change asks for one sharing.
    if (static_cast<std::uint32_t>(cv::BandwidthTargetServer) != lastBandwidthTarget_) bandwidthRebalance_ = 1;
    if (bandwidthRebalance_) RebalanceBandwidth();

    // This early return still calls PostUpdate, so the shell gets its PreUpdate and PostUpdate in
    // pairs on both paths.
    if (sm_ProcessIncomingPackets(*this) != 0) {
        if (shell) shell->PostUpdate();
        return QV_ERROR;
    }

    if (IsWorldRunning()) {
        if (hold) {
            // No time passes while held: the next frame starts from now.
            timers_.HoldAt(nowMs);
            // On a held frame this pass runs twice: here, ahead of the shell's Update, and again
            // inside UpdateAllClients.
            UpdateClients();
            if (shell) shell->Update(0.0f);
        } else {
            // Time moves first, because the shell's Update and the physics step both take the
            // length of this frame from the game timer.
            timers_.AdvanceTo(nowMs);
            sm_UpdateSoundTrackers(*this);
            const CTimerNode* const gameTimer = GetGameTimer();
            if (shell) shell->Update(gameTimer ? gameTimer->GetFrameSeconds() : 0.0f);
            sm_UpdateObjects(*this);
            StepPhysics();
        }
        UpdateAllClients();
        netMgr_.Update(kNetLabel, seconds);
        // Trackers are freed only after the clients' pass, so one that finished in this frame
        // still exists while the client updates run.
        sm_FreeFinishedTrackers(*this);
    }

    if (cv::ShowGameTime) {
        const CTimerNode* const gameTimer = GetGameTimer();
        sys_DebugPrint("Game time: %.2f", gameTimer ? gameTimer->GetTotalSeconds() : 0.0);
    }
    if (shell) shell->PostUpdate();
    return QV_OK;
}

void CServerMgr::StepPhysics() {
    IWorldServerBSP* const world = sm_GetServerWorld();
    CPhysicsWorld* const physics = world ? world->GetPhysicsWorld() : nullptr;
    const CTimerNode* const gameTimer = GetGameTimer();
    // A frame of 0 ms has nothing to simulate, so it is skipped like a paused one.
    if (!physics || !gameTimer || cv::PausePhysics != 0 || gameTimer->GetFrameMS() == 0) return;
    // Raised to 0 before the cast: a setting of -1 would otherwise become 4294967295 steps.
    const auto maxSteps = static_cast<std::uint32_t>(std::max(cv::PhysicsMaxSteps, 0));
    physics->Step(gameTimer->GetFrameSeconds(), PhysicsFixedStep(cv::PhysicsServerUpdateRate), maxSteps);
}

void CServerMgr::UpdateClients() {
    for (RingLink<CServerClient>* link = clients_.head.next; link != &clients_.head;) {
        // The disconnect below removes the client's record.
        RingLink<CServerClient>* const next = link->next;
        CServerClient& client = *link->item;
        if (client.flags & kClientFlagKick) {
            netMgr_.Disconnect(client.connection, kDisconnectKicked);
        } else {
            client.AdvanceConnect(*this);
        }
        link = next;
    }
}

void CServerMgr::UpdateAllClients() {
    // Kicked clients are disconnected and queued objects removed first, so the updates below work
    // on what is left.
    UpdateClients();
    ProcessPendingRemovals();
    // Unlike UpdateClients, this loop reads the next link after the call, so UpdateClient must
    // leave the client's record in the list.
    for (RingLink<CServerClient>* link = clients_.head.next; link != &clients_.head; link = link->next) {
        UpdateClient(*link->item);
    }
}

void CServerMgr::RebalanceBandwidth() {
    // Target and request are settled before the check for clients, so an empty list counts as done
    // and Update does not come back every frame.
    lastBandwidthTarget_ = static_cast<std::uint32_t>(cv::BandwidthTargetServer);
    bandwidthRebalance_ = 0;
    if (clients_.IsEmpty()) return;
    CRecordArray<BandwidthClaim> claims(clients_.count);
    for (RingLink<CServerClient>* link = clients_.head.next; link != &clients_.head; link = link->next) {
        const CServerClient& client = *link->item;
        claims.Append({client.requestedBandwidth, (client.flags & kClientFlagLocal) != 0, 0, link->item});
    }
    // Without room for the claims the rates stay as they were, and the next
    // frame tries again.
    if (claims.Count() != clients_.count) {
        bandwidthRebalance_ = 1;
        return;
    }
    sm_ShareBandwidth(lastBandwidthTarget_, claims.Data(), claims.Count());
    // The list takes the order of the requests.
    for (std::uint32_t i = 0; i < claims.Count(); ++i) {
        auto* const client = static_cast<CServerClient*>(claims[i].owner);
        // Moving each client to the back in claim order rebuilds the whole list. With a list of A,
        // B, C and claims in the order C, A, B, it becomes A B C, then B C A, then C A B.
        clients_.Remove(client->link);
        clients_.PushBack(client->link);
        // The local client has taken its place in the order by now; its stored bandwidth is left
        // alone.
        if (claims[i].local) continue;
        client->bandwidth = claims[i].given;
        // The rate is kept in the client's record even when there is no connection to set it on.
        if (client->connection) client->connection->SetBandwidth(claims[i].given);
    }
}

void sm_UpdateAllClients() {
    if (g_pServerMgr) g_pServerMgr->UpdateAllClients();
}
