/*
 * Classifies parameter types, sizes their values in the packed layout and turns a shader profile
 * name into a version word. The functions keep no state, and 0 is the answer for input that has no
 * size or names no usable profile.
 */
#include "platform/gfx/compiler/fx_model.h"

#include <cctype>

namespace gfx::fx {

// The range tests here and below hold only while the texture types, and the sampler types, each
// stay consecutive in the enumeration.
bool IsTextureType(ParameterType type) { return type >= PT_TEXTURE && type <= PT_TEXTURECUBE; }
bool IsSamplerType(ParameterType type) { return type >= PT_SAMPLER && type <= PT_SAMPLERCUBE; }
bool IsObjectType(ParameterType type) { return type == PT_STRING || IsTextureType(type) || IsSamplerType(type); }

std::uint32_t ValueBytes(ParameterClass parameterClass, ParameterType type, std::uint32_t rows, std::uint32_t columns,
                         std::uint32_t elements) {
    // Counted in 64 bits so that an oversized array is seen and gives 0 instead of wrapping. A
    // float4x4 with 10 elements takes 4 * 4 * 4 * 10 = 640 bytes.
    const std::uint64_t count = elements ? elements : 1;
    std::uint64_t one = 0;
    if (parameterClass == PC_OBJECT && IsObjectType(type)) {
        one = sizeof(void*);
    } else if (parameterClass != PC_OBJECT && parameterClass != PC_STRUCT &&
               (type == PT_BOOL || type == PT_INT || type == PT_FLOAT)) {
        one = std::uint64_t{rows} * columns * 4;
    }
    const std::uint64_t bytes = one * count;
    return bytes > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(bytes);
}

std::uint32_t ProfileVersion(const std::string& profile, bool vertexStage) {
    // "vs_3_0", "ps_2_0", "ps_2_a", "ps_2_b", "vs_2_a", "ps_1_4" ...
    if (profile.size() != 6 || profile[2] != '_' || profile[4] != '_') return 0;
    if (profile.compare(0, 2, vertexStage ? "vs" : "ps") != 0) return 0;
    const char major = profile[3], minor = profile[5];
    if (major < '1' || major > '3') return 0;
    // The letter profiles keep minor 0, so "ps_2_a" gives the same word as "ps_2_0".
    std::uint32_t minorValue = 0;
    if (std::isdigit(static_cast<unsigned char>(minor))) {
        minorValue = static_cast<std::uint32_t>(minor - '0');
    } else if (major != '2' || (minor != 'a' && minor != 'b') || (vertexStage && minor != 'a')) {
        return 0;
    }
    const std::uint32_t majorValue = static_cast<std::uint32_t>(major - '0');
    if (majorValue == 3 && minorValue != 0) return 0;
    if (majorValue == 2 && minorValue != 0) return 0;
    if (majorValue == 1 && (vertexStage ? minorValue != 1 : minorValue > 4)) return 0;
    return vertexStage ? VertexShaderVersion(majorValue, minorValue) : PixelShaderVersion(majorValue, minorValue);
}

}  // namespace gfx::fx
