/*
 * Builds a quad tree over x and z, files objects in it by their boxes, and answers box and segment
 * queries by descending from the root. The root lives inside the tree object; all other nodes come
 * from one array, handed out four at a time by Split. Load walks the subdivision bits twice, first
 * to check the node count and then to split, while CopyLayout repeats another tree's splits. Both
 * begin with Term, so objects must be inserted afterwards. Child numbering is shared by splitting,
 * insertion and both queries: 2 stands for high x, 1 for high z.
 */
#include "world/tree/world_tree.h"

#include <cmath>
#include <memory>
#include <vector>

#include "core/base/le_fields.h"
#include "core/memory/mem.h"
#include "objects/base/qv_object.h"

namespace {

void SetSquare(WorldTreeNode& node, float minX, float maxX, float minZ, float maxZ) {
    node.minX = minX;
    node.maxX = maxX;
    node.minZ = minZ;
    node.maxZ = maxZ;
    node.centreX = (minX + maxX) * 0.5f;
    node.centreZ = (minZ + maxZ) * 0.5f;
}

// The list is a ring with the node's own link as its head, so it is empty when the head points to
// itself.
void UnlinkAll(WorldTreeNode& node) {
    while (node.objects.next != &node.objects) node.objects.next->Unlink();
}

// Reads the subdivision bits a byte at a time, least significant bit first:
// from the stream, keeping each byte for a second walk, or from the bytes a
// first walk kept.
class CSubdivisionBits {
public:
    explicit CSubdivisionBits(CLEFieldReader& reader) : reader_(&reader) {}
    explicit CSubdivisionBits(const std::vector<std::uint8_t>& kept) : kept_(kept) {}
    bool Next() {
        // used_ starts at 8, so the first call fetches a byte. A byte of 0x05 then answers 1, 0, 1
        // and five zeros. After a failure the returned bit means nothing, so callers check
        // Failed() before using it.
        if (used_ == 8) {
            if (reader_) {
                byte_ = reader_->U8();
                if (!reader_->Failed()) kept_.push_back(byte_);
            } else if (next_ < kept_.size()) {
                byte_ = kept_[next_++];
            } else {
                failed_ = true;
            }
            used_ = 0;
        }
        return ((byte_ >> used_++) & 1) != 0;
    }
    bool Failed() const { return failed_ || (reader_ && reader_->Failed()); }
    const std::vector<std::uint8_t>& Kept() const { return kept_; }

private:
    CLEFieldReader* reader_ = nullptr;
    std::vector<std::uint8_t> kept_;
    std::size_t next_ = 0;
    std::uint8_t byte_ = 0;
    std::uint32_t used_ = 8;
    bool failed_ = false;
};

// Counts the splits the bits describe, refusing a tree deeper than allowed
// or with more than `limit` splits. The stream's bytes are taken only as the
// walk needs them, so a false node count costs no more than the bits read.
bool CountSplits(CSubdivisionBits& bits, std::uint32_t depth, std::uint32_t limit, std::uint32_t& splits) {
    const bool subdivided = bits.Next();
    if (bits.Failed()) return false;
    if (!subdivided) return true;
    // A split is refused at depth 32, so nodes lie at most 32 levels below the root, which also
    // bounds the recursion in the later walks.
    if (depth >= kMaxWorldTreeDepth || splits >= limit) return false;
    ++splits;
    for (int child = 0; child < 4; ++child) {
        if (!CountSplits(bits, depth + 1, limit, splits)) return false;
    }
    return true;
}

// Must take bits in the same order as CountSplits: a node's own bit, then its four children in
// turn, each with its whole subtree. The split callback has to fill node.children before the loop
// uses it.
bool ReadSplits(CSubdivisionBits& bits, WorldTreeNode& node, std::uint32_t depth,
                bool (*split)(void*, WorldTreeNode&), void* tree) {
    const bool subdivided = bits.Next();
    if (bits.Failed()) return false;
    if (!subdivided) return true;
    if (depth >= kMaxWorldTreeDepth || !split(tree, node)) return false;
    for (int child = 0; child < 4; ++child) {
        if (!ReadSplits(bits, node.children[child], depth + 1, split, tree)) return false;
    }
    return true;
}

// Touching faces do not overlap: a box ending at x = 10 is missed by a query starting at 10, and a
// point query misses boxes whose face it lies on.
bool Overlaps(const CQVObject& object, const QVVector& lo, const QVVector& hi) {
    return object.boxMin.x < hi.x && object.boxMax.x > lo.x && object.boxMin.y < hi.y && object.boxMax.y > lo.y &&
           object.boxMin.z < hi.z && object.boxMax.z > lo.z;
}

void FindInBox(const WorldTreeNode& node, const QVVector& lo, const QVVector& hi, WorldTreeObjectFn callback,
               void* user) {
    // A zero count skips the children too, so objectCount has to cover the whole subtree and not
    // just this node's list.
    if (node.objectCount == 0) return;
    for (WorldTreeLink* link = node.objects.next; link != &node.objects;) {
        // Taken before the callback, which may unlink the current object.
        WorldTreeLink* const next = link->next;
        if (Overlaps(*link->object, lo, hi)) callback(*link->object, user);
        link = next;
    }
    if (!node.children) return;
    // Strict tests match the insertion rule: objects placed by box in a low child end at or before
    // the centre. A point query exactly on centreX enters no child, since only boxes straddling
    // that line, kept at this node, could contain it.
    const bool lowX = lo.x < node.centreX;
    const bool highX = hi.x > node.centreX;
    const bool lowZ = lo.z < node.centreZ;
    const bool highZ = hi.z > node.centreZ;
    if (lowX && lowZ) FindInBox(node.children[0], lo, hi, callback, user);
    if (lowX && highZ) FindInBox(node.children[1], lo, hi, callback, user);
    if (highX && lowZ) FindInBox(node.children[2], lo, hi, callback, user);
    if (highX && highZ) FindInBox(node.children[3], lo, hi, callback, user);
}

bool Inside(const WorldTreeNode& node, const QVVector& p) {
    return p.x >= node.minX && p.x <= node.maxX && p.z >= node.minZ && p.z <= node.maxZ;
}

// The two directions treat touching the line differently. This changes no answer in SegmentEnters,
// where a touch is at an end point already tested by Inside, edges included.
bool CrossesLine(float start, float end, float e) { return (start < e && end > e) || (start >= e && end <= e); }

// Where the segment meets the line a = e, along the other axis b.
float CrossingAt(float startA, float endA, float startB, float endB, float e) {
    const float run = endA - startA;
    // Avoids dividing by a run near zero. Otherwise, going from (0, 0) to (10, 20), the line a = 4
    // is met at b = 0 + 4 / 10 * 20 = 8.
    if (std::fabs(run) < kWorldTreeParallelEpsilon) return startB;
    return startB + (e - startA) / run * (endB - startB);
}

bool SegmentEnters(const WorldTreeNode& node, const QVVector& from, const QVVector& to) {
    if (Inside(node, from) || Inside(node, to)) return true;
    // Only a quick way out for segments beyond the same corner on both axes; the edge tests below
    // decide the rest.
    const bool belowBoth = from.x < node.minX && to.x < node.minX && from.z < node.minZ && to.z < node.minZ;
    const bool aboveBoth = from.x > node.maxX && to.x > node.maxX && from.z > node.maxZ && to.z > node.maxZ;
    if (belowBoth || aboveBoth) return false;
    for (const float e : {node.minX, node.maxX}) {
        if (!CrossesLine(from.x, to.x, e)) continue;
        const float z = CrossingAt(from.x, to.x, from.z, to.z, e);
        if (node.minZ <= z && z <= node.maxZ) return true;
    }
    for (const float e : {node.minZ, node.maxZ}) {
        if (!CrossesLine(from.z, to.z, e)) continue;
        const float x = CrossingAt(from.z, to.z, from.x, to.x, e);
        if (node.minX <= x && x <= node.maxX) return true;
    }
    return false;
}

std::uint8_t WalkNode(const WorldTreeNode& node, const QVVector& from, const QVVector& to,
                      WorldTreeSegmentFn callback, void* user) {
    std::uint8_t result = 0;
    for (WorldTreeLink* link = node.objects.next; link != &node.objects;) {
        WorldTreeLink* const next = link->next;
        result |= callback(*link->object, user);
        link = next;
    }
    if (!node.children) return result;
    // The start's quadrant comes first, then its neighbour across x, the one across z, and the
    // diagonal one. From (7, 3) with the centre at (5, 5) the order is 2, 0, 3, 1.
    const int start = (from.x > node.centreX ? 2 : 0) | (from.z > node.centreZ ? 1 : 0);
    bool childHit = false;
    for (const int offer : {start, start ^ 2, start ^ 1, start ^ 3}) {
        const WorldTreeNode& child = node.children[offer];
        if (SegmentEnters(child, from, to) && WalkNode(child, from, to, callback, user) != 0) childHit = true;
    }
    // A hit does not end the walk. Without a child hit the node's own answers come back OR-ed
    // together, so 2 and 4 give 6.
    return childHit ? 1 : result;
}

}  // namespace

void CWorldTree::NodeArrayFree::operator()(WorldTreeNode* nodes) const { mem_Free(nodes); }

CWorldTree::~CWorldTree() { Term(); }

void CWorldTree::Term() {
    // Objects are linked into rings whose heads lie in the nodes, so they must be unlinked before
    // the array is freed.
    UnlinkAll(root_);
    for (std::uint32_t i = 0; i + 1 < nodeCount_ && nodes_; ++i) UnlinkAll(nodes_[i]);
    nodes_.reset();
    nodeCount_ = 1;
    nodesGiven_ = 0;
    minY_ = maxY_ = 0.0f;
    SetSquare(root_, 0.0f, 0.0f, 0.0f, 0.0f);
    root_.objectCount = 0;
    root_.children = nullptr;
}

bool CWorldTree::AllocateNodes(std::uint32_t nodeCount) {
    static_assert(std::is_trivially_destructible_v<WorldTreeNode>, "the array is freed without destructors");
    // The root is counted but not stored in the array. A count of 0 would wrap to a huge value and
    // fail the size test below.
    const std::uint64_t count = static_cast<std::uint64_t>(nodeCount) - 1;
    nodeCount_ = 1;
    nodesGiven_ = 0;
    if (count == 0) return true;
    if (count > SIZE_MAX / sizeof(WorldTreeNode)) return false;
    void* const block = mem_Alloc(static_cast<std::size_t>(count * sizeof(WorldTreeNode)));
    if (!block) return false;
    WorldTreeNode* const nodes = static_cast<WorldTreeNode*>(block);
    // Every node is constructed, even those not yet handed out, because Term walks the ring of
    // each one.
    std::uninitialized_default_construct_n(nodes, count);
    nodes_.reset(nodes);
    nodeCount_ = nodeCount;
    return true;
}

void CWorldTree::SetRootSquare(float minX, float maxX, float minZ, float maxZ) {
    SetSquare(root_, minX, maxX, minZ, maxZ);
}

bool CWorldTree::Split(WorldTreeNode& node) {
    // nodeCount_ - 1 is the array's size. With 9 nodes there are 8 to give: two splits succeed and
    // a third is refused.
    if (nodeCount_ - 1 - nodesGiven_ < 4) return false;
    WorldTreeNode* const children = &nodes_[nodesGiven_];
    nodesGiven_ += 4;
    SetSquare(children[0], node.minX, node.centreX, node.minZ, node.centreZ);
    SetSquare(children[1], node.minX, node.centreX, node.centreZ, node.maxZ);
    SetSquare(children[2], node.centreX, node.maxX, node.minZ, node.centreZ);
    SetSquare(children[3], node.centreX, node.maxX, node.centreZ, node.maxZ);
    // Parent pointers stay valid because the array never grows and the tree, which holds the root,
    // cannot be copied.
    for (int i = 0; i < 4; ++i) children[i].parent = &node;
    node.children = children;
    return true;
}

bool CWorldTree::Load(IInStream& stream) {
    Term();
    CLEFieldReader reader(stream);
    float box[6];
    // The order is min x, y, z, then max x, y, z.
    for (float& f : box) f = reader.F32();
    const std::uint32_t nodeCount = reader.U32();
    reader.U32();  // not used
    if (reader.Failed() || nodeCount == 0) return false;
    for (const float f : box) {
        if (!std::isfinite(f)) return false;
    }
    // Every split gives four nodes: the count must be exactly what the bits
    // describe, and is known to be before anything is allocated for it.
    CSubdivisionBits counting(reader);
    std::uint32_t splits = 0;
    // With a count of 5, the byte 0x01 splits the root once and leaves four plain children: 1 * 4
    // + 1 = 5. A count of 7 also allows one split but fails the equality. The 64-bit product
    // cannot overflow.
    if (!CountSplits(counting, 0, (nodeCount - 1) / 4, splits) || std::uint64_t{splits} * 4 + 1 != nodeCount) {
        return false;
    }
    if (!AllocateNodes(nodeCount)) {
        Term();
        return false;
    }
    minY_ = box[1];
    maxY_ = box[4];
    SetRootSquare(box[0], box[3], box[2], box[5]);
    // The second walk replays the kept bytes and reads nothing more from the stream.
    CSubdivisionBits bits(counting.Kept());
    const auto split = [](void* tree, WorldTreeNode& node) { return static_cast<CWorldTree*>(tree)->Split(node); };
    if (!ReadSplits(bits, root_, 0, split, this) || stream.ErrorStatus()) {
        Term();
        return false;
    }
    return true;
}

bool CWorldTree::CopySplits(WorldTreeNode& mine, const WorldTreeNode& theirs) {
    if (!theirs.children) return true;
    if (!Split(mine)) return false;
    for (int child = 0; child < 4; ++child) {
        if (!CopySplits(mine.children[child], theirs.children[child])) return false;
    }
    return true;
}

bool CWorldTree::CopyLayout(const CWorldTree& other) {
    // Term would otherwise wipe the very layout to be copied.
    if (&other == this) return true;
    Term();
    if (!AllocateNodes(other.nodeCount_)) {
        Term();
        return false;
    }
    minY_ = other.minY_;
    maxY_ = other.maxY_;
    // Only the root's square is copied; Split derives the others from it by the same halving.
    SetRootSquare(other.root_.minX, other.root_.maxX, other.root_.minZ, other.root_.maxZ);
    if (!CopySplits(root_, other.root_)) {
        Term();
        return false;
    }
    return true;
}

void CWorldTree::InsertObject(CQVObject& object) {
    // Taken out first, so the object is not linked from its old place when it is linked again.
    object.RemoveFromWorldTree();
    if (object.LinkToWorldTreeNode(this)) return;
    InsertByBox(object);
}

void CWorldTree::InsertByBox(CQVObject& object) {
    WorldTreeNode* node = &root_;
    // Descends while the box fits one side of both centre lines. With centreX at 50, a box from 10
    // to 50 goes low and one from 40 to 60 stays here. A flat box lying on the line goes low, as
    // that test comes first.
    while (node->children) {
        int child;
        if (object.boxMax.x <= node->centreX) {
            child = 0;
        } else if (object.boxMin.x >= node->centreX) {
            child = 2;
        } else {
            break;
        }
        if (object.boxMax.z <= node->centreZ) {
            // z below
        } else if (object.boxMin.z >= node->centreZ) {
            child |= 1;
        } else {
            break;
        }
        node = &node->children[child];
    }
    node->AddLink(object.worldTreeLink);
}

void CWorldTree::FindObjectsInBox(const QVVector& boxMin, const QVVector& boxMax, WorldTreeObjectFn callback,
                                  void* user) const {
    FindInBox(root_, boxMin, boxMax, callback, user);
}

std::uint8_t CWorldTree::WalkSegment(const QVVector& from, const QVVector& to, WorldTreeSegmentFn callback,
                                     void* user) const {
    // The root's square is not tested, so its own objects are offered for any segment.
    return WalkNode(root_, from, to, callback, user);
}
