// The model of an effect as the effect framework exposes it: parameters with
// their descriptions, values, annotations and sampler states; techniques of
// passes with their states and shader calls; which parameters each
// technique uses. The front end builds it from effect text, the compiled
// form stores it, and both backends build their effects from it. After the
// shaders are compiled each call also holds its GLSL and reflection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/gfx_effect.h"

namespace gfx::fx {

inline constexpr std::uint32_t kNoIndex = 0xFFFFFFFFu;

// A typed value: annotations, and the descriptions parameters share.
struct Annotation {
    std::string name;
    ParameterClass parameterClass = PC_SCALAR;
    ParameterType type = PT_VOID;
    std::uint32_t rows = 1, columns = 1;
    std::vector<std::uint8_t> value;  // numbers, packed (bools as 4-byte 0 or 1)
    std::string text;                 // strings
};

// A state a pass or a sampler sets: a fixed value, or the value of a
// parameter read when the pass begins.
struct StateSetting {
    std::uint32_t state = 0;  // a RenderState or a SamplerState
    std::uint32_t value = 0;
    std::uint32_t parameter = kNoIndex;
    bool floatValue = false;  // the state takes float bits
};

struct Parameter {
    std::string name, semantic;
    ParameterClass parameterClass = PC_SCALAR;
    ParameterType type = PT_FLOAT;
    std::uint32_t rows = 1, columns = 1, elements = 0;
    std::uint32_t flags = 0;  // PARAMETER_SHARED, PARAMETER_LITERAL
    std::vector<Annotation> annotations;
    std::vector<std::uint8_t> initial;  // ValueBytes() long for numbers
    std::string text;                   // a string parameter's value
    // Samplers: the texture parameter of the Texture state, and the rest.
    std::uint32_t texture = kNoIndex;
    std::vector<StateSetting> samplerStates;
};

// One member of a shader's constant block as the compiler laid it out. The
// matrix convention is the compiler's: a row of the declared matrix is one
// of its columns, so "rowMajor" here holds for column-major declarations.
struct BlockMember {
    std::string name;
    std::uint32_t offset = 0, size = 0;
    std::uint32_t vectorSize = 1, columns = 1;
    std::uint32_t matrixStride = 0;
    bool rowMajor = false;
    std::uint32_t arrayCount = 0, arrayStride = 0;  // 0: not an array
};

struct SamplerBinding {
    std::string name;
    std::uint32_t unit = 0;
};

// "VertexShader = compile vs_3_0 Entry(1.0, 2);" and what it became.
struct ShaderCall {
    bool present = false;
    std::string profile, entry;
    std::vector<std::string> arguments;  // literal argument texts
    std::uint32_t version = 0;           // the profile as a device version word
    std::uint32_t line = 0, column = 0;  // of the profile, for messages
    // Compiled: GLSL 4.50 with its constant block and samplers.
    std::string glsl;
    std::uint32_t constantBytes = 0;
    std::vector<BlockMember> members;
    std::vector<SamplerBinding> samplers;
};

// Per-unit settings of a pass ("MinFilter[1] = Point;", "Texture[0] = <t>;").
struct UnitSetting {
    std::uint32_t unit = 0;
    StateSetting setting;
};

struct Pass {
    std::string name;
    std::vector<Annotation> annotations;
    std::vector<StateSetting> states;
    std::vector<UnitSetting> samplerStates;
    std::vector<UnitSetting> textures;  // setting.parameter names the texture
    ShaderCall vertexShader, pixelShader;
};

struct Technique {
    std::string name;
    std::vector<Annotation> annotations;
    std::vector<Pass> passes;
    std::vector<std::uint32_t> usedParameters;  // ascending indices
};

struct EffectModel {
    std::vector<Parameter> parameters;
    std::vector<Technique> techniques;
};

// Bytes of a value of the description in the packed layout (a texture,
// sampler or string is a pointer); 0 for what holds no value.
std::uint32_t ValueBytes(ParameterClass parameterClass, ParameterType type, std::uint32_t rows,
                         std::uint32_t columns, std::uint32_t elements);
inline std::uint32_t ValueBytes(const Parameter& parameter) {
    return ValueBytes(parameter.parameterClass, parameter.type, parameter.rows, parameter.columns, parameter.elements);
}
bool IsObjectType(ParameterType type);
bool IsTextureType(ParameterType type);
bool IsSamplerType(ParameterType type);
// "vs_3_0" -> the vertex version word, "ps_2_a" -> the pixel one; 0 when it
// is no profile of the stage.
std::uint32_t ProfileVersion(const std::string& profile, bool vertexStage);

}  // namespace gfx::fx
