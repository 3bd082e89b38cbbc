// ".fxo", the compiled form of an effect: the effect model with each pass's
// GLSL and reflection, its states and the parameters each technique uses.
// Little-endian; a string is a u32 length and its bytes (no terminator):
//
//   u32 magic "QVFX", u32 version 1
//   u32 parameter count, then each: name, semantic, u32 class, type, rows,
//       columns, elements, flags; annotations; u32 length + initial value
//       bytes; text; u32 texture index; settings (the sampler states)
//   u32 technique count, then each: name; annotations; u32 count + u32
//       used parameter indices (ascending); u32 pass count, then each: name;
//       annotations; settings (render states); unit settings (sampler
//       states); unit settings (textures); vertex call; pixel call
//   annotations: u32 count, then each: name, u32 class, type, rows, columns,
//       u32 length + value bytes, text
//   settings: u32 count, then each: u32 state, value, parameter, float flag;
//       unit settings: u32 count, then each: u32 unit and a setting
//   call: u32 present; when 1: profile, entry, u32 count + arguments, u32
//       version, line, column, GLSL, u32 block bytes, u32 member count, then
//       each: name, u32 offset, size, vector size, columns, matrix stride,
//       row-major flag, array count, array stride; u32 sampler count, then
//       each: name, u32 unit
//
// Nothing may follow the last pass. The same bytes are what shader libraries
// carry for an effect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gfx/compiler/fx_model.h"

namespace gfx::fx {

inline constexpr std::uint32_t kCompiledEffectMagic = 0x58465651;  // "QVFX" read little-endian
inline constexpr std::uint32_t kCompiledEffectVersion = 1;

// Starts with the magic (whatever follows).
bool IsCompiledEffect(const void* data, std::size_t size);

// Every count, length, index and offset is checked against the bytes left
// and the model; false with the reason, the model untouched.
bool ReadCompiledEffect(const void* data, std::size_t size, EffectModel* model, std::string* error);

}  // namespace gfx::fx
