#include "render/effects/effect.h"

#include <cstring>

#include "core/errors/error_report.h"
#include "render/effects/shader_mgr.h"

namespace {

// A parameter reaches materials when it says it is an instance parameter
// and does not say it stays out of use at run time.
bool IsMaterialParam(gfx::IEffect* effect, gfx::EffectHandle parameter) {
    bool instance = false;
    const gfx::EffectHandle marked = effect->GetAnnotationByName(parameter, "InstanceParam");
    if (!marked || gfx::Failed(effect->GetBool(marked, &instance)) || !instance) return false;
    const gfx::EffectHandle runtime = effect->GetAnnotationByName(parameter, "UseAtRuntime");
    bool used = true;
    if (runtime && gfx::Failed(effect->GetBool(runtime, &used))) used = true;
    return used;
}

}  // namespace

CEffect::~CEffect() {
    FreeTables();
    if (effect_) effect_->Release();
}

void CEffect::FreeTables() {
    materialParams_.clear();
    std::memset(renderTable_, 0, sizeof(renderTable_));
    std::memset(techniques_, 0, sizeof(techniques_));
}

bool CEffect::Build(gfx::IDevice* device, const void* data, std::uint32_t size, gfx::IEffectPool* pool,
                    const char* fileName) {
    FreeTables();
    if (effect_) effect_->Release();
    effect_ = nullptr;
    gfx::IBuffer* errors = nullptr;
    const gfx::Result result =
        gfx::CreateEffect(device, data, size, nullptr, gfx::FX_NOT_CLONEABLE, pool, &effect_, &errors);
    if (gfx::Failed(result) || !effect_) {
        const char* text = errors ? static_cast<const char*>(errors->GetBufferPointer()) : nullptr;
        sys_DebugPrint("Shader %s compilation error:\n%s\n", fileName ? fileName : "", text && *text ? text : "<Unknown Error>");
        if (errors) errors->Release();
        effect_ = nullptr;
        return false;
    }
    if (errors) errors->Release();
    fileName_ = fileName ? fileName : "";
    ResolveRenderTable();
    BuildMaterialTable();
    return true;
}

bool CEffect::Recreate(gfx::IDevice*) { return effect_ != nullptr; }

// Each technique whose name is a pass type renders that pass at every level.
void CEffect::ResolveRenderTable() {
    for (std::uint32_t index = 0;; ++index) {
        const gfx::EffectHandle technique = effect_->GetTechnique(index);
        if (!technique) break;
        gfx::TechniqueDesc desc;
        if (gfx::Failed(effect_->GetTechniqueDesc(technique, &desc))) continue;
        const std::uint32_t id = r_GetTechniqueId(desc.name);
        if (id == kUnknownTechnique) continue;
        for (std::uint32_t level = 0; level < kDetailLevelCount; ++level) {
            renderTable_[id][level] = this;
            techniques_[id][level] = technique;
        }
    }
}

void CEffect::BuildMaterialTable() {
    for (std::uint32_t index = 0;; ++index) {
        const gfx::EffectHandle parameter = effect_->GetParameter(nullptr, index);
        if (!parameter) break;
        gfx::ParameterDesc desc;
        if (gfx::Failed(effect_->GetParameterDesc(parameter, &desc)) || (desc.flags & gfx::PARAMETER_LITERAL)) continue;
        const ShaderParamType type = r_GetShaderParamType(desc);
        if (type == SPT_UNSUPPORTED || !desc.name || !IsMaterialParam(effect_, parameter)) continue;
        MaterialParam record;
        record.name = desc.name;
        record.handle = effect_->GetParameterByName(nullptr, desc.name);
        record.type = type;
        const auto own = static_cast<std::int16_t>(materialParams_.size());
        for (std::uint32_t pass = 0; pass < kPassTypeCount; ++pass) {
            for (std::uint32_t level = 0; level < kDetailLevelCount; ++level) {
                const bool used = techniques_[pass][level] && effect_->IsParameterUsed(parameter, techniques_[pass][level]);
                record.slot[pass][level] = used ? own : -1;
            }
        }
        materialParams_.push_back(std::move(record));
    }
}

CEffect* CEffect::GetLODEffect(std::uint32_t passType, std::uint32_t level) const {
    return passType < kPassTypeCount && level < kDetailLevelCount ? renderTable_[passType][level] : nullptr;
}

bool CEffect::HasTechnique(std::uint32_t passType, std::uint32_t level) const {
    return effect_ && passType < kPassTypeCount && level < kDetailLevelCount && techniques_[passType][level];
}

std::int32_t CEffect::FindMaterialParam(const char* name, std::uint16_t type) const {
    if (!name) return -1;
    for (std::size_t i = 0; i < materialParams_.size(); ++i) {
        if (materialParams_[i].type == type && materialParams_[i].name == name) return static_cast<std::int32_t>(i);
    }
    return -1;
}

std::int16_t CEffect::GetParamSlot(std::uint32_t index, std::uint32_t passType, std::uint32_t level) const {
    if (index >= materialParams_.size() || passType >= kPassTypeCount || level >= kDetailLevelCount) return -1;
    return materialParams_[index].slot[passType][level];
}

bool CEffect::SetMaterialParamValue(std::uint32_t index, const void* data, std::uint32_t size) {
    if (!effect_ || index >= materialParams_.size() || !materialParams_[index].handle) return false;
    return gfx::Succeeded(effect_->SetValue(materialParams_[index].handle, data, size));
}

const char* CEffect::GetMaterialParamName(std::uint32_t index) const {
    return index < materialParams_.size() ? materialParams_[index].name.c_str() : nullptr;
}
