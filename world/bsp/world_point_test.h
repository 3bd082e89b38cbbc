// Whether a point lies in open space as far as the main world models go.
#pragma once

#include "qv_math_vector.h"

class CWorldTree;

// True when the point is outside the solid of every main world model (the
// common interfaces' point test answers QV_OUTSIDE for it, QV_INSIDE
// otherwise). Every object at the
// point is visited; only main world models count, each tested in its own
// space.
bool TestPointInWorldModels(const CWorldTree& tree, const QVVector& point);
