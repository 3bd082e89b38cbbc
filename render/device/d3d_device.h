// The renderer's device: the device object with its present parameters and
// capabilities, the default target that wraps the screen, the in-scene
// state, the lost-device handling of every owner of default-pool objects and
// the frame-buffering prevention after each present. One static device lives
// for the whole process.
#pragma once

#include <cstdint>

#include "core/memory/owned.h"
#include "platform/gfx/gfx_device.h"
#include "platform/window/platform_window.h"
#include "render/device/d3d_shell.h"

class CRenderTarget;

// One owner of default-pool objects: what it does when the device is lost or
// reset, and when the objects may be made again (false when some could not).
struct DeviceObjectOwner {
    const char* name;
    void (*release)();
    bool (*restore)();
};

struct DeviceObjectOwners {
    DeviceObjectOwner effects;
    DeviceObjectOwner screenSurfaces;  // the render targets' screen surfaces
    DeviceObjectOwner surfaceList;     // the default-pool surfaces
    DeviceObjectOwner customRenderBuffers;
    DeviceObjectOwner videoTextures;
};

// The renderer's own owners.
DeviceObjectOwners r_DefaultDeviceObjectOwners();

// Time as the device waits on it: the engine's clock, its sleep and a yield.
struct DeviceClock {
    std::uint32_t (*nowMs)();
    void (*sleepMs)(std::uint32_t ms);
    void (*yield)();
};
DeviceClock r_DefaultDeviceClock();

inline constexpr std::uint32_t kResetWaitTries = 21;
inline constexpr std::uint32_t kResetWaitMs = 100;
inline constexpr std::uint32_t kGpuWaitLimitMs = 1000;

class CD3DDevice {
public:
    CD3DDevice();
    ~CD3DDevice();
    CD3DDevice(const CD3DDevice&) = delete;
    CD3DDevice& operator=(const CD3DDevice&) = delete;

    // A new device on the adapter for the mode; false, with everything
    // released, when it cannot be made even with the deeper depth format.
    bool Create(const D3DAdapterRecord* adapter, const D3DDeviceRecord* device, const D3DDisplayMode* mode,
                bool windowed);
    // The device in a new mode, waiting out a lost device.
    bool Reset(const D3DDisplayMode* mode, bool windowed);
    void Term();

    bool BeginScene();
    bool EndScene();
    bool IsInScene() const { return inScene_; }
    void Present();
    // Keeps the CPU at most one frame ahead of the GPU, waiting at most a second.
    void WaitForGPU();
    void SetViewport(std::uint32_t left, std::uint32_t right, std::uint32_t top, std::uint32_t bottom, float minZ,
                     float maxZ);
    void GetTextureMemStats(std::uint32_t* available, std::uint32_t* second, std::uint32_t* third);
    bool SupportsFloatTargets();
    bool CanAutoGenMipMaps(gfx::Format format, bool renderTarget, bool cube, bool dynamic);

    // The depth format for the bits asked, by the fixed fall-back chain;
    // FMT_UNKNOWN when the chain ends or the bits are not ones it knows.
    gfx::Format ChooseDepthFormat(std::uint32_t depthBits, std::uint32_t stencilBits);
    // The largest sample count from the requested one (at most 16) down to
    // 2 that the display format supports full screen; none below 2.
    gfx::MultisampleType ChooseMultiSample(std::int32_t requested);

    // Every owner's default-pool objects go, and the event query.
    bool ReleaseDeviceObjects();
    // Every owner's objects are made again; false (with a line for each
    // owner) when some could not be.
    bool RestoreDeviceObjects();
    void SetDefaultStates();
    void CheckFormats();
    bool CreateScreenTarget();

    gfx::IDevice* GetDevice() const { return device_.Get(); }
    bool Exists() const { return static_cast<bool>(device_); }
    void SetWindow(PlatformWindowHandle window) { window_ = window; }
    PlatformWindowHandle GetWindow() const { return window_; }
    const D3DAdapterRecord* GetAdapterRecord() const { return adapter_; }
    const D3DDeviceRecord* GetDeviceRecord() const { return deviceRecord_; }
    const D3DDisplayMode& GetMode() const { return mode_; }
    const gfx::Caps& GetCaps() const { return caps_; }
    const gfx::PresentParameters& GetPresentParameters() const { return present_; }
    CRenderTarget* GetDefaultTarget() const { return defaultTarget_; }
    gfx::Format GetDepthTextureFormat() const { return depthTextureFormat_; }
    bool HasDepthBoundsTest() const { return depthBoundsTest_; }
    bool IsPreventionUnavailable() const { return preventionUnavailable_; }

    // Tests: other owners of device objects, another clock.
    void SetObjectOwners(const DeviceObjectOwners& owners) { owners_ = owners; }
    void SetClock(const DeviceClock& clock) { clock_ = clock; }

private:
    void SetPresentParams(const D3DDisplayMode* mode, bool windowed);
    gfx::Result CreateWith(std::uint32_t behaviour);
    void ReleaseAll();
    void ReleaseOwnersObjects();
    bool CheckFormatAgainstBackBuffer(std::uint32_t usage, gfx::ResourceType type, gfx::Format format);

    QVRef<gfx::IDevice> device_;
    gfx::Caps caps_;
    const D3DAdapterRecord* adapter_ = nullptr;
    const D3DDeviceRecord* deviceRecord_ = nullptr;
    D3DDisplayMode mode_;
    CRenderTarget* defaultTarget_ = nullptr;
    gfx::Format depthTextureFormat_ = gfx::FMT_A8R8G8B8;
    bool inScene_ = false;
    bool depthBoundsTest_ = false;
    PlatformWindowHandle window_ = 0;
    QVRef<gfx::IQuery> eventQuery_;
    gfx::PresentParameters present_;
    bool preventionUnavailable_ = false;
    DeviceObjectOwners owners_;
    DeviceClock clock_;
};

CD3DDevice& r_GetDevice();
// Before every device creation: the vendor control-panel tuning, which needs
// a library that does not exist here.
void r_AdjustNvidiaSettings();
