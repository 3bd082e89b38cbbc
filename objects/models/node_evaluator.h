// Turns a model instance's trackers into a transform per node, relative to
// the model root: up to 8 trackers blended node by node with per-node
// weights, additive inputs marked by a weight of exactly 2.0, lazy
// evaluation of only the nodes somebody asked for and only when they are
// dirty, and callbacks that adjust a node right after it is computed.
// Main thread only.
#pragma once

#include <cstdint>

#include "objects/models/anim_tracker.h"
#include "qv_math_transform.h"
#include "qv_model.h"  // NodeControlParams, NodeControlCallback

class CChunkAllocator;
class CModel;
class CQVObject;

inline constexpr std::uint32_t kMaxBlendInputs = 8;
inline constexpr std::uint8_t kNodeRotationOnly = 0x02;

struct NodeControlFn {
    NodeControlCallback callback = nullptr;
    void* user = nullptr;
    NodeControlFn* next = nullptr;
};

class CNodeEvaluator {
public:
    CNodeEvaluator() = default;
    ~CNodeEvaluator() { Clear(); }
    CNodeEvaluator(const CNodeEvaluator&) = delete;
    CNodeEvaluator& operator=(const CNodeEvaluator&) = delete;

    // The bytes Bind carves for a model (padding included).
    static std::uint64_t GetBlockSize(const CModel& model);
    // Takes the arrays from the block: no controls, identity cache, every
    // node dirty and not needed. False when the block is too small.
    bool Bind(const CModel& model, CChunkAllocator& block);
    // Frees every control entry and forgets the model.
    void Clear();
    void DirtyAll();
    void MarkDirty(std::uint32_t node);
    // The node and its ancestors, up to the first already marked.
    void MarkNeeded(std::uint32_t node);
    // Recomputes every needed, dirty node from the ring of trackers that
    // main starts. False, with the cache and the flags as they were, for no
    // or more than 8 trackers, an invalid key position, a tracker of another
    // model, or a tracker after the first whose weight set is out of range.
    bool Evaluate(const CQVObject* instance, const CAnimTracker& mainTracker);

    bool AddNodeControlFn(std::uint32_t node, NodeControlCallback callback, void* user);
    bool AddNodeControlFnAll(NodeControlCallback callback, void* user);
    // Every entry of the node with this callback and, when user is not null,
    // this user data; true when any went. Safe from inside a control
    // function: a removed one is not called again.
    bool RemoveNodeControlFn(std::uint32_t node, NodeControlCallback callback, void* user);
    void RemoveNodeControlFnAll(NodeControlCallback callback, void* user);

    const CModel* GetModel() const { return model_; }
    const QVRigidTransform& GetCached(std::uint32_t node) const { return cache_[node]; }
    bool IsDirty(std::uint32_t node) const { return dirty_[node] != 0; }
    bool IsNeeded(std::uint32_t node) const { return needed_[node] != 0; }

private:
    struct BlendInput;
    bool BuildInput(const CAnimTracker& tracker, bool first, BlendInput& out) const;
    void EvaluateNode(std::uint32_t node, const QVRigidTransform* parent, const BlendInput* inputs,
                      std::uint32_t inputCount, const NodeControlParams& base);
    QVRigidTransform BlendNode(std::uint32_t node, const BlendInput* inputs, std::uint32_t inputCount) const;
    // Frees the entries removed while control functions were being called.
    void SweepClearedControls();

    const CModel* model_ = nullptr;
    NodeControlFn** controls_ = nullptr;
    std::uint8_t* dirty_ = nullptr;
    std::uint8_t* needed_ = nullptr;
    QVRigidTransform* cache_ = nullptr;
    // Control functions being called (nested evaluations count each), and
    // whether removals left cleared entries behind.
    std::uint32_t callingControls_ = 0;
    bool clearedControls_ = false;
};
