// Inside the engine's half of the table: the client manager's hooks.
#pragma once

#include "render/render_bridge.h"

const RenderGlueHooks& r_GetRenderGlueHooks();
