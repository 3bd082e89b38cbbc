// Interfaces shared by the registry tests and their fixture modules.
#pragma once

#include "qv_registry.h"

class IFixtureService : public IQVInterface {
public:
    virtual int GetValue() const = 0;

protected:
    ~IFixtureService() = default;
};

// Implemented by the engine side (the test program) only.
inline constexpr const char* kFixtureServiceName = "IFixtureService.Default";
inline constexpr const char* kFixtureEngineOnlyName = "IFixtureEngineOnly.Default";
// Implemented by the service module only.
inline constexpr const char* kFixtureModuleOnlyName = "IFixtureModuleOnly.Default";

inline constexpr int kModuleServiceValue = 200;
inline constexpr int kModuleOnlyValue = 300;

inline constexpr const char* kFixtureServiceModule = "RegistryFixtureService.dll";
inline constexpr const char* kFixtureCounterModule = "RegistryFixtureCounter.dll";

// Entry points of the fixture modules, beside SetMasterDatabase.
using FixtureGetServiceFn = IFixtureService* (*)();
using FixtureGetDatabaseFn = CInterfaceDatabase* (*)();
using FixtureGetCountFn = int (*)();
using FixtureSetUnloadFlagFn = void (*)(int* flag);
