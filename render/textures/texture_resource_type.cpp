/*
 * Turns a texture file into a device texture in two stages. Load parses the stream into a pooled
 * record, and Finalize uses up that record to make the texture that becomes the resource's data.
 * Discard drops a loaded record that will not be finalized, so each record must reach just one of
 * the two. Free later returns the texture to its own pool. The remaining functions register the
 * type and its asset handler, and look up resources and their textures.
 */
#include "render/textures/texture_resource_type.h"

#include <new>

#include "core/memory/mem.h"
#include "core/memory/object_pool.h"
#include "files/resources/resource_asset_handler.h"
#include "files/resources/resource_mgr.h"
#include "render/console/render_console_vars.h"
#include "render/image/dds.h"

namespace {

inline constexpr std::uint32_t kFileRecordsPerBlock = 32;
// What a texture record counts for in memory listings.
inline constexpr std::uint32_t kTextureRecordBytes = 20;

// The pool locks: records taken on the loader thread go back on the main one.
CObjectPool<TextureFileRecord>& FileRecords() {
    static CObjectPool<TextureFileRecord> pool(kFileRecordsPerBlock);
    return pool;
}

// Reads the lowest byte first whatever the host's byte order: 54 45 58 52 in hex gives 0x52584554,
// the magic.
std::uint32_t ReadU32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void GiveBack(TextureFileRecord* record) {
    record->image.Free();
    FileRecords().Destroy(record);
}

}  // namespace

// With skips of 0, 1 and 3, a setting of 2 gives 0, a setting of 1 gives 1, and 0 or 7 gives 3.
std::uint8_t r_PickTextureSkip(const TextureFileRecord& record, std::int32_t lodTextures) {
    if (lodTextures == 2) return record.skips[0];
    if (lodTextures == 1) return record.skips[1];
    return record.skips[2];
}

void CTextureResourceType::Release() {
    // The object was built by placement new in a mem_Alloc block, so it is destroyed by hand and
    // the block returned to mem_Free. The count is atomic, so just one thread sees it reach 0.
    if (--refs_ != 0) return;
    this->~CTextureResourceType();
    mem_Free(this);
}

bool r_ReadTexrHead(IInStream* stream) {
    if (!stream) return false;
    // Takes 8 of the 12 header bytes. The last 4 stay in the stream for r_ReadTexrBody, which must
    // therefore run next on the same stream.
    std::uint8_t header[kTexrHeaderSize - 4];
    return stream->Read(header, sizeof(header)) == QV_OK && ReadU32(header) == kTexrMagic &&
           ReadU32(header + 4) == kTexrVersion;
}

bool r_ReadTexrBody(IInStream* stream, TextureFileRecord& record) {
    std::uint8_t skips[4];
    // The DDS reader starts right behind the skip bytes, and the short circuit keeps it from
    // running when they are cut off.
    if (stream->Read(skips, sizeof(skips)) != QV_OK || !r_ReadDDS(stream, record.image)) return false;
    for (int i = 0; i < 3; ++i) record.skips[i] = skips[i];
    record.spare = skips[3];
    return true;
}

void* CTextureResourceType::Load(IInStream* stream, IResourceLoadContext*) {
    // The header first, so a file of another kind takes no record.
    if (!r_ReadTexrHead(stream)) return nullptr;
    TextureFileRecord* const record = FileRecords().Make();
    if (!record) return nullptr;
    if (!r_ReadTexrBody(stream, *record)) {
        GiveBack(record);
        return nullptr;
    }
    return record;
}

void* CTextureResourceType::Finalize(void* loaded, IResourceLoadContext*, const char* name) {
    auto* const record = static_cast<TextureFileRecord*>(loaded);
    if (!record) return nullptr;
    const std::uint8_t skip = r_PickTextureSkip(*record, g_CV_LODTextures.value);
    CRenderTexture* const texture = CTexturePool::Instance().CreateFromFileImage(record->image, skip, name);
    // The creation call is over, so the system-memory image can go whether or not a texture was
    // made.
    GiveBack(record);
    return texture;
}

void CTextureResourceType::Discard(void* loaded, IResourceLoadContext*) {
    if (loaded) GiveBack(static_cast<TextureFileRecord*>(loaded));
}

void CTextureResourceType::Free(void* data, IResourceLoadContext*) {
    CTexturePool::Instance().Free(static_cast<CRenderTexture*>(data));
}

std::uint32_t CTextureResourceType::GetMemory(void* data) {
    const auto* const texture = static_cast<const CRenderTexture*>(data);
    return texture ? texture->memorySize + kTextureRecordBytes : 0;
}

std::uint32_t CTextureResourceType::RecordsInUse() { return FileRecords().InUse(); }

bool r_RegisterTextureResourceType() {
    void* const block = mem_Alloc(sizeof(CTextureResourceType));
    if (!block) return false;
    auto* const type = new (block) CTextureResourceType();
    const bool registered = GetResourceMgr().RegisterType(kTextureExtension, type);
    // Gives up the reference the object was created with. From here it lives only by references
    // taken during registration, and with none it is destroyed at once.
    type->Release();
    IResourceType* found = nullptr;
    // A type registered earlier counts too, so a refused registration still succeeds when the
    // lookup finds one.
    const bool present = GetResourceMgr().FindTypeForName("x.dds", &found);
    if (found) found->Release();
    return registered || present;
}

bool r_RegisterTextureHandler() {
    return GetExtensionRegistry().Register(kTextureExtension, &GetResourceAssetHandler());
}

void r_UnregisterTextureHandler() { GetExtensionRegistry().Unregister(kTextureExtension); }

bool r_GetTextureResource(const char* fileName, CResource** resource) {
    if (!fileName || !resource) return false;
    CResource* const found = GetResourceMgr().TouchResource(fileName);
    if (!found) return false;
    // The old resource goes only once the new one is in hand. The caller's pointer must start as
    // null or as a resource it holds a reference to.
    if (*resource) (*resource)->Release();
    *resource = found;
    return true;
}

gfx::IBaseTexture* r_GetResourceTexture(CResource* resource) {
    if (!resource) return nullptr;
    const auto* const texture = static_cast<const CRenderTexture*>(resource->GetData());
    if (!texture) return nullptr;
    gfx::IBaseTexture* const result = texture->texture;
    resource->UnloadIfUnused();
    return result;
}
