/*
 * Keeps one shared reference to the rigid shadow-volume material: Load gives up the old reference
 * before taking a new one, and Release nulls the pointer, so either can be called repeatedly.
 */
#include "render/scene/shadows/shadow_volume_material.h"

#include "files/manager/file_mgr.h"
#include "render/materials/material.h"
#include "render/materials/material_mgr.h"

CShadowVolumeMaterial& CShadowVolumeMaterial::Instance() {
    static CShadowVolumeMaterial instance;
    return instance;
}

void CShadowVolumeMaterial::Load() {
    Release();
    char path[256];
    MakeEngineFilePath(0, kShadowVolumeMaterial, path, sizeof(path));
    if (!CMaterialMgr::Instance().LoadMaterial(path, &material_)) material_ = nullptr;
}

void CShadowVolumeMaterial::Release() {
    if (material_) material_->Release();
    material_ = nullptr;
}
