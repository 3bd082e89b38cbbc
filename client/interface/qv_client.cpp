// The client interface the client game module receives: the front shared
// with the server, over the client manager's objects, console and timers.
#include "client/interface/client_interface.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

#include "client/interface/client_container_slots.h"
#include "client/interface/client_members.h"
#include "client/interface/client_object_slots.h"
#include "client/interface/client_sector_slots.h"
#include "client/interface/client_session_slots.h"
#include "client/interface/client_world_slots.h"
#include "client/interface/performance_query.h"
#include "client/interface/world_model_polygons.h"
#include "client/manager/client_mgr.h"
#include "client/objects/object_type_hooks.h"
#include "client/session/client_shell.h"
#include "core/base/strings.h"
#include "core/console/client_console.h"
#include "core/console/console_exec.h"
#include "core/console/console_print.h"
#include "core/errors/error_report.h"
#include "core/modules/bm_module.h"
#include "core/startup/client_globals.h"
#include "core/timers/timer_interface.h"
#include "core/timers/timer_node.h"
#include "net/manager/net_conn.h"
#include "net/manager/net_driver.h"
#include "net/manager/net_mgr.h"
#include "net/messages/message_ids.h"
#include "net/messages/message_reader.h"
#include "net/packets/packet_writer.h"
#include "objects/base/client_obj_data.h"
#include "objects/base/qv_object.h"
#include "objects/kinds/light_object.h"
#include "qv_common.h"
#include "qv_cursor.h"
#include "qv_custom_render.h"
#include "qv_draw_prim.h"
#include "qv_file_mgr.h"
#include "qv_graph_mgr.h"
#include "qv_loading_progress.h"
#include "qv_message.h"
#include "qv_model.h"
#include "qv_physics_sim.h"
#include "qv_renderer.h"
#include "qv_resource_mgr.h"
#include "qv_sound_mgr.h"
#include "qv_texture_mgr.h"
#include "qv_texture_string.h"
#include "qv_video_texture.h"
#include "sound/queries/sound_queries.h"
#include "world/bsp/world_model_object.h"
#include "world/file/world_shared_bsp.h"
#include "world/interfaces/qv_base_forwards.h"
#include "world/interfaces/qv_base_shared.h"
#include "world/parts/world_client_bsp.h"
#include "world/query/segment_query.h"
#include "world/sectors/world_sectors.h"

namespace {

// Answers the client game module's calls by checking arguments and passing the work to the client
// manager, its session, network drivers, console and timers, or to the interfaces held below. Many
// object calls go through Checked first, which supplies the code to return for a bad object;
// position, rotation and scale setters then reach the client manager when the value differs.
// Messages to an address and pings use an unconnected driver, while server queries use the
// selected one. The shared state is g_pClientMgr, which may be null, so helpers such as
// LoadedWorld, Session and MainTimer answer null without it.
QV_HOLDER(IQVCommon, g_common, kQVCommonClientName, kQVCommonVersion);
QV_HOLDER(IQVPhysicsSim, g_physicsSim, kQVPhysicsSimClientName, kQVPhysicsSimVersion);
QV_HOLDER(IQVResourceMgr, g_resources, kQVResourceMgrName, kQVResourceMgrVersion);
QV_HOLDER(IQVSoundMgr, g_sounds, kSoundMgrClientName, kSoundMgrVersion);
QV_HOLDER(IQVFileMgr, g_files, kQVFileMgrName, kQVFileMgrVersion);
QV_HOLDER(IQVLoadingProgress, g_progress, kQVLoadingProgressName, kQVLoadingProgressVersion);
QV_HOLDER(IQVModel, g_model, kQVModelClientName, kQVModelVersion);
QV_HOLDER(IWorldClientBSP, g_world, kWorldClientBSPName, kWorldClientBSPVersion);
QV_HOLDER(IWorldSharedBSP, g_sharedWorld, kWorldSharedBSPName, kWorldSharedBSPVersion);
QV_HOLDER(IQVTextureString, g_textureStrings, kQVTextureStringName, kQVTextureStringVersion);
QV_HOLDER(IQVTextureMgr, g_textureMgr, kQVTextureMgrName, kQVTextureMgrVersion);
QV_HOLDER(IQVVideoTexture, g_videoTextures, kQVVideoTextureName, kQVVideoTextureVersion);
QV_HOLDER(IQVRenderer, g_renderer, kQVRendererName, kQVRendererVersion);
QV_HOLDER(IQVGraphMgr, g_graphs, kQVGraphMgrName, kQVGraphMgrVersion);
QV_HOLDER(IQVCursor, g_cursor, kCursorName, kCursorVersion);
QV_HOLDER(IQVCustomRender, g_customRender, kQVCustomRenderName, kQVCustomRenderVersion);
QV_HOLDER(IQVDrawPrim, g_drawPrim, kQVDrawPrimName, kQVDrawPrimVersion);

// Null unless the client manager exists, the world interface is registered and a world is loaded.
// Callers test this one pointer instead of the three conditions.
IWorldClientBSP* LoadedWorld() { return g_pClientMgr && g_world && g_world->IsLoaded() ? g_world : nullptr; }

// Looked up afresh on each call, since the client manager can be absent; a stored address would
// not follow it.
ObjectMgr* ClientObjects() { return g_pClientMgr ? &g_pClientMgr->GetObjectMgr() : nullptr; }

// What the shared base_ functions need to act for the client: the name for reports and the way to
// the object manager. It holds the function ClientObjects, not its result, so it can be built
// before a client manager exists.
const BaseSide kClientSide{"CQVClient", &ClientObjects, nullptr};

// Reports under the client's name and hands back base_Report's result, so a failed check can be
// written as a single return. The level defaults to the one for bad arguments; callers pass
// another for refusals of a different kind.
QVResult Report(QVResult code, const char* operation, std::int32_t level = kReportArgument) {
    return base_Report(kClientSide, level, code, operation);
}

// Always writes the code, and returns the object only when that code is QV_OK. Callers go on to
// use the object and g_pClientMgr with no further test, so the check must keep failing while
// ClientObjects answers null.
CQVObject* Checked(CQVObject* object, const char* operation, QVResult* code) {
    *code = base_CheckObject(kClientSide, object, operation);
    return *code == QV_OK ? object : nullptr;
}

// The console is withheld while there is no client manager, so the console calls below see null
// and not a console without a client.
ConsoleState* ClientConsole() { return g_pClientMgr ? con_GetClientConsole() : nullptr; }

inline constexpr std::uint32_t kConsoleWhite = 0xFFFFFFFFu;

const CTimerNode* MainTimer() { return g_pClientMgr ? g_pClientMgr->GetMainTimer() : nullptr; }

// Made for an id the server assigned, or replicated.
bool IsFromServer(const CQVObject& object) {
    // The record may be null, so the replication id is read only after a test. Either id is
    // enough: an object with no object id but with a replication id still counts as the server's.
    const CClientObjData* const record = CClientMgr::GetClientRecord(object);
    return object.objectId != kNoObjectId || (record && record->replicationId != kNoReplicationId);
}

CClientShell* Session() { return g_pClientMgr ? g_pClientMgr->GetShell() : nullptr; }

// Adds a second loaded test to LoadedWorld's, as a loaded world may have no sector data or data
// not yet loaded. The sector calls pass the null on to the cl_ functions.
WorldSectorData* LoadedSectors() {
    IWorldClientBSP* const world = LoadedWorld();
    WorldSectorData* const sectors = world ? world->GetSectorData() : nullptr;
    return sectors && sectors->IsLoaded() ? sectors : nullptr;
}

// The renderer's interfaces are not declared yet; their getters answer as
// they will while nothing is registered.
template <class Interface>
Interface* NotRegisteredYet() {
    return nullptr;
}

// Used by the query calls, which work on the driver selected earlier and do not start networking.
// The missing driver is reported here, so those callers just return QV_NOTINITIALIZED.
CNetDriver* SelectedDriver(const char* operation) {
    CNetDriver* const driver = g_pClientMgr ? g_pClientMgr->GetNetMgr().GetSelectedDriver() : nullptr;
    if (!driver) sys_ReportError(kReportAlways, QV_NOTINITIALIZED, operation, " ");
    return driver;
}

// The first unconnected-capable driver, networking started first when the
// client has no driver at all.
CNetDriver* StartedNetworking();

// Runs after the name has been set, as its second argument is the setter's result. A failed set is
// returned unchanged and reloads nothing; an object that is not a light passes through the cast as
// null.
QVResult ReloadedLight(CQVObject* object, QVResult set) {
    if (set != QV_OK) return set;
    if (auto* const light = dynamic_cast<CLightObject*>(object)) cl_ReloadLightTextures(*light);
    return QV_OK;
}

// Covers position, rotation and scale together, so that one NaN or infinity rejects the transform
// before a part of it is applied.
bool IsFinite(const QVTransform& t) {
    return base_IsFinite(t.pos) && base_IsFinite(t.rot) && std::isfinite(t.scale);
}

// The concrete interface. TBaseForwards is given cl_ClientSide, by which the bodies shared with
// the server find the client's side; the class itself adds what depends on the session, input,
// network and console.
class CQVClient final : public TBaseForwards<IQVClient, &cl_ClientSide> {
public:
    // Sets up the interface's data members as the object is built, ahead of its registration.
    // StartedNetworking later calls one of them, InitNetworking, after testing it for null.
    CQVClient() { cl_FillClientMembers(*this); }

    const char* GetClassName() const override { return "CQVClient"; }

    // These getters return the holders as they stand, with no test of their own. IsIn3D and
    // LoadedWorld show the null test a user of such a pointer has to make.
    IQVCommon* GetCommon() override { return g_common; }
    IQVPhysics* GetPhysics() override { return cl_GetPhysics(); }
    IQVPhysicsSim* GetPhysicsSim() override { return g_physicsSim; }
    IQVResourceMgr* GetResourceMgr() override { return g_resources; }
    IQVSoundMgr* GetSoundMgr() override { return g_sounds; }
    IQVFileMgr* GetFileMgr() override { return g_files; }
    IQVLoadingProgress* GetLoadingProgress() override { return g_progress; }
    IQVTimer* GetTimer() override { return &timer_GetClientInterface(); }
    IQVModel* GetModelInterface() override { return g_model; }

    // The renderer's references follow the names at once.
    QVResult SetLightTexture(CQVObject* light, const char* name) override {
        return ReloadedLight(light, BaseLights::SetTexture(cl_ClientSide(), light, name, false));
    }
    QVResult SetLightAttenuationTexture(CQVObject* light, const char* name) override {
        return ReloadedLight(light, BaseLights::SetTexture(cl_ClientSide(), light, name, true));
    }

    QVResult SendTo(IQVMessageReader* message, const char* address, std::uint32_t port) override {
        // The reference is taken ahead of the checks so that each return below, the early failures
        // included, leaves through the hold's destructor.
        const QVRef<IQVMessageReader> hold = QVRef<IQVMessageReader>::Share(message);
        if (!g_pClientMgr) return QV_NOTINITIALIZED;
        if (!message || !address) return Report(QV_INVALIDPARAMS, "SendTo");
        CNetMgr& net = g_pClientMgr->GetNetMgr();
        // The cast is unchecked: a message passed in must derive from CMessageReaderBase, which
        // gives access to the packet.
        const CPacketReader& packet = static_cast<CMessageReaderBase*>(message)->Packet();
        // The server's own address goes over the session's connection.
        CClientShell* const session = Session();
        CNetConn* const connection = session ? session->GetConnection() : nullptr;
        std::uint8_t bytes[4];
        std::uint8_t peer[4] = {};
        std::uint16_t peerPort = 0;
        // The tests run cheapest first and each guards the next: a name such as "localhost" fails
        // on its first letter and is never parsed, and peer and peerPort are compared only after
        // GetAddress has filled them. The port is compared at full width, so 65537 does not match
        // a peer port of 1. Send comes last; if it fails, control falls through to the unconnected
        // driver.
        if (connection && address[0] >= '0' && address[0] <= '9' && base_ParseDottedAddress(address, bytes) &&
            connection->GetAddress(peer, &peerPort) && std::memcmp(peer, bytes, 4) == 0 && peerPort == port &&
            net.Send(packet, connection, 1)) {
            return QV_OK;
        }
        // Reached for another address, for a client with no connection, and after a failed send
        // over the connection. Networking is not started here, unlike in StartPing.
        CNetDriver* const driver = net.FindUnconnectedDriver();
        if (!driver) return QV_NOTINITIALIZED;
        return driver->SendTo(packet, address, port);
    }
    QVResult StartPing(const char* address, std::uint32_t port, std::uint32_t* pingId) override {
        // Networking may be started before the arguments are looked at, so a call with a null
        // address can still have that effect.
        CNetDriver* const driver = StartedNetworking();
        if (!driver) return QV_NOTINITIALIZED;
        if (!address || !pingId) return Report(QV_INVALIDPARAMS, "StartPing");
        return driver->Ping(address, port, pingId);
    }
    QVResult GetPingStatus(std::uint32_t pingId, std::uint32_t* status, std::uint32_t* latency) override {
        // Looks for a driver without starting one: a ping id comes from StartPing, which has
        // already brought networking up.
        CNetDriver* const driver = g_pClientMgr ? g_pClientMgr->GetNetMgr().FindUnconnectedDriver() : nullptr;
        if (!driver) return QV_NOTINITIALIZED;
        if (!status || !latency) return Report(QV_INVALIDPARAMS, "GetPingStatus");
        return driver->GetPingStatus(pingId, status, latency);
    }
    QVResult RemovePing(std::uint32_t pingId) override {
        // Answers QV_NOTINITIALIZED when there is no driver; otherwise the driver judges whether
        // the id is known.
        CNetDriver* const driver = g_pClientMgr ? g_pClientMgr->GetNetMgr().FindUnconnectedDriver() : nullptr;
        return driver ? driver->RemovePing(pingId) : QV_NOTINITIALIZED;
    }

    CQVObject* GetMainWorldModel() override { return cl_GetMainWorldModel(); }
    // An equal rotation returns QV_OK without reaching the client manager, so repeated calls with
    // the same value cost no move. The finite test comes before the comparison, because a NaN
    // equals nothing and would pass as a change.
    QVResult SetObjectRotation(CQVObject* object, const QVRotation* rotation) override {
        QVResult code;
        if (!Checked(object, "SetObjectRotation", &code)) return code;
        if (!rotation || !base_IsFinite(*rotation)) return Report(QV_INVALIDPARAMS, "SetObjectRotation");
        if (object->rotation == *rotation) return QV_OK;
        g_pClientMgr->RotateObject(object, *rotation, false);
        return QV_OK;
    }
    // Follows SetObjectRotation's order: object, argument, equality, then the move. Setting the
    // position an object already has does nothing here; ForceCurrentObjectPos is the call that
    // moves it regardless.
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
        // Copied out first, so the argument does not refer to the field of the very object being
        // moved.
        const QVVector position = object->pos;
        // The position is the one the object already has, so there is no equality test to stop the
        // call. The last argument is true here and false in SetObjectPos.
        g_pClientMgr->MoveObject(object, position, false, true);
        return QV_OK;
    }
    QVResult SetObjectTransform(CQVObject* object, const QVTransform* transform) override {
        QVResult code;
        if (!Checked(object, "SetObjectTransform", &code)) return code;
        if (!transform || !IsFinite(*transform)) return Report(QV_INVALIDPARAMS, "SetObjectTransform");
        // Position and rotation go to the client manager as one change when either differs, so the
        // object is not placed with the new position and the old rotation in between.
        if (object->pos != transform->pos || object->rotation != transform->rot) {
            g_pClientMgr->TransformObject(object, QVRigidTransform(transform->pos, transform->rot), false);
        }
        // Scale is compared on its own. A transform that differs only by scale, say 2 in place of
        // 1, skips TransformObject and makes this one call.
        if (object->scale != transform->scale) g_pClientMgr->SetObjectScale(object, transform->scale);
        return QV_OK;
    }
    QVResult SetObjectRigidTransform(CQVObject* object, const QVRigidTransform* transform) override {
        QVResult code;
        if (!Checked(object, "SetObjectTransform", &code)) return code;
        if (!transform || !base_IsFinite(transform->pos) || !base_IsFinite(transform->rot)) {
            return Report(QV_INVALIDPARAMS, "SetObjectTransform");
        }
        // Both parts must match to skip the move; a difference in one sends the whole transform.
        // Scale is not part of a rigid transform and stays as it was.
        if (object->pos == transform->pos && object->rotation == transform->rot) return QV_OK;
        g_pClientMgr->TransformObject(object, *transform, false);
        return QV_OK;
    }
    QVResult SetObjectScale(CQVObject* object, float scale) override {
        QVResult code;
        if (!Checked(object, "SetObjectScale", &code)) return code;
        if (!std::isfinite(scale)) return Report(QV_INVALIDPARAMS, "SetObjectScale");
        // The value is checked for being finite, not for its sign or size, so zero and negative
        // scales are passed on.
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

    // False covers both no hit and no usable query: no loaded world, a null pointer or an end
    // point that is not finite. In those last cases the result is left untouched, so read it only
    // after true.
    bool IntersectSegment(const SegmentQuery* query, SegmentQueryResult* result) override {
        IWorldClientBSP* const world = LoadedWorld();
        if (!world || !query || !result) return false;
        if (!base_IsFinite(query->from) || !base_IsFinite(query->to)) return false;
        return world->IntersectSegment(*query, *result);
    }


    // Without a loaded world the shared function is called with a null tree, so it has to keep
    // accepting one.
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
        // Formatting goes through a fixed buffer of kBaseConsoleTextSize characters on the stack,
        // whose size the shared formatter has to respect.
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
        // The console is tested before the line, so a null line without a client gives
        // QV_NOTINITIALIZED and no report.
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

    std::uint32_t GetObjectContainers(CQVObject* object, CQVObject** objects, std::uint32_t maximum) override {
        ObjectMgr* const manager = ClientObjects();
        // IsLive is asked before the object is dereferenced, so a pointer to a removed object
        // gives 0 and not a read of dead memory. A count of 0 therefore also stands for no client
        // or a bad object.
        if (!manager || !object || !manager->IsLive(object)) return 0;
        return cl_GetObjectContainers(*manager, *object, objects, maximum);
    }
    std::uint32_t GetContainedObjects(CQVObject* container, CQVObject** objects, std::uint32_t maximum) override {
        ObjectMgr* const manager = ClientObjects();
        // The same guard as in GetObjectContainers, here on the container whose contents are
        // wanted.
        if (!manager || !container || !manager->IsLive(container)) return 0;
        return cl_GetContainedObjects(*manager, *container, objects, maximum);
    }
    QVResult OpenSocket(std::uint32_t argument) override {
        CNetDriver* const driver = StartedNetworking();
        if (!driver) return QV_NOTINITIALIZED;
        std::int32_t socket = static_cast<std::int32_t>(argument);
        return driver->OpenSocket(&socket);
    }

    // The three time calls read the client's main timer and answer zero while there is no client
    // manager or timer, so a caller that divides by the frame time must allow for 0.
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
    // Refuses an object that has either an object id or a replication id, and reports that at the
    // always level. What passes is removed through the client manager, after which the caller's
    // pointer must not be used.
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
    QVResult GetWorldNameEntry(std::uint32_t index, std::uint32_t kind, const char** text,
                               std::uint32_t* value) override {
        // Null takes the shared world's place when there is no client manager, so leftover names
        // are not read without a client.
        return base_GetWorldNameEntry(g_pClientMgr ? g_sharedWorld : nullptr, index, kind, text, value);
    }
    QVResult GetWorldAssetCRC(std::uint32_t* crc) override {
        if (!crc) return Report(QV_INVALIDPARAMS, "GetWorldAssetCRC");
        // The checksum belongs to the session, so without one the answer is QV_ERROR and the
        // output keeps its old value.
        const CClientShell* const session = Session();
        if (!session) return QV_ERROR;
        *crc = session->GetAssetCRC().GetTotal();
        return QV_OK;
    }

    // --- the client's own slots ----------------------------------------------------

    IQVRenderer* GetRenderer() override { return g_renderer; }
    IQVCustomRender* GetCustomRender() override { return g_customRender; }
    IQVVideoTexture* GetVideoTextureMgr() override { return g_videoTextures; }
    IQVTextureMgr* GetTextureMgr() override { return g_textureMgr; }
    IQVTextureString* GetTextureString() override { return g_textureStrings; }
    IQVGraphMgr* GetGraphMgr() override { return g_graphs; }
    QVResult GetSoundPosition(HQVSoundHandle sound, std::uint32_t* elapsed, std::uint32_t* total) override {
        return snd_GetSoundPosition(sound, elapsed, total);
    }
    QVResult FindObjectsInBox(const QVVector* centre, const QVVector* halfSize, ClientObjectFn callback,
                              void* user) override {
        if (!centre || !halfSize || !callback || !base_IsFinite(*centre) || !base_IsFinite(*halfSize)) {
            return Report(QV_INVALIDPARAMS, "FindObjectsInBox");
        }
        IWorldClientBSP* const world = LoadedWorld();
        CWorldTree* const tree = world ? world->GetWorldTree() : nullptr;
        // QV_NOTFOUND means there is no world tree to search. A search that meets no object still
        // ends in QV_OK, with the callback never called.
        if (!tree) return QV_NOTFOUND;
        // Carries the caller's function and its user pointer through the tree's single data
        // pointer. It lives on this call's stack, so the search must finish with it before
        // FindObjectsInBox returns.
        struct Relay {
            ClientObjectFn callback;
            void* user;
        } relay{callback, user};
        // The box is turned from centre and half size into corners: on one axis, centre 100 and
        // half size 10 give 90 to 110. The lambda captures nothing, so it can serve as a plain
        // function, and it turns the tree's object reference into the pointer the callback
        // expects.
        tree->FindObjectsInBox(
            *centre - *halfSize, *centre + *halfSize,
            [](CQVObject& object, void* data) {
                const Relay& to = *static_cast<const Relay*>(data);
                to.callback(&object, to.user);
            },
            &relay);
        return QV_OK;
    }
    QVResult FindWorldModelPolygons(CQVObject* object, const QVVector* point, float radius, std::uint32_t planeCount,
                                    const QVClipPlane* planes, WorldModelPolygonFn callback, void* user) override {
        // Failures here return QV_INVALIDPARAMS directly, without the report that other calls
        // make. Liveness comes before the type, which is read from the object.
        if (!object || !callback || !ClientObjects() || !ClientObjects()->IsLive(object)) return QV_INVALIDPARAMS;
        // This test is what makes the static_cast below valid; another object type must not get
        // past it.
        if (object->type != OBJTYPE_WORLDMODEL) return QV_INVALIDPARAMS;
        if (!point || !base_IsFinite(*point) || !std::isfinite(radius)) return QV_INVALIDPARAMS;
        return cl_FindWorldModelPolygons(static_cast<const CWorldModelObject&>(*object), *point, radius, planeCount,
                                         planes, callback, user);
    }
    QVResult IsKeyDown(std::uint32_t key, bool* down) override {
        if (!down) return Report(QV_INVALIDPARAMS, "IsKeyDown");
        *down = sys_IsKeyDown(key);
        return QV_OK;
    }
    QVResult TranslateKey(std::uint32_t key, std::uint16_t* character) override {
        if (!character) return Report(QV_INVALIDPARAMS, "TranslateKey");
        *character = static_cast<std::uint16_t>(sys_TranslateKey(key));
        return QV_OK;
    }
    IQVDrawPrim* GetDrawPrim() override { return g_drawPrim; }
    IQVCursor* GetCursor() override { return g_cursor; }
    // The answer is the code itself: 1 inside 3D, and QV_NOTIN3D outside it or while no renderer
    // is registered.
    QVResult IsIn3D() override { return g_renderer && g_renderer->IsIn3D() ? 1 : QV_NOTIN3D; }
    QVResult GetSConValueFloat(const char* name, float* value) override {
        // Zeroed before the checks, so a caller that ignores the code reads 0 and not an
        // uninitialised float after a failure.
        if (value) *value = 0.0f;
        if (!name || !value) return Report(QV_INVALIDPARAMS, "GetSConValueFloat");
        if (!g_pClientMgr) return QV_NOTINITIALIZED;
        // Looks in the client manager's server console, not in the client's own console that
        // GetConsoleVariable searches. A missing variable is reported with its name.
        const ConsoleVar* const variable = con_FindVar(&g_pClientMgr->GetServerConsole(), name);
        if (!variable) return base_Report(kClientSide, kReportFailure, QV_NOTFOUND, "GetSConValueFloat", name);
        *value = variable->floatValue;
        return QV_OK;
    }
    QVResult GetSConValueString(const char* name, char* buffer, std::uint32_t size) override {
        // Ends the string at once, so each later failure leaves an empty string. The size test
        // keeps this write out of a buffer of no length.
        if (buffer && size > 0) buffer[0] = 0;
        if (!name || !buffer || size == 0) return Report(QV_INVALIDPARAMS, "GetSConValueString");
        if (!g_pClientMgr) return QV_NOTINITIALIZED;
        const ConsoleVar* const variable = con_FindVar(&g_pClientMgr->GetServerConsole(), name);
        if (!variable) return base_Report(kClientSide, kReportFailure, QV_NOTFOUND, "GetSConValueString", name);
        // A variable without text is copied as an empty string, and the copy is given the buffer's
        // size.
        SafeStrcpy(buffer, variable->value ? variable->value : "", size);
        return QV_OK;
    }
    QVResult SendToServer(IQVMessageReader* message, std::uint32_t flags) override {
        // As in SendTo, held ahead of the checks so that a refused message also leaves through the
        // hold's destructor.
        const QVRef<IQVMessageReader> hold = QVRef<IQVMessageReader>::Share(message);
        CClientShell* const session = Session();
        // A session may exist without a connection, and both are needed. This comes before the
        // message test, so QV_NOTINITIALIZED wins when both fail.
        if (!session || !session->GetConnection()) return Report(QV_NOTINITIALIZED, "SendToServer", kReportFailure);
        if (!message) return Report(QV_INVALIDPARAMS, "SendToServer", kReportFailure);
        CPacketWriter writer;
        // The message id goes in ahead of the body, because the receiver has to read the id to
        // know what follows. The body is then appended from the message's own packet, and the
        // whole is sent as one packet.
        writer.WriteBits(CTS_SHELL_MESSAGE, kMessageIdBits);
        writer.WritePacket(static_cast<CMessageReaderBase*>(message)->Packet());
        CPacketReader packet;
        packet.FromWriter(writer);
        return g_pClientMgr->GetNetMgr().Send(packet, session->GetConnection(), flags) ? QV_OK : QV_ERROR;
    }
    // The address is written as four bytes with the port beside it. QV_NOTCONNECTED covers no
    // session, no connection and a connection that cannot give its address.
    QVResult GetServerIPAddress(std::uint8_t address[4], std::uint16_t* port) override {
        if (!address || !port) return Report(QV_INVALIDPARAMS, "GetServerIPAddress");
        CClientShell* const session = Session();
        CNetConn* const connection = session ? session->GetConnection() : nullptr;
        if (!connection || !connection->GetAddress(address, port)) return QV_NOTCONNECTED;
        return QV_OK;
    }
    QVResult ProcessAttachments(CQVObject* object) override { return cl_ProcessAttachments(object); }
    QVResult GetSectorState(std::uint32_t hash, std::uint8_t* enabled, std::uint8_t* open) override {
        return cl_GetSectorState(LoadedSectors(), hash, enabled, open);
    }
    QVResult SetSectorOpen(std::uint32_t hash, bool open) override {
        return cl_SetSectorOpen(LoadedSectors(), hash, open);
    }
    QVResult SetSectorsEnabled(const SectorIndexList* list, bool enabled) override {
        return cl_SetSectorsEnabled(LoadedSectors(), list, enabled);
    }
    QVResult GetUDPSocket(std::int32_t* socket) override {
        if (!g_pClientMgr) return QV_NOTINITIALIZED;
        if (!socket) return Report(QV_INVALIDPARAMS, "GetUDPSocket");
        // Asks for the driver by name, so the driver selected for queries does not matter here.
        CNetDriver* const driver = g_pClientMgr->GetNetMgr().FindDriver("internet");
        if (!driver) return QV_NOTFOUND;
        return driver->OpenSocket(socket);
    }
    QVResult StartQuery(const char* targets) override {
        CNetDriver* const driver = SelectedDriver("StartQuery");
        return driver ? driver->StartQuery(targets) : QV_NOTINITIALIZED;
    }
    QVResult UpdateQuery() override {
        CNetDriver* const driver = SelectedDriver("UpdateQuery");
        return driver ? driver->UpdateQuery() : QV_NOTINITIALIZED;
    }
    QVResult GetQueryResults(NetSession** list) override {
        // Cleared ahead of the driver lookup, so the caller holds a null list after a failure
        // there and not an old pointer.
        if (list) *list = nullptr;
        CNetDriver* const driver = SelectedDriver("GetQueryResults");
        if (!driver) return QV_NOTINITIALIZED;
        if (!list) return Report(QV_INVALIDPARAMS, "GetQueryResults");
        return driver->GetQueryResults(list);
    }
    QVResult EndQuery() override {
        CNetDriver* const driver = SelectedDriver("EndQuery");
        return driver ? driver->EndQuery() : QV_NOTINITIALIZED;
    }
    // Writes 1 for a local session and 0 otherwise. Without a session the answer is QV_ERROR and
    // the output is not written.
    QVResult GetClientShellFlag(std::uint8_t* local) override {
        const CClientShell* const session = Session();
        if (!session || !local) return QV_ERROR;
        *local = session->IsLocal() ? 1 : 0;
        return QV_OK;
    }
    QVResult GetEngineHook(const char* name, void** hook) override {
        if (!name || !hook) return QV_ERROR;
        // This name matches in either case, while the next is compared exactly: "HWND" is found,
        // but "CSHELL_HINSTANCE" ends in QV_ERROR with the output untouched.
        if (SafeStrEqualNoCase(name, "hwnd")) {
            *hook = reinterpret_cast<void*>(sys_GetMainWindow());
            return QV_OK;
        }
        if (std::strcmp(name, "cshell_hinstance") == 0) {
            OsModule instance = nullptr;
            const QVResult result =
                bm_GetInstanceHandle(g_pClientMgr ? g_pClientMgr->GetClientModule() : nullptr, &instance);
            *hook = instance;
            return result;
        }
        return QV_ERROR;
    }
    QVResult QueryPerformanceStats(PerformanceStats* stats, bool quick) override {
        return cl_QueryPerformanceStats(stats, quick);
    }
    QVResult GetObjectGameData(CQVObject* object, std::uint32_t* data) override {
        QVResult code;
        if (!Checked(object, "GetObjectGameData", &code)) return code;
        const CClientObjData* const record = CClientMgr::GetClientRecord(*object);
        // An object can pass the check and still have no client record, so the record is tested
        // too; both failures give the same code.
        if (!data || !record) return Report(QV_INVALIDPARAMS, "GetObjectGameData");
        *data = record->gameValue;
        return QV_OK;
    }
    QVResult SetObjectGameData(CQVObject* object, std::uint32_t data) override {
        QVResult code;
        if (!Checked(object, "SetObjectGameData", &code)) return code;
        CClientObjData* const record = CClientMgr::GetClientRecord(*object);
        if (!record) return Report(QV_INVALIDPARAMS, "SetObjectGameData");
        // The value is stored as given and read back by GetObjectGameData; nothing here interprets
        // it.
        record->gameValue = data;
        return QV_OK;
    }
    QVResult IsServerObject(CQVObject* object, bool* fromServer) override {
        QVResult code;
        if (!Checked(object, "IsServerObject", &code)) return code;
        if (!fromServer) return Report(QV_INVALIDPARAMS, "IsServerObject");
        *fromServer = object->objectId != kNoObjectId;
        return QV_OK;
    }
    float GetVarFloat(ConsoleVar* variable) override { return variable ? variable->floatValue : 0.0f; }
    // The pointer is the variable's own text, not a copy, so it should not be kept across a change
    // of the variable. A null variable gives null here, but 0 in GetVarFloat.
    const char* GetVarString(ConsoleVar* variable) override { return variable ? variable->value : nullptr; }
    // Drops the recorded key presses and releases as well as key messages still waiting, so
    // earlier input does not show up after the flush.
    QVResult FlushInput() override {
        sys_ClearKeyDowns();
        sys_ClearKeyUps();
        sys_FlushKeyMessages();
        return QV_OK;
    }
};

// The single instance. Its constructor runs during static initialisation, so what that constructor
// uses must not depend on a client manager.
CQVClient g_client;
QV_REGISTER_IMPL(g_client, kQVClientName, kQVClientVersion);

}  // namespace

namespace {

// Defined below g_client because it calls that object's InitNetworking member. It does so only
// when there is no driver at all; if drivers exist but none can work unconnected, the answer is
// null and nothing is started. InitNetworking's result is not used, as the search afterwards shows
// whether a driver came up.
CNetDriver* StartedNetworking() {
    if (!g_pClientMgr) return nullptr;
    CNetMgr& net = g_pClientMgr->GetNetMgr();
    if (net.GetDriverCount() == 0 && g_client.InitNetworking) g_client.InitNetworking(nullptr, 0);
    return net.FindUnconnectedDriver();
}

}  // namespace

IQVClient& cl_GetClientInterface() { return g_client; }
// A function and not the object, since TBaseForwards takes it as a template argument while
// kClientSide stays private to these definitions.
const BaseSide& cl_ClientSide() { return kClientSide; }
