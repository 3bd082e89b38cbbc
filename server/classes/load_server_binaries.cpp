/*
 * Brings up the server game module in stages, each relying on the one before, and unloads it
 * through the class manager when a stage after the load fails.
 */
#include "core/errors/error_report.h"
#include "server/classes/class_mgr.h"
#include "server/classes/server_module.h"
#include "server/manager/server_error.h"
#include "qv_server_shell.h"

namespace {

QV_HOLDER(IServerShell, g_pServerShell, kServerShellName, kServerShellVersion);

}  // namespace

QVResult LoadServerBinaries(CClassMgr& classes) {
    const QVResult loaded = LoadServerObjects(classes);
    if (loaded != QV_OK) return loaded;
    // A shell of another version never reaches the holder.
    if (!g_pServerShell) {
        classes.Term();
        sm_SetError(QV_CANTCREATESERVERSHELL, {""});
        return sys_ReportError(kReportFailure, QV_ERROR, "LoadServerBinaries", " ");
    }
    // The bank is built only after this call succeeds, so FindClass and GetClassData still return
    // null while the shell initializes.
    const QVResult initialized = g_pServerShell->OnServerInitialized();
    if (initialized != QV_OK) {
        classes.Term();
        sm_SetError(initialized, {kServerModuleFile});
        return sys_ReportError(kReportFailure, initialized, "LoadServerBinaries", "OnServerInitialized");
    }
    const QVResult built = classes.BuildBank();
    // BuildBank has already stored and reported its error and freed the bank, so only the module
    // remains to be released.
    if (built != QV_OK) classes.Term();
    return built;
}
