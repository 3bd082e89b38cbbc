/*
 * Hands the world, view and projection matrices of a built view to the device, transposing each on
 * the way.
 */
#include "render/scene/view_transforms.h"

#include "render/device/d3d_device.h"
#include "render/scene/scene_math.h"
#include "render/scene/view_params.h"

// Without a device this does nothing.
void r_SetTransform(gfx::TransformState state, const QVMatrix& matrix) {
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    if (!device) return;
    gfx::Matrix transposed;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) transposed.m[col][row] = matrix.At(row, col);
    }
    device->SetTransform(state, &transposed);
}

// Replaces all three, so code that switches views must call it again to switch back.
void SetViewTransforms(const ViewParams& view) {
    r_SetTransform(gfx::TS_WORLD, view.identity);
    r_SetTransform(gfx::TS_VIEW, r_Matrix4x4From3x4(view.worldToView));
    r_SetTransform(gfx::TS_PROJECTION, view.projection);
}
