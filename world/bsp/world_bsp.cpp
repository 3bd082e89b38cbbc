#include "world/bsp/world_bsp.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "core/base/le_fields.h"
#include "objects/base/chunk_allocator.h"

WorldBspNode g_bspEmptyLeaf{nullptr, nullptr, nullptr, kLeafEmpty, kAxisClassOblique};
WorldBspNode g_bspSolidLeaf{nullptr, nullptr, nullptr, kLeafSolid, kAxisClassOblique};

namespace {

constexpr std::uint32_t kCountBatchBytes = 1024;
constexpr std::uint32_t kNodeBatch = 64;
constexpr std::uint32_t kNodeRecordBytes = 12;
constexpr std::uint32_t kVertexBatch = 1024;
constexpr std::uint32_t kVertexRecordBytes = 12;
constexpr std::uint32_t kPolygonHeadBytes = 12;
constexpr std::uint32_t kVertexRefBytes = 4;
constexpr std::uint32_t kSpanBytes = 8192;
constexpr bool kVerticesAsStored = std::endian::native == std::endian::little && sizeof(QVVector) == kVertexRecordBytes &&
                                   std::is_trivially_copyable_v<QVVector> && std::is_standard_layout_v<QVVector>;

// True when no coordinate is an infinity or a NaN (all exponent bits set);
// one pass without branches over a whole model's vertices.
bool AllFinite(const QVVector* vertices, std::uint32_t count) {
    std::uint32_t notFinite = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        for (const float f : {vertices[i].x, vertices[i].y, vertices[i].z}) {
            const auto bits = std::bit_cast<std::uint32_t>(f);
            notFinite |= static_cast<std::uint32_t>((bits & 0x7F800000u) == 0x7F800000u);
        }
    }
    return notFinite == 0;
}

// Hands out the next bytes of a run of records whose total length is known,
// reading the stream in spans of up to kSpanBytes (never past the run).
class CSpanReader {
public:
    CSpanReader(IInStream& stream, std::uint64_t total) : stream_(stream), left_(total) {}

    // Null when the run or the stream has fewer bytes, or more are asked
    // than a span holds.
    const unsigned char* Take(std::uint32_t size) {
        if (size > kSpanBytes) return nullptr;
        if (end_ - next_ < size) {
            const std::uint32_t kept = end_ - next_;
            std::memmove(span_, span_ + next_, kept);
            next_ = 0;
            end_ = kept;
            const auto more = static_cast<std::uint32_t>(std::min<std::uint64_t>(kSpanBytes - kept, left_));
            if (more < size - kept || stream_.Read(span_ + kept, more) != QV_OK) return nullptr;
            left_ -= more;
            end_ += more;
        }
        const unsigned char* const bytes = span_ + next_;
        next_ += size;
        return bytes;
    }

private:
    IInStream& stream_;
    std::uint64_t left_;
    unsigned char span_[kSpanBytes];
    std::uint32_t next_ = 0;
    std::uint32_t end_ = 0;
};

// While nodes are read, a node's axis class says whether a parent names it;
// the planes are classified only afterwards.
constexpr std::uint8_t kNodeUnclaimed = 0;
constexpr std::uint8_t kNodeClaimed = 1;

struct CarvedArrays {
    WorldPoly** table = nullptr;
    unsigned char* polygons = nullptr;
    QVVector* vertices = nullptr;
    WorldBspNode* nodes = nullptr;
};

bool Carve(const WorldBspCounts& counts, CChunkAllocator& block, CarvedArrays& out) {
    // The reader writes every array in full before anything reads it (a
    // polygon area the counts leave unused is never read), so none is
    // cleared first.
    out.table = block.AllocArrayUncleared<WorldPoly*>(counts.polygons);
    const std::uint64_t polygonBytes = WorldPoly::BlockSize(0) * counts.polygons +
                                       static_cast<std::uint64_t>(counts.vertexRefs) * sizeof(QVVector*);
    out.polygons = static_cast<unsigned char*>(block.AllocUncleared(1, polygonBytes, alignof(WorldPoly)));
    out.vertices = block.AllocArrayUncleared<QVVector>(counts.vertices);
    out.nodes = block.AllocArrayUncleared<WorldBspNode>(counts.nodes);
    return !block.Failed();
}

// A child or root index; null for one that names neither a leaf nor a node.
WorldBspNode* ResolveNode(std::int32_t index, WorldBspNode* nodes, std::uint32_t nodeCount) {
    if (index == kBspIndexEmptyLeaf) return &g_bspEmptyLeaf;
    if (index == kBspIndexSolidLeaf) return &g_bspSolidLeaf;
    if (index < 0 || static_cast<std::uint32_t>(index) >= nodeCount) return nullptr;
    return &nodes[index];
}

// A child may hang below one parent only: a second claim would let walks
// loop or revisit. The node may not be read yet: only its claim mark is
// set, and the shared leaves are told by their index.
WorldBspNode* ClaimChild(std::int32_t index, WorldBspNode* nodes, std::uint32_t nodeCount) {
    if (index < 0) return ResolveNode(index, nodes, nodeCount);
    if (static_cast<std::uint32_t>(index) >= nodeCount) return nullptr;
    WorldBspNode* const child = &nodes[index];
    if (child->axisClass == kNodeClaimed) return nullptr;
    child->axisClass = kNodeClaimed;
    return child;
}

#if defined(__SSE2__)
// The three coordinates of a vertex in the low lanes, without reading past
// its 12 bytes.
__m128 LoadVertex(const QVVector& v) {
    const __m128 xy = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&v.x)));
    return _mm_movelh_ps(xy, _mm_load_ss(&v.z));
}
#endif

// The same operations in the same order as the scalar form, lane by lane,
// so the sphere is the same to the bit (NaN included: each min and max keeps
// the running value when a comparison fails).
void ComputeSphere(WorldPoly& poly) {
    const std::uint32_t n = poly.GetVertexCount();
    const QVVector* const* const vertices = poly.Vertices();
#if defined(__SSE2__)
    __m128 lo = LoadVertex(*vertices[0]);
    __m128 hi = lo;
    for (std::uint32_t i = 1; i < n; ++i) {
        const __m128 v = LoadVertex(*vertices[i]);
        lo = _mm_min_ps(v, lo);  // v < lo ? v : lo
        hi = _mm_max_ps(v, hi);  // v > hi ? v : hi
    }
    const __m128 centre = _mm_mul_ps(_mm_add_ps(lo, hi), _mm_set1_ps(0.5f));
    __m128 largest = _mm_setzero_ps();
    for (std::uint32_t i = 0; i < n; ++i) {
        const __m128 d = _mm_sub_ps(LoadVertex(*vertices[i]), centre);
        const __m128 squares = _mm_mul_ps(d, d);
        // (x * x + y * y) + z * z
        const __m128 sum = _mm_add_ss(_mm_add_ss(squares, _mm_shuffle_ps(squares, squares, 1)),
                                      _mm_movehl_ps(squares, squares));
        largest = _mm_max_ss(sum, largest);  // sum > largest ? sum : largest
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, centre);
    poly.centre = {lanes[0], lanes[1], lanes[2]};
    poly.radius = std::sqrt(_mm_cvtss_f32(largest)) + kPolySphereMargin;
#else
    QVVector lo = *vertices[0];
    QVVector hi = lo;
    for (std::uint32_t i = 1; i < n; ++i) {
        const QVVector& v = *vertices[i];
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    poly.centre = (lo + hi) * 0.5f;
    float largest = 0.0f;
    for (std::uint32_t i = 0; i < n; ++i) largest = std::max(largest, (*vertices[i] - poly.centre).MagSqr());
    poly.radius = std::sqrt(largest) + kPolySphereMargin;
#endif
}

// Walks down one child at a time and keeps the other on a stack only where
// both are inner nodes, so a long chain costs a load or two per node.
std::uint32_t MeasureDepth(const WorldBspNode* root) {
    if (!root || root->leafFlags != kLeafNone) return 0;
    constexpr std::uint32_t kLocalPending = 64;
    std::pair<const WorldBspNode*, std::uint32_t> local[kLocalPending];
    std::vector<std::pair<const WorldBspNode*, std::uint32_t>> spilled;
    std::uint32_t localCount = 0;
    std::uint32_t deepest = 0;
    const WorldBspNode* node = root;
    std::uint32_t depth = 1;
    for (;;) {
        if (depth > deepest) deepest = depth;
        const WorldBspNode* const back = node->back;
        const WorldBspNode* const front = node->front;
        const bool backInner = back->leafFlags == kLeafNone;
        const bool frontInner = front->leafFlags == kLeafNone;
        if (backInner && frontInner) {
            if (localCount < kLocalPending) {
                local[localCount++] = {front, depth + 1};
            } else {
                spilled.emplace_back(front, depth + 1);
            }
        }
        if (backInner || frontInner) {
            node = backInner ? back : front;
            ++depth;
            continue;
        }
        if (!spilled.empty()) {
            std::tie(node, depth) = spilled.back();
            spilled.pop_back();
        } else if (localCount > 0) {
            std::tie(node, depth) = local[--localCount];
        } else {
            return deepest;
        }
    }
}

class CBspRecordReader {
public:
    CBspRecordReader(IInStream& stream, const QVVector* normals, std::uint32_t normalCount)
        : stream_(stream), fields_(stream), normals_(normals), normalCount_(normalCount) {}

    bool Read(CChunkAllocator& block, WorldBsp& out) {
        const std::uint32_t flagsWord = fields_.U32();
        counts_.vertices = fields_.U32();
        counts_.polygons = fields_.U32();
        counts_.vertexRefs = fields_.U32();
        counts_.nodes = fields_.U32();
        for (float* f : {&out.boxMin.x, &out.boxMin.y, &out.boxMin.z, &out.boxMax.x, &out.boxMax.y, &out.boxMax.z}) {
            *f = fields_.F32();
        }
        const std::int32_t rootIndex = fields_.I32();
        if (fields_.Failed() || counts_.polygons >= kMaxBspPolygons) return false;
        if (block.IsMeasuring() || !Carve(counts_, block, arrays_)) return false;
        // Vertices and nodes are made as they are read; a node's claim mark
        // is set first, since its parent may come before it.
        for (std::uint32_t i = 0; i < counts_.nodes; ++i) arrays_.nodes[i].axisClass = kNodeUnclaimed;

        if (!ReadVertexCounts() || !ReadPolygons() || !ReadNodes(rootIndex) || !ReadVertices()) return false;
        WorldBspNode* const root = ResolveNode(rootIndex, arrays_.nodes, counts_.nodes);
        if (!root || (root->leafFlags == kLeafNone && root->axisClass == kNodeClaimed)) return false;
        if (stream_.ErrorStatus()) return false;

        out.flags = static_cast<std::uint16_t>(flagsWord & 0xFFFF);
        out.root = root;
        out.polyCount = counts_.polygons;
        out.polys = arrays_.table;
        out.nodes = arrays_.nodes;
        out.nodeCount = counts_.nodes;
        out.vertices = arrays_.vertices;
        out.vertexCount = counts_.vertices;
        out.ClassifyNodePlanes();
        for (std::uint32_t i = 0; i < counts_.polygons; ++i) ComputeSphere(*arrays_.table[i]);
        out.depth = depthKnown_ ? depth_ : MeasureDepth(root);
        return true;
    }

private:
    // Lays the polygons out back to back, each followed by its vertex
    // pointers; their vertex counts together may not pass the record's total.
    bool ReadVertexCounts() {
        unsigned char batch[kCountBatchBytes];
        unsigned char* cursor = arrays_.polygons;
        std::uint64_t refsLeft = counts_.vertexRefs;
        for (std::uint32_t first = 0; first < counts_.polygons; first += kCountBatchBytes) {
            const std::uint32_t n = std::min(kCountBatchBytes, counts_.polygons - first);
            if (stream_.Read(batch, n) != QV_OK) return false;
            for (std::uint32_t k = 0; k < n; ++k) {
                const std::uint32_t vertexCount = batch[k];
                // Without vertices a polygon has no sphere and no extent.
                if (vertexCount == 0 || vertexCount > refsLeft) return false;
                refsLeft -= vertexCount;
                refsUsed_ += vertexCount;
                WorldPoly* const poly = new (cursor) WorldPoly;
                poly->countAndIndex = vertexCount | ((first + k) << 8);
                arrays_.table[first + k] = poly;
                cursor += WorldPoly::BlockSize(vertexCount);
            }
        }
        return true;
    }

    // The records are read in large spans and decoded from memory: a
    // polygon is 12 bytes and 4 per vertex.
    bool ReadPolygons() {
        CSpanReader span(stream_, std::uint64_t{kPolygonHeadBytes} * counts_.polygons +
                                      std::uint64_t{kVertexRefBytes} * refsUsed_);
        for (std::uint32_t i = 0; i < counts_.polygons; ++i) {
            WorldPoly& poly = *arrays_.table[i];
            const std::uint32_t vertexCount = poly.GetVertexCount();
            const unsigned char* const record = span.Take(kPolygonHeadBytes + kVertexRefBytes * vertexCount);
            if (!record) return false;
            poly.flags = record[0];
            poly.occlusionIndex = record[1];
            poly.textureFlags = static_cast<std::uint16_t>(record[2] | (record[3] << 8));
            const std::uint32_t normalIndex = le_DecodeU32(record + 4);
            poly.distance = le_DecodeF32(record + 8);
            if (normalIndex >= normalCount_ || !std::isfinite(poly.distance)) return false;
            poly.normal = &normals_[normalIndex];
            const QVVector** const vertices = poly.Vertices();
            for (std::uint32_t k = 0; k < vertexCount; ++k) {
                const std::uint32_t vertexIndex = le_DecodeU32(record + kPolygonHeadBytes + kVertexRefBytes * k);
                if (vertexIndex >= counts_.vertices) return false;
                vertices[k] = &arrays_.vertices[vertexIndex];
            }
        }
        return true;
    }

    // Each node is read after its parent when the file lists parents first
    // (as writers do); then each node's depth is known as it is read, handed
    // down through the child's not yet read storage. A file that lists a
    // child before its parent gets its depth from a walk afterwards.
    bool ReadNodes(std::int32_t rootIndex) {
        unsigned char batch[kNodeBatch * kNodeRecordBytes];
        WorldBspNode* const nodes = arrays_.nodes;
        const std::uint32_t nodeCount = counts_.nodes;
        depthKnown_ = true;
        depth_ = 0;
        for (std::uint32_t first = 0; first < nodeCount; first += kNodeBatch) {
            const std::uint32_t n = std::min(kNodeBatch, nodeCount - first);
            if (stream_.Read(batch, n * kNodeRecordBytes) != QV_OK) return false;
            for (std::uint32_t k = 0; k < n; ++k) {
                const unsigned char* const record = batch + k * kNodeRecordBytes;
                const std::uint32_t index = first + k;
                const std::uint32_t polyIndex = le_DecodeU32(record);
                if (polyIndex >= counts_.polygons) return false;
                WorldBspNode& node = nodes[index];
                // 0 for a node no parent named yet (and not the root): one
                // the root does not reach, unless its parent comes later.
                std::uint32_t depth = 0;
                if (node.axisClass == kNodeClaimed) {
                    std::memcpy(&depth, &node.front, sizeof(depth));
                } else if (static_cast<std::int32_t>(index) == rootIndex) {
                    depth = 1;
                }
                if (depth > depth_) depth_ = depth;
                const auto backIndex = static_cast<std::int32_t>(le_DecodeU32(record + 4));
                const auto frontIndex = static_cast<std::int32_t>(le_DecodeU32(record + 8));
                node.poly = arrays_.table[polyIndex];
                node.leafFlags = kLeafNone;
                node.back = ClaimChild(backIndex, nodes, nodeCount);
                node.front = ClaimChild(frontIndex, nodes, nodeCount);
                if (!node.back || !node.front) return false;
                PassDepth(backIndex, index, depth + (depth != 0));
                PassDepth(frontIndex, index, depth + (depth != 0));
            }
        }
        return true;
    }

    // A child not yet read keeps its depth where its front pointer will go.
    void PassDepth(std::int32_t child, std::uint32_t parent, std::uint32_t depth) {
        if (child < 0) return;
        if (static_cast<std::uint32_t>(child) <= parent) {
            depthKnown_ = false;
            return;
        }
        std::memcpy(&arrays_.nodes[child].front, &depth, sizeof(depth));
    }

    bool ReadVertices() {
        // The file's vertices are the array's bytes on a little-endian host.
        if constexpr (kVerticesAsStored) {
            const std::uint64_t bytes = std::uint64_t{counts_.vertices} * kVertexRecordBytes;
            if (bytes > UINT32_MAX || stream_.Read(arrays_.vertices, static_cast<std::uint32_t>(bytes)) != QV_OK) {
                return false;
            }
        } else {
            unsigned char batch[kVertexBatch * kVertexRecordBytes];
            for (std::uint32_t first = 0; first < counts_.vertices; first += kVertexBatch) {
                const std::uint32_t n = std::min(kVertexBatch, counts_.vertices - first);
                if (stream_.Read(batch, n * kVertexRecordBytes) != QV_OK) return false;
                for (std::uint32_t k = 0; k < n; ++k) {
                    const unsigned char* const record = batch + k * kVertexRecordBytes;
                    new (&arrays_.vertices[first + k])
                        QVVector(le_DecodeF32(record), le_DecodeF32(record + 4), le_DecodeF32(record + 8));
                }
            }
        }
        // A vertex that is no number gives its polygons no sphere and no
        // side, so no query would meet them.
        return AllFinite(arrays_.vertices, counts_.vertices);
    }

    IInStream& stream_;
    CLEFieldReader fields_;
    const QVVector* normals_;
    std::uint32_t normalCount_;
    WorldBspCounts counts_;
    CarvedArrays arrays_;
    std::uint64_t refsUsed_ = 0;
    bool depthKnown_ = false;
    std::uint32_t depth_ = 0;
};

}  // namespace

std::uint8_t bsp_ClassifyNormal(const QVVector& normal) {
    if (normal.x > kAxisClassThreshold) return 0;
    if (normal.x < -kAxisClassThreshold) return 1;
    if (normal.y > kAxisClassThreshold) return 2;
    if (normal.y < -kAxisClassThreshold) return 3;
    if (normal.z > kAxisClassThreshold) return 4;
    if (normal.z < -kAxisClassThreshold) return 5;
    return kAxisClassOblique;
}

bool WorldBsp::CarveArrays(const WorldBspCounts& counts, CChunkAllocator& block, WorldBsp* into) {
    if (counts.polygons >= kMaxBspPolygons) return false;
    CarvedArrays arrays;
    if (!Carve(counts, block, arrays)) return false;
    if (into) {
        into->polys = arrays.table;
        into->nodes = arrays.nodes;
        into->vertices = arrays.vertices;
    }
    return true;
}

bool WorldBsp::Load(IInStream& stream, const QVVector* normals, std::uint32_t normalCount, CChunkAllocator& block) {
    Clear();
    WorldBsp loaded;
    CBspRecordReader reader(stream, normals, normalCount);
    if (!reader.Read(block, loaded)) return false;
    *this = loaded;
    return true;
}

void WorldBsp::ClassifyNodePlanes() {
    for (std::uint32_t i = 0; i < nodeCount; ++i) {
        nodes[i].axisClass = nodes[i].poly ? bsp_ClassifyNormal(*nodes[i].poly->normal) : kAxisClassOblique;
    }
}

PolyHandle WorldBsp::GetPolyHandle(const WorldBspNode& node) const {
    if (!node.poly) return {};
    return {node.poly->GetIndex(), index};
}

bool IsPointOutsideSolid(const WorldBspNode* node, const QVVector& point) {
    // A cleared model has no root and no solid.
    if (!node) return true;
    while (node->leafFlags == kLeafNone) node = node->poly->PlaneDistance(point) > 0.0f ? node->front : node->back;
    return node->leafFlags == kLeafEmpty;
}
