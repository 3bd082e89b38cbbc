// The constraint fields of a model file's physics section: the two pivots
// (engine units) and the kind's further fields, turned into constraint data
// through the kit-unit creators. The conversions happen here and only here.
#pragma once

#include "core/base/le_fields.h"
#include "world/physics/constraint_data.h"

inline constexpr std::uint32_t kConstraintKindCount = 7;

// Reads the fields after a record's kind and node numbers. Null for a kind
// above 6, a cut record or a value the creators refuse.
ConstraintDataRef phys_ReadConstraintData(CLEFieldReader& reader, std::uint32_t kind);
