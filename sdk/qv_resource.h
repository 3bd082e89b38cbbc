// What the resource manager asks of the code that loads resources: the
// loader of one file extension (IResourceType), the load context handed to
// it, and the listener told of every resource touched before it is loaded.
// Shared by the engine and the game modules; the declaration order is the
// slot order.
//
// Loading is split in two: Load reads and decodes and may run on the
// resource loader thread; Finalize makes the final object and always runs on
// the main thread. AddRef and Release of a type and of a load context are
// called from both threads, so their counts must be atomic.
#pragma once

#include <cstdint>

#include "qv_stream.h"

// An opaque reference-counted object that the game sets on the manager and
// that is handed to every Load, Finalize, Discard and Free. Nothing loads
// while none is set.
class IResourceLoadContext {
public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;

protected:
    ~IResourceLoadContext() = default;
};

// The load context the engine hands out: a counting allocator whose blocks
// resource types may take for their data.
class IResourceAllocator : public IResourceLoadContext {
public:
    // Null when the heap is short.
    virtual void* Alloc(std::uint32_t size) = 0;
    // Null does nothing.
    virtual void Free(void* memory) = 0;
    virtual std::uint32_t Reserved5() = 0;  // returns 0
    virtual void Reserved6() = 0;  // does nothing
    // Bytes allocated and not yet freed.
    virtual std::uint32_t GetTotal() = 0;

protected:
    ~IResourceAllocator() = default;
};

// The loader of one file extension. It deletes itself when its last
// reference goes.
class IResourceType {
public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    // Reads the resource from the stream; null on failure. May run on the
    // loader thread; must not touch resources or the resource manager.
    virtual void* Load(IInStream* stream, IResourceLoadContext* context) = 0;
    // The final data made from the loaded data; main thread only. Null on
    // failure, and then the type has disposed of the loaded data itself.
    virtual void* Finalize(void* loaded, IResourceLoadContext* context, const char* name) = 0;
    // Frees loaded data that was never finalised.
    virtual void Discard(void* loaded, IResourceLoadContext* context) = 0;
    // False while the final data cannot be freed yet; the manager asks
    // again once a frame.
    virtual bool CanFreeNow(void* data) = 0;
    virtual void Free(void* data, IResourceLoadContext* context) = 0;
    // Bytes the final data holds, for listings.
    virtual std::uint32_t GetMemory(void* data) = 0;

protected:
    ~IResourceType() = default;
};

// Told of each resource that is touched while it has no load (so that the
// game can note what a level asks for). The manager borrows the listener:
// it takes no reference, and the game removes it before it goes away.
class IResourceListener {
public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual void OnResourceTouched(const char* name) = 0;

protected:
    ~IResourceListener() = default;
};
