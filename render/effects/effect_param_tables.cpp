// The two parameter tables of an effect: global parameters (those the
// registry knows by type and name) with the pass types that use them, and
// material parameters with where each sits in the effects of the render table.
#include "render/effects/effect.h"
#include "render/effects/shader_param.h"

namespace {

// A parameter reaches materials when it says it is an instance parameter
// and does not say it stays out of use at run time.
bool IsMaterialParam(gfx::IEffect* effect, gfx::EffectHandle parameter) {
    bool instance = false;
    const gfx::EffectHandle marked = effect->GetAnnotationByName(parameter, "InstanceParam");
    if (!marked || gfx::Failed(effect->GetBool(marked, &instance)) || !instance) return false;
    const gfx::EffectHandle runtime = effect->GetAnnotationByName(parameter, "UseAtRuntime");
    bool used = true;
    // A failed read counts as no annotation, so only a readable false UseAtRuntime keeps an
    // instance parameter out.
    if (runtime && gfx::Failed(effect->GetBool(runtime, &used))) used = true;
    return used;
}

}  // namespace

// Looks both up by name in this effect's own object, because BuildParamTables asks this of other
// effects, where the caller's handles mean nothing. False when there is no effect object,
// technique or parameter.
bool CEffect::UsesParameter(std::uint32_t passType, const char* name) const {
    if (!effect_) return false;
    const gfx::EffectHandle technique = effect_->GetTechniqueByName(r_GetTechniqueName(passType));
    const gfx::EffectHandle parameter = effect_->GetParameterByName(nullptr, name);
    return technique && parameter && effect_->IsParameterUsed(parameter, technique);
}

// Walks the top-level parameters until GetParameter returns null. The render table must be
// resolved first, as the slots are worked out from it; handles stay null until FillHandles.
void CEffect::BuildParamTables() {
    for (std::uint32_t index = 0;; ++index) {
        const gfx::EffectHandle parameter = effect_->GetParameter(nullptr, index);
        if (!parameter) break;
        gfx::ParameterDesc desc;
        if (gfx::Failed(effect_->GetParameterDesc(parameter, &desc)) || (desc.flags & gfx::PARAMETER_LITERAL) ||
            !desc.name) {
            continue;
        }
        const ShaderParamType type = r_GetShaderParamType(desc);
        if (type == SPT_UNSUPPORTED) continue;
        // The registry is asked first, so a global never becomes a material parameter, whatever
        // its annotations. One that no pass type uses has mask 0 and is dropped; use by pass types
        // 0 and 2 gives binary 101, or 5.
        if (CShaderParam* const global = r_FindShaderParam(type, desc.name)) {
            std::uint32_t mask = 0;
            for (std::uint32_t pass = 0; pass < kPassTypeCount; ++pass) {
                const gfx::EffectHandle technique = effect_->GetTechniqueByName(r_GetTechniqueName(pass));
                if (technique && effect_->IsParameterUsed(parameter, technique)) mask |= 1u << pass;
            }
            if (mask) globalParams_.push_back(GlobalParam{global, mask, nullptr});
            continue;
        }
        if (!IsMaterialParam(effect_, parameter)) continue;
        MaterialParam record;
        record.name = desc.name;
        record.type = type;
        // The index this record will have once pushed; FindMaterialParam could not find it yet in
        // this effect's own table.
        const auto own = static_cast<std::int16_t>(materialParams_.size());
        for (std::uint32_t pass = 0; pass < kPassTypeCount; ++pass) {
            for (std::uint32_t level = 0; level < kDetailLevelCount; ++level) {
                const CEffect* const renderer = renderTable_[pass][level];
                std::int32_t slot = -1;
                if (renderer) slot = renderer == this ? own : renderer->FindMaterialParam(desc.name, type);
                // A null renderer has left -1, so it is not dereferenced here. A parameter that
                // the renderer has but its technique ignores gets -1 too.
                if (slot >= 0 && !renderer->UsesParameter(pass, desc.name)) slot = -1;
                record.slot[pass][level] = static_cast<std::int16_t>(slot);
            }
        }
        materialParams_.push_back(std::move(record));
    }
}

// Handles belong to the current effect object, so they are looked up apart from the tables, by the
// names those keep. Stops with false at the first parameter not found.
bool CEffect::FillHandles() {
    for (std::uint32_t pass = 0; pass < kPassTypeCount; ++pass) {
        gfx::EffectHandle technique = nullptr;
        bool looked = false;
        for (std::uint32_t level = 0; level < kDetailLevelCount; ++level) {
            // Only levels this effect renders itself get a technique; one lookup serves them all,
            // and a null result is not looked up again.
            if (renderTable_[pass][level] != this) {
                techniques_[pass][level] = nullptr;
                continue;
            }
            if (!looked) technique = effect_->GetTechniqueByName(r_GetTechniqueName(pass));
            looked = true;
            techniques_[pass][level] = technique;
        }
    }
    for (GlobalParam& record : globalParams_) {
        record.handle = effect_->GetParameterByName(nullptr, record.param->GetName());
        if (!record.handle) return false;
    }
    for (MaterialParam& record : materialParams_) {
        record.handle = effect_->GetParameterByName(nullptr, record.name.c_str());
        if (!record.handle) return false;
    }
    return true;
}
