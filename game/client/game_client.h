// The sample client game module "GameClient.dll".
#pragma once

#include "qv_instance_handle.h"

// The engine's record of this module, once the engine handed it over.
LoadedModule* gc_GetModuleRecord();
