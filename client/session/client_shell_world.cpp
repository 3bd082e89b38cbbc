// The session's world: loading the world the server names, its client part
// and its "PhysicsBsp" object; leaving it again.
#include <bit>
#include <cstring>
#include <string>

#include "client/manager/client_mgr.h"
#include "client/session/client_shell.h"
#include "core/base/strings.h"
#include "core/errors/error_report.h"
#include "core/timers/timer_node.h"
#include "files/manager/file_mgr.h"
#include "files/resources/loader_pause.h"
#include "client/prediction/object_prediction.h"
#include "net/file_ids/file_id_table.h"
#include "net/messages/message_hooks.h"
#include "net/packets/packet_reader.h"
#include "net/replication/client_id_table.h"
#include "objects/base/object_types.h"
#include "objects/base/qv_object.h"
#include "objects/models/model_db.h"
#include "qv_client_shell.h"
#include "qv_object_create_info.h"
#include "sound/sound_mgr.h"
#include "world/bsp/world_bsp.h"
#include "world/file/world_shared_bsp.h"
#include "world/parts/world_client_bsp.h"
#include "world/sectors/sector_links.h"

namespace {

QV_HOLDER(IClientShell, g_pGameShell, kClientShellName, kClientShellVersion);
QV_HOLDER(IWorldClientBSP, g_pClientWorld, kWorldClientBSPName, kWorldClientBSPVersion);
QV_HOLDER(IWorldSharedBSP, g_pSharedWorld, kWorldSharedBSPName, kWorldSharedBSPVersion);

constexpr char kClientWorldExtension[] = "WorldClient00p";
constexpr const char* kPhysicsBspName = "PhysicsBsp";
constexpr std::uint32_t kPhysicsBspFlags = 0x31;
constexpr const char* kLoadOperation = "CClientShell::DoLoadWorld";

void PackPosition(void* /*context*/, const QVVector& position, QVCompressedPosition& packed) {
    if (g_pClientWorld) {
        g_pClientWorld->CompressPosition(packed, position);
    } else {
        packed = QVCompressedPosition{};
    }
}

void UnpackPosition(void* /*context*/, const QVCompressedPosition& packed, QVVector& position) {
    if (g_pClientWorld) {
        g_pClientWorld->DecompressPosition(position, packed);
    } else {
        position = QVVector{};
    }
}

constexpr MessageWorldHooks kClientWorldHooks{nullptr, PackPosition, UnpackPosition};

// The four lines are printed whatever "DebugLevel" is; the code goes to the
// error text the frame shows when the session ends.
QVResult FailFile(const char* line, const char* path, QVResult textCode) {
    sys_DebugPrint(line, path);
    if (g_pClientMgr) g_pClientMgr->SetError(textCode, {path});
    return sys_ReportError(kReportFailure, QV_MISSINGWORLDFILE, kLoadOperation, path);
}

void ReleaseStream(IInStream*& stream) { SafeReleaseStream(&stream); }

}  // namespace

QVResult CClientShell::DoLoadWorld(CPacketReader& message) {
    UnloadWorld();
    serverGameTime_ = std::bit_cast<double>(message.ReadBits64(64));
    updateInterval_ = kWorldLoadUpdateInterval;
    const auto fileId = static_cast<std::uint16_t>(message.ReadBits(16));
    // The server picks the name: it is only ever opened for reading, through
    // the file manager, which keeps it inside the content.
    const char* const named = GetFileIDTable().GetName(fileId);
    const char* const fullName = named ? named : "";
    char worldName[kWorldNameSize];
    SafeStrcpy(worldName, fullName, sizeof(worldName));
    // A name cut to fit names another file than the server's: it is never
    // opened, nor taken for the world already here.
    const bool nameFits = std::strlen(fullName) < sizeof(worldName);

    const bool alreadyPresent = nameFits && g_pClientWorld && g_pClientWorld->IsLoaded() &&
                                SafeStrEqualNoCase(g_pClientWorld->GetWorldName(), worldName) &&
                                g_pClientWorld->IsInherited() == local_;
    ResetPrediction(serverGameTime_);
    const CLoaderPause pause;
    return LoadWorldPaused(worldName, nameFits ? nullptr : fullName, alreadyPresent);
}

QVResult CClientShell::LoadWorldPaused(const char* worldName, const char* overlongName, bool alreadyPresent) {
    if (!local_ && g_pGameShell) g_pGameShell->PreLoadWorld(worldName);
    // The game ended the session from there: no world is loaded for it.
    if (shutDown_) return QV_OK;
    if (alreadyPresent) {
        // The world data and the models stay; only the physics goes anew.
        if (!g_pClientWorld->RecreatePhysicsWorld()) {
            return FailWorldLoad(QV_ERROR, kLoadOperation, "RecreatePhysicsWorld failed");
        }
    } else {
        const QVResult loaded = LoadWorldFiles(worldName, overlongName);
        if (loaded != QV_OK) return loaded;
    }
    const QVResult created = CreatePhysicsBspObject();
    if (created != QV_OK) return created;
    msg_SetWorldHooks(MessageFamily::Client, &kClientWorldHooks);
    if (g_pGameShell) g_pGameShell->OnEnterWorld();
    worldLoaded_ = 1;
    return QV_OK;
}

QVResult CClientShell::LoadWorldFiles(const char* worldName, const char* overlongName) {
    if (!g_pClientWorld) return FailWorldLoad(QV_ERROR, kLoadOperation, "No client world");
    if (local_) {
        if (overlongName || !g_pClientWorld->InheritServerWorld(worldName)) {
            return FailWorldLoad(QV_ERROR, "ClientShell::DoLoadWorld", "Inherit failed");
        }
    } else {
        IInStream* stream = overlongName ? nullptr : GetFileMgr().OpenFile(worldName);
        if (!stream) {
            // The world loaded before this one goes too.
            UnloadClientWorld();
            return FailFile("Error: Unable to open up world file '%s'", overlongName ? overlongName : worldName,
                            QV_MISSINGWORLDFILE);
        }
        const bool loaded = g_pClientWorld->LoadSharedWorld(*stream, worldName);
        ReleaseStream(stream);
        if (!loaded) {
            UnloadClientWorld();
            return FailFile("Error: Unable to load world file '%s'. Try repacking the level.", worldName,
                            QV_INVALIDWORLDFILE);
        }
    }

    // Room for the part's name whole, so that one too long to open shows as
    // such instead of being cut into another file's name.
    char path[kWorldNameSize + sizeof(kClientWorldExtension)];
    SafeStrcpy(path, worldName, sizeof(path));
    SetFileExtension(path, sizeof(path), kClientWorldExtension);
    IInStream* stream = std::strlen(path) < kWorldNameSize ? GetFileMgr().OpenFile(path) : nullptr;
    if (!stream) {
        UnloadClientWorld();
        return FailFile("Error: Unable to open up client world file '%s'", path, QV_MISSINGWORLDFILE);
    }
    const bool loaded = g_pClientWorld->LoadClientFile(*stream);
    ReleaseStream(stream);
    if (!loaded) {
        UnloadClientWorld();
        return FailFile("Error: Unable to load client world file '%s'", path, QV_INVALIDWORLDFILE);
    }
    CModelDB::Instance().FreeUnusedModels();
    return QV_OK;
}

QVResult CClientShell::CreatePhysicsBspObject() {
    const WorldBsp* const bsp = g_pSharedWorld ? g_pSharedWorld->GetBspByName(kPhysicsBspName) : nullptr;
    CQVObject* object = nullptr;
    if (bsp && g_pClientMgr) {
        ObjectCreateInfo info;
        info.objectType = OBJTYPE_WORLDMODEL;
        info.flags = kPhysicsBspFlags;
        SafeStrcpy(info.fileName, kPhysicsBspName, sizeof(info.fileName));
        // Placed at its own centre with no turn, the model stays where the
        // world file put it.
        info.pos = bsp->GetCentre();
        info.rotation = QVRotation{};
        if (g_pClientMgr->AddObject(0xFFFF, info, &object, true, false) != QV_OK) object = nullptr;
    }
    if (!object) {
        RemoveAllObjects();
        return FailWorldLoad(QV_ERROR, kLoadOperation, "CreateVisContainerObjects failed");
    }
    g_pClientMgr->GetPhysicsBspRef().SetObject(object);
    return QV_OK;
}

QVResult CClientShell::FailWorldLoad(QVResult code, const char* operation, const char* detail) {
    UnloadClientWorld();
    if (g_pClientMgr) g_pClientMgr->SetError(code);
    return sys_ReportError(kReportFailure, code, operation, detail);
}

void CClientShell::ResetPrediction(double serverGameTime) {
    predictionBaseGameTime_ = serverGameTime;
    const CTimerNode* const timer = g_pClientMgr ? g_pClientMgr->GetMainTimer() : nullptr;
    predictionBaseClientTime_ = timer ? timer->GetTotalSeconds() : 0.0;
    while (positionPredictions_.IsLinked()) positionPredictions_.next->Unlink();
    while (rotationSmoothings_.IsLinked()) rotationSmoothings_.next->Unlink();
    cl_ResetSmoothingClock();
    // (The smoothing clock restarts here once prediction exists.)
}

void CClientShell::UnloadWorld() {
    CClientMgr* const manager = g_pClientMgr;
    if (worldLoaded_) {
        // Cleared first: what the game does on leaving (a new session, whose
        // start ends this one) does not tell it a second time.
        worldLoaded_ = 0;
        if (manager) manager->GetReplicationIds().RemoveAll();
        if (g_pGameShell) g_pGameShell->OnExitWorld();
    }
    if (!manager) return;
    for (std::uint32_t type = 0; type < kObjectTypeCount; ++type) manager->RemoveObjectsOfList(type, true);
    RemoveAllObjects();
}

void CClientShell::RemoveAllObjects() {
    CClientMgr* const manager = g_pClientMgr;
    if (!manager) return;
    ObjectMgr& objects = manager->GetObjectMgr();
    for (ObjectListLink& list : objects.typeLists) {
        for (ObjectListLink* link = list.next; link != &list; link = link->next) {
            link->object->RemoveFromWorldTree();
            if (link->object->clientData) UnlinkObjectFromSectors(*link->object);
        }
    }
    for (ObjectListLink& list : objects.typeLists) {
        for (ObjectListLink* link = list.next; link != &list; link = link->next) link->object->ClearStandingOn();
    }
    manager->RemoveObjectsOfList(OBJTYPE_WORLDMODEL, false);
    manager->RemoveObjectsOfList(OBJTYPE_CONTAINER, false);
    GetSoundMgr()->StopAllSounds(true);
}

void CClientShell::UnloadClientWorld() {
    msg_SetWorldHooks(MessageFamily::Client, nullptr);
    if (g_pClientWorld) g_pClientWorld->Unload();
}
