// An object owner for tests and benchmarks: objects link into the given
// world tree and see the physics world set on it; everything else does
// nothing.
#pragma once

#include "tests/support/quiet_object_owner.h"
#include "world/tree/world_tree.h"

class TreeObjectOwner : public QuietObjectOwner {
public:
    explicit TreeObjectOwner(CWorldTree& tree) { worldTree = &tree; }
};
