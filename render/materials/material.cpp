/*
 * Runs a material's life after loading: its parameter records are bound to an effect, written to
 * the device's effect slots while drawing, read or changed by name, reset and cloned. BindEffect
 * stores in each record an index into the current effect's material table, and the two Apply
 * methods translate that index into a slot for one pass type and level. Lookups by name go through
 * FindParam, and the typed accessors add the value size. The cached instance parameter count must
 * follow every texture change, because ApplyInstanceParams skips its whole loop when it is zero.
 */
#include "render/materials/material.h"

#include <cstring>

#include "core/base/strings.h"
#include "core/memory/mem.h"
#include "files/file_tables/client_file_mgr.h"
#include "render/effects/effect.h"
#include "render/materials/material_mgr.h"
#include "render/targets/render_target.h"

void CMaterial::Clear() {
    // The records were built in place, so their destructors are called by hand. This must come
    // before mem_Free, since both the pointer array and the records lie in the block.
    for (std::uint32_t i = 0; i < paramCount_; ++i) Params()[i]->~CMaterialParam();
    if (block_) mem_Free(block_);
    block_ = nullptr;
    blockSize_ = 0;
    // Zero counts and a null block make a second Clear harmless; the destructor runs one after the
    // manager's Delete has already cleared the material.
    paramCount_ = 0;
    instanceParamCount_ = 0;
    currentEffect_ = nullptr;
    ownEffect_ = nullptr;
}

void CMaterial::Release() {
    if (useCount_ > 0) --useCount_;
}

// Looks each record up in the current effect by name and type. Without an effect every slot
// becomes -1 and the Apply methods pass the record over.
void CMaterial::ResolveSlots() {
    for (std::uint32_t i = 0; i < paramCount_; ++i) {
        CMaterialParam* const param = Params()[i];
        const std::int32_t slot =
            currentEffect_ ? currentEffect_->FindMaterialParam(param->GetName(), static_cast<std::uint16_t>(param->GetType()))
                           : -1;
        param->SetSlot(static_cast<std::int16_t>(slot));
    }
}

void CMaterial::CountInstanceParams() {
    std::uint32_t count = 0;
    for (std::uint32_t i = 0; i < paramCount_; ++i) count += Params()[i]->IsInstanceParam() ? 1 : 0;
    instanceParamCount_ = static_cast<std::uint8_t>(count);
}

// Binding the effect that is already current returns early and leaves the slots as they are, so
// anything that sets currentEffect_ directly must also see that the slots match it.
void CMaterial::BindEffect(CEffect* effect) {
    if (!effect) effect = ownEffect_;
    if (effect == currentEffect_) return;
    currentEffect_ = effect;
    ResolveSlots();
}

bool CMaterial::ApplyParams(const CRenderContext* context, CEffect& target, std::uint32_t passType, std::uint32_t level) {
    if (!currentEffect_) return false;
    for (std::uint32_t i = 0; i < paramCount_; ++i) {
        CMaterialParam* const param = Params()[i];
        if (param->GetSlot() < 0) continue;
        // Two lookups are needed: the record's slot is an index into the effect's material table,
        // and GetParamSlot turns it into the slot for this pass type and level. A negative result
        // skips the parameter for this pass only.
        const std::int16_t slot = currentEffect_->GetParamSlot(static_cast<std::uint32_t>(param->GetSlot()), passType, level);
        if (slot >= 0) param->Apply(context, target, slot);
    }
    return true;
}

bool CMaterial::ApplyInstanceParams(const CQVObject* object, const CRenderContext* context, CEffect& target,
                                    std::uint32_t passType, std::uint32_t level) {
    // This test precedes the effect check, so a material without instance parameters reports
    // success even with no effect bound.
    if (instanceParamCount_ == 0) return true;
    if (!currentEffect_) return false;
    for (std::uint32_t i = 0; i < paramCount_; ++i) {
        CMaterialParam* const param = Params()[i];
        if (param->GetSlot() < 0) continue;
        const std::int16_t slot = currentEffect_->GetParamSlot(static_cast<std::uint32_t>(param->GetSlot()), passType, level);
        if (slot >= 0) param->ApplyInstance(object, context, target, slot);
    }
    return true;
}

// Counting comes after the resets because a texture record is an instance parameter only while its
// reference is an animation, and Reset can change that.
void CMaterial::ResolveParams() {
    for (std::uint32_t i = 0; i < paramCount_; ++i) Params()[i]->Reset();
    CountInstanceParams();
}

CMaterialParam* CMaterial::FindParam(const char* name, std::uint32_t type) const {
    if (!name) return nullptr;
    for (std::uint32_t i = 0; i < paramCount_; ++i) {
        CMaterialParam* const param = Params()[i];
        // The type is part of the key: records may share a name and differ in type, and only the
        // first exact match is returned.
        if (param->GetType() == type && std::strcmp(param->GetName(), name) == 0) return param;
    }
    return nullptr;
}

bool CMaterial::ResetParam(const char* name) {
    if (!name) return false;
    bool found = false;
    for (std::uint32_t i = 0; i < paramCount_; ++i) {
        CMaterialParam* const param = Params()[i];
        if (std::strcmp(param->GetName(), name) != 0) continue;
        param->Reset();
        found = true;
    }
    CountInstanceParams();
    return found;
}

// Gives the offset just past the pointer array and the records. In a file material the definitions
// and defaults follow from there, so its block is larger than this.
std::uint32_t CMaterial::RecordsEnd() const {
    std::uint32_t end = paramCount_ * static_cast<std::uint32_t>(sizeof(CMaterialParam*));
    for (std::uint32_t i = 0; i < paramCount_; ++i) end += Params()[i]->RecordSize();
    return end;
}

// A file material's names and values are copied with the block, so its
// records point into the copy; a library material's stay in the library.
CMaterial* CMaterial::Clone() const {
    QVOwned<CMaterial> copy = qv_MakeOwned<CMaterial>();
    // A block size of 0 is valid: no block is allocated, and the loop below has nothing to copy.
    if (!copy || (blockSize_ && !copy->AllocateBlock(blockSize_))) return nullptr;
    if (blockSize_) std::memcpy(copy->block_, block_, blockSize_);
    const bool fileMaterial = blockSize_ > RecordsEnd();
    // The shift is the distance between the two blocks. With the source at 0x1000 and the copy at
    // 0x5000 it is 0x4000, so a name at 0x1100 is found at 0x5100 in the copy.
    const std::ptrdiff_t shift = fileMaterial ? copy->block_ - block_ : 0;
    for (std::uint32_t i = 0; i < paramCount_; ++i) {
        const CMaterialParam* const param = Params()[i];
        const std::ptrdiff_t offset = reinterpret_cast<const std::uint8_t*>(param) - block_;
        // The memcpy brought over the source's record pointers, which still lead into the old
        // block. Each one is replaced by a record built at the same offset in the new block.
        copy->Params()[i] = param->CopyTo(copy->block_ + offset, shift);
        // The count grows only after a record exists, so Clear on a partly built copy would
        // destroy no raw bytes.
        copy->paramCount_ = static_cast<std::uint8_t>(i + 1);
    }
    copy->ownEffect_ = ownEffect_;
    // CopyTo carried the slots over, and they fit because the copy has the same current effect; no
    // new lookup is made.
    copy->currentEffect_ = currentEffect_;
    // The copy takes the defaults here, not the values set on the source at run time.
    copy->ResolveParams();
    return CMaterialMgr::Instance().Adopt(std::move(copy));
}

// A material without a file record, such as a fresh clone, gives an empty string.
void CMaterial::GetFileName(char* buffer, std::uint32_t size) const {
    SafeStrcpy(buffer, fileRecord_ && fileRecord_->name ? fileRecord_->name : "", size);
}

// --- access by name ---------------------------------------------------------------

CMaterialValueParam* CMaterial::FindValue(const char* name, std::uint32_t type) const {
    // The cast relies on types 2 to 6 being value records. MATRIX is 7, so IsKnown turns it away
    // here and the matrix accessors fail without a search.
    if (!matparam::IsKnown(type) || type == matparam::TEXTURE) return nullptr;
    return static_cast<CMaterialValueParam*>(FindParam(name, type));
}

CMaterialTextureParam* CMaterial::FindTexture(const char* name) const {
    return static_cast<CMaterialTextureParam*>(FindParam(name, matparam::TEXTURE));
}

namespace {

// The size is not compared with the record's own, so callers must pass the one matparam::ValueSize
// gives for the type they looked up: 4, 12 or 16.
bool Store(CMaterialValueParam* param, const void* value, std::uint32_t size) {
    if (!param || !value) return false;
    std::memcpy(param->Value(), value, size);
    return true;
}

// On failure the caller's value is left untouched.
bool Load(const CMaterialValueParam* param, void* value, std::uint32_t size) {
    if (!param || !value) return false;
    std::memcpy(value, param->Value(), size);
    return true;
}

}  // namespace

bool CMaterial::SetIntParam(const char* name, std::int32_t value) { return Store(FindValue(name, matparam::INT), &value, 4); }
bool CMaterial::GetIntParam(const char* name, std::int32_t* value) const { return Load(FindValue(name, matparam::INT), value, 4); }
bool CMaterial::SetFloatParam(const char* name, float value) { return Store(FindValue(name, matparam::FLOAT), &value, 4); }
bool CMaterial::GetFloatParam(const char* name, float* value) const {
    return Load(FindValue(name, matparam::FLOAT), value, 4);
}

bool CMaterial::SetBoolParam(const char* name, std::uint32_t value) {
    // The value fills four bytes in the record, so it is widened after masking: 0x100 is stored as
    // 0, and 0x1FF as 0xFF, which reads back as 1.
    const std::uint32_t stored = value & 0xFF;
    return Store(FindValue(name, matparam::BOOL), &stored, 4);
}

bool CMaterial::GetBoolParam(const char* name, std::uint8_t* value) const {
    // The caller's buffer is a single byte while the record holds four, so the load goes through a
    // local.
    std::uint32_t stored = 0;
    if (!value || !Load(FindValue(name, matparam::BOOL), &stored, 4)) return false;
    *value = stored != 0 ? 1 : 0;
    return true;
}

bool CMaterial::SetVector3Param(const char* name, const float* value) {
    return Store(FindValue(name, matparam::FLOAT3), value, 12);
}
bool CMaterial::GetVector3Param(const char* name, float* value) const {
    return Load(FindValue(name, matparam::FLOAT3), value, 12);
}
bool CMaterial::SetVector4Param(const char* name, const float* value) {
    return Store(FindValue(name, matparam::FLOAT4), value, 16);
}
bool CMaterial::GetVector4Param(const char* name, float* value) const {
    return Load(FindValue(name, matparam::FLOAT4), value, 16);
}
bool CMaterial::SetMatrixParam(const char* name, const float* value) {
    return Store(FindValue(name, matparam::MATRIX), value, 64);
}
bool CMaterial::GetMatrixParam(const char* name, float* value) const {
    return Load(FindValue(name, matparam::MATRIX), value, 64);
}

bool CMaterial::SetTextureFileParam(const char* name, const char* fileName) {
    CMaterialTextureParam* const param = FindTexture(name);
    if (!param) return false;
    param->Texture().Load(fileName);
    // The new texture may be an animation, or may replace one, so the count is taken again. True
    // only says that the parameter was found.
    CountInstanceParams();
    return true;
}

bool CMaterial::SetRenderTargetParam(const char* name, CRenderTarget* target) {
    CMaterialTextureParam* const param = FindTexture(name);
    if (!param) return false;
    param->Texture().SetRenderTarget(target);
    CountInstanceParams();
    return true;
}

bool CMaterial::GetRenderTargetParam(const char* name, CRenderTarget** target) const {
    const CMaterialTextureParam* const param = FindTexture(name);
    if (!param || !target) return false;
    // The caller must start with null or a target it holds a reference to. When the parameter is
    // missing, *target is neither released nor changed.
    if (*target) (*target)->Release();
    *target = param->Texture().GetRenderTarget();
    if (*target) (*target)->AddRef();
    return true;
}
