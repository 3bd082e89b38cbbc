// The local server's console store, separate from the client's: the
// engine's variables (so a set on either side writes the same settings),
// printing through the debug print, mirrored to every client. Registered as
// "IServerConsoleState.Default" (version 0); the server manager sets it up
// when it starts and ends it with its world. Main thread only.
#pragma once

#include <cstdint>

#include "core/console/console_state.h"
#include "qv_registry.h"

inline constexpr const char* kServerConsoleStateName = "IServerConsoleState.Default";
inline constexpr std::uint32_t kServerConsoleStateVersion = 0;
// Run in the server's store when the server starts; a missing file is no error.
inline constexpr const char* kServerAutoexecFile = "s_autoexec.cfg";

class IServerConsoleState : public IQVInterface {
public:
    virtual ConsoleState* GetConsoleState() = 0;  // 1

protected:
    ~IServerConsoleState() = default;
};

// Fills the store (the engine's variable table, the debug print, the engine
// heap) and creates it; false when memory runs out. An earlier store is
// ended first.
// Every variable created or changed there reaches every client
// (sm_BroadcastConsoleVar), so nothing secret belongs in it.
bool sm_InitConsoleState(IServerConsoleState& console);
void sm_TermConsoleState(IServerConsoleState& console);
// One console line in the store; 0.
std::int32_t sm_ExecuteServerCommand(ConsoleState* state, const char* line);
// STC_CONSOLE_VAR {name, value}, guaranteed, to every client of the running
// server (nothing without one).
void sm_BroadcastConsoleVar(ConsoleState* state, ConsoleVar* variable);
