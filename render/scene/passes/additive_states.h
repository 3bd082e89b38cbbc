// The states every additive light pass draws with: depth equal without
// writing, all colour channels, blending source alpha onto the target.
// Put back, last first, as the record goes.
#pragma once

#include "platform/gfx/gfx_device.h"
#include "render/scene/saved_render_state.h"

class AdditiveLightStates {
public:
    explicit AdditiveLightStates(gfx::IDevice* device) {
        zWrite_.Set(device, gfx::RS_ZWRITEENABLE, 0);
        zFunc_.Set(device, gfx::RS_ZFUNC, gfx::CMP_EQUAL);
        colourWrite_.Set(device, gfx::RS_COLORWRITEENABLE, 15);
        blend_.Set(device, gfx::RS_ALPHABLENDENABLE, 1);
        source_.Set(device, gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
        destination_.Set(device, gfx::RS_DESTBLEND, gfx::BLEND_ONE);
    }

private:
    // Members go in reverse order, so the states come back in reverse too.
    SavedRenderState zWrite_, zFunc_, colourWrite_, blend_, source_, destination_;
};
