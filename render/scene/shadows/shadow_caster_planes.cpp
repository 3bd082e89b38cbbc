/*
 * Builds the convex region from which a caster can shadow the view, and picks the volume list for
 * one caster. Frustum planes with the light in front are kept as they are. The remaining ones are
 * replaced by planes through the light and the outline they leave, found by counting how often
 * each frustum edge is used.
 */
#include "render/scene/shadows/shadow_caster_planes.h"

#include <utility>

#include "world/sectors/world_sectors.h"

namespace {

// Pairs of frustum corners, numbered as ViewParams::ComputeCorners does.
constexpr std::uint8_t kBoxEdgeTable[12][2] = {{3, 0}, {1, 2}, {0, 1}, {2, 3}, {4, 7}, {6, 5},
                                               {5, 4}, {7, 6}, {0, 4}, {7, 3}, {5, 1}, {2, 6}};

// Each edge occurs in two view planes, once with flag 0 and once with 1, so its direction tells
// which of the two faces turned away from the light.
struct PlaneEdges {
    std::uint8_t edges[4];
    // 1 runs the edge from its second corner to its first.
    std::uint8_t flags[4];
};

// By view plane: near, far, left, top, right, bottom.
constexpr PlaneEdges kPlaneEdges[kViewPlaneCount] = {
    {{0, 1, 2, 3}, {0, 0, 0, 0}},  {{4, 5, 6, 7}, {0, 0, 0, 0}},    {{3, 7, 9, 11}, {1, 1, 0, 0}},
    {{0, 4, 8, 9}, {1, 1, 1, 1}},  {{2, 6, 8, 10}, {1, 1, 0, 0}},   {{1, 5, 10, 11}, {1, 1, 1, 1}},
};

constexpr float kMinEdgePlaneNormal = 0.001f;

}  // namespace

std::uint32_t BuildShadowCasterPlanes(const ViewParams& view, const QVVector& light,
                                      ClipPlane planes[kMaxShadowCasterPlanes]) {
    std::uint32_t count = 0;
    std::uint8_t edgeCount[12] = {};
    std::uint8_t edgeFlag[12] = {};
    for (std::uint32_t p = 0; p < kViewPlaneCount; ++p) {
        // A light inside the frustum keeps all six planes and adds none. One behind only the near
        // plane keeps five and adds one for each near edge, nine in total.
        if (PlaneDistance(view.planes[p], light) >= 0.0f) {
            planes[count++] = view.planes[p];
            continue;
        }
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t edge = kPlaneEdges[p].edges[i];
            ++edgeCount[edge];
            edgeFlag[edge] = kPlaneEdges[p].flags[i];
        }
    }
    for (std::uint32_t e = 0; e < 12; ++e) {
        // Two uses mean both neighbouring faces are dropped and the edge is interior; zero means
        // both are kept. Only a single use lies on the outline.
        if (edgeCount[e] != 1) continue;
        QVVector start = view.corners[kBoxEdgeTable[e][0]];
        QVVector end = view.corners[kBoxEdgeTable[e][1]];
        if (edgeFlag[e]) std::swap(start, end);
        QVVector edge = end - start;
        if (edge.MagSqr() <= 0.0f) continue;
        edge.Normalize();
        QVVector toLight = light - start;
        if (toLight.MagSqr() <= 0.0f) continue;
        toLight.Normalize();
        // toLight x edge; the vector type's Cross is the other way round.
        QVVector normal = edge.Cross(toLight);
        const float length = normal.Mag();
        // For unit vectors this length is the sine of the angle between them, so a light almost in
        // line with the edge adds no plane. The negated test rejects NaN too.
        if (!(length >= kMinEdgePlaneNormal)) continue;
        normal *= 1.0f / length;
        ClipPlane& plane = planes[count++];
        plane.normal = normal;
        plane.dist = normal.Dot(light);
        plane.signMask = SectorSignMask(normal);
    }
    return count;
}

ShadowList ChooseShadowList(std::int32_t zPassMode, ShadowCasterTest& test, const float bounds[6], bool sphere) {
    // The caster is tested only in modes 1 and 2; true means its volume misses the near quad,
    // which depth-pass counting needs.
    switch (zPassMode) {
        case 1:
            return test.TestShadowVolume(bounds, sphere) ? ShadowList::kFast : ShadowList::kRobust;
        case 2:
            return test.TestCasterVolume(bounds, sphere) ? ShadowList::kFast : ShadowList::kRobust;
        case 3:
            return ShadowList::kFast;
        default:
            return ShadowList::kRobust;
    }
}
