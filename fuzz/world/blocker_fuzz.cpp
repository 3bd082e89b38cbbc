// The blocker section over arbitrary bytes: it loads or is refused whole,
// and sweeps through what loaded end.
#include <cstddef>
#include <cstdint>

#include "fuzz/core/timer_fuzz_streams.h"
#include "world/blockers/blocker_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  BytesInStream stream(data, size);
  CWorldBlockerData blockers;
  if (!blockers.Load(*stream)) {
    if (blockers.GetCount() != 0)
      __builtin_trap();
    return 0;
  }
  for (std::uint32_t i = 0; i < blockers.GetCount(); ++i) {
    if (blockers.GetPoly(i).vertexCount > kSweepPolyMaxVertices)
      __builtin_trap();
  }
  const SweepShape shape = SweepShape::Make(10, 20);
  float fraction = 1;
  QVVector normal;
  blockers.SweepBox({0, 50, 0}, {10, -50, 5}, {10, 20, 10}, shape, fraction,
                    normal);
  blockers.SweepBox({-300, 0, 0}, {300, 1, 0}, {10, 20, 10}, shape, fraction,
                    normal);
  return 0;
}
