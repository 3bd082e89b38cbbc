#include "server/manager/server_mgr.h"

#include "qv_server_shell.h"

CServerMgr* g_pServerMgr = nullptr;

namespace {

QV_HOLDER(IServerShell, g_pServerShell, kServerShellName, kServerShellVersion);

}  // namespace

CServerMgr::~CServerMgr() { Term(); }

bool CServerMgr::Init(bool sharedServices, bool trackAssetCRCs) {
    if (objectMgr_.Init() != QV_OK) return false;
    netMgr_.Init();
    netMgr_.SetNetHandler(this);
    lastError_ = QV_OK;
    errorText_[0] = u'\0';
    worldNotRunning_ = 1;
    serverFlags_ = (sharedServices ? kServerSharedServices : 0) | (trackAssetCRCs ? kServerTrackAssetCRCs : 0);
    takenDriver_ = nullptr;
    lastUpdateMs_ = 0;
    return true;
}

bool CServerMgr::LoadServerObjects() { return LoadServerBinaries(classMgr_) == QV_OK; }

QVResult CServerMgr::Update(bool /*hold*/, std::uint32_t nowMs) {
    lastUpdateMs_ = nowMs;
    if (g_pServerShell) g_pServerShell->PreUpdate();
    netMgr_.Update("Server: ", static_cast<float>(nowMs) * 0.001f);
    if (g_pServerShell) g_pServerShell->PostUpdate();
    return QV_OK;
}

void CServerMgr::Term() {
    netMgr_.Term();
    takenDriver_ = nullptr;
    classMgr_.Term();
    objectMgr_.Term();
    if (g_pServerMgr == this) g_pServerMgr = nullptr;
}
