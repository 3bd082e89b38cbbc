// Which effect renders each pass type at each detail level: the parents'
// entries, then each known technique of this file, replaced by its fall-back
// when the device cannot run it and by the effects its level annotations name.
#include <cstdio>
#include <cstring>

#include "core/errors/error_report.h"
#include "core/os/os_path.h"
#include "render/console/render_console_vars.h"
#include "render/effects/effect.h"
#include "render/effects/shader_mgr.h"

namespace {

constexpr const char* kLevelAnnotations[kDetailLevelCount] = {"High", "Medium", "Low"};
// The longest referenced path, as the engine's path buffers hold it.
constexpr std::size_t kMaxReferencePath = 260;

}  // namespace

void CEffect::ResolveRenderTable() {
    const bool useParents = g_CV_UseParentMaterials.value != 0;
    for (std::uint32_t n = 0;; ++n) {
        char name[32];
        std::snprintf(name, sizeof(name), "ParentMaterial%u", n);
        const gfx::EffectHandle handle = effect_->GetParameterByName(nullptr, name);
        if (!handle) break;
        const CEffect* const parent = ReferencedEffect(handle);
        if (!parent) continue;
        for (std::uint32_t type = 0; type < kPassTypeCount; ++type) {
            for (std::uint32_t level = 0; level < kDetailLevelCount; ++level) {
                if (!renderTable_[type][level] || useParents) renderTable_[type][level] = parent->renderTable_[type][level];
            }
        }
    }
    for (std::uint32_t index = 0;; ++index) {
        const gfx::EffectHandle technique = effect_->GetTechnique(index);
        if (!technique) break;
        gfx::TechniqueDesc desc;
        if (gfx::Failed(effect_->GetTechniqueDesc(technique, &desc))) continue;
        const std::uint32_t type = r_GetTechniqueId(desc.name);
        if (type == kUnknownTechnique) continue;
        CEffect* const fallback = gfx::Succeeded(effect_->ValidateTechnique(technique))
                                      ? this
                                      : ReferencedEffect(effect_->GetAnnotationByName(technique, "Fallback"));
        for (std::uint32_t level = 0; level < kDetailLevelCount; ++level) {
            CEffect* const levelEffect =
                ReferencedEffect(effect_->GetAnnotationByName(technique, kLevelAnnotations[level]));
            if (useParents && renderTable_[type][level]) continue;
            if (levelEffect) {
                renderTable_[type][level] = levelEffect;
            } else if (fallback) {
                renderTable_[type][level] = fallback;
            }
        }
    }
}

// The effect a string parameter or annotation names, from this file's folder.
CEffect* CEffect::ReferencedEffect(gfx::EffectHandle stringHandle) {
    const char* text = nullptr;
    if (!effect_ || !stringHandle || gfx::Failed(effect_->GetString(stringHandle, &text)) || !text) return nullptr;
    const std::string joined = includeDir_ + text;
    // A longer name would be cut into the name of some other file.
    if (joined.size() > kMaxReferencePath) {
        sys_DebugPrint("Error: Failed to load create reference between material %s and material %s\n", fileName_.c_str(),
                       joined.c_str());
        return nullptr;
    }
    char path[kMaxReferencePath + 1];
    std::memcpy(path, joined.c_str(), joined.size() + 1);
    os_NormalizePath(path);
    CEffect* const found = CShaderMgr::Instance().LoadEffect(path);
    if (!found) {
        sys_DebugPrint("Error: Failed to load create reference between material %s and material %s\n", fileName_.c_str(),
                       path);
        return nullptr;
    }
    if (!found->GetD3DEffect()) {
        gfx::IDevice* device = nullptr;
        const bool made = gfx::Succeeded(effect_->GetDevice(&device)) && found->Recreate(device);
        if (device) device->Release();
        if (!made) {
            sys_DebugPrint("Error: Failed to bind material and create reference between material %s and material %s\n",
                           fileName_.c_str(), path);
            return nullptr;
        }
    }
    return found;
}
