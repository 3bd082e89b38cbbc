// Searches over a model's records and its memory estimate.
#include <algorithm>

#include "core/base/strings.h"
#include "objects/models/model.h"
#include "objects/base/qv_object.h"
#include "objects/instances/model_instance.h"

namespace {

// Shared linear search behind the Find methods. The result points into the model's own array, so
// it is valid until the model is cleared.
template <typename Record, typename NameOf>
const Record* FindByName(const Record* records, std::uint32_t count, const char* name, std::int32_t* outIndex,
                         NameOf nameOf) {
    // Set before the name is checked, so a null name also reports -1 instead of leaving the
    // caller's old value.
    if (outIndex) *outIndex = -1;
    if (!name) return nullptr;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (SafeStrEqualNoCase(nameOf(records[i]), name)) {
            if (outIndex) *outIndex = static_cast<std::int32_t>(i);
            return &records[i];
        }
    }
    return nullptr;
}

}  // namespace

const CModelNode* CModel::FindNode(const char* wanted, std::int32_t* outIndex) const {
    // nodes is an array of pointers, unlike the other record arrays, so the search returns the
    // address of a slot, which is dereferenced only after the null check.
    const CModelNode* const* const found =
        FindByName(nodes, nodeCount, wanted, outIndex, [](const CModelNode* node) { return node->name; });
    return found ? *found : nullptr;
}

const CModelSocket* CModel::FindSocket(const char* wanted, std::int32_t* outIndex) const {
    return FindByName(sockets, socketCount, wanted, outIndex, [](const CModelSocket& s) { return s.name; });
}

const CModelPiece* CModel::FindPiece(const char* wanted, std::int32_t* outIndex) const {
    return FindByName(pieces, pieceCount, wanted, outIndex, [](const CModelPiece& p) { return p.name; });
}

const CWeightSet* CModel::FindWeightSet(const char* wanted, std::int32_t* outIndex) const {
    return FindByName(weightSets, weightSetCount, wanted, outIndex, [](const CWeightSet& w) { return w.name; });
}

const CPhysicsWeightSet* CModel::FindPhysicsWeightSet(const char* wanted, std::int32_t* outIndex) const {
    return FindByName(physicsWeightSets, physicsWeightSetCount, wanted, outIndex,
                      [](const CPhysicsWeightSet& w) { return w.name; });
}

std::uint32_t CModel::GetMemorySize() const {
    std::uint64_t total = sizeof(CModel) + blockSize;
    // Counts fixed sizes per element, 8 bytes for an animation entry and 4 for an order index, so
    // the total is an estimate and not the heap's real use.
    total += 8ull * animList.Count() + 4ull * animOrder.Count();
    // Per child entry a 20-byte record and a remap word per node, the own
    // entry counted less its record. An empty model has no entries at all.
    const std::int64_t entries = std::int64_t{childModelCount} * (std::int64_t{nodeCount} + 5) - 5;
    // The count is in 4-byte words and signed, so a childModelCount of zero gives -5 and adds
    // nothing. With a childModelCount of 2 and 10 nodes it is 2 * 15 - 5 = 25 words, or 100 bytes.
    if (entries > 0) total += 4ull * static_cast<std::uint64_t>(entries);
    if (renderData) total += renderData->GetMemorySize();
    // A total beyond 32 bits is reported as the largest value instead of wrapping to a small one.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(total, UINT32_MAX));
}

std::int32_t FindModelAnimIndex(const CModel* model, const char* animName) {
    if (!model) return -1;
    std::uint32_t index = 0;
    // The search result decides, not the index: zero is a valid position, so absence must be
    // turned into -1 here.
    if (!model->FindAnimByName(animName, &index)) return -1;
    return static_cast<std::int32_t>(index);
}

std::int32_t FindModelAnimIndex(const CQVObject* object, const char* animName) {
    if (!object || object->GetType() != OBJTYPE_MODEL) return -1;
    // A plain object may carry the model type; only an instance binds models.
    const auto* const instance = dynamic_cast<const CModelInstance*>(object);
    // A failed cast and an instance without a model both arrive as null, which the other overload
    // answers with -1.
    return FindModelAnimIndex(instance ? instance->GetModel() : nullptr, animName);
}
