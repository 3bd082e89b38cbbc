// The occlusion test of 3D sounds: the world models between the listener and
// the sound, polygon by polygon, weighed by the game. The server's world is
// asked while it has one (a local game's), else the client's; both are asked
// afresh each time, since a local server may be gone by the next test.
#include <algorithm>

#include "qv_client_shell.h"
#include "sound/instances/sound_instance_kinds.h"
#include "sound/sound_mgr.h"
#include "world/bsp/world_bsp.h"
#include "world/file/sound_hit_filter.h"
#include "world/file/world_shared_bsp.h"
#include "world/parts/world_client_bsp.h"
#include "world/parts/world_server_bsp.h"
#include "world/query/segment_query.h"

QV_HOLDER(IClientShell, g_pOcclusionShell, kClientShellName, kClientShellVersion);
QV_HOLDER(IWorldServerBSP, g_pServerWorld, kWorldServerBSPName, kWorldServerBSPVersion);
QV_HOLDER(IWorldClientBSP, g_pClientWorld, kWorldClientBSPName, kWorldClientBSPVersion);
QV_HOLDER(IWorldSharedBSP, g_pSharedWorld, kWorldSharedBSPName, kWorldSharedBSPVersion);

namespace {

// World models, whole, and every polygon the segment passes.
constexpr std::uint32_t kOcclusionQueryFlags = kSegmentQueryAllObjects | kSegmentQueryFlaggedOnly | kSegmentQueryPolygons;

struct OcclusionWalk {
    IClientShell* shell = nullptr;
    const IWorldSharedBSP* shared = nullptr;
    CQVObject* object = nullptr;
    QVVector soundPos;
    float innerRadiusSqr = 0.0f;
    bool skipInner = false;
    float occlusion = 0.0f;
    float obstruction = 0.0f;
};

std::uint8_t AcceptWorldModel(CQVObject* object, void* user) {
    if (!world_IsSoundOccluder(object)) return 0;
    static_cast<OcclusionWalk*>(user)->object = object;
    return 1;
}

// Every polygon is weighed and passed through, so that the walk goes on.
std::uint8_t WeighPolygon(PolyHandle handle, void* user, const QVVector& hitPoint) {
    auto& walk = *static_cast<OcclusionWalk*>(user);
    const WorldPoly* const poly = world_SoundOcclusionHitFilter(*walk.shared, handle);
    if (!poly) return 0;
    QVSoundOcclusionHit hit;
    hit.point = hitPoint;
    hit.object = walk.object;
    hit.surfaceFlags = poly->textureFlags;
    hit.occlusionIndex = poly->occlusionIndex;
    float occlusion = 0.0f;
    float obstruction = 0.0f;
    walk.shell->OnSoundOcclusionHit(&hit, &occlusion, &obstruction);
    if (walk.skipInner && VectorDistSqr(hitPoint, walk.soundPos) < walk.innerRadiusSqr) return 0;
    walk.occlusion = std::min(walk.occlusion, occlusion);
    walk.obstruction = std::max(walk.obstruction, obstruction);
    return 0;
}

}  // namespace

QVResult C3DSoundInstance::TestOcclusion(float* occlusion, float* obstruction) {
    OcclusionWalk walk;
    walk.shell = g_pOcclusionShell;
    walk.shared = g_pSharedWorld;
    walk.soundPos = position_;
    walk.skipInner = (flags_ & PLAYSOUND_USEOCCLUSION_NOINNERRADIUS) != 0;
    walk.innerRadiusSqr = innerRadius_ * innerRadius_;
    if (walk.shell && walk.shared) {
        SegmentQuery query;
        query.from = GetSoundMgr()->GetListenerPosition();
        query.to = position_;
        query.flags = kOcclusionQueryFlags;
        query.objectFilter = AcceptWorldModel;
        query.polyFilter = WeighPolygon;
        query.filterUser = &walk;
        SegmentQueryResult result;
        if (g_pServerWorld && g_pServerWorld->IsLoaded()) {
            g_pServerWorld->IntersectSegment(query, result);
        } else if (g_pClientWorld && g_pClientWorld->IsLoaded()) {
            g_pClientWorld->IntersectSegment(query, result);
        }
    }
    if (occlusion) *occlusion = walk.occlusion;
    if (obstruction) *obstruction = walk.obstruction;
    return QV_OK;
}
