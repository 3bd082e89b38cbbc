// The client manager's life, its errors, its tables and its session.
#include "client/input/input_mgr.h"
#include "client/manager/client_mgr.h"
#include "core/startup/input_backends.h"

#include <cmath>
#include <cstring>

#include "client/graphs/frame_rate_graph.h"
#include "client/session/client_shell.h"
#include "core/base/scope_guard.h"
#include "core/base/strings.h"
#include "core/console/client_console.h"
#include "core/console/console_print.h"
#include "core/errors/error_show.h"
#include "core/errors/error_text.h"
#include "core/modules/bm_module.h"
#include "core/os/os_time.h"
#include "core/startup/client_globals.h"
#include "core/timers/timer_interface.h"
#include "core/timers/timer_node.h"
#include "client/client_settings.h"
#include "files/file_tables/client_file_mgr.h"
#include "net/replication/client_id_table.h"
#include "objects/base/client_obj_data.h"
#include "objects/base/object_classes.h"
#include "objects/base/qv_object.h"
#include "objects/models/model_db.h"
#include "qv_client_shell.h"
#include "render/render_bridge.h"
#include "sound/sound_mgr.h"
#include "world/bsp/world_model_object.h"
#include "world/file/world_shared_bsp.h"

namespace {

QV_HOLDER(IClientShell, g_pGameShell, kClientShellName, kClientShellVersion);
QV_HOLDER(IClientFileMgr, g_pClientFiles, kClientFileMgrName, kClientFileMgrVersion);
QV_HOLDER(IWorldSharedBSP, g_pSharedWorld, kWorldSharedBSPName, kWorldSharedBSPVersion);

constexpr QVResult kFlagsMask = ERROR_DISCONNECT | ERROR_SHUTDOWN;
// The walkable-slope limit of client movement.
constexpr float kClientWalkableSlope = -0.70710677f;

}  // namespace

CClientMgr* g_pClientMgr = nullptr;

CClientMgr* CreateClientMgr() {
    // The banks of the client's object manager build these classes.
    obj_RegisterObjectClasses();
    world_RegisterObjectClasses();
    QVOwned<CClientMgr> manager = qv_MakeOwned<CClientMgr>();
    if (!manager) return nullptr;
    g_pClientMgr = manager.release();
    if (g_pClientFiles) g_pClientFiles->Init();
    return g_pClientMgr;
}

void DeleteClientMgr(CClientMgr* manager) {
    if (!manager) return;
    QVOwned<CClientMgr>{manager}.reset();
    if (g_pClientMgr == manager) g_pClientMgr = nullptr;
}

CClientMgr::CClientMgr()
    : constructedMs_(os_GetTimeMS()),
      moveCallbacks_(*this),
      clientRecordPool_(mem_CreatePoolFor<CClientObjData>(kClientObjDataPerBlock)),
      replicationIds_(qv_MakeOwned<CClientObjectIDTable>()) {
    moveState_.walkableSlopeLimit = kClientWalkableSlope;
    netMgr_.Init();
    input_ = CreateInputMgr(sys_GetInputBackend());
    input_RegisterInputMgr(input_);
}

CClientMgr::~CClientMgr() {
    // A manager deleted without Term (an out-of-memory exit can cut Term
    // short): its session ends first, while all it reaches still stands,
    // and nothing may reach the manager afterwards.
    if (shell_ || pendingDeleteShell_) {
        inShellUpdate_ = 0;
        EndShell();
        pendingDeleteShell_.reset();
    }
    con_SetGameHook(nullptr);
    RemoveHooks();
    // Objects a manager deleted without Term still had give their records
    // back before the pool goes, and leave their sectors.
    RemoveAllObjects();
    replicationIds_.reset();
    if (clientRecordPool_) clientRecordPool_->Release();
    clientRecordPool_ = nullptr;
    objectIds_.clear();
    physicsBspRef_.Clear();
    timer_UnbindSide(&timers_);
    input_UnregisterInputMgr(input_);
    if (input_) input_->Destroy();
    input_ = nullptr;
    timers_.Term();
    netMgr_.Term();
    // A manager deleted without Term still gives its module back.
    FreeClientModule();
    objectMgr_.Term();
}

void CClientMgr::FreeClientModule() {
    LoadedModule* const module = clientModule_;
    clientModule_ = nullptr;
    bm_FreeModule(module);
}

void CClientMgr::SetError(QVResult code, std::initializer_list<const char*> inserts) {
    sys_GetErrorText(errorText_, kClientErrorTextUnits, code, inserts);
}

QVResult CClientMgr::ProcessError(QVResult flags) {
    const QVResult code = flags & ~kFlagsMask;
    if (flags & ERROR_DISCONNECT) {
        const std::uint32_t failed = shellStarts_;
        if (g_pGameShell) g_pGameShell->OnEvent(CLIENTSHELL_EVENT_ERROR, code);
        // A game that starts another session when it hears of the error keeps
        // it (that start ended the failed one).
        if (shell_ && shellStarts_ == failed) EndShell();
        sys_ShowError(errorText_);
        return 0;
    }
    if (flags & ERROR_SHUTDOWN) {
        if (g_pGameShell) g_pGameShell->OnEvent(CLIENTSHELL_EVENT_ERROR, code);
        r_TermRender();
        sys_Quit(errorText_);
        return 1;
    }
    return 0;
}

void CClientMgr::GetRenderMode(RenderMode* mode) const {
    if (!mode) return;
    *mode = RenderMode{};
    mode->ScreenWidth = static_cast<std::uint32_t>(cv::ScreenWidth);
    mode->ScreenHeight = static_cast<std::uint32_t>(cv::ScreenHeight);
    mode->BitDepth = static_cast<std::uint32_t>(cv::BitDepth);
    if (!consoleUp_) return;
    const ConsoleVar* const device = con_FindVar(con_GetClientConsole(), "DeviceName");
    if (device && device->value) SafeStrcpy(mode->DeviceName, device->value, sizeof(mode->DeviceName));
}

QVResult CClientMgr::RestartRender() {
    RenderMode mode;
    GetRenderMode(&mode);
    return r_InitRender(mode);
}

void CClientMgr::RestartConsole() {
    // Without a font (no renderer yet) the window stays closed, its lines kept.
    con_RestartClientView();
}

void CClientMgr::AttachFrameRateGraph(CPerfGraph* graph) {
    if (graph == frameRateGraph_) return;
    ReleaseFrameRateGraph(frameRateGraph_);
    frameRateGraph_ = graph;
}

void CClientMgr::EndShell() {
    if (endingShell_) return;
    replicationIds_->Reset();
    if (shell_) {
        // Shut down while it is still the current session, so that it ends
        // what only the current one holds. The game hears of the world's end
        // and its objects' removal meanwhile, and must not replace or delete
        // the session under it.
        endingShell_ = true;
        {
            const QVScopeGuard ended([this] { endingShell_ = false; });
            shell_->Shutdown();
        }
        // The session whose update is running beneath us is deleted by the
        // frame. Only one can be: a session started meanwhile (already
        // pending the old one) never ran its update and goes at once.
        if (inShellUpdate_ && !pendingDeleteShell_) pendingDeleteShell_ = std::move(shell_);
        shell_.reset();
    }
    // The next session's server has not heard this client's rate yet.
    lastBandwidth_ = 0;
    netMgr_.SetNetHandler(&defaultNetHandler_);
}

void CClientMgr::SetObjectID(std::uint16_t id, const ObjectIdEntry& entry) {
    if (id >= objectIds_.size()) objectIds_.resize(std::size_t{id} + 1);
    objectIds_[id] = entry;
}

void CClientMgr::ClearObjectID(std::uint16_t id) {
    if (id < objectIds_.size()) objectIds_[id] = ObjectIdEntry{};
}

CQVObject* CClientMgr::FindObject(std::uint16_t id) const {
    const ObjectIdEntry* const entry = GetObjectIDEntry(id);
    return entry && entry->kind == kObjectIdObject ? static_cast<CQVObject*>(entry->item) : nullptr;
}

const ObjectIdEntry* CClientMgr::GetObjectIDEntry(std::uint16_t id) const {
    return id < objectIds_.size() ? &objectIds_[id] : nullptr;
}

bool CClientMgr::AddSkyObject(CQVObject* object) {
    if (!object) return false;
    // Flags2 can change between the two sky bits: one entry per object, so
    // that removing it leaves nothing behind for the renderer.
    for (std::uint32_t i = 0; i < skyObjectCount_; ++i) {
        if (skyObjects_[i] == object) return true;
    }
    if (skyObjectCount_ >= kMaxSkyObjects) return false;
    skyObjects_[skyObjectCount_++] = object;
    return true;
}

void CClientMgr::GetSkyDef(CQVObject*** objects, std::int32_t* count, float* transform) {
    if (transform) std::memcpy(transform, &skyTransform_, sizeof(skyTransform_));
    if (objects) *objects = skyObjects_;
    if (count) *count = static_cast<std::int32_t>(skyObjectCount_);
}

void CClientMgr::RemoveSkyObject(CQVObject* object) {
    for (std::uint32_t i = 0; i < skyObjectCount_; ++i) {
        if (skyObjects_[i] != object) continue;
        skyObjects_[i] = skyObjects_[--skyObjectCount_];
        skyObjects_[skyObjectCount_] = nullptr;
        return;
    }
}

std::uint32_t CClientMgr::GetMainTimerFrameMS() const {
    const CTimerNode* const timer = GetMainTimer();
    return timer ? timer->GetFrameMS() : 0;
}

std::uint32_t CClientMgr::GetMainTimerTotalMS() const {
    const CTimerNode* const timer = GetMainTimer();
    return timer ? timer->GetTotalMS() : 0;
}

std::uint32_t CClientMgr::GetClientRecordsInUse() const {
    return clientRecordPool_ ? clientRecordPool_->GetInUseCount() : 0;
}

CClientObjData* CClientMgr::GetClientRecord(const CQVObject& object) {
    if (object.IsServerObject()) return nullptr;
    return static_cast<CClientObjData*>(object.clientData);
}

void CClientMgr::FreeUnusedResources() {
    if (g_pSharedWorld) g_pSharedWorld->UnloadWorldAssets();
    CModelDB::Instance().FreeUnusedModels();
    GetSoundMgr()->KillUnownedSounds();
    if (g_RenderBridge.FreeUnusedRenderResources) g_RenderBridge.FreeUnusedRenderResources();
}

void FreeUnusedSoundsAndMaterials() {
    GetSoundMgr()->KillUnownedSounds();
    if (g_RenderBridge.FreeUnusedRenderResources) g_RenderBridge.FreeUnusedRenderResources();
}

std::uint16_t cl_BandwidthUnits(std::int32_t bitsPerSecond) {
    if (bitsPerSecond < 0) return 0;
    const std::int32_t units = bitsPerSecond / kBandwidthUnitBits;
    return units > 0xFFFF ? 0xFFFF : static_cast<std::uint16_t>(units);
}

std::uint32_t cl_SoundStartOffsetMs(float seconds) {
    // The conversion of a value outside the target's range is undefined.
    if (!std::isfinite(seconds)) return 0;
    const double ms = static_cast<double>(seconds) * 1000.0 + 0.5;
    if (ms <= 0.0) return 0;
    if (ms >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(ms);
}
