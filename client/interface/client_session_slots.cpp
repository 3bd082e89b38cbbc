/*
 * Registers the game's console programs, finds the main world object and starts a game, using a
 * console and a client manager that may not exist yet.
 */
#include "client/interface/client_session_slots.h"

#include "client/manager/client_mgr.h"
#include "core/console/client_console.h"
#include "core/errors/error_report.h"

QVResult cl_RegisterConsoleProgram(const char* name, ConsoleCommandHandler handler) {
    if (!name || !handler) {
        return sys_ReportError(kReportArgument, QV_INVALIDPARAMS, "CQVClient::RegisterConsoleProgram", " ");
    }
    // A store not yet made or already ended would drop the program unfreed.
    if (!con_IsClientConsoleUp()) return QV_NOTINITIALIZED;
    ConsoleState* const console = con_GetClientConsole();
    // Looked up before adding, so a second registration leaves the first handler in place.
    if (con_FindProgram(console, name)) {
        return sys_ReportError(kReportFailure, QV_ALREADYEXISTS, "CQVClient::RegisterConsoleProgram", name);
    }
    // The flag is what lets the client manager find these programs later; without it they could
    // outlive the module that holds their handlers.
    if (!con_AddProgram(console, name, handler, kGameConsoleProgramFlag)) return QV_OUTOFMEMORY;
    return QV_OK;
}

CQVObject* cl_GetMainWorldModel() { return g_pClientMgr ? g_pClientMgr->GetPhysicsBspRef().GetObject() : nullptr; }

QVResult cl_StartGame(const StartGameRequest* request) {
    if (!g_pClientMgr) return QV_NOTINITIALIZED;
    return g_pClientMgr->StartShell(request);
}
