/*
 * Starts the server, ends it, and passes the free functions' calls to the running one. The
 * constructor sizes the pools and ties replication and id growth to this object; Init then clears
 * what an earlier run left and brings up the parts in order. TermWorld takes them down again,
 * guarded by initialised_, and Term calls it before releasing the pools. Flags record which
 * services and holds were really taken, so only those are given back. Without a server the free
 * functions do nothing or report failure.
 */
#include "server/manager/server_mgr.h"

#include <cstring>

#include "core/base/hash_table.h"
#include "core/console/console_exec.h"
#include "core/errors/error_report.h"
#include "core/os/os_time.h"
#include "core/timers/timer_interface.h"
#include "files/file_tables/server_file_mgr.h"
#include "files/resources/extension_registry.h"
#include "files/resources/resource_mgr.h"
#include "objects/base/object_classes.h"
#include "objects/models/model_resource_handler.h"
#include "qv_server_shell.h"
#include "server/clients/client_handlers.h"
#include "server/console/packet_trace.h"
#include "server/console/server_console_state.h"
#include "server/interface/server_interface.h"
#include "server/manager/server_services.h"
#include "server/replication/object_replication.h"
#include "server/server_settings.h"
#include "world/bsp/world_model_object.h"
#include "world/file/world_shared_bsp.h"
#include "world/parts/world_server_bsp.h"
#include "world/physics/physics_system.h"

CServerMgr* g_pServerMgr = nullptr;

namespace {

// The arrays each client keeps by object id follow the ids.
bool GrowClientStates(void* manager, std::uint32_t count) {
    // The untyped pointer is the manager that the constructor gave to SetGrowth.
    return sm_GrowObjectStates(static_cast<CServerMgr*>(manager)->GetClients(), count);
}

}  // namespace

CServerMgr::CServerMgr()
    : objectListHeaders_(kObjectListHeadersPerBlock),
      objectListLinks_(kObjectListLinksPerBlock),
      serverData_(kServerObjDataPerBlock),
      interlinks_(kInterlinksPerBlock),
      lastBandwidthTarget_(static_cast<std::uint32_t>(cv::BandwidthTargetServer)),
      replication_(qv_MakeOwned<CServerReplicationTable>()) {
    moveState_.SetGlobalForce(QVVector(0.0f, kServerGravity, 0.0f));
    ids_.SetGrowth(GrowClientStates, this);
    // The table may be missing when memory ran out, and the callbacks are installed only with it.
    if (replication_) sm_InstallReplicationCallbacks(*this);
}

CServerMgr::~CServerMgr() { Term(); }

bool CServerMgr::Init(bool sharedServices, bool trackAssetCRCs) {
    // Set before anything can fail, so TermWorld also clears up after an Init that stopped
    // halfway; while this is false it returns at once.
    initialised_ = true;
    // The banks are made for the object classes known when they are made.
    obj_RegisterObjectClasses();
    world_RegisterObjectClasses();
    // Ended first, so Init can run again on a manager that was used before.
    objectMgr_.Term();
    if (objectMgr_.Init() != QV_OK) return false;
    sm_FillServerInterface();
    netMgr_.Init();
    netMgr_.SetNetHandler(this);

    lastError_ = QV_OK;
    errorText_[0] = u'\0';
    ids_.Term();
    FreeGameInfo();
    worldNotRunning_ = 1;
    serverFlags_ = (sharedServices ? kServerSharedServices : 0) | (trackAssetCRCs ? kServerTrackAssetCRCs : 0);
    takenDriver_ = nullptr;
    lastUpdateMs_ = 0;

    FreePendingNodes(nullptr);
    worldLoaded_ = 0;
    currentWorldFile_ = nullptr;
    // Makes the first Update share the bandwidth even when the target has not changed.
    bandwidthRebalance_ = 1;

    ht_Destroy(objectNames_);
    objectNames_ = ht_Create(kObjectNameBuckets, kHashKeyTextNoCase);

    if (IServerConsoleState* const console = sm_GetServerConsole()) {
        // A console that cannot be set up costs only a warning: the start goes on and the file is
        // still executed.
        if (!sm_InitConsoleState(*console)) sys_DebugPrint("Warning: The server console could not be set up");
        con_ExecuteFile(console->GetConsoleState(), kServerAutoexecFile, 2, 0);
    }
    if (IServerFileMgr* const files = sm_GetServerFileMgr()) files->Init();
    strings_.SetMinChunkSize(kStringPoolChunk);
    moveCallbacks_.ClearTouchRecord();
    packetHook_ = ServerPacketHook{};
    sm_InitMessageHandlers(*this);

    // A server without its game timer cannot run a frame.
    if (!timers_.Init(os_GetTimeMS())) return false;
    timer_SetServerSide(&timers_);
    if (!(serverFlags_ & kServerSharedServices) && !StartOwnServices()) return false;
    // Last, so an Init that fails leaves none of these hooks pointing at this server.
    InstallHooks();
    return true;
}

// Only a server outside the client's process starts the physics kit and the
// resource manager; the local server uses the client's.
bool CServerMgr::StartOwnServices() {
    if (!CPhysicsSystem::Instance().Init()) return false;
    startedPhysics_ = true;
    // Only physics is required: a resource manager that does not start leaves its flag false and
    // the server still runs. StopOwnServices reads these flags and ends just what began.
    startedResources_ = GetResourceMgr().Init(cv::BackgroundResourceLoading != 0);
    if (startedResources_) registeredModelHandler_ = model_RegisterAssetHandler();
    return true;
}

void CServerMgr::StopOwnServices() {
    // The world's assets go while the physics system and the resource manager are still up.
    if (IWorldSharedBSP* const shared = sm_GetSharedWorld()) {
        shared->UnloadWorldAssets();
        shared->Release();
    }
    if (startedPhysics_) CPhysicsSystem::Instance().Term();
    if (registeredModelHandler_) model_UnregisterAssetHandler();
    if (startedResources_) GetResourceMgr().Term();
    startedPhysics_ = startedResources_ = registeredModelHandler_ = false;
}

bool CServerMgr::LoadServerObjects() { return LoadServerBinaries(classMgr_) == QV_OK; }

void CServerMgr::SetGameInfo(const void* data, std::uint32_t length) {
    // The old copy goes first, so null data, a length of 0 or a failed allocation leaves no game
    // info at all. The data must therefore not be the block GetGameInfo returns.
    FreeGameInfo();
    if (!data || length == 0) return;
    void* const copy = mem_Alloc(length);
    if (!copy) return;
    std::memcpy(copy, data, length);
    gameInfo_ = copy;
    gameInfoLength_ = length;
}

void CServerMgr::FreeGameInfo() {
    mem_Free(gameInfo_);
    gameInfo_ = nullptr;
    gameInfoLength_ = 0;
}

void CServerMgr::TermWorld() {
    if (!initialised_) return;
    EndWorld(false);
    if (IServerShell* const shell = sm_GetServerShell()) shell->OnEndWorld();

    FreeGameInfo();
    // Removing a client tells the game and lets go of its object, so the records go before the
    // objects and the class manager.
    RemoveClientRecords();
    netMgr_.Term();
    takenDriver_ = nullptr;

    RemoveAllObjects();
    ids_.Term();

    if (IWorldServerBSP* const world = sm_GetServerWorld()) world->Unload();
    classMgr_.Term();
    if (IServerConsoleState* const console = sm_GetServerConsole()) sm_TermConsoleState(*console);
    sm_CloseTraceFile();
    if (IServerFileMgr* const files = sm_GetServerFileMgr()) files->Term();
    ht_Destroy(objectNames_);
    objectNames_ = nullptr;
    objectMgr_.Term();

    // Init stored this flag. Shared services belong to the client's process and keep running.
    if (!(serverFlags_ & kServerSharedServices)) StopOwnServices();

    ReleaseRestoredTimers();
    timer_UnbindSide(&timers_);
    timers_.Term();
    // The hooks and g_pServerMgr last until here, so code called by the steps above can still
    // reach this server.
    RemoveHooks();
    packetHook_ = ServerPacketHook{};
    // Cleared only when it names this server, so ending one leaves another's pointer alone.
    if (g_pServerMgr == this) g_pServerMgr = nullptr;
    if (listeningForCRCs_) GetExtensionRegistry().RemoveListener(&assetCRC_);
    listeningForCRCs_ = false;
    initialised_ = false;
}

void CServerMgr::Term() {
    // Does nothing when Init never ran or the world has already been ended, so the ids, classes,
    // net manager, timers and object manager are ended once more below.
    TermWorld();
    // The trackers must go back before the pools that hold them are released.
    sm_FreeAllTrackers(*this);
    replication_.reset();
    strings_.Term();
    serverData_.Release();
    interlinks_.Release();
    sounds_.trackerPool.Release();
    sounds_.recordPool.Release();
    sounds_.linkPool.Release();
    objectListHeaders_.Release();
    objectListLinks_.Release();
    ForgetObjectLists();
    ids_.Term();
    classMgr_.Term();
    netMgr_.Term();
    timers_.Term();
    mainWorldObject_.Clear();
    objectMgr_.Term();
    FreeSavedClients();
    if (g_pServerMgr == this) g_pServerMgr = nullptr;
}

// Takes the first client afresh each time; the loop ends because RemoveClient takes the record off
// the list.
void CServerMgr::RemoveClientRecords() {
    while (!clients_.IsEmpty()) RemoveClient(*clients_.First());
}

bool CServerMgr::SaveTimers(IOutStream& stream) { return timers_.SaveTimers(stream); }

bool CServerMgr::RestoreTimers(IInStream& stream) {
    // Drops the hold of an earlier restore first, so at most one is outstanding. The flag is set
    // again only when the new restore succeeds.
    ReleaseRestoredTimers();
    if (!timers_.RestoreTimers(stream)) return false;
    timersHeld_ = true;
    return true;
}

void CServerMgr::ReleaseRestoredTimers() {
    if (!timersHeld_) return;
    // Cleared before the release, so a second call finds nothing to do.
    timersHeld_ = false;
    timers_.ReleaseRestored();
}

QVResult sm_CreateNewID(ObjectIdRecord** out) {
    if (out) *out = nullptr;
    return g_pServerMgr ? g_pServerMgr->CreateNewID(out) : QV_ERROR;
}

QVResult sm_AllocateID(ObjectIdRecord** out, std::uint16_t requested) {
    // A null out is refused before the server is looked for, while sm_CreateNewID passes it on.
    if (!out) return QV_INVALIDPARAMS;
    *out = nullptr;
    return g_pServerMgr ? g_pServerMgr->AllocateID(out, requested) : QV_ERROR;
}

CQVObject* sm_FindObject(std::uint16_t id) { return g_pServerMgr ? g_pServerMgr->FindObject(id) : nullptr; }

void sm_QueueRemoval(CQVObject& object) {
    if (g_pServerMgr) g_pServerMgr->QueueRemoval(object);
}

void sm_ProcessPendingRemovals() {
    if (g_pServerMgr) g_pServerMgr->ProcessPendingRemovals();
}
