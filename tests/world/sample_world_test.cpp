// The sample world as the engine finds it: packed into the content archive,
// read through the file manager, its world models bound to objects of the
// object manager with bodies in the physics world the shared world makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "files/manager/file_mgr.h"
#include "platform/gfx/recording/recording_gfx.h"
#include "render/mesh/render_block.h"
#include "render/mesh/vertex_decl_cache.h"
#include "render/scene/scene_renderer.h"
#include "render/scene/view_params.h"
#include "render/world/render_world_data.h"
#include "objects/base/object_mgr.h"
#include "tests/world/support/world_file_support.h"
#include "world/bsp/world_model_object.h"
#include "world/bsp/world_point_test.h"
#include "world/bsp/world_shared_shapes.h"
#include "world/physics/physics_world.h"
#include "world/parts/world_client_bsp.h"
#include "world/parts/world_render_hooks.h"
#include "world/parts/world_server_bsp.h"
#include "world/physics/rigid_body.h"

namespace {

class SampleWorldOwner final : public IObjectOwner {
public:
    explicit SampleWorldOwner(CWorldTree& worldTree) : tree(worldTree) {}
    void* GetSectorData() override { return nullptr; }
    void OnBoundsChanged(CQVObject&) override {}
    IObjectWorldTree* GetWorldTree() override { return &tree; }
    void OnObjectChanged(CQVObject&, std::uint32_t) override {}
    CPhysicsWorld* GetPhysicsWorld() override { return physics.get(); }
    ObjectMgr* GetObjectMgr() override { return nullptr; }
    std::int32_t RegisterPhysicsBody(CPhysicsRigidBody&) override { return -1; }
    void UnregisterPhysicsBody(std::int32_t) override {}
    void MarkPhysicsBodyChanged(std::int32_t, std::uint32_t) override {}
    void UpdateAttachments(CQVObject&) override {}
    void OnFlags2Changed(CQVObject&) override {}

    CWorldTree& tree;
    QVOwned<CPhysicsWorld> physics;
};

// The client part's render section read on a recording device, as the
// renderer reads it on its own.
struct RecordingRenderWorld {
    RecordingRenderWorld() {
        shell = gfx::recording::CreateShell(gfx::recording::DefaultScript());
        Device() = gfx::recording::CreateSmallDevice(shell);
        EXPECT_NE(Device(), nullptr);
        WorldRenderHooks hooks;
        hooks.loadWorldRenderData = [](IInStream& stream) -> std::uint32_t {
            return Data().Load(stream, Device()) ? 1 : 0;
        };
        hooks.freeWorldRenderData = [] { Data().Free(); };
        hooks.freeUnusedRenderResources = [] {};
        world_SetRenderHooks(hooks);
    }
    ~RecordingRenderWorld() {
        world_SetRenderHooks(WorldRenderHooks{});
        Data().Term();
        VertexDeclCache::Instance().Clear();
        Device()->Release();
        Device() = nullptr;
        shell->Release();
    }
    // The renderer's own, so that the scene's walk sees the blocks.
    static CRenderWorldData& Data() { return r_GetRenderWorldData(); }
    static gfx::IDevice*& Device() {
        static gfx::IDevice* device = nullptr;
        return device;
    }
    gfx::IShell* shell = nullptr;
};

std::uint32_t PieceCountOf(const RenderObject& object) {
    const RenderBlock* const block = object.mesh->GetInlineBlock();
    return block ? block->GetPieceCount() : 0;
}

// Every entry names one of the section's objects, a piece of it, and a box;
// the node's shadow blocks come first, all of the level given.
void ExpectSoundBlocks(const CRenderWorldData& data, const RenderSectorNode& node, std::uint8_t shadowLevel = 0) {
    for (std::uint32_t b = 0; b < node.blockCount; ++b) {
        const WorldBlockEntry& block = node.blocks[b];
        ASSERT_GE(block.object, data.GetObjects());
        ASSERT_LT(block.object, data.GetObjects() + data.GetObjectCount());
        EXPECT_LT(block.piece, PieceCountOf(*block.object));
        EXPECT_EQ(block.shadowLevel, b < node.shadowBlockCount ? shadowLevel : 0);
        for (int axis = 0; axis < 3; ++axis) EXPECT_LE(block.boxMin[axis], block.boxMax[axis]);
    }
}

class SampleWorldTest : public SharedWorldFixture {
protected:
    void SetUp() override {
        SharedWorldFixture::SetUp();
        world_RegisterObjectClasses();
        ASSERT_NE(GetFileMgr().AddTree(QV_TEST_BINARY_DIR "/bin/Drossvale.qvar"), nullptr);
    }
    void TearDown() override {
        SharedWorldFixture::TearDown();
        GetFileMgr().Term();
    }
};

TEST_F(SampleWorldTest, LoadsFromTheArchiveAndBindsItsWorldModels) {
    IInStream* const stream = GetFileMgr().OpenFile("worlds\\sample.World00p");
    ASSERT_NE(stream, nullptr);
    CWorldSharedBSP& world = world_GetSharedBSP();
    const bool loaded = world.Load(*stream, tree, "worlds\\sample.World00p");
    stream->Release();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(world.GetNumBsps(), 3u);
    EXPECT_EQ(world.GetStringTableCount(), 2u);
    ASSERT_NE(world.GetAssetData(), nullptr);
    EXPECT_EQ(world.GetAssetData()->GetGroupCount(), 1u);
    EXPECT_EQ(world.GetAssetData()->GetVolumeCount(), 1u);

    SampleWorldOwner owner(tree);
    owner.physics = world.CreatePhysicsWorld();
    ASSERT_TRUE(owner.physics);
    {
        ObjectMgr objects;
        std::vector<CWorldModelObject*> models;
        for (const char* name : {"PhysicsBsp", "Door", "Lift"}) {
            SCOPED_TRACE(name);
            const WorldBsp* const bsp = world.GetBspByName(name);
            ASSERT_NE(bsp, nullptr);
            ObjectCreateInfo info;
            info.objectType = OBJTYPE_WORLDMODEL;
            info.flags = kFlagSolid;
            info.pos = bsp->IsInOwnSpace() ? QVVector{} : bsp->GetCentre();
            CQVObject* object = nullptr;
            ASSERT_EQ(om_CreateObject(objects, &owner, info, &object), QV_OK);
            ASSERT_TRUE(world.BindWorldModel(*object, name, info));
            auto* const model = static_cast<CWorldModelObject*>(object);
            EXPECT_EQ(model->bsp, bsp);
            ASSERT_NE(model->rigidBody, nullptr);
            EXPECT_TRUE(model->rigidBody->IsInWorld());
            models.push_back(model);
        }
        EXPECT_EQ(owner.physics->GetWorldBody(), models[0]->rigidBody);

        // In the room, in the outer wall, in the inner wall, in the doorway,
        // under the low ceiling and inside the low ceiling's block.
        const struct {
            QVVector point;
            bool open;
        } points[] = {
            {{0, 100, 0}, true},    {{520, 100, 0}, false}, {{-200, 100, 208}, false},
            {{0, 64, 208}, true},   {{300, 25, -400}, true}, {{300, 100, -400}, false},
        };
        for (const auto& p : points) {
            EXPECT_EQ(TestPointInWorldModels(tree, p.point), p.open) << p.point.x << " " << p.point.y << " " << p.point.z;
        }
        objects.Term();
    }
    CPhysicsSystem::Instance().ReleaseWorld(std::move(owner.physics));
    world.Release();
    EXPECT_FALSE(world.IsLoaded());
    EXPECT_EQ(world.GetNumBsps(), 0u);
    EXPECT_EQ(world_GetSharedShapes().GetCount(), 0u);
    world.UnloadWorldAssets();
    EXPECT_EQ(world.GetAssetData(), nullptr);
}

// A local game's road: the server loads the world file, the client takes it
// over and reads its client part, whose two sectors meet in the inner wall
// and see each other only through the doorway; the renderer gets each
// sector's geometry and the door's and the lift's own.
TEST_F(SampleWorldTest, TheClientPartsSectorsMeetAtTheDoorway) {
    RecordingRenderWorld render;
    CWorldServerBSP& server = world_GetServerBSP();
    CWorldClientBSP& client = world_GetClientBSP();
    IInStream* const worldStream = GetFileMgr().OpenFile("worlds\\sample.World00p");
    ASSERT_NE(worldStream, nullptr);
    const bool serverLoaded = server.Load(*worldStream, "worlds\\sample.World00p");
    worldStream->Release();
    ASSERT_TRUE(serverLoaded);
    ASSERT_TRUE(client.InheritServerWorld("worlds\\sample.World00p"));
    IInStream* const clientStream = GetFileMgr().OpenFile("worlds\\sample.WorldClient00p");
    ASSERT_NE(clientStream, nullptr);
    const bool clientLoaded = client.LoadClientFile(*clientStream);
    clientStream->Release();
    ASSERT_TRUE(clientLoaded);

    const WorldSectorData& sectors = *client.GetSectorData();
    ASSERT_EQ(sectors.sectorCount, 2u);
    WorldSector* const steps = sectors.FindSectorAtPoint({-384, 128, -430});
    WorldSector* const pickup = sectors.FindSectorAtPoint({0, 64, 400});
    ASSERT_NE(steps, nullptr);
    ASSERT_NE(pickup, nullptr);
    EXPECT_STREQ(steps->name, "South");
    EXPECT_STREQ(pickup->name, "North");
    EXPECT_EQ(sectors.FindSectorAtPoint({0, 128, 600}), nullptr);
    ASSERT_EQ(sectors.portalCount, 1u);
    const WorldPortal& portal = *sectors.portals[0];
    EXPECT_EQ(portal.sectors[0], steps);
    EXPECT_EQ(portal.sectors[1], pickup);
    EXPECT_EQ(portal.centre, QVVector(0, 64, 208));
    ASSERT_EQ(steps->portalCount, 1u);
    EXPECT_EQ(steps->portals[0], &portal);
    ASSERT_EQ(pickup->portalCount, 1u);
    EXPECT_EQ(pickup->portals[0], &portal);

    // From the steps' side: through the doorway, then at the wall beside it.
    struct Look {
        const char* what;
        QVVector eye;
        std::vector<WorldSector*> seen;
    };
    const Look looks[] = {{"through the doorway", {0, 64, -300}, {pickup, steps}},
                          {"at the wall beside it", {-300, 64, 100}, {steps}}};
    for (const Look& look : looks) {
        SceneDesc desc;
        desc.viewport[2] = 640;
        desc.viewport[3] = 480;
        desc.fov[0] = desc.fov[1] = kQVPi / 2.0f;
        desc.cameraPos = desc.visibilityPoint = look.eye;
        ViewParams view;
        view.FromSceneDesc(desc);
        VisibleSets sets;
        CollectVisibleSets(view, sets);
        EXPECT_EQ(sets.sectors, look.seen) << look.what;
        // The blocks listed are exactly those of the rooms seen.
        const RenderBsp& mainBsp = *RecordingRenderWorld::Data().GetMainBsp();
        std::vector<const WorldBlockEntry*> expected;
        for (const WorldSector* sector : look.seen) {
            ASSERT_LT(sector->renderNodeIndex, mainBsp.nodeCount);
            const RenderSectorNode& node = mainBsp.nodes[sector->renderNodeIndex];
            // The views list the rooms' geometry; shadow blocks are the lights' to draw.
            for (std::uint32_t i = node.shadowBlockCount; i < node.blockCount; ++i) expected.push_back(&node.blocks[i]);
        }
        std::vector<const WorldBlockEntry*> listed(sets.blocks.begin(), sets.blocks.end());
        std::sort(expected.begin(), expected.end());
        std::sort(listed.begin(), listed.end());
        EXPECT_FALSE(listed.empty()) << look.what;
        EXPECT_EQ(listed, expected) << look.what;
    }

    // The main world's entry has a node per sector, each with blocks of its
    // own render object; the door (BSP 1) and the lift (BSP 2) one node each.
    // The steps and the ledge cast shadows: five shadow blocks in the south,
    // of a render object of their own.
    const CRenderWorldData& data = RecordingRenderWorld::Data();
    ASSERT_TRUE(data.IsLoaded());
    ASSERT_EQ(data.GetBspCount(), 3u);
    EXPECT_EQ(data.GetObjectCount(), 5u);
    const RenderBsp& main = *data.GetMainBsp();
    EXPECT_EQ(&main, data.GetBsp(0));
    ASSERT_EQ(main.nodeCount, 2u);
    std::vector<const RenderObject*> seen;
    for (const WorldSector* sector : {steps, pickup}) {
        SCOPED_TRACE(sector->name);
        ASSERT_LT(sector->renderNodeIndex, main.nodeCount);
        const RenderSectorNode& node = main.nodes[sector->renderNodeIndex];
        const std::uint32_t shadows = sector == steps ? 5u : 0u;
        ASSERT_EQ(node.shadowBlockCount, shadows);
        ASSERT_GE(node.blockCount, shadows + 2u) << "a piece of floor and one of wall";
        ExpectSoundBlocks(data, node, 1);
        for (std::uint32_t b = 0; b < shadows; ++b) {
            EXPECT_EQ(node.blocks[b].object, node.blocks[0].object);
            EXPECT_NE(node.blocks[b].object, node.blocks[shadows].object);
            EXPECT_EQ(node.blocks[b].object->mesh->GetInlineBlock()->GetPieces()[node.blocks[b].piece].stride, 24u)
                << "position and face normal";
            EXPECT_LE(node.blocks[b].boxMax[1], 72.0f) << "a step or the ledge";
        }
        seen.push_back(node.blocks[shadows].object);
    }
    for (const std::uint32_t index : {1u, 2u}) {
        SCOPED_TRACE(index);
        const RenderBsp& bsp = *data.GetBsp(index);
        ASSERT_EQ(bsp.nodeCount, 1u);
        ASSERT_EQ(bsp.nodes[0].blockCount, 1u);
        ExpectSoundBlocks(data, bsp.nodes[0]);
        EXPECT_EQ(PieceCountOf(*bsp.nodes[0].blocks[0].object), 1u);
        seen.push_back(bsp.nodes[0].blocks[0].object);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "every node has a render object of its own";

    client.Unload();
    EXPECT_FALSE(data.IsLoaded());
    server.Unload();
    EXPECT_FALSE(world_GetSharedBSP().IsLoaded());
}

}  // namespace
