// "IQVModel.Client" and "IQVModel.Server": the game's model interface of each
// side, over model objects (their node tree, sockets and pieces, animation
// trackers, weight sets, node controls, the movement-encoding transform and
// the physics weight sets of model physics). The client's object is also
// "IQVModelClient.Default" and adds slots 69 and 70.
//
// Handles are indices into the bound model's tables, 0xFFFFFFFF meaning
// none. Every slot answers QV_INVALIDPARAMS for a null object or an object
// that is not a model; outputs are pointers, and a null output is refused
// the same way with nothing changed. Answers rather than failures: 2 (no
// further node), 70 (already so), QV_YES and QV_NO.
#pragma once

#include <cstdint>

#include "qv_math_transform.h"
#include "qv_math_vector.h"
#include "qv_registry.h"
#include "qv_result.h"

// Declarations without definitions are enough here, because both types appear only as pointers.
// The header therefore pulls in neither the object's layout nor the renderer's.
class CQVObject;
class CMaterial;  // the renderer's material

// Interfaces are told apart by these strings, and the client's object answers to two of them. Code
// that needs the material slots 69 and 70 must use the IQVModelClient type, since IQVModel ends at
// slot 68.
inline constexpr const char* kQVModelClientName = "IQVModel.Client";
inline constexpr const char* kQVModelServerName = "IQVModel.Server";
inline constexpr const char* kQVModelClientDefaultName = "IQVModelClient.Default";
inline constexpr std::uint32_t kQVModelVersion = 0;

using ModelNodeHandle = std::uint32_t;
using ModelSocketHandle = std::uint32_t;
using ModelPieceHandle = std::uint32_t;
using WeightSetHandle = std::uint32_t;
using ModelAnimHandle = std::uint32_t;
// All the handle aliases above are the same 32-bit type, so the compiler accepts a socket handle
// where a node handle is meant. The value is also what -1 becomes when stored in a handle, which
// is how the note at slot 6 writes it. Index 0 is an ordinary entry, so compare with this constant
// rather than testing for zero.
inline constexpr std::uint32_t kInvalidModelHandle = 0xFFFFFFFF;

// Names an animation tracker of a model object; the main tracker is 255.
using TrackerId = std::uint8_t;
// 255 is the largest value a TrackerId holds, so further trackers have the ids 0 to 254. A wider
// integer passed as an id is cut to 8 bits: 511 would silently name the main tracker.
inline constexpr TrackerId kMainTrackerId = 255;

// Bit 0 of the playback state: the tracker is done.
inline constexpr std::uint32_t kPlaybackDone = 0x01;

// What a node control sees right after its node was computed.
struct NodeControlParams {
    // Held by value, so it can be read without a check, unlike the pointers that follow, which all
    // start as null.
    QVTransform objectTransform;                 // identity, scale 1, without an instance
    // A callback that runs for the root must test this before following it. The const keeps a
    // control from altering the parent through this pointer; its output goes through node.
    const QVRigidTransform* parent = nullptr;    // root-relative; null for the root
    const QVRigidTransform* bindFromParent = nullptr;
    QVRigidTransform* node = nullptr;            // just computed; may be changed in place
    // Const, while the IQVModel slots take a non-const object. A callback that has to call them
    // can receive its own pointer to the object through user.
    const CQVObject* instance = nullptr;
    std::uint32_t nodeIndex = 0;
};

using NodeControlCallback = void (*)(NodeControlParams& params, void* user);

// Callers reach these methods by slot number, so the declaration order is part of the contract:
// inserting, removing or reordering one shifts every slot after it. Handles index the tables of
// the model currently bound, so a handle kept from one model may name a different entry, or none,
// in another.
class IQVModel : public IQVInterface {
public:
    // 0: GetClassName
    virtual QVResult GetSocket(CQVObject* object, const char* name, ModelSocketHandle* socket) = 0;  // 1
    virtual QVResult GetSocketTransform(CQVObject* object, ModelSocketHandle socket, QVTransform* transform,
                                        bool worldSpace) = 0;                                         // 2
    virtual QVResult GetNumPieces(CQVObject* object, std::uint32_t* count) = 0;                       // 3
    // The index and the handle are separate parameters even though both are 32-bit integers. Pass
    // on the piece handle written here, not the loop index.
    virtual QVResult GetPieceFromIndex(CQVObject* object, std::uint32_t index, ModelPieceHandle* piece) = 0;  // 4
    virtual QVResult GetPiece(CQVObject* object, const char* name, ModelPieceHandle* piece) = 0;     // 5
    // Looks up the piece named in the buffer and copies the name as the
    // model stores it back into the buffer; the handle stays -1.
    virtual QVResult GetPieceName(CQVObject* object, ModelPieceHandle* piece, char* buffer,
                                  std::uint32_t length) = 0;                                          // 6
    virtual QVResult GetPieceHideStatus(CQVObject* object, ModelPieceHandle piece, bool* hidden) = 0;  // 7
    virtual QVResult SetPieceHideStatus(CQVObject* object, ModelPieceHandle piece, bool hidden) = 0;   // 8
    virtual QVResult GetLODDistanceBias(CQVObject* object, float* bias) = 0;                          // 9
    virtual QVResult SetLODDistanceBias(CQVObject* object, float bias) = 0;                           // 10
    virtual QVResult GetNode(CQVObject* object, const char* name, ModelNodeHandle* node) = 0;         // 11
    virtual QVResult GetNodeName(CQVObject* object, ModelNodeHandle node, char* buffer,
                                 std::uint32_t length) = 0;                                           // 12
    virtual QVResult GetNodeTransform(CQVObject* object, ModelNodeHandle node, QVTransform* transform,
                                      bool worldSpace) = 0;                                           // 13
    // Together with slot 15 this walks the tree: start with GetFirstModelNode, then feed each node
    // back in until the result is 2. That 2 ends the loop normally and is not an error. The node
    // goes in by value, so the same variable may serve as input and output.
    virtual QVResult GetNextModelNode(CQVObject* object, ModelNodeHandle node, ModelNodeHandle* next) = 0;  // 14
    virtual QVResult GetFirstModelNode(CQVObject* object, ModelNodeHandle* node) = 0;                 // 15
    virtual QVResult GetNumChildren(CQVObject* object, ModelNodeHandle node, std::uint32_t* count) = 0;  // 16
    // n selects among the children of the given node and is not itself a handle; the child's
    // handle comes back through the last parameter.
    virtual QVResult GetChild(CQVObject* object, ModelNodeHandle node, std::uint32_t n, ModelNodeHandle* child) = 0;  // 17
    virtual QVResult GetParent(CQVObject* object, ModelNodeHandle node, ModelNodeHandle* parent) = 0;  // 18
    virtual QVResult GetNumNodes(CQVObject* object, std::uint32_t* count) = 0;                        // 19
    virtual QVResult GetBindPoseNodeTransform(CQVObject* object, ModelNodeHandle node, QVTransform* transform) = 0;  // 20
    // Registers for the object as a whole, while the overload with a node handle registers for one
    // node. A plain function pointer carries no state, so anything the callback needs travels in
    // user, which must stay valid as long as the callback can run.
    virtual QVResult AddNodeControlFn(CQVObject* object, NodeControlCallback callback, void* user) = 0;  // 21
    virtual QVResult AddNodeControlFn(CQVObject* object, ModelNodeHandle node, NodeControlCallback callback,
                                      void* user) = 0;                                                // 22
    // Takes the callback and user again instead of a registration token, so the caller has to keep
    // both values it registered with.
    virtual QVResult RemoveNodeControlFn(CQVObject* object, NodeControlCallback callback, void* user) = 0;  // 23
    virtual QVResult RemoveNodeControlFn(CQVObject* object, ModelNodeHandle node, NodeControlCallback callback,
                                         void* user) = 0;                                             // 24
    // Takes seconds as a float, while the animation lengths and times in the other slots are whole
    // milliseconds. A step of 0.25 here corresponds to 250 there.
    virtual QVResult UpdateMainTracker(CQVObject* object, float seconds) = 0;                        // 25
    virtual QVResult GetNumAnimations(CQVObject* object, std::uint32_t* count) = 0;                  // 26
    virtual QVResult GetAnimInterpolationTime(CQVObject* object, ModelAnimHandle anim,
                                              std::uint32_t* milliseconds) = 0;                      // 27
    virtual QVResult GetModelAnimUserDims(CQVObject* object, ModelAnimHandle anim, QVVector* dims) = 0;  // 28
    virtual QVResult GetAnimLength(CQVObject* object, ModelAnimHandle anim, std::uint32_t* milliseconds) = 0;  // 29
    virtual QVResult GetAnimKeyFrames(CQVObject* object, ModelAnimHandle anim, std::uint32_t* count) = 0;  // 30
    virtual QVResult GetAnimNodeTransform(CQVObject* object, ModelAnimHandle anim, ModelNodeHandle node,
                                          std::uint32_t keyframe, QVTransform* transform) = 0;       // 31
    // Test the done state with a mask, not by equality: flags of 0x05 would still mean done, since
    // 0x05 & kPlaybackDone is 1.
    virtual QVResult GetPlaybackState(CQVObject* object, TrackerId tracker, std::uint32_t* flags) = 0;  // 32
    virtual QVResult AddTracker(CQVObject* object, TrackerId tracker, bool replicate) = 0;           // 33
    virtual QVResult RemoveTracker(CQVObject* object, TrackerId tracker) = 0;                        // 34
    virtual QVResult SetAnimBlend(CQVObject* object, TrackerId tracker, float weight) = 0;           // 35
    // Source comes first, destination second. Both are TrackerId, so swapped arguments compile and
    // copy the wrong way.
    virtual QVResult CopyAnimation(CQVObject* object, TrackerId source, TrackerId destination) = 0;  // 36
    virtual QVResult GetAnimIndex(CQVObject* object, const char* name, ModelAnimHandle* anim) = 0;   // 37
    virtual QVResult GetAnimName(CQVObject* object, ModelAnimHandle anim, char* buffer, std::uint32_t length) = 0;  // 38
    virtual QVResult GetCurAnim(CQVObject* object, TrackerId tracker, ModelAnimHandle* anim) = 0;    // 39
    virtual QVResult SetCurAnim(CQVObject* object, TrackerId tracker, ModelAnimHandle anim, bool interpolate) = 0;  // 40
    // There is no output parameter: the answer is the result itself, QV_YES or QV_NO. Compare with
    // those values, because QV_INVALIDPARAMS can come back as well and must not be taken for
    // either. GetLooping and GetPlaying work the same way.
    virtual QVResult GetIsInterpolating(CQVObject* object, TrackerId tracker) = 0;                   // 41
    virtual QVResult ResetAnim(CQVObject* object, TrackerId tracker) = 0;                            // 42
    virtual QVResult GetLooping(CQVObject* object, TrackerId tracker) = 0;                           // 43
    virtual QVResult SetLooping(CQVObject* object, TrackerId tracker, bool looping) = 0;             // 44
    virtual QVResult GetPlaying(CQVObject* object, TrackerId tracker) = 0;                           // 45
    virtual QVResult SetPlaying(CQVObject* object, TrackerId tracker, bool playing) = 0;             // 46
    virtual QVResult GetCurAnimLength(CQVObject* object, TrackerId tracker, std::uint32_t* milliseconds) = 0;  // 47
    // Same unit as GetCurAnimLength, so the two give the fraction played. Convert to float before
    // dividing: 250 / 1000 in these integer types is 0, not 0.25. Check for a zero length first.
    virtual QVResult GetCurAnimTime(CQVObject* object, TrackerId tracker, std::uint32_t* milliseconds) = 0;    // 48
    virtual QVResult SetCurAnimTime(CQVObject* object, TrackerId tracker, std::uint32_t milliseconds) = 0;     // 49
    virtual QVResult SetAnimRate(CQVObject* object, TrackerId tracker, float rate) = 0;              // 50
    virtual QVResult GetAnimRate(CQVObject* object, TrackerId tracker, float* rate) = 0;             // 51
    virtual QVResult GetWeightSet(CQVObject* object, const char* name, WeightSetHandle* set) = 0;    // 52
    virtual QVResult GetTrackerWeightSet(CQVObject* object, TrackerId tracker, WeightSetHandle* set) = 0;  // 53
    virtual QVResult SetWeightSet(CQVObject* object, TrackerId tracker, WeightSetHandle set) = 0;    // 54
    // Physics weight sets are numbered by a signed index, separate from the WeightSetHandle of
    // slots 52 to 54. The value types convert silently, so do not pass an index found here to
    // SetWeightSet.
    virtual QVResult FindPhysicsWeightSet(CQVObject* object, const char* name, std::int32_t* index) = 0;  // 55
    virtual QVResult SetPhysicsWeightSet(CQVObject* object, std::int32_t index) = 0;                 // 56
    virtual QVResult GetPhysicsWeightSet(CQVObject* object, std::int32_t* index) = 0;                // 57
    virtual QVResult GetPhysicsVisNode(CQVObject* object, ModelNodeHandle* node) = 0;                // 58
    virtual QVResult DirtyAllNodeTransforms(CQVObject* object) = 0;                                  // 59
    virtual QVResult DirtyNodeTransform(CQVObject* object, ModelNodeHandle node) = 0;                // 60
    virtual QVResult UpdateModelAttachments(CQVObject* object) = 0;                                  // 61
    virtual QVResult GetModelFilename(CQVObject* object, char* buffer, std::uint32_t size) = 0;     // 62
    virtual QVResult GetMaterialFilename(CQVObject* object, std::uint32_t index, char* buffer,
                                         std::uint32_t size) = 0;                                    // 63
    virtual QVResult SetMaterialFilename(CQVObject* object, std::uint32_t index, const char* name) = 0;  // 64
    // Fills a QVRigidTransform, not the QVTransform that the node and socket slots use, so the
    // same output variable cannot serve both.
    virtual QVResult GetMovementEncodingTransform(CQVObject* object, QVRigidTransform* transform) = 0;  // 65
    virtual QVResult ResetMovementEncodingTransform(CQVObject* object) = 0;                          // 66
    virtual QVResult SetMovementEncodingTracker(CQVObject* object, TrackerId tracker) = 0;           // 67
    // The last slot shared by both sides. The client's own methods continue at 69, so another
    // method added here would move GetMaterial and SetMaterial.
    virtual QVResult DisableMovementEncoding(CQVObject* object) = 0;                                 // 68

protected:
    // Protected and not virtual: users cannot delete the object through this interface, and the
    // destructor takes no slot in the table.
    ~IQVModel() = default;
};

// The client's model interface: the render instance's materials besides.
class IQVModelClient : public IQVModel {
public:
    // One use of the material is the caller's.
    virtual QVResult GetMaterial(CQVObject* object, std::uint32_t index, CMaterial** material) = 0;  // 69
    virtual QVResult SetMaterial(CQVObject* object, std::uint32_t index, CMaterial* material) = 0;   // 70

protected:
    ~IQVModelClient() = default;
};
