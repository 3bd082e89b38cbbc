// "IQVCommon.Client" and "IQVCommon.Server" (version 1): the game's common
// object services of each side: flag words, attachments, the command-string
// tokenizers, world polygon queries and the packing of vectors and
// rotations. Outputs are pointers; a null one is refused with
// QV_INVALIDPARAMS and nothing changed.
#pragma once

#include <cstdint>

#include "qv_compress.h"
#include "qv_math_transform.h"
#include "qv_math_vector.h"
#include "qv_model.h"
#include "qv_object_create_info.h"
#include "qv_registry.h"
#include "qv_result.h"

class CQVObject;
class IQVMessageWriter;
struct CAttachment;
template <typename Char>
class CCommandTokenizerT;

inline constexpr const char* kQVCommonClientName = "IQVCommon.Client";
inline constexpr const char* kQVCommonServerName = "IQVCommon.Server";
inline constexpr std::uint32_t kQVCommonVersion = 1;

// A world polygon: its index in its world model's BSP and that BSP's index;
// (-1, -1) names none.
inline constexpr std::uint32_t kNoPolyIndex = 0xFFFFFFFF;
struct PolyHandle {
    std::uint32_t polyIndex = kNoPolyIndex;
    std::uint32_t bspIndex = kNoPolyIndex;

    bool IsValid() const { return polyIndex != kNoPolyIndex || bspIndex != kNoPolyIndex; }
    bool operator==(const PolyHandle&) const = default;
};

// Flag types of the flag slots.
inline constexpr std::uint32_t kObjectFlagsType = 0;
inline constexpr std::uint32_t kObjectFlags2Type = 1;
inline constexpr std::uint32_t kObjectUserFlagsType = 2;
inline constexpr std::uint32_t kObjectClientFlagsType = 3;  // client objects only

// What an object stands on.
struct CollisionInfo {
    QVPlane plane;                 // the touched surface, world space
    CQVObject* object = nullptr;   // null: standing on nothing
    PolyHandle poly;               // (-1, -1) for an object's box
    float extra[3] = {};           // always 0
};

class IQVCommon : public IQVInterface {
public:
    // 0: GetClassName
    virtual QVResult SetObjectResource(CQVObject* object, std::uint32_t kind, std::uint32_t index,
                                       const char* name) = 0;                                          // 1
    virtual QVResult SetObjectFilenames(CQVObject* object, ObjectCreateInfo* info) = 0;                // 2
    virtual QVResult GetObjectFlags(CQVObject* object, std::uint32_t flagType, std::uint32_t* flags) = 0;  // 3
    // Writes (old & ~mask) | (value & mask).
    virtual QVResult SetObjectFlags(CQVObject* object, std::uint32_t flagType, std::uint32_t value,
                                    std::uint32_t mask) = 0;                                           // 4
    virtual QVResult GetAttachmentObjects(CAttachment* attachment, CQVObject** parent, CQVObject** child) = 0;  // 5
    // count: children stored (at most capacity); total: every live attachment.
    virtual QVResult GetAttachments(CQVObject* object, CQVObject** children, std::uint32_t capacity,
                                    std::uint32_t* count, std::uint32_t* total) = 0;                   // 6
    // The child model's node in world space, placed by the attachment.
    virtual QVResult GetAttachmentPointTransform(CAttachment* attachment, ModelNodeHandle node,
                                                 QVTransform* transform) = 0;                          // 7
    virtual QVResult GetAttachmentTransform(CAttachment* attachment, QVTransform* transform, bool worldSpace) = 0;  // 8
    // The same as slot 7 for a socket of the child model.
    virtual QVResult GetAttachmentSocketTransform(CAttachment* attachment, ModelSocketHandle socket,
                                                  QVTransform* transform) = 0;                         // 9
    virtual QVResult NumAttachments(CQVObject* object, std::uint32_t* count) = 0;                      // 10
    virtual QVResult GetObjectType(CQVObject* object, std::uint32_t* type) = 0;                        // 11
    // 0 when a command was parsed, 2 when the text is finished.
    virtual QVResult ParseCommandStringW(CCommandTokenizerT<char16_t>* tokenizer) = 0;                // 12
    virtual QVResult ParseCommandString(CCommandTokenizerT<char>* tokenizer) = 0;                     // 13
    virtual QVResult CreateMessage(IQVMessageWriter** writer) = 0;                                     // 14
    // QV_INSIDE when the point lies inside a world model, else QV_OUTSIDE.
    virtual QVResult TestPointInWorldModels(const QVVector& point) = 0;                                // 15
    virtual QVResult GetPolyTextureFlags(PolyHandle poly, std::uint32_t* flags) = 0;                  // 16
    virtual QVResult GetPolyPlane(PolyHandle poly, QVPlane* plane) = 0;                                // 17
    virtual QVResult GetPolyOcclusionIndex(PolyHandle poly, std::uint8_t* index) = 0;                 // 18
    virtual QVResult CompressVector(const QVVector& vector, QVCompressedVector* packed) = 0;           // 19
    virtual QVResult UncompressVector(const QVCompressedVector& packed, QVVector* vector) = 0;         // 20
    virtual QVResult CompressRotation(const QVRotation& rotation, QVCompressedRotation* packed) = 0;   // 21
    virtual QVResult UncompressRotation(const QVCompressedRotation& packed, QVRotation* rotation) = 0; // 22
    virtual IQVModel* GetModelInterface() = 0;                                                         // 23

protected:
    ~IQVCommon() = default;
};
