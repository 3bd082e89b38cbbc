// A model file's constraint fields over arbitrary bytes: the first byte picks
// the kind (any value, so unknown kinds are tried too), the rest is the record.
#include <cstddef>
#include <cstdint>

#include "fuzz/core/timer_fuzz_streams.h"
#include "world/physics/constraint_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    BytesInStream stream(data + 1, size - 1);
    CLEFieldReader reader(*stream);
    const ConstraintDataRef constraint = phys_ReadConstraintData(reader, data[0]);
    if (constraint && constraint->GetRefCount() != 1) __builtin_trap();
    return 0;
}
