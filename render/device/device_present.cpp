// The present parameters of a device: back buffer, multisampling, depth.
#include <algorithm>

#include "render/console/render_console_vars.h"
#include "render/device/d3d_device.h"

namespace {

// The downward search in ChooseMultiSample starts no higher than this, whatever the console
// variable asks.
constexpr std::int32_t kMaxSamples = 16;

// One state of the depth-format chain: the format tried, and where the chain
// goes when the device refuses it.
struct DepthStep {
    // The pair is the key under which FindDepthStep finds the row.
    std::uint32_t depth, stencil;
    gfx::Format candidate;
    std::uint32_t nextDepth, nextStencil;  // 0, 0: the chain ends
};

// Starting at 32/0, refusals lead through D32, D24S8, D24X4S4, D24X8 and D15S1 to D16. The links
// must never form a loop, since ChooseDepthFormat follows them until a candidate is accepted or a
// pair has no row.
constexpr DepthStep kDepthChain[] = {
    {32, 0, gfx::FMT_D32, 24, 8},     {32, 8, gfx::FMT_D24S8, 32, 4},   {32, 4, gfx::FMT_D24X4S4, 24, 8},
    {24, 0, gfx::FMT_D24X8, 16, 8},   {24, 8, gfx::FMT_D24S8, 24, 4},   {24, 4, gfx::FMT_D24X4S4, 24, 0},
    {16, 8, gfx::FMT_D15S1, 16, 4},   {16, 4, gfx::FMT_D15S1, 16, 0},   {16, 0, gfx::FMT_D16, 0, 0},
};

// Null means the pair has no row, which covers both the 0, 0 end mark and a request the table does
// not know.
const DepthStep* FindDepthStep(std::uint32_t depth, std::uint32_t stencil) {
    for (const DepthStep& step : kDepthChain) {
        if (step.depth == depth && step.stencil == stencil) return &step;
    }
    return nullptr;
}

}  // namespace

gfx::Format CD3DDevice::ChooseDepthFormat(std::uint32_t depthBits, std::uint32_t stencilBits) {
    gfx::IShell* const shell = r_GetShell().GetShell();
    if (!shell || !adapter_ || !deviceRecord_) return gfx::FMT_UNKNOWN;
    // One stencil bit is asked for as eight.
    const DepthStep* step = FindDepthStep(depthBits, stencilBits == 1 ? 8 : stencilBits);
    while (step) {
        // Candidates are judged against mode_.format, so mode_ must already hold the chosen mode
        // when this runs.
        if (gfx::Succeeded(shell->CheckDeviceFormat(adapter_->ordinal, deviceRecord_->type, mode_.format,
                                                    gfx::usage::DEPTHSTENCIL, gfx::RTYPE_SURFACE, step->candidate))) {
            return step->candidate;
        }
        step = FindDepthStep(step->nextDepth, step->nextStencil);
    }
    return gfx::FMT_UNKNOWN;
}

gfx::MultisampleType CD3DDevice::ChooseMultiSample(std::int32_t requested) {
    gfx::IShell* const shell = r_GetShell().GetShell();
    if (!shell || !adapter_ || !deviceRecord_) return gfx::MULTISAMPLE_NONE;
    // A request of 6 tries 6, 5, 4, 3 and 2 and takes the first one supported. Requests below 2,
    // negative ones included, skip the loop and give no multisampling.
    for (std::int32_t samples = std::min(requested, kMaxSamples); samples >= 2; --samples) {
        const auto type = static_cast<gfx::MultisampleType>(samples);
        if (gfx::Succeeded(shell->CheckDeviceMultiSampleType(adapter_->ordinal, deviceRecord_->type, mode_.format, false,
                                                             type, nullptr))) {
            return type;
        }
    }
    return gfx::MULTISAMPLE_NONE;
}

// The mode must not be null. Its size goes into the back buffer, while the depth and multisample
// choices below read mode_, so both should describe the same mode.
void CD3DDevice::SetPresentParams(const D3DDisplayMode* mode, bool windowed) {
    const bool lockable = g_CV_LockableBackBuffer.value != 0;
    gfx::PresentParameters parameters;
    parameters.backBufferWidth = mode->width;
    parameters.backBufferHeight = mode->height;
    parameters.backBufferFormat = gfx::FMT_A8R8G8B8;
    parameters.backBufferCount = 1;
    // Direct3D allows multisampling only with the discard swap effect and a back buffer that
    // cannot be locked; windowed devices use the copy effect here, so both cases go without.
    parameters.multiSampleType =
        lockable || windowed ? gfx::MULTISAMPLE_NONE : ChooseMultiSample(g_CV_AntiAliasFSOverSample.value);
    parameters.multiSampleQuality = 0;
    parameters.swapEffect = windowed ? gfx::SWAPEFFECT_COPY : gfx::SWAPEFFECT_DISCARD;
    parameters.deviceWindow = window_;
    parameters.windowed = windowed;
    parameters.enableAutoDepthStencil = true;
    parameters.autoDepthStencilFormat = ChooseDepthFormat(static_cast<std::uint32_t>(g_CV_ZBitDepth.value),
                                                          static_cast<std::uint32_t>(g_CV_StencilBitDepth.value));
    parameters.flags = gfx::present::FLAG_DISCARD_DEPTHSTENCIL | (lockable ? gfx::present::FLAG_LOCKABLE_BACKBUFFER : 0);
    // Zero leaves the rate to the system, in keeping with a mode list that folds refresh rates
    // together.
    parameters.fullScreenRefreshRate = 0;
    parameters.presentationInterval =
        g_CV_VSyncOnFlip.value != 0 ? gfx::present::INTERVAL_DEFAULT : gfx::present::INTERVAL_IMMEDIATE;
    present_ = parameters;
}
