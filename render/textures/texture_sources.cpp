/*
 * Answers each texture-animation request with null or nothing, so loading an animation leaves its
 * reference empty.
 */
#include "render/textures/texture_sources.h"

CTextureAnim* r_OpenTextureAnim(const char*) { return nullptr; }
void r_ReleaseTextureAnim(CTextureAnim*) {}
CResource* r_GetTextureAnimFrame(CTextureAnim*, std::uint32_t) { return nullptr; }
const char* r_GetTextureAnimName(const CTextureAnim*) { return nullptr; }
