/*
 * Starts the render device, or resets it if it already exists, and places the window for the mode
 * that was chosen. r_InitDevice is the entry: it refreshes the console variables, takes the start
 * or restart path, and on success records the actual mode in the bridge's StartedMode. Both paths
 * choose the mode through r_FindDisplayMode and return null on failure, in which case the window
 * is not touched. The placement helpers work in client sizes and add the frame borders around
 * them.
 */
#include "render/startup/init_device.h"

#include <cstring>

#include "core/startup/main_window.h"
#include "render/console/render_console_var.h"
#include "render/console/render_console_vars.h"
#include "render/device/d3d_device.h"
#include "render/device/format_bits.h"
#include "render/startup/render_entries.h"
#include "render/startup/render_steps.h"
#include "render/startup/resource_types.h"

namespace {

// "nullrender" is the engine's; a missing variable counts as 0.
bool NullRender() {
    const RenderBridge* const bridge = g_pRenderBridge;
    if (!bridge || !bridge->GetConsoleVar || !bridge->GetConsoleVarFloat) return false;
    return bridge->GetConsoleVarFloat(bridge->GetConsoleVar("nullrender")) != 0;
}

void ShowCursor(bool show) {
    if (IPlatformWindow* const backend = sys_GetWindowBackend()) backend->ShowCursor(show);
}

// Goes from shell to adapter to device to mode, and stops at the first step that fails. The
// adapter name and the resource types are set only here, after the device is created, so a restart
// keeps those from the first start.
const D3DDisplayMode* StartDevice(const RenderInitRecord& record, bool windowed) {
    CD3DShell& shell = r_GetShell();
    CD3DDevice& device = r_GetDevice();
    if (!shell.Init(record.window)) return nullptr;
    const D3DAdapterRecord* adapter = shell.FindAdapter(record.mode.DeviceName);
    // An adapter name that matches nothing falls back to the first adapter rather than failing.
    if (!adapter) adapter = shell.GetFirstAdapter();
    const D3DDeviceRecord* const deviceRecord = CD3DShell::GetFirstDevice(adapter);
    if (!deviceRecord) return nullptr;
    const D3DDisplayMode* const mode = r_FindDisplayMode(record, windowed, deviceRecord);
    if (!mode || !device.Create(adapter, deviceRecord, mode, windowed)) return nullptr;
    RenderMode& started = g_pRenderBridge->StartedMode;
    std::memset(started.DeviceName, 0, sizeof(started.DeviceName));
    // Copying one byte less than the cleared buffer holds keeps the name terminated even when it
    // is cut short.
    std::strncpy(started.DeviceName, r_AdapterName(*adapter), sizeof(started.DeviceName) - 1);
    r_RegisterResourceTypes();
    return mode;
}

// Stays on the device record already in use and does not look at the requested adapter name.
// Device objects are released before the reset and restored only after it succeeds, so after a
// failure they remain released.
const D3DDisplayMode* RestartDevice(const RenderInitRecord& record, bool windowed) {
    CD3DDevice& device = r_GetDevice();
    device.ReleaseDeviceObjects();
    const D3DDisplayMode* const mode = r_FindDisplayMode(record, windowed, device.GetDeviceRecord());
    if (!mode || !device.Reset(mode, windowed)) return nullptr;
    // Owners that could not make their objects again have said so; the
    // device itself is back.
    device.RestoreDeviceObjects();
    return mode;
}

}  // namespace

const D3DDisplayMode* r_FindDisplayMode(const RenderInitRecord& record, bool windowed, const D3DDeviceRecord* device) {
    if (!device) return nullptr;
    const RenderMode& mode = record.mode;
    const D3DDisplayMode* const found = r_GetShell().FindMode(device, mode.ScreenWidth, mode.ScreenHeight, mode.BitDepth,
                                                              mode.HardwareTnL != 0, windowed);
    if (found) return found;
    // When no mode matches the request, the device's default is used, so the result can differ
    // from what was asked for. The bounds check yields null for an empty mode list. The pointer
    // refers into the device's own list.
    return device->defaultMode < device->modes.size() ? &device->modes[device->defaultMode] : nullptr;
}

namespace {

// The outer frame of a centred client area, moved so that no edge is off the
// top or left of the desktop.
PlatformRect PlacedFrame(const PlatformRect& desktop, const PlatformRect& borders, std::uint32_t width,
                         std::uint32_t height) {
    const std::int32_t clientWidth = static_cast<std::int32_t>(width);
    const std::int32_t clientHeight = static_cast<std::int32_t>(height);
    // Signed sizes let this go negative when the client is larger than the desktop: 800 - 1024
    // halves to -112. With 8-pixel side borders the frame runs from -120 to 920.
    const std::int32_t left = (desktop.Width() - clientWidth) >> 1;
    const std::int32_t top = (desktop.Height() - clientHeight) >> 1;
    PlatformRect frame{left - borders.left, top - borders.top, left + clientWidth + borders.right,
                       top + clientHeight + borders.bottom};
    // Both edges move by the same amount, so the size is kept: -120 to 920 becomes 0 to 1040. The
    // right edge may still pass the desktop.
    if (frame.left < 0) {
        frame.right -= frame.left;
        frame.left = 0;
    }
    if (frame.top < 0) {
        frame.bottom -= frame.top;
        frame.top = 0;
    }
    return frame;
}

}  // namespace

// Takes the borders off the placed frame again, so the result includes any shift: in the example
// above, the client area runs from 8 to 1032.
PlatformRect r_PlacedClientRect(const PlatformRect& desktop, const PlatformRect& borders, std::uint32_t width,
                                std::uint32_t height) {
    const PlatformRect frame = PlacedFrame(desktop, borders, width, height);
    const std::int32_t left = frame.left + borders.left;
    const std::int32_t top = frame.top + borders.top;
    return {left, top, left + static_cast<std::int32_t>(width), top + static_cast<std::int32_t>(height)};
}

// Takes height before width, the reverse of PlacedFrame. In the full-screen case it only raises
// the window and leaves its frame alone.
void r_PlaceWindow(PlatformWindowHandle window, bool asWindow, std::uint32_t height, std::uint32_t width) {
    IPlatformWindow* const backend = sys_GetWindowBackend();
    if (!backend) return;
    if (!asWindow) {
        backend->SetAlwaysOnTop(window, true);
        return;
    }
    backend->SetWindowFrame(window, PlacedFrame(backend->GetDesktopRect(), backend->GetFrameBorders(window), width,
                                                height));
}

bool r_InitDevice(const RenderInitRecord* record) {
    if (!record || !g_pRenderBridge) return false;
    CRenderConsoleVar::Register();
    // Must run before g_CV_Windowed is read below, or the choice would rest on an old value.
    r_UpdateConsoleVars();
    CD3DDevice& device = r_GetDevice();
    device.SetWindow(record->window);
    const bool windowed = g_CV_Windowed.value != 0;

    const D3DDisplayMode* const mode = device.Exists() ? RestartDevice(*record, windowed) : StartDevice(*record, windowed);
    if (!mode) return false;

    // Taken from the mode found, not from the request, so the engine sees the size and depth
    // really in use after a fallback.
    RenderMode& started = g_pRenderBridge->StartedMode;
    started.ScreenWidth = mode->width;
    started.ScreenHeight = mode->height;
    started.HardwareTnL = mode->hardwareTnL;
    started.BitDepth = r_GetFormatBitsPerPixel(mode->format);
    ShowCursor(false);
    // With null rendering the window is placed as an ordinary one even when full screen was asked
    // for.
    r_PlaceWindow(record->window, windowed || NullRender(), mode->height, mode->width);
    RefreshGammaRamp();
    return true;
}
