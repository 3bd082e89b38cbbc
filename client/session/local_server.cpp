/*
 * Names the new server in g_pServerMgr before Init, so code that Init runs can already reach it,
 * and moves ownership to the caller only once Init has succeeded and the GUID is set.
 */
#include "client/session/local_server.h"

#include "core/errors/error_report.h"
#include "server/manager/server_mgr.h"

QVResult cl_CreateServerMgr(bool hosted, const std::uint8_t* appGuid, QVOwned<CServerMgr>* out) {
    if (g_pServerMgr || !out) return QV_ERROR;
    QVOwned<CServerMgr> server = qv_MakeOwned<CServerMgr>();
    g_pServerMgr = server.get();
    if (!server || !server->Init(true, hosted)) {
        server.reset();
        g_pServerMgr = nullptr;
        return sys_ReportError(kReportFailure, QV_CANTCREATESERVER, "CClientShell::CreateServerMgr", " ");
    }
    server->GetNetMgr().SetAppGuid(appGuid);
    *out = std::move(server);
    return QV_OK;
}
