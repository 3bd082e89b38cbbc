// The device's fixed transforms of a view.
#pragma once

#include "platform/gfx/gfx_device.h"
#include "qv_math_rotation.h"

class ViewParams;

// The device takes its matrices transposed.
void r_SetTransform(gfx::TransformState state, const QVMatrix& matrix);
// World = identity, view = world-to-view, projection = the view's.
void SetViewTransforms(const ViewParams& view);
