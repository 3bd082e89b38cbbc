// The engine's rigid shadow-volume material: what world shadow blocks and
// rigid model shadow pieces draw with when their data names no material.
#pragma once

class CMaterial;

inline constexpr char kShadowVolumeMaterial[] = "ShadowVolume.Mat00";

class CShadowVolumeMaterial {
public:
    static CShadowVolumeMaterial& Instance();
    // A missing file leaves the material null: such geometry casts nothing.
    void Load();
    void Release();
    CMaterial* Get() const { return material_; }

private:
    CMaterial* material_ = nullptr;
};
