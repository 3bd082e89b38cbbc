// Setting the texture parameters: a missing texture is bound as the black
// default, so effects never sample an unset texture unless asked to.
#pragma once

#include "platform/gfx/gfx_device.h"

class CResource;
class CTextureShaderParam;

// The texture, or the black default for null, then applied.
void r_SetTextureParam(gfx::IBaseTexture* texture, CTextureShaderParam& param);
// The resource's texture, or the black default without a resource or
// texture.
void r_SetTextureParamFromResource(CResource* resource, CTextureShaderParam& param);
// Binds nothing.
void r_ClearTextureParam(CTextureShaderParam& param);
