// The resource type "dds": texture files ("TEXR" version 1, three mip-skip
// bytes by texture detail and a spare byte, then a whole DDS file). Load
// reads the file into a pooled record, on the loader thread too; Finalize,
// on the main thread, makes the device texture with the skip the
// "LODTextures" setting picks.
#pragma once

#include <atomic>
#include <cstdint>

#include "qv_resource.h"
#include "render/image/texture_image.h"
#include "render/textures/render_texture.h"

class CResource;

inline constexpr std::uint32_t kTexrMagic = 0x52584554u;  // "TEXR"
inline constexpr std::uint32_t kTexrVersion = 1;
inline constexpr std::uint32_t kTexrHeaderSize = 12;
inline constexpr const char* kTextureExtension = "dds";

struct TextureFileRecord {
    // Skips for "LODTextures" 2, 1 and any other value, then the spare byte.
    std::uint8_t skips[3] = {};
    std::uint8_t spare = 0;
    CTextureImage image;
};

// The file as Load reads it, for the texture tool too: the magic and version
// (false for another kind of file), then the skip bytes and the DDS image
// (false for a cut file or an image the reader refuses).
bool r_ReadTexrHead(IInStream* stream);
bool r_ReadTexrBody(IInStream* stream, TextureFileRecord& record);

// The skip byte the setting picks.
std::uint8_t r_PickTextureSkip(const TextureFileRecord& record, std::int32_t lodTextures);

class CTextureResourceType final : public IResourceType {
public:
    void AddRef() override { ++refs_; }
    void Release() override;
    // Null, leaving nothing taken, for a wrong magic or version, an empty or
    // missing record pool, or a DDS image the reader refuses.
    void* Load(IInStream* stream, IResourceLoadContext* context) override;
    // The texture record, or null (then no texture could be made).
    void* Finalize(void* loaded, IResourceLoadContext* context, const char* name) override;
    void Discard(void* loaded, IResourceLoadContext* context) override;
    bool CanFreeNow(void*) override { return true; }
    void Free(void* data, IResourceLoadContext* context) override;
    // The texture's memory size and the record's 20 bytes.
    std::uint32_t GetMemory(void* data) override;

    // The file records taken and not given back.
    static std::uint32_t RecordsInUse();

private:
    std::atomic<std::uint32_t> refs_{1};
};

// Registers the type with the resource manager; true when the resource
// manager has a "dds" type.
bool r_RegisterTextureResourceType();
// The resource asset handler for "dds" in the extension registry.
bool r_RegisterTextureHandler();
void r_UnregisterTextureHandler();

// Finds or makes the resource of the name and puts it in *resource (the old
// one released, one reference kept); false, leaving *resource alone, only
// when no resource can be had.
bool r_GetTextureResource(const char* fileName, CResource** resource);
// The texture of the resource's loaded data, read within a data-use
// bracket; null without a resource or while it has no data.
gfx::IBaseTexture* r_GetResourceTexture(CResource* resource);
