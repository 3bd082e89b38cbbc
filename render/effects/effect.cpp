/*
 * Loads effects, tracks which one is active and feeds global and material parameters into them. A
 * load goes through BuildFromMemory, which drops the old state, creates the effect object, then
 * builds the tables and handles. At most one effect is active at a time, held in a file-wide
 * pointer that Begin sets and End clears. Drawing runs Begin, then BeginPass, CommitChanges and
 * EndPass for each pass, then End. Begin brings global parameters up to date by comparing version
 * numbers.
 */
#include "render/effects/effect.h"

#include <cstring>

#include "core/errors/error_report.h"
#include "render/effects/effect_include.h"
#include "render/effects/shader_mgr.h"
#include "render/effects/shader_param.h"

namespace {

CEffect* g_activeEffect = nullptr;

// The folder of the file with its separator as '\'; "\" for a bare name.
std::string IncludeDirOf(const std::string& fileName) {
    // Either separator is accepted: "fx/water.fx" gives "fx\", since the found separator is cut
    // off and a backslash added.
    const std::size_t cut = fileName.find_last_of("\\/");
    return cut == std::string::npos ? std::string("\\") : fileName.substr(0, cut) + "\\";
}

}  // namespace

CEffect* r_GetActiveEffect() { return g_activeEffect; }

CEffect::~CEffect() {
    FreeTables();
    ReleaseEffect();
}

void CEffect::FreeTables() {
    // Tables of the active effect are in use: it ends first.
    if (g_activeEffect == this) End();
    // End walks this table to reset each parameter's effect index, so clearing it first would
    // leave parameters pointing at records that are gone.
    globalParams_.clear();
    materialParams_.clear();
    std::memset(renderTable_, 0, sizeof(renderTable_));
    std::memset(techniques_, 0, sizeof(techniques_));
}

void CEffect::ReleaseEffect() {
    // Ending needs the effect object, so it comes before the object is released.
    if (g_activeEffect == this) End();
    if (effect_) effect_->Release();
    effect_ = nullptr;
}

bool CEffect::LoadFromFile(gfx::IDevice* device, const char* fileName, bool compiled) {
    // The name is stored even if the read fails. Recreate reads the file again by it, and the
    // include folder is derived from it.
    fileName_ = fileName ? fileName : "";
    includeDir_ = IncludeDirOf(fileName_);
    compiled_ = compiled;
    library_ = false;
    std::vector<std::uint8_t> bytes;
    if (!r_ReadEffectFile(fileName_.c_str(), bytes)) {
        FreeTables();
        ReleaseEffect();
        return false;
    }
    CEffectInclude include;
    return BuildFromMemory(device, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &include);
}

bool CEffect::LoadFromLibrary(gfx::IDevice* device, const char* name, const void* data, std::uint32_t size) {
    fileName_ = name ? name : "";
    includeDir_ = IncludeDirOf(fileName_);
    compiled_ = true;
    library_ = true;
    return BuildFromMemory(device, data, size, nullptr);
}

bool CEffect::CreateFromMemory(gfx::IDevice* device, const void* data, std::uint32_t size, gfx::IInclude* include) {
    gfx::IBuffer* errors = nullptr;
    const gfx::Result result = gfx::CreateEffect(device, data, size, include, gfx::FX_NOT_CLONEABLE,
                                                 CShaderMgr::Instance().GetPool(), &effect_, &errors);
    // A success code without an object counts as failure too. The error buffer may be absent or
    // empty, hence the fallback text, and it is released on both paths because it can also be
    // filled on success.
    if (gfx::Failed(result) || !effect_) {
        const char* const text = errors ? static_cast<const char*>(errors->GetBufferPointer()) : nullptr;
        sys_DebugPrint("Shader %s compilation error:\n%s\n", fileName_.c_str(),
                       text && *text ? text : "<Unknown Error>");
        if (errors) errors->Release();
        if (effect_) effect_->Release();
        effect_ = nullptr;
        return false;
    }
    if (errors) errors->Release();
    return true;
}

// The old tables and object go first, so a failed build leaves the effect empty rather than with
// its earlier content. If the handles cannot be filled, the new state is dropped as well.
bool CEffect::BuildFromMemory(gfx::IDevice* device, const void* data, std::uint32_t size, gfx::IInclude* include) {
    FreeTables();
    ReleaseEffect();
    if (!device || !data || !CreateFromMemory(device, data, size, include)) return false;
    ResolveRenderTable();
    BuildParamTables();
    if (!FillHandles()) {
        FreeTables();
        ReleaseEffect();
        return false;
    }
    return true;
}

// Replaces only the effect object and its handles. The parameter tables stay, so indices and slots
// obtained earlier remain usable. On failure the tables are kept without an object, and
// HasTechnique then answers false.
bool CEffect::Recreate(gfx::IDevice* device) {
    ReleaseEffect();
    std::vector<std::uint8_t> bytes;
    CEffectInclude include;
    const bool made = device && r_ReadEffectFile(fileName_.c_str(), bytes) &&
                      CreateFromMemory(device, bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                                       library_ ? nullptr : &include) &&
                      FillHandles();
    // A new effect object holds none of the values the old one received.
    for (GlobalParam& record : globalParams_) record.written = 0;
    if (!made) ReleaseEffect();
    return made;
}

// Selects the technique, starts the effect and writes the global parameters this pass type uses.
// It fails while any effect is active, this one included, so calls cannot nest. Nothing is marked
// active until the effect has really started.
bool CEffect::Begin(std::uint32_t passType, std::uint32_t level, std::uint32_t* passes) {
    if (g_activeEffect || !HasTechnique(passType, level)) return false;
    std::uint32_t count = 0;
    if (gfx::Failed(effect_->SetTechnique(techniques_[passType][level])) || gfx::Failed(effect_->Begin(&count, 0))) {
        return false;
    }
    g_activeEffect = this;
    // Masks hold one bit per pass type: type 3 tests bit 8, so a mask of 10 (8 + 2) matches and a
    // mask of 5 does not.
    const std::uint32_t bit = 1u << passType;
    for (std::size_t i = 0; i < globalParams_.size(); ++i) {
        if (!(globalParams_[i].mask & bit)) continue;
        CShaderParam* const param = globalParams_[i].param;
        // Tells the parameter which record it has in the active effect; End sets it back to -1.
        param->SetEffectIndex(static_cast<std::int16_t>(i));
        // The dirty mark alone is not enough: a value written into the
        // previous effect is still missing here unless the pool shares it.
        if (globalParams_[i].written != param->GetVersion()) WriteGlobalParam(static_cast<std::uint32_t>(i));
        param->ClearDirty();
    }
    if (passes) *passes = count;
    return true;
}

// Unlike CommitChanges and EndPass, this also demands that the effect is the active one.
bool CEffect::BeginPass(std::uint32_t pass) {
    return g_activeEffect == this && gfx::Succeeded(effect_->BeginPass(pass));
}

bool CEffect::CommitChanges() { return effect_ && gfx::Succeeded(effect_->CommitChanges()); }

bool CEffect::EndPass() { return effect_ && gfx::Succeeded(effect_->EndPass()); }

// Does nothing but return false when another effect, or none, is active, so a stray End cannot
// close someone else's.
bool CEffect::End() {
    if (g_activeEffect != this) return false;
    if (effect_) effect_->End();
    // Resets every record, including those Begin skipped for their mask, so no parameter keeps an
    // index into this effect.
    for (const GlobalParam& record : globalParams_) record.param->SetEffectIndex(-1);
    g_activeEffect = nullptr;
    return true;
}

// Null for a pass type or level out of range, or where the table has no effect for the pair. The
// entry can be a different effect from this one.
CEffect* CEffect::GetLODEffect(std::uint32_t passType, std::uint32_t level) const {
    return passType < kPassTypeCount && level < kDetailLevelCount ? renderTable_[passType][level] : nullptr;
}

bool CEffect::HasTechnique(std::uint32_t passType, std::uint32_t level) const {
    return effect_ && passType < kPassTypeCount && level < kDetailLevelCount && techniques_[passType][level];
}

std::int32_t CEffect::FindMaterialParam(const char* name, std::uint16_t type) const {
    if (!name) return -1;
    for (std::size_t i = 0; i < materialParams_.size(); ++i) {
        // Name and type must both match, so the same name with another type is not found.
        if (materialParams_[i].type == type && materialParams_[i].name == name) return static_cast<std::int32_t>(i);
    }
    return -1;
}

// An out-of-range argument gives -1 instead of reading past the slot table.
std::int16_t CEffect::GetParamSlot(std::uint32_t index, std::uint32_t passType, std::uint32_t level) const {
    if (index >= materialParams_.size() || passType >= kPassTypeCount || level >= kDetailLevelCount) return -1;
    return materialParams_[index].slot[passType][level];
}

// The size is passed on unchecked against the parameter, so data must hold at least size bytes.
bool CEffect::SetMaterialParamValue(std::uint32_t index, const void* data, std::uint32_t size) {
    if (!effect_ || index >= materialParams_.size() || !materialParams_[index].handle) return false;
    return gfx::Succeeded(effect_->SetValue(materialParams_[index].handle, data, size));
}

bool CEffect::SetGlobalParamValue(std::uint32_t index, const void* data, std::uint32_t size) {
    if (!effect_ || index >= globalParams_.size() || !globalParams_[index].handle) return false;
    return gfx::Succeeded(effect_->SetValue(globalParams_[index].handle, data, size));
}

bool CEffect::WriteGlobalParam(std::uint32_t index) {
    if (index >= globalParams_.size()) return false;
    GlobalParam& record = globalParams_[index];
    if (!SetGlobalParamValue(index, record.param->GetData(), record.param->GetSize())) return false;
    // Recorded only after a successful write. A failed one keeps the old version, so the next
    // Begin for a matching pass type tries again.
    record.written = record.param->GetVersion();
    return true;
}

const char* CEffect::GetMaterialParamName(std::uint32_t index) const {
    // The pointer belongs to the table's string and is valid only until the tables are freed or
    // rebuilt.
    return index < materialParams_.size() ? materialParams_[index].name.c_str() : nullptr;
}

CShaderParam* CEffect::GetGlobalParam(std::uint32_t index) const {
    return index < globalParams_.size() ? globalParams_[index].param : nullptr;
}

std::uint32_t CEffect::GetGlobalParamMask(std::uint32_t index) const {
    // An index out of range gives an empty mask, which matches no pass type.
    return index < globalParams_.size() ? globalParams_[index].mask : 0;
}
