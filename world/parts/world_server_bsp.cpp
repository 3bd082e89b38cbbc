#include "world/parts/world_server_bsp.h"

#include "world/file/world_shared_bsp.h"
#include "world/parts/world_part_shared.h"
#include "world/physics/physics_system.h"
#include "world/physics/physics_world.h"

namespace {

CWorldServerBSP g_worldServerBsp;

}  // namespace

QV_REGISTER_IMPL(g_worldServerBsp, kWorldServerBSPName, kWorldServerBSPVersion);
QV_REGISTER_IMPL(g_worldServerBsp, kWorldName, kWorldVersion);

CWorldServerBSP& world_GetServerBSP() { return g_worldServerBsp; }

CWorldServerBSP::CWorldServerBSP() = default;

// A world left loaded at exit goes with its physics world; the shared data
// is the shared world's to free.
CWorldServerBSP::~CWorldServerBSP() = default;

void CWorldServerBSP::CompressPosition(QVCompressedPosition& out, const QVVector& position) const {
    world_PackPosition(out, position);
}

void CWorldServerBSP::DecompressPosition(QVVector& out, const QVCompressedPosition& packed) const {
    world_UnpackPosition(out, packed);
}

bool CWorldServerBSP::IntersectSegment(const SegmentQuery& query, SegmentQueryResult& result) const {
    return ::IntersectSegment(query, result, tree_);
}

// Unlike the client's, the server's tree ends last, after the shared release.
void CWorldServerBSP::Unload() {
    CPhysicsSystem::Instance().ReleaseWorld(std::move(physicsWorld_));
    boxMin_ = boxMax_ = QVVector{};
    loaded_ = 0;
    CWorldSharedBSP& shared = world_GetSharedBSP();
    shared.SetInUse(WorldSide::kServer, false);
    shared.Release();
    tree_.Term();
}

bool CWorldServerBSP::Load(IInStream& stream, const char* worldName) {
    Unload();
    CWorldSharedBSP& shared = world_GetSharedBSP();
    if (!shared.Load(stream, tree_, worldName)) {
        Unload();
        return false;
    }
    const QVVector margin(kWorldBoxMargin, kWorldBoxMargin, kWorldBoxMargin);
    boxMin_ = shared.GetExtentsMin() - margin;
    boxMax_ = shared.GetExtentsMax() + margin;
    if (!RecreatePhysicsWorld()) {
        Unload();
        return false;
    }
    loaded_ = 1;
    shared.SetInUse(WorldSide::kServer, true);
    return true;
}

bool CWorldServerBSP::RecreatePhysicsWorld() { return world_RemakePhysicsWorld(physicsWorld_); }

void CWorldServerBSP::GetWorldBox(QVVector& boxMin, QVVector& boxMax) const {
    boxMin = boxMin_;
    boxMax = boxMax_;
}

// Written as "not inside" so that a point with a NaN coordinate is outside.
bool CWorldServerBSP::IsOutsideWorldBox(const QVVector& point) const {
    const bool inside = point.x >= boxMin_.x && point.y >= boxMin_.y && point.z >= boxMin_.z && point.x <= boxMax_.x &&
                        point.y <= boxMax_.y && point.z <= boxMax_.z;
    return !inside;
}
