// The display system as the renderer sees it: the adapters, the one device
// record of each and the display modes it offers. One static shell lives for
// the whole process; Init builds the lists again.
#pragma once

#include <cstdint>
#include <vector>

#include "core/memory/owned.h"
#include "platform/gfx/gfx_device.h"
#include "platform/window/platform_window.h"

struct D3DDisplayMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    gfx::Format format = gfx::FMT_UNKNOWN;
    std::uint8_t hardwareTnL = 0;  // the device record has hardware transform and lighting
};

struct D3DDeviceRecord {
    gfx::DeviceType type = gfx::DEVTYPE_HAL;
    gfx::Caps caps;
    // Into modes: the first 640 x 480 of a 32-bit format, else the last
    // 640 x 480, else 0.
    std::uint32_t defaultMode = 0;
    std::vector<D3DDisplayMode> modes;
};

struct D3DAdapterRecord {
    std::uint32_t ordinal = 0;
    gfx::AdapterIdentifier identifier;
    std::vector<D3DDeviceRecord> devices;
};

// The adapter's name wherever the renderer shows or looks one up: the mode
// list, the table's DeviceName and FindAdapter all use the device-name text.
const char* r_AdapterName(const D3DAdapterRecord& adapter);

class CD3DShell {
public:
    // Term, then a display system from the shell factory for the window;
    // false when none is had, when the desktop mode of adapter 0 cannot be
    // read or when no adapter could be listed.
    bool Init(PlatformWindowHandle window);
    // Lists every adapter; true when at least one was.
    bool Enumerate();
    void Term();

    // Null for a null or empty name; else the first adapter of that name,
    // any case.
    const D3DAdapterRecord* FindAdapter(const char* name) const;
    const D3DAdapterRecord* GetFirstAdapter() const { return adapters_.empty() ? nullptr : &adapters_.front(); }
    static const D3DDeviceRecord* GetFirstDevice(const D3DAdapterRecord* adapter);
    // The first mode of that size (and, windowed, of the desktop's format;
    // with hardware, with hardware vertex processing). Full screen, a bit
    // depth of 16 or 32 takes only the formats of that depth.
    const D3DDisplayMode* FindMode(const D3DDeviceRecord* device, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t bitDepth, bool hardware, bool windowed) const;

    gfx::IShell* GetShell() const { return shell_.Get(); }
    const gfx::DisplayMode& GetDesktopMode() const { return desktop_; }
    const std::vector<D3DAdapterRecord>& GetAdapters() const { return adapters_; }

private:
    bool EnumerateAdapter(std::uint32_t ordinal);

    QVRef<gfx::IShell> shell_;
    gfx::DisplayMode desktop_;
    std::vector<D3DAdapterRecord> adapters_;
};

CD3DShell& r_GetShell();
