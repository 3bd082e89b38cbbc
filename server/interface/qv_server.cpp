// The server interface the game module receives from "ObjectDLLSetup".
#include "qv_server.h"
#include "server/interface/server_interface.h"

namespace {

class CQVServer final : public IQVServer {
public:
    const char* GetClassName() const override { return "CQVServer"; }
};

CQVServer g_server;
QV_REGISTER_IMPL(g_server, kQVServerName, kQVServerVersion);

}  // namespace

void sm_FillServerInterface() {}
