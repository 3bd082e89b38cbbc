// HLSL to GLSL 4.50 for the GL backend: glslang makes SPIR-V, SPIRV-Cross
// the GLSL, with attribute and varying locations from the semantics (the
// declarations' usage table), and the reflection of the global constants
// and the samplers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gfx::fx {

struct GlobalConstant {
    std::string name;
    std::uint32_t offset = 0;  // bytes into the constant block
    std::uint32_t size = 0;
};

struct SamplerBinding {
    std::string name;
    std::uint32_t unit = 0;
};

struct CompiledShader {
    std::string glsl;
    std::vector<GlobalConstant> constants;  // in the block at binding 0 (vertex) or 1 (pixel)
    std::uint32_t constantBytes = 0;
    std::vector<SamplerBinding> samplers;
};

inline constexpr std::uint32_t kVertexConstantBinding = 0;
inline constexpr std::uint32_t kPixelConstantBinding = 1;

// False with the compiler's messages, each as "(line,column): message".
bool CompileShader(const std::string& hlsl, bool vertexStage, CompiledShader* shader, std::string* error);

}  // namespace gfx::fx
