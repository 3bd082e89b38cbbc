// What the video textures need of the current device. The renderer fills it
// from its device object at each start; tests read it off a device directly.
#pragma once

#include "platform/gfx/gfx_device.h"

struct VideoDevice {
    gfx::IDevice* device = nullptr;
    // The device makes dynamic textures.
    bool dynamicTextures = false;
    // The device generates mip levels of A8R8G8B8 textures, managed and
    // dynamic.
    bool autoGenMipMaps = false;
    bool autoGenMipMapsDynamic = false;
};

// The capability bit of dynamic textures.
inline constexpr std::uint32_t kCaps2DynamicTextures = 0x20000000;

// From the device's capabilities and its format checks; all false for null.
VideoDevice video_DescribeDevice(gfx::IDevice* device);
