// What the module-layer tests and their fixture modules share.
#pragma once

#include "qv_registry.h"

class IBmFixtureService : public IQVInterface {
public:
    virtual int GetValue() const = 0;

protected:
    ~IBmFixtureService() = default;
};

// Registered by the counting module only.
inline constexpr const char* kBmFixtureServiceName = "IBmFixtureService.Default";
inline constexpr int kBmFixtureServiceValue = 41;

// A module that counts the calls of its SetMasterDatabase.
inline constexpr const char* kBmCountingModule = "BmCounting.dll";
// A module that loads and joins but registers no client shell.
inline constexpr const char* kBmNoShellModule = "BmNoShell.dll";

inline constexpr const char* kBmSetMasterCountExport = "BmFixtureSetMasterCount";
using BmFixtureCountFn = int (*)();
