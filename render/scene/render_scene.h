// One view from its description to the device: the checks, the statistics,
// the view's data and transforms, and the hand-over to the scene renderer.
#pragma once

#include "render/scene/scene_desc.h"

class ViewParams;

// False, with no device call, for a null description, no device, or outside
// BeginScene and EndScene.
bool RenderScene(const SceneDesc* desc);
// The console values, the statistics, default states and viewport, then the
// view's data from the description.
bool BeginView(ViewParams& view, const SceneDesc& desc);
