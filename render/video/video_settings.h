// The render console values the video textures read ("VideoLOD",
// "DisableDynamicTextures"), named for the video code. They are the
// renderer's mirrored entries themselves, so a console change reaches the
// videos at the renderer's next refresh.
#pragma once

#include <cstdint>

#include "render/console/render_console_vars.h"

namespace video_cv {

inline std::int32_t& VideoLOD = g_CV_VideoLOD.value;
inline std::int32_t& DisableDynamicTextures = g_CV_DisableDynamicTextures.value;

}  // namespace video_cv
