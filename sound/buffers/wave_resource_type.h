// The resource type "wav": sound files become CSoundBuffers of the sound
// manager's pool, linked into its buffer list. The loader thread only marks
// the load; the file is read whole when the load is finalised, on the main
// thread, since the pool and the list are the main thread's.
#pragma once

#include <atomic>
#include <cstdint>

#include "qv_resource.h"

class CSoundBuffer;

inline constexpr const char* kWaveExtension = "wav";

class CWaveResourceType final : public IResourceType {
public:
    void AddRef() override { ++refs_; }
    void Release() override;
    void* Load(IInStream* stream, IResourceLoadContext* context) override;
    void* Finalize(void* loaded, IResourceLoadContext* context, const char* name) override;
    void Discard(void*, IResourceLoadContext*) override {}
    bool CanFreeNow(void*) override { return true; }
    void Free(void* data, IResourceLoadContext* context) override;
    std::uint32_t GetMemory(void* data) override;

    // Unlinks the buffer from the list, destroys it and gives it back.
    static void Unload(CSoundBuffer* buffer);

private:
    std::atomic<std::uint32_t> refs_{1};
};

// Registers "wav" with the resource manager and the extension registry. A
// type the resource manager refuses (one is registered already) is
// released, not leaked. True when the resource manager has a "wav" type.
bool snd_RegisterWaveType();
