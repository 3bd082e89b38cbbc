// Starting, stopping and restarting the renderer through the table.
#include <cstdio>
#include <cstring>

#include "core/console/client_console.h"
#include "core/console/console_state.h"
#include "core/errors/error_report.h"
#include "core/startup/client_globals.h"
#include "core/startup/main_window.h"
#include "qv_client_shell.h"
#include "render/glue/render_glue.h"
#include "render/startup/render_entries.h"

namespace {

QV_HOLDER(IClientShell, g_pClientShell, kClientShellName, kClientShellVersion);

void TellClientShell(std::uint32_t event) {
    if (g_pClientShell) g_pClientShell->OnEvent(event, 0);
}

// Set while the game hears that the renderer goes down. RendererUp stays set
// until the device objects are gone, so a mode change or a take-down asked
// for from that event would take it down again, without end.
bool g_takingDown = false;

void TakeRendererDown() {
    if (g_takingDown) return;
    g_takingDown = true;
    TellClientShell(CLIENTSHELL_EVENT_RENDERER_DOWN);
    if (g_RenderBridge.ReleaseDeviceObjects) g_RenderBridge.ReleaseDeviceObjects();
    g_RenderBridge.RendererUp = 0;
    g_takingDown = false;
}

void RaiseMainWindow() {
    IPlatformWindow* const backend = sys_GetWindowBackend();
    if (backend) backend->RestoreAndRaise(sys_GetMainWindow());
}

// The values go straight into the store: an adapter name is never read as
// console words.
void DescribeStartedMode() {
    ConsoleState* const console = con_GetClientConsole();
    const RenderMode& mode = g_RenderBridge.StartedMode;
    char text[32];
    con_SetVarString(console, "DeviceName", mode.DeviceName);
    std::snprintf(text, sizeof(text), "%u", mode.ScreenWidth);
    con_SetVarString(console, "ScreenWidth", text);
    std::snprintf(text, sizeof(text), "%u", mode.ScreenHeight);
    con_SetVarString(console, "ScreenHeight", text);
    std::snprintf(text, sizeof(text), "%u", mode.BitDepth);
    con_SetVarString(console, "BitDepth", text);
}

}  // namespace

bool r_IsRendererInitialised() { return g_RenderBridge.RendererUp != 0; }

QVResult r_InitRender(const RenderMode& mode) {
    // The game may ask for a mode again from inside the events sent below,
    // or from the event of a take-down.
    if (g_ClientGlobals.renderInitialising || g_takingDown) return QV_OK;
    g_ClientGlobals.renderInitialising = 1;
    if (g_RenderBridge.RendererUp) TakeRendererDown();
    RaiseMainWindow();

    RenderInitRecord record;
    std::memcpy(&record.mode, &mode, sizeof(RenderMode));
    record.mode.DeviceName[kRenderModeNameChars - 1] = 0;
    record.window = sys_GetMainWindow();
    r_SetupRenderBridge(&g_RenderBridge);
    if (!g_RenderBridge.InitDevice(&record)) {
        const RenderGlueHooks& hooks = r_GetRenderGlueHooks();
        if (hooks.setError) hooks.setError(QV_ERRORLOADINGRENDERDLL, "Init Failed");
        sys_ReportError(kReportFailure, QV_ERRORLOADINGRENDERDLL, "r_InitRender", "Init Failed");
        g_ClientGlobals.renderInitialising = 0;
        return QV_ERRORLOADINGRENDERDLL;
    }
    if (r_GetRenderGlueHooks().restartConsole) r_GetRenderGlueHooks().restartConsole();

    g_RenderBridge.RendererUp = 1;
    g_RenderBridge.RendererStarted = 1;
    TellClientShell(CLIENTSHELL_EVENT_RENDERER_UP);
    RaiseMainWindow();
    DescribeStartedMode();
    TellClientShell(CLIENTSHELL_EVENT_MODE_APPLIED);
    g_ClientGlobals.renderInitialising = 0;
    return QV_OK;
}

QVResult r_TermRender() {
    if (g_RenderBridge.RendererUp) TakeRendererDown();
    return QV_OK;
}

QVResult r_RestartRender() {
    if (!g_RenderBridge.RendererStarted) return QV_OK;
    const RenderMode last = g_RenderBridge.StartedMode;
    return r_InitRender(last);
}
