// A module that counts how often the engine joins it to a database.
#include "fixture_interfaces.h"

namespace {

int g_setMasterCalls = 0;

QV_HOLDER(IFixtureService, g_pService, kFixtureServiceName, 0);

}  // namespace

QV_MODULE_EXPORT CInterfaceDatabase* SetMasterDatabase(CInterfaceDatabase* database) {
    ++g_setMasterCalls;
    return ireg_SetMasterDatabase(database);
}

QV_MODULE_EXPORT int FixtureGetSetMasterCount() { return g_setMasterCalls; }
QV_MODULE_EXPORT IFixtureService* FixtureGetService() { return g_pService; }
QV_MODULE_EXPORT CInterfaceDatabase* FixtureGetDatabase() { return ireg_GetDatabase(); }
