// Loading, running and ending the server's world.
#include <cstdlib>

#include "core/base/scope_guard.h"
#include "core/base/strings.h"
#include "core/errors/error_report.h"
#include "core/os/os_time.h"
#include "files/file_tables/server_file_mgr.h"
#include "files/manager/file_mgr.h"
#include "files/resources/extension_registry.h"
#include "files/resources/loader_pause.h"
#include "objects/models/model_db.h"
#include "qv_game_object.h"
#include "qv_server_shell.h"
#include "server/manager/local_client.h"
#include "server/manager/server_error.h"
#include "server/manager/server_mgr.h"
#include "server/manager/server_services.h"
#include "server/objects/object_snapshot.h"
#include "server/objects/server_world_file.h"
#include "world/file/world_shared_bsp.h"
#include "world/parts/world_server_bsp.h"

namespace {

// Both names are put on the same path buffer in turn, so the two files of a world differ only in
// extension.
constexpr const char* kWorldExtension = "World00p";
constexpr const char* kServerWorldExtension = "WorldServer00p";

void ReleaseStream(IInStream*& stream) { SafeReleaseStream(&stream); }

// 2500 ms after startMs this gives 2.5; the factor is a double, so fractions of a second are kept.
double SecondsSince(std::uint32_t startMs) { return (os_GetTimeMS() - startMs) * 0.001; }

}  // namespace

// Ends the previous world, then opens, loads and sets up the new one, and on request adds the
// objects of the server part and runs it. From the opening of the file onward, every failure
// leaves through FailWorldLoad, so no half-loaded world remains.
QVResult CServerMgr::LoadWorldFile(const char* worldName, std::uint32_t flags, std::uint32_t nowMs) {
    // Processor time would say little about a load that waits on files.
    const std::uint32_t startMs = os_GetTimeMS();
    const auto seed = static_cast<std::uint32_t>(os_GetTimeSeconds());
    std::srand(seed);
    IServerShell* const shell = sm_GetServerShell();
    if (shell) shell->SRand(seed);

    const char* const name = worldName ? worldName : "";
    char path[kWorldPathChars];
    SafeStrcpy(path, name, sizeof(path));
    SetFileExtension(path, sizeof(path), kWorldExtension);
    // This must be settled before EndWorld, which needs to know whether to keep the data. The
    // extension is already on the path, so full names are compared. FailWorldLoad clears
    // currentWorldFile_, so a world that failed to load never counts as the same one.
    const bool sameWorld = (flags & kReuseSameWorld) && currentWorldFile_ &&
                           SafeStrEqualNoCase(path, currentWorldFile_->GetName());

    // A world loaded but never run is ended too: the load below would free
    // the world data and physics world its objects are bound to.
    const bool worldWasRunning = worldNotRunning_ == 0;
    // The shell hears of the load while the old world and its objects still exist.
    if (shell) shell->PreLoadWorld(worldWasRunning);
    if (worldWasRunning || worldLoaded_) EndWorld(sameWorld);

    if (CTimerNode* const gameTimer = timers_.GetGameTimer()) {
        gameTimer->ResetTime();
        gameTimer->ClearFrameTime();
    }
    timers_.HoldAt(nowMs);
    FreePendingNodes(nullptr);

    IInStream* stream = GetFileMgr().OpenFile(path);
    if (!stream) {
        sys_DebugPrint("Error: Unable to open up world file '%s'", path);
        return FailWorldLoad(QV_ERROR, QV_MISSINGWORLDFILE, path);
    }
    // The guard holds the variable by reference, so it also covers the second file opened into it
    // below, on every early return.
    QVScopeGuard closeStream([&stream] { ReleaseStream(stream); });
    UsedFile* worldFile = nullptr;
    IServerFileMgr* const files = sm_GetServerFileMgr();
    // The file entry stays in a local until the world data is in place; only then does it become
    // currentWorldFile_.
    if (!files || !files->AddUsedFile(path, &worldFile)) return FailWorldLoad(QV_ERROR, QV_MISSINGWORLDFILE, path);

    // The pause lasts until this function returns, so it also spans the object loading and
    // DoRunWorld.
    const CLoaderPause pause;
    IWorldServerBSP* const world = sm_GetServerWorld();
    if (sameWorld) {
        // EndWorld kept the world data, so only the physics world is rebuilt and the opened stream
        // is not read.
        if (!world || !world->RecreatePhysicsWorld()) return FailWorldLoad(QV_ERROR, QV_ERROR, path);
        worldLoaded_ = 1;
    } else {
        sys_DebugPrint("Loading world: %s", name);
        sm_PrepareLocalClientForWorldLoad();
        const QVResult loaded = LoadWorld(*stream, path);
        if (loaded != QV_OK) {
            sys_DebugPrint("Error: Unable to load world '%s'. Try repacking the level", path);
            return FailWorldLoad(loaded, QV_INVALIDWORLDFILE, path);
        }
    }
    ReleaseStream(stream);
    currentWorldFile_ = worldFile;
    // A world without its main model loads; clients refuse it.
    SetupWorld();

    // The main world object is created before this part's objects. A failure here also ends the
    // world loaded above.
    if (flags & kLoadServerPart) {
        SetFileExtension(path, sizeof(path), kServerWorldExtension);
        stream = GetFileMgr().OpenFile(path);
        if (!stream) {
            sys_DebugPrint("Error: Unable to open up server world file '%s'", path);
            return FailWorldLoad(QV_ERROR, QV_MISSINGWORLDFILE, path);
        }
        const bool objectsLoaded = sm_LoadServerWorldFile(*stream);
        ReleaseStream(stream);
        if (!objectsLoaded) {
            sys_DebugPrint("Error: Unable load in server world file '%s'", path);
            return FailWorldLoad(QV_ERROR, QV_INVALIDWORLDFILE, path);
        }
    }

    if (sys_ShouldReport(kReportFailure)) sys_DebugPrint("Loaded world: %s in %.2f seconds", name, SecondsSince(startMs));
    sys_DebugPrint("World loaded.");
    // Without this flag the world stays loaded until DoRunWorld is called separately.
    if (flags & kRunWorld) DoRunWorld();
    return QV_OK;
}

// Nothing of a world that did not load stays: its objects, its data and the
// record of it go, and the client is told why.
QVResult CServerMgr::FailWorldLoad(QVResult code, QVResult errorCode, const char* path) {
    // Both tests are needed: when a reused world fails to rebuild its physics, EndWorld has
    // already zeroed worldLoaded_, yet the kept data still reports itself loaded and must be
    // unloaded.
    if (worldLoaded_ || (sm_GetServerWorld() && sm_GetServerWorld()->IsLoaded())) EndWorld(false);
    currentWorldFile_ = nullptr;
    // LoadWorld has already set the error for this code, so it is not set twice. A file that won't
    // open returns QV_ERROR but reports QV_MISSINGWORLDFILE.
    if (code != QV_INVALIDWORLDFILE) sm_SetError(errorCode, {path});
    return code;
}

QVResult CServerMgr::LoadWorld(IInStream& stream, const char* path) {
    // The listener is added before the world loads, and the IsInitialized test keeps later loads
    // from adding it again.
    if ((serverFlags_ & kServerTrackAssetCRCs) && !assetCRC_.IsInitialized()) {
        assetCRC_.Init();
        GetExtensionRegistry().AddListener(&assetCRC_);
        listeningForCRCs_ = true;
    }
    IWorldServerBSP* const world = sm_GetServerWorld();
    if (world && world->Load(stream, path)) {
        worldLoaded_ = 1;
        return QV_OK;
    }
    sm_SetError(QV_INVALIDWORLDFILE, {path ? path : ""});
    return sys_ReportError(kReportFailure, QV_INVALIDWORLDFILE, "CServerMgr::LoadWorld", path);
}

bool CServerMgr::SetupWorld() {
    ClassData* const cls = classMgr_.FindClass(kMainWorldClass);
    IWorldSharedBSP* const shared = sm_GetSharedWorld();
    // Checked before anything is created, so a world without the class or the main model gets no
    // object and false is returned.
    if (!cls || !shared || !shared->GetBspByName(kMainWorldModel)) return false;
    ObjectCreateInfo info;
    info.objectType = OBJTYPE_WORLDMODEL;
    info.flags = kMainWorldFlags;
    SafeStrcpy(info.name, kMainWorldModel, sizeof(info.name));
    info.pos = QVVector(0.0f, 0.0f, 0.0f);
    info.rotation = QVRotation();
    info.scale = 1.0f;
    CGameObject* const game = CreateObject(cls, info);
    if (game && game->engineObject != mainWorldObject_.GetObject()) mainWorldObject_.SetObject(game->engineObject);
    // The properties are freed whether or not the object was created.
    info.FreeProps();
    return game != nullptr;
}

QVResult CServerMgr::DoRunWorld() {
    const std::uint32_t startMs = os_GetTimeMS();
    IWorldServerBSP* const world = sm_GetServerWorld();
    // Refusing here, before the shell is called, means PreStartWorld is not announced for a world
    // that cannot start.
    if (!world || !world->IsLoaded()) return sys_ReportError(kReportFailure, QV_NOTINWORLD, "CServerMgr::DoRunWorld", " ");
    IServerShell* const shell = sm_GetServerShell();
    if (shell) shell->PreStartWorld();
    // Cleared between the two shell calls: PreStartWorld still sees a world not running,
    // PostStartWorld sees a running one.
    worldNotRunning_ = 0;
    if (shell) shell->PostStartWorld();
    // OnFirstUpdate is game code that may create or remove objects, so the loop walks a snapshot
    // and skips entries that come back null.
    const CObjectSnapshot snapshot(objects_);
    for (std::uint32_t i = 0; i < snapshot.Count(); ++i) {
        CQVObject* const object = snapshot.Get(i);
        const CServerObjData* const data = object ? sm_GetServerData(*object) : nullptr;
        if (data && data->gameObject) data->gameObject->OnFirstUpdate();
    }
    UpdateAllClients();
    if (sys_ShouldReport(kReportFailure)) sys_DebugPrint("DoRunWorld completed in %.2f seconds", SecondsSince(startMs));
    return QV_OK;
}

void CServerMgr::EndWorld(bool keepWorldData) {
    // Cleared first, so whatever the removals below set off already finds the world not loaded.
    worldLoaded_ = 0;
    {
        const CObjectSnapshot snapshot(objects_);
        for (std::uint32_t i = 0; i < snapshot.Count(); ++i) {
            CQVObject* const object = snapshot.Get(i);
            if (object && (object->internalFlags & kServerAwaitsClient)) RemoveObjectFromWorld(object);
        }
    }
    FreeSavedClients();
    // Clients leave the world and let go of their objects, so that nothing
    // keeps the objects from going.
    for (RingLink<CServerClient>* link = clients_.head.next; link != &clients_.head; link = link->next) {
        link->item->SetState(*this, kClientNew);
    }
    for (RingLink<CServerClient>* link = clients_.head.next; link != &clients_.head; link = link->next) {
        link->item->SetObject(*this, nullptr);
    }
    sm_FreeAllTrackers(*this);
    RemoveAllObjects();
    // Objects must be gone before the data they are bound to is unloaded, and models are swept
    // last, once the world no longer needs them. A reload of the same world skips both.
    if (!keepWorldData) {
        if (IWorldServerBSP* const world = sm_GetServerWorld()) world->Unload();
        CModelDB::Instance().FreeUnusedModels();
    }
    worldNotRunning_ = 1;
    if (sys_ShouldReport(kReportFailure)) sys_DebugPrint("World ended");
}
