/*
 * Loads the client game module and hands it to the manager. The old module is freed first, then
 * the file is extracted, loaded and checked for a registered IClientShell; only a module that
 * passes becomes the manager's. Each failure is recorded in the manager and reported under one
 * code.
 */
#include "client/manager/client_shell_module.h"

#include "client/manager/client_mgr.h"
#include "core/modules/bm_module.h"
#include "core/modules/bm_module_copy.h"
#include "core/errors/error_report.h"
#include "files/manager/file_mgr.h"
#include "qv_client_shell.h"
#include "qv_instance_handle.h"

namespace {

QV_HOLDER(IClientShell, g_pClientShell, kClientShellName, kClientShellVersion);
QV_HOLDER(IInstanceHandleClient, g_pInstanceHandle, kInstanceHandleClientName, kInstanceHandleClientVersion);

QVResult Fail(CClientMgr& manager, QVResult code, const char* detail) {
    manager.SetError(code, {kClientModuleFile});
    return sys_ReportError(kReportFailure, code, "InitClientShellQN", detail);
}

bool ExtractFromContent(const char* name, char* buffer, std::uint32_t size, bool* copied) {
    return GetFileMgr().ExtractFile(name, buffer, size, copied);
}

}  // namespace

QVResult InitClientShellQN(CClientMgr& manager) {
    manager.FreeClientModule();

    char path[kModulePathChars] = "";
    bool copied = false;
    if (!bm_ExtractModule(ExtractFromContent, kClientModuleFile, path, sizeof(path), &copied)) {
        return Fail(manager, QV_ERRORCOPYINGFILE, kClientModuleFile);
    }
    LoadedModule* module = nullptr;
    if (!bm_LoadModule(path, copied, &module)) return Fail(manager, QV_MISSINGSHELLDLL, " ");
    // Loading is what fills this holder. If it is still null the module registered no shell, and
    // it is freed here because the manager does not have it yet.
    if (!g_pClientShell) {
        bm_FreeModule(module);
        return Fail(manager, QV_INVALIDSHELLDLL, " ");
    }
    manager.SetClientModule(module);
    if (g_pInstanceHandle) g_pInstanceHandle->SetInstanceHandle(module);
    return QV_OK;
}
