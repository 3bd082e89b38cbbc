// The hook tables through which the renderer's start-up and the client
// console's commands reach the client manager (g_pClientMgr). Init installs
// both; Term and the destructor take them away again.
#pragma once

#include "client/commands/client_commands.h"
#include "render/render_bridge.h"

RenderGlueHooks cl_RenderGlueHooks();
// What the client manager has of the commands' hooks today: the session's
// presence, RestartRender, ProcessError and the client object manager.
ClientCommandHooks cl_ClientCommandHooks();
