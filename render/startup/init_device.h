// The renderer's start-up: choosing the display mode and placing the window.
#pragma once

#include <cstdint>

#include "platform/window/platform_window.h"
#include "render/device/d3d_shell.h"
#include "render/render_bridge.h"

// The requested mode in the device record, else the record's default mode;
// null when neither exists.
const D3DDisplayMode* r_FindDisplayMode(const RenderInitRecord& record, bool windowed, const D3DDeviceRecord* device);
// As a window: the client area centred on the desktop (its frame moved so
// that no edge is off the top or left); else made topmost where it is.
void r_PlaceWindow(PlatformWindowHandle window, bool asWindow, std::uint32_t height, std::uint32_t width);
// Where r_PlaceWindow puts a client area of that size, in desktop
// coordinates.
PlatformRect r_PlacedClientRect(const PlatformRect& desktop, const PlatformRect& borders, std::uint32_t width,
                                std::uint32_t height);
