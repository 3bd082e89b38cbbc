/*
 * Packs and unpacks positions through the registered compressor, using the shared world's extents,
 * and replaces a side's physics world.
 */
#include "world/parts/world_part_shared.h"

#include "world/file/world_shared_bsp.h"
#include "world/physics/physics_system.h"
#include "world/physics/physics_world.h"

namespace {

QV_HOLDER(ICompress, g_pCompress, kCompressName, kCompressVersion);

// Both directions must pass the same value, or unpacking would misread the packed form.
constexpr bool kHighPrecision = true;

}  // namespace

void world_PackPosition(QVCompressedPosition& out, const QVVector& position) {
    if (!g_pCompress) {
        out = QVCompressedPosition{};
        return;
    }
    const CWorldSharedBSP& shared = world_GetSharedBSP();
    g_pCompress->CompressPosition(out, position, shared.GetExtentsMin(), shared.GetReciprocalExtents(),
                                  kHighPrecision);
}

void world_UnpackPosition(QVVector& out, const QVCompressedPosition& packed) {
    if (!g_pCompress) {
        out = QVVector{};
        return;
    }
    const CWorldSharedBSP& shared = world_GetSharedBSP();
    g_pCompress->UncompressPosition(out, packed, shared.GetExtentsMin(), shared.GetExtentsMax(), kHighPrecision);
}

// The old world is released before the new one is made, so after a failure the caller holds null,
// not the old world.
bool world_RemakePhysicsWorld(QVOwned<CPhysicsWorld>& world) {
    CPhysicsSystem::Instance().ReleaseWorld(std::move(world));
    world = world_GetSharedBSP().CreatePhysicsWorld();
    return world != nullptr;
}
