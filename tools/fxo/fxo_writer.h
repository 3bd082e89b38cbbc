// Writes the compiled form of an effect (".fxo", platform/gfx/effect/
// fxo_format.h) from its model, for qvfxc, shader libraries, tests and fuzz
// seeds.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/compiler/fx_model.h"

std::vector<std::uint8_t> WriteCompiledEffect(const gfx::fx::EffectModel& model);
