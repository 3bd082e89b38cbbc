// A module that joins the engine's registry like a client game module but
// registers no client shell (only the optional instance-handle receiver).
#include "qv_instance_handle.h"

namespace {

class CNoShellInstanceHandle final : public IInstanceHandleClient {
public:
    const char* GetClassName() const override { return "CNoShellInstanceHandle"; }
    void SetInstanceHandle(LoadedModule*) override {}
};

CNoShellInstanceHandle g_instanceHandle;
QV_REGISTER_IMPL(g_instanceHandle, kInstanceHandleClientName, kInstanceHandleClientVersion);

}  // namespace

QV_EXPORT_SET_MASTER_DATABASE()
