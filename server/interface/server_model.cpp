// "IQVModel.Server": the shared model bodies over live server objects. The
// setters that clients must hear of mark the object's change bits, and do
// nothing when the value is already so; the main tracker's update, the file
// names and the material names are the server's own.
#include <cmath>
#include <cstring>

#include "core/errors/error_report.h"
#include "objects/instances/model_instance.h"
#include "objects/interfaces/qv_model_shared.h"
#include "objects/models/anim_tracker.h"
#include "objects/models/model.h"
#include "server/interface/server_interface.h"
#include "server/interface/server_side_interfaces.h"
#include "server/manager/server_mgr.h"
#include "server/objects/object_update.h"
#include "world/interfaces/qv_base_shared.h"

namespace {

// The most seconds one update can carry in whole milliseconds.
constexpr float kMaxUpdateSeconds = 4294967.0f;
// Handed to Marked by SetPhysicsWeightSet alone. It goes into the same bit word as
// kChangeAnimation, kChangeAttachments and kChangeFiles.
constexpr std::uint32_t kChangePhysicsWeightSet = 0x10;

// Reports the refused call under the given method name and hands back the reporter's result, so a
// method can report and return in one statement. The methods written out here use it; the
// forwarding ones leave argument errors to the shared body.
QVResult BadArgument(const char* operation) {
    return sys_ReportError(kReportArgument, QV_INVALIDPARAMS, operation, " ");
}

CQVObject* Live(CQVObject* object) { return sm_CheckServerObject(object); }

// Runs the server check first and only then asks for the model instance. The result can be null,
// and each caller tests it before use.
CModelInstance* LiveModel(CQVObject* object) { return obj_ModelInstanceOf(Live(object)); }

// The tracker of a live model object, found without a report.
const CAnimTracker* TrackerOf(CQVObject* object, TrackerId id) {
    // A null result covers several cases at once: the object did not pass the check, it is no
    // model, or it has no tracker with this id. The setters do not tell these apart; on null they
    // go on to the shared body, whose result code then answers the caller.
    CModelInstance* const model = LiveModel(object);
    return model ? model->FindTracker(id) : nullptr;
}

// Wraps the result of a shared setter. The setter has already run by the time this is entered,
// because its code is an argument, so the change bits go on after the new value is in place. The
// object is dereferenced only on QV_OK, so a caller must not pass QV_OK with a null object. A
// failed setter leaves the change bits alone, and its code goes back unaltered.
QVResult Marked(QVResult code, CQVObject* object, std::uint32_t bits) {
    if (code == QV_OK) g_pServerMgr->SetChangeFlags(*object, bits);
    return code;
}

// Copies as much of the text as fits and always ends it with a zero. The size must be at least 1,
// because size - 1 on an unsigned zero would wrap to a huge count; GetModelFilename refuses zero
// before calling.
void CopyText(const char* text, char* buffer, std::uint32_t size) {
    const std::size_t length = std::strlen(text);
    // One byte is held back for the terminator. With "crate" and a size of 4, length is 5 and kept
    // is min(5, 3) = 3, so the buffer ends up as "cra" and a zero.
    const std::size_t kept = length < size - 1 ? length : size - 1;
    std::memcpy(buffer, text, kept);
    buffer[kept] = '\0';
}

class CQVModelServer final : public CQVModelShared {
public:
    const char* GetClassName() const override { return "CQVModelServer"; }

    // From here to DisableMovementEncoding each override does one thing: it swaps the caller's
    // pointer for the checked one and lets the shared body do the work and choose the result code.
    // Without an override, a call through the interface would land in the shared body with the
    // unchecked pointer, so a new shared method that takes an object needs a forwarder here too.
    QVResult GetSocket(CQVObject* object, const char* name, ModelSocketHandle* socket) override {
        // The class name in front makes this a direct call to the base body. Without it the call
        // would be virtual, come back to this same override and recurse without end.
        return CQVModelShared::GetSocket(Live(object), name, socket);
    }
    QVResult GetSocketTransform(CQVObject* object, ModelSocketHandle socket, QVTransform* transform,
                                bool worldSpace) override {
        return CQVModelShared::GetSocketTransform(Live(object), socket, transform, worldSpace);
    }
    QVResult GetNumPieces(CQVObject* object, std::uint32_t* count) override {
        return CQVModelShared::GetNumPieces(Live(object), count);
    }
    QVResult GetPieceFromIndex(CQVObject* object, std::uint32_t index, ModelPieceHandle* piece) override {
        return CQVModelShared::GetPieceFromIndex(Live(object), index, piece);
    }
    QVResult GetPiece(CQVObject* object, const char* name, ModelPieceHandle* piece) override {
        return CQVModelShared::GetPiece(Live(object), name, piece);
    }
    QVResult GetPieceName(CQVObject* object, ModelPieceHandle* piece, char* buffer, std::uint32_t length) override {
        return CQVModelShared::GetPieceName(Live(object), piece, buffer, length);
    }
    QVResult GetPieceHideStatus(CQVObject* object, ModelPieceHandle piece, bool* hidden) override {
        return CQVModelShared::GetPieceHideStatus(Live(object), piece, hidden);
    }
    QVResult GetLODDistanceBias(CQVObject* object, float* bias) override {
        return CQVModelShared::GetLODDistanceBias(Live(object), bias);
    }
    // A setter that only forwards: unlike the group that goes through Marked, it sets no change
    // bit here. The same holds for the node control, dirtying and movement encoding calls.
    QVResult SetLODDistanceBias(CQVObject* object, float bias) override {
        return CQVModelShared::SetLODDistanceBias(Live(object), bias);
    }
    QVResult GetNode(CQVObject* object, const char* name, ModelNodeHandle* node) override {
        return CQVModelShared::GetNode(Live(object), name, node);
    }
    QVResult GetNodeName(CQVObject* object, ModelNodeHandle node, char* buffer, std::uint32_t length) override {
        return CQVModelShared::GetNodeName(Live(object), node, buffer, length);
    }
    QVResult GetNodeTransform(CQVObject* object, ModelNodeHandle node, QVTransform* transform,
                              bool worldSpace) override {
        return CQVModelShared::GetNodeTransform(Live(object), node, transform, worldSpace);
    }
    QVResult GetNextModelNode(CQVObject* object, ModelNodeHandle node, ModelNodeHandle* next) override {
        return CQVModelShared::GetNextModelNode(Live(object), node, next);
    }
    QVResult GetFirstModelNode(CQVObject* object, ModelNodeHandle* node) override {
        return CQVModelShared::GetFirstModelNode(Live(object), node);
    }
    QVResult GetNumChildren(CQVObject* object, ModelNodeHandle node, std::uint32_t* count) override {
        return CQVModelShared::GetNumChildren(Live(object), node, count);
    }
    QVResult GetChild(CQVObject* object, ModelNodeHandle node, std::uint32_t n, ModelNodeHandle* child) override {
        return CQVModelShared::GetChild(Live(object), node, n, child);
    }
    QVResult GetParent(CQVObject* object, ModelNodeHandle node, ModelNodeHandle* parent) override {
        return CQVModelShared::GetParent(Live(object), node, parent);
    }
    QVResult GetNumNodes(CQVObject* object, std::uint32_t* count) override {
        return CQVModelShared::GetNumNodes(Live(object), count);
    }
    QVResult GetBindPoseNodeTransform(CQVObject* object, ModelNodeHandle node, QVTransform* transform) override {
        return CQVModelShared::GetBindPoseNodeTransform(Live(object), node, transform);
    }
    // Both overloads, with and without a node, have to be overridden. Overriding just one would
    // leave the other reaching the shared body unchecked, and would also hide it from calls made
    // through this class's own type.
    QVResult AddNodeControlFn(CQVObject* object, NodeControlCallback callback, void* user) override {
        return CQVModelShared::AddNodeControlFn(Live(object), callback, user);
    }
    QVResult AddNodeControlFn(CQVObject* object, ModelNodeHandle node, NodeControlCallback callback,
                              void* user) override {
        return CQVModelShared::AddNodeControlFn(Live(object), node, callback, user);
    }
    QVResult RemoveNodeControlFn(CQVObject* object, NodeControlCallback callback, void* user) override {
        return CQVModelShared::RemoveNodeControlFn(Live(object), callback, user);
    }
    QVResult RemoveNodeControlFn(CQVObject* object, ModelNodeHandle node, NodeControlCallback callback,
                                 void* user) override {
        return CQVModelShared::RemoveNodeControlFn(Live(object), node, callback, user);
    }
    QVResult GetNumAnimations(CQVObject* object, std::uint32_t* count) override {
        return CQVModelShared::GetNumAnimations(Live(object), count);
    }
    QVResult GetAnimInterpolationTime(CQVObject* object, ModelAnimHandle anim, std::uint32_t* milliseconds) override {
        return CQVModelShared::GetAnimInterpolationTime(Live(object), anim, milliseconds);
    }
    QVResult GetModelAnimUserDims(CQVObject* object, ModelAnimHandle anim, QVVector* dims) override {
        return CQVModelShared::GetModelAnimUserDims(Live(object), anim, dims);
    }
    QVResult GetAnimLength(CQVObject* object, ModelAnimHandle anim, std::uint32_t* milliseconds) override {
        return CQVModelShared::GetAnimLength(Live(object), anim, milliseconds);
    }
    QVResult GetAnimKeyFrames(CQVObject* object, ModelAnimHandle anim, std::uint32_t* count) override {
        return CQVModelShared::GetAnimKeyFrames(Live(object), anim, count);
    }
    QVResult GetAnimNodeTransform(CQVObject* object, ModelAnimHandle anim, ModelNodeHandle node, std::uint32_t keyframe,
                                  QVTransform* transform) override {
        return CQVModelShared::GetAnimNodeTransform(Live(object), anim, node, keyframe, transform);
    }
    QVResult GetPlaybackState(CQVObject* object, TrackerId tracker, std::uint32_t* flags) override {
        return CQVModelShared::GetPlaybackState(Live(object), tracker, flags);
    }
    QVResult GetAnimIndex(CQVObject* object, const char* name, ModelAnimHandle* anim) override {
        return CQVModelShared::GetAnimIndex(Live(object), name, anim);
    }
    QVResult GetAnimName(CQVObject* object, ModelAnimHandle anim, char* buffer, std::uint32_t length) override {
        return CQVModelShared::GetAnimName(Live(object), anim, buffer, length);
    }
    QVResult GetCurAnim(CQVObject* object, TrackerId tracker, ModelAnimHandle* anim) override {
        return CQVModelShared::GetCurAnim(Live(object), tracker, anim);
    }
    // There is no output parameter, so the answer to the question is the result code itself. The
    // same goes for GetLooping and GetPlaying, and a caller must compare codes instead of testing
    // only for failure.
    QVResult GetIsInterpolating(CQVObject* object, TrackerId tracker) override {
        return CQVModelShared::GetIsInterpolating(Live(object), tracker);
    }
    QVResult GetLooping(CQVObject* object, TrackerId tracker) override {
        return CQVModelShared::GetLooping(Live(object), tracker);
    }
    QVResult GetPlaying(CQVObject* object, TrackerId tracker) override {
        return CQVModelShared::GetPlaying(Live(object), tracker);
    }
    QVResult GetCurAnimLength(CQVObject* object, TrackerId tracker, std::uint32_t* milliseconds) override {
        return CQVModelShared::GetCurAnimLength(Live(object), tracker, milliseconds);
    }
    QVResult GetCurAnimTime(CQVObject* object, TrackerId tracker, std::uint32_t* milliseconds) override {
        return CQVModelShared::GetCurAnimTime(Live(object), tracker, milliseconds);
    }
    QVResult GetAnimRate(CQVObject* object, TrackerId tracker, float* rate) override {
        return CQVModelShared::GetAnimRate(Live(object), tracker, rate);
    }
    QVResult GetWeightSet(CQVObject* object, const char* name, WeightSetHandle* set) override {
        return CQVModelShared::GetWeightSet(Live(object), name, set);
    }
    QVResult GetTrackerWeightSet(CQVObject* object, TrackerId tracker, WeightSetHandle* set) override {
        return CQVModelShared::GetTrackerWeightSet(Live(object), tracker, set);
    }
    QVResult FindPhysicsWeightSet(CQVObject* object, const char* name, std::int32_t* index) override {
        return CQVModelShared::FindPhysicsWeightSet(Live(object), name, index);
    }
    QVResult GetPhysicsWeightSet(CQVObject* object, std::int32_t* index) override {
        return CQVModelShared::GetPhysicsWeightSet(Live(object), index);
    }
    QVResult GetPhysicsVisNode(CQVObject* object, ModelNodeHandle* node) override {
        return CQVModelShared::GetPhysicsVisNode(Live(object), node);
    }
    QVResult DirtyAllNodeTransforms(CQVObject* object) override {
        return CQVModelShared::DirtyAllNodeTransforms(Live(object));
    }
    QVResult DirtyNodeTransform(CQVObject* object, ModelNodeHandle node) override {
        return CQVModelShared::DirtyNodeTransform(Live(object), node);
    }
    QVResult UpdateModelAttachments(CQVObject* object) override {
        return CQVModelShared::UpdateModelAttachments(Live(object));
    }
    QVResult GetMovementEncodingTransform(CQVObject* object, QVRigidTransform* transform) override {
        return CQVModelShared::GetMovementEncodingTransform(Live(object), transform);
    }
    QVResult ResetMovementEncodingTransform(CQVObject* object) override {
        return CQVModelShared::ResetMovementEncodingTransform(Live(object));
    }
    QVResult SetMovementEncodingTracker(CQVObject* object, TrackerId tracker) override {
        return CQVModelShared::SetMovementEncodingTracker(Live(object), tracker);
    }
    QVResult DisableMovementEncoding(CQVObject* object) override {
        return CQVModelShared::DisableMovementEncoding(Live(object));
    }

    // The shared body gets the checked pointer while Marked gets the caller's own, which it
    // touches only after the shared body has answered QV_OK. There is no test for an unchanged
    // value, so hiding a hidden piece again still marks the object if the shared body accepts it.
    QVResult SetPieceHideStatus(CQVObject* object, ModelPieceHandle piece, bool hidden) override {
        return Marked(CQVModelShared::SetPieceHideStatus(Live(object), piece, hidden), object, kChangeAttachments);
    }
    QVResult AddTracker(CQVObject* object, TrackerId tracker, bool replicate) override {
        // The code is kept in a variable because marking depends on the caller's choice: a tracker
        // added with replicate false returns the same code but sets no animation bit.
        const QVResult code = CQVModelShared::AddTracker(Live(object), tracker, replicate);
        return replicate ? Marked(code, object, kChangeAnimation) : code;
    }
    QVResult RemoveTracker(CQVObject* object, TrackerId tracker) override {
        return Marked(CQVModelShared::RemoveTracker(Live(object), tracker), object, kChangeAnimation);
    }
    QVResult SetAnimBlend(CQVObject* object, TrackerId tracker, float weight) override {
        return Marked(CQVModelShared::SetAnimBlend(Live(object), tracker, weight), object, kChangeAnimation);
    }
    QVResult CopyAnimation(CQVObject* object, TrackerId source, TrackerId destination) override {
        return Marked(CQVModelShared::CopyAnimation(Live(object), source, destination), object, kChangeAnimation);
    }
    // Like SetAnimBlend, CopyAnimation and RemoveTracker, this has no early return. Two resets in
    // a row both reach the shared body, and each one that succeeds marks the object.
    QVResult ResetAnim(CQVObject* object, TrackerId tracker) override {
        return Marked(CQVModelShared::ResetAnim(Live(object), tracker), object, kChangeAnimation);
    }
    QVResult SetCurAnim(CQVObject* object, TrackerId tracker, ModelAnimHandle anim, bool interpolate) override {
        const CAnimTracker* const found = TrackerOf(object, tracker);
        // Both the target animation and the interpolation state must match before the call is
        // dropped. With toAnim at 5 and no interpolation under way, asking for 5 without
        // interpolation returns QV_OK and leaves the tracker untouched, so it does not restart the
        // animation; asking for 5 with interpolation goes through. Use ResetAnim or SetCurAnimTime
        // to act on the time.
        if (found && found->keys.toAnim == anim && found->IsInterpolating() == interpolate) return QV_OK;
        return Marked(CQVModelShared::SetCurAnim(Live(object), tracker, anim, interpolate), object, kChangeAnimation);
    }
    QVResult SetLooping(CQVObject* object, TrackerId tracker, bool looping) override {
        const CAnimTracker* const found = TrackerOf(object, tracker);
        // A missing tracker must not count as already set, so the null test comes first and that
        // case falls through to the shared body for its result code.
        if (found && found->IsLooping() == looping) return QV_OK;
        return Marked(CQVModelShared::SetLooping(Live(object), tracker, looping), object, kChangeAnimation);
    }
    QVResult SetPlaying(CQVObject* object, TrackerId tracker, bool playing) override {
        const CAnimTracker* const found = TrackerOf(object, tracker);
        if (found && found->IsPlaying() == playing) return QV_OK;
        return Marked(CQVModelShared::SetPlaying(Live(object), tracker, playing), object, kChangeAnimation);
    }
    QVResult SetCurAnimTime(CQVObject* object, TrackerId tracker, std::uint32_t milliseconds) override {
        const CAnimTracker* const found = TrackerOf(object, tracker);
        // Compares with the tracker's present time, which moves as animations update. The same
        // request may therefore be dropped now and carried out a moment later.
        if (found && found->time == milliseconds) return QV_OK;
        return Marked(CQVModelShared::SetCurAnimTime(Live(object), tracker, milliseconds), object, kChangeAnimation);
    }
    QVResult SetAnimRate(CQVObject* object, TrackerId tracker, float rate) override {
        const CAnimTracker* const found = TrackerOf(object, tracker);
        // An exact comparison, with no tolerance: going from 1.0 to 1.001 is a change and marks
        // the object, while setting 1.0 over 1.0 is dropped.
        if (found && found->rate == rate) return QV_OK;
        return Marked(CQVModelShared::SetAnimRate(Live(object), tracker, rate), object, kChangeAnimation);
    }
    QVResult SetWeightSet(CQVObject* object, TrackerId tracker, WeightSetHandle set) override {
        const CAnimTracker* const found = TrackerOf(object, tracker);
        // The handle is cast to a signed 32-bit value so that it can be compared with what the
        // tracker stores. The shared body still receives the handle as the caller gave it.
        if (found && found->weightSet == static_cast<std::int32_t>(set)) return QV_OK;
        return Marked(CQVModelShared::SetWeightSet(Live(object), tracker, set), object, kChangeAnimation);
    }
    QVResult SetPhysicsWeightSet(CQVObject* object, std::int32_t index) override {
        const CModelInstance* const model = LiveModel(object);
        // This value belongs to the whole model instance and not to one tracker, so the instance
        // is asked directly and no tracker id is involved.
        if (model && model->GetPhysicsWeightSet() == index) return QV_OK;
        return Marked(CQVModelShared::SetPhysicsWeightSet(Live(object), index), object, kChangePhysicsWeightSet);
    }

    QVResult UpdateMainTracker(CQVObject* object, float seconds) override {
        CModelInstance* const model = LiveModel(object);
        // Milliseconds must fit the tracker's clock: no negative, endless or
        // unknown time.
        if (!model || !(seconds >= 0.0f && seconds <= kMaxUpdateSeconds)) {
            return BadArgument("CQVModelServer::UpdateMainTracker");
        }
        // The fraction is dropped: 0.0165 seconds becomes 16 milliseconds. The limit keeps the
        // cast in range, since 4294967 * 1000 rounds as a float to 4294967040, still below 2^32 =
        // 4294967296. A float outside the target's range would make this cast undefined, so the
        // test above must stay ahead of it. That test is written as a negated range because NaN
        // fails both comparisons and is then refused.
        const auto milliseconds = static_cast<std::uint32_t>(seconds * 1000.0f);
        // Anything under a millisecond, such as 0.0004 seconds, becomes 0 and is skipped with
        // QV_OK. The lost part is not carried over, so many such tiny updates never add up to any
        // progress. Keys met on the way are handed to sm_DeliverModelKey.
        if (milliseconds != 0) model->UpdateAnimations(milliseconds, sm_DeliverModelKey);
        return QV_OK;
    }

    QVResult GetModelFilename(CQVObject* object, char* buffer, std::uint32_t size) override {
        const CModelInstance* const model = LiveModel(object);
        // The size test also protects CopyText, which cannot work with a size of zero.
        if (!model || !buffer || size == 0) return BadArgument("CQVModelServer::GetModelFilename");
        const CModel* const file = model->GetModel();
        // A model without a file, or a file without a name, is no error: the caller gets an empty
        // string and QV_OK. A name too long for the buffer is cut short, also with QV_OK.
        CopyText(file && file->name ? file->name : "", buffer, size);
        return QV_OK;
    }

    QVResult GetMaterialFilename(CQVObject* object, std::uint32_t index, char* buffer, std::uint32_t size) override {
        const CModelInstance* const model = LiveModel(object);
        if (!model || !buffer || size == 0) return BadArgument("CQVModelServer::GetMaterialFilename");
        // Bad arguments are reported above, but an index or buffer the instance turns down gives a
        // plain QV_ERROR with no report from here.
        return model->GetMaterialFilename(index, buffer, size) ? QV_OK : QV_ERROR;
    }

    QVResult SetMaterialFilename(CQVObject* object, std::uint32_t index, const char* name) override {
        CModelInstance* const model = LiveModel(object);
        if (!model || !name) return BadArgument("CQVModelServer::SetMaterialFilename");
        // The instance's yes or no is turned into a result code first, so that Marked sets the
        // file bit only when the name was accepted.
        return Marked(model->SetMaterialFilename(index, name) ? QV_OK : QV_ERROR, object, kChangeFiles);
    }
};

// The single instance behind the interface. The class adds no data of its own, so what a call
// changes lives in the object passed in or in the server manager.
CQVModelServer g_modelServer;

}  // namespace

// Keep this below the definition of g_modelServer: statics in one source file are initialised from
// top to bottom, so the object is ready before its registration.
QV_REGISTER_IMPL(g_modelServer, kQVModelServerName, kQVModelVersion);

// Gives server code the same instance that is registered above, without a lookup by name.
IQVModel& sm_GetModelInterface() { return g_modelServer; }
