// The client interface's sector slots over the loaded client world's
// sectors (null: no world loaded, so no sector matches).
#pragma once

#include <cstdint>

#include "qv_client.h"

class WorldSectorData;

// The first sector of the name hash; QV_NOTFOUND when none. Either output
// may be null.
QVResult cl_GetSectorState(const WorldSectorData* sectors, std::uint32_t nameHash, std::uint8_t* enabled,
                           std::uint8_t* open);
// Every sector of the name hash; a sector that opens tells its lights.
// QV_NOTFOUND when none matched.
QVResult cl_SetSectorOpen(WorldSectorData* sectors, std::uint32_t nameHash, bool open);
// QV_INVALIDPARAMS, nothing changed, for a null list or an index not below
// the sector count.
QVResult cl_SetSectorsEnabled(WorldSectorData* sectors, const SectorIndexList* list, bool enabled);
