// A cube environment map of the scene around a point, saved as a DDS cube
// with a full MIP chain in the user folder.
#pragma once

#include <cstdint>

#include "qv_math_vector.h"

// Only outside a 3D frame. Every outcome is a console line; true when the
// file was written (with its MIP chain).
bool r_SaveCubicEnvMap(const QVVector& position, std::uint32_t size, const char* fileName);
