// One render state set for a while and put back afterwards, read back from
// the device's state shadow.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx_device.h"

class SavedRenderState {
public:
    SavedRenderState() = default;
    SavedRenderState(const SavedRenderState&) = delete;
    SavedRenderState& operator=(const SavedRenderState&) = delete;
    ~SavedRenderState() { Restore(); }

    void Set(gfx::IDevice* device, gfx::RenderState state, std::uint32_t value) {
        Restore();
        if (!device) return;
        std::uint32_t previous = 0;
        device->GetRenderState(state, &previous);
        device->SetRenderState(state, value);
        device_ = device;
        state_ = state;
        previous_ = previous;
    }
    // Once; nothing when nothing was set.
    void Restore() {
        if (!device_) return;
        device_->SetRenderState(state_, previous_);
        device_ = nullptr;
    }

private:
    gfx::IDevice* device_ = nullptr;
    gfx::RenderState state_ = gfx::RS_FILLMODE;
    std::uint32_t previous_ = 0;
};
