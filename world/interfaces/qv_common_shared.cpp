/*
 * Answers queries on objects, attachments, polygons and packed values in one pattern: check the
 * arguments, report a bad one through sys_ReportError, then read or write the engine state and
 * return QV_OK. Methods on an object start with Holds(), so a null or refused handle is never
 * dereferenced. The attachment methods build on each other: GetAttachmentObjects resolves the
 * pair, GetAttachmentTransform places the joint, and PointTransform adds a node or socket of the
 * child. Polygon queries look their handle up in the shared BSP on each call, and packing goes
 * through one shared compressor pointer.
 */
#include "world/interfaces/qv_common_shared.h"

#include "core/console/tokenizer.h"
#include "core/errors/error_report.h"
#include "objects/base/object_mgr.h"
#include "objects/base/qv_object.h"
#include "world/bsp/world_point_test.h"
#include "world/file/world_shared_bsp.h"

// The four packing methods go through this pointer and test it on every call, so they answer
// QV_NOTINITIALIZED for as long as it is null.
QV_HOLDER(ICompress, g_pCommonCompress, kCompressName, kCompressVersion);

namespace {

// The caller returns whatever sys_ReportError gives back, so reporting and failing are one step.
// The level changes only how the report is graded; the code passed is QV_INVALIDPARAMS either way.
QVResult BadArgument(const char* name, std::int32_t level = kReportArgument) {
    return sys_ReportError(level, QV_INVALIDPARAMS, name, " ");
}
// Used for a handle that resolves to no usable polygon, which is passed on as QV_ERROR to set it
// apart from a null output pointer.
QVResult NoPolygon(const char* name) { return sys_ReportError(kReportArgument, QV_ERROR, name, " "); }

const WorldPoly* PolyOf(PolyHandle handle) { return world_GetSharedBSP().GetPoly(handle); }

}  // namespace

QVResult CQVCommonShared::GetObjectFlags(CQVObject* object, std::uint32_t flagType, std::uint32_t* flags) {
    // Cleared before the object is checked, so a caller that ignores the result reads 0 and not an
    // old value.
    if (flags) *flags = 0;
    if (!Holds(object) || !flags) return BadArgument("CQVCommonShared::GetObjectFlags");
    *flags = GetFlagWord(*object, flagType);
    return QV_OK;
}

QVResult CQVCommonShared::SetObjectFlags(CQVObject* object, std::uint32_t flagType, std::uint32_t value,
                                         std::uint32_t mask) {
    if (!Holds(object)) return BadArgument("CQVCommonShared::SetObjectFlags");
    // Only the bits in mask change. With old 1100, mask 0110 and value 0011 in binary, old keeps
    // 1000, value gives 0010, and 1010 is written; the lowest bit of value is dropped because the
    // mask does not cover it.
    const std::uint32_t old = GetFlagWord(*object, flagType);
    SetFlagWord(*object, flagType, (old & ~mask) | (value & mask));
    return QV_OK;
}

// Fills children up to capacity but goes on counting, so a caller can tell that its array was too
// small: three resolvable attachments with capacity 2 give count 2 and total 3. The children
// pointer has to be non-null even when capacity is 0.
QVResult CQVCommonShared::GetAttachments(CQVObject* object, CQVObject** children, std::uint32_t capacity,
                                         std::uint32_t* count, std::uint32_t* total) {
    if (count) *count = 0;
    if (total) *total = 0;
    if (!Holds(object) || !children || !count || !total) return BadArgument("CQVCommonShared::GetAttachments", kReportFailure);
    for (CAttachment* attachment = object->attachments; attachment; attachment = attachment->next) {
        CQVObject* parent = nullptr;
        CQVObject* child = nullptr;
        // An attachment whose objects cannot be resolved is skipped and enters neither count nor
        // total, so total may be less than the length of the list.
        if (GetAttachmentObjects(attachment, &parent, &child) != QV_OK) continue;
        if (*count < capacity) children[(*count)++] = child;
        ++*total;
    }
    return QV_OK;
}

// Composes the parent's placement with the attachment's offset. The output is written only at the
// end, so a failure leaves the caller's transform as it was.
QVResult CQVCommonShared::GetAttachmentTransform(CAttachment* attachment, QVTransform* transform, bool worldSpace) {
    if (!transform) return BadArgument("CommonQV::GetAttachmentTransform");
    CQVObject* parent = nullptr;
    CQVObject* child = nullptr;
    const QVResult found = GetAttachmentObjects(attachment, &parent, &child);
    if (found != QV_OK) return found;
    QVTransform base;
    // The attachment's nodeId is used as a socket of the parent model. A parent of another type,
    // or an attachment without a node, takes the other branch and hangs from the object's origin.
    if (parent->GetType() == OBJTYPE_MODEL && attachment->nodeId != kInvalidModelHandle) {
        IQVModel* const models = GetModelInterface();
        if (!models) return sys_ReportError(kReportFailure, QV_NOTINITIALIZED, "CommonQV::GetAttachmentTransform", " ");
        const QVResult placed = models->GetSocketTransform(parent, attachment->nodeId, &base, worldSpace);
        if (placed != QV_OK) return placed;
    } else {
        // In the parent's own space the position is zero and the rotation is the default, but the
        // scale stays, because the offset is composed with it in both cases.
        base = worldSpace ? QVTransform(parent->pos, parent->rotation, parent->scale)
                          : QVTransform({}, QVRotation(), parent->scale);
    }
    transform->ComposeRigid(base, attachment->offset);
    return QV_OK;
}

// Resolves the attachment here only to get the child; GetAttachmentTransform resolves it again for
// the parent. Each failing step returns its own result, and transform is written only after all of
// them succeed.
QVResult CQVCommonShared::PointTransform(CAttachment* attachment, std::uint32_t index, bool socket,
                                         QVTransform* transform) {
    constexpr const char* kName = "CommonQV::GetAttachmentPointTransform";
    if (!transform) return BadArgument(kName);
    CQVObject* parent = nullptr;
    CQVObject* child = nullptr;
    const QVResult found = GetAttachmentObjects(attachment, &parent, &child);
    if (found != QV_OK) return found;
    QVTransform placed;
    const QVResult attached = GetAttachmentTransform(attachment, &placed, true);
    if (attached != QV_OK) return attached;
    IQVModel* const models = GetModelInterface();
    if (!models) return sys_ReportError(kReportFailure, QV_NOTINITIALIZED, kName, " ");
    QVTransform local;
    // The final false asks for the point relative to the child, not to the world. The world
    // placement already comes from placed, so a world-space answer here would apply a placement
    // twice in the product below, whose order also matters: joint first, then the point within the
    // child.
    const QVResult point = socket ? models->GetSocketTransform(child, index, &local, false)
                                  : models->GetNodeTransform(child, index, &local, false);
    if (point != QV_OK) return point;
    *transform = placed * local;
    return QV_OK;
}

QVResult CQVCommonShared::GetAttachmentPointTransform(CAttachment* attachment, ModelNodeHandle node,
                                                      QVTransform* transform) {
    return PointTransform(attachment, node, false, transform);
}

QVResult CQVCommonShared::GetAttachmentSocketTransform(CAttachment* attachment, ModelSocketHandle socket,
                                                       QVTransform* transform) {
    return PointTransform(attachment, socket, true, transform);
}

QVResult CQVCommonShared::GetObjectType(CQVObject* object, std::uint32_t* type) {
    if (!Holds(object) || !type) return BadArgument("CommonQV::GetObjectType");
    *type = object->GetType();
    return QV_OK;
}

// Running out of tokens is a normal end: it returns QV_ITERATIONDONE without a report, so a loop
// can run while the result is QV_OK. The narrow version below works the same way.
QVResult CQVCommonShared::ParseCommandStringW(CCommandTokenizerT<char16_t>* tokenizer) {
    if (!tokenizer) return BadArgument("CommonQV::ParseCommandStringW");
    return tokenizer->Next() ? QV_OK : QV_ITERATIONDONE;
}

QVResult CQVCommonShared::ParseCommandString(CCommandTokenizerT<char>* tokenizer) {
    if (!tokenizer) return BadArgument("CommonQV::ParseCommandString");
    return tokenizer->Next() ? QV_OK : QV_ITERATIONDONE;
}

QVResult CQVCommonShared::GetPolyTextureFlags(PolyHandle poly, std::uint32_t* flags) {
    constexpr const char* kName = "CommonQV::GetPolyTextureFlags";
    if (flags) *flags = 0;
    if (!flags) return BadArgument(kName);
    const WorldPoly* const found = PolyOf(poly);
    if (!found) return NoPolygon(kName);
    *flags = found->textureFlags;
    return QV_OK;
}

// Unlike the two other polygon queries, this one leaves its output untouched on failure.
QVResult CQVCommonShared::GetPolyPlane(PolyHandle poly, QVPlane* plane) {
    constexpr const char* kName = "CommonQV::GetPolyPlane";
    if (!plane) return BadArgument(kName);
    const WorldPoly* const found = PolyOf(poly);
    // The polygon holds its normal by pointer, so a polygon that is found but has no normal must
    // be turned away before the dereference below.
    if (!found || !found->normal) return NoPolygon(kName);
    *plane = {*found->normal, found->distance};
    return QV_OK;
}

QVResult CQVCommonShared::GetPolyOcclusionIndex(PolyHandle poly, std::uint8_t* index) {
    constexpr const char* kName = "CommonQV::GetPolyOcclusionIndex";
    if (index) *index = 0;
    if (!index) return BadArgument(kName);
    const WorldPoly* const found = PolyOf(poly);
    if (!found) return NoPolygon(kName);
    *index = found->occlusionIndex;
    return QV_OK;
}

// The compressor takes the output first for vectors but last for rotations, so the argument order
// differs between the two pairs of methods.
QVResult CQVCommonShared::CompressVector(const QVVector& vector, QVCompressedVector* packed) {
    if (!packed) return BadArgument("CommonQV::CompressVector");
    if (!g_pCommonCompress) return sys_ReportError(kReportFailure, QV_NOTINITIALIZED, "CommonQV::CompressVector", " ");
    g_pCommonCompress->CompressVector(*packed, vector);
    return QV_OK;
}

QVResult CQVCommonShared::UncompressVector(const QVCompressedVector& packed, QVVector* vector) {
    if (!vector) return BadArgument("CommonQV::UncompressVector");
    if (!g_pCommonCompress) return sys_ReportError(kReportFailure, QV_NOTINITIALIZED, "CommonQV::UncompressVector", " ");
    // The input is a reference and could name the same memory as the output; with a copy, writing
    // the vector cannot change the data still being read.
    const QVCompressedVector copy = packed;
    g_pCommonCompress->UncompressVector(*vector, copy);
    return QV_OK;
}

QVResult CQVCommonShared::CompressRotation(const QVRotation& rotation, QVCompressedRotation* packed) {
    if (!packed) return BadArgument("CommonQV::CompressRotation");
    if (!g_pCommonCompress) return sys_ReportError(kReportFailure, QV_NOTINITIALIZED, "CommonQV::CompressRotation", " ");
    g_pCommonCompress->CompressRotation(rotation, *packed);
    return QV_OK;
}

QVResult CQVCommonShared::UncompressRotation(const QVCompressedRotation& packed, QVRotation* rotation) {
    if (!rotation) return BadArgument("CommonQV::UncompressRotation");
    if (!g_pCommonCompress) {
        return sys_ReportError(kReportFailure, QV_NOTINITIALIZED, "CommonQV::UncompressRotation", " ");
    }
    // The packed record may share storage with the output.
    const QVCompressedRotation copy = packed;
    g_pCommonCompress->UncompressRotation(copy, *rotation);
    return QV_OK;
}

QVResult world_PointInWorldModelsAnswer(const CWorldTree& tree, const QVVector& point) {
    // The test answers true in open space, outside every solid.
    return TestPointInWorldModels(tree, point) ? QV_OUTSIDE : QV_INSIDE;
}
