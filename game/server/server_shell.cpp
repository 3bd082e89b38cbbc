// The sample game's server shell: it accepts the server and does nothing else
// yet.
#include "qv_server_shell.h"

namespace {

class CGameServerShell final : public IServerShell {
public:
    const char* GetClassName() const override { return "CGameServerShell"; }
    QVResult OnServerInitialized() override { return QV_OK; }
    void OnEndWorld() override {}
    void OnAddClient(CServerClient*) override {}
    void OnRemoveClient(CServerClient*) override {}
    void PreLoadWorld(bool) override {}
    void PostStartWorld() override {}
    CGameObject* OnClientEnterWorld(CServerClient*) override { return nullptr; }
    void OnClientExitWorld(CServerClient*) override {}
    void PreUpdate() override {}
    void Update(float) override {}
    void PostUpdate() override {}
    void OnMessage(CServerClient*, IQVMessageReader*) override {}
    void OnObjectMessage(CGameObject*, IQVMessageReader*) override {}
    void PreStartWorld() override {}
    void SRand(std::uint32_t) override {}
    QVResult ProcessPacket(IQVMessageReader*, std::uint32_t, std::uint32_t) override { return QV_OK; }
};

CGameServerShell g_shell;
QV_REGISTER_IMPL(g_shell, kServerShellName, kServerShellVersion);

}  // namespace
