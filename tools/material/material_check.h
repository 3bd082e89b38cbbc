// Reads material files with the engine's own reader, outside the engine:
// every effect name gets one stand-in effect on a recording device, an
// effect without parameters, so what is read is what the file holds.
#pragma once

#include <string>

#include "core/memory/owned.h"
#include "render/effects/shader_mgr.h"
#include "render/materials/material.h"

class CMaterialCheck final : public IEffectLoader {
public:
    CMaterialCheck();
    ~CMaterialCheck();
    CMaterialCheck(const CMaterialCheck&) = delete;
    CMaterialCheck& operator=(const CMaterialCheck&) = delete;

    bool Ready() const { return static_cast<bool>(effect_); }
    // The stand-in, whatever the name; the name is kept.
    CEffect* LoadEffect(const char* fileName) override;
    const std::string& EffectName() const { return effectName_; }

private:
    gfx::IShell* shell_ = nullptr;
    gfx::IDevice* device_ = nullptr;
    QVOwned<CEffect> effect_;
    std::string effectName_;
};

// One line for the effect, then one per parameter: its type, name and value.
std::string DescribeMaterial(const CMaterial& material, const std::string& effectName);
