/*
 * Stores a texture in a parameter, with the black default standing in for null; the resource form
 * goes through the plain one to share that choice.
 */
#include "render/effects/texture_params.h"

#include "render/effects/global_shader_textures.h"
#include "render/effects/shader_param_values.h"
#include "render/textures/texture_resource_type.h"

void r_SetTextureParam(gfx::IBaseTexture* texture, CTextureShaderParam& param) {
    param.Set(texture ? texture : CGlobalShaderTextures::Instance().GetBlack());
}

void r_SetTextureParamFromResource(CResource* resource, CTextureShaderParam& param) {
    r_SetTextureParam(r_GetResourceTexture(resource), param);
}

// Calls Set directly, since r_SetTextureParam would replace the null.
void r_ClearTextureParam(CTextureShaderParam& param) { param.Set(nullptr); }
