#include "client/session/client_shell.h"

#include "client/manager/client_mgr.h"
#include "net/manager/net_mgr.h"
#include "qv_client_shell.h"

namespace {

QV_HOLDER(IClientShell, g_pGameShell, kClientShellName, kClientShellVersion);

}  // namespace

CClientShell::CClientShell(CNetMgr& netMgr) : netMgr_(netMgr) {}

CClientShell::~CClientShell() { Shutdown(); }

QVResult CClientShell::Update() {
    const float seconds = g_pClientMgr ? static_cast<float>(g_pClientMgr->GetTimers().GetTime()) * 0.001f : 0.0f;
    netMgr_.Update("Client: ", seconds);
    if (g_pGameShell) {
        g_pGameShell->PreUpdate();
        g_pGameShell->Update();
        g_pGameShell->PostUpdate();
    }
    return QV_OK;
}

void CClientShell::Shutdown() {
    if (connection_) netMgr_.Disconnect(connection_, 0);
    connection_ = nullptr;
    worldLoaded_ = 0;
}
