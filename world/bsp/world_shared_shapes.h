// The shape records of the loaded world, one entry per world-model BSP (by
// the BSP's own index). The world file's loader fills it; until that loader
// exists, tests fill it directly.
#pragma once

#include "world/physics/shape_array.h"

CPhysicsShapeArray& world_GetSharedShapes();
