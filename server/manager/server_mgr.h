// The in-process game server. One exists while a local or hosted game runs:
// the client session makes it on the engine heap and names it in
// g_pServerMgr, which is null whenever no server exists. It owns the
// server's object manager, its net manager (whose handler it is), the class
// manager with the server module, and the server's last error.
// Main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/memory/mem.h"
#include "net/manager/net_handler.h"
#include "net/manager/net_mgr.h"
#include "objects/base/object_mgr.h"
#include "qv_result.h"
#include "server/classes/class_mgr.h"

class CNetDriver;

// The last error text, terminator included.
inline constexpr std::uint32_t kServerErrorTextUnits = 302;

// Server flags.
inline constexpr std::uint32_t kServerSharedServices = 0x1;  // lives in the client's process and shares its services
inline constexpr std::uint32_t kServerTrackAssetCRCs = 0x4;  // hosted: the asset CRC record follows used files

class CServerMgr final : public CNetHandler {
public:
    QV_ENGINE_HEAP_OPERATORS

    CServerMgr() = default;
    // Runs Term.
    ~CServerMgr() override;
    CServerMgr(const CServerMgr&) = delete;
    CServerMgr& operator=(const CServerMgr&) = delete;

    // Starts the object manager (its failure is the only false), the net
    // manager with this as its handler, and an empty error; the world is not
    // running.
    bool Init(bool sharedServices, bool trackAssetCRCs);
    // LoadServerBinaries on the class manager; true when it gave QV_OK (the
    // error is stored otherwise).
    bool LoadServerObjects();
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
    // One frame at the caller's time: the shell's PreUpdate, the net
    // manager's update ("Server: "), the shell's PostUpdate.
    QVResult Update(bool hold, std::uint32_t nowMs);
    // Ends the net manager, the class manager (the module goes) and the
    // object manager, and clears g_pServerMgr when it names this server.
    // Safe to call again.
    void Term();

    // The last error's code and text, stored by sm_SetError.
    void SetError(QVResult code, std::initializer_list<const char*> inserts);
    // At most count - 1 units of the text, terminated; nothing for a null
    // buffer or a count of 0.
    void GetErrorString(char16_t* buffer, std::uint32_t count) const;
    QVResult GetLastError() const { return lastError_; }

    // CNetHandler. Connections are accepted; the client records that keep
    // them are still to come.
    bool NewConnection(CNetConn* connection, bool isLocal) override;
    void Disconnect(CNetConn* connection, std::uint32_t reason) override;
    void UnknownPacket(const CPacketReader& packet, const std::uint8_t address[4], std::uint16_t port) override;

    CClassMgr& GetClassMgr() { return classMgr_; }
    CNetMgr& GetNetMgr() { return netMgr_; }
    ObjectMgr& GetObjectMgr() { return objectMgr_; }
    std::uint32_t GetServerFlags() const { return serverFlags_; }
    bool IsWorldRunning() const { return worldNotRunning_ == 0; }
    CNetDriver* GetTakenDriver() const { return takenDriver_; }
    // The caller's time at the last frame, in ms.
    std::uint32_t GetLastUpdateMs() const { return lastUpdateMs_; }

private:
    QVResult lastError_ = QV_OK;
    char16_t errorText_[kServerErrorTextUnits] = {};
    std::uint32_t worldNotRunning_ = 1;
    std::uint32_t serverFlags_ = 0;
    ObjectMgr objectMgr_;
    CNetMgr netMgr_;
    CClassMgr classMgr_;
    CNetDriver* takenDriver_ = nullptr;
    std::uint32_t lastUpdateMs_ = 0;
};

// The one server, or null.
extern CServerMgr* g_pServerMgr;
