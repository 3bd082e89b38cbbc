// How parameter values reach a shader's constant block: values are packed
// tightly (matrices row by row as declared, float3 arrays at 12 bytes), the
// block has the compiler's offsets and strides, so each member gets a list
// of copies worked out once when the effect is made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/compiler/fx_model.h"

namespace gfx::fx {

struct BlockCopy {
    std::uint32_t parameter;  // index in the model
    std::uint32_t from, to, bytes;
};

// The copies that fill a block from the values; members without a parameter
// of their name stay zero. False (with the reason) when a member does not
// have its parameter's shape or lies outside the block.
bool PlanBlock(const EffectModel& model, const ShaderCall& call, std::vector<BlockCopy>* copies, std::string* error);

}  // namespace gfx::fx
