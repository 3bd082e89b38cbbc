// The links between client objects and the sectors their bounds touch.
// Each object keeps its links in its CClientObjData; each sector keeps a
// list of the same links.
#pragma once

#include <cstdint>

#include "qv_memory.h"

class CQVObject;
struct WorldSector;

struct SectorLink {
    CQVObject* object = nullptr;
    WorldSector* sector = nullptr;
    SectorLink* nextOfObject = nullptr;
    SectorLink* prevInSector = nullptr;
    SectorLink* nextInSector = nullptr;
};

// The process's pool of links (1024 a block); null when none can be made.
IQVMemoryPool* GetSectorLinkPool();

// False when the object has no client data or no link can be had.
bool LinkObjectToSector(CQVObject& object, WorldSector& sector);
void UnlinkObjectFromSectors(CQVObject& object);
bool IsObjectLinkedToSector(const CQVObject& object, const WorldSector& sector);
// Tells the owner of every Light linked to the sector that it moved.
void NotifySectorLights(WorldSector& sector);
// Sets the portals-open byte; opening a closed sector tells its lights.
void SetSectorPortalsOpen(WorldSector& sector, bool open);
