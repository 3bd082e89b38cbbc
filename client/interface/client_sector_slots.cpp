/*
 * Reads and changes the open and enabled state of world sectors, found by name hash or by index.
 * Name searches scan the sector array from the start: the read stops at the first match, while the
 * open call goes on through the rest.
 */
#include "client/interface/client_sector_slots.h"

#include "core/errors/error_report.h"
#include "world/sectors/sector_links.h"
#include "world/sectors/world_sectors.h"

QVResult cl_GetSectorState(const WorldSectorData* sectors, std::uint32_t nameHash, std::uint8_t* enabled,
                           std::uint8_t* open) {
    for (std::uint32_t i = 0; sectors && i < sectors->sectorCount; ++i) {
        const WorldSector& sector = sectors->sectors[i];
        if (sector.nameHash != nameHash) continue;
        if (enabled) *enabled = sector.enabled;
        if (open) *open = sector.portalsOpen;
        return QV_OK;
    }
    return QV_NOTFOUND;
}

QVResult cl_SetSectorOpen(WorldSectorData* sectors, std::uint32_t nameHash, bool open) {
    bool found = false;
    for (std::uint32_t i = 0; sectors && i < sectors->sectorCount; ++i) {
        if (sectors->sectors[i].nameHash != nameHash) continue;
        // Goes through the sector code because writing the field directly would leave the lights
        // untold.
        SetSectorPortalsOpen(sectors->sectors[i], open);
        found = true;
    }
    return found ? QV_OK : QV_NOTFOUND;
}

QVResult cl_SetSectorsEnabled(WorldSectorData* sectors, const SectorIndexList* list, bool enabled) {
    // An empty list may have a null index array; it succeeds and changes nothing.
    if (!list || (list->count > 0 && !list->indices)) {
        return sys_ReportError(kReportArgument, QV_INVALIDPARAMS, "SetSectorsEnabled", " ");
    }
    // Without a world the count is 0, so every index is refused and the write loop never reaches
    // the null sectors.
    const std::uint32_t count = sectors ? sectors->sectorCount : 0;
    // Checked whole first, so a bad index changes nothing.
    for (std::uint32_t i = 0; i < list->count; ++i) {
        if (list->indices[i] >= count) return sys_ReportError(kReportArgument, QV_INVALIDPARAMS, "SetSectorsEnabled", " ");
    }
    for (std::uint32_t i = 0; i < list->count; ++i) sectors->sectors[list->indices[i]].enabled = enabled ? 1 : 0;
    return QV_OK;
}
