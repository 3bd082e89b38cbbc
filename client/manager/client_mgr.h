// The client manager: the single owner of all client-side state, created by
// start-up, initialised with the three configuration files, driven once per
// main-loop pass and terminated at shutdown. It owns the client's object
// manager, net manager, timers, object-id table and at most one session, and
// turns error codes with ERROR_DISCONNECT or ERROR_SHUTDOWN into the matching
// reaction. Main thread only.
//
// Steps that reach parts not built yet call what exists: the renderer's
// bridge entries (null until a renderer sets them), and input that succeeds
// and reads nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "client/manager/client_callbacks.h"
#include "core/console/console_state.h"
#include "core/memory/owned.h"
#include "core/os/os_path.h"
#include "core/timers/timer_side.h"
#include "net/manager/net_mgr.h"
#include "objects/base/object_id_entry.h"
#include "objects/base/object_mgr.h"
#include "objects/base/object_ref.h"
#include "qv_math_rotation.h"
#include "qv_math_vector.h"
#include "qv_memory.h"
#include "qv_render_mode.h"
#include "qv_result.h"
#include "qv_sound_info.h"
#include "world/move/move_state.h"

class CClientObjectIDTable;
class CClientShell;
class CNetConn;
class CPacketReader;
class CPacketWriter;
class CPerfGraph;
class CQVObject;
class ICommandLineArgs;
struct CClientObjData;
struct LoadedModule;
struct StartGameRequest;

inline constexpr std::uint32_t kClientErrorTextUnits = 300;
inline constexpr std::size_t kVersionLineChars = 64;
inline constexpr std::uint32_t kMaxSkyObjects = 64;
inline constexpr std::uint32_t kClientObjDataPerBlock = 64;
// "BandwidthTargetClient" travels in units of this many bits per second.
inline constexpr std::int32_t kBandwidthUnitBits = 8000;
// Squared distances below this are no move.
inline constexpr float kMinMoveDistanceSqr = 0.001f;
// Scale changes up to this are ignored.
inline constexpr float kMinScaleChange = 0.01f;


// Seven words, as the renderer reads them: a position and a rotation.
struct SkyTransform {
    QVVector pos;
    QVRotation rotation;
};
static_assert(sizeof(SkyTransform) == 7 * sizeof(float));

// The frame-rate window: frames counted over the elapsed seconds, shrunk
// back to a tenth of a second once it passes its length.
struct FrameRateWindow {
    float count = 0.0f;
    float elapsed = 0.0001f;
    float length = 2.0f;
};

class CInputMgr;

class CClientMgr {
public:
    CClientMgr();
    ~CClientMgr();
    CClientMgr(const CClientMgr&) = delete;
    CClientMgr& operator=(const CClientMgr&) = delete;

    // 0 on success; 1 when the physics kit or the main timer cannot start;
    // 27 (QV_CANTLOADGAMERESOURCES) when the game resources cannot be
    // mounted; the game module's loader code (after ProcessError with
    // ERROR_SHUTDOWN); 28 when input fails; otherwise the result of the
    // game shell's OnEngineInitialized. The command line (null for none)
    // names extra archives and carries the "+" console settings; it is read
    // during Init only.
    QVResult Init(const ICommandLineArgs* commandLine, std::uint32_t fileCount, const char* const* configFiles);
    // One client frame: 0, or the result of ProcessError when the session
    // reported an error (non-zero ends the main loop).
    QVResult Update();
    void Term();

    // Formats the engine message of the code into the error text.
    void SetError(QVResult code, std::initializer_list<const char*> inserts = {});
    const char16_t* GetErrorText() const { return errorText_; }
    // With ERROR_DISCONNECT: tells the shell, ends the session, shows the
    // error text; 0 (a session the game started on hearing of the error
    // stays). Otherwise with ERROR_SHUTDOWN: tells the shell, shuts
    // the renderer down, quits with the error text; 1. Otherwise 0. With
    // both flags only the disconnect runs.
    QVResult ProcessError(QVResult flags);
    // The render mode of the console settings: "ScreenWidth" x
    // "ScreenHeight" x "BitDepth" and "DeviceName" when the console has it.
    void GetRenderMode(RenderMode* mode) const;
    // Starts the renderer in the mode of the console settings; 0, or 51
    // when the device does not start.
    QVResult RestartRender();
    // Closes the console window, keeping its lines, and opens it again on
    // the current renderer with the client console as its line runner.
    void RestartConsole();

    // A new session for the game's request: the current one ends first.
    // 0 once the session runs (a local one connected, a remote one joined);
    // otherwise the failure's code with the new session gone. A request the
    // engine cannot read (none, an unknown type, connect data that the
    // 16-bit length cannot carry or that is missing) is refused with
    // QV_INVALIDPARAMS before anything ends or starts; one made from inside
    // the end of a session (the game's OnExitWorld or OnObjectRemoved while
    // EndShell runs) is refused with QV_ERROR, as the ending session still
    // holds the drivers, the server and the console copy a new one needs;
    // so is one from inside the local server's call into the session (the
    // game leaving the world as the server takes it out), which the server
    // would not survive.
    QVResult StartShell(const StartGameRequest* request);
    // The session: ends the current one (a session ending inside its own
    // update is shut down now and deleted at the end of the frame) and makes
    // the default net handler the client net manager's again. Asked again
    // from inside that end (the game's OnExitWorld or OnObjectRemoved), it
    // does nothing: the end is under way.
    void EndShell();
    CClientShell* GetShell() const { return shell_.get(); }
    bool IsInShellUpdate() const { return inShellUpdate_ != 0; }

    // Client objects. AddObject gives 0 and the object, or the failure's
    // code with nothing left behind; RemoveObject gives 0.
    QVResult AddObject(std::uint16_t id, const ObjectCreateInfo& info, CQVObject** out, bool place, bool rotate);
    QVResult RemoveObject(CQVObject* object);
    // Every object of the type's list; with onlyReplicated, only those with
    // a server id.
    void RemoveObjectsOfList(std::uint32_t type, bool onlyReplicated);
    void RemoveAllObjects();
    // The setters of the game and the server's updates; each moves the
    // object's attachments after it.
    void MoveObject(CQVObject* object, const QVVector& pos, bool teleport, bool force);
    void RotateObject(CQVObject* object, const QVRotation& rotation, bool teleport);
    void TransformObject(CQVObject* object, const QVRigidTransform& transform, bool teleport);
    void SetObjectScale(CQVObject* object, float scale);
    // The client record of a client object; null for none.
    static CClientObjData* GetClientRecord(const CQVObject& object);

    // The object-id table: entries by the 16-bit id the server assigned.
    // SetObjectID grows the table to id + 1 entries when needed.
    void SetObjectID(std::uint16_t id, const ObjectIdEntry& entry);
    void ClearObjectID(std::uint16_t id);
    // The object of a kind-1 entry; null otherwise.
    CQVObject* FindObject(std::uint16_t id) const;
    // Null for an id outside the table.
    const ObjectIdEntry* GetObjectIDEntry(std::uint16_t id) const;
    std::size_t GetObjectIDCount() const { return objectIds_.size(); }

    // The objects the renderer draws in its sky views (flags2 0x2 or 0x100).
    // Add is false when the list holds 64 already; an object listed already
    // stays listed once.
    bool AddSkyObject(CQVObject* object);
    // The last entry takes the removed one's place.
    void RemoveSkyObject(CQVObject* object);
    CQVObject* const* GetSkyObjects() const { return skyObjects_; }
    std::uint32_t GetSkyObjectCount() const { return skyObjectCount_; }
    SkyTransform& GetSkyTransform() { return skyTransform_; }
    // The renderer's view of the sky: the seven transform words, the list
    // and its count.
    void GetSkyDef(CQVObject*** objects, std::int32_t* count, float* transform);

    // A server sound: 0, or 1 when it is refused (no play info, the sound
    // system down or disabled, a file the client table cannot hold, the
    // sound manager declining). time is the start offset in seconds.
    QVResult PlaySound(PlaySoundInfo* info, const char* fileName, const char* alternateFileName, float time);
    // Unloads the shared world's assets, frees unused models, stops the
    // sounds no handle owns and frees unused render resources.
    void FreeUnusedResources();

    // The frame's parts.
    void CountFrame(std::uint32_t elapsedMs);
    void DeliverKeys();
    // CTS_BANDWIDTH on the connection when the rate changed or finished
    // server sounds wait.
    void SendClientRate(CNetMgr& netMgr, CNetConn* connection);
    // Advances every Model object's animations, with their keys for the game.
    void UpdateAnimations();
    void UpdateWorldObjects() { UpdateAnimations(); }
    void ShowSoundCounts();
    // Holds the frame to "MaxFPS" in 1 ms sleeps.
    void LimitFrameRate(double frameSeconds);
    // Steps the client world's physics by the main timer's frame.
    void StepPhysics();

    const FrameRateWindow& GetFrameRateWindow() const { return frameRate_; }
    // Hands the manager a reference to a graph ("IQVGraphMgr.Default") that
    // every active frame feeds with its rate; a graph attached before is
    // released. The manager releases it in Term.
    void AttachFrameRateGraph(CPerfGraph* graph);
    CPerfGraph* GetFrameRateGraph() const { return frameRateGraph_; }
    std::uint16_t GetLastBandwidth() const { return lastBandwidth_; }

    // The version line Init runs on the client console ("version %s").
    const char* GetVersionLine() const { return versionLine_; }
    std::int32_t GetVersionMajor() const { return versionMajor_; }
    std::int32_t GetVersionMinor() const { return versionMinor_; }

    // The loaded client game module (InitClientShellQN), or null. Setting a
    // module hands it to the manager, which frees it in Term.
    LoadedModule* GetClientModule() const { return clientModule_; }
    void SetClientModule(LoadedModule* module) { clientModule_ = module; }
    void FreeClientModule();

    // The client's timers, which "IQVTimer.Client" works on from Init to
    // Term; the main client timer is their game timer.
    CTimerSide& GetTimers() { return timers_; }
    CTimerNode* GetMainTimer() const { return timers_.GetGameTimer(); }
    std::uint32_t GetMainTimerFrameMS() const;
    std::uint32_t GetMainTimerTotalMS() const;

    ObjectMgr& GetObjectMgr() { return objectMgr_; }
    CNetMgr& GetNetMgr() { return netMgr_; }
    CNetHandler& GetDefaultNetHandler() { return defaultNetHandler_; }
    CClientObjectIDTable& GetReplicationIds() { return *replicationIds_; }
    ConsoleState& GetServerConsole() { return serverConsole_; }
    MoveState& GetMoveState() { return moveState_; }
    MoveCallbacks& GetMoveCallbacks() { return moveCallbacks_; }
    CollisionRecord** GetTouchRecordSlot() { return &touchRecord_; }
    CObjectRef& GetPhysicsBspRef() { return physicsBspRef_; }
    // The replication table's items (objects, sounds, physics bodies), each
    // read by its kind's reader; without a session the current one reads.
    // Creation gives the item (null for an object is a failure); update and
    // removal give false for a record that cannot be read or applied.
    void* CreateReplicated(CClientShell* session, std::uint32_t id, std::uint32_t kind, CPacketReader& reader);
    bool UpdateReplicated(CClientShell* session, std::uint32_t id, CPacketReader& reader);
    bool RemoveReplicated(CClientShell* session, std::uint32_t id, CPacketReader& reader);
    // An object on the wire: 1 bit, then its replication id; reading gives
    // null for an id that holds no object.
    void WriteObjectRef(CPacketWriter& writer, CQVObject* object);
    CQVObject* ReadObjectRef(CPacketReader& reader);

    // Client records taken from the pool and not yet given back.
    std::uint32_t GetClientRecordsInUse() const;

private:
    // Init's steps, in their order.
    bool StartPhysics();
    bool CreateMainTimer();
    QVResult MountGameResources(const ICommandLineArgs* commandLine);
    QVResult LoadClientGameModule();
    void InitClientConsole();
    void RunVersionLine();
    bool InitInput();
    void RunConfigurationPasses(const ICommandLineArgs* commandLine, std::uint32_t fileCount,
                                const char* const* configFiles);
    void RegisterModelHandler();
    QVResult NotifyEngineInitialized();
    void InstallHooks();
    void RemoveHooks();
    void RemoveGameConsolePrograms();
    void SaveSettings();

    // Update's steps.
    void FollowSoundEnable();
    QVResult RunSession();
    void RunGameWithoutSession();

    void FreeClientRecord(CQVObject& object);
    void AfterMove(CQVObject& object, bool teleport);

    // In the order the rest of the engine knows them.
    ObjectMgr objectMgr_;
    CNetMgr netMgr_;
    LoadedModule* clientModule_ = nullptr;
    char16_t errorText_[kClientErrorTextUnits] = {};
    ConsoleState serverConsole_{};
    CQVObject* skyObjects_[kMaxSkyObjects] = {};
    std::uint32_t skyObjectCount_ = 0;
    SkyTransform skyTransform_;
    // The roots' last advance starts at the construction time.
    const std::uint32_t constructedMs_;
    CTimerSide timers_;
    std::int32_t versionMajor_ = -1;
    std::int32_t versionMinor_ = -1;
    // The loaded world's "PhysicsBsp" object.
    CObjectRef physicsBspRef_;
    std::vector<ObjectIdEntry> objectIds_;
    FrameRateWindow frameRate_;
    // Null while none is attached.
    CPerfGraph* frameRateGraph_ = nullptr;
    std::uint16_t lastBandwidth_ = 0;
    // The next Model object of the animation walk, while one runs.
    ObjectListLink* animationWalkNext_ = nullptr;
    QVOwned<CClientShell> shell_;
    QVOwned<CClientShell> pendingDeleteShell_;
    std::uint8_t inShellUpdate_ = 0;
    // Set while EndShell shuts a session down.
    bool endingShell_ = false;
    // Counts the sessions StartShell made current (an address may be reused).
    std::uint32_t shellStarts_ = 0;
    MoveState moveState_;
    CollisionRecord* touchRecord_ = nullptr;
    CClientMoveCallbacks moveCallbacks_;
    IQVMemoryPool* clientRecordPool_ = nullptr;
    CClientNetHandler defaultNetHandler_;
    QVOwned<CClientObjectIDTable> replicationIds_;
    // Made with the manager and registered for the game; ended by its
    // Destroy, the one way an interface object goes.
    CInputMgr* input_ = nullptr;

    // The settings file, where the settings marked for saving go at shutdown.
    char settingsFile_[kOsMaxPath] = {};
    bool consoleUp_ = false;
    char versionLine_[kVersionLineChars] = {};
};

// The one client manager, null outside its life.
extern CClientMgr* g_pClientMgr;

// Allocates (on the engine heap) and constructs the client manager, stores
// it in g_pClientMgr and readies the client file table; null when the
// allocation fails. The caller owns it and gives it back with
// DeleteClientMgr (start-up keeps it across a boundary that cannot see the
// class, so the handle is a plain pointer).
CClientMgr* CreateClientMgr();
// Runs the destructor, returns the memory with mem_Free and clears g_pClientMgr.
void DeleteClientMgr(CClientMgr* manager);

// The "BandwidthTargetClient" value CTS_BANDWIDTH carries: bits per second
// over 8000, 0 for a negative target, at most 0xFFFF.
std::uint16_t cl_BandwidthUnits(std::int32_t bitsPerSecond);
// A sound's start offset: seconds x 1000 rounded, within 0..0xFFFFFFFF ms;
// 0 for a time that is not finite.
std::uint32_t cl_SoundStartOffsetMs(float seconds);
// The shared world calls it when it unloads its assets: the sounds no
// handle owns stop and unused render resources go.
void FreeUnusedSoundsAndMaterials();
