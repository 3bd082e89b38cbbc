// The renderer's part of the client world: render objects (geometry and its
// materials) and per world BSP the sector nodes that list the world blocks
// of each sector, read from the client world's render section into one
// allocation sized from the section's header. Main thread only: inline
// blocks make their device buffers while the section is read.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx_device.h"
#include "qv_stream.h"
#include "render/world/render_sector_node.h"

class CLEFieldReader;

// The nine counts and the main index that open a render section.
struct RenderSectionHeader {
    std::uint32_t renderBspCount = 0;
    std::uint32_t sectorNodeCount = 0;
    std::uint32_t blockRoomA = 0;
    std::uint32_t renderObjectCount = 0;
    std::uint32_t materialSlotCount = 0;
    std::uint32_t blockRoomB = 0;
    std::uint32_t pieceCount = 0;
    std::uint32_t skyPolygonCount = 0;
    std::uint32_t skyVertexCount = 0;
    std::uint32_t mainIndex = 0;
};
inline constexpr std::uint32_t kRenderSectionHeaderBytes = 40;

// What unloading a world asks of the material and texture-animation
// managers; tests count the calls.
struct RenderWorldCleanup {
    void (*resolveAllParams)() = nullptr;
    void (*freeUnusedMaterials)() = nullptr;
    void (*freeUnusedTextureAnims)() = nullptr;
};
RenderWorldCleanup r_DefaultWorldCleanup();

class CRenderWorldData {
public:
    explicit CRenderWorldData(RenderWorldCleanup cleanup = r_DefaultWorldCleanup()) : cleanup_(cleanup) {}
    ~CRenderWorldData() { Term(); }
    CRenderWorldData(const CRenderWorldData&) = delete;
    CRenderWorldData& operator=(const CRenderWorldData&) = delete;

    static bool ReadHeader(CLEFieldReader& fields, RenderSectionHeader& header);
    // Reads exactly one section; false, with nothing kept, when any part of
    // it is refused (a debug line says which). Without a device only a
    // section without render objects can be read: their inline blocks make
    // device buffers.
    bool Load(IInStream& stream, gfx::IDevice* device);
    // Everything released, then the managers free what nobody uses; also
    // after a failed load.
    void Free();
    void Term() { Free(); }

    bool IsLoaded() const { return allocation_ != nullptr; }
    RenderBsp* GetMainBsp() const { return main_; }
    RenderBsp* GetBsp(std::uint32_t index) const { return index < bspCount_ ? &bsps_[index] : nullptr; }
    std::uint32_t GetBspCount() const { return bspCount_; }
    RenderObject* GetObjects() const { return objects_; }
    std::uint32_t GetObjectCount() const { return objectCount_; }
    std::uint64_t GetAllocationSize() const { return allocationSize_; }

private:
    const char* ReadSection(IInStream& stream, gfx::IDevice* device);

    RenderWorldCleanup cleanup_;
    void* allocation_ = nullptr;
    std::uint64_t allocationSize_ = 0;
    RenderBsp* main_ = nullptr;
    RenderObject* objects_ = nullptr;
    RenderMeshRef* meshRefs_ = nullptr;
    std::uint32_t objectCount_ = 0;
    RenderBsp* bsps_ = nullptr;
    std::uint32_t bspCount_ = 0;
};

// The client world's render data, while one is loaded.
CRenderWorldData& r_GetRenderWorldData();

// Frees the world's render data, then reads the section at the stream's
// position on the renderer's device; non-zero when it was read.
std::uint32_t r_LoadWorldRenderData(IInStream& stream);
void r_FreeWorldRenderData();
void r_FreeUnusedRenderResources();
// Hands the three to the client world.
void r_InstallWorldRenderHooks();
