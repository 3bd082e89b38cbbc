// The engine's table and its four entries: the client console and the sky.
#include <cstring>

#include "core/console/client_console.h"
#include "core/console/console_exec.h"
#include "core/console/console_state.h"
#include "render/glue/render_glue.h"
#include "render/render_bridge.h"

RenderBridge g_RenderBridge = {};

namespace {

RenderGlueHooks g_hooks;

// With no hook set, the caller gets a null list, a count of 0 and a transform whose last word
// alone is 1. Null out pointers are skipped here, while a hook receives them unchecked.
void GetSkyDef(CQVObject*** objects, std::int32_t* count, float* transform) {
    if (g_hooks.getSkyDef) {
        g_hooks.getSkyDef(objects, count, transform);
        return;
    }
    static constexpr float kIdentity[kSkyTransformWords] = {0, 0, 0, 0, 0, 0, 1};
    if (transform) std::memcpy(transform, kIdentity, sizeof(kIdentity));
    if (objects) *objects = nullptr;
    if (count) *count = 0;
}

void RunConsoleString(const char* line) {
    ConsoleState* const console = con_GetClientConsole();
    if (console && line) con_Execute(console, line);
}

// Gives null without a console or a name; GetConsoleVarFloat reads that null as 0.
ConsoleVar* GetConsoleVar(const char* name) {
    ConsoleState* const console = con_GetClientConsole();
    return console && name ? con_FindVar(console, name) : nullptr;
}

float GetConsoleVarFloat(ConsoleVar* variable) { return variable ? variable->floatValue : 0.0f; }

}  // namespace

void r_SetRenderGlueHooks(const RenderGlueHooks& hooks) { g_hooks = hooks; }

const RenderGlueHooks& r_GetRenderGlueHooks() { return g_hooks; }

// The clear must come first, as it empties every entry and state field, RendererUp and StartedMode
// included. Afterwards r_TermRender takes nothing down, since it tests RendererUp.
void r_ResetRenderBridge() {
    std::memset(&g_RenderBridge, 0, sizeof(g_RenderBridge));
    g_RenderBridge.GetSkyDef = GetSkyDef;
    g_RenderBridge.RunConsoleString = RunConsoleString;
    g_RenderBridge.GetConsoleVar = GetConsoleVar;
    g_RenderBridge.GetConsoleVarFloat = GetConsoleVarFloat;
}
