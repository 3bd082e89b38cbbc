/*
 * Gives the server one place to reach the interfaces it uses. The holders are private to this
 * file, so other code gets at them through the sm_ getters, which hand back whatever the holder
 * has at the time of the call. No getter checks for null, so that test belongs to the caller.
 */
#include "server/manager/server_services.h"

#include "files/file_tables/server_file_mgr.h"
#include "qv_content_transfer.h"
#include "qv_server_shell.h"
#include "qv_timer.h"
#include "server/console/server_console_state.h"
#include "world/file/world_shared_bsp.h"
#include "world/parts/world_server_bsp.h"

namespace {

// Each holder ties a variable to the name and version its interface is looked up by; both must
// match the implementation meant to fill it.
QV_HOLDER(IServerShell, g_shell, kServerShellName, kServerShellVersion);
QV_HOLDER(IWorldServerBSP, g_serverWorld, kWorldServerBSPName, kWorldServerBSPVersion);
QV_HOLDER(IWorldSharedBSP, g_sharedWorld, kWorldSharedBSPName, kWorldSharedBSPVersion);
QV_HOLDER(IServerFileMgr, g_fileMgr, kServerFileMgrName, kServerFileMgrVersion);
QV_HOLDER(IServerConsoleState, g_console, kServerConsoleStateName, kServerConsoleStateVersion);
QV_HOLDER(IQVTimer, g_timer, kTimerServerName, kTimerVersion);
QV_HOLDER(IQVServerContentTransfer, g_contentTransfer, kServerContentTransferName, kContentTransferVersion);

}  // namespace

IServerShell* sm_GetServerShell() { return g_shell; }
IWorldServerBSP* sm_GetServerWorld() { return g_serverWorld; }
IWorldSharedBSP* sm_GetSharedWorld() { return g_sharedWorld; }
IServerFileMgr* sm_GetServerFileMgr() { return g_fileMgr; }
IServerConsoleState* sm_GetServerConsole() { return g_console; }
IQVTimer* sm_GetServerTimerInterface() { return g_timer; }
IQVServerContentTransfer* sm_GetServerContentTransfer() { return g_contentTransfer; }
