// The client interface the client game module receives: the front shared
// with the server, over the client manager's objects, console and timers.
#include "client/interface/client_interface.h"

#include <cmath>
#include <cstdarg>

#include "client/interface/client_object_slots.h"
#include "client/interface/client_session_slots.h"
#include "client/interface/client_world_slots.h"
#include "client/manager/client_mgr.h"
#include "core/console/client_console.h"
#include "core/console/console_exec.h"
#include "core/console/console_print.h"
#include "core/errors/error_report.h"
#include "core/timers/timer_interface.h"
#include "core/timers/timer_node.h"
#include "objects/base/client_obj_data.h"
#include "objects/base/qv_object.h"
#include "qv_common.h"
#include "qv_file_mgr.h"
#include "qv_loading_progress.h"
#include "qv_message.h"
#include "qv_model.h"
#include "qv_physics_sim.h"
#include "qv_resource_mgr.h"
#include "qv_sound_mgr.h"
#include "world/interfaces/qv_base_forwards.h"
#include "world/interfaces/qv_base_shared.h"
#include "world/parts/world_client_bsp.h"
#include "world/query/segment_query.h"

namespace {

QV_HOLDER(IQVCommon, g_common, kQVCommonClientName, kQVCommonVersion);
QV_HOLDER(IQVPhysicsSim, g_physicsSim, kQVPhysicsSimClientName, kQVPhysicsSimVersion);
QV_HOLDER(IQVResourceMgr, g_resources, kQVResourceMgrName, kQVResourceMgrVersion);
QV_HOLDER(IQVSoundMgr, g_sounds, kSoundMgrClientName, kSoundMgrVersion);
QV_HOLDER(IQVFileMgr, g_files, kQVFileMgrName, kQVFileMgrVersion);
QV_HOLDER(IQVLoadingProgress, g_progress, kQVLoadingProgressName, kQVLoadingProgressVersion);
QV_HOLDER(IQVModel, g_model, kQVModelClientName, kQVModelVersion);
QV_HOLDER(IWorldClientBSP, g_world, kWorldClientBSPName, kWorldClientBSPVersion);

IWorldClientBSP* LoadedWorld() { return g_pClientMgr && g_world && g_world->IsLoaded() ? g_world : nullptr; }

ObjectMgr* ClientObjects() { return g_pClientMgr ? &g_pClientMgr->GetObjectMgr() : nullptr; }

const BaseSide kClientSide{"CQVClient", &ClientObjects, nullptr};

QVResult Report(QVResult code, const char* operation, std::int32_t level = kReportArgument) {
    return base_Report(kClientSide, level, code, operation);
}

CQVObject* Checked(CQVObject* object, const char* operation, QVResult* code) {
    *code = base_CheckObject(kClientSide, object, operation);
    return *code == QV_OK ? object : nullptr;
}

ConsoleState* ClientConsole() { return g_pClientMgr ? con_GetClientConsole() : nullptr; }

inline constexpr std::uint32_t kConsoleWhite = 0xFFFFFFFFu;

const CTimerNode* MainTimer() { return g_pClientMgr ? g_pClientMgr->GetMainTimer() : nullptr; }

// Made for an id the server assigned, or replicated.
bool IsFromServer(const CQVObject& object) {
    const CClientObjData* const record = CClientMgr::GetClientRecord(object);
    return object.objectId != kNoObjectId || (record && record->replicationId != kNoReplicationId);
}

bool IsFinite(const QVTransform& t) {
    return base_IsFinite(t.pos) && base_IsFinite(t.rot) && std::isfinite(t.scale);
}

class CQVClient final : public TBaseForwards<IQVClient, &cl_ClientSide> {
public:
    const char* GetClassName() const override { return "CQVClient"; }

    IQVCommon* GetCommon() override { return g_common; }
    IQVPhysics* GetPhysics() override { return cl_GetPhysics(); }
    IQVPhysicsSim* GetPhysicsSim() override { return g_physicsSim; }
    IQVResourceMgr* GetResourceMgr() override { return g_resources; }
    IQVSoundMgr* GetSoundMgr() override { return g_sounds; }
    IQVFileMgr* GetFileMgr() override { return g_files; }
    IQVLoadingProgress* GetLoadingProgress() override { return g_progress; }
    IQVTimer* GetTimer() override { return &timer_GetClientInterface(); }
    IQVModel* GetModelInterface() override { return g_model; }

    // The client's networking start is not wired yet: no unconnected driver.
    QVResult SendTo(IQVMessageReader* message, const char* address, std::uint32_t) override {
        const QVRef<IQVMessageReader> hold = QVRef<IQVMessageReader>::Share(message);
        if (!g_pClientMgr) return QV_NOTINITIALIZED;
        if (!message || !address) return Report(QV_INVALIDPARAMS, "SendTo");
        return QV_NOTINITIALIZED;
    }
    QVResult StartPing(const char*, std::uint32_t, std::uint32_t*) override { return QV_NOTINITIALIZED; }
    QVResult GetPingStatus(std::uint32_t, std::uint32_t*, std::uint32_t*) override { return QV_NOTINITIALIZED; }
    QVResult RemovePing(std::uint32_t) override { return QV_NOTINITIALIZED; }

    CQVObject* GetMainWorldModel() override { return cl_GetMainWorldModel(); }
    QVResult SetObjectRotation(CQVObject* object, const QVRotation* rotation) override {
        QVResult code;
        if (!Checked(object, "SetObjectRotation", &code)) return code;
        if (!rotation || !base_IsFinite(*rotation)) return Report(QV_INVALIDPARAMS, "SetObjectRotation");
        if (object->rotation == *rotation) return QV_OK;
        g_pClientMgr->RotateObject(object, *rotation, false);
        return QV_OK;
    }
    QVResult SetObjectPos(CQVObject* object, const QVVector* position) override {
        QVResult code;
        if (!Checked(object, "SetObjectPos", &code)) return code;
        if (!position || !base_IsFinite(*position)) return Report(QV_INVALIDPARAMS, "SetObjectPos");
        if (object->pos == *position) return QV_OK;
        g_pClientMgr->MoveObject(object, *position, false, false);
        return QV_OK;
    }
    QVResult ForceCurrentObjectPos(CQVObject* object) override {
        QVResult code;
        if (!Checked(object, "ForceCurrentObjectPos", &code)) return code;
        const QVVector position = object->pos;
        g_pClientMgr->MoveObject(object, position, false, true);
        return QV_OK;
    }
    QVResult SetObjectTransform(CQVObject* object, const QVTransform* transform) override {
        QVResult code;
        if (!Checked(object, "SetObjectTransform", &code)) return code;
        if (!transform || !IsFinite(*transform)) return Report(QV_INVALIDPARAMS, "SetObjectTransform");
        if (object->pos != transform->pos || object->rotation != transform->rot) {
            g_pClientMgr->TransformObject(object, QVRigidTransform(transform->pos, transform->rot), false);
        }
        if (object->scale != transform->scale) g_pClientMgr->SetObjectScale(object, transform->scale);
        return QV_OK;
    }
    QVResult SetObjectRigidTransform(CQVObject* object, const QVRigidTransform* transform) override {
        QVResult code;
        if (!Checked(object, "SetObjectTransform", &code)) return code;
        if (!transform || !base_IsFinite(transform->pos) || !base_IsFinite(transform->rot)) {
            return Report(QV_INVALIDPARAMS, "SetObjectTransform");
        }
        if (object->pos == transform->pos && object->rotation == transform->rot) return QV_OK;
        g_pClientMgr->TransformObject(object, *transform, false);
        return QV_OK;
    }
    QVResult SetObjectScale(CQVObject* object, float scale) override {
        QVResult code;
        if (!Checked(object, "SetObjectScale", &code)) return code;
        if (!std::isfinite(scale)) return Report(QV_INVALIDPARAMS, "SetObjectScale");
        if (object->scale != scale) g_pClientMgr->SetObjectScale(object, scale);
        return QV_OK;
    }
    QVResult GetObjectColor(CQVObject* object, float* r, float* g, float* b, float* a) override {
        return base_GetObjectColor(kClientSide, object, r, g, b, a, QV_OK);
    }
    QVResult SetObjectColor(CQVObject* object, float r, float g, float b, float a) override {
        const float rgba[4] = {r, g, b, a};
        return base_SetObjectColor(kClientSide, object, rgba, QV_OK, QV_OK);
    }

    bool IntersectSegment(const SegmentQuery* query, SegmentQueryResult* result) override {
        IWorldClientBSP* const world = LoadedWorld();
        if (!world || !query || !result) return false;
        if (!base_IsFinite(query->from) || !base_IsFinite(query->to)) return false;
        return world->IntersectSegment(*query, *result);
    }


    std::uint32_t GetPointContainers(const QVVector* point, CQVObject** objects, std::uint32_t maximum) override {
        IWorldClientBSP* const world = LoadedWorld();
        return base_GetPointContainers(world ? world->GetWorldTree() : nullptr, point, objects, maximum);
    }

    QVResult ConsolePrint(const char* text) override {
        if (!text) return Report(QV_INVALIDPARAMS, "ConsolePrint");
        con_Print(kConsoleWhite, 0, text);
        return QV_OK;
    }
    QVResult ConsolePrintf(const char* format, ...) override {
        char text[kBaseConsoleTextSize];
        std::va_list args;
        va_start(args, format);
        base_FormatConsoleText(text, format, args);
        va_end(args);
        con_Print(kConsoleWhite, 0, text);
        return QV_OK;
    }
    ConsoleVar* GetConsoleVariable(const char* name) override { return base_GetConsoleVariable(ClientConsole(), name); }
    QVResult RunConsoleCommand(const char* line) override {
        ConsoleState* const console = ClientConsole();
        if (!console) return QV_NOTINITIALIZED;
        if (!line) return Report(QV_INVALIDPARAMS, "RunConsoleCommand");
        con_ExecuteLineOpt(console, line, 0);
        return QV_OK;
    }
    QVResult SetConsoleVariableFloat(const char* name, float value) override {
        return base_SetConsoleVariableFloat(kClientSide, ClientConsole(), name, value);
    }
    QVResult SetConsoleVariableString(const char* name, const char* text) override {
        return base_SetConsoleVariableString(kClientSide, ClientConsole(), name, text);
    }
    QVResult RegisterConsoleProgram(const char* name, QVConsoleProgramFn handler) override {
        return cl_RegisterConsoleProgram(name, handler);
    }
    QVResult UnregisterConsoleProgram(const char* name) override {
        return base_UnregisterConsoleProgram(kClientSide, ClientConsole(), name);
    }

    std::uint32_t GetObjectContainers(CQVObject*, CQVObject**, std::uint32_t) override { return 0; }
    std::uint32_t GetContainedObjects(CQVObject*, CQVObject**, std::uint32_t) override { return 0; }
    QVResult OpenSocket(std::uint32_t) override { return QV_NOTINITIALIZED; }

    double GetTime() override {
        const CTimerNode* const timer = MainTimer();
        return timer ? timer->GetTotalSeconds() : 0.0;
    }
    std::uint32_t GetTimeMS() override {
        const CTimerNode* const timer = MainTimer();
        return timer ? timer->GetTotalMS() : 0;
    }
    float GetFrameTime() override {
        const CTimerNode* const timer = MainTimer();
        return timer ? timer->GetFrameSeconds() : 0.0f;
    }

    QVResult GetWorldOffset(QVVector* offset) override { return cl_GetWorldOffset(offset); }
    QVResult RemoveObject(CQVObject* object) override {
        QVResult code;
        if (!Checked(object, "RemoveObject", &code)) return code;
        // The server owns what it replicated; the client may not take it away.
        if (IsFromServer(*object)) return Report(QV_CANTREMOVESERVEROBJECT, "RemoveObject", kReportAlways);
        return g_pClientMgr->RemoveObject(object);
    }
    QVResult GetSkyTransform(QVRigidTransform* transform) override {
        if (!g_pClientMgr) return QV_NOTINITIALIZED;
        if (!transform) return Report(QV_INVALIDPARAMS, "GetSkyTransform");
        const SkyTransform& sky = g_pClientMgr->GetSkyTransform();
        *transform = QVRigidTransform(sky.pos, sky.rotation);
        return QV_OK;
    }
    QVResult GetWorldNameEntry(std::uint32_t, std::uint32_t, const char**, std::uint32_t*) override {
        return QV_NOTFOUND;
    }
    QVResult GetWorldAssetCRC(std::uint32_t* crc) override {
        if (!crc) return Report(QV_INVALIDPARAMS, "GetWorldAssetCRC");
        return QV_NOTFOUND;
    }

};

CQVClient g_client;
QV_REGISTER_IMPL(g_client, kQVClientName, kQVClientVersion);

}  // namespace

IQVClient& cl_GetClientInterface() { return g_client; }
const BaseSide& cl_ClientSide() { return kClientSide; }
