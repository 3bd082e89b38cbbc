// The shape-record factory over arbitrary bytes: any input gives a shape or
// null, and nothing leaks.
#include <cstddef>
#include <cstdint>

#include "fuzz/core/timer_fuzz_streams.h"
#include "world/physics/physics_shape.h"
#include "world/physics/shape_array.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        BytesInStream stream(data, size);
        const PhysicsShapeRef shape = CPhysicsShape::CreateFromStream(*stream);
        if (shape && shape->GetRefCount() != 1) __builtin_trap();
    }
    {
        BytesInStream stream(data, size);
        CPhysicsShapeArray array;
        array.Load(*stream);
    }
    return 0;
}
