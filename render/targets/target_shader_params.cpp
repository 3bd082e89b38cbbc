/*
 * Points the shared shader parameters at one target's frame and depth textures, and resets them
 * afterwards.
 */
#include "render/targets/target_shader_params.h"

#include "render/effects/global_shader_params.h"
#include "render/effects/texture_params.h"
#include "render/targets/render_target.h"

void CRenderTarget::BindShaderParams() const {
    sp::tLastFrameMap.Set(GetLastFrameTexture());
    // This texture and the depth texture belong to the shared set, so targets sharing a set bind
    // the same ones.
    sp::tCurFrameMap.Set(GetCurFrameTexture());
    // Only the screen's own last frame is the screen's.
    if (GetFlags() & target::SCREEN) sp::tScreenLastFrameMap.Set(GetLastFrameTexture());
    sp::tDepthMap.Set(GetDepthTexture());
}

void r_ClearFrameTextureParams() {
    r_ClearTextureParam(sp::tLastFrameMap);
    r_ClearTextureParam(sp::tCurFrameMap);
    r_ClearTextureParam(sp::tDepthMap);
}
