#include "render/render_bridge.h"

#include <cstring>

#include "qv_client_shell.h"

namespace {

QV_HOLDER(IClientShell, g_pClientShell, kClientShellName, kClientShellVersion);

}  // namespace

RenderBridge g_RenderBridge = {};

void r_ResetRenderBridge() { std::memset(&g_RenderBridge, 0, sizeof(g_RenderBridge)); }

bool r_IsRendererInitialised() { return g_RenderBridge.initialised != 0; }

QVResult r_TermRender() {
    if (!g_RenderBridge.initialised) return QV_OK;
    if (g_pClientShell) g_pClientShell->OnEvent(CLIENTSHELL_EVENT_RENDERER_DOWN, 0);
    // No device objects exist without a device.
    g_RenderBridge.initialised = 0;
    return QV_OK;
}

QVResult r_RestartRender() {
    // Nothing was ever started, so there is no mode to go back to.
    return QV_OK;
}
