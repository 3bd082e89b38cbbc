// The client console's 33 built-in commands, in the order "ListCommands"
// prints them and completion offers them. The table goes to the client
// console before the client manager sets the console up; what the commands
// reach of the client manager, its session and the client interface comes
// through hooks the client manager installs, and a command whose hook is not
// installed does nothing. Main thread only.
#pragma once

#include <cstdint>

#include "core/console/console_state.h"
#include "qv_client.h"
#include "qv_result.h"

class ObjectMgr;

inline constexpr std::int32_t kClientCommandCount = 33;

// The record the client interface's version call fills.
using ClientVersionInfo = QVVersionInfo;

struct ClientCommandHooks {
    // Whether a session runs (CClientMgr holds a CClientShell), and its
    // CClientShell::SendServerCommand.
    bool (*hasSession)() = nullptr;
    void (*sendServerCommand)(const char* line) = nullptr;
    // CClientMgr::RestartRender and CClientMgr::ProcessError.
    QVResult (*restartRender)() = nullptr;
    QVResult (*processError)(QVResult flags) = nullptr;
    // The client's object manager; null while there is none.
    ObjectMgr* (*clientObjectMgr)() = nullptr;
    // The client interface's version call.
    QVResult (*getVersionInfo)(ClientVersionInfo* record) = nullptr;
    // The sound manager's listing of the sounds that play.
    void (*showPlayingSounds)() = nullptr;
};

// Hands the table to the client console; it takes effect when the client
// manager sets the console up.
void RegisterClientCommands();
// Replaces the hooks; a default-made set takes them all away.
void SetClientCommandHooks(const ClientCommandHooks& hooks);
const ClientCommandHooks& GetClientCommandHooks();
const ConsoleCommandDecl* GetClientCommandTable();

// The "UpdateServer" flag: while false the session does not run the local
// server's frame. On at start.
bool IsServerUpdateEnabled();
