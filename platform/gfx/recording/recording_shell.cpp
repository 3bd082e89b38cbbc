/*
 * Answers adapter and device queries from a Script instead of real hardware. DefaultScript builds
 * one ready-made adapter, CreateShell gives a shell working from a script, and the RecShell
 * queries check their arguments, look the answer up and log one line with the arguments and the
 * result, failures included. CreateDevice also consults FailThisTry, whose counters let a script
 * or FailNextTries make chosen attempts fail. The free functions reach the recording classes by
 * casting the interface pointer, so they need objects that came from this backend.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gfx/gfx_formats.h"
#include "platform/gfx/recording/recording_objects.h"

namespace gfx::recording {

// Formats through a fixed buffer: vsnprintf terminates it, and text beyond 511 characters is cut
// off. The returned string is a copy, made before the buffer goes away.
std::string Printf(const char* format, ...) {
    char buffer[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    return buffer;
}

Script DefaultScript() {
    Script script;
    Adapter adapter;
    std::snprintf(adapter.identifier.driver, sizeof(adapter.identifier.driver), "recording");
    std::snprintf(adapter.identifier.description, sizeof(adapter.identifier.description), "Recording adapter");
    std::snprintf(adapter.identifier.deviceName, sizeof(adapter.identifier.deviceName), "\\\\.\\DISPLAY1");
    adapter.identifier.vendorId = 0x1234;
    adapter.identifier.deviceId = 0x5678;
    adapter.identifier.deviceIdentifier.data1 = 0x0A0B0C0D;
    adapter.desktop = {1280, 1024, 60, FMT_X8R8G8B8};
    // Four sizes at two refresh rates give eight modes, with the sizes outermost. EnumAdapterModes
    // walks this order, so index 3 is 800x600 at 75 Hz.
    for (const auto& size : {std::pair{640u, 480u}, {800u, 600u}, {1024u, 768u}, {1280u, 1024u}}) {
        for (const std::uint32_t refresh : {60u, 75u}) adapter.modes.push_back({size.first, size.second, refresh, FMT_X8R8G8B8});
    }
    // A reference into the local adapter: the caps must be complete before push_back below copies
    // the adapter into the script.
    Caps& caps = adapter.caps;
    caps.devCaps = caps::DEV_HWTRANSFORMANDLIGHT;
    caps.caps2 = caps::CAPS2_CANAUTOGENMIPMAP;
    caps.textureCaps = caps::PTEXTURE_MIPCUBEMAP;
    caps.rasterCaps = caps::PRASTER_SCISSORTEST;
    caps.stretchRectFilterCaps =
        caps::PTFILTER_MINFPOINT | caps::PTFILTER_MINFLINEAR | caps::PTFILTER_MAGFPOINT | caps::PTFILTER_MAGFLINEAR;
    caps.maxTextureWidth = caps.maxTextureHeight = 4096;
    caps.maxVolumeExtent = 512;
    caps.maxAnisotropy = 16;
    caps.maxUserClipPlanes = 6;
    caps.maxStreams = 16;
    caps.maxPrimitiveCount = 0xFFFFF;
    caps.maxVertexIndex = 0xFFFFFF;
    caps.vertexShaderVersion = VertexShaderVersion(3, 0);
    caps.pixelShaderVersion = PixelShaderVersion(3, 0);
    caps.maxVertexShaderConst = 256;
    caps.numSimultaneousRTs = 1;
    script.adapters.push_back(adapter);
    script.maxMultisample = 4;
    return script;
}

IShell* CreateShell(const Script& script) { return MakeHeld<RecShell>(script); }

// Goes through the shell's own CreateDevice, so the call is logged and counts as a try that can be
// made to fail. A null shell or a failed creation gives null.
IDevice* CreateSmallDevice(IShell* shell) {
    if (!shell) return nullptr;
    PresentParameters parameters;
    parameters.backBufferWidth = 64;
    parameters.backBufferHeight = 64;
    parameters.backBufferFormat = FMT_A8R8G8B8;
    parameters.windowed = true;
    IDevice* device = nullptr;
    if (Failed(shell->CreateDevice(0, DEVTYPE_HAL, 0, create::HARDWARE_VERTEXPROCESSING, &parameters, &device))) {
        return nullptr;
    }
    return device;
}

// The casts here and below are unchecked: the shell must be a non-null RecShell.
const std::vector<std::string>& CallLog(IShell* shell) { return static_cast<RecShell*>(shell)->LogLines(); }
void ClearCallLog(IShell* shell) { static_cast<RecShell*>(shell)->LogLines().clear(); }
void FailNextTries(IShell* shell, const std::string& name, std::uint32_t count) {
    static_cast<RecShell*>(shell)->FailNextTries(name, count);
}
void LoseDevice(IDevice* device, std::uint32_t lostPolls) { static_cast<RecDevice*>(device)->Lose(lostPolls); }
std::vector<std::string> LiveObjects(IDevice* device) { return static_cast<RecDevice*>(device)->Live(); }
const std::vector<std::string>& ReleaseReport(IShell* shell) { return static_cast<RecShell*>(shell)->Report(); }

// Tries are numbered from 1 for each name, and the count goes up whether or not the try fails.
// With 2 listed for a name, the first call returns false and the second true. On false *result is
// left as it was, so callers set their success value beforehand.
bool RecShell::FailThisTry(const std::string& name, Result* result) {
    const std::uint32_t attempt = ++tries_[name];
    const auto found = script_.failingTries.find(name);
    if (found == script_.failingTries.end()) return false;
    if (std::find(found->second.begin(), found->second.end(), attempt) == found->second.end()) return false;
    // A name without a scripted result of its own fails as out of video memory.
    const auto scripted = script_.failureResults.find(name);
    *result = scripted != script_.failureResults.end() ? scripted->second : ERR_OUTOFVIDEOMEMORY;
    return true;
}

// Turns a relative count into absolute try numbers: after 3 tries, a count of 2 lists tries 4 and
// 5. The numbers are added to those already listed, and a second call before the next try lists
// the same ones again instead of reaching further.
void RecShell::FailNextTries(const std::string& name, std::uint32_t count) {
    const std::uint32_t made = tries_[name];
    std::vector<std::uint32_t>& failing = script_.failingTries[name];
    for (std::uint32_t i = 1; i <= count; ++i) failing.push_back(made + i);
}

// Only forgets the pointer and deletes nothing. A device that is not listed changes nothing.
void RecShell::DeviceGone(RecDevice* device) {
    devices_.erase(std::remove(devices_.begin(), devices_.end(), device), devices_.end());
}

Result RecShell::GetAdapterIdentifier(std::uint32_t adapter, std::uint32_t flags, AdapterIdentifier* identifier) {
    Result result = OK;
    if (adapter >= script_.adapters.size() || !identifier) {
        result = ERR_INVALIDCALL;
    } else {
        *identifier = script_.adapters[adapter].identifier;
    }
    Log(Printf("GetAdapterIdentifier(%u, %u) = %d", adapter, flags, result));
    return result;
}

std::uint32_t RecShell::GetAdapterModeCount(std::uint32_t adapter, Format format) {
    std::uint32_t count = 0;
    if (adapter < script_.adapters.size()) {
        for (const DisplayMode& mode : script_.adapters[adapter].modes) count += mode.format == format;
    }
    Log(Printf("GetAdapterModeCount(%u, %u) = %u", adapter, format, count));
    return count;
}

// index counts only modes of the asked format, so valid values run from 0 to GetAdapterModeCount
// minus 1. In a list of formats A, B, A, index 1 for A picks the third entry; an index past the
// last match stays ERR_INVALIDCALL.
Result RecShell::EnumAdapterModes(std::uint32_t adapter, Format format, std::uint32_t index, DisplayMode* out) {
    Result result = ERR_INVALIDCALL;
    if (adapter < script_.adapters.size() && out) {
        std::uint32_t seen = 0;
        for (const DisplayMode& mode : script_.adapters[adapter].modes) {
            if (mode.format != format) continue;
            if (seen++ == index) {
                *out = mode;
                result = OK;
                break;
            }
        }
    }
    Log(Printf("EnumAdapterModes(%u, %u, %u) = %d", adapter, format, index, result));
    return result;
}

Result RecShell::GetAdapterDisplayMode(std::uint32_t adapter, DisplayMode* mode) {
    Result result = OK;
    if (adapter >= script_.adapters.size() || !mode) {
        result = ERR_INVALIDCALL;
    } else {
        *mode = script_.adapters[adapter].desktop;
    }
    Log(Printf("GetAdapterDisplayMode(%u) = %d", adapter, result));
    return result;
}

Result RecShell::GetDeviceCaps(std::uint32_t adapter, DeviceType type, Caps* caps) {
    Result result = OK;
    if (adapter >= script_.adapters.size() || !caps || type != DEVTYPE_HAL) {
        result = ERR_INVALIDCALL;
    } else {
        *caps = script_.adapters[adapter].caps;
        // The ordinal is the index asked for, whatever the script's caps hold; CreateDevice does
        // the same for its copy.
        caps->adapterOrdinal = adapter;
    }
    Log(Printf("GetDeviceCaps(%u, %u) = %d", adapter, type, result));
    return result;
}

// The display format alone decides between OK and ERR_NOTAVAILABLE; the back buffer format and the
// windowed flag are only logged.
Result RecShell::CheckDeviceType(std::uint32_t adapter, DeviceType type, Format displayFormat,
                                 Format backBufferFormat, bool windowed) {
    const auto& refused = script_.unsupportedDisplayFormats;
    Result result = OK;
    if (adapter >= script_.adapters.size() || type != DEVTYPE_HAL) {
        result = ERR_INVALIDCALL;
    } else if (std::find(refused.begin(), refused.end(), displayFormat) != refused.end()) {
        result = ERR_NOTAVAILABLE;
    }
    Log(Printf("CheckDeviceType(%u, %u, %u, %u, %d) = %d", adapter, type, displayFormat, backBufferFormat,
               windowed ? 1 : 0, result));
    return result;
}

// Refuses formats the script lists, and any non-depth format asked for with depth-stencil usage.
// adapterFormat and resourceType are only logged.
Result RecShell::CheckDeviceFormat(std::uint32_t adapter, DeviceType type, Format adapterFormat, std::uint32_t usage,
                                   ResourceType resourceType, Format checkFormat) {
    const auto& refused = script_.unsupportedFormats;
    Result result = OK;
    if (adapter >= script_.adapters.size() || type != DEVTYPE_HAL) {
        result = ERR_INVALIDCALL;
    } else if (std::find(refused.begin(), refused.end(), checkFormat) != refused.end()) {
        result = ERR_NOTAVAILABLE;
    } else if ((usage & usage::DEPTHSTENCIL) && !IsDepthFormat(checkFormat)) {
        result = ERR_NOTAVAILABLE;
    }
    Log(Printf("CheckDeviceFormat(%u, %u, %u, 0x%x, %u, %u) = %d", adapter, type, adapterFormat, usage, resourceType,
               checkFormat, result));
    return result;
}

// Sample types 0 and 1 pass whatever the script's limit. With a limit of 4, type 4 passes and type
// 5 is not available.
Result RecShell::CheckDeviceMultiSampleType(std::uint32_t adapter, DeviceType type, Format surfaceFormat,
                                            bool windowed, MultisampleType multiSample, std::uint32_t* qualityLevels) {
    Result result = OK;
    if (adapter >= script_.adapters.size() || type != DEVTYPE_HAL) {
        result = ERR_INVALIDCALL;
    } else if (multiSample >= 2 && multiSample > script_.maxMultisample) {
        result = ERR_NOTAVAILABLE;
    }
    // Written on failure too, so the caller reads 0 levels instead of a leftover value.
    if (qualityLevels) *qualityLevels = result == OK ? 1 : 0;
    Log(Printf("CheckDeviceMultiSampleType(%u, %u, %u, %d, %u) = %d", adapter, type, surfaceFormat, windowed ? 1 : 0,
               multiSample, result));
    return result;
}

Result RecShell::CreateDevice(std::uint32_t adapter, DeviceType type, std::uintptr_t focusWindow,
                              std::uint32_t behaviorFlags, PresentParameters* parameters, IDevice** device) {
    Result result = OK;
    // Cleared before the checks, so a failed call leaves the caller with null.
    if (device) *device = nullptr;
    // FailThisTry sits behind these checks, so a call with bad arguments does not use up a try.
    if (adapter >= script_.adapters.size() || type != DEVTYPE_HAL || !parameters || !device ||
        parameters->backBufferWidth == 0 || parameters->backBufferHeight == 0) {
        result = ERR_INVALIDCALL;
    } else if (!FailThisTry("CreateDevice", &result)) {
        const DeviceCreationParameters creation{adapter, type, focusWindow, behaviorFlags};
        Caps caps = script_.adapters[adapter].caps;
        caps.adapterOrdinal = adapter;
        RecDevice* const made = MakeHeld<RecDevice>(this, static_cast<std::uint32_t>(devices_.size() + 1), *parameters,
                                                    creation, caps);
        devices_.push_back(made);
        *device = made;
    }
    Log(Printf("CreateDevice(%u, %u, 0x%x, %ux%u) = %d", adapter, type, behaviorFlags,
               parameters ? parameters->backBufferWidth : 0, parameters ? parameters->backBufferHeight : 0, result));
    return result;
}

Result RecShell::GetAdapterMemoryText(std::uint32_t adapter, char* text, std::uint32_t size) {
    Result result = OK;
    if (adapter >= script_.adapters.size() || !text || size == 0) {
        result = ERR_INVALIDCALL;
    } else if (script_.videoMemoryText.empty()) {
        result = ERR_NOTAVAILABLE;
    } else {
        // Cuts the text to size - 1 characters and terminates it; the "%s" keeps percent signs in
        // the text literal.
        std::snprintf(text, size, "%s", script_.videoMemoryText.c_str());
    }
    Log(Printf("GetAdapterMemoryText(%u) = %d", adapter, result));
    return result;
}

}  // namespace gfx::recording
