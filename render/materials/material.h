// A material: an effect and the named, typed values it gives that effect.
// Everything a material holds sits in one block: the array of record
// pointers, the records, and for a material read from a file the parameter
// definitions (u32 type, NUL-ended name) and default values. A library
// material's block holds only the pointers and records; its definitions and
// defaults stay in the library.
//
// Use counts never delete: the material manager frees the materials nobody
// uses. Main thread only.
#pragma once

#include <cstdint>

#include "core/memory/owned.h"
#include "qv_stream.h"
#include "render/materials/material_params.h"

class CEffect;
class CRenderContext;
class CRenderTarget;
class CQVObject;
class IEffectLoader;
struct ClientFileRecord;
struct MaterialLibRecord;

// The block's size is kept in 16 bits and the parameter count in 8.
inline constexpr std::uint32_t kMaxMaterialBlockBytes = 0xFFFF;
inline constexpr std::uint32_t kMaxMaterialParams = 0xFF;
// A material file's effect name keeps this many characters.
inline constexpr std::uint32_t kMaterialEffectNameChars = 260;

inline constexpr std::uint32_t kMaterialFileMagic = 0x494D5651;  // "QVMI"
inline constexpr std::uint32_t kMaterialFileVersion = 1;

class CMaterial {
public:
    CMaterial() = default;
    ~CMaterial() { Clear(); }
    CMaterial(const CMaterial&) = delete;
    CMaterial& operator=(const CMaterial&) = delete;

    // A "QVMI" file from where the stream stands. False, with nothing kept,
    // for a wrong magic or version, an effect that does not load, a type
    // outside 1 to 6, a cut file or a material too big for its block.
    bool Read(IInStream& stream, IEffectLoader& shaders);
    bool ReadFromLibrary(const MaterialLibRecord& record, IEffectLoader& shaders);
    // Destroys the records and the block; the use count and the file record
    // link stay.
    void Clear();

    void AddRef() { ++useCount_; }
    // Never below zero, and never deletes.
    void Release();
    std::uint32_t GetUseCount() const { return useCount_; }

    // Null is the own effect. A new effect resolves every record's slot again.
    void BindEffect(CEffect* effect);
    CEffect* GetEffect() const { return currentEffect_; }
    CEffect* GetOwnEffect() const { return ownEffect_; }
    bool ApplyParams(const CRenderContext* context, CEffect& target, std::uint32_t passType, std::uint32_t level);
    bool ApplyInstanceParams(const CQVObject* object, const CRenderContext* context, CEffect& target,
                             std::uint32_t passType, std::uint32_t level);
    // Every record back to its file value; the instance parameters counted again.
    void ResolveParams();
    CMaterialParam* FindParam(const char* name, std::uint32_t type) const;
    // Every record of the name, whatever its type; false when there is none.
    bool ResetParam(const char* name);
    // A copy with the file values, owned by the material manager; null when
    // memory runs out.
    CMaterial* Clone() const;
    void GetFileName(char* buffer, std::uint32_t size) const;

    // Access by name: false when no parameter has the name and type.
    bool SetIntParam(const char* name, std::int32_t value);
    bool GetIntParam(const char* name, std::int32_t* value) const;
    bool SetFloatParam(const char* name, float value);
    bool GetFloatParam(const char* name, float* value) const;
    // Only the low byte of the value is kept; reads give 1 for non-zero.
    bool SetBoolParam(const char* name, std::uint32_t value);
    bool GetBoolParam(const char* name, std::uint8_t* value) const;
    bool SetVector3Param(const char* name, const float* value);
    bool GetVector3Param(const char* name, float* value) const;
    bool SetVector4Param(const char* name, const float* value);
    bool GetVector4Param(const char* name, float* value) const;
    // No material holds a matrix: these always report the parameter missing.
    bool SetMatrixParam(const char* name, const float* value);
    bool GetMatrixParam(const char* name, float* value) const;
    bool SetTextureFileParam(const char* name, const char* fileName);
    bool SetRenderTargetParam(const char* name, CRenderTarget* target);
    // What *target held is released; the target found gains a reference.
    bool GetRenderTargetParam(const char* name, CRenderTarget** target) const;

    std::uint16_t GetBlockSize() const { return blockSize_; }
    std::uint8_t GetParamCount() const { return paramCount_; }
    std::uint8_t GetInstanceParamCount() const { return instanceParamCount_; }
    CMaterialParam* GetParam(std::uint32_t index) const { return index < paramCount_ ? Params()[index] : nullptr; }
    ClientFileRecord* GetFileRecord() const { return fileRecord_; }
    void SetFileRecord(ClientFileRecord* record) { fileRecord_ = record; }

    // The uses held for the world's asset lists (the asset handler's).
    std::uint32_t& AssetUses() { return assetUses_; }

private:
    CMaterialParam** Params() const { return reinterpret_cast<CMaterialParam**>(block_); }
    bool AllocateBlock(std::uint32_t size);
    void Finish(CEffect* effect);
    void ResolveSlots();
    void CountInstanceParams();
    std::uint32_t RecordsEnd() const;
    CMaterialValueParam* FindValue(const char* name, std::uint32_t type) const;
    CMaterialTextureParam* FindTexture(const char* name) const;

    CEffect* currentEffect_ = nullptr;
    CEffect* ownEffect_ = nullptr;
    std::uint8_t* block_ = nullptr;
    std::uint16_t blockSize_ = 0;
    std::uint8_t paramCount_ = 0;
    std::uint8_t instanceParamCount_ = 0;
    std::uint32_t useCount_ = 1;
    ClientFileRecord* fileRecord_ = nullptr;
    std::uint32_t assetUses_ = 0;
};
