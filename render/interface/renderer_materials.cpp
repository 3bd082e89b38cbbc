// Materials and their parameters by name and kind.
#include "core/base/strings.h"
#include "files/resources/resource_table.h"
#include "render/interface/renderer_interface.h"
#include "render/materials/material.h"
#include "render/materials/material_mgr.h"
#include "render/materials/material_params.h"
#include "render/targets/render_target.h"
#include "render/textures/render_target_texture.h"
#include "render/textures/texture_ref.h"
#include "render/textures/texture_sources.h"
#include "render/video/video_texture.h"

namespace {

// Folds a failed argument check and a refusal by the material into one code, so the caller cannot
// tell a null pointer from a parameter that was not accepted.
QVResult Found(bool found) { return found ? QV_OK : QV_INVALIDPARAMS; }

// Shared lookup for the calls that work on a texture reference directly. Null covers a null
// material, a null name and a name without a texture parameter. The result is the address of what
// the parameter's Texture() refers to, so the caller does not own it and should not keep it past
// the call.
CTextureRef* TextureOf(const CMaterial* material, const char* name) {
    if (!material || !name) return nullptr;
    CMaterialParam* const param = material->FindParam(name, matparam::TEXTURE);
    // The downcast relies on the kind passed to FindParam: only a texture parameter may come back
    // from that search.
    return param ? &static_cast<CMaterialTextureParam*>(param)->Texture() : nullptr;
}

}  // namespace

CMaterial* CQVRenderer::CreateMaterial(const char* fileName) {
    if (!fileName) return nullptr;
    CMaterial* material = nullptr;
    // The pointer counts only when LoadMaterial reports success; otherwise the caller gets null,
    // whatever was written to it.
    return CMaterialMgr::Instance().LoadMaterial(fileName, &material) ? material : nullptr;
}

// Null is accepted and still gives QV_OK, while ReleaseRenderTarget refuses it with
// QV_INVALIDPARAMS.
QVResult CQVRenderer::ReleaseMaterial(CMaterial* material) {
    if (material) material->Release();
    return QV_OK;
}

QVResult CQVRenderer::AddRefMaterial(CMaterial* material) {
    if (material) material->AddRef();
    return QV_OK;
}

CMaterial* CQVRenderer::CloneMaterial(CMaterial* material) { return material ? material->Clone() : nullptr; }

QVResult CQVRenderer::GetMaterialName(CMaterial* material, char* buffer, std::uint32_t length) {
    if (!buffer) return QV_INVALIDPARAMS;
    // Emptied before the material is checked, so a caller that ignores the error for a null
    // material reads an empty string and not old bytes. A length of 0 leaves the buffer untouched,
    // and with a valid material the call still succeeds.
    if (length > 0) buffer[0] = '\0';
    if (!material) return QV_INVALIDPARAMS;
    if (length > 0) material->GetFileName(buffer, length);
    return QV_OK;
}

// The && chain stops at the first null, so the material is called only with a usable pointer and
// name. The setters and getters below follow the same pattern, adding the value pointer where
// there is one.
QVResult CQVRenderer::SetMaterialFloat(CMaterial* material, const char* name, float value) {
    return Found(material && name && material->SetFloatParam(name, value));
}
QVResult CQVRenderer::SetMaterialBool(CMaterial* material, const char* name, std::uint32_t value) {
    // Only the low byte decides: 0x101 is passed on as 1, but 0x100 as 0.
    return Found(material && name && material->SetBoolParam(name, value & 0xFF));
}
QVResult CQVRenderer::SetMaterialVector(CMaterial* material, const char* name, const float* value) {
    return Found(material && name && value && material->SetVector3Param(name, value));
}
QVResult CQVRenderer::SetMaterialVector4(CMaterial* material, const char* name, const float* value) {
    return Found(material && name && value && material->SetVector4Param(name, value));
}
QVResult CQVRenderer::SetMaterialMatrix(CMaterial* material, const char* name, const float* value) {
    return Found(material && name && value && material->SetMatrixParam(name, value));
}
QVResult CQVRenderer::SetMaterialInt(CMaterial* material, const char* name, std::int32_t value) {
    return Found(material && name && material->SetIntParam(name, value));
}
// Nothing here clears the output before the lookup, so a caller should look at the result before
// it reads the value. This holds for the other plain value getters too.
QVResult CQVRenderer::GetMaterialFloat(CMaterial* material, const char* name, float* value) {
    return Found(material && name && value && material->GetFloatParam(name, value));
}
QVResult CQVRenderer::GetMaterialBool(CMaterial* material, const char* name, std::uint8_t* value) {
    return Found(material && name && value && material->GetBoolParam(name, value));
}
QVResult CQVRenderer::GetMaterialVector(CMaterial* material, const char* name, float* value) {
    return Found(material && name && value && material->GetVector3Param(name, value));
}
QVResult CQVRenderer::GetMaterialVector4(CMaterial* material, const char* name, float* value) {
    return Found(material && name && value && material->GetVector4Param(name, value));
}
QVResult CQVRenderer::GetMaterialMatrix(CMaterial* material, const char* name, float* value) {
    return Found(material && name && value && material->GetMatrixParam(name, value));
}
QVResult CQVRenderer::GetMaterialInt(CMaterial* material, const char* name, std::int32_t* value) {
    return Found(material && name && value && material->GetIntParam(name, value));
}

QVResult CQVRenderer::SetMaterialTexture(CMaterial* material, const char* name, CResource* texture) {
    CTextureRef* const ref = TextureOf(material, name);
    if (!ref) return QV_INVALIDPARAMS;
    // A null texture is passed on like any other; only a missing texture parameter is an error.
    ref->SetResource(texture);
    return QV_OK;
}

QVResult CQVRenderer::SetMaterialTextureFile(CMaterial* material, const char* name, const char* fileName) {
    if (!fileName) return QV_INVALIDPARAMS;
    return Found(material && name && material->SetTextureFileParam(name, fileName));
}

QVResult CQVRenderer::SetMaterialTextureRenderTarget(CMaterial* material, const char* name, CRenderTarget* target) {
    // The target is left out of the null check on purpose of the call's contract: null goes
    // through to the material, whose answer decides the result.
    return Found(material && name && material->SetRenderTargetParam(name, target));
}

QVResult CQVRenderer::SetMaterialTextureRenderTargetTexture(CMaterial* material, const char* name,
                                                            CRenderTargetTexture* handle) {
    CTextureRef* const ref = TextureOf(material, name);
    if (!ref) return QV_INVALIDPARAMS;
    // The count of the handle is not touched in this method; the handle, null included, goes
    // straight to the texture reference.
    ref->SetRenderTargetHandle(handle);
    return QV_OK;
}

QVResult CQVRenderer::SetMaterialTextureVideo(CMaterial* material, const char* name, CVideoTexture* video) {
    CTextureRef* const ref = TextureOf(material, name);
    if (!ref) return QV_INVALIDPARAMS;
    ref->SetVideo(video);
    return QV_OK;
}

QVResult CQVRenderer::GetMaterialTexture(CMaterial* material, const char* name, CResource** texture) {
    CTextureRef* const ref = TextureOf(material, name);
    if (!ref || !texture) return QV_INVALIDPARAMS;
    *texture = ref->GetResource();
    return QV_OK;
}

QVResult CQVRenderer::GetMaterialTextureAnimName(CMaterial* material, const char* name, char* buffer,
                                                 std::uint32_t length) {
    CTextureRef* const ref = TextureOf(material, name);
    if (!ref || !buffer) return QV_INVALIDPARAMS;
    // A texture reference without an animation name is reported as QV_INVALIDPARAMS, the same code
    // as for a missing parameter.
    const char* const animName = r_GetTextureAnimName(ref->GetTextureAnim());
    if (!animName) return QV_INVALIDPARAMS;
    // With a length of 0 nothing is written, not even a terminator, yet the call succeeds because
    // the name exists.
    if (length > 0) SafeStrcpy(buffer, animName, length);
    return QV_OK;
}

QVResult CQVRenderer::GetMaterialTextureRenderTarget(CMaterial* material, const char* name, CRenderTarget** target) {
    if (!target) return QV_INVALIDPARAMS;
    *target = nullptr;
    // The output was set to null first, so a null material or name leaves the caller with null and
    // not an old pointer.
    return Found(material && name && material->GetRenderTargetParam(name, target));
}

QVResult CQVRenderer::GetMaterialTextureRenderTargetTexture(CMaterial* material, const char* name,
                                                            CRenderTargetTexture** handle) {
    CTextureRef* const ref = TextureOf(material, name);
    if (!ref || !handle) return QV_INVALIDPARAMS;
    *handle = ref->GetRenderTargetHandle();
    // This reference belongs to the caller, who gives it back through ReleaseRenderTargetTexture.
    // Without it the handle could be destroyed while the caller still uses it.
    if (*handle) (*handle)->AddRef();
    return QV_OK;
}

QVResult CQVRenderer::GetMaterialTextureVideo(CMaterial* material, const char* name, CVideoTexture** video) {
    CTextureRef* const ref = TextureOf(material, name);
    if (!ref || !video) return QV_INVALIDPARAMS;
    *video = ref->GetVideo();
    // Counted for the caller as with the handle above; a parameter that holds no video gives null
    // and QV_OK.
    if (*video) (*video)->AddRef();
    return QV_OK;
}

QVResult CQVRenderer::ResetMaterialParam(CMaterial* material, const char* name) {
    return Found(material && name && material->ResetParam(name));
}
