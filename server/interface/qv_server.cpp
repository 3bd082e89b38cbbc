// The server interface the game module receives from "ObjectDLLSetup": the
// shared front over the server's managers, then the server's own slots.
#include "qv_server.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/base/hash_table.h"
#include "core/errors/error_report.h"
#include "core/memory/owned.h"
#include "core/timers/timer_node.h"
#include "net/manager/net_conn.h"
#include "net/manager/net_driver.h"
#include "net/messages/message_factory.h"
#include "net/messages/message_ids.h"
#include "net/messages/message_reader.h"
#include "net/packets/packet_writer.h"
#include "objects/base/qv_object.h"
#include "qv_common.h"
#include "qv_file_mgr.h"
#include "qv_game_object.h"
#include "qv_loading_progress.h"
#include "qv_model.h"
#include "qv_physics.h"
#include "qv_physics_sim.h"
#include "qv_resource_mgr.h"
#include "qv_server_shell.h"
#include "qv_sound_mgr.h"
#include "qv_timer.h"
#include "server/clients/client_messages.h"
#include "server/clients/client_states.h"
#include "server/console/server_console_state.h"
#include "server/interface/server_interface.h"
#include "server/manager/server_mgr.h"
#include "server/manager/server_services.h"
#include "server/objects/interlinks.h"
#include "server/objects/server_moves.h"
#include "server/objects/server_obj_data.h"
#include "world/bsp/world_model_object.h"
#include "world/interfaces/qv_base_forwards.h"
#include "world/interfaces/qv_base_shared.h"
#include "world/move/bsp_box_tests.h"
#include "world/move/reshape_object.h"
#include "world/file/world_shared_bsp.h"
#include "world/parts/world_server_bsp.h"
#include "world/tree/world_tree.h"

namespace {

// The getters at the top of CQVServer hand these pointers out as they are, without a test of their
// own.
QV_HOLDER(IQVCommon, g_common, kQVCommonServerName, kQVCommonVersion);
QV_HOLDER(IQVPhysics, g_physics, kQVPhysicsServerName, kQVPhysicsVersion);
QV_HOLDER(IQVPhysicsSim, g_physicsSim, kQVPhysicsSimServerName, kQVPhysicsSimVersion);
QV_HOLDER(IQVResourceMgr, g_resources, kQVResourceMgrName, kQVResourceMgrVersion);
QV_HOLDER(IQVSoundMgr, g_sounds, kSoundMgrServerName, kSoundMgrVersion);
QV_HOLDER(IQVFileMgr, g_files, kQVFileMgrName, kQVFileMgrVersion);
QV_HOLDER(IQVLoadingProgress, g_progress, kQVLoadingProgressName, kQVLoadingProgressVersion);
QV_HOLDER(IQVModel, g_model, kQVModelServerName, kQVModelVersion);

ObjectMgr* ServerObjects() { return g_pServerMgr ? &g_pServerMgr->GetObjectMgr() : nullptr; }

void MarkServerChange(CQVObject& object, std::uint32_t bits) {
    if (g_pServerMgr) g_pServerMgr->SetChangeFlags(object, bits);
}

// Gives the shared base_ helpers what differs on the server: the name for reports, the way to the
// object manager and the hook for change flags. It holds functions rather than pointers, so each
// call looks at g_pServerMgr afresh and copes with a server that does not exist yet or is gone.
const BaseSide kServerSide{"CQVServer", &ServerObjects, &MarkServerChange};

QVResult Report(QVResult code, const char* operation, std::int32_t level = kReportArgument, const char* detail = " ") {
    return base_Report(kServerSide, level, code, operation, detail);
}

// The object when live and the server exists; else the slot's code in *code.
CQVObject* Checked(CQVObject* object, const char* operation, QVResult* code) {
    *code = base_CheckObject(kServerSide, object, operation);
    // The code is written on success too, so a caller that gets null can return it directly.
    return *code == QV_OK ? object : nullptr;
}

ConsoleState* ServerConsole() {
    IServerConsoleState* const console = g_pServerMgr ? sm_GetServerConsole() : nullptr;
    return console ? console->GetConsoleState() : nullptr;
}

// Null without a server; the three time slots then answer zero.
const CTimerNode* GameTimer() { return g_pServerMgr ? g_pServerMgr->GetGameTimer() : nullptr; }

CWorldTree* ServerTree() {
    IWorldServerBSP* const world = g_pServerMgr ? sm_GetServerWorld() : nullptr;
    // The world interface can exist before a world is loaded, so the tree is handed out just for a
    // loaded one. Callers must take null as "no world".
    return world && world->IsLoaded() ? world->GetWorldTree() : nullptr;
}

// The first server driver that sends outside connections.
CNetDriver* UnconnectedDriver() { return g_pServerMgr ? g_pServerMgr->GetNetMgr().FindUnconnectedDriver() : nullptr; }

// Slots that take a client call this before they read its fields, so a pointer the server does not
// know is turned away without being followed.
bool IsServerClient(const CServerClient* client) {
    return client && g_pServerMgr && sm_IsServerClient(*g_pServerMgr, client);
}

const CPacketReader& PacketOf(IQVMessageReader* message) {
    // The cast is unchecked: a message must be non-null and built on CMessageReaderBase. Callers
    // test for null first.
    return static_cast<CMessageReaderBase*>(message)->Packet();
}

// The sfx and shell messages: the id then the game's bits.
void SendWrapped(std::uint8_t id, IQVMessageReader* message, CServerClient* client, std::uint32_t flags) {
    CPacketWriter writer;
    // The id comes first in 8 bits, and the game's bits follow it directly.
    writer.WriteBits(id, 8);
    writer.WritePacket(PacketOf(message));
    // Just bit 0 of the flags is read here: 1 and 3 both ask for guaranteed delivery, 2 does not.
    const bool guaranteed = (flags & 1) != 0;
    // A null client means everyone, so callers must refuse an unknown client themselves and not
    // turn it into null.
    if (client) {
        sm_SendToClient(*g_pServerMgr, *client, writer, guaranteed);
    } else {
        sm_SendToAllClients(*g_pServerMgr, writer, guaranteed);
    }
}

// Shared by the interface slots and sm_SetObjectRotation. An equal rotation returns before any
// change is marked, so setting the same value again costs the clients nothing.
void RotateServerObject(CQVObject& object, const QVRotation& rotation, bool notify) {
    if (object.rotation == rotation) return;
    // World models and containers turn through the move code with a move context instead of having
    // the field set. On this path notify affects just the change bits below.
    if (object.GetType() == OBJTYPE_WORLDMODEL || object.GetType() == OBJTYPE_CONTAINER) {
        MoveContext context = sm_MakeMoveContext(object);
        DoRotateObject(context, rotation);
    } else if (notify) {
        object.SetRotation(rotation);
    } else {
        object.SetRotationNoNotify(rotation);
    }
    // The rotation bit goes out either way; notify adds a second bit to it.
    MarkServerChange(object, notify ? (kChangeRotationNotify | kChangeRotation) : kChangeRotation);
}

// Collects into the caller's array but goes on counting past its end, so the caller learns the
// full number: with room for 2 and 5 matches, 2 are written and the count is 5. A null array just
// counts.
struct ContainerWalk {
    CQVObject** objects;
    std::uint32_t maximum;
    std::uint32_t count;
    void Take(CQVObject* object) {
        if (objects && count < maximum) objects[count] = object;
        ++count;
    }
};

// The game's view of the server. Slots shared with other sides come from TBaseForwards, which
// reaches the server through sm_ServerSide; the rest are written here. The class keeps no data of
// its own: state lives in g_pServerMgr and the objects and clients it owns, so the slots must cope
// with a null manager. The usual path is to check the object or client, then the arguments, then
// act and mark what changed. Object slots start with Checked, whose code they return unchanged on
// failure.
class CQVServer final : public TBaseForwards<IQVServer, &sm_ServerSide> {
public:
    const char* GetClassName() const override { return "CQVServer"; }

    IQVCommon* GetCommon() override { return g_common; }
    IQVPhysics* GetPhysics() override { return g_physics; }
    IQVPhysicsSim* GetPhysicsSim() override { return g_physicsSim; }
    IQVResourceMgr* GetResourceMgr() override { return g_resources; }
    IQVSoundMgr* GetSoundMgr() override { return g_sounds; }
    IQVFileMgr* GetFileMgr() override { return g_files; }
    IQVLoadingProgress* GetLoadingProgress() override { return g_progress; }
    IQVTimer* GetTimer() override { return sm_GetServerTimerInterface(); }
    IQVModel* GetModelInterface() override { return g_model; }

    QVResult SendTo(IQVMessageReader* message, const char* address, std::uint32_t port) override {
        // The message is held for the length of the call, early returns included. The hold comes
        // before the null test, so Share has to accept null.
        const QVRef<IQVMessageReader> hold = QVRef<IQVMessageReader>::Share(message);
        if (!g_pServerMgr) return QV_NOTINITIALIZED;
        if (!message || !address) return Report(QV_INVALIDPARAMS, "SendTo");
        std::uint8_t bytes[4];
        // Text that starts with a digit is tried as a dotted address. Anything else, such as a
        // host name, skips the client search and goes to the driver.
        if (address[0] >= '0' && address[0] <= '9' && base_ParseDottedAddress(address, bytes)) {
            CountedRing<CServerClient>& clients = g_pServerMgr->GetClients();
            // The ring closes on its head, which carries no client; coming back to it ends the
            // walk.
            for (RingLink<CServerClient>* link = clients.head.next; link != &clients.head; link = link->next) {
                CNetConn* const connection = link->item->connection;
                std::uint8_t peer[4] = {};
                std::uint16_t peerPort = 0;
                if (!connection || !connection->GetAddress(peer, &peerPort)) continue;
                // Address and port must both match. The peer's port has 16 bits, so a port above
                // 65535 matches no client.
                if (std::memcmp(peer, bytes, 4) != 0 || peerPort != port) continue;
                // A peer that is already a client gets the message on its own connection. If that
                // send fails, the search ends and the message goes out unconnected below.
                if (g_pServerMgr->GetNetMgr().Send(PacketOf(message), connection, 1)) return QV_OK;
                break;
            }
        }
        CNetDriver* const driver = UnconnectedDriver();
        if (!driver) return QV_NOTINITIALIZED;
        return driver->SendTo(PacketOf(message), address, port);
    }
    QVResult StartPing(const char* address, std::uint32_t port, std::uint32_t* pingId) override {
        // The driver is looked up before the arguments are tested, so without one even bad
        // arguments give QV_NOTINITIALIZED and no report. The other ping slots keep the same
        // order.
        CNetDriver* const driver = UnconnectedDriver();
        if (!driver) return QV_NOTINITIALIZED;
        if (!address || !pingId) return Report(QV_INVALIDPARAMS, "StartPing");
        return driver->Ping(address, port, pingId);
    }
    QVResult GetPingStatus(std::uint32_t pingId, std::uint32_t* status, std::uint32_t* latency) override {
        CNetDriver* const driver = UnconnectedDriver();
        if (!driver) return QV_NOTINITIALIZED;
        if (!status || !latency) return Report(QV_INVALIDPARAMS, "GetPingStatus");
        return driver->GetPingStatus(pingId, status, latency);
    }
    QVResult RemovePing(std::uint32_t pingId) override {
        CNetDriver* const driver = UnconnectedDriver();
        return driver ? driver->RemovePing(pingId) : QV_NOTINITIALIZED;
    }

    CQVObject* GetMainWorldModel() override { return g_pServerMgr ? g_pServerMgr->GetMainWorldObject() : nullptr; }
    QVResult SetObjectRotation(CQVObject* object, const QVRotation* rotation) override {
        QVResult code;
        if (!Checked(object, "SetObjectRotation", &code)) return code;
        if (!rotation || !base_IsFinite(*rotation)) return Report(QV_INVALIDPARAMS, "SetObjectRotation");
        RotateServerObject(*object, *rotation, true);
        return QV_OK;
    }
    QVResult SetObjectPos(CQVObject* object, const QVVector* position) override {
        QVResult code;
        if (!Checked(object, "SetObjectPos", &code)) return code;
        if (!position || !base_IsFinite(*position)) return Report(QV_INVALIDPARAMS, "SetObjectPos");
        // An unchanged position ends here without a move. ForceCurrentObjectPos is the slot that
        // runs the move regardless.
        if (object->pos == *position) return QV_OK;
        sm_MoveObject(*object, *position, kAttachmentMove);
        return QV_OK;
    }
    QVResult ForceCurrentObjectPos(CQVObject* object) override {
        QVResult code;
        if (!Checked(object, "ForceCurrentObjectPos", &code)) return code;
        // The copy keeps the target steady even if the move writes object->pos on its way.
        const QVVector position = object->pos;
        sm_MoveObject(*object, position, kAttachmentMove);
        return QV_OK;
    }
    QVResult SetObjectTransform(CQVObject* object, const QVTransform* transform) override {
        QVResult code;
        if (!Checked(object, "SetObjectTransform", &code)) return code;
        // All three parts are tested before the first one is applied, so a refused transform
        // leaves the object as it was.
        if (!transform || !base_IsFinite(transform->pos) || !base_IsFinite(transform->rot) ||
            !std::isfinite(transform->scale)) {
            return Report(QV_INVALIDPARAMS, "SetObjectTransform");
        }
        // Unlike SetObjectPos, this moves the object even when the position is the same. The
        // rotation is still skipped when equal, inside RotateServerObject.
        sm_MoveObject(*object, transform->pos, kAttachmentMove);
        RotateServerObject(*object, transform->rot, true);
        object->SetScale(transform->scale);
        // The scale bit goes out even when the scale stayed.
        MarkServerChange(*object, kChangeScale);
        return QV_OK;
    }
    QVResult SetObjectRigidTransform(CQVObject* object, const QVRigidTransform* transform) override {
        QVResult code;
        if (!Checked(object, "SetObjectTransform", &code)) return code;
        if (!transform || !base_IsFinite(transform->pos) || !base_IsFinite(transform->rot)) {
            return Report(QV_INVALIDPARAMS, "SetObjectTransform");
        }
        // Same steps as SetObjectTransform, but the scale is neither set nor marked as changed.
        sm_MoveObject(*object, transform->pos, kAttachmentMove);
        RotateServerObject(*object, transform->rot, true);
        return QV_OK;
    }
    QVResult SetObjectScale(CQVObject* object, float scale) override {
        QVResult code;
        if (!Checked(object, "SetObjectScale", &code)) return code;
        if (!std::isfinite(scale)) return Report(QV_INVALIDPARAMS, "SetObjectScale");
        // An equal scale is not marked, unlike in SetObjectTransform.
        if (object->scale == scale) return QV_OK;
        object->SetScale(scale);
        MarkServerChange(*object, kChangeScale);
        return QV_OK;
    }
    QVResult GetObjectColor(CQVObject* object, float* r, float* g, float* b, float* a) override {
        return base_GetObjectColor(kServerSide, object, r, g, b, a, QV_ERROR);
    }
    QVResult SetObjectColor(CQVObject* object, float r, float g, float b, float a) override {
        const float rgba[4] = {r, g, b, a};
        return base_SetObjectColor(kServerSide, object, rgba, QV_ERROR, QV_ERROR);
    }

    bool IntersectSegment(const SegmentQuery* query, SegmentQueryResult* result) override {
        IWorldServerBSP* const world = g_pServerMgr ? sm_GetServerWorld() : nullptr;
        // A missing world, a null argument and a segment with a NaN or an infinity all answer
        // false without a report, so the caller cannot tell them from a miss.
        if (!world || !query || !result) return false;
        if (!base_IsFinite(query->from) || !base_IsFinite(query->to)) return false;
        return world->IntersectSegment(*query, *result);
    }


    std::uint32_t GetPointContainers(const QVVector* point, CQVObject** objects, std::uint32_t maximum) override {
        return base_GetPointContainers(ServerTree(), point, objects, maximum);
    }

    QVResult ConsolePrint(const char* text) override {
        if (!text) return Report(QV_INVALIDPARAMS, "ConsolePrint");
        sys_ConsolePrint(text);
        return QV_OK;
    }
    QVResult ConsolePrintf(const char* format, ...) override {
        char text[kBaseConsoleTextSize];
        std::va_list args;
        va_start(args, format);
        base_FormatConsoleText(text, format, args);
        va_end(args);
        // The game's text is data, never a format.
        sys_DebugPrint("%s", text);
        return QV_OK;
    }
    ConsoleVar* GetConsoleVariable(const char* name) override { return base_GetConsoleVariable(ServerConsole(), name); }
    QVResult RunConsoleCommand(const char* line) override {
        // The console is null without a server, and that is tested before the line.
        ConsoleState* const console = ServerConsole();
        if (!console) return QV_NOTINITIALIZED;
        if (!line) return Report(QV_INVALIDPARAMS, "RunConsoleCommand");
        sm_ExecuteServerCommand(console, line);
        return QV_OK;
    }
    QVResult SetConsoleVariableFloat(const char* name, float value) override {
        return base_SetConsoleVariableFloat(kServerSide, ServerConsole(), name, value);
    }
    QVResult SetConsoleVariableString(const char* name, const char* text) override {
        return base_SetConsoleVariableString(kServerSide, ServerConsole(), name, text);
    }
    QVResult RegisterConsoleProgram(const char* name, QVConsoleProgramFn handler) override {
        return base_RegisterConsoleProgram(kServerSide, ServerConsole(), name, handler, 0);
    }
    QVResult UnregisterConsoleProgram(const char* name) override {
        return base_UnregisterConsoleProgram(kServerSide, ServerConsole(), name);
    }

    // The containers are the owners of the contact links that have this object at their other end.
    // GetContainedObjects reads the same links from the owner's side.
    std::uint32_t GetObjectContainers(CQVObject* object, CQVObject** objects, std::uint32_t maximum) override {
        return WalkContactLinks(object, objects, maximum, false);
    }
    std::uint32_t GetContainedObjects(CQVObject* container, CQVObject** objects, std::uint32_t maximum) override {
        return WalkContactLinks(container, objects, maximum, true);
    }
    QVResult OpenSocket(std::uint32_t argument) override {
        CNetDriver* const driver = UnconnectedDriver();
        if (!driver) return QV_NOTINITIALIZED;
        // The driver wants a pointer, so the argument goes through a local; whatever the driver
        // may write there does not reach the caller.
        std::int32_t socket = static_cast<std::int32_t>(argument);
        return driver->OpenSocket(&socket);
    }

    double GetTime() override {
        const CTimerNode* const timer = GameTimer();
        // Zero also stands for "no server" or "no timer", so it is no proof that the game has just
        // begun.
        return timer ? timer->GetTotalSeconds() : 0.0;
    }
    std::uint32_t GetTimeMS() override {
        const CTimerNode* const timer = GameTimer();
        return timer ? timer->GetTotalMS() : 0;
    }
    float GetFrameTime() override {
        const CTimerNode* const timer = GameTimer();
        return timer ? timer->GetFrameSeconds() : 0.0f;
    }

    QVResult GetWorldOffset(QVVector* offset) override;
    QVResult RemoveObject(CQVObject* object) override {
        // A failed live test covers both a bad object and a missing server; the manager then
        // decides which code to return.
        if (!base_IsLive(kServerSide, object)) return g_pServerMgr ? QV_ERROR : QV_NOTINITIALIZED;
        // The removal is queued, so the object can still turn up in lookups for a while. That is
        // why the searches here leave out objects with sm_IsRemovalPending.
        sm_QueueRemoval(*object);
        return QV_OK;
    }
    QVResult GetSkyTransform(QVRigidTransform* transform) override {
        if (!g_pServerMgr) return QV_NOTINITIALIZED;
        if (!transform) return Report(QV_INVALIDPARAMS, "GetSkyTransform");
        // The sky's place is kept as plain floats in the server's global state; SetSkyTransform
        // fills them in this same order, with w last.
        const ServerGlobalState& state = g_pServerMgr->GetGlobalState();
        *transform = QVRigidTransform(QVVector(state.position[0], state.position[1], state.position[2]),
                                      QVRotation(state.rotation[0], state.rotation[1], state.rotation[2],
                                                 state.rotation[3]));
        return QV_OK;
    }
    QVResult GetWorldNameEntry(std::uint32_t index, std::uint32_t kind, const char** text,
                               std::uint32_t* value) override;
    QVResult GetWorldAssetCRC(std::uint32_t* crc) override;


    // --- the server's own ----------------------------------------------------------
    QVResult GetWorldBox(QVVector* minimum, QVVector* maximum) override {
        IWorldServerBSP* const world = g_pServerMgr ? sm_GetServerWorld() : nullptr;
        if (!world || !world->IsLoaded()) {
            return sys_ReportError(kReportArgument, QV_NOTINITIALIZED, "IQVPhysics::GetWorldBox", " ");
        }
        if (!minimum || !maximum) return sys_ReportError(kReportArgument, QV_INVALIDPARAMS, "IQVPhysics::GetWorldBox", " ");
        world->GetWorldBox(*minimum, *maximum);
        return QV_OK;
    }
    QVResult FindWorldModelObjectIntersections(CQVObject* object, const QVVector* position, const QVRotation* rotation,
                                               ObjectArray* objects) override;
    QVResult FindNamedObjects(const char* name, ObjectArray* objects, std::uint32_t* total) override {
        if (!g_pServerMgr) return QV_NOTINITIALIZED;
        if (!name || !objects || !total) return Report(QV_INVALIDPARAMS, "FindNamedObjects");
        // Both counts are cleared once the arguments are accepted, so a name with no match gives
        // zeros and QV_OK.
        objects->count = 0;
        *total = 0;
        HashTable* const names = g_pServerMgr->GetObjectNames();
        // The key includes the terminator: "door" is looked up with 5 bytes. The length must agree
        // with the one the names were stored under.
        const std::uint32_t keyLength = static_cast<std::uint32_t>(std::strlen(name) + 1);
        for (HashEntry* entry = ht_Find(names, name, keyLength); entry; entry = ht_FindNext(names, entry, name, keyLength)) {
            CQVObject* const found = static_cast<CQVObject*>(ht_GetData(entry));
            if (!found || sm_IsRemovalPending(*found)) continue;
            // The total goes on past the array's capacity: 6 matches with room for 4 give a count
            // of 4 and a total of 6. With null items the count stays 0 and the total is still
            // right.
            ++*total;
            if (objects->items && objects->count < objects->capacity) objects->items[objects->count++] = found;
        }
        return QV_OK;
    }
    QVResult SendToObject(IQVMessageReader* message, CQVObject* sender, CQVObject* target, std::uint32_t) override {
        const QVRef<IQVMessageReader> hold = QVRef<IQVMessageReader>::Share(message);
        QVResult code;
        if (!Checked(target, "SendToObject", &code)) return code;
        if (!message) return Report(QV_INVALIDPARAMS, "SendToObject");
        CServerObjData* const data = sm_GetServerData(*target);
        if (!data || !data->gameObject) return Report(QV_INVALIDPARAMS, "SendToObject");
        // The sender is optional. A null or dead one is no error; the receiver simply gets a null
        // sender.
        CServerObjData* const from = base_IsLive(kServerSide, sender) ? sm_GetServerData(*sender) : nullptr;
        // Rewound so that the receiver reads from the start, even if the caller has already read
        // from the message. Delivery happens inside this call, so the target's handler runs before
        // SendToObject returns.
        message->Seek(0);
        GameObjectMessage delivered{from ? from->gameObject : nullptr, message};
        data->gameObject->OnMessage(kGameMessageFromObject, &delivered, 0.0f);
        return QV_OK;
    }
    QVResult SendToServer(IQVMessageReader* message, CQVObject* sender, std::uint32_t) override {
        const QVRef<IQVMessageReader> hold = QVRef<IQVMessageReader>::Share(message);
        // Without a shell there is nobody to take the message, and that counts as not initialized.
        IServerShell* const shell = g_pServerMgr ? sm_GetServerShell() : nullptr;
        if (!shell) return QV_NOTINITIALIZED;
        if (!message) return Report(QV_INVALIDPARAMS, "SendToServer");
        CServerObjData* const from = base_IsLive(kServerSide, sender) ? sm_GetServerData(*sender) : nullptr;
        // Rewound for the shell as in SendToObject; the shell also runs within this call.
        message->Seek(0);
        shell->OnObjectMessage(from ? from->gameObject : nullptr, message);
        return QV_OK;
    }
    QVResult SetObjectSFXMessage(CQVObject* object, IQVMessageReader* message) override {
        const QVRef<IQVMessageReader> hold = QVRef<IQVMessageReader>::Share(message);
        QVResult code;
        if (!Checked(object, "SetObjectSFXMessage", &code)) return code;
        if (!message) return Report(QV_INVALIDPARAMS, "SetObjectSFXMessage");
        sm_SetSFXMessage(*object, PacketOf(message));
        return QV_OK;
    }
    QVResult GetObjectSFXMessage(CQVObject* object, IQVMessageWriter* message) override;
    QVResult SendToClient(IQVMessageReader* message, CServerClient* client, std::uint32_t flags) override {
        const QVRef<IQVMessageReader> hold = QVRef<IQVMessageReader>::Share(message);
        if (!g_pServerMgr) return QV_NOTINITIALIZED;
        // A null client is allowed and means everyone. A non-null client the server does not know
        // is refused here and does not become a broadcast.
        if (!message || (client && !IsServerClient(client))) return Report(QV_INVALIDPARAMS, "SendToClient");
        SendWrapped(STC_SHELL_MESSAGE, message, client, flags);
        return QV_OK;
    }
    QVResult SendSFXMessage(IQVMessageReader* message, std::uint32_t flags) override {
        const QVRef<IQVMessageReader> hold = QVRef<IQVMessageReader>::Share(message);
        if (!g_pServerMgr) return QV_NOTINITIALIZED;
        if (!message) return Report(QV_INVALIDPARAMS, "SendSFXMessage");
        // The null client sends the effect message to every client.
        SendWrapped(STC_SFX_MESSAGE, message, nullptr, flags);
        return QV_OK;
    }
    CQVObject* GetClientObject(CServerClient* client) override {
        return IsServerClient(client) ? client->controlledObject : nullptr;
    }
    QVResult SetClientObject(CServerClient* client, CQVObject* object) override {
        if (!g_pServerMgr) return QV_NOTINITIALIZED;
        // A null object is accepted and passed on; one that is given must be live.
        if (!IsServerClient(client) || (object && !base_IsLive(kServerSide, object))) {
            return Report(QV_INVALIDPARAMS, "SetClientObject");
        }
        client->SetObject(*g_pServerMgr, object);
        return QV_OK;
    }
    QVResult GetClientPing(CServerClient* client, float* ping) override {
        // An unknown client, a client without a connection and a null output all share this code.
        if (!IsServerClient(client) || !client->connection || !ping) {
            return sys_ReportError(kReportArgument, QV_NOTINITIALIZED, "IQVPhysics::GetPing", " ");
        }
        *ping = client->connection->GetPing();
        return QV_OK;
    }
    bool GetClientBandwidth(CServerClient* client, std::uint32_t* bitsPerSecond) override {
        if (!IsServerClient(client) || !client->connection || !bitsPerSecond) return false;
        *bitsPerSecond = client->connection->GetBandwidth();
        return true;
    }
    bool SetClientBandwidth(CServerClient* client, std::uint32_t bitsPerSecond) override {
        if (!IsServerClient(client) || !client->connection) return false;
        client->connection->SetBandwidth(bitsPerSecond);
        return true;
    }
    bool GetClientData(CServerClient* client, void* destination, std::uint32_t* length) override {
        if (!IsServerClient(client) || !length) return false;
        const std::uint32_t size = client->GetClientDataSize();
        if (!destination) {
            // Only the size: there is nowhere to copy to.
            *length = size;
            return true;
        }
        // On entry the length is the room, on return the bytes copied. For a block of 100 bytes, a
        // length of 40 copies 40 and a length of 200 copies 100 and returns 100. A short buffer is
        // not an error, so callers that need it whole should ask for the size first with a null
        // destination.
        const std::uint32_t copied = *length < size ? *length : size;
        // With nothing to copy the block's pointer may be null, which memcpy must not be given
        // even for zero bytes.
        if (copied) std::memcpy(destination, client->GetClientData(), copied);
        *length = copied;
        return true;
    }
    bool SetClientData(CServerClient* client, const void* data, std::uint32_t size) override {
        if (!IsServerClient(client)) return false;
        // The block's size is 16 bits: a larger one is refused whole, never cut.
        if (data && size > 0xFFFF) return false;
        // Null data stores an empty block whatever the size says. The cast loses nothing, since
        // the test above has stopped anything over 65535; 65536 would have become 0.
        const std::uint16_t kept = data ? static_cast<std::uint16_t>(size) : 0;
        return client->StoreClientData(static_cast<const std::uint8_t*>(data), kept);
    }
    QVResult GetClientAddr(CServerClient* client, std::uint8_t address[4], std::uint16_t* port) override {
        if (!IsServerClient(client) || !address || !port) return Report(QV_INVALIDPARAMS, "GetClientAddr");
        std::memset(address, 0, 4);
        *port = 0;
        if (client->connection && !client->connection->GetAddress(address, port)) {
            // A failed GetAddress may have written part of its answer, so both outputs are cleared
            // again. QV_OK therefore does not mean that the address is known; callers must look
            // for zeros.
            std::memset(address, 0, 4);
            *port = 0;
        }
        return QV_OK;
    }
    QVResult FinishClientConnect(CServerClient* client) override {
        if (!client) return Report(QV_INVALIDPARAMS, "FinishClientConnect", kReportFailure);
        return sm_FinishClientConnect(client);
    }
    QVResult BreakInterObjectLinks(CQVObject* object, CQVObject* other, bool notify) override {
        QVResult code;
        if (!Checked(object, "BreakInterObjectLinks", &code)) return code;
        // With a second object the call concerns links between the two. Without one it breaks
        // every object link of the first.
        if (other) {
            if (!base_IsLive(kServerSide, other)) return Report(QV_INVALIDPARAMS, "BreakInterObjectLinks");
            sm_BreakLink(*object, other, true, notify);
            return QV_OK;
        }
        sm_BreakLinksOfType(*object, kLinkObjects, notify);
        // Runs just in the branch without a second object, and whatever notify says.
        object->NotifyRefsRemoved();
        return QV_OK;
    }
    QVResult BreakInterObjectLink(CQVObject* owner, CQVObject* other) override {
        QVResult code;
        if (!Checked(owner, "BreakInterObjectLink", &code)) return code;
        if (!base_IsLive(kServerSide, other)) return Report(QV_INVALIDPARAMS, "BreakInterObjectLink");
        sm_BreakLink(*owner, other, false, false);
        return QV_OK;
    }
    QVResult IsObjectAttachedChild(CQVObject* object, bool* attached) override {
        QVResult code;
        if (!Checked(object, "IsObjectAttachedChild", &code)) return code;
        if (!attached) return Report(QV_INVALIDPARAMS, "IsObjectAttachedChild");
        *attached = (object->internalFlags & kServerCarriedByParent) != 0;
        return QV_OK;
    }
    QVResult GetObjectName(CQVObject* object, char* buffer, std::uint32_t size) override {
        QVResult code;
        if (!Checked(object, "GetObjectName", &code)) return code;
        if (!buffer || size == 0) return Report(QV_INVALIDPARAMS, "GetObjectName");
        const CServerObjData* const data = sm_GetServerData(*object);
        // An object without a name entry gives an empty string, not an error.
        const char* name = data && data->nameEntry ? static_cast<const char*>(ht_GetKey(data->nameEntry)) : "";
        const std::size_t length = std::strlen(name);
        // One place is kept for the terminator: "elevator" in a buffer of 8 comes back as
        // "elevato", still with QV_OK. The size was tested for zero above, so size - 1 cannot
        // wrap.
        const std::size_t kept = length < size - 1 ? length : size - 1;
        std::memcpy(buffer, name, kept);
        buffer[kept] = '\0';
        return QV_OK;
    }
    QVResult GetNetFlags(CQVObject* object, std::uint32_t* flags) override {
        QVResult code;
        if (!Checked(object, "GetNetFlags", &code)) return code;
        const CServerObjData* const data = sm_GetServerData(*object);
        if (!flags || !data) return Report(QV_INVALIDPARAMS, "GetNetFlags");
        *flags = data->netFlags;
        return QV_OK;
    }
    QVResult SetNetFlags(CQVObject* object, std::uint32_t flags) override {
        QVResult code;
        if (!Checked(object, "SetNetFlags", &code)) return code;
        CServerObjData* const data = sm_GetServerData(*object);
        if (!data) return Report(QV_INVALIDPARAMS, "SetNetFlags");
        // Only models send their animation unguaranteed.
        if (object->GetType() != OBJTYPE_MODEL) flags &= ~1u;
        // The field has 16 bits, so higher bits of the argument are lost and GetNetFlags will not
        // return them.
        data->netFlags = static_cast<std::uint16_t>(flags);
        return QV_OK;
    }
    QVResult SetObjectUnguaranteedData(CQVObject* object, std::uint32_t data) override {
        QVResult code;
        if (!Checked(object, "SetObjectUnguaranteedData", &code)) return code;
        // An equal value is not marked, so repeating it sends nothing new.
        if (object->unguaranteedData == data) return QV_OK;
        object->unguaranteedData = data;
        MarkServerChange(*object, kChangeUnguaranteed);
        return QV_OK;
    }
    QVResult GetSaveVersion(std::uint32_t* version) override {
        if (!version) return Report(QV_INVALIDPARAMS, "GetSaveVersion");
        *version = kQVSaveVersion;
        return QV_OK;
    }
    QVResult GetServerSocket(std::intptr_t* socket) override {
        if (!g_pServerMgr) return QV_NOTINITIALIZED;
        if (!socket) return Report(QV_INVALIDPARAMS, "GetServerSocket");
        // The driver is found by its name here, unlike the ping slots, which take the first one
        // fit for unconnected sends.
        CNetDriver* const driver = g_pServerMgr->GetNetMgr().FindDriver("internet");
        if (!driver) return QV_NOTFOUND;
        // The handle is copied out even when the driver fails, so it starts at -1 and not at a
        // value that could pass for a socket.
        std::int32_t handle = -1;
        const QVResult result = driver->GetOpenSocket(&handle);
        *socket = handle;
        return result;
    }
    QVResult GetClassDef(ClassData* cls, std::uint32_t* propertyCount) override;
    QVResult GetClassName(ClassData* cls, char* buffer, std::uint32_t size) override;
    QVResult SetSkyTransform(const QVRigidTransform* transform) override {
        if (!g_pServerMgr) return QV_NOTINITIALIZED;
        if (!transform || !base_IsFinite(transform->pos) || !base_IsFinite(transform->rot)) {
            return Report(QV_INVALIDPARAMS, "SetSkyTransform");
        }
        ServerGlobalState state;
        state.position[0] = transform->pos.x;
        state.position[1] = transform->pos.y;
        state.position[2] = transform->pos.z;
        state.rotation[0] = transform->rot.x;
        state.rotation[1] = transform->rot.y;
        state.rotation[2] = transform->rot.z;
        state.rotation[3] = transform->rot.w;
        // Stored before the clients are flagged, so whatever acts on the flag finds the new
        // values.
        g_pServerMgr->SetGlobalState(state);
        sm_MarkGlobalStatePending(*g_pServerMgr);
        return QV_OK;
    }
    QVResult GetNumServerEntries(std::uint32_t* count) override {
        if (!count) return Report(QV_INVALIDPARAMS, "GetNumServerEntries");
        // Nothing in the engine fills the list.
        *count = 0;
        return QV_OK;
    }
    QVResult GetServerEntry(std::uint32_t index, float values[4], std::uint32_t words[2]) override {
        (void)index;
        (void)values;
        (void)words;
        // The list is empty: every index is at or past its end.
        return QV_ERROR;
    }

private:
    // Walks the object's interlinks and takes the contact links in one direction: with owned set,
    // the far ends of links this object owns; otherwise the owners of links that point at it. The
    // result may exceed the maximum, so callers must not use it as the number of entries written.
    // A dead object gives 0, the same as one without contacts.
    std::uint32_t WalkContactLinks(CQVObject* object, CQVObject** objects, std::uint32_t maximum, bool owned) {
        if (!base_IsLive(kServerSide, object)) return 0;
        CServerObjData* const data = sm_GetServerData(*object);
        if (!data) return 0;
        ContainerWalk out{objects, maximum, 0};
        // The list head sits inside the server data and has no link of its own to read; reaching
        // it again ends the walk.
        for (RingLink<ServerInterlink>* node = data->interlinks.next; node != &data->interlinks; node = node->next) {
            const ServerInterlink& link = *node->item;
            if (link.type != kLinkContact) continue;
            if (owned && link.owner == object) out.Take(link.OtherObject());
            if (!owned && link.OtherObject() == object) out.Take(link.owner);
        }
        return out.count;
    }
};

// The one instance: registered for the game module below and returned to the engine by
// sm_GetServerInterface.
CQVServer g_server;
QV_REGISTER_IMPL(g_server, kQVServerName, kQVServerVersion);

}  // namespace

IQVServer& sm_GetServerInterface() { return g_server; }

// A function with external linkage, because TBaseForwards takes its address as a template argument
// while kServerSide stays private to the namespace above.
const BaseSide& sm_ServerSide() { return kServerSide; }

// Unlike the SetObjectRotation slot, this tests neither the object nor the numbers: the caller
// must pass a live object and a finite rotation.
void sm_SetObjectRotation(CQVObject& object, const QVRotation& rotation, bool notify) {
    RotateServerObject(object, rotation, notify);
}

bool sm_IsRemovalPending(const CQVObject& object) { return (object.internalFlags & kServerRemoved) != 0; }

CQVObject* sm_CheckServerObject(CQVObject* object) {
    // Gives null for a dead object, so the result can be tested and used in one step.
    return base_IsLive(kServerSide, object) ? object : nullptr;
}

QVResult CQVServer::GetWorldOffset(QVVector* offset) {
    // The offset belongs to the shared part of the world, not to the server part that holds the
    // tree.
    IWorldSharedBSP* const world = g_pServerMgr ? sm_GetSharedWorld() : nullptr;
    if (!world) return QV_NOTINITIALIZED;
    if (!offset) return Report(QV_INVALIDPARAMS, "GetWorldOffset");
    const QVVector* const stored = world->GetWorldOffset();
    *offset = stored ? *stored : QVVector();
    return QV_OK;
}

QVResult CQVServer::GetWorldNameEntry(std::uint32_t index, std::uint32_t kind, const char** text,
                                      std::uint32_t* value) {
    // Without a server the helper gets a null world and picks the code itself.
    return base_GetWorldNameEntry(g_pServerMgr ? sm_GetSharedWorld() : nullptr, index, kind, text, value);
}

QVResult CQVServer::GetWorldAssetCRC(std::uint32_t* crc) {
    // A missing server and a null output give the same plain error, without a report.
    if (!g_pServerMgr || !crc) return QV_ERROR;
    *crc = g_pServerMgr->GetAssetCRCTotal();
    return QV_OK;
}

QVResult CQVServer::FindWorldModelObjectIntersections(CQVObject* object, const QVVector* position,
                                                      const QVRotation* rotation, ObjectArray* objects) {
    QVResult code;
    if (!Checked(object, "FindObjectIntersections", &code)) return code;
    if (!position || !rotation || !objects || !base_IsFinite(*position) || !base_IsFinite(*rotation)) {
        return Report(QV_INVALIDPARAMS, "FindObjectIntersections");
    }
    // The cast to CWorldModelObject below relies on this test; other types have no world model to
    // test against.
    if (object->GetType() != OBJTYPE_WORLDMODEL && object->GetType() != OBJTYPE_CONTAINER) return QV_ERROR;
    CWorldTree* const tree = ServerTree();
    // Cleared before the tree is looked at, so without a loaded world the answer is an empty list
    // and QV_OK.
    objects->count = 0;
    if (!tree) return QV_OK;
    auto& model = static_cast<CWorldModelObject&>(*object);
    // The tree's callback captures nothing, so all it needs travels in this struct through the
    // user pointer.
    struct Gather {
        CQVObject* self;
        QVVector centre;
        float radius;
        // At most 256 candidates are kept; the callback passes over others once the array is full.
        CQVObject* found[256];
        std::uint32_t count;
    } gather{object, *position, object->radius, {}, 0};
    const QVVector reach(object->radius, object->radius, object->radius);
    tree->FindObjectsInBox(
        *position - reach, *position + reach,
        [](CQVObject& other, void* user) {
            Gather& g = *static_cast<Gather*>(user);
            // The object would meet itself, so it is left out here.
            if (&other == g.self || g.count >= 256) return;
            // A cheap sphere test ahead of the exact one, on squares to avoid a root. With radii 3
            // and 2 the limit is 5: at distance 5, 25 is not below 25, so objects that just touch
            // are left out.
            const float limit = g.radius + other.radius;
            if ((other.pos - g.centre).MagSqr() >= limit * limit) return;
            g.found[g.count++] = &other;
        },
        &gather);
    // Tested where the object would be, then put back.
    const QVRigidTransform saved(object->pos, object->rotation);
    // The exact test takes no position and uses the model where it stands, so the object has to be
    // moved for it. The candidates were gathered first, so the tree walk is over by now. Nothing
    // may return between here and the restoring SetPosRot, or the object would stay at the trial
    // place.
    object->SetPosRot(QVRigidTransform(*position, *rotation));
    for (std::uint32_t i = 0; i < gather.count && objects->count < objects->capacity; ++i) {
        CQVObject* const other = gather.found[i];
        if (sm_IsRemovalPending(*other)) continue;
        // The other object is tested by its axis-aligned box, not by its own shape.
        const QVBox box{other->boxMin, other->boxMax};
        if (!IntersectBoxWithWorldModel(model, box, object->GetType() == OBJTYPE_CONTAINER)) continue;
        // With null items the hits are still counted, but the loop stops at the capacity, so
        // unlike FindNamedObjects there is no total of what did not fit.
        if (objects->items) objects->items[objects->count] = other;
        ++objects->count;
    }
    object->SetPosRot(saved);
    return QV_OK;
}

QVResult CQVServer::GetObjectSFXMessage(CQVObject* object, IQVMessageWriter* message) {
    QVResult code;
    if (!Checked(object, "GetObjectSFXMessage", &code)) return code;
    const CServerObjData* const data = sm_GetServerData(*object);
    if (!message || !data) return Report(QV_INVALIDPARAMS, "GetObjectSFXMessage");
    // Adopt takes over the reference the new reader comes with, where Share adds one for a message
    // owned elsewhere; the temporary reader goes away on return.
    const QVRef<IQVMessageReader> bits = QVRef<IQVMessageReader>::Adopt(CreateMessageReader(data->sfxMessage));
    if (!bits) return QV_OUTOFMEMORY;
    return message->WriteMessageRaw(bits.Get());
}

namespace {

// A class is accepted when its pointer lies within the class manager's bank. For a bank of 10,
// bank + 0 to bank + 9 pass and bank + 10 is refused. The test compares addresses and does not
// read the class, so it can be made before the pointer is followed.
ClassData* CheckedClass(ClassData* cls) {
    if (!cls || !g_pServerMgr) return nullptr;
    const CClassMgr& classes = g_pServerMgr->GetClassMgr();
    ClassData* const bank = classes.GetBank();
    const std::uint32_t count = classes.GetBankCount();
    if (!bank || cls < bank || cls >= bank + count) return nullptr;
    return cls;
}

}  // namespace

QVResult CQVServer::GetClassDef(ClassData* cls, std::uint32_t* propertyCount) {
    if (!g_pServerMgr) return QV_NOTINITIALIZED;
    if (!CheckedClass(cls) || !propertyCount) return Report(QV_INVALIDPARAMS, "GetClassDef");
    std::uint32_t total = 0;
    std::uint32_t depth = 0;
    // Adds up the class and its ancestors: 4 of its own and 3 from its parent give 7. A property
    // redefined in a derived class counts once for each definition. The depth limit ends the walk
    // if the parent links form a ring.
    for (const ClassDef* def = cls->def; def && depth < kMaxObjectClasses; def = def->parent, ++depth) {
        total += def->propertyCount;
    }
    *propertyCount = total;
    return QV_OK;
}

QVResult CQVServer::GetClassName(ClassData* cls, char* buffer, std::uint32_t size) {
    if (!g_pServerMgr) return QV_NOTINITIALIZED;
    if (!CheckedClass(cls) || !buffer || size == 0) return Report(QV_INVALIDPARAMS, "GetClassName");
    // A class without a definition or a name gives an empty string and QV_OK.
    const char* const name = cls->def && cls->def->name ? cls->def->name : "";
    const std::size_t length = std::strlen(name);
    // Cut to the buffer like an object's name, with one place kept for the terminator.
    const std::size_t kept = length < size - 1 ? length : size - 1;
    std::memcpy(buffer, name, kept);
    buffer[kept] = '\0';
    return QV_OK;
}

// Lets code outside this file, such as the property text creation, apply the same test to a class.
ClassData* sm_CheckClass(ClassData* cls) { return CheckedClass(cls); }

void sm_MarkGlobalStatePending(CServerMgr& server) {
    CountedRing<CServerClient>& clients = server.GetClients();
    // Nothing is sent here: each client now in the ring just gets its flag. A client added later
    // is not reached by this call.
    for (RingLink<CServerClient>* link = clients.head.next; link != &clients.head; link = link->next) {
        link->item->flags |= kClientFlagGlobalStatePending;
    }
}
