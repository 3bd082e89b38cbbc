// The effect front end: splits an effect file into its techniques and passes
// (states, shader compile calls) and the shader code, and writes the HLSL of
// one pass's shader in the dialect the HLSL compiler takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/gfx_codes.h"

namespace gfx::fx {

struct ShaderCall {
    std::string profile;  // "vs_3_0", "ps_3_0"
    std::string entry;
    std::vector<std::string> literalArguments;
    bool present = false;
};

struct PassState {
    RenderState state;
    std::uint32_t value;
};

struct Pass {
    std::string name;
    std::vector<PassState> states;
    ShaderCall vertexShader, pixelShader;
};

struct Technique {
    std::string name;
    std::vector<Pass> passes;
};

struct EffectSource {
    // The shader code: the file with techniques, texture and string
    // declarations and sampler_state blocks blanked out (lines keep their
    // numbers, so compiler messages point into the file).
    std::string code;
    std::vector<Technique> techniques;
};

// False with "(line,column): message" for what the front end cannot read.
bool ParseEffect(const std::string& text, EffectSource* effect, std::string* error);

// The translation unit of one compile call: the code and a wrapper entry
// "qv_entry" that passes the call's literal arguments to the entry's uniform
// parameters. A vertex shader's POSITION output becomes SV_Position.
bool BuildShaderSource(const EffectSource& effect, const ShaderCall& call, bool vertexStage, std::string* hlsl,
                       std::string* error);

}  // namespace gfx::fx
