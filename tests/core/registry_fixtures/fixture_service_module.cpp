// A module that registers implementations and holders, as a game module does.
#include "fixture_interfaces.h"

namespace {

class CFixtureModuleService final : public IFixtureService {
public:
    const char* GetClassName() const override { return "CFixtureModuleService"; }
    int GetValue() const override { return kModuleServiceValue; }
};

class CFixtureModuleOnly final : public IFixtureService {
public:
    const char* GetClassName() const override { return "CFixtureModuleOnly"; }
    int GetValue() const override { return kModuleOnlyValue; }
};

// Starts at zero on every real load: a module that stayed in memory across
// dlclose would count on.
int& LoadCount() {
    static int count = 0;
    return count;
}

int* g_unloadFlag = nullptr;

struct UnloadWitness {
    UnloadWitness() { ++LoadCount(); }
    ~UnloadWitness() {
        if (g_unloadFlag) *g_unloadFlag = 1;
    }
} g_unloadWitness;

QV_HOLDER(IFixtureService, g_pService, kFixtureServiceName, 0);
QV_HOLDER(IFixtureService, g_pEngineOnly, kFixtureEngineOnlyName, 0);

CFixtureModuleService g_service;
QV_REGISTER_IMPL(g_service, kFixtureServiceName, 0);
CFixtureModuleOnly g_moduleOnly;
QV_REGISTER_IMPL(g_moduleOnly, kFixtureModuleOnlyName, 0);

}  // namespace

QV_EXPORT_SET_MASTER_DATABASE()

QV_MODULE_EXPORT IFixtureService* FixtureGetService() { return g_pService; }
QV_MODULE_EXPORT IFixtureService* FixtureGetEngineOnly() { return g_pEngineOnly; }
QV_MODULE_EXPORT CInterfaceDatabase* FixtureGetDatabase() { return ireg_GetDatabase(); }
QV_MODULE_EXPORT int FixtureGetLoadCount() { return LoadCount(); }
QV_MODULE_EXPORT void FixtureSetUnloadFlag(int* flag) { g_unloadFlag = flag; }
