/*
 * Builds a creation record for one changed resource by clearing it and then copying in bounded
 * names according to the kind.
 */
#include "world/interfaces/qv_object_resource.h"

#include <algorithm>
#include <cstring>

namespace {

// Writes up to maxChars + 1 bytes with the terminator, so a limit of 127 exactly fills a 128-byte
// field. Null text gives an empty string.
void CopyCut(char* field, const char* text, std::size_t maxChars) {
    const std::size_t length = text ? std::min(std::strlen(text), maxChars) : 0;
    if (length) std::memcpy(field, text, length);
    field[length] = '\0';
}

}  // namespace

QVResult common_FillResourceRecord(std::uint32_t kind, std::uint32_t index, const char* name,
                                   const char* boundModel, ObjectCreateInfo& record) {
    record.Clear();
    if (kind == kResourceModel) {
        CopyCut(record.fileName, name, kResourceModelChars);
        return QV_OK;
    }
    if (kind == kResourceMaterial && index >= kObjectCreateMaterials) return QV_INVALIDPARAMS;
    if (!boundModel) return QV_OK;
    CopyCut(record.fileName, boundModel, kResourceModelChars);
    if (kind == kResourceMaterial) CopyCut(record.materials[index], name, kResourceMaterialChars);
    return QV_OK;
}
