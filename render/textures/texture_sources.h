// What texture references ask of the texture-animation manager: opening an
// animation by name, its frame for a time, and giving up a use.
#pragma once

#include <cstdint>

class CResource;
class CTextureAnim;

// The animation with one more use, or null.
CTextureAnim* r_OpenTextureAnim(const char* name);
void r_ReleaseTextureAnim(CTextureAnim* animation);
// The frame's texture resource for the time in milliseconds, or null.
CResource* r_GetTextureAnimFrame(CTextureAnim* animation, std::uint32_t milliseconds);
// The animation's name; null once its file record is gone.
const char* r_GetTextureAnimName(const CTextureAnim* animation);
