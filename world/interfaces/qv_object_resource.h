// The creation record that SetObjectResource hands to SetObjectFilenames on
// either side: one model file name or one material name, the rest empty.
#pragma once

#include <cstdint>

#include "qv_object_create_info.h"
#include "qv_result.h"

inline constexpr std::uint32_t kResourceModel = 0;
inline constexpr std::uint32_t kResourceMaterial = 1;
// Copied into the record's 128-byte fields.
inline constexpr std::uint32_t kResourceModelChars = 126;
inline constexpr std::uint32_t kResourceMaterialChars = 127;

// Fills the cleared record for the kind: kind 0 puts the name ("" for null)
// in the model file name; kind 1 puts it in the material slot when a model
// is bound (boundModel); other kinds copy nothing. Beside kind 0 the record
// keeps the bound model's file name, so the init hook does not take an
// empty name for a new model and bind the stand-in. QV_INVALIDPARAMS for a
// material index outside the record's 16 slots, with the record left clear.
QVResult common_FillResourceRecord(std::uint32_t kind, std::uint32_t index, const char* name,
                                   const char* boundModel, ObjectCreateInfo& record);
