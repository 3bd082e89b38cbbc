// What the scene passes hand on after they ran.
#pragma once

// The fog flag of the ambient pass; fog volumes are not drawn yet.
inline void r_FogVolumeHook(bool) {}
