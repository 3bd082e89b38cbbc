/*
 * Holds the one server console store and connects it to the engine's tables and to the clients.
 * sm_InitConsoleState fills the state's fields and then creates the store; from then on its
 * variable callbacks lead to sm_BroadcastConsoleVar, which packs the name and value into one
 * message for all clients.
 */
#include "server/console/server_console_state.h"

#include "core/console/console_exec.h"
#include "core/console/engine_var_table.h"
#include "core/errors/error_report.h"
#include "net/packets/packet_writer.h"
#include "server/clients/client_messages.h"
#include "server/console/server_programs.h"
#include "server/manager/server_mgr.h"

namespace {

class CServerConsoleState final : public IServerConsoleState {
public:
    // Initialised here already, because sm_InitConsoleState calls con_Term on the state even the
    // first time.
    CServerConsoleState() { con_InitState(&state_); }
    const char* GetClassName() const override { return "CServerConsoleState"; }
    ConsoleState* GetConsoleState() override { return &state_; }

private:
    ConsoleState state_;
};

CServerConsoleState g_serverConsole;
QV_REGISTER_IMPL(g_serverConsole, kServerConsoleStateName, kServerConsoleStateVersion);

}  // namespace

bool sm_InitConsoleState(IServerConsoleState& console) {
    ConsoleState* const state = console.GetConsoleState();
    con_Term(state);
    con_InitState(state);
    // The tables and callbacks go in between con_InitState, which would reset them, and con_Init,
    // which works from them.
    state->varDecls = con_GetEngineVarTable();
    state->varDeclCount = con_GetEngineVarCount();
    state->commandDecls = sm_GetServerProgramDecls();
    state->commandDeclCount = kServerProgramCount;
    state->print = sys_DebugPrint;
    state->onNewVar = sm_BroadcastConsoleVar;
    state->onChangedVar = sm_BroadcastConsoleVar;
    return con_Init(state);
}

void sm_TermConsoleState(IServerConsoleState& console) { con_Term(console.GetConsoleState()); }

std::int32_t sm_ExecuteServerCommand(ConsoleState* state, const char* line) {
    con_Execute(state, line);
    return 0;
}

void sm_BroadcastConsoleVar(ConsoleState* /*state*/, ConsoleVar* variable) {
    // The store can outlive or precede a running server, so a change without one is dropped.
    if (!g_pServerMgr || !variable) return;
    CPacketWriter writer;
    sm_WriteConsoleVar(writer, variable->name, variable->value);
    sm_SendToAllClients(*g_pServerMgr, writer, true);
}
