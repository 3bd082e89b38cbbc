/*
 * Turns convex brushes into one BSP of their union. Each face starts as a large quad that the
 * other faces of its brush clip down; pieces inside other brushes are then cut away, and what
 * remains is the boundary. BuildNode takes the boundary polygons one at a time as splitters, sorts
 * the rest in front or behind, and emits polygons, vertices and normals through BuildState. Face
 * normals must be unit length and point outwards, because distances, sides and solidity are all
 * read from them.
 */
#include "tools/world/brush_builder.h"

#include <cmath>
#include <cstddef>

namespace {

// Points within this of a plane count as on it.
constexpr double kOnPlane = 0.01;
// Half the side of the quad each face polygon is clipped from.
constexpr double kFaceQuadHalfSide = 1.0e5;

struct Vec {
    double x = 0, y = 0, z = 0;
    Vec operator+(const Vec& b) const { return {x + b.x, y + b.y, z + b.z}; }
    Vec operator-(const Vec& b) const { return {x - b.x, y - b.y, z - b.z}; }
    Vec operator*(double f) const { return {x * f, y * f, z * f}; }
    double Dot(const Vec& b) const { return x * b.x + y * b.y + z * b.z; }
    Vec Cross(const Vec& b) const { return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x}; }
};

Vec ToVec(const QVVector& v) { return {v.x, v.y, v.z}; }
QVVector ToQV(const Vec& v) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }

struct Plane {
    Vec normal;
    double distance = 0;
    double Side(const Vec& p) const { return normal.Dot(p) - distance; }
};

// The points run counter-clockwise seen from the front of the plane, and an empty list means the
// polygon was clipped away. Cutting changes the points alone, so every fragment keeps its face's
// plane and surface data.
struct Polygon {
    std::vector<Vec> points;
    Plane plane;
    std::uint8_t polyFlags = 0;
    std::uint16_t textureFlags = 0;
    std::uint32_t material = kNoRenderMaterial;
};

enum class Side { kFront, kBack, kSpanning, kOn };

// One corner beyond the tolerance decides for its side, and corners within it have no vote:
// distances of 5, 0.004 and 0 give kFront, while 5 and -3 give kSpanning. A polygon without points
// comes out as kOn.
Side Classify(const Polygon& poly, const Plane& plane) {
    bool front = false, back = false;
    for (const Vec& p : poly.points) {
        const double d = plane.Side(p);
        if (d > kOnPlane) front = true;
        if (d < -kOnPlane) back = true;
    }
    if (front && back) return Side::kSpanning;
    if (front) return Side::kFront;
    if (back) return Side::kBack;
    return Side::kOn;
}

// Both parts keep the winding; a part with fewer than 3 points is empty.
void Split(const Polygon& poly, const Plane& plane, Polygon& front, Polygon& back) {
    front = back = poly;
    front.points.clear();
    back.points.clear();
    const std::size_t n = poly.points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vec& a = poly.points[i];
        const Vec& b = poly.points[(i + 1) % n];
        const double da = plane.Side(a);
        const double db = plane.Side(b);
        // A corner within the tolerance goes to both parts, so they meet there without a computed
        // cut.
        if (da >= -kOnPlane) front.points.push_back(a);
        if (da <= kOnPlane) back.points.push_back(a);
        // Only an edge running from clearly one side to clearly the other is cut, so da - db
        // cannot be near zero. With da = 3 and db = -1 the factor is 3 / 4, three quarters of the
        // way from a to b.
        if ((da > kOnPlane && db < -kOnPlane) || (da < -kOnPlane && db > kOnPlane)) {
            const Vec cut = a + (b - a) * (da / (da - db));
            front.points.push_back(cut);
            back.points.push_back(cut);
        }
    }
    if (front.points.size() < 3) front.points.clear();
    if (back.points.size() < 3) back.points.clear();
}

Plane PlaneOf(const BrushFace& face) { return {ToVec(face.normal), face.distance}; }

// The face's polygon: a large quad on its plane cut by the brush's other faces.
Polygon FacePolygon(const Brush& brush, std::size_t faceIndex) {
    const BrushFace& face = brush.faces[faceIndex];
    Polygon poly;
    poly.plane = PlaneOf(face);
    poly.polyFlags = face.polyFlags;
    poly.textureFlags = face.textureFlags;
    poly.material = face.material;
    const Vec n = poly.plane.normal;
    // The helper must not be parallel to the normal, or the cross product would vanish and the
    // scaling divide by zero. For n = (0, 0, 1) the helper is x, giving u = (0, -1, 0) and v = (1,
    // 0, 0).
    const Vec helper = std::fabs(n.x) < 0.9 ? Vec{1, 0, 0} : Vec{0, 1, 0};
    Vec u = helper.Cross(n);
    u = u * (1.0 / std::sqrt(u.Dot(u)));
    const Vec v = n.Cross(u);  // u x v = n: counter-clockwise from the front
    const Vec centre = n * poly.plane.distance;
    const double s = kFaceQuadHalfSide;
    poly.points = {centre - u * s - v * s, centre + u * s - v * s, centre + u * s + v * s, centre - u * s + v * s};
    for (std::size_t j = 0; j < brush.faces.size() && !poly.points.empty(); ++j) {
        if (j == faceIndex) continue;
        Polygon front, back;
        Split(poly, PlaneOf(brush.faces[j]), front, back);
        // The brush lies behind all its faces, so only the back part can still belong to it.
        poly.points = back.points;
    }
    return poly;
}

// The parts of the polygon (a face of brush `self`) outside brush `other`.
// Where faces of two brushes lie on one plane, a shared surface facing the
// same way is kept by the earlier brush only, and faces touching back to
// back are inside the union and go.
std::vector<Polygon> OutsideOf(const Polygon& poly, const Brush& other, std::size_t self, std::size_t otherIndex) {
    // Each plane of the other brush peels off the part in front of it, which is surely outside;
    // current is what has not been peeled off yet. One polygon can therefore come back as several
    // pieces.
    std::vector<Polygon> kept;
    Polygon current = poly;
    for (const BrushFace& face : other.faces) {
        const Plane plane = PlaneOf(face);
        const Side side = Classify(current, plane);
        if (side == Side::kFront) {
            kept.push_back(current);
            return kept;
        }
        if (side == Side::kOn) {
            const bool sameFacing = current.plane.normal.Dot(plane.normal) > 0;
            if (sameFacing && self < otherIndex) {
                kept.push_back(current);
                return kept;
            }
            // Lying on this plane settles nothing for parts beyond the other brush's edges, so the
            // remaining faces still get to cut those off. Only what stays behind them is dropped.
            continue;
        }
        if (side == Side::kSpanning) {
            Polygon front, back;
            Split(current, plane, front, back);
            if (!front.points.empty()) kept.push_back(front);
            current = back;
            if (current.points.empty()) return kept;
        }
    }
    return kept;  // what is left lies inside the other brush
}

// Shared by all BuildNode calls of one model. The normals table is the caller's and may already
// hold entries from other models.
struct BuildState {
    BspSource* bsp;
    std::vector<QVVector>* normals;
};

// The limit applies to the squared length, so normals within about 1e-5 of each other share the
// first one stored.
std::uint32_t SharedNormal(std::vector<QVVector>& normals, const Vec& n) {
    const QVVector q = ToQV(n);
    for (std::size_t i = 0; i < normals.size(); ++i) {
        if ((normals[i] - q).MagSqr() < 1e-10f) return static_cast<std::uint32_t>(i);
    }
    normals.push_back(q);
    return static_cast<std::uint32_t>(normals.size() - 1);
}

// Works like SharedNormal with a wider limit, about 1e-4 in distance, so corners that separate
// cuts computed slightly differently become one vertex.
std::uint32_t SharedVertex(std::vector<QVVector>& vertices, const Vec& p) {
    const QVVector q = ToQV(p);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        if ((vertices[i] - q).MagSqr() < 1e-8f) return static_cast<std::uint32_t>(i);
    }
    vertices.push_back(q);
    return static_cast<std::uint32_t>(vertices.size() - 1);
}

std::uint32_t EmitPolygon(BuildState& state, const Polygon& poly) {
    BspSourcePoly out;
    out.flags = poly.polyFlags;
    out.textureFlags = poly.textureFlags;
    out.material = poly.material;
    out.normalIndex = SharedNormal(*state.normals, poly.plane.normal);
    out.distance = static_cast<float>(poly.plane.distance);
    // Comparing with the first index as well as the last catches a loop that closes on itself:
    // corners resolving to 4, 5, 6, 4 are stored as 4, 5, 6.
    for (const Vec& p : poly.points) {
        const std::uint32_t index = SharedVertex(state.bsp->vertices, p);
        // Points that merged into their neighbour add nothing.
        if (!out.vertexIndices.empty() && (out.vertexIndices.back() == index || out.vertexIndices.front() == index)) {
            continue;
        }
        out.vertexIndices.push_back(index);
    }
    state.bsp->polys.push_back(out);
    return static_cast<std::uint32_t>(state.bsp->polys.size() - 1);
}

// The cross products of the triangle fan add up to twice the area, so the limit means an area of
// 5e-5. Fewer than three points sum to zero and count as small.
bool IsSmall(const Polygon& poly) {
    Vec twiceArea;
    for (std::size_t i = 1; i + 1 < poly.points.size(); ++i) {
        twiceArea = twiceArea + (poly.points[i] - poly.points[0]).Cross(poly.points[i + 1] - poly.points[0]);
    }
    return std::sqrt(twiceArea.Dot(twiceArea)) < 1e-4;
}

// The node index, or the leaf a side without polygons ends in.
std::int32_t BuildNode(BuildState& state, std::vector<Polygon> polys, std::int32_t emptyLeaf) {
    // The splitter is not passed on and each other polygon adds at most one piece per side, so
    // both lists are shorter than this one and the recursion ends. The six faces of a lone box
    // form a chain of back children: each front is -1 and the last back is -2.
    if (polys.empty()) return emptyLeaf;
    const Polygon splitter = polys.front();
    std::vector<Polygon> front, back;
    for (std::size_t i = 1; i < polys.size(); ++i) {
        const Polygon& poly = polys[i];
        switch (Classify(poly, splitter.plane)) {
        case Side::kFront: front.push_back(poly); break;
        case Side::kBack: back.push_back(poly); break;
        case Side::kOn:
            // Facing the same way it bounds the same solid (behind); facing
            // away its solid is in front.
            (poly.plane.normal.Dot(splitter.plane.normal) > 0 ? back : front).push_back(poly);
            break;
        case Side::kSpanning: {
            Polygon f, b;
            Split(poly, splitter.plane, f, b);
            // Slivers left by a cut bound nothing worth a node.
            if (!f.points.empty() && !IsSmall(f)) front.push_back(f);
            if (!b.points.empty() && !IsSmall(b)) back.push_back(b);
            break;
        }
        }
    }
    const std::uint32_t polyIndex = EmitPolygon(state, splitter);
    const std::int32_t nodeIndex = static_cast<std::int32_t>(state.bsp->nodes.size());
    // The node takes its slot before its children are built, which makes the root of a non-empty
    // tree node 0. The links are filled in afterwards by index, because the recursive calls may
    // grow the vector and move its elements.
    state.bsp->nodes.push_back({polyIndex, 0, 0});
    const std::int32_t frontChild = BuildNode(state, std::move(front), -1);
    const std::int32_t backChild = BuildNode(state, std::move(back), -2);
    state.bsp->nodes[static_cast<std::size_t>(nodeIndex)].front = frontChild;
    state.bsp->nodes[static_cast<std::size_t>(nodeIndex)].back = backChild;
    return nodeIndex;
}

}  // namespace

// For a face at distance 10 and a margin of 1, a point at 9 along the normal is rejected and one
// at 8.9 passes. A brush without faces contains every point.
bool Brush::ContainsPoint(const QVVector& p, float margin) const {
    for (const BrushFace& face : faces) {
        if (face.normal.Dot(p) - face.distance >= -margin) return false;
    }
    return true;
}

Brush& Brush::WithFlags(std::uint8_t polyFlags, std::uint16_t textureFlags) {
    for (BrushFace& face : faces) {
        face.polyFlags = polyFlags;
        face.textureFlags = textureFlags;
    }
    return *this;
}

Brush& Brush::WithMaterial(std::uint32_t material) {
    for (BrushFace& face : faces) face.material = material;
    return *this;
}

Brush BoxBrush(const QVVector& lo, const QVVector& hi) {
    Brush brush;
    // A lower bound is written as an upper one on the reversed axis: x >= -2 becomes -x <= 2.
    brush.faces = {{{1, 0, 0}, hi.x}, {{-1, 0, 0}, -lo.x}, {{0, 1, 0}, hi.y},
                   {{0, -1, 0}, -lo.y}, {{0, 0, 1}, hi.z}, {{0, 0, -1}, -lo.z}};
    return brush;
}

namespace {
// The plane through (x0, y0) and (x1, y1) along z, its normal up and to -x.
BrushFace SlopeFace(float x0, float y0, float x1, float y1) {
    // The normal is the direction turned a quarter to the left. From (0, 1) to (4, 4) it is (-0.6,
    // 0.8), with distance 0.8 at either end. The points must differ, or the length to divide by is
    // zero.
    const Vec along{x1 - x0, y1 - y0, 0};
    Vec n{-along.y, along.x, 0};
    n = n * (1.0 / std::sqrt(n.Dot(n)));
    BrushFace face;
    face.normal = ToQV(n);
    face.distance = static_cast<float>(n.Dot({x0, y0, 0}));
    return face;
}
}  // namespace

Brush WedgeBrush(const QVVector& lo, const QVVector& hi) {
    Brush brush;
    // The slope stands in for the box's low x and high y faces, which leaves a prism with five
    // faces.
    brush.faces = {{{1, 0, 0}, hi.x}, {{0, -1, 0}, -lo.y}, {{0, 0, 1}, hi.z}, {{0, 0, -1}, -lo.z}};
    brush.faces.push_back(SlopeFace(lo.x, lo.y, hi.x, hi.y));
    return brush;
}

Brush RampBrush(const QVVector& lo, const QVVector& hi) { return WedgeBrush(lo, hi); }

std::vector<std::vector<QVVector>> BrushPolygons(const Brush& brush) {
    std::vector<std::vector<QVVector>> polygons;
    for (std::size_t f = 0; f < brush.faces.size(); ++f) {
        const Polygon poly = FacePolygon(brush, f);
        if (poly.points.empty()) continue;
        std::vector<QVVector>& out = polygons.emplace_back();
        for (const Vec& p : poly.points) out.push_back(ToQV(p));
    }
    return polygons;
}

BspSource BuildBrushBsp(const std::vector<Brush>& brushes, std::vector<QVVector>& normals, std::uint32_t flags) {
    std::vector<Polygon> boundary;
    for (std::size_t b = 0; b < brushes.size(); ++b) {
        for (std::size_t f = 0; f < brushes[b].faces.size(); ++f) {
            std::vector<Polygon> pieces{FacePolygon(brushes[b], f)};
            // A face clipped away entirely stops here, since Classify would put an empty polygon
            // on every plane.
            if (pieces.front().points.empty()) continue;
            for (std::size_t o = 0; o < brushes.size() && !pieces.empty(); ++o) {
                if (o == b) continue;
                std::vector<Polygon> outside;
                for (const Polygon& piece : pieces) {
                    for (Polygon& part : OutsideOf(piece, brushes[o], b, o)) outside.push_back(std::move(part));
                }
                // What survives one brush is the input for the next, so the order of cutting
                // affects how a face is divided up.
                pieces = std::move(outside);
            }
            for (Polygon& piece : pieces) {
                if (!IsSmall(piece)) boundary.push_back(std::move(piece));
            }
        }
    }
    BspSource bsp;
    bsp.flags = flags;
    BuildState state{&bsp, &normals};
    // Without any boundary the root becomes -1, an empty leaf, and FitBox leaves the box as it
    // was.
    bsp.root = BuildNode(state, std::move(boundary), -1);
    bsp.FitBox();
    return bsp;
}

BspSource BuildMovableBrushBsp(const std::vector<Brush>& brushes, const QVVector& origin,
                               std::vector<QVVector>& normals) {
    std::vector<Brush> moved = brushes;
    for (Brush& brush : moved) {
        // Taking the origin as zero shifts each plane by the origin's extent along its normal: x
        // <= 10 with an origin at x = 8 becomes x <= 2.
        for (BrushFace& face : brush.faces) face.distance -= face.normal.Dot(origin);
    }
    return BuildBrushBsp(moved, normals, 0x2);
}

bool BspPolygonsAreSound(const BspSource& bsp, const std::vector<QVVector>& normals, float tolerance) {
    for (const BspSourcePoly& poly : bsp.polys) {
        const std::size_t n = poly.vertexIndices.size();
        if (n < 3 || poly.normalIndex >= normals.size()) return false;
        const Vec normal = ToVec(normals[poly.normalIndex]);
        for (std::size_t i = 0; i < n; ++i) {
            const Vec a = ToVec(bsp.vertices[poly.vertexIndices[i]]);
            const Vec b = ToVec(bsp.vertices[poly.vertexIndices[(i + 1) % n]]);
            // The indices wrap round, so the turns at the closing corners are tested too. The
            // cross product grows with both edge lengths, so the tolerance is not an angle: a
            // slight right turn may pass between short edges and fail between long ones.
            const Vec c = ToVec(bsp.vertices[poly.vertexIndices[(i + 2) % n]]);
            if (std::fabs(normal.Dot(a) - poly.distance) > tolerance) return false;
            // Every turn is to the left seen from the front (collinear allowed).
            if ((b - a).Cross(c - b).Dot(normal) < -tolerance) return false;
        }
    }
    return true;
}
