/*
 * Gathers the sectors, world blocks and objects that can be seen, either by walking from a start
 * sector through portals or by searching a box. A walk loads the caller's planes at the bottom of
 * a shared stack; each portal entered is clipped by the current planes, and the edges of what is
 * left give the planes for the sector behind it. Contents are tested against the planes of the
 * route that reached them, and marks on the items keep the lists free of duplicates. The plane
 * stack, clip buffers and frames are shared, so one walk or box search runs at a time.
 */
#include "render/scene/portal_walk.h"

#include <cmath>

#include "objects/base/qv_object.h"
#include "render/scene/scene_renderer.h"
#include "render/world/render_sector_node.h"
#include "render/world/render_world_data.h"
#include "world/parts/world_client_bsp.h"
#include "world/sectors/sector_links.h"
#include "world/sectors/world_sectors.h"

namespace {

// The walks share the plane stack, the clip buffers and the frame stack.
bool g_walking = false;

// Holds the walking flag for its scope. A guard made while the flag is already set is refused and
// leaves the flag alone when destroyed; otherwise a refused inner call would let another walk in
// while the outer one still used the shared buffers.
class WalkGuard {
public:
    WalkGuard() : refused_(g_walking) { g_walking = true; }
    ~WalkGuard() {
        if (!refused_) g_walking = false;
    }
    WalkGuard(const WalkGuard&) = delete;
    WalkGuard& operator=(const WalkGuard&) = delete;
    bool Refused() const { return refused_; }

private:
    bool refused_;
};

// ClipPortal reads a polygon from one buffer while writing the next into the other. Its result may
// point in here, so it lasts only until the next ClipPortal call.
QVVector g_clipBuffers[2][kClipPortalVertices];

struct WalkContext {
    const VisWorld& world;
    const VisVolume& volume;
    std::uint32_t mode;
    VisLists lists;
    // Counts visits, not distinct sectors: one reached by two routes adds two.
    std::uint32_t visitedVisible = 0;
    ClipPlaneStack& stack;
};

// One sector on the walk path, and how far through its portals it got.
struct WalkFrame {
    WorldSector* sector = nullptr;
    // The frame's planes are stack entries first to first + count - 1; a child's planes start
    // right after them.
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::uint32_t depth = 0;
    std::uint32_t nextPortal = 0;
    bool started = false;
    bool walking = false;
};

std::vector<WalkFrame>& Frames() {
    static std::vector<WalkFrame> frames;
    return frames;
}

void BlockBox(const WorldBlockEntry& block, float box[6]) {
    for (int i = 0; i < 3; ++i) {
        box[i] = block.boxMin[i];
        box[3 + i] = block.boxMax[i];
    }
}

void SectorBox(const WorldSector& sector, float box[6]) {
    const float values[6] = {sector.bounds.min.x, sector.bounds.min.y, sector.bounds.min.z,
                             sector.bounds.max.x, sector.bounds.max.y, sector.bounds.max.z};
    for (int i = 0; i < 6; ++i) box[i] = values[i];
}

RenderSectorNode* SectorNode(const WalkContext& ctx, const WorldSector& sector) {
    // The index comes from the file.
    if (!ctx.world.bsp || sector.renderNodeIndex >= ctx.world.bsp->nodeCount) return nullptr;
    return &ctx.world.bsp->nodes[sector.renderNodeIndex];
}

void AddBlocks(WalkContext& ctx, const WorldSector& sector, bool shadowOnly, std::uint32_t planeCount,
               const ClipPlane* planes) {
    RenderSectorNode* const node = SectorNode(ctx, sector);
    if (!node || !ctx.lists.blocks) return;
    // Shadow blocks are taken from the front of the node's array; the min keeps a larger
    // shadowBlockCount from running past the blocks.
    const std::uint32_t end = shadowOnly ? std::min(node->shadowBlockCount, node->blockCount) : node->blockCount;
    for (std::uint32_t i = 0; i < end; ++i) {
        WorldBlockEntry& block = node->blocks[i];
        if (block.flags & kBlockInList) continue;
        float box[6];
        BlockBox(block, box);
        if (!IsBoxVisible(ctx.volume, box, planeCount, planes)) continue;
        // Marked only once accepted: a block outside these planes gets another chance if its
        // sector is reached through a different portal.
        block.flags |= kBlockInList;
        ctx.lists.blocks->push_back(&block);
    }
}

void AddSectorObjects(WalkContext& ctx, const WorldSector& sector, std::uint32_t planeCount,
                      const ClipPlane* planes) {
    for (SectorLink* link = sector.links; link; link = link->nextInSector) {
        CQVObject* const object = link->object;
        if (!object || (object->renderExtras.renderMarks & kMarkInList)) continue;
        if (!IsObjectVisible(ctx.volume, *object, planeCount, planes)) continue;
        // Keeps an object to one entry, whether it is linked from several sectors or its sector is
        // visited again.
        object->renderExtras.renderMarks |= kMarkInList;
        ctx.lists.objects->push_back(object);
    }
}

void AddSectorContents(WalkContext& ctx, WorldSector& sector, std::uint32_t planeCount, const ClipPlane* planes) {
    if (ctx.lists.sectors && !sector.inList) {
        sector.inList = 1;
        ctx.lists.sectors->push_back(&sector);
    }
    // A sector with visibleInView set gives all its blocks in every mode, even
    // kVisModeSectorsOnly; the mode decides only for the others. In sectors-only mode those return
    // before their objects are looked at.
    if (sector.visibleInView) {
        ++ctx.visitedVisible;
        AddBlocks(ctx, sector, false, planeCount, planes);
    } else if (ctx.mode == kVisModeAllBlocks) {
        AddBlocks(ctx, sector, false, planeCount, planes);
    } else if (ctx.mode == kVisModeShadowBlocks) {
        AddBlocks(ctx, sector, true, planeCount, planes);
    } else {
        return;
    }
    if (ctx.lists.objects) AddSectorObjects(ctx, sector, planeCount, planes);
}

// The sector a portal leads to from `from` when the eye may look through
// it, with the new frame's planes pushed on the stack; null otherwise.
WorldSector* EnterPortal(WalkContext& ctx, const WalkFrame& frame, const WorldPortal& portal,
                         std::uint32_t* newCount) {
    WorldSector* const next = portal.sectors[0] == frame.sector ? portal.sectors[1] : portal.sectors[0];
    // onPath stops the walk from looping through a sector it is still inside; a finished sector
    // may be entered again by another route.
    if (!next || next->onPath || !next->enabled) return nullptr;
    const QVVector& eye = ctx.volume.eye;
    const float c = portal.plane.normal.Dot(eye) - portal.plane.dist;
    ctx.stack.PopTo(frame.first + frame.count);
    // This close to the plane, the sign of c says little about the side and edge planes would lie
    // almost flat on the portal, so the child inherits the frame's planes. The eye must also be
    // near the portal itself, not just its endless plane.
    if (std::fabs(c) < kEyeOnPortal) {
        if (!SphereContainsPoint(portal.centre, portal.radius + kEyeOnPortal, eye)) return nullptr;
        // Push takes a reference into this same array, so room is made first; growing during the
        // loop would leave the reference dangling. With first 4 and count 6, entries 4 to 9 are
        // copied to 10 to 15, which needs 16.
        ctx.stack.Reserve(frame.first + 2 * frame.count);
        for (std::uint32_t i = 0; i < frame.count; ++i) ctx.stack.Push(*ctx.stack.At(frame.first + i));
        *newCount = frame.count;
        return next;
    }
    const bool positive = c > 0.0f;
    // An eye on the positive side can look only into sectors[1], and one on the negative side only
    // into sectors[0]; a portal that would lead back towards the eye is rejected.
    if (next != portal.sectors[positive ? 1 : 0] || !PortalTouchesVolume(portal, ctx.volume)) return nullptr;
    if (frame.count == 0) {
        *newCount = AddPortalEdgePlanes(eye, portal.vertexCount, ctx.stack, portal.vertices, positive);
        return next;
    }
    const QVVector* clipped = nullptr;
    // The child's planes come from the clipped polygon's edges and replace the frame's, whose
    // effect is already in the polygon's shape.
    const std::uint32_t kept = ClipPortal(portal, frame.count, ctx.stack.At(frame.first), &clipped);
    if (kept < 3) return nullptr;
    *newCount = AddPortalEdgePlanes(eye, kept, ctx.stack, clipped, positive);
    return next;
}

// Depth first in portal order, as a recursion would go, on a stack of frames
// so a long chain of sectors cannot exhaust the call stack.
void WalkSectors(WalkContext& ctx, WorldSector& start, std::uint32_t planeCount) {
    std::vector<WalkFrame>& frames = Frames();
    frames.clear();
    WalkFrame first;
    first.sector = &start;
    first.count = planeCount;
    frames.push_back(first);
    while (!frames.empty()) {
        WalkFrame& frame = frames.back();
        if (!frame.started) {
            frame.started = true;
            // The start sector is walked even when switched off. Any other switched-off sector
            // still adds its own contents, but its portals are not followed.
            frame.walking = frame.sector->switchedOn || frame.depth == 0;
            if (frame.walking) frame.sector->onPath = 1;
        }
        WorldSector* next = nullptr;
        std::uint32_t nextCount = 0;
        // nextPortal stays in the frame, so once a child is finished the search resumes at the
        // following portal.
        while (frame.walking && !next && frame.nextPortal < frame.sector->portalCount) {
            const WorldPortal* const portal = frame.sector->portals[frame.nextPortal++];
            if (portal) next = EnterPortal(ctx, frame, *portal, &nextCount);
        }
        if (next) {
            WalkFrame child;
            child.sector = next;
            child.first = frame.first + frame.count;
            child.count = nextCount;
            child.depth = frame.depth + 1;
            frames.push_back(child);  // `frame` is not used past here
            continue;
        }
        // Clearing onPath lets another route come back with different planes. Contents are added
        // after the portals are done, so a chain A to B to C lists C first and A last.
        if (frame.walking) frame.sector->onPath = 0;
        AddSectorContents(ctx, *frame.sector, frame.count, ctx.stack.At(frame.first));
        ctx.stack.PopTo(frame.first);
        frames.pop_back();
    }
}

struct BoxSearch {
    WalkContext* ctx;
    std::uint32_t planeCount;
};

// Callback for FindSectorsInBox. Portals play no part: bounds and contents are tested against the
// caller's own planes, which stay at the bottom of the stack.
void AddBoxSector(WorldSector& sector, void* user) {
    BoxSearch& search = *static_cast<BoxSearch*>(user);
    if (!sector.enabled) return;
    float box[6];
    SectorBox(sector, box);
    const ClipPlane* const planes = search.ctx->stack.At(0);
    if (!IsBoxVisible(search.ctx->volume, box, search.planeCount, planes)) return;
    AddSectorContents(*search.ctx, sector, search.planeCount, planes);
}

}  // namespace

VisWorld VisWorld::Client() {
    return VisWorld{world_GetClientBSP().GetSectorData(), r_GetRenderWorldData().GetMainBsp()};
}

void ClipPlaneStack::Reserve(std::uint32_t needed) {
    // Sizes go up in whole steps: 257 needed gives (257 / 256 + 1) * 256 = 512. An empty array is
    // filled even for 0, so At(0) has storage. Growing can move the planes, so pointers from At()
    // must be fetched again afterwards.
    if (needed <= planes_.size() && !planes_.empty()) return;
    planes_.resize((needed / kClipPlaneGrowth + 1) * kClipPlaneGrowth);
}

void ClipPlaneStack::Load(std::uint32_t planeCount, const ClipPlane* planes) {
    Reserve(planeCount);
    for (std::uint32_t i = 0; i < planeCount; ++i) planes_[i] = planes[i];
    count_ = planeCount;
}

void ClipPlaneStack::Push(const ClipPlane& plane) {
    Reserve(count_ + 1);
    planes_[count_++] = plane;
}

ClipPlaneStack& GetClipPlaneStack() {
    static ClipPlaneStack stack;
    return stack;
}

bool PortalTouchesVolume(const WorldPortal& portal, const VisVolume& volume) {
    if (volume.kind == kVisVolumeSphere) {
        // The sphere cuts the portal's plane in a circle, which is compared with the portal's
        // bounding circle in that plane. Radius 5 at distance 3 gives a circle of radius 4; with a
        // portal radius of 2 the reach is 6, and a squared centre distance of 40 leaves 40 - 9 =
        // 31, below 36, so they touch.
        const float e = portal.plane.normal.Dot(volume.centre) - portal.plane.dist;
        if (volume.radius <= std::fabs(e)) return false;
        const float reach = portal.radius + std::sqrt(volume.radius * volume.radius - e * e);
        return reach * reach > VectorDistSqr(portal.centre, volume.centre) - e * e;
    }
    if (volume.kind != kVisVolumeView) return true;
    // f is the portal centre's depth ahead of the eye, so the portal spans f - g to f + g. The
    // vertices are tested only when that span crosses the eye's plane or the far plane: with far
    // 100, f 98 and g 5 it runs from 93 to 103, and one vertex nearer than 100 is enough.
    const float f = volume.forward.Dot(portal.centre) - volume.forwardDotEye;
    const float g = portal.radius;
    if (f - g < 0.0f) {
        if (!(f + g > 0.0f)) return false;
        for (std::uint32_t i = 0; i < portal.vertexCount; ++i) {
            if (volume.forward.Dot(portal.vertices[i]) - volume.forwardDotEye > 0.0f) return true;
        }
        return false;
    }
    if (f + g <= volume.far) return true;
    if (!(f - g < volume.far)) return false;
    for (std::uint32_t i = 0; i < portal.vertexCount; ++i) {
        if (volume.forward.Dot(portal.vertices[i]) - (volume.forwardDotEye + volume.far) < 0.0f) return true;
    }
    return false;
}

std::uint32_t ClipPortal(const WorldPortal& portal, std::uint32_t planeCount, const ClipPlane* planes,
                         const QVVector** clipped) {
    *clipped = portal.vertices;
    std::uint32_t count = portal.vertexCount;
    if (count > kClipPortalVertices) return 0;
    // Each plane adds at most one vertex: this budget keeps every polygon in the buffers.
    const std::uint32_t budget = std::min(planeCount, kClipPortalVertices - count);
    const QVVector* source = portal.vertices;
    std::uint32_t buffer = 0;
    for (std::uint32_t p = 0; p < budget; ++p) {
        const ClipPlane& plane = planes[p];
        const float centre = PlaneDistance(plane, portal.centre);
        // A portal wholly outside one plane is gone; one wholly inside is not cut by it, so no
        // buffer is written.
        if (centre < -portal.radius) return 0;
        if (centre > portal.radius) continue;
        QVVector* const out = g_clipBuffers[buffer];
        std::uint32_t kept = 0;
        bool fits = true;
        for (std::uint32_t i = 0; i < count && fits; ++i) {
            const QVVector& a = source[i];
            const QVVector& b = source[(i + 1) % count];
            const float d0 = PlaneDistance(plane, a);
            const float d1 = PlaneDistance(plane, b);
            // The budget holds for convex portals; a file's portal need not
            // be one. Past the buffer, stop narrowing: that only loosens culling.
            const std::uint32_t adds = (d0 >= 0.0f ? 1u : 0u) + ((d0 >= 0.0f) != (d1 >= 0.0f) ? 1u : 0u);
            if (kept + adds > kClipPortalVertices) {
                fits = false;
                break;
            }
            if (d0 >= 0.0f) out[kept++] = a;
            if ((d0 >= 0.0f) != (d1 >= 0.0f)) {
                // The signs differ, so the divisor cannot be zero; d0 = 3 and d1 = -1 give t =
                // 0.75, three quarters of the way from a to b.
                const float t = d0 / (d0 - d1);
                out[kept++] = a + (b - a) * t;
            }
        }
        // source and count still describe the last complete polygon, because the unfinished one
        // went into the other buffer.
        if (!fits) break;
        count = kept;
        source = out;
        buffer ^= 1;
        if (count < 3) return 0;
    }
    *clipped = source;
    return count;
}

std::uint32_t AddPortalEdgePlanes(const QVVector& eye, std::uint32_t vertexCount, ClipPlaneStack& stack,
                                  const QVVector* vertices, bool eyeOnPositiveSide) {
    if (vertexCount == 0) return 0;
    stack.Reserve(stack.Count() + vertexCount);
    std::uint32_t pushed = 0;
    // Starting at the last vertex makes the first edge the one that closes the polygon.
    const QVVector* previous = &vertices[vertexCount - 1];
    for (std::uint32_t i = 0; i < vertexCount; previous = &vertices[i++]) {
        const QVVector& current = vertices[i];
        const double ex = double(current.x) - previous->x, ey = double(current.y) - previous->y,
                     ez = double(current.z) - previous->z;
        if (ex * ex + ey * ey + ez * ez < double(kMinPortalEdgeSqr)) continue;
        const double wx = double(eye.x) - current.x, wy = double(eye.y) - current.y, wz = double(eye.z) - current.z;
        // Edge cross (eye - current) is normal to the plane through the eye and the edge, and must
        // point into the portal, since ClipPortal keeps distances of 0 and up. For an eye at (0,
        // 0, 5) on the positive side and an edge from (1, -1, 0) to (-1, -1, 0) it is (0, 10, -2),
        // which keeps the origin. The opposite vertex order would keep the outside; from the other
        // side of the portal the sign is turned.
        double nx = ey * wz - ez * wy, ny = ez * wx - ex * wz, nz = ex * wy - ey * wx;
        if (!eyeOnPositiveSide) {
            nx = -nx;
            ny = -ny;
            nz = -nz;
        }
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        // The eye on the edge's line: no plane to make.
        if (!(length > 0.0)) continue;
        ClipPlane plane;
        plane.normal = QVVector{float(nx / length), float(ny / length), float(nz / length)};
        plane.dist = float((nx * current.x + ny * current.y + nz * current.z) / length);
        plane.signMask = SectorSignMask(plane.normal);
        stack.Push(plane);
        ++pushed;
    }
    return pushed;
}

// Only items still in the lists are reset, so the lists must not be emptied first. With all false,
// block and object marks stay set, which lets several searches add to the same lists without
// duplicates; the last one has to clear them.
void ClearVisibleMarks(const VisLists& lists, bool all) {
    if (lists.sectors) {
        for (WorldSector* sector : *lists.sectors) sector->inList = 0;
    }
    if (!all) return;
    if (lists.blocks) {
        for (WorldBlockEntry* block : *lists.blocks) block->flags &= static_cast<std::uint8_t>(~kBlockInList);
    }
    if (lists.objects) {
        for (CQVObject* object : *lists.objects) {
            object->renderExtras.renderMarks &= static_cast<std::uint16_t>(~kMarkInList);
        }
    }
}

bool FindVisibleFromPoint(const VisWorld& world, const VisVolume& volume, std::uint32_t planeCount,
                          const ClipPlane* planes, const VisLists& lists, bool clearMarks, std::uint32_t mode,
                          std::uint32_t* visitedVisible) {
    const WalkGuard guard;
    if (guard.Refused()) return false;
    if (visitedVisible) *visitedVisible = 0;
    // The sector is looked up from volume.start, while the portal planes are built from
    // volume.eye.
    WorldSector* const start = world.sectors ? world.sectors->FindSectorAtPoint(volume.start) : nullptr;
    if (!start || !start->enabled) {
        // Marks kept by earlier searches on these lists are cleared even though this one found no
        // start.
        ClearVisibleMarks(lists, clearMarks);
        return false;
    }
    ClipPlaneStack& stack = GetClipPlaneStack();
    stack.Load(planeCount, planes);
    WalkContext ctx{world, volume, mode, lists, 0, stack};
    WalkSectors(ctx, *start, planeCount);
    stack.PopTo(0);
    if (visitedVisible) *visitedVisible = ctx.visitedVisible;
    ClearVisibleMarks(lists, clearMarks);
    return true;
}

bool FindVisibleFromPoint(const VisVolume& volume, std::uint32_t planeCount, const ClipPlane* planes,
                          const VisLists& lists, bool clearMarks, std::uint32_t mode, std::uint32_t* visitedVisible) {
    return FindVisibleFromPoint(VisWorld::Client(), volume, planeCount, planes, lists, clearMarks, mode,
                                visitedVisible);
}

bool FindVisibleInBox(const VisWorld& world, const VisVolume& volume, const float box[6], std::uint32_t planeCount,
                      const ClipPlane* planes, const VisLists& lists, bool clearMarks, std::uint32_t mode,
                      std::uint32_t* visitedVisible) {
    const WalkGuard guard;
    if (guard.Refused()) return false;
    ClipPlaneStack& stack = GetClipPlaneStack();
    stack.Load(planeCount, planes);
    WalkContext ctx{world, volume, mode, lists, 0, stack};
    // Without sectors nothing is found, but the result is still true.
    if (world.sectors) {
        BoxSearch search{&ctx, planeCount};
        world.sectors->FindSectorsInBox(box, AddBoxSector, &search);
    }
    stack.PopTo(0);
    if (visitedVisible) *visitedVisible = ctx.visitedVisible;
    ClearVisibleMarks(lists, clearMarks);
    return true;
}

bool FindVisibleInBox(const VisVolume& volume, const float box[6], std::uint32_t planeCount,
                      const ClipPlane* planes, const VisLists& lists, bool clearMarks, std::uint32_t mode,
                      std::uint32_t* visitedVisible) {
    return FindVisibleInBox(VisWorld::Client(), volume, box, planeCount, planes, lists, clearMarks, mode,
                            visitedVisible);
}

// Needs no WalkGuard, as it uses neither the plane stack nor the clip buffers. It does share
// kMarkInList with the walks, so an object still marked by an earlier search is skipped.
bool AddVisibleObjectsFromList(const VisVolume& volume, std::uint32_t planeCount, const ClipPlane* planes,
                               std::uint32_t objectCount, CQVObject* const* objects, std::vector<CQVObject*>& out,
                               bool clearMarks) {
    for (std::uint32_t i = 0; i < objectCount && objects; ++i) {
        CQVObject* const object = objects[i];
        if (!object || (object->renderExtras.renderMarks & kMarkInList)) continue;
        if (!IsObjectVisible(volume, *object, planeCount, planes)) continue;
        object->renderExtras.renderMarks |= kMarkInList;
        out.push_back(object);
    }
    // Clears the marks of everything in out, including objects that were there before the call.
    if (clearMarks) ClearVisibleMarks(VisLists{nullptr, nullptr, &out}, true);
    return true;
}
