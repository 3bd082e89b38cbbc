// The sectors block over arbitrary bytes: it loads or is refused whole, and
// what loads answers queries and links an object without leaving a link.
#include <cstddef>
#include <cstdint>

#include "fuzz/core/timer_fuzz_streams.h"
#include "objects/base/client_obj_data.h"
#include "objects/base/qv_object.h"
#include "world/sectors/sector_links.h"
#include "world/sectors/world_sectors.h"

namespace {

// Loads a sectors block, checks its portal pointers, runs the spatial queries, and then links a
// light into the sectors it touches. The order matters at the end: the block is unloaded while the
// light still exists, so unloading itself has to remove the links. The query callback merely
// counts reports, and the total is not checked.
void Count(WorldSector&, void* user) { ++*static_cast<std::uint32_t*>(user); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BytesInStream stream(data, size);
    WorldSectorData sectors;
    if (!sectors.Load(*stream)) {
        if (sectors.IsLoaded() || sectors.sectorCount || sectors.portalCount || sectors.nodeCount) __builtin_trap();
        return 0;
    }
    for (std::uint32_t i = 0; i < sectors.portalCount; ++i) {
        const WorldPortal& portal = *sectors.portals[i];
        for (const WorldSector* sector : portal.sectors) {
            // A portal side may be null; any other pointer must lie inside the loaded sector
            // array.
            if (sector && (sector < sectors.sectors || sector >= sectors.sectors + sectors.sectorCount)) __builtin_trap();
        }
    }
    std::uint32_t reports = 0;
    const float box[6] = {-100, -100, -100, 100, 100, 100};
    sectors.FindSectorsInBox(box, Count, &reports);
    sectors.FindSectorsInSphere({0, 0, 0}, 1000, Count, &reports);
    sectors.FindSectorAtPoint({1, 2, 3});

    IQVMemoryPool* const pool = GetSectorLinkPool();
    // The baseline is taken before linking, so links made elsewhere do not count. Without a pool
    // at this point the final comparison is skipped.
    const std::uint32_t inUse = pool ? pool->GetInUseCount() : 0;
    CQVObject light(OBJTYPE_LIGHT);
    CClientObjData clientData;
    light.clientData = &clientData;
    light.boxMin = {-50, -50, -50};
    light.boxMax = {50, 50, 50};
    sectors.RelinkObject(light);
    // An object is linked to a sector at most once, so the sector count is the upper limit.
    if (clientData.sectorLinkCount > sectors.sectorCount) __builtin_trap();
    for (std::uint32_t i = 0; i < sectors.sectorCount; ++i) SetSectorPortalsOpen(sectors.sectors[i], true);
    sectors.Unload();
    if (clientData.sectorLinks || (pool && pool->GetInUseCount() != inUse)) __builtin_trap();
    return 0;
}
