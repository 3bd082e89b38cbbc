// The sample client game module "GameClient.dll".
#pragma once

#include "game/common/call_record.h"
#include "qv_instance_handle.h"

// Every call the engine made into the module's interfaces, in order.
CCallRecord& gc_GetCallRecord();
// The engine's record of this module, once the engine handed it over.
LoadedModule* gc_GetModuleRecord();
