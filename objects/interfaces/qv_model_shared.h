// The bodies of the model interface that both sides share. The sides derive
// from it (the client over IQVModelClient, the server over IQVModel), fill
// in their own slots, and wrap the shared ones where they report changes.
// Every failure reports through the engine's error report with the slot's
// name; answers (2, 70, yes and no) and the quiet codes do not. Main thread
// only.
#pragma once

#include "qv_model.h"

// A forward declaration is enough because this header only passes the class around as a pointer. A
// source file that reads the model's members needs the full definition first.
class CModelInstance;

// The base is a template parameter so that one set of bodies can fill the slots of two unrelated
// interface types. Each slot is marked override, so a signature changed in only one of the
// interfaces stops the build instead of quietly adding a second function beside the old slot. A
// side that wraps one of these must call the shared body by its qualified name, since a plain call
// from inside the wrapper would come back to the wrapper itself.
template <class Interface>
class CQVModelSharedOn : public Interface {
public:
    // The handle goes out through the pointer while the return value carries only the result code.
    // GetSocketTransform then takes that handle by value, so the name is needed just once.
    QVResult GetSocket(CQVObject* object, const char* name, ModelSocketHandle* socket) override;
    QVResult GetSocketTransform(CQVObject* object, ModelSocketHandle socket, QVTransform* transform,
                                bool worldSpace) override;
    QVResult GetNumPieces(CQVObject* object, std::uint32_t* count) override;
    QVResult GetPieceFromIndex(CQVObject* object, std::uint32_t index, ModelPieceHandle* piece) override;
    QVResult GetPiece(CQVObject* object, const char* name, ModelPieceHandle* piece) override;
    // The piece is passed here by pointer, unlike in the hide status calls, which take the handle
    // by value.
    QVResult GetPieceName(CQVObject* object, ModelPieceHandle* piece, char* buffer, std::uint32_t length) override;
    QVResult GetPieceHideStatus(CQVObject* object, ModelPieceHandle piece, bool* hidden) override;
    QVResult SetPieceHideStatus(CQVObject* object, ModelPieceHandle piece, bool hidden) override;
    QVResult GetLODDistanceBias(CQVObject* object, float* bias) override;
    QVResult SetLODDistanceBias(CQVObject* object, float bias) override;
    QVResult GetNode(CQVObject* object, const char* name, ModelNodeHandle* node) override;
    QVResult GetNodeName(CQVObject* object, ModelNodeHandle node, char* buffer, std::uint32_t length) override;
    QVResult GetNodeTransform(CQVObject* object, ModelNodeHandle node, QVTransform* transform,
                              bool worldSpace) override;
    QVResult GetNextModelNode(CQVObject* object, ModelNodeHandle node, ModelNodeHandle* next) override;
    // Starting point for a walk over the nodes. The walk's position is the caller's own handle,
    // passed back to GetNextModelNode at each step.
    QVResult GetFirstModelNode(CQVObject* object, ModelNodeHandle* node) override;
    QVResult GetNumChildren(CQVObject* object, ModelNodeHandle node, std::uint32_t* count) override;
    QVResult GetChild(CQVObject* object, ModelNodeHandle node, std::uint32_t n, ModelNodeHandle* child) override;
    QVResult GetParent(CQVObject* object, ModelNodeHandle node, ModelNodeHandle* parent) override;
    QVResult GetNumNodes(CQVObject* object, std::uint32_t* count) override;
    QVResult GetBindPoseNodeTransform(CQVObject* object, ModelNodeHandle node, QVTransform* transform) override;
    // The two overloads differ only in the node argument. A derived class that declares just one
    // of them hides the other from calls made through the derived type, unless it also has a using
    // declaration for the name.
    QVResult AddNodeControlFn(CQVObject* object, NodeControlCallback callback, void* user) override;
    QVResult AddNodeControlFn(CQVObject* object, ModelNodeHandle node, NodeControlCallback callback,
                              void* user) override;
    // Removal takes the callback and its user pointer again and there is no registration handle,
    // so the caller has to keep both values.
    QVResult RemoveNodeControlFn(CQVObject* object, NodeControlCallback callback, void* user) override;
    QVResult RemoveNodeControlFn(CQVObject* object, ModelNodeHandle node, NodeControlCallback callback,
                                 void* user) override;
    QVResult GetNumAnimations(CQVObject* object, std::uint32_t* count) override;
    QVResult GetAnimInterpolationTime(CQVObject* object, ModelAnimHandle anim, std::uint32_t* milliseconds) override;
    QVResult GetModelAnimUserDims(CQVObject* object, ModelAnimHandle anim, QVVector* dims) override;
    QVResult GetAnimLength(CQVObject* object, ModelAnimHandle anim, std::uint32_t* milliseconds) override;
    QVResult GetAnimKeyFrames(CQVObject* object, ModelAnimHandle anim, std::uint32_t* count) override;
    QVResult GetAnimNodeTransform(CQVObject* object, ModelAnimHandle anim, ModelNodeHandle node,
                                  std::uint32_t keyframe, QVTransform* transform) override;
    QVResult GetPlaybackState(CQVObject* object, TrackerId tracker, std::uint32_t* flags) override;
    QVResult AddTracker(CQVObject* object, TrackerId tracker, bool replicate) override;
    QVResult RemoveTracker(CQVObject* object, TrackerId tracker) override;
    QVResult SetAnimBlend(CQVObject* object, TrackerId tracker, float weight) override;
    // Both ids have the same type, so swapped arguments still compile. The source comes first.
    QVResult CopyAnimation(CQVObject* object, TrackerId source, TrackerId destination) override;
    QVResult GetAnimIndex(CQVObject* object, const char* name, ModelAnimHandle* anim) override;
    QVResult GetAnimName(CQVObject* object, ModelAnimHandle anim, char* buffer, std::uint32_t length) override;
    QVResult GetCurAnim(CQVObject* object, TrackerId tracker, ModelAnimHandle* anim) override;
    QVResult SetCurAnim(CQVObject* object, TrackerId tracker, ModelAnimHandle anim, bool interpolate) override;
    // There is no out parameter, so the answer itself travels in the QVResult. GetLooping and
    // GetPlaying work the same way, and a caller must compare against the answer codes instead of
    // testing only for success.
    QVResult GetIsInterpolating(CQVObject* object, TrackerId tracker) override;
    QVResult ResetAnim(CQVObject* object, TrackerId tracker) override;
    QVResult GetLooping(CQVObject* object, TrackerId tracker) override;
    QVResult SetLooping(CQVObject* object, TrackerId tracker, bool looping) override;
    QVResult GetPlaying(CQVObject* object, TrackerId tracker) override;
    QVResult SetPlaying(CQVObject* object, TrackerId tracker, bool playing) override;
    // Keyed by tracker, whereas GetAnimLength is keyed by an animation handle and needs no
    // tracker.
    QVResult GetCurAnimLength(CQVObject* object, TrackerId tracker, std::uint32_t* milliseconds) override;
    QVResult GetCurAnimTime(CQVObject* object, TrackerId tracker, std::uint32_t* milliseconds) override;
    QVResult SetCurAnimTime(CQVObject* object, TrackerId tracker, std::uint32_t milliseconds) override;
    QVResult SetAnimRate(CQVObject* object, TrackerId tracker, float rate) override;
    QVResult GetAnimRate(CQVObject* object, TrackerId tracker, float* rate) override;
    QVResult GetWeightSet(CQVObject* object, const char* name, WeightSetHandle* set) override;
    QVResult GetTrackerWeightSet(CQVObject* object, TrackerId tracker, WeightSetHandle* set) override;
    QVResult SetWeightSet(CQVObject* object, TrackerId tracker, WeightSetHandle set) override;
    // Physics weight sets are named by a signed index, not by the WeightSetHandle that
    // GetWeightSet gives out, so the two kinds are not interchangeable.
    QVResult FindPhysicsWeightSet(CQVObject* object, const char* name, std::int32_t* index) override;
    QVResult SetPhysicsWeightSet(CQVObject* object, std::int32_t index) override;
    QVResult GetPhysicsWeightSet(CQVObject* object, std::int32_t* index) override;
    QVResult GetPhysicsVisNode(CQVObject* object, ModelNodeHandle* node) override;
    QVResult DirtyAllNodeTransforms(CQVObject* object) override;
    QVResult DirtyNodeTransform(CQVObject* object, ModelNodeHandle node) override;
    QVResult UpdateModelAttachments(CQVObject* object) override;
    QVResult GetMovementEncodingTransform(CQVObject* object, QVRigidTransform* transform) override;
    QVResult ResetMovementEncodingTransform(CQVObject* object) override;
    QVResult SetMovementEncodingTracker(CQVObject* object, TrackerId tracker) override;
    QVResult DisableMovementEncoding(CQVObject* object) override;

protected:
    // Being protected, the destructor keeps outside code from deleting a side through a pointer to
    // this type and from creating this layer as an object of its own. Derived classes can still
    // run it as part of their own destruction.
    ~CQVModelSharedOn() = default;
    // Whether the handle names a live object of the side; one that does not
    // is no model. The default takes every handle at its word.
    virtual bool HoldsObject(const CQVObject*) const { return true; }
    // The model object behind a handle the game passed, as the side sees it.
    CModelInstance* ModelOf(CQVObject* object) const;
};

// Files that include this header don't instantiate the non-inline members themselves but link to a
// single explicit instantiation, which must exist in one source file where the bodies are visible.
// Using the template over a third interface would need an instantiation of its own there.
extern template class CQVModelSharedOn<IQVModel>;
// An explicit instantiation covers all the members, so a shared body has to compile against both
// interfaces, even for a slot that one side replaces.
extern template class CQVModelSharedOn<IQVModelClient>;

using CQVModelShared = CQVModelSharedOn<IQVModel>;
using CQVModelClientShared = CQVModelSharedOn<IQVModelClient>;

// The model object behind a handle the game passed, or null for a null
// object or one that is not a model.
CModelInstance* obj_ModelInstanceOf(CQVObject* object);
