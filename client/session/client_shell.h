// One client session: from a start request of the game (host, local, join,
// connect) until its connection ends or the game starts another. At most
// one exists, named by g_pClientShell; the client manager owns it, starts it
// in StartShell, runs its update inside the client frame and ends it
// through EndShell. It owns the connection to the server, the local server
// when the game runs in this process, and the loaded client world. While it
// runs it is the client net manager's handler, the content transfer's host
// and the local server's way back to the client. Main thread only.
#pragma once

#include <cstdint>

#include "core/base/ring_link.h"
#include "core/memory/mem.h"
#include "core/memory/owned.h"
#include "files/assets/asset_crc.h"
#include "net/manager/net_handler.h"
#include "net/transfer/client_content_mgr.h"
#include "qv_result.h"

class CNetConn;
class CNetDriver;
class CNetMgr;
class CPacketReader;
class CQVObject;
class CServerMgr;
class CClientShell;
class CClientObjPrediction;
struct StartGameRequest;

inline constexpr std::uint32_t kServerMessageIds = 256;
// What the server's error text is copied into, terminator included.
inline constexpr std::uint32_t kServerErrorCopyUnits = 256;
// The expected time between updates right after a world load.
inline constexpr float kWorldLoadUpdateInterval = 1.0f / 30.0f;
inline constexpr std::uint16_t kNoClientId = 0xFFFF;
// What the client interface reports as the start type without a session.
inline constexpr std::uint32_t kNoSessionStartType = 5;

// A server message handler: the reader after the 8-bit id; non-zero ends
// the dispatch and, through the frame, the session.
using ServerMessageHandler = QVResult (*)(CClientShell& session, CPacketReader& message);

class CClientShell final : public CNetHandler, public IClientContentHost {
public:
    QV_ENGINE_HEAP_OPERATORS

    CClientShell(CNetMgr& netMgr, std::uint32_t startType);
    // Runs Shutdown.
    ~CClientShell() override;
    CClientShell(const CClientShell&) = delete;
    CClientShell& operator=(const CClientShell&) = delete;

    // The message table, the net handler, g_pClientShell, the two console
    // programs, the hooks of a running session and, for a hosted or
    // connected game, the asset CRC listener.
    void Init();
    // Ends the session in its order: the content transfers and the file ids
    // (when current), CTS_DISCONNECT and the connection, the handler, the
    // local server, the world and its objects, the driver, the listener and
    // the hooks. The first call does the work; later ones do nothing.
    void Shutdown();

    // The local server: QV_ERROR while one exists; QV_CANTCREATESERVER when
    // it cannot start.
    QVResult CreateServerMgr();
    // A local or hosted game: the server with its game info, the hosting
    // driver (none for a local game), its module and its "local" driver,
    // and the client's "local" driver connected to it. 49 (QV_SERVERERROR)
    // when the module or the listening fails, or the code of CreateServerMgr.
    QVResult StartupLocal(const StartGameRequest& request, bool host, CNetDriver* driver);

    // One frame: the net manager, the local server's frame, the animations,
    // the server's messages and the game's per-frame slots. 0, or a code
    // with ERROR_DISCONNECT.
    QVResult Update();
    // Every received packet through the message table, until a handler
    // fails (its code).
    QVResult ProcessServerMessages();
    // The time header's two words after its 0xFFFF: the server's game time
    // and the last update time only ever go up; the interval follows
    // "UpdateRate" (a rate of 0 or less keeps the one there). The send time
    // in seconds goes to *sendTime. 0.
    QVResult ReadTimeHeader(CPacketReader& reader, double* sendTime);
    // STC_LOAD_WORLD's body: the world the server names, its client part and
    // its "PhysicsBsp" object. 0; 41 for a world or client part missing or
    // damaged; 1 when inheriting or the "PhysicsBsp" object fails. A failed
    // load leaves no world loaded; the loader runs again on every way out.
    QVResult DoLoadWorld(CPacketReader& message);
    // The game leaves the world; the server's objects, then every world
    // model and container, go.
    void UnloadWorld();
    // Unlinks every object from the world, then removes the world models
    // and containers and stops the sounds.
    void RemoveAllObjects();
    // The client world goes, and the position packing that rests on it.
    void UnloadClientWorld();

    // CTS_SERVER_COMMAND with the text, guaranteed; nothing without a
    // connection.
    void SendServerCommand(const char* text);
    // CTS_DISCONNECT, guaranteed; nothing without a connection.
    void SendDisconnect();
    // CTS_WORLD_READY, guaranteed; nothing without a connection.
    void SendWorldReady();
    // The client's own object, null for none.
    CQVObject* GetClientObject() const;

    // CNetHandler: one connection is taken; the loss of it tells the game.
    bool NewConnection(CNetConn* connection, bool isLocal) override;
    void Disconnect(CNetConn* connection, std::uint32_t reason) override;
    void UnknownPacket(const CPacketReader& packet, const std::uint8_t address[4], std::uint16_t port) override;

    // IClientContentHost.
    CNetMgr* GetNetMgr() override { return &netMgr_; }
    CNetConn* GetServerConnection() override { return connection_; }
    void FreeUnusedResources() override;

    // Replaces the handler of an id (null removes it).
    void SetMessageHandler(std::uint8_t id, ServerMessageHandler handler) { messageHandlers_[id] = handler; }
    ServerMessageHandler GetMessageHandler(std::uint8_t id) const { return messageHandlers_[id]; }

    bool IsWorldLoaded() const { return worldLoaded_ != 0; }
    bool IsLocal() const { return local_ != 0; }
    void SetLocal(bool local) { local_ = local ? 1 : 0; }
    bool IsHost() const { return host_ != 0; }
    bool IsShutDown() const { return shutDown_; }
    // While the local server is inside one of its calls into the session
    // (the two entry points below): the server cannot go then.
    bool IsServerCallingIn() const { return serverCallsIn_ != 0; }
    std::uint32_t GetStartType() const { return startType_; }
    // The connection to the server; null once disconnected.
    CNetConn* GetConnection() const { return connection_; }
    CNetDriver* GetDriver() const { return driver_; }
    void SetDriver(CNetDriver* driver) { driver_ = driver; }
    CServerMgr* GetLocalServer() const { return localServer_.get(); }
    std::uint16_t GetClientId() const { return clientId_; }
    void SetClientId(std::uint16_t id) { clientId_ = id; }
    std::uint16_t GetOwnObjectId() const { return ownObjectId_; }
    void SetOwnObjectId(std::uint16_t id) { ownObjectId_ = id; }
    const CClientAssetCRC& GetAssetCRC() const { return assetCRC_; }
    double GetServerGameTime() const { return serverGameTime_; }
    double GetLastUpdateTime() const { return lastUpdateTime_; }
    void SetLastUpdateTime(double seconds) { lastUpdateTime_ = seconds; }
    float GetUpdateInterval() const { return updateInterval_; }
    double GetPredictionBaseGameTime() const { return predictionBaseGameTime_; }
    double GetPredictionBaseClientTime() const { return predictionBaseClientTime_; }

    // The prediction's start on the server's time axis at a world load:
    // both lists emptied, the bases and the smoothing clock taken now.
    void ResetPrediction(double serverGameTime);
    // The objects whose positions and rotations prediction moves.
    RingLink<CClientObjPrediction>& GetPositionList() { return positionPredictions_; }
    RingLink<CClientObjPrediction>& GetRotationList() { return rotationSmoothings_; }
    void SetPredictionBase(double gameTime, double clientTime) {
        predictionBaseGameTime_ = gameTime;
        predictionBaseClientTime_ = clientTime;
    }

private:
    // DoLoadWorld's steps 6 to 12, with the loader paused around them.
    // overlongName is the server's name when it does not fit worldName's
    // buffer (worldName then holds it cut), else null.
    QVResult LoadWorldPaused(const char* worldName, const char* overlongName, bool alreadyPresent);
    QVResult LoadWorldFiles(const char* worldName, const char* overlongName);
    QVResult CreatePhysicsBspObject();
    // A failed load from step 8 on: nothing of the world stays.
    QVResult FailWorldLoad(QVResult code, const char* operation, const char* detail);
    void InstallHooks();
    void RemoveHooks();
    bool IsCurrent() const;

    CNetMgr& netMgr_;
    double serverGameTime_ = 0.0;
    double lastUpdateTime_ = 0.0;
    float updateInterval_ = kWorldLoadUpdateInterval;
    double predictionBaseGameTime_ = 0.0;
    double predictionBaseClientTime_ = 0.0;
    CNetDriver* driver_ = nullptr;
    CNetConn* connection_ = nullptr;
    std::uint16_t clientId_ = kNoClientId;
    std::uint8_t local_ = 0;
    std::uint8_t host_ = 0;
    CClientAssetCRC assetCRC_;
    RingLink<CClientObjPrediction> positionPredictions_;
    RingLink<CClientObjPrediction> rotationSmoothings_;
    std::uint16_t ownObjectId_ = 0xFFFF;
    std::uint8_t worldLoaded_ = 0;
    std::uint32_t startType_;
    CQVObject* ownObject_ = nullptr;

    ServerMessageHandler messageHandlers_[kServerMessageIds] = {};
    QVOwned<CServerMgr> localServer_;
    bool listeningForCRCs_ = false;
    bool hooksInstalled_ = false;
    bool shutDown_ = false;
    std::uint32_t serverCallsIn_ = 0;

    friend void UnloadLocalClientWorld();
    friend void PrepareLocalClientForWorldLoad();
};

// The one session, null while none runs.
extern CClientShell* g_pClientShell;

// The local server's entry points into the session (nothing without one):
// its client left the server's world, or the server is about to load a
// world and the client drops its own first. The game hears of its leaving
// from there, inside the server's call: a start request it makes then is
// refused (the session's server would go under its own call).
void UnloadLocalClientWorld();
void PrepareLocalClientForWorldLoad();

// Fills the session's message table: every id empty but those the session
// itself answers.
void cl_InitMessageHandlers(CClientShell& session);
