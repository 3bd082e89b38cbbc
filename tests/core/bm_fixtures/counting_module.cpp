// A module that counts how often it is joined to a database, and registers
// one service so that the join shows in the engine's registry.
#include "bm_fixture.h"

namespace {

int g_setMasterCalls = 0;

class CCountingService final : public IBmFixtureService {
public:
    const char* GetClassName() const override { return "CCountingService"; }
    int GetValue() const override { return kBmFixtureServiceValue; }
};

CCountingService g_service;
QV_REGISTER_IMPL(g_service, kBmFixtureServiceName, 0);

}  // namespace

QV_MODULE_EXPORT CInterfaceDatabase* SetMasterDatabase(CInterfaceDatabase* database) {
    ++g_setMasterCalls;
    return ireg_SetMasterDatabase(database);
}

QV_MODULE_EXPORT int BmFixtureSetMasterCount() { return g_setMasterCalls; }
