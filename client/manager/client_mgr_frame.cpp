// The client frame, in its order, and its parts.
#include <algorithm>
#include <vector>

#include "client/client_settings.h"
#include "client/graphs/frame_rate_graph.h"
#include "client/input/input_mgr.h"
#include "client/manager/client_mgr.h"
#include "client/manager/client_model_keys.h"
#include "client/session/client_shell.h"
#include "core/console/console_print.h"
#include "core/console/console_view.h"
#include "core/os/os_time.h"
#include "core/os/stepped_clock.h"
#include "core/os/sys_system.h"
#include "core/startup/client_globals.h"
#include "core/timers/timer_node.h"
#include "files/resources/resource_mgr.h"
#include "net/manager/net_conn.h"
#include "net/manager/net_settings.h"
#include "net/messages/message_ids.h"
#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "objects/base/client_obj_data.h"
#include "objects/instances/model_instance.h"
#include "qv_client_shell.h"
#include "render/render_bridge.h"
#include "server/server_settings.h"
#include "sound/sound_mgr.h"
#include "world/parts/world_client_bsp.h"
#include "world/physics/physics_world.h"

namespace {

QV_HOLDER(IClientShell, g_pGameShell, kClientShellName, kClientShellVersion);
QV_HOLDER(IWorldClientBSP, g_pClientWorld, kWorldClientBSPName, kWorldClientBSPVersion);

// Opaque red.
constexpr std::uint32_t kSoundCountColour = 0xFFFF0000u;
constexpr float kShrunkWindowSeconds = 0.1f;

}  // namespace

QVResult CClientMgr::Update() {
    const std::uint64_t frameStart = os_GetPerfCounter();
    GetResourceMgr().FinalizeLoads();
    timers_.BeginFrame();
    // No client time passes while the application is inactive; the roots
    // take the whole gap, bounded by each timer's maximum step, once it is
    // active again.
    if (sys_IsAppActive()) {
        const std::uint32_t now = os_GetTimeMS();
        const std::uint32_t last = timers_.GetTime();
        timers_.AdvanceTo(now);
        CountFrame(now - last);
    }
    // Only a positive value sleeps: the frame must never block for long.
    if (cv::ClientSleepMS > 0) sys_Sleep(static_cast<std::uint32_t>(cv::ClientSleepMS));
    FollowSoundEnable();
    DeliverKeys();
    if (sys_IsAppActive() && input_) input_->Update();
    if (shell_ && shell_->IsWorldLoaded() && shell_->GetConnection()) SendClientRate(netMgr_, shell_->GetConnection());
    if (shell_) {
        const QVResult result = RunSession();
        if (result != QV_OK) return ProcessError(result);
        StepPhysics();
    } else {
        RunGameWithoutSession();
    }
    ShowSoundCounts();
    if (g_RenderBridge.UpdateVideoTextures) g_RenderBridge.UpdateVideoTextures(GetMainTimerFrameMS());
    LimitFrameRate(os_GetPerfCounterDelta(frameStart, os_GetPerfCounter()));
    return QV_OK;
}

void CClientMgr::FollowSoundEnable() {
    CSoundMgr* const sound = GetSoundMgr();
    const bool wanted = cv::SoundEnable != 0;
    if (!sound->IsInitialised() || sound->IsEnabled() == wanted) return;
    sound->SetEnabled(wanted);
    if (wanted) {
        sound->ResumeAll();
    } else {
        sound->PauseAll();
    }
}

QVResult CClientMgr::RunSession() {
    inShellUpdate_ = 1;
    const QVResult result = shell_->Update();
    inShellUpdate_ = 0;
    // The disconnect has told the game already.
    if (shell_ && !shell_->GetConnection()) EndShell();
    // A session that ended inside its own update goes now.
    pendingDeleteShell_.reset();
    return result;
}

void CClientMgr::RunGameWithoutSession() {
    if (!g_pGameShell) return;
    netMgr_.Update("Client: ", static_cast<float>(timers_.GetTime()) * 0.001f);
    g_pGameShell->PreUpdate();
    UpdateAnimations();
    g_pGameShell->Update();
    g_pGameShell->PostUpdate();
}

void CClientMgr::StepPhysics() {
    CPhysicsWorld* const world = g_pClientWorld ? g_pClientWorld->GetPhysicsWorld() : nullptr;
    const std::uint32_t frameMs = GetMainTimerFrameMS();
    if (!world || cv::PausePhysics != 0 || frameMs == 0) return;
    const auto maxSteps = static_cast<std::uint32_t>(std::max(cv::PhysicsMaxSteps, 0));
    world->Step(static_cast<float>(frameMs) * 0.001f, PhysicsFixedStep(cv::PhysicsClientUpdateRate), maxSteps);
}

void CClientMgr::CountFrame(std::uint32_t elapsedMs) {
    if (elapsedMs == 0) return;
    const float seconds = static_cast<float>(elapsedMs) * 0.001f;
    frameRate_.count += 1.0f;
    frameRate_.elapsed += seconds;
    if (frameRate_.length != 0.0f && frameRate_.elapsed > frameRate_.length) {
        // The rate stays; the history shrinks to a tenth of a second.
        frameRate_.count = frameRate_.count / frameRate_.elapsed * kShrunkWindowSeconds;
        frameRate_.elapsed = kShrunkWindowSeconds;
    }
    if (frameRateGraph_ && GetMainTimerFrameMS() != 0) FeedFrameRateGraph(frameRateGraph_, seconds);
}

void CClientMgr::DeliverKeys() {
    if (!g_pGameShell) return;
    // The counts are read again after every call: keys queued meanwhile
    // arrive in the same pass.
    for (std::uint32_t i = 0; i < sys_GetKeyDownCount(); ++i) {
        // While the console is up it takes the presses instead of the game;
        // the releases still reach the game, so no key it saw go down stays held.
        if (sys_IsConsoleUp()) {
            con_HandleKey(sys_GetKeyDown(i));
        } else {
            g_pGameShell->OnKeyDown(sys_GetKeyDown(i), sys_GetKeyDownRepeat(i));
        }
    }
    for (std::uint32_t i = 0; i < sys_GetKeyUpCount(); ++i) g_pGameShell->OnKeyUp(sys_GetKeyUp(i));
    sys_ClearKeyDowns();
    sys_ClearKeyUps();
}

void CClientMgr::SendClientRate(CNetMgr& netMgr, CNetConn* connection) {
    if (!connection) return;
    CPacketWriter writer;
    writer.WriteBits(CTS_BANDWIDTH, kMessageIdBits);
    const std::uint16_t units = cl_BandwidthUnits(cv::BandwidthTargetClient);
    writer.WriteBits(units, 16);
    const bool changed = units != lastBandwidth_;
    if (changed) {
        connection->SetBandwidth(static_cast<std::uint32_t>(std::max(cv::BandwidthTargetClient, 0)));
        lastBandwidth_ = units;
    }
    const std::vector<std::uint16_t> finished = GetSoundMgr()->GetFinishedServerSounds();
    if (!changed && finished.empty()) return;
    for (const std::uint16_t id : finished) writer.WriteBits(id, 16);
    CPacketReader packet;
    packet.FromWriter(writer);
    netMgr.Send(packet, connection, 1);
}

void CClientMgr::UpdateAnimations() {
    const std::uint32_t mainFrameMs = GetMainTimerFrameMS();
    ObjectListLink& models = objectMgr_.typeLists[OBJTYPE_MODEL];
    for (ObjectListLink* link = models.next; link != &models; link = animationWalkNext_) {
        // The game may remove objects from inside OnModelKey; RemoveObject
        // moves this past the one it removes.
        animationWalkNext_ = link->next;
        auto* const instance = dynamic_cast<CModelInstance*>(link->object);
        if (!instance) continue;
        const std::uint32_t ms = instance->timer ? instance->timer->GetFrameMS() : mainFrameMs;
        if (ms != 0) instance->UpdateAnimations(ms, &cl_DeliverModelKey);
    }
    animationWalkNext_ = nullptr;
}

void CClientMgr::ShowSoundCounts() {
    CSoundMgr* const sound = GetSoundMgr();
    if (!sound->IsInitialised() || !sound->IsEnabled()) return;
    sound->Update();
    if (cv::SoundShowCounts) {
        con_Printf(kSoundCountColour, 0, "Sounds: playing:%u, heard:%u", sound->GetPlayingCount(),
                   sound->GetVoicesPlaying());
    }
    if (cv::SoundShowHWCounts) {
        con_Printf(kSoundCountColour, 0, "HW Sounds: playing:%u, heard:%u max:%u", sound->GetPlayingCount(),
                   sound->Get3DVoicesPlaying(), sound->Get3DVoiceCount());
    }
}

void CClientMgr::LimitFrameRate(double frameSeconds) {
    if (cv::MaxFPS == 0.0f) return;
    // The stepped clock stands still within a frame: a hold would never end,
    // and the frame is as long as the step anyway.
    if (os_IsSteppedClockOn()) return;
    const double target = 1.0 / static_cast<double>(cv::MaxFPS);
    if (!(frameSeconds < target)) return;
    const double remaining = target - frameSeconds;
    // Counted on the millisecond clock as an unsigned difference, so that
    // its wrap ends the hold rather than stretching it for weeks.
    const std::uint32_t start = os_GetTimeMS();
    while (static_cast<double>(os_GetTimeMS() - start) * 0.001 < remaining) sys_Sleep(1);
}
