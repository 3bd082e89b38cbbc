#include "render/console/render_console_var.h"

#include <cstdio>

#include "core/console/console_state.h"
#include "render/startup/render_entries.h"

namespace {

// Constant-initialised, so it is empty before the first entry links itself.
CRenderConsoleVar* g_first = nullptr;

}  // namespace

CRenderConsoleVar::CRenderConsoleVar(const char* name, float defaultValue)
    : default_(defaultValue), name_(name), next_(g_first) {
    g_first = this;
}

CRenderConsoleVar* CRenderConsoleVar::GetFirst() { return g_first; }

void CRenderConsoleVar::Register() {
    const RenderBridge* const bridge = g_pRenderBridge;
    if (!bridge || !bridge->GetConsoleVar) return;
    for (CRenderConsoleVar* entry = g_first; entry; entry = entry->next_) {
        entry->handle_ = bridge->GetConsoleVar(entry->name_);
        if (entry->handle_ || !bridge->RunConsoleString) continue;
        char line[128];
        std::snprintf(line, sizeof(line), "%s %f", entry->name_, static_cast<double>(entry->default_));
        bridge->RunConsoleString(line);
        entry->handle_ = bridge->GetConsoleVar(entry->name_);
    }
}

CRenderConsoleVarInt::CRenderConsoleVarInt(const char* name, float defaultValue)
    : CRenderConsoleVar(name, defaultValue), value(con_TruncateToInt(defaultValue)) {}

void CRenderConsoleVarInt::Set(float newValue) {
    // Out-of-range and NaN console values saturate instead of overflowing.
    value = con_TruncateToInt(newValue > 0 ? newValue + 0.5f : newValue - 0.5f);
}

void r_UpdateConsoleVars() {
    const RenderBridge* const bridge = g_pRenderBridge;
    for (CRenderConsoleVar* entry = g_first; entry; entry = entry->next_) {
        // A variable the console could not make would read as 0, which is
        // never a safe setting (a black gamma ramp, no far plane, no depth).
        if (entry->handle_ && bridge && bridge->GetConsoleVarFloat) {
            entry->Set(bridge->GetConsoleVarFloat(entry->handle_));
        } else {
            entry->Set(entry->default_);
        }
    }
}
