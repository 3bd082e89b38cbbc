/*
 * Keeps the many-to-many relation between client objects and sectors as pooled links, each
 * threaded on two lists at once: the object's own and the sector's. Relinking an object drops its
 * old links, asks the sector tree which sectors its bounds touch, and adds one link for each
 * sector reported. The sector's list is then used to reach the lights in it when its portals open.
 */
#include "world/sectors/sector_links.h"

#include "core/memory/mem.h"
#include "objects/base/client_obj_data.h"
#include "objects/base/qv_object.h"
#include "world/sectors/world_sectors.h"

namespace {

constexpr std::uint32_t kLinksPerBlock = 1024;

// Lives as long as the process; the engine heap gives a pool with or
// without the memory module.
class CSectorLinkPool {
public:
    ~CSectorLinkPool() {
        if (pool_) pool_->Release();
    }
    IQVMemoryPool* Get() {
        // A failed creation leaves pool_ null, so the next call tries again.
        if (!pool_) pool_ = mem_CreatePoolFor<SectorLink>(kLinksPerBlock);
        return pool_;
    }

private:
    IQVMemoryPool* pool_ = nullptr;
};

CSectorLinkPool& Pool() {
    static CSectorLinkPool pool;
    return pool;
}

CClientObjData* ClientData(const CQVObject& object) { return static_cast<CClientObjData*>(object.clientData); }

void LinkCallback(WorldSector& sector, void* user) {
    CQVObject& object = *static_cast<CQVObject*>(user);
    // A sector that the tree lists twice is reported twice: link it once.
    if (!IsObjectLinkedToSector(object, sector)) LinkObjectToSector(object, sector);
}

}  // namespace

IQVMemoryPool* GetSectorLinkPool() { return Pool().Get(); }

// Puts the link at the head of both lists and does not look for an existing one; callers that may
// repeat a sector check first, as LinkCallback does.
bool LinkObjectToSector(CQVObject& object, WorldSector& sector) {
    CClientObjData* const data = ClientData(object);
    IQVMemoryPool* const pool = GetSectorLinkPool();
    // The count is 16 bits wide: one more link would make it lie.
    if (!data || !pool || data->sectorLinkCount == UINT16_MAX) return false;
    static_assert(alignof(SectorLink) <= 8, "pool elements are aligned to 8");
    void* const element = pool->Take();
    if (!element) return false;
    SectorLink* const link = static_cast<SectorLink*>(element);
    *link = SectorLink{};
    link->object = &object;
    link->sector = &sector;
    link->nextOfObject = data->sectorLinks;
    data->sectorLinks = link;
    ++data->sectorLinkCount;
    // prevInSector stays null here, which is how unlinking recognises the head of a sector's list.
    link->nextInSector = sector.links;
    if (sector.links) sector.links->prevInSector = link;
    sector.links = link;
    return true;
}

void UnlinkObjectFromSectors(CQVObject& object) {
    CClientObjData* const data = ClientData(object);
    if (!data) return;
    IQVMemoryPool* const pool = GetSectorLinkPool();
    SectorLink* link = data->sectorLinks;
    while (link) {
        // Read before the link goes back to the pool, after which its fields must not be used.
        SectorLink* const next = link->nextOfObject;
        if (link->prevInSector) {
            link->prevInSector->nextInSector = link->nextInSector;
        } else {
            link->sector->links = link->nextInSector;
        }
        if (link->nextInSector) link->nextInSector->prevInSector = link->prevInSector;
        if (pool) pool->Give(link);
        link = next;
    }
    // The object's list is dropped whole, so it needs no back pointers; only the sector lists are
    // repaired link by link.
    data->sectorLinks = nullptr;
    data->sectorLinkCount = 0;
}

bool IsObjectLinkedToSector(const CQVObject& object, const WorldSector& sector) {
    const CClientObjData* const data = ClientData(object);
    for (const SectorLink* link = data ? data->sectorLinks : nullptr; link; link = link->nextOfObject) {
        if (link->sector == &sector) return true;
    }
    return false;
}

void NotifySectorLights(WorldSector& sector) {
    for (SectorLink* link = sector.links; link;) {
        // Taken before the owner is called, since a relink of the light during that call would
        // give its link back to the pool.
        SectorLink* const next = link->nextInSector;
        CQVObject& object = *link->object;
        if (object.GetType() == OBJTYPE_LIGHT && object.owner) object.owner->OnObjectChanged(object, kChangePosition);
        link = next;
    }
}

void SetSectorPortalsOpen(WorldSector& sector, bool open) {
    const bool opening = open && !sector.portalsOpen;
    // Set before the lights are told, so their owners already see the sector open. Opening an open
    // sector, or closing one, tells nobody.
    sector.portalsOpen = open ? 1 : 0;
    if (opening) NotifySectorLights(sector);
}

bool WorldSectorData::RelinkObject(CQVObject& object) {
    UnlinkObjectFromSectors(object);
    ObjectVisBounds bounds;
    // The result selects the shape: true means the values are a box, false means a centre in the
    // first three and a radius in the fourth.
    if (object.GetVisBounds(bounds)) {
        FindSectorsInBox(bounds.values, LinkCallback, &object);
    } else {
        const QVVector centre{bounds.values[0], bounds.values[1], bounds.values[2]};
        FindSectorsInSphere(centre, bounds.values[3], LinkCallback, &object);
    }
    return true;
}
