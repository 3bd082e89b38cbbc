/*
 * Clears the render target by widening the viewport to the whole target for the clear and then
 * putting the caller's viewport back.
 */
#include "render/device/clear_target.h"

#include "render/device/d3d_device.h"
#include "render/device/format_bits.h"

void ClearRenderTargetRect(const gfx::Rect* rect, std::uint32_t flags, gfx::Color colour) {
    const CD3DDevice& device = r_GetDevice();
    ClearTargetRect(device.GetDevice(), device.GetPresentParameters().autoDepthStencilFormat, rect, flags, colour);
}

void ClearTargetRect(gfx::IDevice* device, gfx::Format depthFormat, const gfx::Rect* rect, std::uint32_t flags,
                     gfx::Color colour) {
    if (!device) return;
    std::uint32_t depthBits = 0, stencilBits = 0;
    r_GetDepthStencilBits(depthFormat, &depthBits, &stencilBits);
    // Direct3D 9 fails the whole clear when stencil is asked of a depth format without it, so the
    // flag is dropped.
    if (stencilBits == 0) flags &= ~gfx::clear::STENCIL;

    gfx::ISurface* surface = nullptr;
    gfx::SurfaceDesc desc;
    if (gfx::Succeeded(device->GetRenderTarget(0, &surface)) && surface) {
        surface->GetDesc(&desc);
        // GetRenderTarget added a reference, which must be given back.
        surface->Release();
    }
    const bool whole = !rect || (rect->left == 0 && rect->top == 0 && rect->right == static_cast<std::int32_t>(desc.width) &&
                                 rect->bottom == static_cast<std::int32_t>(desc.height));
    gfx::Viewport kept;
    device->GetViewport(&kept);
    // A clear reaches only inside the viewport, so a smaller one would cut the rectangle off.
    const gfx::Viewport full{0, 0, desc.width, desc.height, 0, 1};
    device->SetViewport(&full);
    device->Clear(whole ? 0 : 1, whole ? nullptr : rect, flags, colour, 1.0f, 0);
    device->SetViewport(&kept);
}
