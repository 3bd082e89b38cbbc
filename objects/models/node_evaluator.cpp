/*
 * Poses a model's nodes by blending a ring of animation trackers. Bind carves the per-node arrays
 * out of a caller's block; MarkDirty and MarkNeeded then set flags that decide what Evaluate has
 * to do. Evaluate first turns the trackers into checked BlendInput records, then EvaluateNode
 * descends from node 0, computes dirty nodes with BlendNode, runs their control functions and
 * passes the cached result on as the children's parent. The sampling helpers work on transforms
 * relative to the parent, while the cache holds transforms relative to the model root. Control
 * entries live on the heap in one list per node, and removals made during a callback are swept
 * later.
 */
#include "objects/models/node_evaluator.h"

#include <new>

#include "core/memory/owned.h"
#include "objects/base/chunk_allocator.h"
#include "objects/models/model.h"
#include "objects/base/qv_object.h"

namespace {

// t is not clamped: 0 gives a, 1 gives b, and values outside that range extrapolate.
QVVector Lerp(const QVVector& a, const QVVector& b, float t) { return a + (b - a) * t; }

QVRigidTransform Interpolate(const QVRigidTransform& a, const QVRigidTransform& b, float t) {
    return {Lerp(a.pos, b.pos, t), QuatSlerp(a.rot, b.rot, t)};
}

// One node's channels in one animation: the value at a key, and whether the
// key blocks carry it (constants and the bind pose do not move).
struct NodeChannels {
    const CModelAnim* anim = nullptr;
    const CModel* animModel = nullptr;
    std::uint32_t node = 0;  // in the animation's model
    bool posAnimated = false;
    bool rotAnimated = false;

    QVRigidTransform At(std::uint32_t key) const { return anim->GetKeyTransform(key, node, *animModel); }
};

// The channel table has two entries per node, position then rotation, so node 3 reads entries 6
// and 7. A position entry with its top bit set turns negative in the cast and counts as not
// moving. Without a binding both flags stay false.
NodeChannels ChannelsOf(const CModelAnim& anim, const CModel& animModel, std::uint32_t node) {
    NodeChannels channels{&anim, &animModel, node, false, false};
    if (anim.binding) {
        channels.posAnimated = static_cast<std::int16_t>(anim.binding->channels[2 * node]) >= 0;
        channels.rotAnimated = anim.binding->channels[2 * node + 1] < kChannelConstant;
    }
    return channels;
}

}  // namespace

// What one tracker gives the blend.
struct CNodeEvaluator::BlendInput {
    struct Side {
        const CModelAnim* anim = nullptr;
        const CModel* animModel = nullptr;
        const std::int32_t* remap = nullptr;  // null: the model's own animation
        std::uint32_t key = 0;

        // The animation model's node for node n of the instance's model, or -1.
        std::int32_t Remap(std::uint32_t n) const { return remap ? remap[n] : static_cast<std::int32_t>(n); }
    };
    Side from;
    Side to;
    // How far the pose is from the from side to the to side: 0 is all from, 1 is all to.
    float fraction = 0.0f;
    // Multiplies the per-node weights in BlendNode. The first input's value is not read there,
    // because that input is the fallback base.
    float blendWeight = 1.0f;
    const float* weights = nullptr;  // none for the first input
};

// Runs the same allocations as Bind on an allocator without a block and returns the total. The two
// must request the same things in the same order, or the padding and so the size will differ.
std::uint64_t CNodeEvaluator::GetBlockSize(const CModel& model) {
    CChunkAllocator measure;
    measure.AllocPointers(model.nodeCount);
    measure.AllocArray<QVRigidTransform>(model.nodeCount);
    measure.AllocBytes(model.nodeCount);
    measure.AllocBytes(model.nodeCount);
    return measure.GetUsed();
}

// Clears first, so a failed Bind leaves the evaluator unbound rather than tied to the old model. A
// model without nodes is refused, which lets Evaluate read needed_[0] without a check of its own.
bool CNodeEvaluator::Bind(const CModel& model, CChunkAllocator& block) {
    Clear();
    if (block.IsMeasuring() || model.nodeCount == 0) return false;
    const std::uint32_t count = model.nodeCount;
    void** const controls = block.AllocPointers(count);
    QVRigidTransform* const cache = block.AllocArray<QVRigidTransform>(count);
    auto* const dirty = static_cast<std::uint8_t*>(block.AllocBytes(count));
    auto* const needed = static_cast<std::uint8_t*>(block.AllocBytes(count));
    if (!controls || !cache || !dirty || !needed) return false;
    for (std::uint32_t n = 0; n < count; ++n) {
        controls[n] = nullptr;
        ::new (&cache[n]) QVRigidTransform();
        dirty[n] = 1;
        needed[n] = 0;
    }
    // The members are set only after all four arrays were obtained, so a non-null model_ means
    // that the arrays can be used.
    model_ = &model;
    controls_ = reinterpret_cast<NodeControlFn**>(controls);
    cache_ = cache;
    dirty_ = dirty;
    needed_ = needed;
    return true;
}

// Only the control entries are freed; the arrays belong to the block given to Bind and are just
// forgotten. The bound model must still exist at this point, because its nodeCount bounds the
// loop.
void CNodeEvaluator::Clear() {
    if (model_ && controls_) {
        for (std::uint32_t n = 0; n < model_->nodeCount; ++n) {
            NodeControlFn* entry = controls_[n];
            while (entry) {
                // Read before the entry is freed, as the link lies inside it.
                NodeControlFn* const next = entry->next;
                QVHeapDeleter{}(entry);
                entry = next;
            }
            controls_[n] = nullptr;
        }
    }
    clearedControls_ = false;
    model_ = nullptr;
    controls_ = nullptr;
    dirty_ = nullptr;
    needed_ = nullptr;
    cache_ = nullptr;
}

void CNodeEvaluator::DirtyAll() {
    if (!model_) return;
    for (std::uint32_t n = 0; n < model_->nodeCount; ++n) dirty_[n] = 1;
}

// Marks the whole subtree, since a child's cached transform is built on its parent's. A descendant
// left clean would keep a position computed from the old parent.
void CNodeEvaluator::MarkDirty(std::uint32_t node) {
    if (!model_ || node >= model_->nodeCount) return;
    dirty_[node] = 1;
    const CModelNode& record = *model_->nodes[node];
    for (std::uint32_t c = 0; c < record.childCount; ++c) MarkDirty(record.children[c]->index);
}

void CNodeEvaluator::MarkNeeded(std::uint32_t node) {
    if (!model_ || node >= model_->nodeCount) return;
    // Signed, because a negative parentIndex ends the climb at the root. Stopping at a marked node
    // is enough, since the call that marked it went on to its ancestors.
    std::int32_t at = static_cast<std::int32_t>(node);
    // The reader refuses parent chains that loop or run too deep.
    while (at >= 0 && !needed_[at]) {
        needed_[at] = 1;
        at = model_->nodes[at]->parentIndex;
    }
}

bool CNodeEvaluator::BuildInput(const CAnimTracker& tracker, bool first, BlendInput& out) const {
    const CAnimKeyRef& keys = tracker.keys;
    // Indices into another model's animation list would pose the wrong nodes.
    if (keys.model != model_ || !keys.IsValid()) return false;
    if (!first) {
        // The first tracker skips this check and leaves weights null; BlendNode reads weights only
        // from input 1 on.
        if (tracker.weightSet < 0 || static_cast<std::uint32_t>(tracker.weightSet) >= model_->weightSetCount) {
            return false;
        }
        out.weights = model_->weightSets[tracker.weightSet].weights;
    }
    // Resolves an animation index to its data and the model it was made for. An entry from another
    // model needs a remap with one element per node of this model, as Remap indexes it without a
    // bounds check.
    auto side = [this](std::uint32_t animIndex, std::uint32_t key, BlendInput::Side& s) {
        const ModelAnimEntry& entry = model_->animList[animIndex];
        s.anim = entry.anim;
        s.animModel = entry.child->model;
        s.remap = entry.child == &model_->ownEntry ? nullptr : entry.child->nodeRemap;
        s.key = key;
        return s.animModel && (!s.remap || entry.child->remapCount == model_->nodeCount);
    };
    if (!side(keys.fromAnim, keys.fromKey, out.from) || !side(keys.toAnim, keys.toKey, out.to)) return false;
    out.fraction = tracker.fraction;
    out.blendWeight = tracker.blendWeight;
    return true;
}

bool CNodeEvaluator::Evaluate(const CQVObject* instance, const CAnimTracker& mainTracker) {
    if (!model_) return false;
    // MarkNeeded climbs to the root, so an unmarked root leaves nothing to start from. The
    // trackers are not looked at in that case, and the call succeeds.
    if (!needed_[0]) return true;
    BlendInput inputs[kMaxBlendInputs];
    std::uint32_t count = 0;
    const CAnimTracker* tracker = &mainTracker;
    do {
        // Tested before the slot is written, so a ninth tracker fails instead of running past the
        // array. The whole ring is converted before EvaluateNode touches a flag, which keeps cache
        // and flags intact on failure.
        if (count == kMaxBlendInputs) return false;
        if (!BuildInput(*tracker, count == 0, inputs[count])) return false;
        ++count;
        tracker = tracker->link.next;
    } while (tracker && tracker != &mainTracker);

    NodeControlParams base;
    if (instance) base.objectTransform = QVTransform(instance->pos, instance->rotation, instance->scale);
    base.instance = instance;
    EvaluateNode(0, nullptr, inputs, count, base);
    return true;
}

void CNodeEvaluator::EvaluateNode(std::uint32_t node, const QVRigidTransform* parent, const BlendInput* inputs,
                                  std::uint32_t inputCount, const NodeControlParams& base) {
    // Both flags are cleared before the control functions run, so a callback that marks this node
    // dirty again leaves it dirty for a later evaluation.
    needed_[node] = 0;
    const CModelNode& record = *model_->nodes[node];
    if (dirty_[node]) {
        dirty_[node] = 0;
        if (!parent) {
            // The root is never animated.
            cache_[node] = QVRigidTransform();
        } else {
            // Takes the node from parent space to model space. The parent must be final by now,
            // its control functions included, which the top-down descent ensures.
            cache_[node] = *parent * BlendNode(node, inputs, inputCount);
        }
        NodeControlParams params = base;
        params.parent = parent;
        params.bindFromParent = &record.fromParent;
        // Points into the cache, so what a control function writes here is also what the children
        // get as their parent.
        params.node = &cache_[node];
        params.nodeIndex = node;
        // A call-back may remove entries, its own and the next included:
        // meanwhile removal only clears them, and they go once the walk of
        // the node is over.
        ++callingControls_;
        for (NodeControlFn* entry = controls_[node]; entry; entry = entry->next) {
            if (entry->callback) entry->callback(params, entry->user);
        }
        --callingControls_;
        // Sweeps only when the outermost call is done; a nested evaluation finds the count still
        // above zero and leaves the entries to the outer walk.
        if (callingControls_ == 0 && clearedControls_) SweepClearedControls();
    }
    // Children are visited even if this node was clean, since a needed child can be dirty under a
    // clean parent.
    for (std::uint32_t c = 0; c < record.childCount; ++c) {
        const std::uint32_t child = record.children[c]->index;
        if (needed_[child]) EvaluateNode(child, &cache_[node], inputs, inputCount, base);
    }
}

namespace {


// An input's pose of node n (of the instance's model) relative to its parent.
template <typename Input>
QVRigidTransform SampleInput(const Input& input, const CModel& model, std::uint32_t n) {
    const QVRigidTransform& bind = model.nodes[n]->fromParent;
    // With one animation on both sides a single channel lookup serves both keys, and parts that do
    // not move skip the interpolation.
    if (input.from.anim == input.to.anim && input.from.animModel == input.to.animModel) {
        const std::int32_t m = input.to.Remap(n);
        // The animation's model has no counterpart for this node, so it keeps its bind pose.
        if (m < 0) return bind;
        const NodeChannels channels = ChannelsOf(*input.to.anim, *input.to.animModel, static_cast<std::uint32_t>(m));
        const QVRigidTransform a = channels.At(input.from.key);
        // Nothing moves, so the value at one key holds for the others and the second lookup is
        // saved.
        if (!channels.posAnimated && !channels.rotAnimated) return a;
        const QVRigidTransform b = channels.At(input.to.key);
        // Moving parts are interpolated: x going from 10 to 20 at fraction 0.25 gives 12.5.
        return {channels.posAnimated ? Lerp(a.pos, b.pos, input.fraction) : a.pos,
                channels.rotAnimated ? QuatSlerp(a.rot, b.rot, input.fraction) : a.rot};
    }
    // Blending from the previous animation: each side at its own key.
    auto sideAt = [&](const auto& side) {
        const std::int32_t m = side.Remap(n);
        if (m < 0) return bind;
        return side.anim->GetKeyTransform(side.key, static_cast<std::uint32_t>(m), *side.animModel);
    };
    return Interpolate(sideAt(input.from), sideAt(input.to), input.fraction);
}

// One side's motion since its animation's first keyframe, for inputs of two
// animations.
struct SideDelta {
    QVRigidTransform delta;
    bool posAnimated = false;
    bool rotAnimated = false;
};

// Parts that are not animated stay at identity in the result. ApplyAdditive can then mix two sides
// where only one moves: a from offset of 4 against none at fraction 0.25 leaves 3.
template <typename SideT>
SideDelta DeltaOfSide(const SideT& side, std::uint32_t n, bool rotationOnly) {
    SideDelta out;
    const std::int32_t m = side.Remap(n);
    if (m < 0) return out;
    const NodeChannels channels = ChannelsOf(*side.anim, *side.animModel, static_cast<std::uint32_t>(m));
    const QVRigidTransform t0 = channels.At(0);
    const QVRigidTransform t = channels.At(side.key);
    out.rotAnimated = channels.rotAnimated;
    if (rotationOnly) {
        out.posAnimated = false;
        if (channels.rotAnimated) out.delta.rot = t.rot * t0.rot.Conjugate();
        return out;
    }
    out.posAnimated = channels.posAnimated;
    if (channels.posAnimated && channels.rotAnimated) {
        // When both parts move, the delta is taken from the whole transforms; the branches below
        // treat position or rotation by itself.
        out.delta.SetRelative(t0, t);
    } else if (channels.posAnimated) {
        out.delta.pos = t.pos - t0.pos;
    } else if (channels.rotAnimated) {
        out.delta.rot = t.rot * t0.rot.Conjugate();
    }
    return out;
}

// Adds an additive input's motion since its first keyframe to l. The
// quaternion orders differ between the cases on purpose: they are what the
// animations were authored against.
template <typename Input>
void ApplyAdditive(const Input& input, std::uint32_t n, bool rotationOnly, QVRigidTransform& l) {
    if (input.from.anim == input.to.anim && input.from.animModel == input.to.animModel) {
        const std::int32_t m = input.to.Remap(n);
        if (m < 0) return;
        const NodeChannels channels = ChannelsOf(*input.to.anim, *input.to.animModel, static_cast<std::uint32_t>(m));
        // A rotation-only node drops the position here, which also selects the rotation branch
        // below instead of the combined one.
        const bool posAnimated = channels.posAnimated && !rotationOnly;
        if (!posAnimated && !channels.rotAnimated) return;
        const QVRigidTransform t0 = channels.At(0);
        const QVRigidTransform a = channels.At(input.from.key);
        const QVRigidTransform b = channels.At(input.to.key);
        const QVRigidTransform t(Lerp(a.pos, b.pos, input.fraction), QuatSlerp(a.rot, b.rot, input.fraction));
        if (posAnimated && channels.rotAnimated) {
            QVRigidTransform d;
            d.SetRelative(t0, t);
            l.rot = l.rot * d.rot;
            l.pos += d.pos;
        } else if (posAnimated) {
            l.pos += t.pos - t0.pos;
        } else {
            // The conjugate stands on the left here, but on the right in DeltaOfSide. Swapping the
            // factors changes the resulting rotation.
            l.rot = l.rot * (t0.rot.Conjugate() * t.rot);
        }
        return;
    }
    const SideDelta from = DeltaOfSide(input.from, n, rotationOnly);
    const SideDelta to = DeltaOfSide(input.to, n, rotationOnly);
    // One moving side is enough, as the other contributes identity and the motion fades in or out
    // with the fraction.
    if (from.posAnimated || to.posAnimated) l.pos += Lerp(from.delta.pos, to.delta.pos, input.fraction);
    if (from.rotAnimated || to.rotAnimated) l.rot = l.rot * QuatSlerp(from.delta.rot, to.delta.rot, input.fraction);
}

}  // namespace

// Layers the inputs in ring order: the base is sampled first, then each later input is added to or
// blended over the result so far.
QVRigidTransform CNodeEvaluator::BlendNode(std::uint32_t n, const BlendInput* inputs, std::uint32_t count) const {
    // The base is the last input that takes the node whole; the exact
    // comparison is the format's: 1.0 means "replace", not "nearly all".
    std::uint32_t baseInput = 0;
    // Searches from the last input down to 1; with count 3 it tests 2, then 1. Input 0 stays the
    // base when none matches, and inputs before the base are not sampled at all.
    for (std::uint32_t i = count; i-- > 1;) {
        if (inputs[i].weights[n] * inputs[i].blendWeight == 1.0f) {
            baseInput = i;
            break;
        }
    }
    const bool rotationOnly = (model_->nodes[n]->flags & kNodeRotationOnly) != 0;
    QVRigidTransform l = SampleInput(inputs[baseInput], *model_, n);
    for (std::uint32_t i = baseInput + 1; i < count; ++i) {
        const BlendInput& input = inputs[i];
        const float w = input.weights[n];
        // Weights up to 0.01 leave the node as it is and save the sampling.
        if (w <= 0.01f) continue;
        // An additive input is applied in full: its blendWeight does not scale it.
        if (w == 2.0f) {
            ApplyAdditive(input, n, rotationOnly, l);
        } else if (input.blendWeight != 0.0f) {
            // A node weight of 0.5 with a blendWeight of 0.5 moves the pose a quarter of the way
            // towards this input.
            l = Interpolate(l, SampleInput(input, *model_, n), w * input.blendWeight);
        }
    }
    // Whatever the inputs did to the position, such a node keeps its bind offset from the parent.
    if (rotationOnly) l.pos = model_->nodes[n]->fromParent.pos;
    return l;
}

// New entries go to the front of the list, so the latest one added runs first. One added to a node
// whose list is being walked is not reached by that walk.
bool CNodeEvaluator::AddNodeControlFn(std::uint32_t node, NodeControlCallback callback, void* user) {
    if (!model_ || node >= model_->nodeCount || !callback) return false;
    QVOwned<NodeControlFn> entry = qv_MakeOwned<NodeControlFn>();
    if (!entry) return false;
    entry->callback = callback;
    entry->user = user;
    entry->next = controls_[node];
    controls_[node] = entry.release();
    return true;
}

// If an entry cannot be made, the nodes before it keep theirs; RemoveNodeControlFnAll with the
// same callback and user takes them out.
bool CNodeEvaluator::AddNodeControlFnAll(NodeControlCallback callback, void* user) {
    if (!model_) return false;
    for (std::uint32_t n = 0; n < model_->nodeCount; ++n) {
        if (!AddNodeControlFn(n, callback, user)) return false;
    }
    return true;
}

bool CNodeEvaluator::RemoveNodeControlFn(std::uint32_t node, NodeControlCallback callback, void* user) {
    if (!model_ || node >= model_->nodeCount || !callback) return false;
    bool removed = false;
    // Points at the pointer that leads to the current entry, so the head and later entries are
    // unlinked the same way.
    NodeControlFn** link = &controls_[node];
    while (*link) {
        NodeControlFn* const entry = *link;
        if (entry->callback == callback && (!user || entry->user == user)) {
            removed = true;
            if (callingControls_ > 0) {
                // The walk of the control functions may be about to read it.
                entry->callback = nullptr;
                clearedControls_ = true;
                link = &entry->next;
                continue;
            }
            *link = entry->next;
            QVHeapDeleter{}(entry);
        } else {
            link = &entry->next;
        }
    }
    return removed;
}

// Goes over all nodes, because a callback may have removed entries of nodes other than its own. A
// null callback marks a cleared entry, which is why AddNodeControlFn refuses one.
void CNodeEvaluator::SweepClearedControls() {
    clearedControls_ = false;
    if (!model_ || !controls_) return;
    for (std::uint32_t n = 0; n < model_->nodeCount; ++n) {
        NodeControlFn** link = &controls_[n];
        while (NodeControlFn* const entry = *link) {
            if (entry->callback) {
                link = &entry->next;
                continue;
            }
            *link = entry->next;
            QVHeapDeleter{}(entry);
        }
    }
}

void CNodeEvaluator::RemoveNodeControlFnAll(NodeControlCallback callback, void* user) {
    if (!model_) return;
    for (std::uint32_t n = 0; n < model_->nodeCount; ++n) RemoveNodeControlFn(n, callback, user);
}
