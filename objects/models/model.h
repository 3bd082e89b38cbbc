// One model file in memory: the node tree with its bind pose, animations,
// weight sets, sockets, child models that lend their animations, and, for
// models with geometry, physics nodes and constraints and the pieces with
// their levels of detail. Everything read from the file lives in one block.
#pragma once

#include <cstdint>

#include "core/base/record_array.h"
#include "core/memory/owned.h"
#include "objects/models/model_render_data.h"
#include "qv_math_transform.h"
#include "qv_result.h"
#include "qv_stream.h"

class CModel;
class CQVObject;
class CPhysicsShape;
class CPhysicsConstraintData;

inline constexpr std::uint32_t kModelMagic = 0x4C444F4D;  // "MODL"
inline constexpr std::uint32_t kModelVersion = 34;
inline constexpr std::uint32_t kModelHeaderWords = 21;
inline constexpr std::uint32_t kMaxModelPieces = 64;
inline constexpr std::uint16_t kMaxMaterialSlots = 15;
// Node trees deeper than this are refused: the reader and the evaluator walk them.
inline constexpr std::uint32_t kMaxNodeDepth = 256;
// Child model names keep this many characters.
inline constexpr std::uint32_t kMaxChildNameChars = 259;
// Trackers hold key and animation indices in 16 bits: an animation has at
// most 65,535 keyframes and a model's list (its own and its children's
// animations) at most 65,536 animations.
inline constexpr std::uint32_t kMaxAnimKeyframes = 0xFFFF;
inline constexpr std::uint32_t kMaxModelAnims = 0x10000;

// The header words, by meaning.
enum ModelHeaderWord : std::uint32_t {
    kHdrKeyframes = 0,
    kHdrAnimations = 1,
    kHdrNodes = 2,
    kHdrPieces = 3,
    kHdrUnused = 4,
    kHdrLods = 5,
    kHdrSockets = 6,
    kHdrWeightSets = 7,
    kHdrBindings = 8,
    kHdrStringTable = 9,
    kHdrPhysicsWeightSets = 10,
    kHdrPhysicsNodes = 11,
    kHdrIndexWords = 12,
    kHdrConstraintsFirst = 13,
    kHdrConstraintsLast = 19,
    kHdrKeyData = 20,
};

struct ModelHeader {
    std::uint32_t words[kModelHeaderWords] = {};
    std::uint32_t operator[](std::uint32_t index) const { return words[index]; }
    std::uint64_t ConstraintCount() const;
};

struct CModelNode {
    std::int32_t parentIndex = -1;
    std::int32_t physicsNode = -1;
    std::uint16_t index = 0;
    std::uint8_t flags = 0;  // 0x02: rotation only
    CModelNode** children = nullptr;
    std::uint32_t childCount = 0;
    QVRigidTransform bindPose;     // model space
    QVRigidTransform inverseBindPose;
    QVRigidTransform fromParent;   // relative to the parent
    const char* name = nullptr;
};

// An animation binding: where each keyframe's block starts, and per node a
// position and a rotation channel.
struct CAnimBinding {
    std::uint16_t firstBlock = 0;
    std::uint16_t blockStride = 0;
    const std::uint16_t* channels = nullptr;  // position, rotation per node
};

inline constexpr std::uint16_t kChannelBindPose = 0xFFFF;
inline constexpr std::uint16_t kChannelConstant = 0x8000;

struct CAnimKeyFrame {
    std::uint32_t time = 0;
    const char* keyString = nullptr;  // empty: none
};

struct CModelAnim {
    QVVector userDims{128.0f, 16.0f, 16.0f};
    float visPad = 100.0f;
    CAnimKeyFrame* keyframes = nullptr;
    std::uint32_t keyframeCount = 0;
    std::uint16_t interpolationMs = 200;
    bool compressedPositions = false;
    const CAnimBinding* binding = nullptr;
    const std::uint8_t* keyData = nullptr;
    const char* name = nullptr;

    // The node's transform at that keyframe, relative to its parent; model
    // is the one the animation was read with (a borrowed animation's child).
    QVRigidTransform GetKeyTransform(std::uint32_t keyIndex, std::uint32_t nodeIndex, const CModel& model) const;
    // Time of the last keyframe in ms; 0 without keyframes.
    std::uint32_t GetLength() const { return keyframeCount ? keyframes[keyframeCount - 1].time : 0; }
};

// Four i16 x, y, z, w, scaled by 1/32767 and not renormalised.
QVRotation AnimKeyRotation(const std::int16_t values[4]);
// A stored position at data: three floats, or three i16 / 64 when compressed.
QVVector AnimKeyPosition(const std::uint8_t* data, bool compressed);

struct CWeightSet {
    const char* name = nullptr;
    float* weights = nullptr;
    std::uint32_t count = 0;
};

struct CModelSocket {
    QVVector pos;
    QVRotation rotation;
    float scale = 1.0f;
    const char* name = nullptr;
    std::uint32_t nodeIndex = 0;
};

struct CPieceLOD {
    float switchDistance = 0.0f;
    std::uint16_t material = 0;
    bool translucent = false;
    bool castShadow = false;
    std::uint32_t* indices = nullptr;
    std::uint32_t indexCount = 0;
};

struct CModelPiece {
    const char* name = nullptr;
    CPieceLOD* lods = nullptr;
    std::uint32_t lodCount = 0;

    // The LOD for a distance, moved by the bias and kept in range.
    std::uint32_t GetLODIndex(std::int32_t bias, float distance) const;
    std::uint32_t GetLODIndexCount(std::uint32_t lod) const { return lod < lodCount ? lods[lod].indexCount : 0; }
    const std::uint32_t* GetLODIndices(std::uint32_t lod) const { return lod < lodCount ? lods[lod].indices : nullptr; }
};

struct CPhysicsNode {
    std::uint32_t nodeIndex = 0;
    QVRigidTransform transform;
    float restitution = 0.0f;
    float friction = 0.0f;
    std::uint32_t collisionGroup = 0;
    CPhysicsShape* shape = nullptr;  // one reference
    // The physics node of the nearest ancestor node that has one, or -1.
    std::int32_t parentPhysicsNode = -1;
};

struct CPhysicsConstraint {
    std::uint32_t kind = 0;
    std::uint32_t nodeA = 0;
    std::uint32_t nodeB = 0;
    CPhysicsConstraintData* data = nullptr;  // one reference
};

struct CPhysicsWeightSet {
    const char* name = nullptr;
    std::uint8_t* flags = nullptr;   // per physics node
    float* values = nullptr;         // two per physics node
};

// One model whose animations this model borrows (the first entry is the
// model itself).
struct CChildModel {
    std::uint8_t forced = 1;
    // Engine heap; per node of the parent model: the child's node of the same
    // name (letter case ignored), or -1.
    std::int32_t* nodeRemap = nullptr;
    std::uint32_t remapCount = 0;
    CModel* model = nullptr;            // one reference, except the own entry
    QVOwned<CChildModel> next;
};

struct ModelAnimEntry {
    const CChildModel* child;
    CModelAnim* anim;
};

class CModel {
public:
    CModel() = default;
    ~CModel();
    CModel(const CModel&) = delete;
    CModel& operator=(const CModel&) = delete;

    // 0; 1 for a wrong magic or version (silently) or damage (with a
    // message); QV_OUTOFMEMORY when the block cannot be had. A failed read
    // leaves the model empty.
    QVResult ReadModel00p(IInStream& stream, const char* fileName);
    static bool ReadHeader(IInStream& stream, ModelHeader& out);
    // The block size for the header and the name; 0 when it cannot be held.
    static std::uint64_t ComputeAllocSize(const ModelHeader& header, const char* fileName);

    // Frees everything read from the file.
    void Clear();
    // Clear, traced under "DebugModelRez".
    void Release();
    // Attaches a child and borrows its own animations; false when memory is short.
    bool AddChildModel(CModel* child, bool forced);
    // Binary search of the order list; the index is the animation list's.
    CModelAnim* FindAnimByName(const char* name, std::uint32_t* outIndex) const;
    // Linear searches ignoring letter case; the index is -1 when absent.
    const CModelNode* FindNode(const char* name, std::int32_t* outIndex) const;
    const CModelSocket* FindSocket(const char* name, std::int32_t* outIndex) const;
    const CModelPiece* FindPiece(const char* name, std::int32_t* outIndex) const;
    const CWeightSet* FindWeightSet(const char* name, std::int32_t* outIndex) const;
    const CPhysicsWeightSet* FindPhysicsWeightSet(const char* name, std::int32_t* outIndex) const;
    // The model record, its block, the animation lists, the child entries
    // with their remaps and the render data.
    std::uint32_t GetMemorySize() const;
    // The old render data is deleted.
    void SetRenderData(QVOwned<IModelRenderData> data) { renderData = std::move(data); }
    // Sorts the order list by animation name, case-insensitively.
    void SortAnimOrder();

    void AddRef() { ++refCount; }
    // Drops a reference; the database frees models nobody holds.
    void DropRef() {
        if (refCount) --refCount;
    }

    const char* name = nullptr;
    std::uint32_t physicsVisNode = 0;
    float physicsVisRadius = 0.0f;
    CAnimBinding* bindings = nullptr;
    std::uint32_t bindingCount = 0;
    CPhysicsNode* physicsNodes = nullptr;
    std::uint32_t physicsNodeCount = 0;
    CPhysicsConstraint* constraints = nullptr;
    std::uint32_t constraintCount = 0;
    CPhysicsWeightSet* physicsWeightSets = nullptr;
    std::uint32_t physicsWeightSetCount = 0;
    CModelNode** nodes = nullptr;
    std::uint32_t nodeCount = 0;
    CModelPiece* pieces = nullptr;
    std::uint32_t pieceCount = 0;
    CWeightSet* weightSets = nullptr;
    std::uint32_t weightSetCount = 0;
    CChildModel ownEntry;
    std::uint16_t nonForcedChildCount = 0;
    std::uint16_t childModelCount = 0;
    std::uint16_t materialSlotCount = 0;
    CRecordArray<ModelAnimEntry> animList;
    CRecordArray<std::uint32_t> animOrder;
    std::uint32_t refCount = 0;
    CModelNode* rootNode = nullptr;
    float radius = 0.0f;
    CModelSocket* sockets = nullptr;
    std::uint32_t socketCount = 0;
    QVOwned<IModelRenderData> renderData;
    std::uint32_t keyDataSize = 0;
    std::uint32_t stringTableSize = 0;
    std::uint64_t blockSize = 0;
    void* block = nullptr;
    // The model's own animations (the animation list's first entries point here).
    CModelAnim* anims = nullptr;
    std::uint32_t animCount = 0;
    // Names the model in the "DebugModelRez" trace.
    std::uint32_t traceId = 0;

private:
    bool HasChild(const CModel* model) const;
};

// The animation index of the model a model object shows; -1 when the object
// is not a model, has no model or the model lacks the animation.
std::int32_t FindModelAnimIndex(const CQVObject* object, const char* animName);
// The same for a model already in hand (null gives -1).
std::int32_t FindModelAnimIndex(const CModel* model, const char* animName);
