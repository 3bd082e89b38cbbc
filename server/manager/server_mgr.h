// The in-process game server. One exists while a local or hosted game runs:
// the client session makes it on the engine heap and names it in
// g_pServerMgr, which is null whenever no server exists. It owns the
// server's object manager and objects, its net manager (whose handler it
// is) and clients, the class manager with the server module, the object
// ids, its timers, its console store and the loaded world.
//
// Its life: Init, LoadServerObjects, Listen, then worlds are loaded
// (LoadWorldFile), run (DoRunWorld) and ended (EndWorld) in turn, until
// TermWorld ends everything and clears g_pServerMgr. Term (also run by the
// destructor) ends the rest. Main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/base/ring_link.h"
#include "core/base/string_pool.h"
#include "core/memory/mem.h"
#include "core/memory/object_pool.h"
#include "core/memory/owned.h"
#include "core/timers/timer_side.h"
#include "files/assets/asset_crc.h"
#include "net/manager/net_handler.h"
#include "net/manager/net_mgr.h"
#include "net/messages/message_hooks.h"
#include "net/replication/server_replication_table.h"
#include "objects/base/object_mgr.h"
#include "objects/base/object_ref.h"
#include "qv_game_object.h"
#include "qv_result.h"
#include "qv_stream.h"
#include "server/classes/class_mgr.h"
#include "server/clients/saved_clients.h"
#include "server/clients/server_client.h"
#include "server/ids/object_ids.h"
#include "server/objects/interlinks.h"
#include "server/objects/server_move_callbacks.h"
#include "server/objects/server_obj_data.h"
#include "server/sounds/server_sounds.h"
#include "world/move/move_state.h"

class CGameObject;
class CNetDriver;
class CPhysicsRigidBody;
class CPacketReader;
class CPacketWriter;
class IQVMessageReader;
struct HashTable;
struct UsedFile;
struct UpdateContext;

// The last error text, terminator included.
inline constexpr std::uint32_t kServerErrorTextUnits = 302;

// Server flags.
inline constexpr std::uint32_t kServerSharedServices = 0x1;  // lives in the client's process and shares its services
inline constexpr std::uint32_t kServerTrackAssetCRCs = 0x4;  // hosted: the asset CRC record follows used files

// LoadWorldFile's flags. The client session passes LoadServerPart | RunWorld.
inline constexpr std::uint32_t kLoadServerPart = 0x1;  // read "WorldServer00p" too
inline constexpr std::uint32_t kRunWorld = 0x2;        // run the world once it is loaded
inline constexpr std::uint32_t kReuseSameWorld = 0x4;  // keep the world data when the same world comes again

// World names are cut to this many characters before their extension is set.
inline constexpr std::uint32_t kWorldPathChars = 260;
inline constexpr std::uint32_t kObjectNameBuckets = 500;
inline constexpr std::uint32_t kStringPoolChunk = 300;
inline constexpr std::uint32_t kClientMessageIds = 256;
// How the create info of the world's main model object is made.
inline constexpr const char* kMainWorldClass = "MainWorld";
inline constexpr const char* kMainWorldModel = "PhysicsBsp";
inline constexpr std::uint32_t kMainWorldFlags = 0x31;
// The move that links a new object into the world tree: reported, teleported.
inline constexpr std::uint32_t kEnterWorldMove = 10;
// Gravity of the server's movement.
inline constexpr float kServerGravity = -980.0f;

// Elements per block of the server's record pools.
inline constexpr std::uint32_t kObjectListHeadersPerBlock = 16;
inline constexpr std::uint32_t kObjectListLinksPerBlock = 128;
inline constexpr std::uint32_t kPendingRemovalsPerBlock = 64;

// A client message handler: the reader after the message id, the client of
// the packet (null when none); non-zero ends the frame.
using ClientMessageHandler = std::int32_t (*)(CServerMgr& server, CPacketReader& message, CServerClient* client);

// Where packets from outside any connection go before the game's shell, when
// set: a server message over the whole packet (held only for the call) and
// the sender's address (its four bytes as one word) and port.
struct ServerPacketHook {
    void* context = nullptr;
    void (*onPacket)(void* context, IQVMessageReader* message, std::uint32_t address, std::uint32_t port) = nullptr;
};

// The sky: position and rotation, as every client mirrors it.
struct ServerGlobalState {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

// An object waiting for the end of the frame to be removed.
struct PendingRemoval {
    RingLink<PendingRemoval> link{this};
    CQVObject* object = nullptr;
};

// The lists the server interface's object queries hand the game.
struct ServerObjectListLink {
    CQVObject* object = nullptr;
    ServerObjectListLink* next = nullptr;
};
struct ServerObjectList {
    ServerObjectListLink* first = nullptr;
    std::uint32_t count = 0;
};

class CServerMgr final : public CNetHandler {
public:
    QV_ENGINE_HEAP_OPERATORS

    CServerMgr();
    // Runs Term.
    ~CServerMgr() override;
    CServerMgr(const CServerMgr&) = delete;
    CServerMgr& operator=(const CServerMgr&) = delete;

    // Starts the server in its fixed order (object manager, server
    // interface, net manager, state, object names, console store with
    // "s_autoexec.cfg", used files, message handlers, game timer; physics
    // and the resource manager only without shared services) and installs
    // the hooks shared code calls back through. False when the object
    // manager, the game timer or the physics system cannot start.
    bool Init(bool sharedServices, bool trackAssetCRCs);
    // LoadServerBinaries on the class manager; true when it gave QV_OK (the
    // error is stored otherwise).
    bool LoadServerObjects();
    // Keeps a copy of the start request's game info (none when the copy
    // cannot be had), freeing the previous one.
    void SetGameInfo(const void* data, std::uint32_t length);
    // Adds the named driver to the net manager and prints "Listening on
    // driver: %s". False, with QV_ERRORINITTINGNETDRIVER and the name
    // stored, when the driver cannot be added. The session name is not used.
    bool Listen(const char* driverName, const char* sessionName);
    // The first driver of the net manager named "local", or null.
    CNetDriver* FindLocalDriver() const;
    // Moves a driver from the net manager that holds it into this one (a
    // hosted game's driver) and remembers it. True; a null driver, or one no
    // manager holds, is left alone.
    bool TakeDriver(CNetDriver* driver);
    // One frame at the caller's time (the client timer tree's, in ms): the
    // shell's PreUpdate, finished loads, the net manager ("Server: "), the
    // bandwidth shared again when asked for or when "BandwidthTargetServer"
    // changed, the clients' packets; then, while the world runs, either (held)
    // the clients' pass and the shell's Update with 0 while no game time
    // passes, or the game time advanced to nowMs, the shell's Update, the
    // objects' pass and the physics step; the clients' updates and the net
    // manager again; "Game time: %.2f" with "ShowGameTime"; the shell's
    // PostUpdate. QV_ERROR, after PostUpdate and nothing else, when a client
    // packet's handler failed.
    QVResult Update(bool hold, std::uint32_t nowMs);
    // The kick and connect pass: each client marked for kicking is
    // disconnected (reason 6), every other one's connection goes on.
    void UpdateClients();
    // The clients' pass of a frame: UpdateClients, the pending removals, and
    // each client's update in list order.
    void UpdateAllClients();
    // One client's update (server/updates/): nothing for a client that
    // timed out, is not in the world or has no allowance this frame; else
    // STC_UPDATE with the replication lists and queued sounds when it has
    // content, STC_UNGUARANTEED_UPDATE when it holds records or
    // "NetMaxUnguaranteedPeriod" passed, then the global state when pending.
    void UpdateClient(CServerClient& client);
    // The unguaranteed records within the room the guaranteed update left:
    // nothing for the local client. True when a record was written. Not
    // re-entrant (one candidate heap for every call).
    bool WriteUnguaranteedUpdate(ObjectMgr& objects, UpdateContext& context);
    // --- clients ---------------------------------------------------------------
    // A record for a new connection ("ForceRemote" makes every client remote):
    // the lowest free id, the join messages (CServerClient::Init), a row in
    // the replication table, first in the client list, and the bandwidth
    // shared again. Null, with nothing kept, when it cannot be made.
    CServerClient* NewClient(CNetConn* connection, bool isLocal);
    // "Removing client, id %d, leaving %d." (from "DebugLevel" 1); a client
    // in the world leaves it and lets go of its object; the game is told,
    // its replication row and any content transfer end, and the record is
    // freed; the bandwidth is shared again.
    void RemoveClient(CServerClient& client);
    // The game is told, the object is let go, STC_UNLOAD_WORLD, the client
    // is to be sent everything again; the local client drops its world.
    void ClientExitWorld(CServerClient& client);
    // A restored game's player that has not come back yet, waiting for the
    // object of that id; false when memory runs out.
    bool AddSavedClient(std::uint32_t clientFlags, std::uint16_t objectId, const char* name);
    // The record of that object goes, and the object waits no longer.
    void DropSavedClient(std::uint16_t objectId);
    void FreeSavedClients();
    const CountedRing<ServerSavedClient>& GetSavedClients() const { return savedClients_; }

    // Shares "BandwidthTargetServer" among the clients by their requests
    // (bandwidth_share.h), in which order the client list then is; each
    // remote client's connection gets its rate.
    void RebalanceBandwidth();
    // The next frame shares the bandwidth again.
    void RequestBandwidthRebalance() { bandwidthRebalance_ = 1; }
    // TermWorld, then everything the constructor made. Safe to call again.
    void Term();

    // --- worlds -------------------------------------------------------------
    // Ends the world that is loaded, then loads the named one (its
    // extension set to "World00p") and, with the flags, its server part and
    // runs it. 0; 1 when a file cannot be opened or read or the physics
    // world cannot be rebuilt; 42 when the world file is damaged. Every
    // failure prints its message, stores an error text, resumes the
    // resource loader and leaves no world loaded.
    QVResult LoadWorldFile(const char* worldName, std::uint32_t flags, std::uint32_t nowMs);
    // The world file through the server world: 0 and "world loaded", or 42
    // (stored and reported) when it does not load.
    QVResult LoadWorld(IInStream& stream, const char* path);
    // The "MainWorld" object over the world model "PhysicsBsp", which
    // becomes the main world object; false without the class, the model or
    // the object.
    bool SetupWorld();
    // Tells the shell, marks the world running and gives every object its
    // first update. QV_NOTINWORLD (reported) without a loaded server world.
    QVResult DoRunWorld();
    // Removes every object and, unless kept, the world data and unused
    // models; the world is neither loaded nor running after.
    void EndWorld(bool keepWorldData);
    // Ends the world, the clients, the objects and ids, the module, the
    // console store, the used files, the services it started, the timers and
    // the hooks, and clears g_pServerMgr. Nothing before Init.
    void TermWorld();

    // --- objects ------------------------------------------------------------
    // A game object of the class: the pre-create with the creation kind
    // (refusing: null), then AddObjectToWorld and the first update. Null,
    // with the game object back in its pool, on any failure.
    CGameObject* CreateObject(ClassData* cls, ObjectCreateInfo& info, float creationKind = kCreatedAtRunTime);
    // Makes the engine object of the create info for the game object, with
    // its server data, its type's hook and an id, then tells the game
    // object and moves the object into the world tree. QV_NOTINWORLD
    // (reported) without a loaded world; the object manager's, the hook's or
    // the id's error, with nothing made, otherwise.
    QVResult AddObjectToWorld(CGameObject* gameObject, ClassData* cls, ObjectCreateInfo& info,
                              std::uint16_t requestedId, float creationKind, CQVObject** out);
    // Removes the object with everything the server keeps of it.
    // QV_TRIEDTOREMOVECLIENTOBJECT (reported) for an object a client
    // controls, which is left as it was; QV_ERROR (reported) for null.
    QVResult RemoveObjectFromWorld(CQVObject* object);
    // The pending removals, then every object.
    void RemoveAllObjects();
    // Queues the object for removal at the end of the frame (once): it is
    // out of the world from now on.
    void QueueRemoval(CQVObject& object);
    // Removes the queued objects in order. An object that cannot be removed
    // (a client controls it) is back in the world.
    void ProcessPendingRemovals();
    std::uint32_t GetPendingRemovalCount() const { return pending_.count; }

    // --- object lists handed to the game ------------------------------------
    // An empty list from the header pool, remembered as handed out; null
    // when none can be had.
    ServerObjectList* NewObjectList();
    ServerObjectListLink* NewObjectListLink();
    void FreeObjectListLink(ServerObjectListLink* link);
    // Whether the list is one handed out and not yet freed.
    bool OwnsObjectList(const ServerObjectList* list) const;
    // Frees every link, then the list.
    void FreeObjectList(ServerObjectList* list);
    // The record of lists handed out goes with the pools.
    void ForgetObjectLists();

    // --- ids -----------------------------------------------------------------
    QVResult CreateNewID(ObjectIdRecord** out) { return ids_.CreateNewID(out); }
    QVResult AllocateID(ObjectIdRecord** out, std::uint16_t requested) { return ids_.AllocateID(out, requested); }
    CQVObject* FindObject(std::uint16_t id) const { return ids_.FindObject(id); }
    CObjectIds& GetObjectIds() { return ids_; }

    // --- timers --------------------------------------------------------------
    // The timers, the game timer as a reference into them and the roots'
    // references.
    bool SaveTimers(IOutStream& stream);
    // Replaces the timers with those the stream holds; false, with nothing
    // changed, when any part is damaged. The restored timers keep a hold
    // until ReleaseRestoredTimers, so restored objects can take theirs.
    bool RestoreTimers(IInStream& stream);
    void ReleaseRestoredTimers();
    CTimerSide& GetTimers() { return timers_; }
    CTimerNode* GetGameTimer() const { return timers_.GetGameTimer(); }

    // --- replication --------------------------------------------------------
    // What changed of an object, for its clients: the bits its network flags
    // allow, with the unguaranteed update's pending marks, go to its entries;
    // an object that asked to be removed outside the world is queued for
    // removal when a move took it there.
    void SetChangeFlags(CQVObject& object, std::uint32_t changeBits);
    // Makes the object an item of the table exactly while sm_IsReplicated
    // holds for it.
    void UpdateReplication(CQVObject& object);
    // The body's replication index (its owner made replicated first); -1
    // when the table cannot take it.
    std::int32_t RegisterPhysicsBody(CPhysicsRigidBody& body);
    void UnregisterPhysicsBody(std::int32_t replicationIndex);
    void MarkPhysicsBodyChanged(std::int32_t replicationIndex, std::uint32_t bits);
    // Null when it could not be made.
    CServerReplicationTable* GetReplicationTable() const { return replication_.get(); }

    // --- object references in messages ----------------------------------------
    // A 1 bit and the object's replication id, or a 0 bit for none (also for
    // an object that is not replicated or is on its way out).
    void WriteObjectRef(CPacketWriter& writer, CQVObject* object);
    // Null for a 0 bit, or for an id whose item is not an object now.
    CQVObject* ReadObjectRef(CPacketReader& reader);
    // How server messages name objects while the server runs.
    MessageObjectHooks GetObjectRefHooks();

    // --- error ---------------------------------------------------------------
    // The last error's code and text, stored by sm_SetError.
    void SetError(QVResult code, std::initializer_list<const char*> inserts);
    // At most count - 1 units of the text, terminated; nothing for a null
    // buffer or a count of 0.
    void GetErrorString(char16_t* buffer, std::uint32_t count) const;
    QVResult GetLastError() const { return lastError_; }

    // CNetHandler. A connection is accepted when its client record could be
    // made; a disconnected one's record is removed (the reason is not used).
    // A packet from outside any connection goes to the hook, then to the
    // game's shell (whose answer is not used).
    bool NewConnection(CNetConn* connection, bool isLocal) override;
    void Disconnect(CNetConn* connection, std::uint32_t reason) override;
    void UnknownPacket(const CPacketReader& packet, const std::uint8_t address[4], std::uint16_t port) override;
    // Cleared by Init and TermWorld.
    void SetUnknownPacketHook(const ServerPacketHook& hook) { packetHook_ = hook; }
    const ServerPacketHook& GetUnknownPacketHook() const { return packetHook_; }

    // --- what other server code reads -----------------------------------------
    CClassMgr& GetClassMgr() { return classMgr_; }
    CNetMgr& GetNetMgr() { return netMgr_; }
    ObjectMgr& GetObjectMgr() { return objectMgr_; }
    CServerMoveCallbacks& GetMoveCallbacks() { return moveCallbacks_; }
    const MoveState& GetMoveState() const { return moveState_; }
    MoveState& GetMoveState() { return moveState_; }
    const CountedRing<CServerObjData>& GetObjectList() const { return objects_; }
    CountedRing<CServerClient>& GetClients() { return clients_; }
    HashTable* GetObjectNames() const { return objectNames_; }
    CStringPool& GetStringPool() { return strings_; }
    CObjectPool<ServerInterlink>& GetInterlinkPool() { return interlinks_; }
    // The sound trackers and the pools of the sounds sent to clients.
    ServerSounds& GetSounds() { return sounds_; }
    const ServerGlobalState& GetGlobalState() const { return globalState_; }
    void SetGlobalState(const ServerGlobalState& state) { globalState_ = state; }
    std::uint32_t GetAssetCRCTotal() const { return assetCRC_.GetTotal(); }
    const void* GetGameInfo() const { return gameInfo_; }
    std::uint32_t GetGameInfoLength() const { return gameInfoLength_; }
    ClientMessageHandler GetMessageHandler(std::uint8_t id) const { return messageHandlers_[id]; }
    void SetMessageHandler(std::uint8_t id, ClientMessageHandler handler) { messageHandlers_[id] = handler; }
    // The object the world's main model is, or null.
    CQVObject* GetMainWorldObject() const { return mainWorldObject_.GetObject(); }
    // The used-file record of the loaded world file, or null.
    const UsedFile* GetCurrentWorldFile() const { return currentWorldFile_; }
    bool IsWorldLoaded() const { return worldLoaded_ != 0; }
    bool IsWorldRunning() const { return worldNotRunning_ == 0; }
    std::uint32_t GetServerFlags() const { return serverFlags_; }
    CNetDriver* GetTakenDriver() const { return takenDriver_; }
    // The caller's time at the last frame, in ms.
    std::uint32_t GetLastUpdateMs() const { return lastUpdateMs_; }
    bool GetBandwidthRebalance() const { return bandwidthRebalance_ != 0; }
    std::uint32_t GetLastBandwidthTarget() const { return lastBandwidthTarget_; }

private:
    friend QVResult sm_CreateServerData(const ObjectCreateInfo& info, ClassData* cls, CQVObject& object,
                                        CServerObjData** out);
    friend void sm_FreeServerData(CQVObject& object);
    friend void sm_SetActivation(CQVObject& object, std::uint16_t state);

    void InstallHooks();
    void RemoveHooks();
    bool StartOwnServices();
    void StopOwnServices();
    // The error text of a world that did not load, then EndWorld (false).
    QVResult FailWorldLoad(QVResult code, QVResult errorCode, const char* path);
    void FreeGameInfo();
    void FreePendingNodes(const CQVObject* object);
    void RemoveClientRecords();
    // The physics world's step over the game timer's frame, unless paused or
    // no time passed.
    void StepPhysics();

    // Set from the start of Init until TermWorld has run.
    bool initialised_ = false;
    bool startedPhysics_ = false;
    bool startedResources_ = false;
    bool registeredModelHandler_ = false;
    bool listeningForCRCs_ = false;
    bool timersHeld_ = false;

    QVResult lastError_ = QV_OK;
    char16_t errorText_[kServerErrorTextUnits] = {};
    std::uint32_t worldNotRunning_ = 1;
    std::uint32_t serverFlags_ = 0;
    ObjectMgr objectMgr_;
    CObjectRef mainWorldObject_;
    std::uint8_t worldLoaded_ = 0;
    UsedFile* currentWorldFile_ = nullptr;
    MoveState moveState_;
    CServerMoveCallbacks moveCallbacks_;
    CTimerSide timers_;
    CNetMgr netMgr_;
    CountedRing<CServerClient> clients_;
    CClassMgr classMgr_;
    CountedRing<PendingRemoval> pending_;
    CObjectIds ids_;
    HashTable* objectNames_ = nullptr;
    CountedRing<CServerObjData> objects_;
    ServerGlobalState globalState_;
    CObjectPool<ServerObjectList> objectListHeaders_;
    CObjectPool<ServerObjectListLink> objectListLinks_;
    HashTable* handedLists_ = nullptr;
    CObjectPool<CServerObjData> serverData_;
    CObjectPool<ServerInterlink> interlinks_;
    ServerSounds sounds_;
    CStringPool strings_;
    void* gameInfo_ = nullptr;
    std::uint32_t gameInfoLength_ = 0;
    std::uint8_t bandwidthRebalance_ = 1;
    std::uint32_t lastBandwidthTarget_ = 0;
    CServerAssetCRC assetCRC_;
    QVOwned<CServerReplicationTable> replication_;
    ClientMessageHandler messageHandlers_[kClientMessageIds] = {};
    CountedRing<ServerSavedClient> savedClients_;
    ServerPacketHook packetHook_;
    CNetDriver* takenDriver_ = nullptr;
    std::uint32_t lastUpdateMs_ = 0;
};

// The one server, or null.
extern CServerMgr* g_pServerMgr;

// The running server's clients' pass (nothing without a server).
void sm_UpdateAllClients();

// The running server's ids and objects; QV_ERROR or null without a server.
QVResult sm_CreateNewID(ObjectIdRecord** out);
QVResult sm_AllocateID(ObjectIdRecord** out, std::uint16_t requested);
CQVObject* sm_FindObject(std::uint16_t id);
void sm_QueueRemoval(CQVObject& object);
void sm_ProcessPendingRemovals();
