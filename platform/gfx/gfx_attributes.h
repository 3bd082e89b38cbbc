// Where each vertex element reaches a shader: a fixed location per usage and
// usage index, shared by the GL backend and the shader compiler, so that
// declarations bind by usage whatever the shader's order.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx_codes.h"

namespace gfx {

inline constexpr std::int32_t kNoAttributeLocation = -1;

// POSITION0 0, BLENDWEIGHT0 1, BLENDINDICES0 2, NORMAL0 3, COLOR0-1 4-5,
// TANGENT0 6, BINORMAL0 7, TEXCOORD0-7 8-15; anything else has none.
constexpr std::int32_t AttributeLocation(std::uint32_t usage, std::uint32_t index) {
    switch (usage) {
        case DECLUSAGE_POSITION: case DECLUSAGE_POSITIONT: return index == 0 ? 0 : kNoAttributeLocation;
        case DECLUSAGE_BLENDWEIGHT: return index == 0 ? 1 : kNoAttributeLocation;
        case DECLUSAGE_BLENDINDICES: return index == 0 ? 2 : kNoAttributeLocation;
        case DECLUSAGE_NORMAL: return index == 0 ? 3 : kNoAttributeLocation;
        case DECLUSAGE_COLOR: return index < 2 ? static_cast<std::int32_t>(4 + index) : kNoAttributeLocation;
        case DECLUSAGE_TANGENT: return index == 0 ? 6 : kNoAttributeLocation;
        case DECLUSAGE_BINORMAL: return index == 0 ? 7 : kNoAttributeLocation;
        case DECLUSAGE_TEXCOORD: return index < 8 ? static_cast<std::int32_t>(8 + index) : kNoAttributeLocation;
        default: return kNoAttributeLocation;
    }
}

}  // namespace gfx
