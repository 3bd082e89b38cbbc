#include "render/libraries/material_lib.h"

CMaterialLibMgr& CMaterialLibMgr::Instance() {
    static CMaterialLibMgr manager;
    return manager;
}

bool CMaterialLibMgr::FindMaterial(const char*, const MaterialLibRecord** record, CFileTree** tree) const {
    if (record) *record = nullptr;
    if (tree) *tree = nullptr;
    return false;
}
