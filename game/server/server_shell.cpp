// The sample game's server shell: records the calls it gets.
#include "game/server/game_server.h"
#include "qv_server_shell.h"

namespace {

class CGameServerShell final : public IServerShell {
public:
    const char* GetClassName() const override { return "CGameServerShell"; }
    QVResult OnServerInitialized() override {
        gs_GetCallRecord().Add("OnServerInitialized");
        return QV_OK;
    }
};

CGameServerShell g_shell;
QV_REGISTER_IMPL(g_shell, kServerShellName, kServerShellVersion);

}  // namespace
