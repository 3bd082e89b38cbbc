/*
 * Reads off a graphics device what video textures need to know: whether it makes dynamic textures,
 * and whether it generates mip levels for managed and for dynamic ones. The answer keeps a null
 * device and all facts false when the capabilities cannot be read.
 */
#include "render/video/video_device.h"

namespace {

bool CanAutoGenMipMaps(gfx::IDevice* device, const gfx::Caps& caps, bool dynamic) {
    if (!(caps.caps2 & gfx::caps::CAPS2_CANAUTOGENMIPMAP)) return false;
    gfx::IShell* shell = nullptr;
    gfx::DeviceCreationParameters creation{};
    gfx::DisplayMode mode{};
    // GetDirect3D comes last in the chain because it hands out a reference: a failure before it
    // leaves nothing to release.
    if (gfx::Failed(device->GetCreationParameters(&creation)) || gfx::Failed(device->GetDisplayMode(0, &mode)) ||
        gfx::Failed(device->GetDirect3D(&shell)) || !shell) {
        return false;
    }
    const std::uint32_t usage = gfx::usage::AUTOGENMIPMAP | (dynamic ? gfx::usage::DYNAMIC : 0);
    const gfx::Result result = shell->CheckDeviceFormat(creation.adapterOrdinal, creation.deviceType, mode.format, usage,
                                                        gfx::RTYPE_TEXTURE, gfx::FMT_A8R8G8B8);
    shell->Release();
    return gfx::Succeeded(result);
}

}  // namespace

VideoDevice video_DescribeDevice(gfx::IDevice* device) {
    VideoDevice facts;
    if (!device) return facts;
    gfx::Caps caps;
    if (gfx::Failed(device->GetDeviceCaps(&caps))) return facts;
    facts.device = device;
    facts.dynamicTextures = (caps.caps2 & kCaps2DynamicTextures) != 0;
    facts.autoGenMipMaps = CanAutoGenMipMaps(device, caps, false);
    facts.autoGenMipMapsDynamic = CanAutoGenMipMaps(device, caps, true);
    return facts;
}
