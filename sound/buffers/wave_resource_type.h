// The resource type "wav": sound files become CSoundBuffers of the sound
// manager's pool, linked into its buffer list. The work is split at the
// thread line: Load (on the loader thread when loading in the background)
// parses the file and reads it into the driver's memory as a staged file;
// Finalize (main thread) takes the pool element, builds the buffer from it
// and links it into the list, since the pool and the list are the main
// thread's.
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
    // Null while the sound system is down: there is no driver memory.
    void* Load(IInStream* stream, IResourceLoadContext* context) override;
    void* Finalize(void* loaded, IResourceLoadContext* context, const char* name) override;
    void Discard(void* loaded, IResourceLoadContext* context) override;
    bool CanFreeNow(void*) override { return true; }
    void Free(void* data, IResourceLoadContext* context) override;
    // The companion's image when there is one, else the buffer's own, plus
    // the buffer.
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
