// The render console values the video textures read, as the renderer
// mirrors them from the console ("VideoLOD" default 2,
// "DisableDynamicTextures" default 0). They stand here until the renderer's
// table of console values holds them; that table's refresh then sets them.
#pragma once

#include <cstdint>

namespace video_cv {

inline std::int32_t VideoLOD = 2;
inline std::int32_t DisableDynamicTextures = 0;

}  // namespace video_cv
