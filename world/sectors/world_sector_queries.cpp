// Point, box and sphere tests of sectors and the walks of the sector tree.
#include "world/sectors/world_sectors.h"

namespace {

// An axis other than 0 or 1 reads z, so callers must rule out the leaf axis first.
float Along(const QVVector& v, std::uint32_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

float PlaneSide(const SectorPlane& plane, const QVVector& point) {
    return plane.normal.Dot(point) - plane.distance;
}

}  // namespace

// Rows are picked by the sign mask and columns give the x, y and z index into a six-float box. Bit
// 1 is set for a negative y, so mask 0 takes max y: {0, 4, 2} is min x, max y, min z, and an
// all-positive normal has mask 5, the max corner {3, 4, 5}.
const std::uint8_t kSectorBoxCorners[8][3] = {
    {0, 4, 2}, {3, 4, 2}, {0, 1, 2}, {3, 1, 2}, {0, 4, 5}, {3, 4, 5}, {0, 1, 5}, {3, 1, 5},
};

// A zero component may fall on either side, since it adds nothing to the dot product: (1, 0, 0)
// gives 1 | 4 = 5.
std::uint32_t SectorSignMask(const QVVector& normal) {
    std::uint32_t mask = 0;
    if (normal.x >= 0.0f) mask |= 1;
    if (normal.y < 0.0f) mask |= 2;
    if (normal.z >= 0.0f) mask |= 4;
    return mask;
}

bool SphereTouchesBox(const QVVector& centre, float radius, const QVBox& box) {
    // Sums the squared gap per axis; an axis on which the centre lies between the faces adds
    // nothing. Gaps of 3 and 4 give 25, which a radius of 5 still touches.
    float distanceSqr = 0.0f;
    for (std::uint32_t axis = 0; axis < 3; ++axis) {
        const float c = Along(centre, axis);
        const float low = Along(box.min, axis);
        const float high = Along(box.max, axis);
        if (c < low) distanceSqr += (low - c) * (low - c);
        if (c > high) distanceSqr += (c - high) * (c - high);
    }
    return distanceSqr <= radius * radius;
}

bool WorldSector::ContainsPoint(const QVVector& point) const {
    if (!BoxContainsPoint(bounds, point)) return false;
    for (std::uint32_t i = 0; i < planeCount; ++i) {
        // Written as a negated >= so that a NaN distance counts as outside.
        if (!(PlaneSide(planes[i], point) >= 0.0f)) return false;
    }
    return true;
}

bool WorldSector::TouchesBox(const float box[6]) const {
    // Strict comparisons: a box that merely shares a face with the bounds does not touch.
    if (!(box[0] < bounds.max.x && box[1] < bounds.max.y && box[2] < bounds.max.z && box[3] > bounds.min.x &&
          box[4] > bounds.min.y && box[5] > bounds.min.z))
        return false;
    for (std::uint32_t i = 0; i < planeCount; ++i) {
        // The corner furthest along the normal: if even that is outside, all are.
        const std::uint8_t* const corner = kSectorBoxCorners[planes[i].signMask & 7];
        const QVVector furthest{box[corner[0]], box[corner[1]], box[corner[2]]};
        if (!(PlaneSide(planes[i], furthest) >= 0.0f)) return false;
    }
    return true;
}

bool WorldSector::TouchesSphere(const QVVector& centre, float radius) const {
    if (!SphereTouchesBox(centre, radius, bounds)) return false;
    for (std::uint32_t i = 0; i < planeCount; ++i) {
        // The normal must have unit length for -radius to be a true distance here.
        if (!(PlaneSide(planes[i], centre) >= -radius)) return false;
    }
    return true;
}

// Follows a single path down the tree and returns the first listed sector that holds the point.
// Inner nodes may list sectors too, so a node's own list is tested before going down.
WorldSector* WorldSectorData::FindSectorAtPoint(const QVVector& point) const {
    const SectorTreeNode* node = nodeCount ? &nodes[0] : nullptr;
    while (node) {
        for (std::uint32_t i = 0; i < node->sectorCount; ++i) {
            if (node->sectors[i]->ContainsPoint(point)) return node->sectors[i];
        }
        if (node->axis >= kSectorLeafAxis) return nullptr;
        // A point exactly on the split goes above, so the tree must file sectors by the same rule.
        node = Along(point, node->axis) < node->split ? node->below : node->above;
    }
    return nullptr;
}

// Depth-first walk: low and high prune the tree, then the exact sector test decides. For a box
// query, low must be the start of six contiguous floats, because TouchesBox reads the max corner
// through it as well.
void WorldSectorData::Walk(const float low[3], const float high[3], bool sphere, const QVVector& centre,
                           float radius, SectorCallback callback, void* user) {
    if (nodeCount == 0 || !callback) return;
    std::uint32_t depth = 0;
    const SectorTreeNode* node = &nodes[0];
    while (node) {
        for (std::uint32_t i = 0; i < node->sectorCount; ++i) {
            WorldSector& sector = *node->sectors[i];
            const bool touches = sphere ? sector.TouchesSphere(centre, radius) : sector.TouchesBox(low);
            if (touches) callback(sector, user);
        }
        const SectorTreeNode* next = nullptr;
        if (node->axis < kSectorLeafAxis) {
            const std::uint32_t axis = node->axis;
            // A range that ends exactly on the split goes down both sides, since points on the
            // split belong to the above child.
            if (high[axis] < node->split) {
                next = node->below;
            } else if (low[axis] > node->split) {
                next = node->above;
            } else {
                // The load refuses trees that reach a node twice, so a walk
                // pushes at most once per node.
                if (node->above && depth < nodeCount) stack_[depth++] = node->above;
                next = node->below;
            }
        }
        // A leaf or a missing child resumes at the last above child put aside; an empty stack ends
        // the walk.
        if (!next && depth > 0) next = stack_[--depth];
        node = next;
    }
}

void WorldSectorData::FindSectorsInBox(const float box[6], SectorCallback callback, void* user) {
    // The centre and radius are fillers that the box branch does not read.
    Walk(box, box + 3, false, QVVector(), 0.0f, callback, user);
}

void WorldSectorData::FindSectorsInSphere(const QVVector& centre, float radius, SectorCallback callback,
                                          void* user) {
    // The cube around the sphere serves the pruning alone; sectors are tested against the sphere
    // itself.
    const float low[3] = {centre.x - radius, centre.y - radius, centre.z - radius};
    const float high[3] = {centre.x + radius, centre.y + radius, centre.z + radius};
    Walk(low, high, true, centre, radius, callback, user);
}
