// The display modes the game may ask for.
#include <utility>

#include "core/base/strings.h"
#include "core/startup/client_globals.h"
#include "render/device/d3d_shell.h"
#include "render/device/format_bits.h"
#include "render/interface/renderer_interface.h"

// Makes one record for each mode of each device of each adapter, so the same size can appear more
// than once. Records are put in front, which reverses the order found: modes A, B, C come back as
// C, B, A.
RenderMode* CQVRenderer::GetRenderModes() {
    CD3DShell& shell = r_GetShell();
    if (!shell.GetShell() && !shell.Init(sys_GetMainWindow())) return nullptr;
    RenderMode* head = nullptr;
    for (const D3DAdapterRecord& adapter : shell.GetAdapters()) {
        for (const D3DDeviceRecord& device : adapter.devices) {
            for (const D3DDisplayMode& mode : device.modes) {
                auto* const record = new RenderMode{};
                record->HardwareTnL = mode.hardwareTnL;
                SafeStrcpy(record->DeviceName, r_AdapterName(adapter), sizeof(record->DeviceName));
                record->ScreenWidth = mode.width;
                record->ScreenHeight = mode.height;
                record->BitDepth = r_GetFormatBitsPerPixel(mode.format);
                record->next = head;
                head = record;
            }
        }
    }
    return head;
}

// The exchange reads the next pointer and moves list on before the old record is deleted, so no
// freed record is read.
RenderMode* CQVRenderer::FreeRenderModes(RenderMode* list) {
    while (list) delete std::exchange(list, list->next);
    return nullptr;
}
