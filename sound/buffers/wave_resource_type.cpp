/*
 * Turns a sound file into a CSoundBuffer in two steps joined by a StagedWave. Load fills the
 * staged file in the published driver's memory, and Finalize builds a pooled buffer from it, or
 * Discard drops it. Finalize destroys the staged file on each of its paths, so the caller must not
 * use it afterwards. Free undoes a finished buffer through Unload.
 */
#include "sound/buffers/wave_resource_type.h"

#include <new>

#include "core/memory/mem.h"
#include "files/resources/resource_asset_handler.h"
#include "files/resources/resource_mgr.h"
#include "sound/buffers/sound_buffer.h"
#include "sound/buffers/wave_load_driver.h"
#include "sound/sound_mgr.h"

namespace {

// Undoes the placement new in Load: what the staged file holds goes first, while the object still
// exists, then the object, then its block.
void DestroyStaged(StagedWave* staged) {
    if (!staged) return;
    snd_FreeStagedWave(staged);
    staged->~StagedWave();
    mem_Free(staged);
}

}  // namespace

void CWaveResourceType::Release() {
    if (--refs_ != 0) return;
    this->~CWaveResourceType();
    mem_Free(this);
}

void* CWaveResourceType::Load(IInStream* stream, IResourceLoadContext*) {
    // Held until Load returns, so the driver cannot be withdrawn while the file is being read into
    // its memory.
    const CLoadDriverHold hold;
    if (!hold.Driver() || !stream) return nullptr;
    void* const block = mem_Alloc(sizeof(StagedWave));
    if (!block) return nullptr;
    auto* const staged = new (block) StagedWave();
    // A refused file still reaches Finalize, which knows its name for the report.
    snd_ReadWaveImage(stream, hold.Driver(), staged);
    return staged;
}

void* CWaveResourceType::Finalize(void* loaded, IResourceLoadContext*, const char* name) {
    auto* const staged = static_cast<StagedWave*>(loaded);
    if (!staged) return nullptr;
    CSoundMgr* const manager = GetSoundMgr();
    // The system went down, or came back on another driver, since the load.
    if (!manager->IsInitialised() || staged->driver != manager->GetDriver()) {
        DestroyStaged(staged);
        return nullptr;
    }
    CSoundBuffer* const buffer = manager->TakeBuffer();
    if (!buffer) {
        DestroyStaged(staged);
        return nullptr;
    }
    const std::uint32_t result = buffer->InitFromStaged(*staged, name);
    // Done before the result is looked at, so success and failure both free the staged file.
    DestroyStaged(staged);
    if (result != 0) {
        // The buffer is not in the list yet, so giving it back to the pool is enough.
        manager->GiveBuffer(buffer);
        return nullptr;
    }
    manager->Buffers().PushBack(buffer->ListLink());
    return buffer;
}

void CWaveResourceType::Discard(void* loaded, IResourceLoadContext*) { DestroyStaged(static_cast<StagedWave*>(loaded)); }

void CWaveResourceType::Unload(CSoundBuffer* buffer) {
    if (!buffer) return;
    CSoundMgr* const manager = GetSoundMgr();
    // The link is tested first because Remove needs a linked element.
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
    // The new type starts with one reference, held by this function until the Release below.
    const bool registered = GetResourceMgr().RegisterType(kWaveExtension, type);
    // The manager holds its own reference when it took the type; a refused
    // one goes here.
    type->Release();
    GetExtensionRegistry().Register(kWaveExtension, &GetResourceAssetHandler());
    IResourceType* found = nullptr;
    // After a refusal this tells whether some type already serves the extension, which counts as
    // success. The reference that comes with the answer is dropped at once.
    const bool present = GetResourceMgr().FindTypeForName("x.wav", &found);
    if (found) found->Release();
    return registered || present;
}
