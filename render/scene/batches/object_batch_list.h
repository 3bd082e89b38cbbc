// The batches one pass draws: one item per piece of geometry (or per
// custom-render object), sorted so that one effect and one material are set
// once for a run of items, drawn with the per-object parameters changed
// only where they differ, and adjacent pieces of one block merged into one
// draw call. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CEffect;
class CMaterial;
class CQVObject;
class MaterialSlots;
class RenderBlock;
class RenderMeshRef;
class ViewParams;
struct RenderPiece;

inline constexpr std::uint32_t kNoColourChange = 0xFFFFFFFFu;

struct BatchItem {
    CMaterial* material = nullptr;
    CQVObject* object = nullptr;
    RenderBlock* block = nullptr;
    // Null for a custom-render object.
    const RenderPiece* piece = nullptr;
    // Squared eye distance, filled as the keys are built.
    float distance = 0.0f;
    // Holds the lock taken when the item was added.
    RenderMeshRef* ref = nullptr;
    // Twelve floats (rows of a 3x4), or null for the identity.
    const float* customTransform = nullptr;
    std::uint32_t colour = 0xFFFFFFFFu;  // 0xAARRGGBB
};

struct BatchSortKey {
    CEffect* effect = nullptr;
    CMaterial* material = nullptr;
    BatchItem* item = nullptr;
};

bool CompareBatchKeys(const BatchSortKey& a, const BatchSortKey& b);
// Far first, then as CompareBatchKeys.
bool CompareBatchKeysBackToFront(const BatchSortKey& a, const BatchSortKey& b);

// The transform space of an object's parameters.
enum BatchSpace : std::uint32_t { kSpaceObject = 0, kSpaceWorld = 1, kSpaceCamera = 2 };

// Called as each new object's parameters are set, with the matrices the
// object is drawn with (identities outside object space).
using BatchObjectCallback = void (*)(std::uint32_t space, CQVObject* object, const float* objectToWorld,
                                     const float* worldToObject, void* data);
using BatchKeyCompare = bool (*)(const BatchSortKey& a, const BatchSortKey& b);

class CObjectBatchList {
public:
    CObjectBatchList() = default;
    ~CObjectBatchList() { Release(); }
    CObjectBatchList(const CObjectBatchList&) = delete;
    CObjectBatchList& operator=(const CObjectBatchList&) = delete;

    // Locks the reference for the item. False, with nothing kept, when the
    // reference has no data, the piece is out of range or has no triangles,
    // no material is given or found in the slots by the piece's material
    // index, or the object's placement cannot be inverted.
    bool AddPiece(RenderMeshRef& ref, const MaterialSlots& materials, std::uint32_t pieceIndex, CQVObject* object,
                  CMaterial* material, const float* customTransform, std::uint32_t colour);
    // With the object's packed colour (white without object).
    bool AddObjectPiece(RenderMeshRef& ref, const MaterialSlots& materials, std::uint32_t pieceIndex,
                        CQVObject* object);
    // False without a material or with an unsound placement.
    bool AddCustomRender(CMaterial* material, CQVObject* object);

    // The keys of every item, and each item's squared distance to the eye.
    void BuildSortKeys(const ViewParams& view, std::uint32_t passType, std::uint32_t level);
    bool RenderSorted(const ViewParams& view, std::uint32_t passType, std::uint32_t level,
                      BatchObjectCallback callback, void* data);
    bool RenderBackToFront(const ViewParams& view, std::uint32_t passType, std::uint32_t level,
                           BatchObjectCallback callback, void* data);
    bool Render(const ViewParams& view, std::uint32_t passType, std::uint32_t level, BatchKeyCompare compare,
                BatchObjectCallback callback, void* data);
    // True when one item's material has an effect that draws the pass type
    // at the level, itself or through its LOD effect.
    bool HasTechnique(std::uint32_t passType, std::uint32_t level) const;
    // Unlocks every reference the items hold; the storage stays.
    void Release();

    bool IsEmpty() const { return items_.empty(); }
    std::size_t GetItemCount() const { return items_.size(); }
    const BatchItem& GetItem(std::size_t index) const { return items_[index]; }
    const std::vector<BatchSortKey>& GetKeys() const { return keys_; }

private:
    struct RunState;
    void DrawKey(const ViewParams& view, std::uint32_t passType, std::uint32_t level, std::size_t& key, RunState& state,
                 BatchObjectCallback callback, void* data);
    // Draws the key's piece with the following keys it merges with; the
    // number of keys drawn.
    std::size_t DrawMergedPieces(std::size_t key);
    void SetDepthBias(std::uint32_t index);

    std::vector<BatchItem> items_;
    std::vector<BatchSortKey> keys_;
    std::uint32_t biasIndex_ = 0;
};
