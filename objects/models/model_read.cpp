// Reading a "MODL" file. The header's counts size the block; every section
// is checked against them before anything is written, so a file that
// describes more than the header reserves is refused, never overflowed.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/base/le_fields.h"
#include "core/base/strings.h"
#include "core/errors/error_report.h"
#include "core/memory/mem.h"
#include "files/streams/section_stream.h"
#include "objects/base/chunk_allocator.h"
#include "objects/models/model.h"
#include "objects/models/model_db.h"
#include "world/physics/constraint_records.h"
#include "world/physics/physics_shape.h"
#include "world/physics/physics_units.h"

namespace {

// No model comes near this; larger headers are damage.
constexpr std::uint64_t kMaxModelBlock = 1ull << 30;
// Sum of what ReadNodeRecord takes: 4 for the name offset, 2 for the index, 1 for the flags, 28
// for the seven pose floats and 4 for the child count. A change to that record must be made here
// too, or good files may be refused.
constexpr std::uint32_t kNodeRecordBytes = 39;
// The fixed part of one animation in ReadAnims: 16 for four floats, 4 for the name, 2 and 2 for
// the 16-bit words, 16 for the last four 32-bit fields. Its keyframes are counted apart.
constexpr std::uint32_t kAnimHeadBytes = 40;

// Multiplies two counts but stops at the largest 64-bit value. A product that wrapped could come
// out small and pass the size checks, while a saturated one stays too large to satisfy. The
// division tests the limit without overflowing itself, and a zero factor must be sorted out before
// it.
std::uint64_t SatMul(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
    return a * b;
}
std::uint64_t SatAdd(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Where the block's records go, in carving order.
struct ModelBlockLayout {
    char* name = nullptr;
    char* strings = nullptr;
    CModelNode* nodes = nullptr;
    CModelNode** nodeTable = nullptr;
    CModelNode** childPointers = nullptr;
    CAnimBinding* bindings = nullptr;
    // One row of words for each binding, two words for each node: position channel first, rotation
    // channel second.
    std::uint16_t* channels = nullptr;
    std::uint8_t* keyData = nullptr;
    CModelAnim* anims = nullptr;
    CAnimKeyFrame* keyframes = nullptr;
    CWeightSet* weightSets = nullptr;
    float* weights = nullptr;
    CModelSocket* sockets = nullptr;
    CPhysicsNode* physicsNodes = nullptr;
    CPhysicsConstraint* constraints = nullptr;
    CPhysicsWeightSet* physicsWeightSets = nullptr;
    // One byte for each pair of physics weight set and physics node; physicsWeightValues holds two
    // floats for the same pair.
    std::uint8_t* physicsWeightFlags = nullptr;
    float* physicsWeightValues = nullptr;
    CModelPiece* pieces = nullptr;
    CPieceLOD* lods = nullptr;
    std::uint32_t* indexWords = nullptr;
};

// Runs constructors on carved memory, which is raw until then. Null is passed over, so a carving
// that yields no memory can go through the same code. The form without parentheses
// default-initializes, so a member with neither initializer nor constructor keeps whatever bytes
// the block held.
template <typename T>
void Construct(T* records, std::uint64_t count) {
    if (!records) return;
    for (std::uint64_t i = 0; i < count; ++i) ::new (&records[i]) T;
}

// The same carving measures the block and fills it.
bool CarveModelBlock(CChunkAllocator& carver, const ModelHeader& h, std::uint64_t nameBytes, ModelBlockLayout& out) {
    // Held in 64 bits so that the products below are formed in 64 bits, not in the header's word
    // size.
    const std::uint64_t nodes = h[kHdrNodes];
    out.name = static_cast<char*>(carver.AllocBytes(nameBytes));
    out.strings = static_cast<char*>(carver.AllocBytes(h[kHdrStringTable]));
    out.nodes = carver.AllocArray<CModelNode>(nodes);
    out.nodeTable = reinterpret_cast<CModelNode**>(carver.AllocPointers(nodes));
    out.childPointers = reinterpret_cast<CModelNode**>(carver.AllocPointers(nodes));
    out.bindings = carver.AllocArray<CAnimBinding>(h[kHdrBindings]);
    out.channels = carver.AllocArray<std::uint16_t>(SatMul(SatMul(h[kHdrBindings], nodes), 2));
    out.keyData = static_cast<std::uint8_t*>(carver.AllocBytes(h[kHdrKeyData]));
    out.anims = carver.AllocArray<CModelAnim>(h[kHdrAnimations]);
    out.keyframes = carver.AllocArray<CAnimKeyFrame>(h[kHdrKeyframes]);
    out.weightSets = carver.AllocArray<CWeightSet>(h[kHdrWeightSets]);
    out.weights = carver.AllocArray<float>(SatMul(h[kHdrWeightSets], nodes));
    out.sockets = carver.AllocArray<CModelSocket>(h[kHdrSockets]);
    out.physicsNodes = carver.AllocArray<CPhysicsNode>(h[kHdrPhysicsNodes]);
    out.constraints = carver.AllocArray<CPhysicsConstraint>(h.ConstraintCount());
    out.physicsWeightSets = carver.AllocArray<CPhysicsWeightSet>(h[kHdrPhysicsWeightSets]);
    const std::uint64_t physicsWeights = SatMul(h[kHdrPhysicsWeightSets], h[kHdrPhysicsNodes]);
    out.physicsWeightFlags = static_cast<std::uint8_t*>(carver.AllocBytes(physicsWeights));
    out.physicsWeightValues = carver.AllocArray<float>(SatMul(physicsWeights, 2));
    out.pieces = carver.AllocArray<CModelPiece>(h[kHdrPieces]);
    out.lods = carver.AllocArray<CPieceLOD>(h[kHdrLods]);
    out.indexWords = carver.AllocArray<std::uint32_t>(h[kHdrIndexWords]);
    // Asked once, after the last request, so no record is constructed in a block that turned out
    // too small. The arrays of pointers, words, floats and bytes are not constructed below; the
    // readers fill them before use.
    if (carver.Failed()) return false;
    Construct(out.nodes, nodes);
    Construct(out.bindings, h[kHdrBindings]);
    Construct(out.anims, h[kHdrAnimations]);
    Construct(out.keyframes, h[kHdrKeyframes]);
    Construct(out.weightSets, h[kHdrWeightSets]);
    Construct(out.sockets, h[kHdrSockets]);
    Construct(out.physicsNodes, h[kHdrPhysicsNodes]);
    Construct(out.constraints, h.ConstraintCount());
    Construct(out.physicsWeightSets, h[kHdrPhysicsWeightSets]);
    Construct(out.pieces, h[kHdrPieces]);
    Construct(out.lods, h[kHdrLods]);
    return true;
}

// Room for the name and its terminator, rounded up to a multiple of 4. Five characters give (5 + 1
// + 3) & ~3 = 8 bytes; a null name counts as empty and gives 4.
std::uint64_t NameBytes(const char* fileName) { return (std::strlen(fileName ? fileName : "") + 1 + 3) & ~3ull; }

// The fewest file bytes the header's counts take; a file shorter than that
// cannot be what its header says.
std::uint64_t MinimumFileBytes(const ModelHeader& h) {
    const std::uint64_t nodes = h[kHdrNodes];
    std::uint64_t total = h[kHdrStringTable];
    total = SatAdd(total, SatMul(nodes, kNodeRecordBytes));
    // Each binding is two 16-bit words and then two 16-bit channels for each node: with 20 nodes
    // that is 4 + 80 = 84 bytes.
    total = SatAdd(total, SatMul(h[kHdrBindings], SatAdd(4, SatMul(nodes, 4))));
    total = SatAdd(total, h[kHdrKeyData]);
    total = SatAdd(total, SatMul(h[kHdrAnimations], kAnimHeadBytes));
    total = SatAdd(total, SatMul(h[kHdrKeyframes], 8));
    total = SatAdd(total, SatMul(h[kHdrWeightSets], SatAdd(8, SatMul(nodes, 4))));
    total = SatAdd(total, SatMul(h[kHdrSockets], 40));
    // ReadPhysics takes 41 bytes of each record itself: 1 for the node, 28 for the pose and 12 for
    // three more fields. The other 8 are the least counted for the shape that follows.
    total = SatAdd(total, SatMul(h[kHdrPhysicsNodes], 49));
    // Kind and two node indices make 12 bytes, which leaves 24 as the least for the constraint's
    // own data.
    total = SatAdd(total, SatMul(h.ConstraintCount(), 36));
    total = SatAdd(total, SatMul(h[kHdrPhysicsWeightSets], SatAdd(4, SatMul(h[kHdrPhysicsNodes], 9))));
    total = SatAdd(total, SatMul(h[kHdrPieces], 8));
    total = SatAdd(total, SatMul(h[kHdrLods], 11));
    total = SatAdd(total, SatMul(h[kHdrIndexWords], 4));
    return total;
}

// The file names being read right now, innermost last: a child that is one
// of them would be read without end.
constexpr std::uint32_t kMaxNestedModels = 64;
// Holds pointers, not copies: each one points at the name inside the block of a model being read.
// ReadModel00p takes its entry off again before it can clear that model, so no entry outlives its
// text.
const char* g_modelsInProgress[kMaxNestedModels];
std::uint32_t g_modelsInProgressCount = 0;

// Compares without regard to case, so a file cannot slip past by spelling its own name in other
// letters.
bool IsInProgress(const char* fileName) {
    for (std::uint32_t i = 0; i < g_modelsInProgressCount; ++i) {
        if (SafeStrEqualNoCase(g_modelsInProgress[i], fileName)) return true;
    }
    return false;
}

// Children that failed to load while the outermost model is read: a file
// naming many children that each name the others would otherwise read
// every failing one again below each of its siblings, without end in time.
std::vector<std::string> g_failedChildren;

bool FailedBefore(const char* fileName) {
    for (const std::string& failed : g_failedChildren) {
        if (SafeStrEqualNoCase(failed.c_str(), fileName)) return true;
    }
    return false;
}

// Fills one model from one stream, in a single call of ReadAll. It keeps references to the header
// and the layout, so both must outlive it. Fields are read through fields_ while strings, key
// data, child names and shapes come straight from stream_; the two share one position, so this
// relies on fields_ taking no bytes ahead.
class CModelReader {
public:
    CModelReader(CModel& model, IInStream& stream, const ModelHeader& header, const ModelBlockLayout& layout)
        : model_(model), stream_(stream), fields_(stream), h_(header), out_(layout) {}

    bool ReadAll();

private:
    bool String(const char** out);
    bool Transform(QVRigidTransform& out);
    bool Bytes(void* buffer, std::uint64_t length);
    bool ReadNodeRecord(CModelNode* parent, std::uint32_t slot);
    bool ReadNodes();
    bool ReadBindings();
    bool ReadAnims();
    bool CheckChannels(const CModelAnim& anim, std::uint32_t keyOffset) const;
    bool ReadWeightSets();
    bool ReadSockets();
    bool ReadChildren();
    bool ReadPhysics();
    bool ReadPieces();
    void ComputeMaterialSlots();

    CModel& model_;
    IInStream& stream_;
    CLEFieldReader fields_;
    const ModelHeader& h_;
    const ModelBlockLayout& out_;
    // Nodes read so far, which is also the index the next node gets.
    std::uint32_t nodesRead_ = 0;
    std::uint32_t childPointersUsed_ = 0;
};

bool CModelReader::Bytes(void* buffer, std::uint64_t length) {
    while (length > 0) {
        // Read takes a 32-bit length, so a longer run is split into steps of at most 1 GiB. A
        // length of 0 reads nothing and succeeds.
        const std::uint32_t step = length > 0x40000000u ? 0x40000000u : static_cast<std::uint32_t>(length);
        if (stream_.Read(buffer, step) != QV_OK) return false;
        buffer = static_cast<unsigned char*>(buffer) + step;
        length -= step;
    }
    return true;
}

// Turns a stored offset into a pointer into the string table, so names are shared with the table
// and live as long as the block. The table must have been read first.
bool CModelReader::String(const char** out) {
    const std::uint32_t offset = fields_.U32();
    if (fields_.Failed() || offset >= h_[kHdrStringTable]) return false;
    const char* const text = out_.strings + offset;
    // The text must end inside the table. With a table of 100 bytes and an offset of 90, a zero
    // has to turn up in the last 10 bytes, or later string calls would run on into the
    // neighbouring records.
    if (!std::memchr(text, 0, h_[kHdrStringTable] - offset)) return false;
    *out = text;
    return true;
}

bool CModelReader::Transform(QVRigidTransform& out) {
    out.pos.x = fields_.F32();
    out.pos.y = fields_.F32();
    out.pos.z = fields_.F32();
    out.rot.x = fields_.F32();
    out.rot.y = fields_.F32();
    out.rot.z = fields_.F32();
    out.rot.w = fields_.F32();
    // Poses are multiplied into every node below and every body placed on
    // them: one value that is no number would spoil them all.
    return !fields_.Failed() && IsFinite(out.pos) && IsFinite(out.rot);
}

// Takes the next free node and links it into its parent. Parents must be read before their
// children, since the child's local pose needs the parent's inverse and its index. The slot is the
// child's place in the parent's list; a null parent marks the root.
bool CModelReader::ReadNodeRecord(CModelNode* parent, std::uint32_t slot) {
    if (nodesRead_ >= h_[kHdrNodes]) return false;
    CModelNode& node = out_.nodes[nodesRead_];
    // Fits 16 bits because ReadNodes refuses more than 0xFFFF nodes.
    node.index = static_cast<std::uint16_t>(nodesRead_);
    out_.nodeTable[nodesRead_] = &node;
    ++nodesRead_;
    if (!String(&node.name)) return false;
    // Read and dropped, to keep the stream in step.
    fields_.U16();  // the file's own index: nodes are numbered in visit order
    node.flags = fields_.U8();
    if (!Transform(node.bindPose)) return false;
    const std::uint32_t childCount = fields_.U32();
    if (fields_.Failed() || childCount > h_[kHdrNodes] - nodesRead_) return false;
    node.childCount = childCount;
    node.children = out_.childPointers + childPointersUsed_;
    childPointersUsed_ += childCount;
    node.inverseBindPose = node.bindPose.GetInverse();
    if (parent) {
        node.parentIndex = parent->index;
        // Bind poses are relative to the model, so the parent's inverse takes its part out again.
        // Without rotation, a parent at x = 10 and a child at x = 12 leave an offset of 2.
        node.fromParent = parent->inverseBindPose * node.bindPose;
        parent->children[slot] = &node;
    } else {
        // The root's parentIndex keeps the value its construction gave it; the climb in
        // ReadPhysics ends at a negative one.
        node.fromParent = node.bindPose;
    }
    return true;
}

// Reads the node tree depth first, each node ahead of its children. A frame holds a node and the
// number of its next child, and a node without children gets no frame.
bool CModelReader::ReadNodes() {
    if (h_[kHdrNodes] == 0 || h_[kHdrNodes] > 0xFFFF) return false;
    struct Frame {
        CModelNode* node;
        std::uint32_t next;
    };
    // Walked with a stack of our own, so no file can exhaust the real one.
    Frame stack[kMaxNodeDepth];
    std::uint32_t depth = 0;
    if (!ReadNodeRecord(nullptr, 0)) return false;
    if (out_.nodes[0].childCount) stack[depth++] = Frame{&out_.nodes[0], 0};
    while (depth > 0) {
        Frame& top = stack[depth - 1];
        if (top.next == top.node->childCount) {
            --depth;
            continue;
        }
        // Advanced before the child is read, so that coming back to this frame goes on with the
        // next sibling.
        const std::uint32_t slot = top.next++;
        CModelNode* const parent = top.node;
        if (!ReadNodeRecord(parent, slot)) return false;
        CModelNode* const child = parent->children[slot];
        if (child->childCount) {
            if (depth >= kMaxNodeDepth - 1) return false;  // its children would sit deeper than allowed
            stack[depth++] = Frame{child, 0};
        }
    }
    // The tree has to use up the header's count exactly: a smaller one would leave table entries
    // unset that later sections could still index.
    if (nodesRead_ != h_[kHdrNodes]) return false;
    model_.nodes = out_.nodeTable;
    model_.nodeCount = nodesRead_;
    model_.rootNode = &out_.nodes[0];
    return true;
}

// Gives each binding its own row of channels. With 20 nodes a row is 40 words, so binding 3 starts
// at word 120. The offsets are stored unchecked here, because their reach depends on the animation
// that uses them; CheckChannels tests them then.
bool CModelReader::ReadBindings() {
    const std::uint32_t nodes = h_[kHdrNodes];
    for (std::uint32_t b = 0; b < h_[kHdrBindings]; ++b) {
        CAnimBinding& binding = out_.bindings[b];
        binding.firstBlock = fields_.U16();
        binding.blockStride = fields_.U16();
        std::uint16_t* const channels = out_.channels + static_cast<std::uint64_t>(b) * nodes * 2;
        for (std::uint32_t c = 0; c < nodes * 2; ++c) channels[c] = fields_.U16();
        binding.channels = channels;
        if (fields_.Failed()) return false;
    }
    model_.bindings = out_.bindings;
    model_.bindingCount = h_[kHdrBindings];
    return true;
}

// Proves that sampling this animation stays inside the key data, for each node and both channels.
// Take keyOffset 100, firstBlock 20, stride 14 and 3 keyframes: the last block starts at 100 + 20
// + 2 * 14 = 148. A compressed position at 0 ends at 154, a rotation at 6 ends at 162, so the key
// data must hold at least 162 bytes.
bool CModelReader::CheckChannels(const CModelAnim& anim, std::uint32_t keyOffset) const {
    // Without keyframes there is no last block, and the subtraction below would wrap.
    if (anim.keyframeCount == 0) return true;
    const CAnimBinding& binding = *anim.binding;
    const std::uint64_t keyEnd = h_[kHdrKeyData];
    // Blocks only grow with the key index: the last keyframe's is the farthest.
    const std::uint64_t lastBlock =
        std::uint64_t{keyOffset} + binding.firstBlock + std::uint64_t{anim.keyframeCount - 1} * binding.blockStride;
    const std::uint64_t positionBytes = anim.compressedPositions ? 6 : 12;
    for (std::uint32_t n = 0; n < h_[kHdrNodes]; ++n) {
        const auto position = static_cast<std::int16_t>(binding.channels[2 * n]);
        // Zero or more is an offset inside a keyframe's block, so the farthest block decides.
        if (position >= 0) {
            if (lastBlock + static_cast<std::uint64_t>(position) + positionBytes > keyEnd) return false;
        } else if (position != -1) {
            if (std::uint64_t{keyOffset} + (position & 0x7FFF) + positionBytes > keyEnd) return false;
        }
        const std::uint16_t rotation = binding.channels[2 * n + 1];
        // Rotations follow the same scheme but are compared unsigned: below kChannelConstant they
        // lie in a block, from there on they are constant, and kChannelBindPose reads nothing.
        // Each takes 8 bytes.
        if (rotation < kChannelConstant) {
            if (lastBlock + rotation + 8 > keyEnd) return false;
        } else if (rotation != kChannelBindPose) {
            if (std::uint64_t{keyOffset} + (rotation & 0x7FFF) + 8 > keyEnd) return false;
        }
    }
    return true;
}

// Reads the animation records, each followed directly by its keyframes. Bindings and key data must
// be in place already, because the record is tied to both and checked against them.
bool CModelReader::ReadAnims() {
    if (h_[kHdrAnimations] > kMaxModelAnims) return false;
    // One allocation for the whole run: growing by one record per animation
    // made loading a model with many animations quadratic.
    if (!model_.animOrder.Reserve(h_[kHdrAnimations]) || !model_.animList.Reserve(h_[kHdrAnimations])) return false;
    // The keyframes of all animations share one array, dealt out in file order. If the first has
    // 10, the second starts at entry 10.
    std::uint64_t keyframesUsed = 0;
    for (std::uint32_t a = 0; a < h_[kHdrAnimations]; ++a) {
        CModelAnim& anim = out_.anims[a];
        anim.userDims.x = fields_.F32();
        anim.userDims.y = fields_.F32();
        anim.userDims.z = fields_.F32();
        anim.visPad = fields_.F32();
        if (!String(&anim.name)) return false;
        anim.interpolationMs = fields_.U16();
        fields_.U16();
        const std::uint32_t binding = fields_.U32();
        const std::uint32_t keyOffset = fields_.U32();
        anim.compressedPositions = fields_.U32() != 0;
        const std::uint32_t count = fields_.U32();
        // An offset equal to the key data's size is let through: it suits an animation that reads
        // no keys, and CheckChannels refuses one that does.
        if (fields_.Failed() || binding >= h_[kHdrBindings] || keyOffset > h_[kHdrKeyData]) return false;
        if (count > kMaxAnimKeyframes || keyframesUsed + count > h_[kHdrKeyframes]) return false;
        anim.binding = &out_.bindings[binding];
        anim.keyData = out_.keyData + keyOffset;
        anim.keyframes = out_.keyframes + keyframesUsed;
        anim.keyframeCount = count;
        keyframesUsed += count;
        for (std::uint32_t k = 0; k < count; ++k) {
            anim.keyframes[k].time = fields_.U32();
            if (!String(&anim.keyframes[k].keyString)) return false;
        }
        if (!CheckChannels(anim, keyOffset)) return false;
        // Count() is the index the entry appended next will get, so the order is appended first.
        // Swapped, each index would be one too high.
        if (!model_.animOrder.Append(model_.animList.Count()) ||
            !model_.animList.Append(ModelAnimEntry{&model_.ownEntry, &anim})) {
            return false;
        }
    }
    model_.anims = out_.anims;
    model_.animCount = h_[kHdrAnimations];
    return true;
}

// The count is stored in the section as well as in the header, and the two must agree, since the
// header's number sized the arrays.
bool CModelReader::ReadWeightSets() {
    const std::uint32_t count = fields_.U32();
    if (fields_.Failed() || count != h_[kHdrWeightSets]) return false;
    for (std::uint32_t s = 0; s < count; ++s) {
        CWeightSet& set = out_.weightSets[s];
        if (!String(&set.name)) return false;
        const std::uint32_t weights = fields_.U32();
        // Each set has one weight for each node. The rows lie end to end, so with 30 nodes set 2
        // starts at weight 60.
        if (fields_.Failed() || weights != h_[kHdrNodes]) return false;
        set.weights = out_.weights + static_cast<std::uint64_t>(s) * weights;
        set.count = weights;
        for (std::uint32_t w = 0; w < weights; ++w) set.weights[w] = fields_.F32();
    }
    model_.weightSets = out_.weightSets;
    model_.weightSetCount = count;
    return !fields_.Failed();
}

bool CModelReader::ReadSockets() {
    const std::uint32_t count = fields_.U32();
    if (fields_.Failed() || count != h_[kHdrSockets]) return false;
    for (std::uint32_t s = 0; s < count; ++s) {
        CModelSocket& socket = out_.sockets[s];
        socket.nodeIndex = fields_.U32();
        // Sockets are placed on their node's transform later.
        if (fields_.Failed() || socket.nodeIndex >= h_[kHdrNodes]) return false;
        if (!String(&socket.name)) return false;
        socket.rotation.x = fields_.F32();
        socket.rotation.y = fields_.F32();
        socket.rotation.z = fields_.F32();
        socket.rotation.w = fields_.F32();
        socket.pos.x = fields_.F32();
        socket.pos.y = fields_.F32();
        socket.pos.z = fields_.F32();
        socket.scale = fields_.F32();
        if (!IsFinite(socket.rotation) || !IsFinite(socket.pos) || !IsFinite(socket.scale)) return false;
    }
    model_.sockets = out_.sockets;
    model_.socketCount = count;
    return !fields_.Failed();
}

// Loads the models this one names and adds them as children. A child that is being read, failed
// before or cannot be loaded is left out and the model still loads; an unreadable name or a
// refused addition fails the whole read.
bool CModelReader::ReadChildren() {
    const std::uint32_t count = fields_.U32();
    // A name is reckoned at 2 bytes or more, so a count the rest of the file cannot hold is
    // refused before the loop.
    if (fields_.Failed() || SatMul(count, 2) > fields_.Remaining()) return false;
    for (std::uint32_t c = 0; c < count; ++c) {
        char childName[kMaxChildNameChars + 1];
        if (stream_.ReadString(childName, sizeof(childName)) != QV_OK) return false;
        if (IsInProgress(childName)) {
            sys_DebugPrint("Skipping child model %s of %s: it is being read already", childName, model_.name);
            continue;
        }
        if (FailedBefore(childName)) continue;
        CModel* const child = CModelDB::Instance().LoadModel(childName);
        if (!child) {
            g_failedChildren.emplace_back(childName);
            continue;
        }
        const bool added = model_.AddChildModel(child, true);
        // Gives back the reference LoadModel handed over, whether or not the child was added, so a
        // refused child is not kept alive.
        child->DropRef();
        if (!added) return false;
    }
    return true;
}

// Reads bodies, constraints and physics weight sets, in that order. Constraints look up the bodies
// through the nodes, so the nodes' physicsNode links must be set first.
bool CModelReader::ReadPhysics() {
    const std::uint32_t nodes = h_[kHdrNodes];
    model_.physicsVisNode = fields_.U32();
    model_.physicsVisRadius = fields_.F32();
    const std::uint32_t count = fields_.U32();
    if (fields_.Failed() || model_.physicsVisNode >= nodes || count != h_[kHdrPhysicsNodes]) return false;
    model_.physicsNodes = out_.physicsNodes;
    for (std::uint32_t p = 0; p < count; ++p) {
        CPhysicsNode& physicsNode = out_.physicsNodes[p];
        // One byte in the file, so a body can sit on nodes 0 to 255 at most.
        physicsNode.nodeIndex = fields_.U8();
        if (!Transform(physicsNode.transform)) return false;
        physicsNode.restitution = fields_.F32();
        physicsNode.friction = fields_.F32();
        const std::uint32_t group = fields_.U32();
        if (fields_.Failed() || physicsNode.nodeIndex >= nodes) return false;
        // Keeps the low 7 bits, so the group always ends up below 128: 130 becomes 2.
        physicsNode.collisionGroup = group >= 128 ? (group & 0x7F) : group;
        PhysicsShapeRef shape = CPhysicsShape::CreateFromStream(stream_);
        if (!shape) return false;
        physicsNode.shape = shape.Detach();
        model_.physicsNodeCount = p + 1;  // so a later failure releases the shapes read
        model_.nodes[physicsNode.nodeIndex]->physicsNode = static_cast<std::int32_t>(p);
    }
    // Finds the nearest ancestor with a body, in a second pass because that ancestor's body may
    // come later in the file. In a chain of nodes 0, 3, 7 with bodies on 0 and 7, the climb from 7
    // passes 3 and stops at 0. Without such an ancestor the result is -1.
    for (std::uint32_t p = 0; p < count; ++p) {
        CPhysicsNode& physicsNode = out_.physicsNodes[p];
        std::int32_t ancestor = model_.nodes[physicsNode.nodeIndex]->parentIndex;
        while (ancestor >= 0 && model_.nodes[ancestor]->physicsNode < 0) ancestor = model_.nodes[ancestor]->parentIndex;
        physicsNode.parentPhysicsNode = ancestor >= 0 ? model_.nodes[ancestor]->physicsNode : -1;
    }

    const std::uint32_t constraintCount = fields_.U32();
    if (fields_.Failed() || constraintCount != h_.ConstraintCount()) return false;
    model_.constraints = out_.constraints;
    for (std::uint32_t c = 0; c < constraintCount; ++c) {
        CPhysicsConstraint& constraint = out_.constraints[c];
        constraint.kind = fields_.U32();
        constraint.nodeA = fields_.U32();
        constraint.nodeB = fields_.U32();
        if (fields_.Failed() || constraint.nodeA >= nodes || constraint.nodeB >= nodes) return false;
        // Each end needs a body, which only a physics node gives.
        if (model_.nodes[constraint.nodeA]->physicsNode < 0 || model_.nodes[constraint.nodeB]->physicsNode < 0) {
            return false;
        }
        ConstraintDataRef data = phys_ReadConstraintData(fields_, constraint.kind);
        if (!data) return false;
        constraint.data = data.Detach();
        // Raised one by one after the data is attached, so a failure further on leaves a count
        // that covers just the finished constraints.
        model_.constraintCount = c + 1;
    }

    const std::uint32_t setCount = fields_.U32();
    if (fields_.Failed() || setCount != h_[kHdrPhysicsWeightSets]) return false;
    for (std::uint32_t s = 0; s < setCount; ++s) {
        CPhysicsWeightSet& set = out_.physicsWeightSets[s];
        if (!String(&set.name)) return false;
        // One row for each set, as wide as the number of bodies. With 5 bodies, set 2 starts at
        // flag 10 and at value 20, since each body has two values.
        set.flags = out_.physicsWeightFlags + static_cast<std::uint64_t>(s) * count;
        set.values = out_.physicsWeightValues + static_cast<std::uint64_t>(s) * count * 2;
        for (std::uint32_t p = 0; p < count; ++p) {
            set.flags[p] = fields_.U8() != 0 ? 1 : 0;
            set.values[2 * p] = fields_.F32();
            set.values[2 * p + 1] = fields_.F32();
        }
    }
    model_.physicsWeightSets = out_.physicsWeightSets;
    model_.physicsWeightSetCount = setCount;
    return !fields_.Failed();
}

// Reads pieces, their levels and the indices of each level, nested in that order. Levels and
// indices are dealt out of two arrays shared by the whole model.
bool CModelReader::ReadPieces() {
    const std::uint32_t count = fields_.U32();
    // Unlike the other counted sections, this one may hold fewer pieces than the header reserves.
    if (fields_.Failed() || count > kMaxModelPieces || count > h_[kHdrPieces]) return false;
    std::uint64_t lodsUsed = 0;
    std::uint64_t indicesUsed = 0;
    for (std::uint32_t p = 0; p < count; ++p) {
        CModelPiece& piece = out_.pieces[p];
        if (!String(&piece.name)) return false;
        const std::uint32_t lodCount = fields_.U32();
        // The running total is 64 bits wide, so even a count of 0xFFFFFFFF cannot wrap the sum and
        // pass.
        if (fields_.Failed() || lodsUsed + lodCount > h_[kHdrLods]) return false;
        piece.lods = out_.lods + lodsUsed;
        piece.lodCount = lodCount;
        lodsUsed += lodCount;
        for (std::uint32_t l = 0; l < lodCount; ++l) {
            CPieceLOD& lod = piece.lods[l];
            lod.switchDistance = fields_.F32();
            lod.material = fields_.U8();
            lod.translucent = fields_.U8() != 0;
            lod.castShadow = fields_.U8() != 0;
            const std::uint32_t words = fields_.U32();
            if (fields_.Failed() || indicesUsed + words > h_[kHdrIndexWords]) return false;
            lod.indices = out_.indexWords + indicesUsed;
            lod.indexCount = words;
            indicesUsed += words;
            for (std::uint32_t w = 0; w < words; ++w) lod.indices[w] = fields_.U32();
            if (fields_.Failed()) return false;
        }
    }
    model_.pieces = out_.pieces;
    model_.pieceCount = count;
    return true;
}

// Counts slots up to the highest material number in use, gaps included: a model using only
// material 4 needs 5 slots. The number is a byte, so 256 is the most before the cap.
void CModelReader::ComputeMaterialSlots() {
    std::uint32_t slots = 0;
    for (std::uint32_t p = 0; p < model_.pieceCount; ++p) {
        const CModelPiece& piece = model_.pieces[p];
        for (std::uint32_t l = 0; l < piece.lodCount; ++l) {
            const std::uint32_t needed = piece.lods[l].material + 1u;
            if (needed > slots) slots = needed;
        }
    }
    model_.materialSlotCount = static_cast<std::uint16_t>(slots > kMaxMaterialSlots ? kMaxMaterialSlots : slots);
}

// Walks the sections in file order, which also serves their dependencies: strings before names,
// nodes before whatever indexes them, bindings and key data before animations. On false the model
// is partly filled, and the caller has to clear it.
bool CModelReader::ReadAll() {
    if (!Bytes(out_.strings, h_[kHdrStringTable])) return false;
    model_.stringTableSize = h_[kHdrStringTable];
    if (!ReadNodes()) return false;
    model_.ownEntry.model = &model_;
    model_.ownEntry.forced = 1;
    // The model itself is the first entry of its own family, which is why the count starts at 1
    // before any child is added.
    model_.childModelCount = 1;
    model_.radius = fields_.F32();
    if (fields_.Failed() || !ReadBindings()) return false;
    if (!Bytes(out_.keyData, h_[kHdrKeyData])) return false;
    model_.keyDataSize = h_[kHdrKeyData];
    if (!ReadAnims()) return false;
    model_.SortAnimOrder();
    if (!ReadWeightSets() || !ReadSockets() || !ReadChildren()) return false;
    // Child names are read past fields_, so the stream's own state is asked as well before going
    // on.
    if (stream_.ErrorStatus()) return false;
    const std::uint8_t geometry = fields_.U8();
    if (fields_.Failed()) return false;
    // A model without geometry ends here and is complete: it has neither physics nor pieces.
    if (geometry == 0) return true;
    if (!ReadPhysics() || !ReadPieces()) return false;
    if (const ModelRenderDataReader readRenderData = model_GetRenderDataReader()) {
        model_.SetRenderData(readRenderData(stream_, model_));
    }
    ComputeMaterialSlots();
    return true;
}

}  // namespace

bool CModel::ReadHeader(IInStream& stream, ModelHeader& out) {
    CLEFieldReader fields(stream);
    for (std::uint32_t& word : out.words) word = fields.U32();
    return !fields.Failed();
}

// Runs the carving without a block to learn its size. 0 means the counts could not be carved,
// which ReadModel00p treats as an error.
std::uint64_t CModel::ComputeAllocSize(const ModelHeader& header, const char* fileName) {
    CChunkAllocator measure;
    ModelBlockLayout layout;
    if (!CarveModelBlock(measure, header, NameBytes(fileName), layout)) return 0;
    return measure.GetUsed();
}

// Loads a model in two steps: it proves the header's counts plausible and sizes one block from
// them, then carves that block and lets CModelReader fill it. Any earlier content is dropped
// first, so a failure leaves a cleared model. Reading children can lead back in here for another
// model, which is what the list of names in progress is for.
QVResult CModel::ReadModel00p(IInStream& stream, const char* fileName) {
    Clear();
    if (!fileName) fileName = "";
    CLEFieldReader fields(stream);
    const std::uint32_t magic = fields.U32();
    const std::uint32_t version = fields.U32();
    if (fields.Failed() || magic != kModelMagic || version != kModelVersion) return QV_ERROR;

    auto fail = [&](QVResult result) {
        sys_DebugPrint("Error loading model: %s", fileName);
        Clear();
        return result;
    };
    ModelHeader header;
    if (!ReadHeader(stream, header)) return fail(QV_ERROR);
    // The counts size the block only once the file is known to hold what
    // they describe, also on a stream that cannot tell its length.
    CSectionStream body(stream);
    if (!body.Require(MinimumFileBytes(header))) return fail(QV_ERROR);
    const std::uint64_t size = ComputeAllocSize(header, fileName);
    if (size == 0 || size > kMaxModelBlock) return fail(QV_ERROR);
    if (g_modelsInProgressCount >= kMaxNestedModels) return fail(QV_ERROR);

    block = mem_Alloc(size);
    if (!block) return fail(QV_OUTOFMEMORY);
    blockSize = size;
    // Must carve with the same header and name length as the measuring pass, since the block has
    // exactly the measured size.
    CChunkAllocator carver(block, size);
    ModelBlockLayout layout;
    if (!CarveModelBlock(carver, header, NameBytes(fileName), layout)) return fail(QV_ERROR);
    std::memcpy(layout.name, fileName, std::strlen(fileName) + 1);
    name = layout.name;

    g_modelsInProgress[g_modelsInProgressCount++] = name;
    CModelReader reader(*this, body, header, layout);
    const bool read = reader.ReadAll();
    // Taken off before the result is looked at, so that a failed read does not leave its name
    // behind. When the outermost model is done, the failed children are forgotten and may be tried
    // again by a later load.
    --g_modelsInProgressCount;
    if (g_modelsInProgressCount == 0) g_failedChildren.clear();
    if (!read) return fail(QV_ERROR);
    return QV_OK;
}
