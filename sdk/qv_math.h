// The engine's math types for the engine and the game modules: vectors,
// planes, boxes, rotations, matrices and transforms.
#pragma once

#include "qv_math_rotation.h"
#include "qv_math_transform.h"
#include "qv_math_vector.h"
