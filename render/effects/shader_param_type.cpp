/*
 * Maps an effect's description of a parameter to the engine's value kinds by class, then by
 * element type and size; unlisted combinations give SPT_UNSUPPORTED.
 */
#include "render/effects/shader_param_type.h"

#include <algorithm>

ShaderParamType r_GetShaderParamType(const gfx::ParameterDesc& desc) {
    switch (desc.parameterClass) {
        case gfx::PC_OBJECT:
            return desc.type == gfx::PT_TEXTURE ? SPT_TEXTURE : SPT_UNSUPPORTED;
        case gfx::PC_VECTOR:
            if (desc.type != gfx::PT_FLOAT) return SPT_UNSUPPORTED;
            // The larger dimension is taken as the length, so 1 by 3 and 3 by 1 both give
            // SPT_FLOAT3.
            switch (std::max(desc.rows, desc.columns)) {
                case 2: return SPT_FLOAT2;
                case 3: return SPT_FLOAT3;
                case 4: return SPT_FLOAT4;
                default: return SPT_UNSUPPORTED;
            }
        case gfx::PC_SCALAR:
            if (desc.type == gfx::PT_INT) return SPT_INT;
            if (desc.type == gfx::PT_FLOAT) return SPT_FLOAT;
            return desc.type == gfx::PT_BOOL ? SPT_BOOL : SPT_UNSUPPORTED;
        case gfx::PC_MATRIX_ROWS:
            // Shape matters here: 3 rows by 4 columns gives SPT_MATRIX3X4, but 4 by 3 is refused.
            if (desc.type != gfx::PT_FLOAT || desc.columns != 4) return SPT_UNSUPPORTED;
            if (desc.rows == 4) return SPT_MATRIX4X4;
            return desc.rows == 3 ? SPT_MATRIX3X4 : SPT_UNSUPPORTED;
        default:
            return SPT_UNSUPPORTED;
    }
}
