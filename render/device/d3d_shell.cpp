/*
 * Builds and searches the list of display adapters, each with its HAL device record and the modes
 * that device accepts. Init creates the shell, reads the desktop mode and runs Enumerate, which
 * calls EnumerateAdapter once per ordinal; the Find and GetFirst methods then only read the stored
 * lists. The records they return live inside adapters_, so a pointer from them goes stale as soon
 * as Init, Enumerate or Term runs.
 */
#include "render/device/d3d_shell.h"

#include <algorithm>

#include "core/base/strings.h"
#include "render/device/shell_factory.h"

namespace {

// Smaller modes are dropped during listing, and this exact size is what DefaultModeIndex looks
// for.
constexpr std::uint32_t kMinModeWidth = 640;
constexpr std::uint32_t kMinModeHeight = 480;

bool IsThirtyTwoBit(gfx::Format format) { return format == gfx::FMT_A8R8G8B8 || format == gfx::FMT_X8R8G8B8; }
bool IsSixteenBit(gfx::Format format) { return format == gfx::FMT_R5G6B5 || format == gfx::FMT_X1R5G5B5; }

void AddOnce(std::vector<gfx::Format>& formats, gfx::Format format) {
    if (std::find(formats.begin(), formats.end(), format) == formats.end()) formats.push_back(format);
}

// With 640 x 480 at index 0 in a 16-bit format and at index 5 in a 32-bit one, the result is 5. An
// empty list also gives 0, so a caller must check for modes before using the index.
std::uint32_t DefaultModeIndex(const std::vector<D3DDisplayMode>& modes) {
    std::uint32_t last = 0;
    bool anySmallest = false;
    for (std::uint32_t i = 0; i < modes.size(); ++i) {
        if (modes[i].width != kMinModeWidth || modes[i].height != kMinModeHeight) continue;
        if (IsThirtyTwoBit(modes[i].format)) return i;
        last = i;
        anySmallest = true;
    }
    return anySmallest ? last : 0;
}

}  // namespace

const char* r_AdapterName(const D3DAdapterRecord& adapter) { return adapter.identifier.deviceName; }

CD3DShell& r_GetShell() {
    static CD3DShell shell;
    return shell;
}

bool CD3DShell::Init(PlatformWindowHandle window) {
    Term();
    shell_ = QVRef<gfx::IShell>::Adopt(r_CreateGfxShell(window));
    if (!shell_) return false;
    // FindMode compares windowed modes with desktop_, so a shell that cannot report it is given up
    // along with its lists.
    if (gfx::Failed(shell_->GetAdapterDisplayMode(0, &desktop_)) || !Enumerate()) {
        Term();
        return false;
    }
    return true;
}

bool CD3DShell::Enumerate() {
    adapters_.clear();
    if (!shell_) return false;
    const std::uint32_t count = shell_->GetAdapterCount();
    // A failing adapter is skipped, so a position in adapters_ need not equal the ordinal: if
    // ordinal 0 fails, adapters_[0] holds ordinal 1. Device calls must use the stored ordinal.
    for (std::uint32_t ordinal = 0; ordinal < count; ++ordinal) EnumerateAdapter(ordinal);
    return !adapters_.empty();
}

bool CD3DShell::EnumerateAdapter(std::uint32_t ordinal) {
    D3DAdapterRecord adapter;
    adapter.ordinal = ordinal;
    if (gfx::Failed(shell_->GetAdapterIdentifier(ordinal, 0, &adapter.identifier))) return false;
    // The name is later compared as a C string, so a terminator is forced in case the text fills
    // the buffer.
    adapter.identifier.deviceName[sizeof(adapter.identifier.deviceName) - 1] = 0;

    // Only the 32-bit display format is listed; refresh rates fold into one mode.
    std::vector<D3DDisplayMode> modes;
    std::vector<gfx::Format> formats;
    gfx::DisplayMode current;
    if (gfx::Succeeded(shell_->GetAdapterDisplayMode(ordinal, &current))) formats.push_back(current.format);
    const std::uint32_t modeCount = shell_->GetAdapterModeCount(ordinal, gfx::FMT_X8R8G8B8);
    for (std::uint32_t i = 0; i < modeCount; ++i) {
        gfx::DisplayMode mode;
        if (gfx::Failed(shell_->EnumAdapterModes(ordinal, gfx::FMT_X8R8G8B8, i, &mode))) continue;
        if (mode.width < kMinModeWidth || mode.height < kMinModeHeight) continue;
        // The same size at 60 and 75 Hz arrives as two entries; the first one is kept.
        const bool seen = std::any_of(modes.begin(), modes.end(), [&](const D3DDisplayMode& taken) {
            return taken.width == mode.width && taken.height == mode.height && taken.format == mode.format;
        });
        if (seen) continue;
        modes.push_back({mode.width, mode.height, mode.format, 0});
        AddOnce(formats, mode.format);
    }
    std::sort(modes.begin(), modes.end(), [](const D3DDisplayMode& a, const D3DDisplayMode& b) {
        if (a.format != b.format) return a.format < b.format;
        if (a.width != b.width) return a.width < b.width;
        return a.height < b.height;
    });

    D3DDeviceRecord device;
    device.type = gfx::DEVTYPE_HAL;
    // When the caps cannot be read the adapter is still listed, but without a device, which is why
    // GetFirstDevice tests for an empty list.
    if (gfx::Succeeded(shell_->GetDeviceCaps(ordinal, device.type, &device.caps))) {
        std::vector<gfx::Format> usable;
        for (const gfx::Format format : formats) {
            // The format serves as both display and back-buffer format, and the false asks about
            // full screen.
            if (gfx::Succeeded(shell_->CheckDeviceType(ordinal, device.type, format, format, false))) usable.push_back(format);
        }
        const std::uint8_t hardware = (device.caps.devCaps & gfx::caps::DEV_HWTRANSFORMANDLIGHT) ? 1 : 0;
        for (D3DDisplayMode mode : modes) {
            if (std::find(usable.begin(), usable.end(), mode.format) == usable.end()) continue;
            mode.hardwareTnL = hardware;
            device.modes.push_back(mode);
        }
        // The index is taken after the filtering, because it must count in device.modes and not in
        // the longer local list.
        device.defaultMode = DefaultModeIndex(device.modes);
        adapter.devices.push_back(std::move(device));
    }
    adapters_.push_back(std::move(adapter));
    return true;
}

void CD3DShell::Term() {
    shell_.Reset();
    adapters_.clear();
    desktop_ = gfx::DisplayMode{};
}

const D3DAdapterRecord* CD3DShell::FindAdapter(const char* name) const {
    if (!name || !*name) return nullptr;
    for (const D3DAdapterRecord& adapter : adapters_) {
        if (SafeStrEqualNoCase(r_AdapterName(adapter), name)) return &adapter;
    }
    return nullptr;
}

const D3DDeviceRecord* CD3DShell::GetFirstDevice(const D3DAdapterRecord* adapter) {
    return adapter && !adapter->devices.empty() ? &adapter->devices.front() : nullptr;
}

const D3DDisplayMode* CD3DShell::FindMode(const D3DDeviceRecord* device, std::uint32_t width, std::uint32_t height,
                                          std::uint32_t bitDepth, bool hardware, bool windowed) const {
    if (!device) return nullptr;
    for (const D3DDisplayMode& mode : device->modes) {
        if (mode.width != width || mode.height != height) continue;
        if (windowed && mode.format != desktop_.format) continue;
        if (hardware && !mode.hardwareTnL) continue;
        // Windowed, the desktop's format has already decided, so the bit depth is ignored: asking
        // for 16 bits on a 32-bit desktop still finds the mode.
        if (windowed) return &mode;
        if (bitDepth == 16 && !IsSixteenBit(mode.format)) continue;
        if (bitDepth == 32 && !IsThirtyTwoBit(mode.format)) continue;
        return &mode;
    }
    return nullptr;
}
