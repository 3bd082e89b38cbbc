// The fog-volume depth pass of the ambient pass: the opaque list drawn once
// more into the target's depth texture.
#pragma once

#include <cstdint>

class CObjectBatchList;
class ViewParams;

inline constexpr std::uint32_t kTargetFogDepth = 0x20;
inline constexpr std::uint32_t kTargetSharedDepth = 0x100;
inline constexpr std::uint32_t kPassFogDepth = 14;
inline constexpr std::uint32_t kPassFogBlend = 15;

// Whether the depth pass runs for a target with these flags.
bool r_WantsFogDepth(std::uint32_t targetFlags, bool listHasFogBlend, bool hasDepthTexture);
// The fog flag handed on after the ambient pass.
inline bool r_FogFlag(std::uint32_t targetFlags, bool listHasFogBlend) {
    return (targetFlags & kTargetFogDepth) != 0 && listHasFogBlend;
}
// Draws the list with the depth pass when the view's target asks for it;
// the fog flag.
bool RenderFogDepth(const ViewParams& view, CObjectBatchList& list, std::uint32_t lod);
