// One effect file on the device: which effect renders each pass type at each
// detail level, and the table through which materials reach its parameters.
// So far an effect renders the passes of its own techniques only, and its
// material table holds the parameters marked as instance parameters;
// parents, fall-backs, detail-level references and global parameters come
// with the rest of the shader manager.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/gfx_effect.h"
#include "render/effects/shader_param_type.h"
#include "render/effects/technique_table.h"

struct ClientFileRecord;

class CEffect {
public:
    CEffect() = default;
    virtual ~CEffect();
    CEffect(const CEffect&) = delete;
    CEffect& operator=(const CEffect&) = delete;

    // The effect file read again onto the device; false keeps no effect.
    virtual bool Recreate(gfx::IDevice* device);
    virtual const char* GetFileName() const { return fileName_.c_str(); }

    // Builds the effect from an effect file's bytes in the pool; on failure
    // the compiler's text is printed and nothing is kept.
    bool Build(gfx::IDevice* device, const void* data, std::uint32_t size, gfx::IEffectPool* pool,
               const char* fileName);

    // The effect that renders the pass type at the detail level, or null.
    CEffect* GetLODEffect(std::uint32_t passType, std::uint32_t level) const;
    bool HasTechnique(std::uint32_t passType, std::uint32_t level) const;
    // Index of the material parameter of that type and name (letter case
    // counts), -1 when there is none.
    std::int32_t FindMaterialParam(const char* name, std::uint16_t type) const;
    // Where the material parameter sits in the material table of the effect
    // that renders the pass type at the level; -1 when that effect lacks it.
    std::int16_t GetParamSlot(std::uint32_t index, std::uint32_t passType, std::uint32_t level) const;
    bool SetMaterialParamValue(std::uint32_t index, const void* data, std::uint32_t size);
    std::uint32_t GetMaterialParamCount() const { return static_cast<std::uint32_t>(materialParams_.size()); }
    const char* GetMaterialParamName(std::uint32_t index) const;

    gfx::IEffect* GetD3DEffect() const { return effect_; }
    ClientFileRecord* GetFileRecord() const { return fileRecord_; }
    void SetFileRecord(ClientFileRecord* record) { fileRecord_ = record; }

private:
    struct MaterialParam {
        std::string name;
        gfx::EffectHandle handle = nullptr;
        std::uint16_t type = 0;
        std::int16_t slot[kPassTypeCount][kDetailLevelCount];
    };

    void FreeTables();
    void ResolveRenderTable();
    void BuildMaterialTable();

    CEffect* renderTable_[kPassTypeCount][kDetailLevelCount] = {};
    gfx::EffectHandle techniques_[kPassTypeCount][kDetailLevelCount] = {};
    gfx::IEffect* effect_ = nullptr;
    std::vector<MaterialParam> materialParams_;
    std::string fileName_;
    ClientFileRecord* fileRecord_ = nullptr;
};
