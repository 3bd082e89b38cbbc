// The device objects of every owner across a lost device or a reset, and the
// default target that wraps the screen.
#include <string>

#include "core/errors/error_report.h"
#include "render/console/render_console_vars.h"
#include "render/device/d3d_device.h"
#include "render/startup/render_steps.h"
#include "render/targets/render_target.h"

namespace {

void ReleaseScreenSurfaces() { CRenderTargetMgr::Get().LostDevice(); }
bool RestoreScreenSurfaces() {
    // The default target gets its screen surfaces again when the next frame starts.
    CRenderTargetMgr::Get().ResetDevice();
    return true;
}

void Release(const DeviceObjectOwner& owner) {
    r_TraceStep((std::string("release ") + owner.name).c_str());
    if (owner.release) owner.release();
}

bool Restore(const DeviceObjectOwner& owner) {
    r_TraceStep((std::string("restore ") + owner.name).c_str());
    if (!owner.restore || owner.restore()) return true;
    sys_DebugPrint("Error: Unable to restore the device objects of the %s.\n", owner.name);
    return false;
}

// The device holds a reference of its own on what is bound to it: a target
// drawn into, its depth surface, a texture sampled, a buffer drawn from.
// Those would outlive their owners' release and the device could not be
// reset, so the bindings go with the objects. Reset binds the automatic
// depth surface again.
void UnbindDeviceObjects(gfx::IDevice* device, std::uint32_t streams) {
    if (!device) return;
    gfx::ISurface* back = nullptr;
    gfx::ISurface* bound = nullptr;
    if (gfx::Succeeded(device->GetBackBuffer(0, 0, gfx::BACKBUFFER_TYPE_MONO, &back)) && back &&
        gfx::Succeeded(device->GetRenderTarget(0, &bound)) && bound != back) {
        device->SetRenderTarget(0, back);
    }
    if (bound) bound->Release();
    if (back) back->Release();
    gfx::ISurface* depth = nullptr;
    if (gfx::Succeeded(device->GetDepthStencilSurface(&depth)) && depth) {
        depth->Release();
        device->SetDepthStencilSurface(nullptr);
    }
    for (std::uint32_t sampler = 0; sampler < gfx::kSamplerCount; ++sampler) {
        gfx::IBaseTexture* texture = nullptr;
        if (gfx::Failed(device->GetTexture(sampler, &texture)) || !texture) continue;
        texture->Release();
        device->SetTexture(sampler, nullptr);
    }
    for (std::uint32_t stream = 0; stream < streams; ++stream) {
        gfx::IVertexBuffer* buffer = nullptr;
        std::uint32_t offset = 0, stride = 0;
        if (gfx::Failed(device->GetStreamSource(stream, &buffer, &offset, &stride)) || !buffer) continue;
        buffer->Release();
        device->SetStreamSource(stream, nullptr, 0, 0);
    }
    gfx::IIndexBuffer* indices = nullptr;
    if (gfx::Succeeded(device->GetIndices(&indices)) && indices) {
        indices->Release();
        device->SetIndices(nullptr);
    }
}

// The screen target's flag sets, best first; the first needs shadow blur.
constexpr std::uint32_t kScreenTargetFlags[] = {0x378, 0x178, 0x58, 0x48, 0x40};
constexpr std::uint32_t kBlurFlags = target::DEPTH_TEXTURE | target::SHADOW_BLUR;

}  // namespace

DeviceObjectOwners r_DefaultDeviceObjectOwners() {
    return DeviceObjectOwners{
        {"effects", r_ReleaseEffectObjects, r_RestoreEffectObjects},
        {"render targets", ReleaseScreenSurfaces, RestoreScreenSurfaces},
        {"default-pool surfaces", r_ReleaseSurfaceList, r_RestoreSurfaceList},
        {"custom-render buffers", r_ReleaseCustomRenderBuffers, r_RestoreCustomRenderBuffers},
        {"video textures", r_ReleaseVideoTextureObjects, r_RestoreVideoTextureObjects},
    };
}

bool CD3DDevice::ReleaseDeviceObjects() {
    UnbindDeviceObjects(device_.Get(), caps_.maxStreams);
    Release(owners_.effects);
    Release(owners_.screenSurfaces);
    Release(owners_.surfaceList);
    Release(owners_.videoTextures);
    Release(owners_.customRenderBuffers);
    eventQuery_.Reset();
    return true;
}

void CD3DDevice::ReleaseOwnersObjects() {
    Release(owners_.surfaceList);
    Release(owners_.screenSurfaces);
    Release(owners_.effects);
    Release(owners_.customRenderBuffers);
    Release(owners_.videoTextures);
}

bool CD3DDevice::RestoreDeviceObjects() {
    if (device_) device_->EvictManagedResources();
    ReleaseOwnersObjects();
    // Every owner gets its turn, whatever the ones before it managed.
    bool restored = Restore(owners_.surfaceList);
    restored = Restore(owners_.screenSurfaces) && restored;
    restored = Restore(owners_.effects) && restored;
    restored = Restore(owners_.customRenderBuffers) && restored;
    restored = Restore(owners_.videoTextures) && restored;
    return restored;
}

bool CD3DDevice::CreateScreenTarget() {
    if (!device_) return false;
    const std::uint32_t width = present_.backBufferWidth;
    const std::uint32_t height = present_.backBufferHeight;
    const bool blur = g_CV_Light_ShadowBlur.value != 0;
    if (defaultTarget_ && defaultTarget_->GetWidth() == width && defaultTarget_->GetHeight() == height &&
        ((defaultTarget_->GetFlags() & kBlurFlags) == kBlurFlags) == blur) {
        return true;
    }
    const std::uint32_t multisampled = present_.multiSampleType != gfx::MULTISAMPLE_NONE ? target::DEPTH_STENCIL : 0;
    for (const std::uint32_t flags : kScreenTargetFlags) {
        if ((flags & kBlurFlags) == kBlurFlags && !blur) continue;
        if (CRenderTargetMgr::Get().CreateTarget(this, width, height, flags | multisampled, &defaultTarget_)) {
            return true;
        }
    }
    return false;
}
