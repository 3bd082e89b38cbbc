/*
 * Forwards making, releasing and naming of materials to the renderer interface through one
 * constant table of plain functions.
 */
#include "client/interface/renderer_material_source.h"

#include "qv_renderer.h"

namespace {

QV_HOLDER(IQVRenderer, g_pRenderer, kQVRendererName, kQVRendererVersion);

CMaterial* Create(const char* fileName) { return g_pRenderer ? g_pRenderer->CreateMaterial(fileName) : nullptr; }

void Release(CMaterial* material) {
    if (g_pRenderer) g_pRenderer->ReleaseMaterial(material);
}

bool GetName(CMaterial* material, char* buffer, std::uint32_t size) {
    // An empty name counts as a failure, and size is tested before buffer[0] so that a zero-length
    // buffer is not read.
    return g_pRenderer && g_pRenderer->GetMaterialName(material, buffer, size) == QV_OK && size > 0 && buffer[0];
}

constexpr ClientMaterialSource kSource{&Create, &Release, &GetName};

}  // namespace

const ClientMaterialSource& cl_RendererMaterialSource() { return kSource; }
