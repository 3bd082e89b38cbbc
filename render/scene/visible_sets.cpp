#include <cmath>

#include "objects/base/client_obj_data.h"
#include "objects/base/qv_object.h"
#include "objects/instances/model_instance.h"
#include "objects/models/model.h"
#include "render/console/render_console_vars.h"
#include "render/scene/scene_renderer.h"
#include "render/scene/view_params.h"
#include "render/world/render_sector_node.h"
#include "render/world/render_world_data.h"
#include "world/parts/world_client_bsp.h"
#include "world/sectors/sector_links.h"

bool IsMainViewObject(const CQVObject& object) {
    return (object.flags2 & (kFlags2SkyObject | kFlags2SkyOnly)) == 0;
}

bool IsObjectTranslucent(const CQVObject& object, const ViewParams& view) {
    if ((object.flags & kFlagVisible) == 0) return false;
    if (object.colour[3] == 255 && (object.flags2 & kFlags2ForceTranslucent) == 0) return false;
    switch (object.GetType()) {
        case OBJTYPE_WORLDMODEL:
        case OBJTYPE_CUSTOMRENDER:
            return true;
        case OBJTYPE_MODEL: {
            const CModel* const model = static_cast<const CModelInstance&>(object).GetModel();
            if (!model) return false;
            const float distance = VectorDist(object.pos, view.position);
            for (std::uint32_t i = 0; i < model->pieceCount; ++i) {
                const CModelPiece& piece = model->pieces[i];
                const std::uint32_t lod = piece.GetLODIndex(g_CV_ModelLODOffset.value, distance);
                if (lod < piece.lodCount && piece.lods[lod].translucent) return true;
            }
            return false;
        }
        default:
            return false;
    }
}

namespace {

void AddObject(CQVObject* object, VisibleSets& out) {
    if (!object || !IsMainViewObject(*object)) return;
    if (object->renderExtras.renderMarks & kMarkInList) return;
    object->renderExtras.renderMarks |= kMarkInList;
    out.objects.push_back(object);
}

void CollectSector(WorldSector& sector, RenderBsp* bsp, VisibleSets& out) {
    out.sectors.push_back(&sector);
    if (bsp && sector.renderNodeIndex < bsp->nodeCount) {
        RenderSectorNode& node = bsp->nodes[sector.renderNodeIndex];
        for (std::uint32_t i = node.shadowBlockCount; i < node.blockCount; ++i) {
            WorldBlockEntry& block = node.blocks[i];
            if (block.flags & kBlockInList) continue;
            block.flags |= kBlockInList;
            out.blocks.push_back(&block);
        }
    }
    for (SectorLink* link = sector.links; link; link = link->nextInSector) AddObject(link->object, out);
}

}  // namespace

void CollectVisibleSets(const ViewParams& view, VisibleSets& out) {
    out.Clear();
    if (view.desc.explicitList == 1) {
        for (std::int32_t i = 0; i < view.desc.explicitObjectCount && view.desc.explicitObjects; ++i) {
            AddObject(view.desc.explicitObjects[i], out);
        }
    } else if (WorldSectorData* const sectors = world_GetClientBSP().GetSectorData(); sectors && sectors->IsLoaded()) {
        RenderBsp* const bsp = r_GetRenderWorldData().GetMainBsp();
        for (std::uint32_t i = 0; i < sectors->sectorCount; ++i) {
            if (sectors->sectors[i].enabled) CollectSector(sectors->sectors[i], bsp, out);
        }
    }
    // The in-list marks only keep duplicates out.
    for (WorldBlockEntry* block : out.blocks) block->flags &= static_cast<std::uint8_t>(~kBlockInList);
    for (CQVObject* object : out.objects) {
        object->renderExtras.renderMarks &= static_cast<std::uint16_t>(~kMarkInList);
    }
}
