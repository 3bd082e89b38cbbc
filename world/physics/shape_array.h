// Shapes under rigid transforms, as models and the world store them.
#pragma once

#include <vector>

#include "world/physics/physics_shape.h"

struct ShapeTransformPair {
    QVRigidTransform transform;
    QVRigidTransform inverse;  // cached at load
};

class CPhysicsShapeArray {
public:
    // u32 count, then per entry 7 floats of transform and a shape record. An
    // entry whose shape cannot be made, or whose transform is no placement
    // (a value not finite, a rotation without length), stays null with
    // identity transforms and loading goes on; a cut or failing stream fails
    // the whole array (which is then empty).
    bool Load(IInStream& stream);
    void Release();
    // False, with the reference released, for an index not below the count.
    bool GetShape(std::uint32_t index, PhysicsShapeRef& shape, ShapeTransformPair* pair) const;
    std::uint32_t GetCount() const { return static_cast<std::uint32_t>(shapes_.size()); }

private:
    std::vector<PhysicsShapeRef> shapes_;
    std::vector<ShapeTransformPair> pairs_;
};
