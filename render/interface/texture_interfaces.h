// The game's texture manager ("IQVTextureMgr.Default") and video textures
// ("IQVVideoTexture.Default"), registered at start. The texture manager
// is also what glyph text makes its textures with.
#pragma once

#include "qv_texture_mgr.h"
#include "qv_video_texture.h"

IQVTextureMgr& r_GetTextureMgrInterface();
IQVVideoTexture& r_GetVideoTextureInterface();
