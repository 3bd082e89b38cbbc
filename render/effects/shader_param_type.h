// The kinds of value a parameter carries between the engine and an effect,
// taken from the effect's own description of the parameter.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx_effect.h"

enum ShaderParamType : std::uint16_t {
    SPT_UNSUPPORTED = 0,
    SPT_TEXTURE = 1,
    SPT_FLOAT3 = 2,
    SPT_FLOAT4 = 3,
    SPT_INT = 4,
    SPT_FLOAT = 5,
    SPT_BOOL = 6,
    SPT_MATRIX4X4 = 7,
    SPT_MATRIX3X4 = 8,
    SPT_FLOAT2 = 9,
};

ShaderParamType r_GetShaderParamType(const gfx::ParameterDesc& desc);
