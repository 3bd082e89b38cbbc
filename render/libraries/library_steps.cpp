// The libraries' steps of the renderer's start-up and shutdown.
#include "render/libraries/material_lib_mgr.h"
#include "render/libraries/shader_lib_mgr.h"
#include "render/startup/render_steps.h"

void r_LoadShaderLibraries() { CShaderLibMgr::Instance().LoadAll(); }
void r_LoadMaterialLibraries() { CMaterialLibMgr::Instance().LoadAll(); }

void r_TermMaterialLibraries() { CMaterialLibMgr::Instance().Term(); }
