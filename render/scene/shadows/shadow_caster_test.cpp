/*
 * Decides whether a caster's shadow volume stays clear of the view's near quad, for point and
 * directional lights. TestShadowVolume builds the volume of the caster's box and clips the near
 * quad against it; TestCasterVolume asks whether the caster lies outside the space between the
 * near quad and the light. True is the proven answer, and doubtful input gives false. The near
 * quad and the caster volume are built on first need and kept in globals that belong to one test
 * object at a time.
 */
#include "render/scene/shadows/shadow_caster_test.h"

#include <cmath>

#include "render/scene/shadows/shadow_box_tables.h"
#include "world/sectors/world_sectors.h"

namespace {

// A light in the near plane (or parallel to it) within this gets no volume.
constexpr float kFlatTolerance = 0.0001f;
// Shorter cross products give no trustworthy plane.
constexpr float kMinNormalLength = 1e-12f;
// A quad clipped by at most nine planes gains at most one point per plane.
constexpr std::uint32_t kMaxClipPoints = 13;
// Reached from a corner region such as 26, where three faces see the light and six edges form the
// outline.
constexpr std::uint32_t kMaxShadowPlanes = 9;

// The near quad of the last test that asked for it. The owner pointer is the only key, so a change
// to the owner's view would not refresh the points.
struct NearQuadCache {
    const ShadowCasterTest* owner = nullptr;
    QVVector points[4];
};

struct CasterVolumeCacheOwner {
    const ShadowCasterTest* owner = nullptr;
};

NearQuadCache g_nearQuad;
CasterVolumeCacheOwner g_casterVolumeOwner;
ShadowCasterCacheBuilds g_builds;

// The usual right-handed a x b (the vector type's Cross is b x a).
QVVector CrossOf(const QVVector& a, const QVVector& b) { return b.Cross(a); }

bool Finite(const QVVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool FiniteBounds(const float bounds[6], bool sphere) {
    // A sphere is centre and radius, four floats; the last two entries are not read and need not
    // be set.
    const int count = sphere ? 4 : 6;
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(bounds[i])) return false;
    }
    return true;
}

// The bounds as a box; false for a negative radius or an inverted box.
bool BoundsToBox(const float bounds[6], bool sphere, float box[6]) {
    if (!FiniteBounds(bounds, sphere)) return false;
    if (sphere) {
        const float r = bounds[3];
        if (r < 0.0f) return false;
        for (int a = 0; a < 3; ++a) {
            box[a] = bounds[a] - r;
            box[a + 3] = bounds[a] + r;
        }
        return true;
    }
    for (int a = 0; a < 6; ++a) box[a] = bounds[a];
    // Equal sides pass, so flat boxes go on to ClassifyRegion. An inverted box or a NaN does not.
    return box[0] <= box[3] && box[1] <= box[4] && box[2] <= box[5];
}

bool BoxHasPoint(const float box[6], const QVVector& p) {
    return p.x >= box[0] && p.x <= box[3] && p.y >= box[1] && p.y <= box[4] && p.z >= box[2] && p.z <= box[5];
}

float Axis(const QVVector& v, int a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); }

ClipPlane MakePlane(const QVVector& normal, float dist) {
    ClipPlane plane;
    plane.normal = normal;
    plane.dist = dist;
    // The mask is derived from the normal, so planes are made or turned through here to keep the
    // two in step.
    plane.signMask = SectorSignMask(normal);
    return plane;
}

// The unit normal of a x b, or false when it is too short to trust.
bool UnitCross(const QVVector& a, const QVVector& b, QVVector& out) {
    out = CrossOf(a, b);
    const float length = out.Mag();
    if (!(length > kMinNormalLength)) return false;
    out *= 1.0f / length;
    return true;
}

void Negate(ClipPlane& plane) {
    plane = MakePlane(-plane.normal, -plane.dist);
}

// Leaves p on the negative side, which is the inside of a shadow volume.
void OrientAway(ClipPlane& plane, const QVVector& p) {
    if (PlaneDistance(plane, p) > 0.0f) Negate(plane);
}

// Leaves p on the positive side, which is the inside of a caster volume. The two kinds of volume
// use opposite signs, so these helpers must not be exchanged.
void OrientToward(ClipPlane& plane, const QVVector& p) {
    if (PlaneDistance(plane, p) < 0.0f) Negate(plane);
}

QVVector BoxCentre(const float box[6]) {
    return {(box[0] + box[3]) * 0.5f, (box[1] + box[4]) * 0.5f, (box[2] + box[5]) * 0.5f};
}

// Adds the face planes of the region's mask; edge planes come from the caller.
void AddFacePlanes(const float box[6], std::uint32_t region, ClipPlane* planes, std::uint32_t& count) {
    for (std::uint32_t f = 0; f < 6; ++f) {
        if ((kShadowFaceMasks[f] >> region) & 1u) {
            const QVVector n{kShadowBoxFaceNormals[f][0], kShadowBoxFaceNormals[f][1], kShadowBoxFaceNormals[f][2]};
            // No turning needed: the face normals already point out of the box.
            planes[count++] = MakePlane(n, ShadowBoxFaceDistance(box, f));
        }
    }
}

// The light's region around the box, by each axis's index (0, 1 or 2, or
// more for a degenerate case); kShadowRegionDegenerate for those.
template <typename AxisIndex>
std::uint32_t ClassifyRegion(const float box[6], AxisIndex axisIndex) {
    bool flat[3];
    for (int a = 0; a < 3; ++a) flat[a] = box[a] == box[a + 3];
    static constexpr std::uint32_t kWeight[3] = {1, 3, 9};
    std::uint32_t region = 0;
    for (int a = 0; a < 3; ++a) {
        // The third argument says whether another axis is flat. Both callers then answer 1 for
        // this axis, which keeps zero-length edges out of the outline. A box flat on two axes ends
        // up as region 13, which has no planes, and the test gives false.
        const std::uint32_t index = axisIndex(a, flat[a], flat[(a + 1) % 3] || flat[(a + 2) % 3]);
        if (index > 2) return kShadowRegionDegenerate;
        // For the box 0 to 1 on each axis and a light at (10, 0.5, 0.5), the indices 2, 1, 1 give
        // 2 + 3 + 9 = 14, where only the +x face and its four edges count.
        region += index * kWeight[a];
    }
    return region;
}

// The volume's planes for the region: the silhouette edges' planes (from
// the caller, false when one has no trustworthy normal) turned away from the
// box centre, then the faces that see the light.
template <typename EdgePlane>
bool BuildShadowVolumePlanes(const float box[6], std::uint32_t region, EdgePlane edgePlane, ClipPlane* planes,
                             std::uint32_t& count) {
    const QVVector centre = BoxCentre(box);
    count = 0;
    for (std::uint32_t e = 0; e < 12; ++e) {
        if (!((kShadowEdgeMasks[e] >> region) & 1u)) continue;
        const QVVector a = ShadowBoxCorner(box, kShadowBoxEdges[e][0]);
        const QVVector b = ShadowBoxCorner(box, kShadowBoxEdges[e][1]);
        // One edge without a usable plane fails the whole build, since leaving it out would give a
        // different volume.
        if (!edgePlane(a, b, planes[count])) return false;
        OrientAway(planes[count++], centre);
    }
    AddFacePlanes(box, region, planes, count);
    return true;
}

}  // namespace

ShadowCasterTest::~ShadowCasterTest() {
    // A later test could be created at this address and would otherwise take over the old quad or
    // caster volume as its own.
    if (g_nearQuad.owner == this) g_nearQuad.owner = nullptr;
    if (g_casterVolumeOwner.owner == this) g_casterVolumeOwner.owner = nullptr;
}

const QVVector* ShadowCasterTest::NearQuad() {
    if (g_nearQuad.owner != this) {
        static constexpr std::uint32_t kOrder[4] = {3, 0, 1, 2};
        // Corners 3, 0, 1, 2 in this order go round the quad, so neighbours in the array share an
        // edge. Both clipping and BuildCasterVolume depend on that.
        for (std::uint32_t i = 0; i < 4; ++i) g_nearQuad.points[i] = view_.corners[kOrder[i]];
        g_nearQuad.owner = this;
        ++g_builds.nearQuad;
    }
    return g_nearQuad.points;
}

// Corners 1 and 3 are diagonally opposite, so their midpoint is the centre.
QVVector ShadowCasterTest::NearQuadCentre() const { return (view_.corners[1] + view_.corners[3]) * 0.5f; }

// Clips the quad against one plane after another, keeping the part with negative distance. True
// means nothing is left, so the quad lies outside the volume. With no planes the quad survives and
// the answer is false.
bool ShadowCasterTest::NearQuadClippedAway(const ClipPlane* planes, std::uint32_t planeCount) {
    QVVector buffers[2][kMaxClipPoints];
    const QVVector* quad = NearQuad();
    for (std::uint32_t i = 0; i < 4; ++i) buffers[0][i] = quad[i];
    std::uint32_t count = 4;
    std::uint32_t from = 0;
    for (std::uint32_t p = 0; p < planeCount; ++p) {
        const QVVector* const in = buffers[from];
        // The two buffers swap roles after each plane, since the input must stay whole while the
        // output is written.
        QVVector* const out = buffers[from ^ 1];
        float dists[kMaxClipPoints];
        for (std::uint32_t i = 0; i < count; ++i) dists[i] = PlaneDistance(planes[p], in[i]);
        std::uint32_t outCount = 0;
        std::uint32_t prev = count - 1;
        for (std::uint32_t cur = 0; cur < count; prev = cur, ++cur) {
            const float dp = dists[prev], dc = dists[cur];
            if (std::signbit(dp) != std::signbit(dc) && outCount < kMaxClipPoints) {
                const float sum = std::fabs(dp) + std::fabs(dc);
                // The crossing point by distance ratio: distances -1 and 3 give t = 0.25, a
                // quarter of the way from the previous point.
                const float t = sum > 0.0f ? std::fabs(dp) / sum : 0.0f;
                out[outCount++] = in[prev] + (in[cur] - in[prev]) * t;
            }
            if (dc < 0.0f && outCount < kMaxClipPoints) out[outCount++] = in[cur];
        }
        // Stopping here also keeps count above zero, which count - 1 needs in the next round.
        if (outCount == 0) return true;
        count = outCount;
        from ^= 1;
    }
    return false;
}

// The returned volume is shared storage, valid until another test asks for its own. It is reset
// before building because BuildCasterVolume appends to count.
const ShadowCasterTest::CasterVolume& ShadowCasterTest::GetCasterVolume() {
    static CasterVolume volume;
    if (g_casterVolumeOwner.owner != this) {
        volume = CasterVolume();
        BuildCasterVolume(volume);
        g_casterVolumeOwner.owner = this;
        ++g_builds.casterVolume;
    }
    return volume;
}

bool ShadowCasterTest::CasterOutsideVolume(const float bounds[6], bool sphere) {
    if (HasUserClipPlane() || !FiniteBounds(bounds, sphere)) return false;
    const CasterVolume& volume = GetCasterVolume();
    // Must come before the planes are used: a flat volume may hold only some of them.
    if (volume.flat) return false;
    if (sphere) {
        if (bounds[3] < 0.0f) return false;
        const QVVector centre{bounds[0], bounds[1], bounds[2]};
        return SphereOutsidePlanes(centre, bounds[3], volume.count, volume.planes);
    }
    float box[6];
    if (!BoundsToBox(bounds, false, box)) return false;
    return BoxOutsidePlanes(box, volume.count, volume.planes);
}

bool PointShadowCasterTest::TestShadowVolume(const float bounds[6], bool sphere) {
    if (HasUserClipPlane() || !Finite(light_)) return false;
    NearQuad();
    float box[6];
    if (!BoundsToBox(bounds, sphere, box)) return false;
    // A light inside the box has no outline to extrude, and a box around the quad's centre already
    // touches the quad.
    if (BoxHasPoint(box, light_) || BoxHasPoint(box, NearQuadCentre())) return false;

    const std::uint32_t region = ClassifyRegion(box, [&](int a, bool flat, bool otherFlat) -> std::uint32_t {
        const float l = Axis(light_, a);
        if (flat && l == box[a]) return kShadowRegionDegenerate;
        // With another axis flat this one counts as within, so only the flat axis can see the
        // light.
        if (otherFlat) return 1;
        return l > box[a + 3] ? 2 : (l >= box[a] ? 1 : 0);
    });
    if (region == kShadowRegionDegenerate) return false;
    ClipPlane planes[kMaxShadowPlanes + 3];
    std::uint32_t count = 0;
    const auto throughLight = [&](const QVVector& a, const QVVector& b, ClipPlane& plane) {
        QVVector n;
        // The plane holds the light and both edge ends. It fails when the light lies on the edge's
        // line, where the cross product vanishes.
        if (!UnitCross(a - light_, b - light_, n)) return false;
        plane = MakePlane(n, n.Dot(light_));
        return true;
    };
    if (!BuildShadowVolumePlanes(box, region, throughLight, planes, count)) return false;
    return NearQuadClippedAway(planes, count);
}

bool PointShadowCasterTest::TestCasterVolume(const float bounds[6], bool sphere) {
    return CasterOutsideVolume(bounds, sphere);
}

// Six inward planes around the pyramid from the light to the near quad: the near plane, four sides
// through the light, and a cap through the light with the far plane's normal.
void PointShadowCasterTest::BuildCasterVolume(CasterVolume& volume) {
    const QVVector* quad = NearQuad();
    const ClipPlane& nearPlane = view_.planes[kPlaneNear];
    // A light this close to the near plane leaves a pyramid without thickness. Written as a
    // negated comparison so that a NaN distance is flat as well.
    if (!Finite(light_) || !(std::fabs(PlaneDistance(nearPlane, light_)) > kFlatTolerance)) {
        volume.flat = true;
        return;
    }
    // Halfway between the light and the quad's centre is inside the pyramid, so it can settle the
    // sign of each plane, whichever side of the near plane the light is on.
    const QVVector reference = (light_ + NearQuadCentre()) * 0.5f;
    volume.planes[volume.count++] = nearPlane;
    // The quad holds corners 3, 0, 1, 2: edges (0, 3), (1, 0), (2, 1), (3, 2).
    for (std::uint32_t i = 0; i < 4; ++i) {
        const QVVector& a = quad[(i + 1) % 4];
        const QVVector& b = quad[i];
        QVVector n;
        if (!UnitCross(a - light_, b - light_, n)) {
            volume.flat = true;
            return;
        }
        volume.planes[volume.count++] = MakePlane(n, n.Dot(light_));
    }
    const QVVector& farNormal = view_.planes[kPlaneFar].normal;
    volume.planes[volume.count++] = MakePlane(farNormal, farNormal.Dot(light_));
    for (std::uint32_t i = 0; i < volume.count; ++i) OrientToward(volume.planes[i], reference);
}

bool DirectionalShadowCasterTest::TestShadowVolume(const float bounds[6], bool sphere) {
    if (HasUserClipPlane() || !Finite(direction_)) return false;
    NearQuad();
    float box[6];
    if (!BoundsToBox(bounds, sphere, box)) return false;
    // Unlike the point light's test there is no light position to check, only the quad's centre.
    if (BoxHasPoint(box, NearQuadCentre())) return false;

    const std::uint32_t region = ClassifyRegion(box, [&](int a, bool flat, bool otherFlat) -> std::uint32_t {
        const float d = Axis(direction_, a);
        if (flat && d == 0.0f) return kShadowRegionDegenerate;
        if (d == 0.0f || otherFlat) return 1;
        // The light comes from the side opposite to its direction: (0, 0, -1) gives the indices 1,
        // 1, 2 and region 22, where the +z face sees it.
        return d < 0.0f ? 2 : 0;
    });
    if (region == kShadowRegionDegenerate) return false;
    ClipPlane planes[kMaxShadowPlanes + 3];
    std::uint32_t count = 0;
    const auto alongLight = [&](const QVVector& a, const QVVector& b, ClipPlane& plane) {
        QVVector n;
        if (!UnitCross(b - a, direction_, n)) return false;
        // The plane contains the edge and runs along the light, so either end of the edge gives
        // the same distance.
        plane = MakePlane(n, n.Dot(a));
        return true;
    };
    if (!BuildShadowVolumePlanes(box, region, alongLight, planes, count)) return false;
    return NearQuadClippedAway(planes, count);
}

bool DirectionalShadowCasterTest::TestCasterVolume(const float bounds[6], bool sphere) {
    return CasterOutsideVolume(bounds, sphere);
}

void DirectionalShadowCasterTest::BuildCasterVolume(CasterVolume& volume) {
    const QVVector* quad = NearQuad();
    // A direction almost parallel to the near plane would sweep the quad within its own plane and
    // enclose nothing.
    if (!Finite(direction_) || !(std::fabs(view_.forward.Dot(direction_)) > kFlatTolerance)) {
        volume.flat = true;
        return;
    }
    // One step from the quad's centre against the light's travel, which is inside the volume. That
    // volume is an endless prism of five planes: the near plane and four sides, with no cap
    // because the light has no position.
    const QVVector reference = NearQuadCentre() - direction_;
    volume.planes[volume.count++] = view_.planes[kPlaneNear];
    // Edges (3, 0), (0, 1), (1, 2), (2, 3) of the quad's corners 3, 0, 1, 2.
    for (std::uint32_t i = 0; i < 4; ++i) {
        const QVVector& a = quad[i];
        const QVVector& b = quad[(i + 1) % 4];
        QVVector n;
        if (!UnitCross(b - a, direction_, n)) {
            volume.flat = true;
            return;
        }
        volume.planes[volume.count++] = MakePlane(n, n.Dot(a));
    }
    for (std::uint32_t i = 0; i < volume.count; ++i) OrientToward(volume.planes[i], reference);
}

// A copy of the running totals of cache builds; an unchanged number after a query means the cached
// data was reused.
ShadowCasterCacheBuilds GetShadowCasterCacheBuilds() { return g_builds; }
