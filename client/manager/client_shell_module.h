// The client game module "GameClient.dll": found in the mounted content,
// loaded into the client manager's module slot, its client shell required.
#pragma once

#include "qv_result.h"

class CClientMgr;

inline constexpr const char* kClientModuleFile = "GameClient.dll";

// Loads the client game module for the manager (freeing one it still
// holds) and hands the module's record to its "IInstanceHandleClient.Default"
// when it registered one. QV_OK, or: QV_ERRORCOPYINGFILE (76) when the file
// is in no mounted tree or cannot be copied out, QV_MISSINGSHELLDLL (29)
// when it does not load, QV_INVALIDSHELLDLL (30) when no
// "IClientShell.Default" is registered once it is loaded (the module is
// freed again). Each failure stores its message with the file name as the
// client manager's error text and is reported; an extracted copy never
// outlives a failure.
QVResult InitClientShellQN(CClientMgr& manager);
