// The particle-blocker section over arbitrary bytes: it loads or is refused
// whole, and every loaded blocker has an edge plane per vertex.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/core/timer_fuzz_streams.h"
#include "world/blockers/particle_blocker_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  BytesInStream stream(data, size);
  CWorldParticleBlockerData blockers;
  if (!blockers.Load(*stream)) {
    if (blockers.GetCount() != 0)
      __builtin_trap();
    return 0;
  }
  std::uint32_t count = 0;
  blockers.FindInBox({0, 0, 0}, {1e30f, 1e30f, 1e30f}, nullptr, count);
  std::vector<std::uint32_t> found(count);
  blockers.FindInBox({0, 0, 0}, {1e30f, 1e30f, 1e30f}, found.data(), count);
  for (std::uint32_t i = 0; i < blockers.GetCount(); ++i) {
    QVPlane plane;
    std::uint32_t n = 0;
    const QVPlane *edges = nullptr;
    if (!blockers.GetBlocker(i, plane, n, edges) ||
        blockers.Get(i).edgePlanes.size() != n || n < 3)
      __builtin_trap();
  }
  return 0;
}
