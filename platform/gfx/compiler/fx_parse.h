// The effect front end: reads effect text (through the include handler) into
// the effect model, and writes the HLSL of each compile call in the dialect
// the HLSL compiler takes.
//
// Top level: parameters (with shared, const, row_major, column_major and
// static, arrays, semantics, annotations and initial values), the plain
// texture and its 1D, 2D, 3D and CUBE forms, strings, samplers with
// sampler_state blocks, #pragma pack_matrix, functions, structs and
// techniques of passes with render and sampler states and compile calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/compiler/fx_model.h"
#include "platform/gfx/compiler/fx_preprocess.h"

namespace gfx::fx {

struct FunctionDef {
    std::string name, returnType, parameters, semantic;
    std::size_t at = 0;  // offset of the name in the code
};

struct ParsedEffect {
    EffectModel model;
    SourceText source;
    // The shader code: the text with what belongs only to the effect blanked
    // out (techniques, textures, strings, sampler_state blocks, annotations,
    // parameter semantics and initial values); lines keep their numbers.
    std::string code;
    std::vector<FunctionDef> functions;
};

// False with "(line,column): message" for what cannot be read.
bool ParseEffect(const void* data, std::size_t size, IInclude* include, ParsedEffect* effect, std::string* error);

// The translation unit of one compile call: the code and a wrapper entry
// "qv_entry" that passes the call's literal arguments to the entry's
// uniform parameters. A vertex shader's POSITION output becomes SV_Position.
bool BuildShaderSource(const ParsedEffect& effect, const ShaderCall& call, bool vertexStage, std::string* hlsl,
                       std::string* error);

}  // namespace gfx::fx
