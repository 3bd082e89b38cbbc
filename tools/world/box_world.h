// A small world of boxes for tests, fuzz seeds and benchmarks: a main world
// model "PhysicsBsp" (a slab under the origin) and `boxes` more box models
// "Box0", "Box1", ... in a row, one blocker, one particle blocker and two
// string-table entries.
#pragma once

#include <cstdint>

#include "tools/world/world_writer.h"

WorldDesc MakeBoxWorld(std::uint32_t boxes, std::uint32_t treeDepth = 1);
