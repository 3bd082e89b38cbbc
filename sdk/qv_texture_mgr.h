// Textures outside materials, "IQVTextureMgr.Default" (version 0): texture
// files loaded as resources, and in-memory images turned into textures held
// by reference-counted handles (the texture source of the draw-prim and of
// glyph text). Shared by the engine and the game modules; the declaration
// order is the slot order.
#pragma once

#include <cstdint>

#include "qv_registry.h"
#include "qv_result.h"

inline constexpr const char* kQVTextureMgrName = "IQVTextureMgr.Default";
inline constexpr std::uint32_t kQVTextureMgrVersion = 0;

class CResource;       // a resource of the resource manager
class CTextureHandle;  // a texture made from an image, reference-counted
class CTextureImage;   // an image in system memory

class IQVTextureMgr : public IQVInterface {
public:
    // 0: GetClassName, "CQVTextureMgr".
    // The texture resource of the file, loaded now, with one reference for
    // the caller; 1 and null when there is no such resource.
    virtual QVResult LoadTextureFile(CResource** resource, const char* fileName) = 0;  // 1
    // Both 0 first; 1 while the resource has no loaded texture.
    virtual QVResult GetTextureSize(CResource* resource, std::uint32_t* width, std::uint32_t* height) = 0;  // 2
    // Drops the load and the caller's reference.
    virtual QVResult ReleaseTextureFile(CResource* resource) = 0;  // 3
    // One more load and one more reference.
    virtual QVResult AcquireTextureFile(CResource* resource) = 0;  // 4
    // A new handle with one reference; null and 67 when no handle is left,
    // null and 1 when the image cannot become a texture.
    virtual QVResult CreateTextureFromImage(CTextureHandle** handle, CTextureImage* image) = 0;  // 5
    virtual QVResult ReleaseTexture(CTextureHandle* handle) = 0;                                  // 6
    virtual QVResult AddRefTexture(CTextureHandle* handle) = 0;                                   // 7

protected:
    ~IQVTextureMgr() = default;
};
