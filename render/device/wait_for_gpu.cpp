// Frame-buffering prevention: after a present the CPU waits until the GPU
// has caught up with the previous frame, a second at most.
#include "core/errors/error_report.h"
#include "render/console/render_console_vars.h"
#include "render/device/d3d_device.h"

void CD3DDevice::WaitForGPU() {
    if (g_CV_PreventFrameBuffering.value == 0 || !device_) return;
    if (!eventQuery_) {
        if (preventionUnavailable_) return;
        gfx::IQuery* made = nullptr;
        if (gfx::Failed(device_->CreateQuery(gfx::QUERYTYPE_EVENT, &made)) || !made) {
            sys_DebugPrint("Frame buffer prevention not available.");
            preventionUnavailable_ = true;
            return;
        }
        eventQuery_ = QVRef<gfx::IQuery>::Adopt(made);
    }
    const std::uint32_t start = clock_.nowMs();
    for (;;) {
        std::uint32_t done = 0;
        const gfx::Result result = eventQuery_->GetData(&done, sizeof(done), gfx::GETDATA_FLUSH);
        if (gfx::Failed(result) || (result == gfx::OK && done != 0)) break;
        // Unsigned difference: the millisecond count may wrap while we wait.
        if (static_cast<std::uint32_t>(clock_.nowMs() - start) > kGpuWaitLimitMs) break;
        clock_.yield();
    }
    eventQuery_->Issue(gfx::issue::END);
}
