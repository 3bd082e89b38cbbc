// A small client world for the scene tests, written with the world, client
// world and sectors writers and loaded through the client world part, with
// objects linked to its sectors.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "objects/base/client_obj_data.h"
#include "objects/instances/model_instance.h"
#include "objects/kinds/light_object.h"
#include "render/world/render_world_data.h"
#include "support/byte_in_stream.h"
#include "tools/mesh/mesh_writer.h"
#include "tools/world/box_world.h"
#include "tools/world/client_world_writer.h"
#include "world/file/world_shared_bsp.h"
#include "world/parts/world_client_bsp.h"
#include "world/parts/world_render_hooks.h"
#include "world/physics/physics_system.h"
#include "world/sectors/sector_links.h"

namespace scene_test {

inline constexpr const char* kSceneWorldFile = "worlds\\scene.World00p";

// A block of render object 0's piece over the box; shadow level n >= 1
// marks shadow-volume geometry.
inline WorldBlockSource SceneBlock(const QVVector& boxMin, const QVVector& boxMax, std::uint32_t piece = 0,
                                   std::uint32_t shadowLevel = 0) {
    WorldBlockSource block;
    block.boxMin = boxMin;
    block.boxMax = boxMax;
    block.piece = piece;
    block.shadowLevel = shadowLevel;
    return block;
}

// The room cut in two along x at splitX: sectors "West" (node 0) and "East"
// (node 1) joined by a portal. Render object 0 is a small inline block of
// two quads with the material in both slots; the nodes have no blocks yet.
inline ClientWorldDesc TwoRoomWorld(const QVBox& room, float splitX, const std::string& material) {
    ClientWorldDesc world = MakeClientWorld(TwoRoomSectors(room, splitX));
    RenderObjectSource object;
    object.mesh.inlineBlock = MeshTwoQuadBlock({0, 0, 8, 8, 0xFFFF0000u}, {8, 0, 16, 8, 0xFF00FF00u});
    object.mesh.inlineBlock.materialCount = 2;
    object.materials = {material, material};
    world.render.objects.push_back(object);
    return world;
}

// The client world part with its shared world (a box world) and client
// file loaded; everything goes again at the end.
class SceneWorld {
public:
    SceneWorld() = default;
    SceneWorld(const SceneWorld&) = delete;
    SceneWorld& operator=(const SceneWorld&) = delete;
    ~SceneWorld() { Unload(); }

    bool Load(const ClientWorldDesc& desc) {
        if (!CPhysicsSystem::Instance().Init()) return false;
        physics_ = true;
        r_InstallWorldRenderHooks();
        WorldDesc shared = MakeBoxWorld(2, 2);
        shared.extentsMin = {-1000, -200, -1000};
        shared.extentsMax = {1000, 400, 1000};
        const std::vector<std::uint8_t> worldFile = WriteWorldFile(shared);
        ByteInStream sharedStream(worldFile);
        if (!Client().LoadSharedWorld(sharedStream, kSceneWorldFile)) return false;
        const std::vector<std::uint8_t> clientFile = WriteClientWorldFile(desc);
        ByteInStream clientStream(clientFile);
        return Client().LoadClientFile(clientStream);
    }

    void Unload() {
        for (const auto& object : objects_) UnlinkObjectFromSectors(*object);
        objects_.clear();
        records_.clear();
        if (!physics_) return;
        Client().Unload();
        CWorldSharedBSP& shared = world_GetSharedBSP();
        shared.Release();
        shared.UnloadWorldAssets();
        world_SetRenderHooks(WorldRenderHooks{});
        CPhysicsSystem::Instance().Term();
        physics_ = false;
    }

    static CWorldClientBSP& Client() { return world_GetClientBSP(); }
    static WorldSectorData& Sectors() { return *Client().GetSectorData(); }
    static WorldSector* Sector(const char* name) {
        WorldSectorData& sectors = Sectors();
        for (std::uint32_t i = 0; i < sectors.sectorCount; ++i) {
            if (std::string(sectors.sectors[i].name) == name) return &sectors.sectors[i];
        }
        return nullptr;
    }
    static RenderSectorNode* Node(const WorldSector& sector) {
        RenderBsp* const bsp = r_GetRenderWorldData().GetMainBsp();
        return bsp && sector.renderNodeIndex < bsp->nodeCount ? &bsp->nodes[sector.renderNodeIndex] : nullptr;
    }

    // Objects with a client record, linked to the sectors their bounds touch.
    CModelInstance& AddModel(const QVVector& pos, float radius) {
        auto model = std::make_unique<CModelInstance>();
        model->pos = pos;
        model->visRadius = radius;
        model->flags = 0x1;
        return Link(std::move(model));
    }
    CLightObject& AddLight(const QVVector& pos, float radius) {
        auto light = std::make_unique<CLightObject>();
        light->pos = pos;
        light->lightRadius = radius;
        light->flags = 0x1;
        return Link(std::move(light));
    }

private:
    template <typename T>
    T& Link(std::unique_ptr<T> object) {
        records_.push_back(std::make_unique<CClientObjData>());
        object->clientData = records_.back().get();
        EXPECT_TRUE(Sectors().RelinkObject(*object));
        T& made = *object;
        objects_.push_back(std::move(object));
        return made;
    }

    bool physics_ = false;
    std::vector<std::unique_ptr<CClientObjData>> records_;
    std::vector<std::unique_ptr<CQVObject>> objects_;
};

}  // namespace scene_test
