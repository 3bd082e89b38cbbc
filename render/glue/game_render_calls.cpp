/*
 * Changes the render mode with a way back to the previous one, and fills in device figures for the
 * performance statistics. Both jobs turn to g_RenderBridge first: one for the mode last started,
 * the other for a running renderer's own answer. Only the statistics call can go on without a
 * renderer, through a short-lived device.
 */
#include "render/glue/game_render_calls.h"

#include "core/errors/error_report.h"
#include "core/memory/owned.h"
#include "core/startup/client_globals.h"
#include "qv_performance_stats.h"
#include "render/device/device_caps.h"
#include "render/device/shell_factory.h"
#include "render/render_bridge.h"

QVResult r_SetRenderModeForGame(const RenderMode& mode) {
    r_TermRender();
    // A copy, because r_InitRender hands the whole table to r_SetupRenderBridge and a failed start
    // may not leave this field as it was.
    const RenderMode previous = g_RenderBridge.StartedMode;
    if (r_InitRender(mode) == QV_OK) {
        sys_SetRendererShutDownByGame(false);
        return QV_OK;
    }
    if (r_InitRender(previous) == QV_OK) {
        return sys_ReportError(kReportAlways, QV_KEPTSAMEMODE, "SetRenderMode", " ");
    }
    return sys_ReportError(kReportAlways, QV_UNABLETORESTOREVIDEO, "SetRenderMode", " ");
}

QVResult r_QueryDeviceStats(PerformanceStats& stats) {
    if (g_RenderBridge.GetDeviceCaps && g_RenderBridge.GetDeviceCaps(&stats)) return QV_OK;

    const PlatformWindowHandle window = sys_GetMainWindow();
    const QVRef<gfx::IShell> shell = QVRef<gfx::IShell>::Adopt(r_CreateGfxShell(window));
    if (!shell) {
        sys_DebugPrint("QueryPerformanceStats: Warning - Unable to create D3D object");
        return QV_UNSUPPORTED;
    }
    gfx::Caps caps;
    // A failed query is not fatal: the version fields keep what the caller had in them, and the
    // video memory is still measured.
    if (gfx::Succeeded(shell->GetDeviceCaps(0, gfx::DEVTYPE_HAL, &caps))) {
        stats.pixelShaderVersion = r_ShaderVersion(caps.pixelShaderVersion);
        stats.vertexShaderVersion = r_ShaderVersion(caps.vertexShaderVersion);
    }
    gfx::PresentParameters parameters;
    parameters.backBufferWidth = 640;
    parameters.backBufferHeight = 480;
    parameters.backBufferFormat = gfx::FMT_A8R8G8B8;
    parameters.backBufferCount = 1;
    parameters.multiSampleType = gfx::MULTISAMPLE_NONE;
    parameters.swapEffect = gfx::SWAPEFFECT_DISCARD;
    parameters.deviceWindow = window;
    parameters.windowed = true;
    parameters.enableAutoDepthStencil = true;
    parameters.autoDepthStencilFormat = gfx::FMT_D24S8;
    parameters.flags = gfx::present::FLAG_DISCARD_DEPTHSTENCIL;
    parameters.presentationInterval = gfx::present::INTERVAL_IMMEDIATE;
    const std::uint32_t behaviour =
        gfx::create::MIXED_VERTEXPROCESSING | gfx::create::MULTITHREADED | gfx::create::FPU_PRESERVE;
    gfx::IDevice* made = nullptr;
    // Success with a null device counts as failure too, and a device handed back along with a
    // failure is released.
    if (gfx::Failed(shell->CreateDevice(0, gfx::DEVTYPE_HAL, window, behaviour, &parameters, &made)) || !made) {
        if (made) made->Release();
        sys_DebugPrint("QueryPerformanceStats: Warning - Unable to create D3D device");
        return QV_UNSUPPORTED;
    }
    // Declared after shell, so it is released before it.
    const QVRef<gfx::IDevice> device = QVRef<gfx::IDevice>::Adopt(made);
    // Shifting by 20 turns bytes into megabytes: 268435456 becomes 256.
    stats.videoMemoryMB = static_cast<std::uint32_t>(r_GetVideoMemory(device.Get(), shell.Get()) >> 20);
    return QV_OK;
}
