// The states every device starts from.
#include <algorithm>

#include "render/console/render_console_vars.h"
#include "render/device/d3d_device.h"

namespace {

struct StateValue {
    gfx::RenderState state;
    std::uint32_t value;
};

// Stencil, alpha test and blending start switched off, but their functions and factors are set as
// well, so code that only flips the enable state gets known behaviour.
constexpr StateValue kDefaultStates[] = {
    {gfx::RS_FOGTABLEMODE, gfx::FOG_LINEAR},
    {gfx::RS_FOGVERTEXMODE, gfx::FOG_NONE},
    {gfx::RS_CULLMODE, gfx::CULL_CCW},
    {gfx::RS_ZENABLE, 1},
    {gfx::RS_ZWRITEENABLE, 1},
    {gfx::RS_ZFUNC, gfx::CMP_LESSEQUAL},
    {gfx::RS_SPECULARENABLE, 0},
    {gfx::RS_SHADEMODE, gfx::SHADE_GOURAUD},
    {gfx::RS_DITHERENABLE, 1},
    {gfx::RS_FILLMODE, gfx::FILL_SOLID},
    {gfx::RS_ALPHABLENDENABLE, 0},
    {gfx::RS_ALPHATESTENABLE, 0},
    {gfx::RS_ALPHAFUNC, gfx::CMP_GREATEREQUAL},
    {gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA},
    {gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA},
    {gfx::RS_COLORVERTEX, 0},
    {gfx::RS_VERTEXBLEND, 0},
    {gfx::RS_INDEXEDVERTEXBLENDENABLE, 0},
    {gfx::RS_NORMALIZENORMALS, 0},
    {gfx::RS_CLIPPING, 1},
    {gfx::RS_SCISSORTESTENABLE, 0},
    {gfx::RS_STENCILENABLE, 0},
    {gfx::RS_STENCILFUNC, gfx::CMP_EQUAL},
    {gfx::RS_STENCILREF, 0},
    {gfx::RS_STENCILPASS, gfx::STENCILOP_KEEP},
    {gfx::RS_STENCILFAIL, gfx::STENCILOP_KEEP},
    {gfx::RS_STENCILMASK, 0xFFFFFFFFu},
    {gfx::RS_STENCILWRITEMASK, 0xFFFFFFFFu},
};

// Samplers 0 to 7 get the defaults below; SetDefaultStates leaves higher ones alone.
constexpr std::uint32_t kDefaultSamplers = 8;

}  // namespace

void CD3DDevice::SetDefaultStates() {
    if (!device_) return;
    gfx::IDevice* const device = device_.Get();
    for (const StateValue& entry : kDefaultStates) device->SetRenderState(entry.state, entry.value);
    // Software vertex processing is chosen exactly when the caps lack hardware transform and
    // lighting, so caps_ must be filled before this call.
    device->SetSoftwareVertexProcessing((caps_.devCaps & gfx::caps::DEV_HWTRANSFORMANDLIGHT) == 0);

    const std::int32_t anisotropic = g_CV_Anisotropic.value;
    // The request is raised to at least 2, then cut to what the device offers: 1 becomes 2, and 16
    // on a device with a limit of 8 becomes 8. Taking the maximum before the cast keeps a negative
    // value from turning into a huge unsigned one.
    const std::uint32_t maxAnisotropy =
        std::min<std::uint32_t>(caps_.maxAnisotropy, static_cast<std::uint32_t>(std::max(anisotropic, 2)));
    for (std::uint32_t sampler = 0; sampler < kDefaultSamplers; ++sampler) {
        device->SetSamplerState(sampler, gfx::SAMP_MAXMIPLEVEL, 0);
        device->SetSamplerState(sampler, gfx::SAMP_ADDRESSU, gfx::TADDRESS_WRAP);
        device->SetSamplerState(sampler, gfx::SAMP_ADDRESSV, gfx::TADDRESS_WRAP);
        // Any nonzero setting selects the anisotropic filter for minification; magnification stays
        // linear either way.
        if (anisotropic != 0) {
            device->SetSamplerState(sampler, gfx::SAMP_MINFILTER, gfx::TEXF_ANISOTROPIC);
            device->SetSamplerState(sampler, gfx::SAMP_MAXANISOTROPY, maxAnisotropy);
        } else {
            device->SetSamplerState(sampler, gfx::SAMP_MINFILTER, gfx::TEXF_LINEAR);
        }
        device->SetSamplerState(sampler, gfx::SAMP_MAGFILTER, gfx::TEXF_LINEAR);
        // Blending between mip levels has its own console variable and does not depend on the
        // anisotropic setting.
        device->SetSamplerState(sampler, gfx::SAMP_MIPFILTER, g_CV_Trilinear.value != 0 ? gfx::TEXF_LINEAR : gfx::TEXF_POINT);
    }
    // With the greater-or-equal test set above, a reference of 0 passes every alpha, so switching
    // the test on rejects nothing until a reference is set.
    device->SetRenderState(gfx::RS_ALPHAREF, 0);
}
