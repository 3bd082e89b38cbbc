/*
 * Gathers shader versions and video memory for the performance statistics. r_GetDeviceCaps reads
 * both through the renderer's shell and device; the memory size arrives as text, which
 * r_GetVideoMemory fetches and r_ParseVideoMemoryText turns into bytes.
 */
#include "render/device/device_caps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "qv_performance_stats.h"
#include "render/device/d3d_device.h"

// 0x0104 gives 1.4. A minor of 10 or more stops at 0.999, so it cannot spill into the next major
// version.
float r_ShaderVersion(std::uint32_t versionWord) {
    const std::uint32_t major = (versionWord >> 8) & 0xFF;
    const std::uint32_t minor = versionWord & 0xFF;
    return static_cast<float>(major) + std::min(static_cast<float>(minor) * 0.1f, 0.999f);
}

std::uint64_t r_ParseVideoMemoryText(const char* text) {
    if (!text) return 0;
    float amount = 0;
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // amounts.
    if (std::sscanf(text, "%f", &amount) != 1 || !(amount > 0)) return 0;
    double multiplier = 1 << 20;
    if (std::strstr(text, "KB")) {
        multiplier = 1024;
    } else if (std::strstr(text, "GB")) {
        multiplier = 1 << 30;
    }
    // Far beyond any real memory; keeps the conversion defined.
    const double bytes = std::min(static_cast<double>(amount) * multiplier, 1e18);
    return static_cast<std::uint64_t>(bytes);
}

std::uint64_t r_GetVideoMemory(gfx::IDevice* device, gfx::IShell* shell) {
    if (!device || !shell) return 0;
    gfx::DeviceCreationParameters creation;
    if (gfx::Failed(device->GetCreationParameters(&creation))) return 0;
    char text[256] = {};
    if (gfx::Failed(shell->GetAdapterMemoryText(creation.adapterOrdinal, text, sizeof(text)))) return 0;
    text[sizeof(text) - 1] = 0;
    return r_ParseVideoMemoryText(text);
}

bool r_GetDeviceCaps(PerformanceStats* stats) {
    gfx::IShell* const shell = r_GetShell().GetShell();
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    if (!stats || !shell || !device) return false;
    gfx::Caps caps;
    // A failure here leaves the version fields as they were; the memory is still filled in and the
    // result is still true.
    if (gfx::Succeeded(shell->GetDeviceCaps(0, gfx::DEVTYPE_HAL, &caps))) {
        stats->pixelShaderVersion = r_ShaderVersion(caps.pixelShaderVersion);
        stats->vertexShaderVersion = r_ShaderVersion(caps.vertexShaderVersion);
    }
    stats->videoMemoryMB = static_cast<std::uint32_t>(std::min<std::uint64_t>(r_GetVideoMemory(device, shell) >> 20, 0xFFFFFFFFu));
    return true;
}
