// The sample server game module "GameServer.dll".
#pragma once

#include <cstdint>

#include "game/common/call_record.h"
#include "qv_object_dll.h"

// Every call the engine made into the module, in order.
CCallRecord& gs_GetCallRecord();
// The module's class definitions, base classes first.
ClassDef** gs_GetClasses(std::uint32_t* count);
