#include "sound/buffers/wave_resource_type.h"

#include <new>

#include "core/memory/mem.h"
#include "files/manager/file_mgr.h"
#include "files/resources/resource_asset_handler.h"
#include "files/resources/resource_mgr.h"
#include "sound/buffers/sound_buffer.h"
#include "sound/sound_mgr.h"

namespace {

// What Load hands Finalize: the file is read there.
char g_loadMark;

}  // namespace

void CWaveResourceType::Release() {
    if (--refs_ != 0) return;
    this->~CWaveResourceType();
    mem_Free(this);
}

void* CWaveResourceType::Load(IInStream*, IResourceLoadContext*) { return &g_loadMark; }

void* CWaveResourceType::Finalize(void* loaded, IResourceLoadContext*, const char* name) {
    if (loaded != &g_loadMark || !name) return nullptr;
    CSoundMgr* const manager = GetSoundMgr();
    CSoundBuffer* const buffer = manager->TakeBuffer();
    if (!buffer) return nullptr;
    IInStream* stream = GetFileMgr().OpenFile(name);
    const bool loadedOk = stream && buffer->InitFromStream(stream) == 0;
    SafeReleaseStream(&stream);
    if (!loadedOk) {
        manager->GiveBuffer(buffer);
        return nullptr;
    }
    manager->Buffers().PushBack(buffer->ListLink());
    return buffer;
}

void CWaveResourceType::Unload(CSoundBuffer* buffer) {
    if (!buffer) return;
    CSoundMgr* const manager = GetSoundMgr();
    if (buffer->ListLink().IsLinked()) manager->Buffers().Remove(buffer->ListLink());
    manager->GiveBuffer(buffer);
}

void CWaveResourceType::Free(void* data, IResourceLoadContext*) { Unload(static_cast<CSoundBuffer*>(data)); }

std::uint32_t CWaveResourceType::GetMemory(void* data) {
    const auto* const buffer = static_cast<const CSoundBuffer*>(data);
    if (!buffer) return 0;
    const CSoundBuffer* const counted = buffer->GetCompanion() ? buffer->GetCompanion() : buffer;
    return counted->GetImageBytes() + static_cast<std::uint32_t>(sizeof(CSoundBuffer));
}

bool snd_RegisterWaveType() {
    void* const block = mem_Alloc(sizeof(CWaveResourceType));
    if (!block) return false;
    auto* const type = new (block) CWaveResourceType();
    const bool registered = GetResourceMgr().RegisterType(kWaveExtension, type);
    // The manager holds its own reference when it took the type; a refused
    // one goes here.
    type->Release();
    GetExtensionRegistry().Register(kWaveExtension, &GetResourceAssetHandler());
    IResourceType* found = nullptr;
    const bool present = GetResourceMgr().FindTypeForName("x.wav", &found);
    if (found) found->Release();
    return registered || present;
}
