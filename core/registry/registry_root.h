// This module's registry root and reference count, for inspection.
#pragma once

#include <cstdint>

#include "qv_registry.h"

// True while this module has a registry root.
QV_REGISTRY_HIDDEN bool ireg_HasRoot();
QV_REGISTRY_HIDDEN std::int32_t ireg_GetModuleRefCount();
// The databases behind the root's three links (null when unset).
QV_REGISTRY_HIDDEN CInterfaceDatabase* ireg_GetLocalDatabase();
QV_REGISTRY_HIDDEN CInterfaceDatabase* ireg_GetMasterDatabase();
QV_REGISTRY_HIDDEN CInterfaceDatabase* ireg_GetDatabaseInUse();
