/*
 * Serves the model calls of both IQVModel and IQVModelClient from one template, instantiated for
 * the two at the end. A call first resolves the object to its model instance, checks the
 * arguments, then reads the bound model or hands the work to the instance, its evaluator or one of
 * its trackers. Failures come back as result codes, many of them reported on the way through the
 * small helpers at the top. Several changes to trackers and node controls finish by calling
 * OnAnimChanged on the instance, so a new setter has to decide whether it needs that step too.
 */
#include "objects/interfaces/qv_model_shared.h"

#include <cmath>
#include <cstring>

#include "core/base/strings.h"
#include "core/errors/error_report.h"
#include "objects/instances/model_instance.h"
#include "objects/models/model.h"

namespace {

constexpr const char* kNoDetail = " ";
constexpr const char* kInvalidModelDb = "invalid model db";
constexpr const char* kInvalidAnim = "invalid hAnim";
// Width of the instance's hiddenPieces mask. Piece handles are compared with it before they are
// used as a shift count, since shifting a 64-bit value by 64 or more is undefined.
constexpr std::uint32_t kHiddenPieceBits = 64;

// Hands back what sys_ReportError returns, so a caller can report a failure and leave in one
// return statement.
QVResult Report(std::int32_t level, QVResult code, const char* name, const char* detail = kNoDetail) {
    return sys_ReportError(level, code, name, detail);
}
// The level defaults to kReportArgument; callers that want the same code reported at another level
// pass their own.
QVResult BadArgument(const char* name, std::int32_t level = kReportArgument) {
    return Report(level, QV_INVALIDPARAMS, name);
}
// For an instance that exists but has no model bound, which callers can tell from a bad object by
// the code.
QVResult NoModel(const char* name) { return Report(kReportFailure, QV_NOTINITIALIZED, name); }
QVResult NotFound(const char* name) { return Report(kReportFailure, QV_NOTFOUND, name); }

// One bound is enough only while the comparison is unsigned: a handle holding -1 then compares
// above any node count and fails with the rest.
bool ValidNode(const CModel& model, ModelNodeHandle node) { return node < model.nodeCount; }

// The animation list entry of a handle, or null.
const ModelAnimEntry* AnimEntry(const CModel& model, ModelAnimHandle anim) {
    // A non-null result proves only that the handle is in range. The entry's anim can still be
    // null, so callers test it separately before reading from it.
    return anim < model.animList.Count() ? &model.animList[anim] : nullptr;
}

// A node's pose in an animation at one of its keyframes, relative to its
// parent: the animation's key, or the bind pose where the animation has no
// channel for the node.
QVRigidTransform KeyPoseOf(const CModel& model, const ModelAnimEntry& entry, std::uint32_t node,
                           std::uint32_t keyframe) {
    // The fallback for each case below in which the animation cannot supply a key. It is relative
    // to the parent, like the key itself, so the caller can chain either kind without telling them
    // apart.
    const QVRigidTransform& bind = model.nodes[node]->fromParent;
    const CChildModel* const child = entry.child;
    if (!child || !child->model) return bind;
    std::int32_t mapped = static_cast<std::int32_t>(node);
    // The model's own animations are keyed by its own node numbers, so the index is used as it is.
    // An entry from another child model numbers its nodes differently and needs the remap table.
    if (child != &model.ownEntry) {
        // The table is indexed by this model's node numbers. Unless its length equals nodeCount,
        // the read below could run past its end or pair the wrong nodes, so a mismatch gives the
        // bind pose.
        if (!child->nodeRemap || child->remapCount != model.nodeCount) return bind;
        mapped = child->nodeRemap[node];
    }
    // A negative entry means no counterpart in the child. The sign is tested before the cast, and
    // the upper bound uses the child's node count, not this model's: node 7 mapped to 3 is fine in
    // a child of 4 nodes, mapped to 4 it is not.
    if (mapped < 0 || static_cast<std::uint32_t>(mapped) >= child->model->nodeCount) return bind;
    // Neither entry.anim nor the keyframe is checked in this function. The caller must have made
    // sure that the animation exists and that keyframe is below its keyframeCount.
    return entry.anim->GetKeyTransform(keyframe, static_cast<std::uint32_t>(mapped), *child->model);
}

}  // namespace

// Null for a null object, for an object of another type, and for one whose type says model but
// whose class is not CModelInstance. The type test comes first, so the dynamic cast runs only on
// objects tagged as models.
CModelInstance* obj_ModelInstanceOf(CQVObject* object) {
    if (!object || object->GetType() != OBJTYPE_MODEL) return nullptr;
    return dynamic_cast<CModelInstance*>(object);
}

// Adds the interface's own HoldsObject test to the conversion. Objects it does not hold and
// objects that are not models both come out as null, which the methods below answer as a bad
// argument.
template <class I>
CModelInstance* CQVModelSharedOn<I>::ModelOf(CQVObject* object) const {
    return HoldsObject(object) ? obj_ModelInstanceOf(object) : nullptr;
}

// Sockets and pieces ------------------------------------------------------

template <class I>
QVResult CQVModelSharedOn<I>::GetSocket(CQVObject* object, const char* name, ModelSocketHandle* socket) {
    constexpr const char* kName = "IQVModel::GetSocket";
    // The handle is made invalid before anything is checked, so a caller that ignores the result
    // is left with kInvalidModelHandle and not an uninitialised value. Other lookups below reset
    // their outputs the same way.
    if (socket) *socket = kInvalidModelHandle;
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !socket || !name) return BadArgument(kName);
    const CModel* const model = instance->GetModel();
    if (!model) return NoModel(kName);
    std::int32_t index = -1;
    // The index is written through a signed local and cast only after the find succeeds, so the
    // output keeps its invalid value when the name is unknown.
    if (!model->FindSocket(name, &index)) return NotFound(kName);
    *socket = static_cast<ModelSocketHandle>(index);
    return QV_OK;
}

// Checks only the object and the output pointer. The socket handle goes to the instance unchecked,
// and a false from there becomes QV_ERROR with no report made here.
template <class I>
QVResult CQVModelSharedOn<I>::GetSocketTransform(CQVObject* object, ModelSocketHandle socket, QVTransform* transform,
                                                 bool worldSpace) {
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !transform) return BadArgument("IQVModel::GetSocketTransform");
    return instance->GetSocketTransform(socket, *transform, worldSpace) ? QV_OK : QV_ERROR;
}

template <class I>
QVResult CQVModelSharedOn<I>::GetNumPieces(CQVObject* object, std::uint32_t* count) {
    constexpr const char* kName = "IQVModel::GetPiece";
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !count) return BadArgument(kName);
    const CModel* const model = instance->GetModel();
    if (!model) return NoModel(kName);
    *count = model->pieceCount;
    return QV_OK;
}

// A piece handle is the piece's index, so this amounts to a range check. With 3 pieces, indices 0
// to 2 come back as handles and 3 gives QV_NOTFOUND, leaving the handle invalid.
template <class I>
QVResult CQVModelSharedOn<I>::GetPieceFromIndex(CQVObject* object, std::uint32_t index, ModelPieceHandle* piece) {
    constexpr const char* kName = "IQVModel::GetPiece";
    if (piece) *piece = kInvalidModelHandle;
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !piece) return BadArgument(kName);
    const CModel* const model = instance->GetModel();
    if (!model) return NoModel(kName);
    if (index >= model->pieceCount) return NotFound(kName);
    *piece = index;
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::GetPiece(CQVObject* object, const char* name, ModelPieceHandle* piece) {
    constexpr const char* kName = "IQVModel::GetPiece";
    if (piece) *piece = kInvalidModelHandle;
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !piece || !name) return BadArgument(kName);
    const CModel* const model = instance->GetModel();
    if (!model) return NoModel(kName);
    std::int32_t index = -1;
    if (!model->FindPiece(name, &index)) return NotFound(kName);
    *piece = static_cast<ModelPieceHandle>(index);
    return QV_OK;
}

// The buffer is both input and output: the caller fills it with the name to look up, and on
// success the found piece's stored name is copied over it. The length bounds both the search for
// the terminator and the copy.
template <class I>
QVResult CQVModelSharedOn<I>::GetPieceName(CQVObject* object, ModelPieceHandle* piece, char* buffer,
                                           std::uint32_t length) {
    constexpr const char* kName = "IQVModel::GetPieceName";
    if (piece) *piece = kInvalidModelHandle;
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !piece || !buffer || length == 0) return BadArgument(kName);
    const CModel* const model = instance->GetModel();
    if (!model) return NoModel(kName);
    // The lookup reads the buffer: it must hold a terminated name.
    if (!std::memchr(buffer, '\0', length)) return BadArgument(kName);
    std::int32_t index = -1;
    const CModelPiece* const found = model->FindPiece(buffer, &index);
    if (!found) return NotFound(kName);
    SafeStrcpy(buffer, found->name, length);
    return QV_OK;
}

// The handle is checked against the 64 bits of the mask, not the model's piece count, and no bound
// model is needed. On failure the output is left as the caller had it.
template <class I>
QVResult CQVModelSharedOn<I>::GetPieceHideStatus(CQVObject* object, ModelPieceHandle piece, bool* hidden) {
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !hidden || piece >= kHiddenPieceBits) return BadArgument("IQVModel::GetPieceHideStatus");
    *hidden = (instance->hiddenPieces >> piece) & 1u;
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::SetPieceHideStatus(CQVObject* object, ModelPieceHandle piece, bool hidden) {
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || piece >= kHiddenPieceBits) return BadArgument("ServerModelQV::SetPieceHideStatus");
    // The one must be 64 bits wide before the shift: a plain int could not be shifted to reach
    // piece 40.
    const std::uint64_t bit = std::uint64_t{1} << piece;
    // Setting the state a piece already has changes nothing and is told apart by its own code,
    // without a report. Callers should not treat that code as a failure to hide or show the piece.
    if (((instance->hiddenPieces & bit) != 0) == hidden) return QV_ALREADYINSTATE;
    // Only the one bit changes. From a mask of binary 101, hiding piece 1 gives 111, while showing
    // piece 2 gives 001.
    instance->hiddenPieces = hidden ? (instance->hiddenPieces | bit) : (instance->hiddenPieces & ~bit);
    return QV_OK;
}

// Converts the instance's whole-number bias back to float. A fraction given to SetLODDistanceBias
// is therefore gone by the time it is read here.
template <class I>
QVResult CQVModelSharedOn<I>::GetLODDistanceBias(CQVObject* object, float* bias) {
    if (bias) *bias = 0.0f;
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !bias) return BadArgument("IQVModel::GetLODDistanceBias");
    *bias = static_cast<float>(instance->lodDistanceBias);
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::SetLODDistanceBias(CQVObject* object, float bias) {
    CModelInstance* const instance = this->ModelOf(object);
    // The instance keeps a whole number: a value no int can hold is refused.
    constexpr float kLimit = 2147483520.0f;  // the largest float below 2^31
    // The finite test is needed for NaN, which passes both comparisons since each is false for it.
    // The limit is 2^31 - 128 because the largest 32-bit int rounds up to 2^31 as a float and
    // would overflow the cast below.
    if (!instance || !std::isfinite(bias) || bias > kLimit || bias < -kLimit) {
        return BadArgument("IQVModel::SetLODDistanceBias");
    }
    // The cast drops the fraction toward zero: 2.7 becomes 2 and -2.7 becomes -2.
    instance->SetLODDistanceBias(static_cast<std::int32_t>(bias));
    return QV_OK;
}

// Nodes ------------------------------------------------------------------

template <class I>
QVResult CQVModelSharedOn<I>::GetNode(CQVObject* object, const char* name, ModelNodeHandle* node) {
    constexpr const char* kName = "IQVModel::GetNode";
    if (node) *node = kInvalidModelHandle;
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !node || !name) return BadArgument(kName);
    const CModel* const model = instance->GetModel();
    if (!model) return NoModel(kName);
    std::int32_t index = -1;
    // An unknown name is a reported QV_NOTFOUND, while a missing model is QV_NOTINITIALIZED, so a
    // caller can tell a wrong name from an instance that is not ready.
    if (!model->FindNode(name, &index)) return NotFound(kName);
    *node = static_cast<ModelNodeHandle>(index);
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::GetNodeName(CQVObject* object, ModelNodeHandle node, char* buffer,
                                          std::uint32_t length) {
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance) return BadArgument("IQVModel::GetNodeName");
    const CModel* const model = instance->GetModel();
    if (!model) return NoModel("IQVModel::GetNodeName");
    // Buffer and node are tested after the model because the node's range is the model's node
    // count. This failure is reported at kReportFailure, unlike the object test above, which uses
    // the default level.
    if (!buffer || length == 0 || !ValidNode(*model, node)) return BadArgument("GetNodeName", kReportFailure);
    SafeStrcpy(buffer, model->nodes[node]->name, length);
    return QV_OK;
}

// Like GetSocketTransform, this leaves the handle to the instance and turns its refusal into a
// plain QV_ERROR, so the code does not say what was wrong.
template <class I>
QVResult CQVModelSharedOn<I>::GetNodeTransform(CQVObject* object, ModelNodeHandle node, QVTransform* transform,
                                               bool worldSpace) {
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !transform) return BadArgument("IQVModel::GetNodeTransform");
    return instance->GetNodeTransform(node, *transform, worldSpace) ? QV_OK : QV_ERROR;
}

template <class I>
QVResult CQVModelSharedOn<I>::GetNextModelNode(CQVObject* object, ModelNodeHandle node, ModelNodeHandle* next) {
    constexpr const char* kName = "GetNextModelNode";
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !next) return BadArgument(kName, kReportFailure);
    const CModel* const model = instance->GetModel();
    if (!model) return NoModel(kName);
    // From -1 the walk starts at node 0.
    const ModelNodeHandle candidate = node + 1;
    // Nodes are walked in index order. With 3 nodes, 2 gives candidate 3 and ends the walk; the
    // end is a normal outcome, so it is not reported and the output is not written. A caller must
    // stop on the code, not on the value.
    if (candidate >= model->nodeCount) return QV_ITERATIONDONE;
    *next = candidate;
    return QV_OK;
}

// Starts the walk by passing the invalid handle, whose successor is 0. A model with no nodes
// answers QV_ITERATIONDONE at once.
template <class I>
QVResult CQVModelSharedOn<I>::GetFirstModelNode(CQVObject* object, ModelNodeHandle* node) {
    return this->GetNextModelNode(object, kInvalidModelHandle, node);
}

template <class I>
QVResult CQVModelSharedOn<I>::GetNumChildren(CQVObject* object, ModelNodeHandle node, std::uint32_t* count) {
    constexpr const char* kName = "IQVModel::GetNumChildren";
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !count) return BadArgument(kName);
    const CModel* const model = instance->GetModel();
    if (!model) return NoModel(kName);
    // The instance is asked for the child count only once the node is known to be in range.
    if (!ValidNode(*model, node)) return BadArgument(kName);
    *count = instance->GetNodeChildCount(node);
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::GetChild(CQVObject* object, ModelNodeHandle node, std::uint32_t n,
                                       ModelNodeHandle* child) {
    constexpr const char* kName = "IQVModel::GetChild";
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !child) return BadArgument(kName);
    const CModel* const model = instance->GetModel();
    if (!model) return NoModel(kName);
    // The order matters: the short circuit keeps an out-of-range node from reaching
    // GetNodeChildCount. Children are numbered from 0, so with 2 children n may be 0 or 1.
    if (!ValidNode(*model, node) || n >= instance->GetNodeChildCount(node)) return BadArgument(kName);
    *child = instance->GetNodeChild(node, n);
    return QV_OK;
}

// A root is not singled out: what GetNodeParent gives for it is cast to a handle and returned with
// QV_OK. A caller climbing the tree has to examine the handle, since the result code does not mark
// the top.
template <class I>
QVResult CQVModelSharedOn<I>::GetParent(CQVObject* object, ModelNodeHandle node, ModelNodeHandle* parent) {
    constexpr const char* kName = "IQVModel::GetParent";
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !parent) return BadArgument(kName);
    const CModel* const model = instance->GetModel();
    if (!model) return NoModel(kName);
    if (!ValidNode(*model, node)) return BadArgument(kName);
    *parent = static_cast<ModelNodeHandle>(instance->GetNodeParent(node));
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::GetNumNodes(CQVObject* object, std::uint32_t* count) {
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !count) return BadArgument("IQVModel::GetNumNodes");
    const CModel* const model = instance->GetModel();
    // A missing model is a quiet QV_ERROR here, where GetNumPieces reports QV_NOTINITIALIZED. Code
    // that branches on the result cannot treat the two counts alike.
    if (!model) return QV_ERROR;
    *count = model->nodeCount;
    return QV_OK;
}

// Reads the node's stored bindPose, a different field from the fromParent pose that KeyPoseOf
// falls back on, so the two must not be swapped.
template <class I>
QVResult CQVModelSharedOn<I>::GetBindPoseNodeTransform(CQVObject* object, ModelNodeHandle node,
                                                       QVTransform* transform) {
    constexpr const char* kName = "IQVModel::GetBindPoseNodeTransform";
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !transform) return BadArgument(kName);
    const CModel* const model = instance->GetModel();
    if (!model) return QV_ERROR;
    if (!ValidNode(*model, node)) return BadArgument(kName);
    *transform = QVTransform(model->nodes[node]->bindPose);
    return QV_OK;
}

// Node controls run inside the evaluator; a null call-back would be called.
template <class I>
QVResult CQVModelSharedOn<I>::AddNodeControlFn(CQVObject* object, NodeControlCallback callback, void* user) {
    constexpr const char* kName = "IQVModel::AddNodeControlFn";
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !callback) return BadArgument(kName);
    if (!instance->GetModel()) return NoModel(kName);
    // The evaluator's only failure signal is false, which is passed on as out of memory. The user
    // pointer is handed over with the call-back and has to match the pair given at removal.
    if (!instance->GetEvaluator().AddNodeControlFnAll(callback, user)) {
        return Report(kReportFailure, QV_OUTOFMEMORY, kName);
    }
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::AddNodeControlFn(CQVObject* object, ModelNodeHandle node, NodeControlCallback callback,
                                               void* user) {
    constexpr const char* kName = "IQVModel::AddNodeControlFn";
    CModelInstance* const instance = this->ModelOf(object);
    // Only kInvalidModelHandle is treated as a bad argument at this point. It is refused before
    // the model is looked at, so it fails the same way with or without one.
    if (!instance || !callback || node == kInvalidModelHandle) return BadArgument(kName);
    const CModel* const model = instance->GetModel();
    if (!model) return NoModel(kName);
    // Another node outside the model is skipped and still answers QV_OK. Success therefore does
    // not prove that the call-back was attached; a caller that needs to know must check the handle
    // against GetNumNodes.
    if (!ValidNode(*model, node)) return QV_OK;
    if (!instance->GetEvaluator().AddNodeControlFn(node, callback, user)) {
        return Report(kReportFailure, QV_OUTOFMEMORY, kName);
    }
    return QV_OK;
}

// Unlike the adding calls, this one does not refuse a null call-back, because removal only hands
// it to the evaluator.
template <class I>
QVResult CQVModelSharedOn<I>::RemoveNodeControlFn(CQVObject* object, NodeControlCallback callback, void* user) {
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance) return BadArgument("IQVModel::RemoveNodeControlFn");
    if (!instance->GetModel()) return NoModel("IQVModel::RemoveNodeControlFn");
    instance->GetEvaluator().RemoveNodeControlFnAll(callback, user);
    // Runs whether or not a matching call-back was found, since the removal's outcome is not
    // looked at here.
    instance->OnAnimChanged();
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::RemoveNodeControlFn(CQVObject* object, ModelNodeHandle node,
                                                  NodeControlCallback callback, void* user) {
    constexpr const char* kName = "IQVModel::RemoveNodeControlFn";
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || node == kInvalidModelHandle) return BadArgument(kName);
    const CModel* const model = instance->GetModel();
    if (!model) return NoModel(kName);
    // The range test guards only the evaluator. For a node outside the model nothing is removed,
    // yet the change notice still goes out and the result is QV_OK.
    if (ValidNode(*model, node)) instance->GetEvaluator().RemoveNodeControlFn(node, callback, user);
    instance->OnAnimChanged();
    return QV_OK;
}

// Animations of the model --------------------------------------------------

template <class I>
QVResult CQVModelSharedOn<I>::GetNumAnimations(CQVObject* object, std::uint32_t* count) {
    constexpr const char* kName = "IQVModel::GetNumAnimations";
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !count) return BadArgument(kName, kReportFailure);
    const CModel* const model = instance->GetModel();
    // This call and the two after it report a missing model as QV_MISSINGMODELFILE with a detail
    // text, whereas GetAnimLength and those that follow use QV_NOTINITIALIZED. Callers that test
    // for a missing model must expect either code.
    if (!model) return Report(kReportFailure, QV_MISSINGMODELFILE, kName, kInvalidModelDb);
    *count = model->animList.Count();
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::GetAnimInterpolationTime(CQVObject* object, ModelAnimHandle anim,
                                                       std::uint32_t* milliseconds) {
    constexpr const char* kName = "IQVModel::GetAnimInterpolationTime";
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !milliseconds) return BadArgument(kName, kReportFailure);
    const CModel* const model = instance->GetModel();
    if (!model) return Report(kReportFailure, QV_MISSINGMODELFILE, kName, kInvalidModelDb);
    const ModelAnimEntry* const entry = AnimEntry(*model, anim);
    // A handle out of range and an entry whose animation is absent get the same code and detail,
    // so the caller cannot tell them apart.
    if (!entry || !entry->anim) return Report(kReportFailure, QV_INVALIDPARAMS, kName, kInvalidAnim);
    *milliseconds = entry->anim->interpolationMs;
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::GetModelAnimUserDims(CQVObject* object, ModelAnimHandle anim, QVVector* dims) {
    constexpr const char* kName = "IQVModel::GetModelAnimUserDims";
    CModelInstance* const instance = this->ModelOf(object);
    // The two tests are kept apart because they report at different levels; the code returned is
    // the same.
    if (!instance) return BadArgument(kName, kReportFailure);
    if (!dims) return BadArgument(kName);
    const CModel* const model = instance->GetModel();
    if (!model) return Report(kReportFailure, QV_MISSINGMODELFILE, kName, kInvalidModelDb);
    const ModelAnimEntry* const entry = AnimEntry(*model, anim);
    if (!entry || !entry->anim) return Report(kReportArgument, QV_INVALIDPARAMS, kName, kInvalidAnim);
    *dims = entry->anim->userDims;
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::GetAnimLength(CQVObject* object, ModelAnimHandle anim, std::uint32_t* milliseconds) {
    constexpr const char* kName = "IQVModel::GetCurAnimLength";
    if (milliseconds) *milliseconds = 0;
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !milliseconds) return BadArgument(kName);
    const CModel* const model = instance->GetModel();
    if (!model) return NoModel(kName);
    const ModelAnimEntry* const entry = AnimEntry(*model, anim);
    // Here the two cases differ: a handle out of range is a bad argument, while a valid entry
    // without its animation answers QV_NOTINITIALIZED. The length was set to 0 beforehand in both
    // cases.
    if (!entry) return BadArgument(kName);
    if (!entry->anim) return NoModel(kName);
    *milliseconds = entry->anim->GetLength();
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::GetAnimKeyFrames(CQVObject* object, ModelAnimHandle anim, std::uint32_t* count) {
    constexpr const char* kName = "IQVModel::GetAnimKeyFrames";
    if (count) *count = 0;
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !count) return BadArgument(kName);
    const CModel* const model = instance->GetModel();
    if (!model) return NoModel(kName);
    const ModelAnimEntry* const entry = AnimEntry(*model, anim);
    // A missing animation counts as a bad argument in this call, unlike in GetAnimLength. Valid
    // keyframes for GetAnimNodeTransform run from 0 to one below the count given here.
    if (!entry || !entry->anim) return BadArgument(kName);
    *count = entry->anim->keyframeCount;
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::GetAnimNodeTransform(CQVObject* object, ModelAnimHandle anim, ModelNodeHandle node,
                                                   std::uint32_t keyframe, QVTransform* transform) {
    constexpr const char* kName = "IQVModel::GetAnimNodeTransform";
    if (transform) *transform = QVTransform();
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !transform) return BadArgument(kName);
    const CModel* const model = instance->GetModel();
    if (!model) return NoModel(kName);
    const ModelAnimEntry* const entry = AnimEntry(*model, anim);
    // These tests are what KeyPoseOf relies on, and their order keeps anim from being read through
    // a null entry or a null animation. The keyframe must be strictly below the count: with 10
    // keyframes, 9 is the last one accepted.
    if (!entry || !entry->anim || !ValidNode(*model, node) || keyframe >= entry->anim->keyframeCount) {
        return BadArgument(kName);
    }
    // Up to the root, each node's pose applied after its children's.
    QVRigidTransform result;
    // The counter is signed so that a root's negative parentIndex ends the walk; an unsigned one
    // would wrap and index far past the nodes.
    for (std::int32_t n = static_cast<std::int32_t>(node); n >= 0; n = model->nodes[n]->parentIndex) {
        // For node 5 under node 2 under root 0 the result grows from P5 to P2 * P5 to P0 * P2 *
        // P5. The parent's pose must stay on the left, as rigid transforms do not commute in
        // general. Nodes without a channel join the chain with their bind pose.
        result = KeyPoseOf(*model, *entry, static_cast<std::uint32_t>(n), keyframe) * result;
    }
    *transform = QVTransform(result);
    return QV_OK;
}

// Trackers ----------------------------------------------------------------

template <class I>
QVResult CQVModelSharedOn<I>::GetPlaybackState(CQVObject* object, TrackerId tracker, std::uint32_t* flags) {
    constexpr const char* kName = "IQVModel::GetPlaybackState";
    if (flags) *flags = 0;
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !flags) return BadArgument(kName);
    const CAnimTracker* const found = instance->FindTracker(tracker);
    if (!found) return BadArgument(kName);
    // The output was cleared above, so it ends as either 0 or kPlaybackDone. A value of 0 on
    // success means only that the tracker is not stopped.
    if (found->IsStopped()) *flags |= kPlaybackDone;
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::AddTracker(CQVObject* object, TrackerId tracker, bool replicate) {
    constexpr const char* kName = "IQVModel::AddTracker";
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance) return BadArgument(kName);
    // The main tracker's id is reserved even before a search. Duplicates are found ahead of the
    // capacity test, so adding an existing id to a full instance answers QV_ALREADYEXISTS, not an
    // overflow, and neither case is reported.
    if (tracker == kMainTrackerId || instance->FindTracker(tracker)) return QV_ALREADYEXISTS;
    if (instance->GetTrackerCount() >= kMaxModelTrackers) return Report(kReportDetail, QV_OVERFLOW, kName);
    CAnimTracker* const added = instance->AddTracker(tracker);
    if (!added) return QV_ERROR;
    // The flag is set after the tracker exists and only in the negative sense, so replication is
    // what a tracker gets unless the caller declines it.
    if (!replicate) added->flags |= kTrackerNotReplicated;
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::RemoveTracker(CQVObject* object, TrackerId tracker) {
    constexpr const char* kName = "IQVModel::RemoveTracker";
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance) return BadArgument(kName);
    // The main tracker cannot be removed. Its refusal is a bad argument, while an id that is
    // merely absent answers QV_NOTFOUND.
    if (tracker == kMainTrackerId) return BadArgument(kName, kReportDetail);
    if (!instance->RemoveTracker(tracker)) return Report(kReportDetail, QV_NOTFOUND, kName);
    // Reached only after a successful removal, so a failed call leaves the instance without a
    // change notice.
    instance->OnAnimChanged();
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::SetAnimBlend(CQVObject* object, TrackerId tracker, float weight) {
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance) return BadArgument("SetAnimBlend", kReportFailure);
    // The main tracker takes no blend weight from this call. This is settled before the weight is
    // examined, so the main id is refused even with a valid weight.
    if (tracker == kMainTrackerId) return BadArgument("IQVModel::SetAnimBlend", kReportDetail);
    // Written so that NaN fails too.
    if (!(weight >= 0.0f && weight <= 1.0f)) return BadArgument("SetAnimBlend", kReportDetail);
    CAnimTracker* const found = instance->FindTracker(tracker);
    if (!found) return Report(kReportDetail, QV_NOTFOUND, "SetAnimBlend");
    // Both ends of the range are accepted: 0 and 1 are valid weights. The value is stored before
    // the notice, so that OnAnimChanged already sees the new weight.
    found->blendWeight = weight;
    instance->OnAnimChanged();
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::CopyAnimation(CQVObject* object, TrackerId source, TrackerId destination) {
    constexpr const char* kName = "CopyAnimation";
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance) return BadArgument(kName, kReportFailure);
    const CAnimTracker* const from = instance->FindTracker(source);
    CAnimTracker* const to = instance->FindTracker(destination);
    // Both trackers are looked up before anything is written, so a missing source leaves the
    // destination as it was. The main tracker is not excluded on either side.
    if (!from || !to) return Report(kReportDetail, QV_NOTFOUND, kName);
    to->CopyFrom(*from);
    instance->OnAnimChanged();
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::GetAnimIndex(CQVObject* object, const char* name, ModelAnimHandle* anim) {
    constexpr const char* kName = "IQVModel::GetAnimIndex";
    if (anim) *anim = kInvalidModelHandle;
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !anim || !name) return BadArgument(kName);
    const std::int32_t index = FindModelAnimIndex(instance->GetModel(), name);
    // An unknown name answers QV_INVALIDPARAMS without a report, where GetNode and GetSocket
    // report QV_NOTFOUND. The handle stays invalid, so either the code or the value reveals the
    // failure.
    if (index < 0) return QV_INVALIDPARAMS;
    *anim = static_cast<ModelAnimHandle>(index);
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::GetAnimName(CQVObject* object, ModelAnimHandle anim, char* buffer,
                                          std::uint32_t length) {
    constexpr const char* kName = "IQVModel::GetAnimName";
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !buffer || length == 0) return BadArgument(kName);
    const CModel* const model = instance->GetModel();
    if (!model) return NoModel(kName);
    const ModelAnimEntry* const entry = AnimEntry(*model, anim);
    // An out-of-range handle and an entry without an animation both answer QV_NOTFOUND here,
    // though GetAnimLength separates them. The buffer is left untouched.
    if (!entry || !entry->anim) return NotFound(kName);
    SafeStrcpy(buffer, entry->anim->name, length);
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::GetCurAnim(CQVObject* object, TrackerId tracker, ModelAnimHandle* anim) {
    constexpr const char* kName = "IQVModel::GetCurAnim";
    if (anim) *anim = kInvalidModelHandle;
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !anim) return BadArgument(kName);
    // The answer is taken from the tracker's toAnim key whether or not it is interpolating, so it
    // can name an animation that is still being blended in.
    const CAnimTracker* const found = instance->FindTracker(tracker);
    if (!found) return BadArgument(kName);
    *anim = found->keys.toAnim;
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::SetCurAnim(CQVObject* object, TrackerId tracker, ModelAnimHandle anim,
                                         bool interpolate) {
    constexpr const char* kName = "IQVModel::SetCurAnim";
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance) return BadArgument(kName);
    CAnimTracker* const found = instance->FindTracker(tracker);
    if (!found) return BadArgument(kName);
    // A refusal by the tracker is passed on as a quiet QV_NOTFOUND, and the change notice is
    // skipped. The handle itself is not checked here but left to the tracker.
    if (!found->SetCurAnim(anim, interpolate)) return QV_NOTFOUND;
    instance->OnAnimChanged();
    return QV_OK;
}

namespace {

// The tracker a flag query or change names, reported as the slot's failure.
template <typename Slot>
QVResult WithTracker(CModelInstance* instance, TrackerId tracker, const char* name, Slot&& slot) {
    // A missing instance and a missing tracker are reported alike, under the name of the calling
    // method. The slot runs only when both exist, which is why it takes references and needs no
    // null tests.
    if (!instance) return BadArgument(name);
    CAnimTracker* const found = instance->FindTracker(tracker);
    if (!found) return BadArgument(name);
    return slot(*instance, *found);
}

// QV_YES and QV_NO travel in the same result as the errors, so callers must compare with them and
// not test for QV_OK or plain success.
QVResult Answer(bool yes) { return yes ? QV_YES : QV_NO; }

}  // namespace

template <class I>
QVResult CQVModelSharedOn<I>::GetIsInterpolating(CQVObject* object, TrackerId tracker) {
    return WithTracker(this->ModelOf(object), tracker, "IQVModel::GetIsInterpolating",
                       [](CModelInstance&, CAnimTracker& t) { return Answer(t.IsInterpolating()); });
}

// Resets the tracker before notifying the instance, so the notice finds the tracker in its new
// state.
template <class I>
QVResult CQVModelSharedOn<I>::ResetAnim(CQVObject* object, TrackerId tracker) {
    return WithTracker(this->ModelOf(object), tracker, "IQVModel::ResetAnim", [](CModelInstance& instance, CAnimTracker& t) {
        t.Reset();
        instance.OnAnimChanged();
        return QV_OK;
    });
}

template <class I>
QVResult CQVModelSharedOn<I>::GetLooping(CQVObject* object, TrackerId tracker) {
    return WithTracker(this->ModelOf(object), tracker, "IQVModel::GetLooping",
                       [](CModelInstance&, CAnimTracker& t) { return Answer(t.IsLooping()); });
}

// Changes the tracker alone: unlike ResetAnim and SetCurAnimTime it sends no change notice to the
// instance. SetPlaying and SetAnimRate work the same way.
template <class I>
QVResult CQVModelSharedOn<I>::SetLooping(CQVObject* object, TrackerId tracker, bool looping) {
    return WithTracker(this->ModelOf(object), tracker, "IQVModel::SetLooping", [looping](CModelInstance&, CAnimTracker& t) {
        t.SetLooping(looping);
        return QV_OK;
    });
}

template <class I>
QVResult CQVModelSharedOn<I>::GetPlaying(CQVObject* object, TrackerId tracker) {
    return WithTracker(this->ModelOf(object), tracker, "IQVModel::GetPlaying",
                       [](CModelInstance&, CAnimTracker& t) { return Answer(t.IsPlaying()); });
}

template <class I>
QVResult CQVModelSharedOn<I>::SetPlaying(CQVObject* object, TrackerId tracker, bool playing) {
    return WithTracker(this->ModelOf(object), tracker, "IQVModel::SetPlaying", [playing](CModelInstance&, CAnimTracker& t) {
        t.SetPlaying(playing);
        return QV_OK;
    });
}

template <class I>
QVResult CQVModelSharedOn<I>::GetCurAnimLength(CQVObject* object, TrackerId tracker, std::uint32_t* milliseconds) {
    // The lambda uses kName without capturing it. That works because it is a constexpr pointer
    // passed by value; making it an ordinary variable would require a capture.
    constexpr const char* kName = "IQVModel::GetCurAnimLength";
    if (milliseconds) *milliseconds = 0;
    // Tested before the tracker is looked up, so the lambda can write through the pointer freely.
    // The other getters that use WithTracker with an output follow the same order.
    if (!milliseconds) return BadArgument(kName);
    return WithTracker(this->ModelOf(object), tracker, kName, [milliseconds](CModelInstance&, CAnimTracker& t) {
        // Measures the animation the tracker is heading to, matching what GetCurAnim names. A
        // tracker without one answers QV_NOTINITIALIZED, with the output already 0.
        const CModelAnim* const anim = t.GetToAnim();
        if (!anim) return NoModel(kName);
        *milliseconds = anim->GetLength();
        return QV_OK;
    });
}

template <class I>
QVResult CQVModelSharedOn<I>::GetCurAnimTime(CQVObject* object, TrackerId tracker, std::uint32_t* milliseconds) {
    constexpr const char* kName = "IQVModel::GetCurAnimTime";
    if (milliseconds) *milliseconds = 0;
    // A time of 0 is a normal answer as well as the value left by a failure, so only the result
    // code separates them.
    if (!milliseconds) return BadArgument(kName);
    return WithTracker(this->ModelOf(object), tracker, kName, [milliseconds](CModelInstance&, CAnimTracker& t) {
        *milliseconds = t.time;
        return QV_OK;
    });
}

template <class I>
QVResult CQVModelSharedOn<I>::SetCurAnimTime(CQVObject* object, TrackerId tracker, std::uint32_t milliseconds) {
    return WithTracker(this->ModelOf(object), tracker, "IQVModel::SetCurAnimTime",
                       [milliseconds](CModelInstance& instance, CAnimTracker& t) {
                           // The time goes to the tracker unchecked here, and the notice follows
                           // so that the instance learns of the jump.
                           t.SetCurTime(milliseconds);
                           instance.OnAnimChanged();
                           return QV_OK;
                       });
}

template <class I>
QVResult CQVModelSharedOn<I>::SetAnimRate(CQVObject* object, TrackerId tracker, float rate) {
    constexpr const char* kName = "IQVModel::SetAnimRate";
    return WithTracker(this->ModelOf(object), tracker, kName, [rate](CModelInstance&, CAnimTracker& t) {
        // Only NaN and the infinities are refused; zero and negative rates are stored as given.
        // The test sits inside the slot, so a missing tracker is reported first, though with the
        // same code.
        if (!std::isfinite(rate)) return BadArgument(kName);
        t.rate = rate;
        return QV_OK;
    });
}

template <class I>
QVResult CQVModelSharedOn<I>::GetAnimRate(CQVObject* object, TrackerId tracker, float* rate) {
    constexpr const char* kName = "IQVModel::GetAnimRate";
    if (rate) *rate = 0.0f;
    // The rate is set to 0 first when the pointer allows it, and 0 is also a rate that SetAnimRate
    // accepts. The result code is the only sign of failure.
    if (!rate) return BadArgument(kName);
    return WithTracker(this->ModelOf(object), tracker, kName, [rate](CModelInstance&, CAnimTracker& t) {
        *rate = t.rate;
        return QV_OK;
    });
}

// Weight sets ---------------------------------------------------------------

template <class I>
QVResult CQVModelSharedOn<I>::GetWeightSet(CQVObject* object, const char* name, WeightSetHandle* set) {
    constexpr const char* kName = "IQVModel::GetWeightSet";
    if (set) *set = kInvalidModelHandle;
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !set || !name) return BadArgument(kName);
    const CModel* const model = instance->GetModel();
    if (!model) return NoModel(kName);
    std::int32_t index = -1;
    // The find writes a signed index, which becomes a handle only on success. This looks up a set
    // of the model by name; GetTrackerWeightSet below reads the one a tracker uses.
    if (!model->FindWeightSet(name, &index)) return NotFound(kName);
    *set = static_cast<WeightSetHandle>(index);
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::GetTrackerWeightSet(CQVObject* object, TrackerId tracker, WeightSetHandle* set) {
    constexpr const char* kName = "IQVModel::GetWeightSet";
    if (set) *set = kInvalidModelHandle;
    // The handle written on success is a cast of the tracker's signed weightSet. A stored -1 would
    // look just like the invalid value set above, so the result code has to be checked first.
    if (!set) return BadArgument(kName);
    return WithTracker(this->ModelOf(object), tracker, kName, [set](CModelInstance&, CAnimTracker& t) {
        *set = static_cast<WeightSetHandle>(t.weightSet);
        return QV_OK;
    });
}

template <class I>
QVResult CQVModelSharedOn<I>::SetWeightSet(CQVObject* object, TrackerId tracker, WeightSetHandle set) {
    return WithTracker(this->ModelOf(object), tracker, "IQVModel::SetWeightSet", [set](CModelInstance& instance, CAnimTracker& t) {
        // Casts the handle back to the signed form that GetTrackerWeightSet reads from, so passing
        // on a value read there restores the same set.
        t.weightSet = static_cast<std::int32_t>(set);
        instance.OnAnimChanged();
        return QV_OK;
    });
}

template <class I>
QVResult CQVModelSharedOn<I>::FindPhysicsWeightSet(CQVObject* object, const char* name, std::int32_t* index) {
    constexpr const char* kName = "IQVModel::FindPhysicsWeightSet";
    // Physics weight sets use signed indices, not handles, and to CModelPhysics -1 means that
    // every body is simulated. A caller must check the result before passing the index on, or a
    // misspelt name would ask for full simulation.
    if (index) *index = -1;
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !index || !name) return BadArgument(kName);
    const CModel* const model = instance->GetModel();
    // A missing model and an unknown name are answered by code alone, without the reports
    // GetWeightSet makes.
    if (!model) return QV_NOTINITIALIZED;
    std::int32_t found = -1;
    if (!model->FindPhysicsWeightSet(name, &found)) return QV_NOTFOUND;
    *index = found;
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::SetPhysicsWeightSet(CQVObject* object, std::int32_t index) {
    constexpr const char* kName = "IQVModel::SetPhysicsWeightSet";
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance) return BadArgument(kName);
    // The instance decides whether the index is acceptable, and its refusal is reported as a bad
    // argument, the same code as for a bad object.
    if (!instance->SetPhysicsWeightSet(index)) return BadArgument(kName);
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::GetPhysicsWeightSet(CQVObject* object, std::int32_t* index) {
    // On failure the output reads -1, which is also a legitimate answer, so the result code must
    // be consulted before the value is used.
    if (index) *index = -1;
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !index) return BadArgument("IQVModel::GetPhysicsWeightSet");
    *index = instance->GetPhysicsWeightSet();
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::GetPhysicsVisNode(CQVObject* object, ModelNodeHandle* node) {
    constexpr const char* kName = "IQVModel::GetPhysicsVisNode";
    if (node) *node = kInvalidModelHandle;
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !node) return BadArgument(kName);
    // The node is a property of the model, not of the instance, so instances sharing a model get
    // the same answer. It is copied out without a range check.
    const CModel* const model = instance->GetModel();
    if (!model) return NoModel(kName);
    *node = model->physicsVisNode;
    return QV_OK;
}

// Node transforms, attachments, movement encoding -----------------------

template <class I>
QVResult CQVModelSharedOn<I>::DirtyAllNodeTransforms(CQVObject* object) {
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance) return BadArgument("IQVModel::DirtyAllNodeTransforms");
    instance->DirtyAllNodes();
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::DirtyNodeTransform(CQVObject* object, ModelNodeHandle node) {
    constexpr const char* kName = "IQVModel::DirtyNodeTransform";
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance) return BadArgument(kName);
    const CModel* const model = instance->GetModel();
    if (!model) return NoModel(kName);
    // Node and model are both verified here before the instance is asked to mark anything, so
    // DirtyNode receives an index within the model's nodes.
    if (!ValidNode(*model, node)) return BadArgument(kName);
    instance->DirtyNode(node);
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::UpdateModelAttachments(CQVObject* object) {
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance) return BadArgument("IQVModel::UpdateModelAttachments");
    // An instance without an owner has nothing to update and still answers QV_OK, so success does
    // not show that attachments were moved.
    if (instance->owner) instance->owner->UpdateAttachments(*instance);
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::GetMovementEncodingTransform(CQVObject* object, QVRigidTransform* transform) {
    // The identity stands for no movement, so a caller that ignores a failure and applies the
    // output moves nothing.
    if (transform) *transform = QVRigidTransform();
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance || !transform) return BadArgument("IQVModel::GetMovementEncodingTransform");
    *transform = instance->movementTransform;
    return QV_OK;
}

// Reading the transform does not clear it. A caller that applies the movement has to call this
// afterwards, or it will read the same motion again.
template <class I>
QVResult CQVModelSharedOn<I>::ResetMovementEncodingTransform(CQVObject* object) {
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance) return BadArgument("IQVModel::ResetMovementEncodingTransform");
    instance->ResetMovementEncodingTransform();
    return QV_OK;
}

// The tracker id is passed on without a lookup, and the instance's response is not examined. QV_OK
// says only that the object was a model instance.
template <class I>
QVResult CQVModelSharedOn<I>::SetMovementEncodingTracker(CQVObject* object, TrackerId tracker) {
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance) return BadArgument("IQVModel::SetMovementEncodingTracker");
    instance->SetMovementEncodingTracker(tracker);
    return QV_OK;
}

template <class I>
QVResult CQVModelSharedOn<I>::DisableMovementEncoding(CQVObject* object) {
    CModelInstance* const instance = this->ModelOf(object);
    if (!instance) return BadArgument("IQVModel::DisableMovementEncoding");
    instance->DisableMovementEncoding();
    return QV_OK;
}

// The method bodies live in this file, so other code can link only to the instantiations made
// here. They must stay below the last method definition, because members defined later would be
// left out, and a further interface type would need its own line.
template class CQVModelSharedOn<IQVModel>;
template class CQVModelSharedOn<IQVModelClient>;
