// Where the client's model interface gets materials by name: the renderer
// interface installs its entries here once it exists. Until then no
// material is made and the material slots keep only the names.
#pragma once

#include <cstdint>

#include "qv_result.h"

class CMaterial;
class CModelInstance;

struct ClientMaterialSource {
    // One use for the caller; null when the material cannot be made.
    CMaterial* (*create)(const char* fileName);
    // Drops one use.
    void (*release)(CMaterial* material);
    // The material's file name into the buffer; false when it has none.
    bool (*getName)(CMaterial* material, char* buffer, std::uint32_t size);
};

// Null takes the source away. The source must outlive its installation.
void cl_SetMaterialSource(const ClientMaterialSource* source);

// Readers of the material name of the longest file name.
inline constexpr std::uint32_t kMaterialNameBufferChars = 261;

// The client model interface's SetMaterialFilename on a model instance the
// caller vouches for: the material made by name and installed, 0; 1 when
// no material source exists (the name is kept), the material is not made or
// the renderer does not take it.
QVResult cl_SetModelMaterialFilename(CModelInstance& model, std::uint32_t index, const char* name);
