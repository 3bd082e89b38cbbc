// The compile path of effects for the GL backend: each compile call's HLSL
// goes through glslang's HLSL front end to SPIR-V and through SPIRV-Cross to
// GLSL 4.50, with attribute and varying locations from the semantics (the
// declarations' usage table) and the reflection of the constant block and
// the samplers.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gfx/compiler/fx_parse.h"

namespace gfx::fx {

// The constant block of a vertex shader binds at 0, a pixel shader's at 1.
inline constexpr std::uint32_t kVertexConstantBinding = 0;
inline constexpr std::uint32_t kPixelConstantBinding = 1;

// Compiles one translation unit into the call's GLSL and reflection; its
// samplers take the units from firstUnit on. False with the compiler's
// messages, each as "(line,column): message" in the effect's own lines.
bool CompileShader(const std::string& hlsl, bool vertexStage, std::uint32_t firstUnit, const SourceText& source,
                   ShaderCall* call, std::string* error);

// Compiles every call of every pass: a pass's pixel shader takes the sampler
// units from 0, its vertex shader the ones after.
bool CompileEffect(ParsedEffect* effect, std::string* error);

// Effect text to a model ready for a device.
bool CompileEffectText(const void* data, std::size_t size, IInclude* include, EffectModel* model, std::string* error);

}  // namespace gfx::fx
