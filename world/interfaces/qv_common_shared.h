// The bodies of the common interface that both sides share: flag words (the
// client's; the server has its own), attachments and their transforms, the
// object type, the command tokenizers, world polygon queries and the
// packing of vectors and rotations. The attachment bodies reach the
// side's own attachment lookup (slot 5) and model interface (slot 23).
// Main thread only.
#pragma once

#include "qv_common.h"

class CQVCommonShared : public IQVCommon {
public:
    QVResult GetObjectFlags(CQVObject* object, std::uint32_t flagType, std::uint32_t* flags) override;
    QVResult SetObjectFlags(CQVObject* object, std::uint32_t flagType, std::uint32_t value,
                            std::uint32_t mask) override;
    QVResult GetAttachments(CQVObject* object, CQVObject** children, std::uint32_t capacity, std::uint32_t* count,
                            std::uint32_t* total) override;
    QVResult GetAttachmentPointTransform(CAttachment* attachment, ModelNodeHandle node,
                                         QVTransform* transform) override;
    QVResult GetAttachmentTransform(CAttachment* attachment, QVTransform* transform, bool worldSpace) override;
    QVResult GetAttachmentSocketTransform(CAttachment* attachment, ModelSocketHandle socket,
                                          QVTransform* transform) override;
    QVResult GetObjectType(CQVObject* object, std::uint32_t* type) override;
    QVResult ParseCommandStringW(CCommandTokenizerT<char16_t>* tokenizer) override;
    QVResult ParseCommandString(CCommandTokenizerT<char>* tokenizer) override;
    QVResult GetPolyTextureFlags(PolyHandle poly, std::uint32_t* flags) override;
    QVResult GetPolyPlane(PolyHandle poly, QVPlane* plane) override;
    QVResult GetPolyOcclusionIndex(PolyHandle poly, std::uint8_t* index) override;
    QVResult CompressVector(const QVVector& vector, QVCompressedVector* packed) override;
    QVResult UncompressVector(const QVCompressedVector& packed, QVVector* vector) override;
    QVResult CompressRotation(const QVRotation& rotation, QVCompressedRotation* packed) override;
    QVResult UncompressRotation(const QVCompressedRotation& packed, QVRotation* rotation) override;

protected:
    ~CQVCommonShared() = default;
    // Whether the handle names a live object of the side. The default takes
    // every handle at its word.
    virtual bool HoldsObject(const CQVObject*) const { return true; }
    bool Holds(const CQVObject* object) const { return object && HoldsObject(object); }

private:
    // The child's node (or socket) placed by the attachment, in world space.
    QVResult PointTransform(CAttachment* attachment, std::uint32_t index, bool socket, QVTransform* transform);
};

class CWorldTree;

// The side's point test: QV_INSIDE when the point lies in the solid of a
// main world model, QV_OUTSIDE when it is in open space.
QVResult world_PointInWorldModelsAnswer(const CWorldTree& tree, const QVVector& point);
