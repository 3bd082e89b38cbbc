/*
 * Decodes keyframes, picks levels of detail, lends animations between models and tears a model
 * down. A binding tells GetKeyTransform where a node's stored position and rotation lie, and the
 * two AnimKey functions scale the raw values. AddChildModel appends to animList and animOrder in
 * step, then SortAnimOrder restores the name order that FindAnimByName's binary search depends on.
 * Borrowed animations stay in the child's memory, so a child entry holds a counted reference until
 * Clear drops it.
 */
#include "objects/models/model.h"

#include <algorithm>
#include <cstring>

#include "core/base/strings.h"
#include "core/errors/error_report.h"
#include "core/memory/mem.h"
#include "objects/base/objects_settings.h"
#include "world/physics/constraint_data.h"
#include "world/physics/physics_shape.h"

namespace {

// Null until model_SetRenderDataReader installs a reader, so code that fetches it must be ready
// for null.
ModelRenderDataReader g_renderDataReader = nullptr;

// The animations a model lends: its own, not those it borrowed.
std::uint32_t OwnAnimCount(const CModel& model) {
    std::uint32_t count = 0;
    for (std::uint32_t a = 0; a < model.animList.Count(); ++a) {
        // An entry's origin is told by address: own animations point at the ownEntry embedded in
        // the model, borrowed ones at a heap entry.
        if (model.animList[a].child == &model.ownEntry) ++count;
    }
    return count;
}

// Bytes are joined low byte first, so p needs no alignment; 0xFF 0xFF gives 65535, which the cast
// turns into -1.
std::int16_t ReadI16(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }

float ReadF32(const std::uint8_t* p) {
    const std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                               (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    float value;
    static_assert(sizeof(value) == sizeof(bits));
    // Copying the bits avoids reading an integer through a float pointer, which the language does
    // not allow.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

}  // namespace

void model_SetRenderDataReader(ModelRenderDataReader reader) { g_renderDataReader = reader; }
ModelRenderDataReader model_GetRenderDataReader() { return g_renderDataReader; }

std::uint64_t ModelHeader::ConstraintCount() const {
    std::uint64_t sum = 0;
    // The seven 32-bit words are added in 64 bits, so large counts from a file cannot wrap to a
    // small sum.
    for (std::uint32_t i = kHdrConstraintsFirst; i <= kHdrConstraintsLast; ++i) sum += words[i];
    return sum;
}

QVRotation AnimKeyRotation(const std::int16_t values[4]) {
    // 32767 maps to 1.0, while -32768 lands slightly below -1.0.
    constexpr float kScale = 1.0f / 32767.0f;
    return {values[0] * kScale, values[1] * kScale, values[2] * kScale, values[3] * kScale};
}

QVVector AnimKeyPosition(const std::uint8_t* data, bool compressed) {
    if (compressed) {
        // Compressed values step by 1/64, so a stored 160 means 2.5 and the range is -512 to just
        // under 512. This form takes 6 bytes, the float form 12.
        constexpr float kScale = 1.0f / 64.0f;
        return {ReadI16(data) * kScale, ReadI16(data + 2) * kScale, ReadI16(data + 4) * kScale};
    }
    return {ReadF32(data), ReadF32(data + 4), ReadF32(data + 8)};
}

QVRigidTransform CModelAnim::GetKeyTransform(std::uint32_t keyIndex, std::uint32_t nodeIndex,
                                             const CModel& model) const {
    const QVRigidTransform& bind = model.nodes[nodeIndex]->fromParent;
    // Starts from the bind pose, so a channel that stores nothing, or an animation without a
    // binding, keeps the bind value for that part.
    QVRigidTransform out = bind;
    if (!binding) return out;
    // Channels were checked against the key data when the model was read.
    const std::uint8_t* const block =
        keyData + binding->firstBlock + static_cast<std::uint64_t>(keyIndex) * binding->blockStride;
    // Read as signed, the channel splits three ways: zero or more is an offset into this
    // keyframe's block, -1 (0xFFFF) means bind pose, and other negatives are constants shared by
    // all keyframes. With firstBlock 100, blockStride 20 and keyIndex 3, the block starts at byte
    // 160 of keyData.
    const std::int16_t position = static_cast<std::int16_t>(binding->channels[2 * nodeIndex]);
    if (position >= 0) {
        out.pos = AnimKeyPosition(block + position, compressedPositions);
    } else if (position != -1) {
        // Dropping the top bit leaves an offset from the start of keyData, not from the block:
        // 0x8010 reads at byte 16 whatever the keyframe.
        out.pos = AnimKeyPosition(keyData + (position & 0x7FFF), compressedPositions);
    }
    const std::uint16_t rotation = binding->channels[2 * nodeIndex + 1];
    const std::uint8_t* source = nullptr;
    // The same three cases as for the position, tested here on the unsigned value.
    if (rotation < kChannelConstant) {
        source = block + rotation;
    } else if (rotation != kChannelBindPose) {
        source = keyData + (rotation & 0x7FFF);
    }
    if (source) {
        const std::int16_t values[4] = {ReadI16(source), ReadI16(source + 2), ReadI16(source + 4), ReadI16(source + 6)};
        out.rot = AnimKeyRotation(values);
    }
    return out;
}

std::uint32_t CModelPiece::GetLODIndex(std::int32_t bias, float distance) const {
    // Also keeps lodCount - 1 below from wrapping when there are no LODs.
    if (lodCount < 2) return 0;
    std::int64_t base = lodCount - 1;
    if (distance <= 0.0f) {
        base = 0;
    } else {
        for (std::uint32_t i = 0; i + 1 < lodCount; ++i) {
            // A LOD holds until the next one's switch distance, so lods[0].switchDistance is not
            // consulted. With distances 0, 500 and 1000, a distance of 700 gives LOD 1, and
            // exactly 1000 falls through to the last, LOD 2.
            if (distance < lods[i + 1].switchDistance) {
                base = i;
                break;
            }
        }
    }
    // The sum is taken in 64 bits so that an extreme bias cannot overflow before the clamp; LOD 1
    // of 3 with a bias of 5 gives 2, with -5 gives 0.
    const std::int64_t index = std::clamp<std::int64_t>(base + bias, 0, lodCount - 1);
    return static_cast<std::uint32_t>(index);
}

CModel::~CModel() { Clear(); }

void CModel::Clear() {
    // Shapes and constraint data are counted objects reached through records in the block, so
    // their references must go before the block is freed.
    for (std::uint32_t i = 0; i < physicsNodeCount; ++i) ReleaseShapeRef(&physicsNodes[i].shape);
    for (std::uint32_t i = 0; i < constraintCount; ++i) PhysRemoveReference(&constraints[i].data);
    // Dropping the child entries drops their references on the children.
    QVOwned<CChildModel> entry = std::move(ownEntry.next);
    while (entry) {
        if (entry->model) entry->model->DropRef();
        mem_Free(entry->nodeRemap);
        entry = std::move(entry->next);
    }
    renderData.reset();
    animList.Free();
    animOrder.Free();
    mem_Free(block);
    const std::uint32_t refs = refCount;
    name = nullptr;
    physicsVisNode = 0;
    physicsVisRadius = 0.0f;
    bindings = nullptr;
    bindingCount = 0;
    physicsNodes = nullptr;
    physicsNodeCount = 0;
    constraints = nullptr;
    constraintCount = 0;
    physicsWeightSets = nullptr;
    physicsWeightSetCount = 0;
    nodes = nullptr;
    nodeCount = 0;
    pieces = nullptr;
    pieceCount = 0;
    weightSets = nullptr;
    weightSetCount = 0;
    ownEntry.model = nullptr;
    nonForcedChildCount = 0;
    childModelCount = 0;
    materialSlotCount = 0;
    // The count survives because holders may still drop their references after the contents are
    // gone, as happens between models in CModelDB::Shutdown. The other fields go back to null or
    // zero so that a second Clear, such as the destructor's after Release, releases nothing twice.
    refCount = refs;
    rootNode = nullptr;
    radius = 0.0f;
    sockets = nullptr;
    socketCount = 0;
    keyDataSize = 0;
    stringTableSize = 0;
    blockSize = 0;
    block = nullptr;
    anims = nullptr;
    animCount = 0;
}

void CModel::Release() {
    // The name lives in the block: traced before the block goes.
    if (cv::DebugModelRez) sys_DebugPrint("model-rez: model release [%u] %s ", traceId, name ? name : "");
    Clear();
}

bool CModel::HasChild(const CModel* model) const {
    for (const CChildModel* entry = &ownEntry; entry; entry = entry->next.get()) {
        if (entry->model == model) return true;
    }
    // Covers a model whose own entry has no model pointer, as after Clear, so it still cannot
    // become its own child.
    return model == this;
}

// Attaches the child and whatever models it has as forced children, one entry per model. If B has
// C forced and D not forced, adding B to A brings in B and C but not D. On failure, models and
// animations already added stay attached.
bool CModel::AddChildModel(CModel* child, bool forced) {
    if (!child) return false;
    CChildModel* tail = &ownEntry;
    while (tail->next) tail = tail->next.get();
    for (const CChildModel* source = &child->ownEntry; source; source = source->next.get()) {
        CModel* const model = source->model;
        if (!model || !source->forced) continue;
        // At most eight non-forced entries are taken. Further ones are skipped without failing the
        // call, and models brought in through the child count towards the eight too.
        if (!forced && nonForcedChildCount >= 8) continue;
        if (HasChild(model)) continue;
        // Animations past the last 16-bit index could never be played.
        QVOwned<CChildModel> entry =
            animList.Count() + OwnAnimCount(*model) <= kMaxModelAnims ? qv_MakeOwned<CChildModel>() : nullptr;
        if (!entry) {
            // Earlier rounds of the loop may have appended animations, so the order must be sorted
            // before leaving here.
            SortAnimOrder();
            return false;
        }
        entry->forced = forced ? 1 : 0;
        // Per node of this model: the child's node of the same name, which
        // is what posing this model with the child's animations looks up.
        entry->remapCount = nodeCount;
        if (nodeCount) {
            entry->nodeRemap = static_cast<std::int32_t*>(mem_Alloc(sizeof(std::int32_t) * nodeCount));
            if (!entry->nodeRemap) return false;
            for (std::uint32_t mine = 0; mine < nodeCount; ++mine) {
                entry->nodeRemap[mine] = -1;
                for (std::uint32_t n = 0; n < model->nodeCount; ++n) {
                    // The first match wins when the child repeats a name. If this model has Root
                    // and Arm and the child has Root, Spine and arm, the remap is 0, 2.
                    if (SafeStrEqualNoCase(model->nodes[n]->name, nodes[mine]->name)) {
                        entry->nodeRemap[mine] = static_cast<std::int32_t>(n);
                        break;
                    }
                }
            }
        }
        entry->model = model;
        model->AddRef();
        // The raw pointer is taken before the move empties entry. The animation list stores this
        // address, so the entry must stay where it is while those animations are listed.
        CChildModel* const added = entry.get();
        tail->next = std::move(entry);
        tail = added;
        ++childModelCount;
        if (!forced) ++nonForcedChildCount;
        // Best effort: without the room the appends below still grow one by one.
        animList.Reserve(model->animList.Count());
        animOrder.Reserve(model->animList.Count());
        for (std::uint32_t a = 0; a < model->animList.Count(); ++a) {
            const ModelAnimEntry& borrowed = model->animList[a];
            // The child's own borrowings are passed over; they arrive through the entry of the
            // model that owns them.
            if (borrowed.child != &model->ownEntry) continue;
            // Out of memory: the lists stay paired and sorted, so searches
            // keep working over what was added.
            if (!animList.Append(ModelAnimEntry{added, borrowed.anim})) {
                SortAnimOrder();
                return false;
            }
            // Stores the position of the animation just appended, so animOrder has one index for
            // each animList entry.
            if (!animOrder.Append(animList.Count() - 1)) {
                animList.RemoveAt(animList.Count() - 1);
                SortAnimOrder();
                return false;
            }
        }
    }
    SortAnimOrder();
    return true;
}

void CModel::SortAnimOrder() {
    std::uint32_t* const order = animOrder.Data();
    if (!order) return;
    // Only the indices move, so animation indices already handed out stay valid: a list of Run,
    // idle, Attack gets the order 2, 1, 0. Equal names keep their previous relative order.
    std::stable_sort(order, order + animOrder.Count(), [this](std::uint32_t a, std::uint32_t b) {
        return SafeStrcmpNoCase(animList[a].anim->name, animList[b].anim->name) < 0;
    });
}

// Needs animOrder sorted. When names repeat, the first one probed is returned, not necessarily the
// first in order: among Idle, Run, Run, Walk the search for Run hits the second. outIndex is left
// untouched when nothing matches.
CModelAnim* CModel::FindAnimByName(const char* wanted, std::uint32_t* outIndex) const {
    std::uint32_t low = 0;
    std::uint32_t high = animOrder.Count();
    while (low < high) {
        const std::uint32_t mid = low + (high - low) / 2;
        const std::uint32_t position = animOrder[mid];
        const int order = SafeStrcmpNoCase(animList[position].anim->name, wanted);
        if (order == 0) {
            if (outIndex) *outIndex = position;
            return animList[position].anim;
        }
        if (order < 0) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return nullptr;
}
