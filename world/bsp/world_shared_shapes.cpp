/*
 * Holds the one shape array, built on the first call.
 */
#include "world/bsp/world_shared_shapes.h"

CPhysicsShapeArray& world_GetSharedShapes() {
    static CPhysicsShapeArray shapes;
    return shapes;
}
