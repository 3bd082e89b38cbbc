// The state names an effect may assign in a pass or a sampler_state block,
// and the names of their values; all looked up without regard to case.
#pragma once

#include <cstdint>
#include <string>

namespace gfx::fx {

enum class ValueKind { Bool, Integer, Float, Cull, Fill, Shade, Compare, Blend, BlendOp, StencilOp, ColorWrite, Filter, Address };

struct StateInfo {
    const char* name;
    std::uint32_t state;
    ValueKind kind;
};

const StateInfo* FindRenderState(const std::string& name);
const StateInfo* FindSamplerState(const std::string& name);
// A value name of the kind ("CCW", "SrcAlpha", "Point"); false when it is none.
bool FindValueName(ValueKind kind, const std::string& name, std::uint32_t* value);

}  // namespace gfx::fx
