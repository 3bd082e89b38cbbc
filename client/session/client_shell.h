// One client session: from a start request of the game until its connection
// ends or the game starts another. At most one exists; the client manager
// owns it, runs its update inside the client frame and ends it through
// EndShell. Main thread only.
//
// So far the session is what the client frame and EndShell rely on: its
// connection, whether its world is loaded, its update (the client net
// manager, then the game's three per-frame slots) and its shutdown. Starting
// games, loading worlds and the server's messages join it.
#pragma once

#include "core/memory/mem.h"
#include "qv_result.h"

class CNetConn;
class CNetMgr;

class CClientShell {
public:
    QV_ENGINE_HEAP_OPERATORS

    explicit CClientShell(CNetMgr& netMgr);
    // Runs Shutdown.
    ~CClientShell();
    CClientShell(const CClientShell&) = delete;
    CClientShell& operator=(const CClientShell&) = delete;

    // One frame of the session; 0 or a code with ERROR_DISCONNECT or
    // ERROR_SHUTDOWN.
    QVResult Update();
    // Lets go of the connection; safe to call again.
    void Shutdown();

    bool IsWorldLoaded() const { return worldLoaded_ != 0; }
    // The connection to the server; null once disconnected.
    CNetConn* GetConnection() const { return connection_; }

private:
    CNetMgr& netMgr_;
    CNetConn* connection_ = nullptr;
    std::uint8_t worldLoaded_ = 0;
};
