// Client interface entries the update readers and prediction need before
// the interfaces themselves exist; the interface tables forward to them.
#pragma once

#include <cstdint>

#include "qv_math_vector.h"
#include "qv_result.h"

class CQVObject;

// The world offset the world file stores after its extents; the origin
// without a shared world. 0, or QV_INVALIDPARAMS for a null output.
QVResult cl_GetWorldOffset(QVVector* out);
// The physics move of a client object: collisions, pushes and touches as the
// move code makes them. Bit 0 of flags asks for the move mode's 0x8 bit.
QVResult cl_PhysicsMoveObject(CQVObject* object, const QVVector& target, std::uint32_t flags);
