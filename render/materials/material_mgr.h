// The material manager: owns every material, finds a loaded one by its file
// name through the client file table (kind 3), and frees the ones nobody
// uses. An override effect, when set, is bound to every material.
#pragma once

#include <cstdint>
#include <vector>

#include "core/memory/owned.h"
#include "render/materials/material.h"

class CEffect;

class CMaterialMgr {
public:
    static CMaterialMgr& Instance();
    ~CMaterialMgr() { Term(); }

    // The material of the file name, loaded from a file or a library the
    // first time. What *material held is released first; on success it holds
    // one use for the caller.
    bool LoadMaterial(const char* fileName, CMaterial** material);
    // Binds the effect to every material and to every later one; null gives
    // each its own effect back.
    void SetOverrideEffect(CEffect* effect);
    CEffect* GetOverrideEffect() const { return overrideEffect_; }
    // Deletes every material whose use count is 0; the rest keep their order.
    void FreeUnused();
    void ResolveAllParams();
    // Deletes every material whatever its use count.
    void Term();

    // Takes a material made elsewhere (a clone) into the manager.
    CMaterial* Adopt(QVOwned<CMaterial> material);
    std::size_t Count() const { return materials_.size(); }

private:
    CMaterialMgr() = default;
    void Delete(QVOwned<CMaterial>& material);

    CEffect* overrideEffect_ = nullptr;
    std::vector<QVOwned<CMaterial>> materials_;
};

// The material registered under the name, without loading it; null when
// there is none.
CMaterial* r_FindLoadedMaterial(const char* fileName);
