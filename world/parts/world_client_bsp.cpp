/*
 * Holds the client's one world and takes it through loading and unloading. A world comes in
 * through LoadSharedWorld, from a stream, or InheritServerWorld, from the local server; both
 * unload first, which also drops the sectors and render data, so LoadClientFile has to follow
 * them. Tree, sectors and physics world belong to the client, while the shared data is held by a
 * per-side in-use mark. A failed load ends in Unload, so no half-loaded world remains.
 */
#include "world/parts/world_client_bsp.h"

#include "core/base/le_fields.h"
#include "core/base/strings.h"
#include "core/errors/error_report.h"
#include "world/file/world_shared_bsp.h"
#include "world/parts/world_part_shared.h"
#include "world/parts/world_render_hooks.h"
#include "world/parts/world_server_bsp.h"
#include "world/physics/physics_system.h"
#include "world/physics/physics_world.h"

namespace {

CWorldClientBSP g_worldClientBsp;

QV_HOLDER(IWorldServerBSP, g_pServerWorld, kWorldServerBSPName, kWorldServerBSPVersion);

}  // namespace

QV_REGISTER_IMPL(g_worldClientBsp, kWorldClientBSPName, kWorldClientBSPVersion);

CWorldClientBSP& world_GetClientBSP() { return g_worldClientBsp; }

CWorldClientBSP::CWorldClientBSP() = default;

CWorldClientBSP::~CWorldClientBSP() = default;

void CWorldClientBSP::CompressPosition(QVCompressedPosition& out, const QVVector& position) const {
    world_PackPosition(out, position);
}

void CWorldClientBSP::DecompressPosition(QVVector& out, const QVCompressedPosition& packed) const {
    world_UnpackPosition(out, packed);
}

// The leading :: picks the free function; without it the name would find this method.
bool CWorldClientBSP::IntersectSegment(const SegmentQuery& query, SegmentQueryResult& result) const {
    return ::IntersectSegment(query, result, tree_);
}

// Unlike the server's, the client's tree ends first, before its sectors and
// the renderer's data.
void CWorldClientBSP::Unload() {
    tree_.Term();
    sectors_.Unload();
    const WorldRenderHooks& render = world_GetRenderHooks();
    // Either hook may be unset, so each is tested before the call.
    if (render.freeWorldRenderData) render.freeWorldRenderData();
    if (render.freeUnusedRenderResources) render.freeUnusedRenderResources();
    CPhysicsSystem::Instance().ReleaseWorld(std::move(physicsWorld_));
    name_[0] = '\0';
    loaded_ = 0;
    inherited_ = 0;
    CWorldSharedBSP& shared = world_GetSharedBSP();
    // The client's mark goes first, so that Release no longer finds the client using the data.
    shared.SetInUse(WorldSide::kClient, false);
    shared.Release();
}

void CWorldClientBSP::TakeName(const char* worldName) { SafeStrcpy(name_, worldName ? worldName : "", sizeof(name_)); }

// Load fills the shared data and the client's tree together, and the physics world is made from
// that data, so it comes second. Don't pass GetWorldName()'s pointer: Unload empties that buffer
// before the name is read.
bool CWorldClientBSP::LoadSharedWorld(IInStream& stream, const char* worldName) {
    Unload();
    if (!world_GetSharedBSP().Load(stream, tree_, worldName) || !world_RemakePhysicsWorld(physicsWorld_)) {
        Unload();
        return false;
    }
    loaded_ = 1;
    world_GetSharedBSP().SetInUse(WorldSide::kClient, true);
    TakeName(worldName);
    return true;
}

// The old physics world is already released when making a new one fails, so the whole world is
// given up.
bool CWorldClientBSP::RecreatePhysicsWorld() {
    if (world_RemakePhysicsWorld(physicsWorld_)) return true;
    Unload();
    return false;
}

bool CWorldClientBSP::InheritServerWorld(const char* worldName) {
    Unload();
    // Without a loaded server world there is no layout to copy and no
    // shared data to hold. A server world set aside beside a newer load is
    // loaded still, but the shared data is no longer its own.
    const CWorldSharedBSP& shared = world_GetSharedBSP();
    // Tested after Unload, so the checks see the shared data as Release left it. The order
    // matters: each pointer is tested before it is used, and the layout is copied only once the
    // server is known to hold the shared data.
    if (!g_pServerWorld || !g_pServerWorld->IsLoaded() || !shared.IsLoaded() || !shared.IsInUse(WorldSide::kServer) ||
        !g_pServerWorld->GetWorldTree() ||
        !tree_.CopyLayout(*g_pServerWorld->GetWorldTree()) || !world_RemakePhysicsWorld(physicsWorld_)) {
        Unload();
        return false;
    }
    loaded_ = 1;
    inherited_ = 1;
    world_GetSharedBSP().SetInUse(WorldSide::kClient, true);
    TakeName(worldName);
    return true;
}

// Header, renderer's section and sectors are read from one stream in this order. A failure unloads
// the shared world loaded before it too.
bool CWorldClientBSP::LoadClientFile(IInStream& stream) {
    CLEFieldReader fields(stream);
    const std::uint32_t tag = fields.U32();
    const std::uint32_t version = fields.U32();
    if (fields.Failed() || tag != kClientWorldFileTag || version != kClientWorldFileVersion ||
        !LoadRenderWorldData(stream) || !LoadSectors(stream)) {
        Unload();
        return false;
    }
    return true;
}

bool CWorldClientBSP::LoadRenderWorldData(IInStream& stream) {
    const WorldRenderHooks& render = world_GetRenderHooks();
    // Without a renderer's loader this is false, and LoadClientFile fails with it.
    return render.loadWorldRenderData && render.loadWorldRenderData(stream) != 0;
}

bool CWorldClientBSP::LoadSectors(IInStream& stream) {
    if (!sectors_.Load(stream)) return false;
    // The renderer skips the blocks of such a sector; say so once, here.
    const WorldRenderHooks& render = world_GetRenderHooks();
    const std::uint32_t nodes = render.mainRenderNodeCount ? render.mainRenderNodeCount() : 0;
    // With 4 render nodes, index 3 is fine and index 4 is reported; the load succeeds either way.
    // Without the count hook nothing is checked.
    for (std::uint32_t i = 0; render.mainRenderNodeCount && i < sectors_.sectorCount; ++i) {
        const WorldSector& sector = sectors_.sectors[i];
        if (sector.renderNodeIndex >= nodes) {
            sys_DebugPrint("Sector '%s' names render node %u of %u: it draws no world blocks\n", sector.name,
                           sector.renderNodeIndex, nodes);
        }
    }
    return true;
}
