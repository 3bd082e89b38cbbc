/*
 * Creates, resets and tears down the renderer's device and tests which formats it supports. Create
 * releases what was held, sets the present parameters, tries to make the device at most twice, and
 * only then sets states, checks formats, makes and clears the screen target and restores the
 * owners' objects. Reset keeps the device and repeats the steps that depend on the mode.
 * ReleaseAll is the shared way back to having no device; the adapter, device record and mode
 * survive it, and the later format checks read them.
 */
#include "render/device/d3d_device.h"

#include "core/os/os_system.h"
#include "core/os/os_time.h"
#include "core/os/sys_system.h"
#include "render/console/render_console_vars.h"
#include "render/device/clear_target.h"
#include "render/device/format_bits.h"
#include "render/targets/render_target.h"
#include "render/world/render_world_data.h"

namespace {

// Stencil can be named whatever the depth format, since ClearTargetRect drops the bit when there
// is none.
constexpr std::uint32_t kClearEverything = gfx::clear::TARGET | gfx::clear::ZBUFFER | gfx::clear::STENCIL;

void Yield() { os_Yield(); }

}  // namespace

DeviceClock r_DefaultDeviceClock() { return DeviceClock{os_GetTimeMS, sys_Sleep, Yield}; }

void r_AdjustNvidiaSettings() {}

CD3DDevice& r_GetDevice() {
    static CD3DDevice device;
    return device;
}

CD3DDevice::CD3DDevice() : owners_(r_DefaultDeviceObjectOwners()), clock_(r_DefaultDeviceClock()) {
    // The target manager must outlive the device, which may still hold the
    // default target at exit.
    CRenderTargetMgr::Get();
}

CD3DDevice::~CD3DDevice() { ReleaseAll(); }

void CD3DDevice::ReleaseAll() {
    // The target and the query were made with the device, so they go before it. The window, owners
    // and clock are kept for the next Create.
    if (defaultTarget_) defaultTarget_->Release();
    defaultTarget_ = nullptr;
    eventQuery_.Reset();
    device_.Reset();
    present_ = gfx::PresentParameters{};
    caps_ = gfx::Caps{};
    inScene_ = false;
    depthBoundsTest_ = false;
    depthTextureFormat_ = gfx::FMT_A8R8G8B8;
}

gfx::Result CD3DDevice::CreateWith(std::uint32_t behaviour) {
    gfx::IShell* const shell = r_GetShell().GetShell();
    if (!shell) return gfx::ERR_INVALIDCALL;
    gfx::IDevice* made = nullptr;
    const gfx::Result result = shell->CreateDevice(adapter_->ordinal, deviceRecord_->type, window_, behaviour, &present_, &made);
    device_ = QVRef<gfx::IDevice>::Adopt(made);
    // Success without a device counts as failure, because Create uses device_ straight after a
    // good result.
    if (gfx::Succeeded(result) && !made) return gfx::ERR_FAIL;
    return result;
}

bool CD3DDevice::Create(const D3DAdapterRecord* adapter, const D3DDeviceRecord* device, const D3DDisplayMode* mode,
                        bool windowed) {
    // Runs before the argument check, so even a call with a null argument ends with the old device
    // gone.
    ReleaseAll();
    if (!adapter || !device || !mode) return false;
    r_AdjustNvidiaSettings();
    // CreateWith reads the ordinal and type from these records. Only the pointers are kept, so the
    // records must outlive their use here.
    adapter_ = adapter;
    deviceRecord_ = device;
    mode_ = *mode;
    SetPresentParams(mode, windowed);

    const bool hardware = (device->caps.devCaps & gfx::caps::DEV_HWTRANSFORMANDLIGHT) != 0;
    // Mixed processing lets drawing switch between hardware and software vertex work. FPU_PRESERVE
    // stops Direct3D from lowering the thread's floating-point precision, which would change the
    // engine's own arithmetic.
    const std::uint32_t behaviour =
        (hardware ? gfx::create::MIXED_VERTEXPROCESSING : gfx::create::SOFTWARE_VERTEXPROCESSING) | gfx::create::FPU_PRESERVE;
    if (gfx::Failed(CreateWith(behaviour))) {
        os_DebugOutput("Warning: Create failed. Attempting to fall back...\n");
        // The second try asks for as many depth bits as the back buffer has per pixel: a 32-bit
        // back buffer asks for a 32-bit depth format.
        present_.autoDepthStencilFormat = ChooseDepthFormat(r_GetFormatBitsPerPixel(present_.backBufferFormat),
                                                            static_cast<std::uint32_t>(g_CV_StencilBitDepth.value));
        if (gfx::Failed(CreateWith(behaviour))) {
            os_DebugOutput("Error: Fall-back failed.\n");
            ReleaseAll();
            return false;
        }
    }
    if (gfx::Failed(device_->GetDeviceCaps(&caps_))) {
        ReleaseAll();
        return false;
    }
    SetDefaultStates();
    CheckFormats();
    CreateScreenTarget();
    ClearTargetRect(device_.Get(), present_.autoDepthStencilFormat, nullptr, kClearEverything, 0);
    // Comes last, so the owners make their objects on a device whose states, formats and screen
    // target are ready.
    RestoreDeviceObjects();
    return true;
}

// Direct3D 9 refuses a reset while default-pool objects are alive, so these must be released
// before the device is reset.
bool CD3DDevice::Reset(const D3DDisplayMode* mode, bool windowed) {
    if (!device_ || !mode) return false;
    mode_ = *mode;
    SetPresentParams(mode, windowed);
    inScene_ = false;
    if (gfx::Failed(device_->Reset(&present_))) {
        // Waits at most 21 times 100 ms, about 2.1 seconds, and stops early once the device no
        // longer reports itself lost.
        for (std::uint32_t i = 0; i < kResetWaitTries; ++i) {
            clock_.sleepMs(kResetWaitMs);
            if (device_->TestCooperativeLevel() != gfx::ERR_DEVICELOST) break;
        }
        if (device_->Reset(&present_) != gfx::OK) {
            present_.autoDepthStencilFormat = ChooseDepthFormat(r_GetFormatBitsPerPixel(present_.backBufferFormat),
                                                                static_cast<std::uint32_t>(g_CV_StencilBitDepth.value));
            if (gfx::Failed(device_->Reset(&present_))) return false;
        }
    }
    // The back buffer format may have changed with the mode, so the answers that depend on it are
    // worked out again.
    CheckFormats();
    CreateScreenTarget();
    return true;
}

void CD3DDevice::Term() {
    // Done while the device still exists; ReleaseAll then drops it, and the lines after clear the
    // fields ReleaseAll leaves alone.
    r_FreeWorldRenderData();
    ReleaseAll();
    adapter_ = nullptr;
    deviceRecord_ = nullptr;
    mode_ = D3DDisplayMode{};
}

bool CD3DDevice::BeginScene() {
    if (inScene_ || !device_) return false;
    // A failed begin leaves the flag false, so the matching EndScene is refused and never reaches
    // the device.
    inScene_ = gfx::Succeeded(device_->BeginScene());
    return inScene_;
}

bool CD3DDevice::EndScene() {
    if (!inScene_ || !device_) return false;
    // Cleared before the device call, so a failing end still lets the next BeginScene through.
    inScene_ = false;
    return gfx::Succeeded(device_->EndScene());
}

void CD3DDevice::Present() {
    if (device_) device_->Present(nullptr, nullptr, 0, nullptr);
}

void CD3DDevice::SetViewport(std::uint32_t left, std::uint32_t right, std::uint32_t top, std::uint32_t bottom, float minZ,
                             float maxZ) {
    if (!device_) return;
    // Takes edges and turns them into a size: left 100 and right 740 give width 640. Right and
    // bottom must not be less than left and top, since the unsigned difference would wrap.
    const gfx::Viewport viewport{left, top, right - left, bottom - top, minZ, maxZ};
    device_->SetViewport(&viewport);
}

void CD3DDevice::GetTextureMemStats(std::uint32_t* available, std::uint32_t* second, std::uint32_t* third) {
    if (available) *available = device_ ? device_->GetAvailableTextureMem() : 0;
    // Only the first figure is measured; the other two are reported as 0.
    if (second) *second = 0;
    if (third) *third = 0;
}

bool CD3DDevice::CheckFormatAgainstBackBuffer(std::uint32_t usage, gfx::ResourceType type, gfx::Format format) {
    gfx::IShell* const shell = r_GetShell().GetShell();
    if (!shell || !adapter_ || !deviceRecord_) return false;
    const gfx::Format backBuffer = present_.backBufferFormat;
    if (gfx::Succeeded(shell->CheckDeviceFormat(adapter_->ordinal, deviceRecord_->type, backBuffer, usage, type, format))) {
        return true;
    }
    // Display formats have no alpha in Direct3D 9, so a back buffer with alpha may be refused as
    // the reference format; the same layout without alpha is tried next.
    return backBuffer == gfx::FMT_A8R8G8B8 &&
           gfx::Succeeded(shell->CheckDeviceFormat(adapter_->ordinal, deviceRecord_->type, gfx::FMT_X8R8G8B8, usage, type,
                                                   format));
}

bool CD3DDevice::SupportsFloatTargets() {
    // Asks for blending as well, so a device that can render to the float format but not blend in
    // it counts as unsupported.
    return CheckFormatAgainstBackBuffer(gfx::usage::RENDERTARGET | gfx::usage::QUERY_POSTPIXELSHADER_BLENDING,
                                        gfx::RTYPE_TEXTURE, gfx::FMT_A16B16G16R16F);
}

bool CD3DDevice::CanAutoGenMipMaps(gfx::Format format, bool renderTarget, bool cube, bool dynamic) {
    gfx::IShell* const shell = r_GetShell().GetShell();
    if (!(caps_.caps2 & gfx::caps::CAPS2_CANAUTOGENMIPMAP) || !shell || !adapter_ || !deviceRecord_) return false;
    std::uint32_t usage = gfx::usage::AUTOGENMIPMAP;
    if (renderTarget) usage |= gfx::usage::RENDERTARGET;
    if (dynamic) usage |= gfx::usage::DYNAMIC;
    // Checked against the display mode's format and not the back buffer's, so mode_ must be set
    // first.
    return gfx::Succeeded(shell->CheckDeviceFormat(adapter_->ordinal, deviceRecord_->type, mode_.format, usage,
                                                   cube ? gfx::RTYPE_CUBETEXTURE : gfx::RTYPE_TEXTURE, format));
}

void CD3DDevice::CheckFormats() {
    depthTextureFormat_ = gfx::FMT_A8R8G8B8;
    // NVDB is not a real surface format: NVIDIA drivers accept it in this query to say that the
    // depth bounds test is available.
    depthBoundsTest_ = CheckFormatAgainstBackBuffer(0, gfx::RTYPE_SURFACE, gfx::FMT_NVDB);
}
