// The client world file over arbitrary bytes, through the client world with
// the renderer's stand-in reading its render section: it loads, or is
// refused with the client world unloaded and no sectors left.
#include <cstddef>
#include <cstdint>

#include "fuzz/core/timer_fuzz_streams.h"
#include "render/world/render_world_data.h"
#include "world/parts/world_client_bsp.h"

namespace {

void Count(WorldSector&, void* user) { ++*static_cast<std::uint32_t*>(user); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool installed = (r_InstallWorldRenderHooks(), true);
    (void)installed;
    CWorldClientBSP& client = world_GetClientBSP();
    BytesInStream stream(data, size);
    if (client.LoadClientFile(*stream)) {
        WorldSectorData& sectors = *client.GetSectorData();
        if (!sectors.IsLoaded()) __builtin_trap();
        std::uint32_t reports = 0;
        const float box[6] = {-100, -100, -100, 100, 100, 100};
        sectors.FindSectorsInBox(box, Count, &reports);
        sectors.FindSectorAtPoint({1, 2, 3});
    } else if (client.IsLoaded() || client.GetSectorData()->IsLoaded() || client.GetWorldName()[0]) {
        __builtin_trap();
    }
    client.Unload();
    if (client.GetSectorData()->IsLoaded()) __builtin_trap();
    return 0;
}
