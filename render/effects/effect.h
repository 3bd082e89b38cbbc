// One effect file on the device: which effect renders each pass type at each
// detail level (its own techniques, its parents', fall-backs and per-level
// effects), the table of global parameters its techniques use and the table
// through which materials reach its instance parameters. Only one effect is
// active at a time; global parameters bound in it are written as they change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/gfx_effect.h"
#include "render/effects/shader_param_type.h"
#include "render/effects/technique_table.h"

class CShaderParam;
struct ClientFileRecord;

class CEffect {
public:
    CEffect() = default;
    virtual ~CEffect();
    CEffect(const CEffect&) = delete;
    CEffect& operator=(const CEffect&) = delete;

    // The effect file read again onto the device as a new effect object; the
    // tables stay. False keeps no effect object.
    virtual bool Recreate(gfx::IDevice* device);
    virtual const char* GetFileName() const { return fileName_.c_str(); }

    // Reads the file through the file manager and builds the effect from it
    // with its includes; compiled says which form the file is (kept for reloads).
    bool LoadFromFile(gfx::IDevice* device, const char* fileName, bool compiled);
    // Builds from bytes with no include handler, as shader libraries do.
    bool LoadFromLibrary(gfx::IDevice* device, const char* name, const void* data, std::uint32_t size);

    // Makes this the active effect with the technique of the pass type at the
    // level; binds the global parameters that technique uses and writes those
    // whose current value it does not hold. False when any effect is active or
    // there is no technique.
    bool Begin(std::uint32_t passType, std::uint32_t level, std::uint32_t* passes);
    bool BeginPass(std::uint32_t pass);
    bool CommitChanges();
    bool EndPass();
    // False when this is not the active effect.
    bool End();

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
    bool SetGlobalParamValue(std::uint32_t index, const void* data, std::uint32_t size);
    // Writes the record's parameter as it is now and remembers that version.
    bool WriteGlobalParam(std::uint32_t index);
    std::uint32_t GetMaterialParamCount() const { return static_cast<std::uint32_t>(materialParams_.size()); }
    const char* GetMaterialParamName(std::uint32_t index) const;
    std::uint32_t GetGlobalParamCount() const { return static_cast<std::uint32_t>(globalParams_.size()); }
    CShaderParam* GetGlobalParam(std::uint32_t index) const;
    // The pass types whose technique uses the global parameter, one bit each.
    std::uint32_t GetGlobalParamMask(std::uint32_t index) const;

    gfx::IEffect* GetD3DEffect() const { return effect_; }
    bool IsCompiled() const { return compiled_; }
    ClientFileRecord* GetFileRecord() const { return fileRecord_; }
    void SetFileRecord(ClientFileRecord* record) { fileRecord_ = record; }

private:
    struct GlobalParam {
        CShaderParam* param = nullptr;
        std::uint32_t mask = 0;
        gfx::EffectHandle handle = nullptr;
        // The parameter version this effect object holds; 0 is none.
        std::uint64_t written = 0;
    };
    struct MaterialParam {
        std::string name;
        gfx::EffectHandle handle = nullptr;
        std::uint16_t type = 0;
        std::int16_t slot[kPassTypeCount][kDetailLevelCount];
    };

    bool ReadAndCreate(gfx::IDevice* device, gfx::IInclude* include);
    bool CreateFromMemory(gfx::IDevice* device, const void* data, std::uint32_t size, gfx::IInclude* include);
    bool BuildFromMemory(gfx::IDevice* device, const void* data, std::uint32_t size, gfx::IInclude* include);
    void FreeTables();
    void ReleaseEffect();

    // effect_render_table.cpp
    void ResolveRenderTable();
    CEffect* ReferencedEffect(gfx::EffectHandle stringHandle);
    // effect_param_tables.cpp
    void BuildParamTables();
    bool UsesParameter(std::uint32_t passType, const char* name) const;
    bool FillHandles();

    CEffect* renderTable_[kPassTypeCount][kDetailLevelCount] = {};
    gfx::EffectHandle techniques_[kPassTypeCount][kDetailLevelCount] = {};
    gfx::IEffect* effect_ = nullptr;
    std::vector<GlobalParam> globalParams_;
    std::vector<MaterialParam> materialParams_;
    std::string fileName_;
    // The folder of the file, ending in '\': what referenced names start from.
    std::string includeDir_;
    ClientFileRecord* fileRecord_ = nullptr;
    bool compiled_ = false;
    bool library_ = false;
};

// The effect between its Begin and End, or null.
CEffect* r_GetActiveEffect();
