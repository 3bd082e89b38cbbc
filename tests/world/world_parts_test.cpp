// The client and server world parts over the one shared world: loading,
// taking over the server's world, the client world file, the two unload
// orders, position packing shared by both sides and the world box.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "render/world/render_world_data.h"
#include "support/byte_in_stream.h"
#include "tools/world/box_world.h"
#include "tools/world/client_world_writer.h"
#include "world/file/world_shared_bsp.h"
#include "world/parts/world_client_bsp.h"
#include "world/parts/world_render_hooks.h"
#include "world/parts/world_server_bsp.h"
#include "world/physics/physics_system.h"
#include "world/physics/physics_world.h"

namespace {

// Each holder pairs an interface pointer with the name and version it is bound by. Outside the
// registration test only g_pCompress is used, to work out the expected packed positions; the
// fixture reaches the two world parts through their accessor functions instead.
QV_HOLDER(ICompress, g_pCompress, kCompressName, kCompressVersion);
QV_HOLDER(IWorldClientBSP, g_pClientWorld, kWorldClientBSPName, kWorldClientBSPVersion);
QV_HOLDER(IWorldServerBSP, g_pServerWorld, kWorldServerBSPName, kWorldServerBSPVersion);
QV_HOLDER(IWorld, g_pWorld, kWorldName, kWorldVersion);

constexpr const char* kWorldFile = "worlds\\parts.World00p";

// The uneven extents are chosen per axis, so a mixed-up axis or sign shows in the world box and
// packing tests. Those tests repeat these numbers: a change here must be carried into the box
// corners and into the positions that sit exactly on the extents.
std::vector<std::uint8_t> SmallWorld() {
    WorldDesc world = MakeBoxWorld(2, 2);
    world.extentsMin = {-1000, -200, -500};
    world.extentsMax = {1000, 300, 1500};
    return WriteWorldFile(world);
}

// The version is a parameter so that a test can write a file that is well formed except for its
// version. The sky polygon puts data into a list of the second render node, so a test that cuts
// the file at each byte also cuts inside such a list.
std::vector<std::uint8_t> ClientFile(std::uint32_t version = kClientWorldFileVersionValue) {
    ClientWorldDesc desc = MakeClientWorld(TwoRoomSectors({{-400, 0, -400}, {400, 200, 400}}, 0));
    desc.version = version;
    desc.render.bsps[0].nodes[1].skyPolygons.push_back({{0, 200, 0}, {10, 200, 0}, {10, 200, 10}});
    return WriteClientWorldFile(desc);
}

// Both world parts and the shared data outlive a single test, since the fixture holds references
// to them and not copies. Whatever a test loads must therefore be undone in TearDown, or the next
// test would start with a world in use.
class WorldParts : public ::testing::Test {
protected:
    void SetUp() override {
        // The physics system has to run before any load, because a world part makes its physics
        // world while loading; ServerLoadFailsWithTheKitStopped shows the load failing without it.
        ASSERT_TRUE(CPhysicsSystem::Instance().Init());
        r_InstallWorldRenderHooks();
        worldFile = SmallWorld();
    }
    void TearDown() override {
        // Both sides let go first, then the shared data is released, and the physics system stops
        // last, after the physics worlds made from it have been given up. A test that stops the
        // system itself has to start it again before it gets here.
        client.Unload();
        server.Unload();
        CWorldSharedBSP& shared = world_GetSharedBSP();
        shared.Release();
        shared.UnloadWorldAssets();
        world_SetRenderHooks(WorldRenderHooks{});
        CPhysicsSystem::Instance().Term();
    }

    // A fresh stream is made for each call, so repeated loads in one test read the file from its
    // start.
    bool LoadServer() {
        ByteInStream stream(worldFile);
        return server.Load(stream, kWorldFile);
    }
    bool LoadClientShared() {
        ByteInStream stream(worldFile);
        return client.LoadSharedWorld(stream, kWorldFile);
    }
    bool LoadClientPart(const std::vector<std::uint8_t>& bytes) {
        ByteInStream stream(bytes);
        return client.LoadClientFile(stream);
    }
    // This is the full state a refused or failed client load must leave: no flags, an empty name,
    // no physics world, no sectors and no claim on the shared data. Whether the shared data itself
    // is still loaded is left to the caller, as that depends on the server.
    void ExpectClientUnloaded() {
        EXPECT_EQ(client.IsLoaded(), 0);
        EXPECT_EQ(client.IsInherited(), 0);
        EXPECT_STREQ(client.GetWorldName(), "");
        EXPECT_EQ(client.GetPhysicsWorld(), nullptr);
        EXPECT_FALSE(client.GetSectorData()->IsLoaded());
        EXPECT_FALSE(world_GetSharedBSP().IsInUse(WorldSide::kClient));
    }

    CWorldClientBSP& client = world_GetClientBSP();
    CWorldServerBSP& server = world_GetServerBSP();
    std::vector<std::uint8_t> worldFile;
};

TEST(WorldPartRegistrations, AllFourNamesAreBoundInTheLinkedProgram) {
    ASSERT_NE(g_pCompress, nullptr);
    EXPECT_STREQ(g_pCompress->GetClassName(), "CCompress");
    ASSERT_NE(g_pClientWorld, nullptr);
    EXPECT_STREQ(g_pClientWorld->GetClassName(), "CWorldClientBSP");
    EXPECT_EQ(g_pClientWorld, &world_GetClientBSP());
    ASSERT_NE(g_pServerWorld, nullptr);
    EXPECT_STREQ(g_pServerWorld->GetClassName(), "CWorldServerBSP");
    // The general IWorld name leads to the same object as the server interface, not to the client
    // part.
    EXPECT_EQ(g_pWorld, g_pServerWorld);
    EXPECT_EQ(g_pServerWorld, &world_GetServerBSP());
}

TEST_F(WorldParts, ClientLoadsTheWorldFileAndItsClientPart) {
    ASSERT_TRUE(LoadClientShared());
    EXPECT_EQ(client.IsLoaded(), 1);
    EXPECT_EQ(client.IsInherited(), 0);
    EXPECT_STREQ(client.GetWorldName(), kWorldFile);
    EXPECT_NE(client.GetPhysicsWorld(), nullptr);
    EXPECT_TRUE(world_GetSharedBSP().IsInUse(WorldSide::kClient));
    // The tree's node count follows from its depth alone, so it can be compared with the uniform
    // tree of depth 2 that SmallWorld asks for.
    EXPECT_EQ(client.GetWorldTree()->GetNodeCount(), UniformTreeNodeCount(2));

    const std::vector<std::uint8_t> bytes = ClientFile();
    ByteInStream stream(bytes);
    ASSERT_TRUE(client.LoadClientFile(stream));
    // The loader must consume the file to its last byte; bytes left over would mean that reader
    // and writer disagree on the layout.
    EXPECT_TRUE(stream.AtEnd());
    const WorldSectorData& sectors = *client.GetSectorData();
    ASSERT_EQ(sectors.sectorCount, 2u);
    // The room spans x from -400 to 400 and is cut at x = 0, so x = -100 falls in the first sector
    // and x = 100 in the second.
    EXPECT_STREQ(sectors.FindSectorAtPoint({-100, 50, 0})->name, "West");
    EXPECT_STREQ(sectors.FindSectorAtPoint({100, 50, 0})->name, "East");
    EXPECT_EQ(sectors.sectors[1].renderNodeIndex, 1u);
}

// A wrong tag or version, or a client part the renderer or the sectors
// refuse, unloads the client world; the shared data goes with it unless the
// server holds it.
TEST_F(WorldParts, RefusedClientFilesUnloadTheClientWorld) {
    std::vector<std::uint8_t> wrongTag = ClientFile();
    wrongTag[0] = 'X';
    std::vector<std::uint8_t> renderObject = ClientFile();
    // Offset 8 + 3 * 4 = 20 skips the first eight bytes and three four-byte words. Setting that
    // one byte makes the count nonzero with no object data behind it.
    renderObject[8 + 3 * 4] = 1;  // the render object count
    ClientWorldLayout layout;
    // The writer reports where it put the blocks through the layout, so the damage below lands in
    // the sectors block whatever the size of the render data before it.
    std::vector<std::uint8_t> badSector = WriteClientWorldFile(MakeClientWorld(TwoRoomSectors({{-1, 0, -1}, {1, 1, 1}}, 0)),
                                                               &layout);
    badSector[layout.sectors + 8] = 7;  // three nodes said to be seven
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {{"version 112", ClientFile(112)},
                 {"version 114", ClientFile(114)},
                 {"wrong tag", wrongTag},
                 {"a render object", renderObject},
                 {"a damaged sectors block", badSector}};
    for (const auto& c : cases) {
        // Each bad file is tried twice: once with the client as sole owner of the shared data and
        // once with the server holding it too. The client must end up in the same state both
        // times; only the fate of the shared data differs.
        for (const bool serverHolds : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (serverHolds ? ", server holds" : ""));
            if (serverHolds) {
                ASSERT_TRUE(LoadServer());
                ASSERT_TRUE(client.InheritServerWorld(kWorldFile));
            } else {
                ASSERT_TRUE(LoadClientShared());
            }
            EXPECT_FALSE(LoadClientPart(c.bytes));
            ExpectClientUnloaded();
            EXPECT_EQ(world_GetSharedBSP().IsLoaded(), serverHolds);
            // In the pass without a server this changes nothing. In the other it drops the last
            // claim, so the shared data goes and the next case starts from an empty state.
            server.Unload();
            EXPECT_FALSE(world_GetSharedBSP().IsLoaded());
        }
    }
}

TEST_F(WorldParts, EveryCutOfAClientFileIsRefusedWhileTheServerKeepsTheWorld) {
    ASSERT_TRUE(LoadServer());
    const std::vector<std::uint8_t> bytes = ClientFile();
    // The cuts run from an empty file to one that lacks just its last byte. Since a refusal
    // unloads the client, it has to inherit again for each cut, while the server's hold spares
    // reading the world file again.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        ASSERT_TRUE(client.InheritServerWorld(kWorldFile));
        ASSERT_FALSE(LoadClientPart(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + cut)));
        ExpectClientUnloaded();
        ASSERT_TRUE(world_GetSharedBSP().IsLoaded());
    }
    // The uncut bytes load in the same setting, which shows that the refusals above came from the
    // missing bytes and not from the file or the setup.
    ASSERT_TRUE(client.InheritServerWorld(kWorldFile));
    EXPECT_TRUE(LoadClientPart(bytes));
}

TEST_F(WorldParts, AStreamThatFailedOnTheWayFailsTheClientFile) {
    ASSERT_TRUE(LoadClientShared());
    const std::vector<std::uint8_t> bytes = ClientFile();
    // The stream is given the complete bytes but is set to fail at half their size, so this covers
    // a read error, where the test above covers a short file.
    ByteInStream stream(bytes, true, bytes.size() / 2);
    EXPECT_FALSE(client.LoadClientFile(stream));
    ExpectClientUnloaded();
}

TEST_F(WorldParts, WithoutTheRenderersHookNoClientFileLoads) {
    // Empty hooks replace the ones SetUp installed. The shared world still loads without them; it
    // is the client file, with its render data, that cannot.
    world_SetRenderHooks(WorldRenderHooks{});
    ASSERT_TRUE(LoadClientShared());
    EXPECT_FALSE(LoadClientPart(ClientFile()));
    ExpectClientUnloaded();
}

TEST_F(WorldParts, InheritingTakesTheServerTreesLayoutAndNeedsALoadedServerWorld) {
    // With no world loaded at all, inheriting must fail and leave the client in its unloaded
    // state.
    EXPECT_FALSE(client.InheritServerWorld(kWorldFile));
    ExpectClientUnloaded();

    ASSERT_TRUE(LoadServer());
    ASSERT_TRUE(client.InheritServerWorld(kWorldFile));
    EXPECT_EQ(client.IsLoaded(), 1);
    EXPECT_EQ(client.IsInherited(), 1);
    EXPECT_STREQ(client.GetWorldName(), kWorldFile);
    EXPECT_EQ(client.GetWorldTree()->GetNodeCount(), server.GetWorldTree()->GetNodeCount());
    EXPECT_EQ(client.GetWorldTree()->GetMaxY(), server.GetWorldTree()->GetMaxY());
    ASSERT_NE(client.GetPhysicsWorld(), nullptr);
    // Inheriting shares the world data but not the simulation: the client makes a physics world of
    // its own beside the server's.
    EXPECT_NE(client.GetPhysicsWorld(), server.GetPhysicsWorld());
    EXPECT_TRUE(world_GetSharedBSP().IsInUse(WorldSide::kClient));

    // Once the server has let go there is nothing to take over.
    client.Unload();
    // The client has already unloaded, so this is the last claim and the shared data is freed with
    // it.
    server.Unload();
    EXPECT_FALSE(client.InheritServerWorld(kWorldFile));
    ExpectClientUnloaded();
}

// A server whose world the client's own load has set aside beside a newer
// one still holds it, but that data is no longer the shared world's: there
// is nothing the client could take over, so inheriting fails.
TEST_F(WorldParts, InheritingFailsWhenTheServersWorldIsOnlyHeldBesideAnother) {
    ASSERT_TRUE(LoadServer());
    ASSERT_TRUE(LoadClientShared());
    // The client's load did not join the server's world but made a new one current. The server's
    // copy is kept as the one previous world, because the server still uses it.
    ASSERT_EQ(world_GetSharedBSP().GetHeldPreviousWorldCount(), 1u);
    EXPECT_FALSE(client.InheritServerWorld(kWorldFile));
    ExpectClientUnloaded();
    // The failed inherit unloads only the client. The server stays loaded and its set-aside world
    // stays counted until the server itself unloads.
    EXPECT_EQ(server.IsLoaded(), 1);
    EXPECT_EQ(world_GetSharedBSP().GetHeldPreviousWorldCount(), 1u);
    server.Unload();
    EXPECT_EQ(world_GetSharedBSP().GetHeldPreviousWorldCount(), 0u);
    // The newer world was the client's alone and went when inheriting failed, so after the
    // server's unload neither of the two is left.
    EXPECT_FALSE(world_GetSharedBSP().IsLoaded());
}

// Whichever side unloads first, the other's in-use flag keeps the shared
// data; the second unload frees it.
TEST_F(WorldParts, InALocalGameTheSecondUnloadFreesTheSharedWorld) {
    // Each pass ends with nothing loaded, so the second order starts from the same state as the
    // first.
    for (const bool clientFirst : {true, false}) {
        SCOPED_TRACE(clientFirst ? "client first" : "server first");
        ASSERT_TRUE(LoadServer());
        ASSERT_TRUE(client.InheritServerWorld(kWorldFile));
        ASSERT_TRUE(LoadClientPart(ClientFile()));
        if (clientFirst) {
            client.Unload();
            EXPECT_EQ(server.IsLoaded(), 1);
        } else {
            server.Unload();
            EXPECT_EQ(client.IsLoaded(), 1);
        }
        EXPECT_TRUE(world_GetSharedBSP().IsLoaded());
        // The BSP count is checked besides the loaded flag, since it shows that the models
        // themselves survive the first unload. It falls to 0 after the second.
        EXPECT_EQ(world_GetSharedBSP().GetNumBsps(), 3u);
        (clientFirst ? static_cast<IWorldServerBSP&>(server).Unload() : static_cast<IWorldClientBSP&>(client).Unload());
        EXPECT_FALSE(world_GetSharedBSP().IsLoaded());
        EXPECT_EQ(world_GetSharedBSP().GetNumBsps(), 0u);
        EXPECT_EQ(server.GetPhysicsWorld(), nullptr);
        ExpectClientUnloaded();
    }
}

// A second load unloads the first copy before it reads: nothing of the first
// stays held for the client beside the new world.
TEST_F(WorldParts, LoadingTheClientWorldTwiceUnloadsTheFirst) {
    ASSERT_TRUE(LoadClientShared());
    ASSERT_TRUE(LoadClientPart(ClientFile()));
    // This load reads the world file only, so the sectors from the earlier client file must be
    // gone afterwards; the client file has to be loaded again after each shared load.
    ASSERT_TRUE(LoadClientShared());
    EXPECT_EQ(world_GetSharedBSP().GetHeldPreviousWorldCount(), 0u);
    EXPECT_FALSE(client.GetSectorData()->IsLoaded());
    EXPECT_NE(client.GetPhysicsWorld(), nullptr);
    EXPECT_EQ(client.IsLoaded(), 1);
}

TEST_F(WorldParts, AFailedSharedLoadLeavesTheClientUnloaded) {
    ASSERT_TRUE(LoadClientShared());
    // Half a world file is fed to a client that already has a good world. The old world is not
    // kept as a fallback: after the failure neither it nor the partial one remains.
    std::vector<std::uint8_t> cut(worldFile.begin(), worldFile.begin() + worldFile.size() / 2);
    ByteInStream stream(cut);
    EXPECT_FALSE(client.LoadSharedWorld(stream, kWorldFile));
    ExpectClientUnloaded();
    EXPECT_FALSE(world_GetSharedBSP().IsLoaded());
}

TEST_F(WorldParts, TheWorldNameKeepsAtMost259Characters) {
    // A name of 300 characters is cut rather than refused: the load succeeds and the last 41
    // characters are dropped.
    const std::string name(300, 'n');
    ByteInStream stream(worldFile);
    ASSERT_TRUE(client.LoadSharedWorld(stream, name.c_str()));
    EXPECT_EQ(std::strlen(client.GetWorldName()), 259u);
}

TEST_F(WorldParts, PhysicsWorldsAreMadeAgainAndAFailureUnloadsTheClient) {
    ASSERT_TRUE(LoadServer());
    ASSERT_TRUE(client.InheritServerWorld(kWorldFile));
    ASSERT_TRUE(client.RecreatePhysicsWorld());
    ASSERT_TRUE(server.RecreatePhysicsWorld());
    EXPECT_NE(client.GetPhysicsWorld(), nullptr);
    EXPECT_NE(server.GetPhysicsWorld(), nullptr);

    // With the kit stopped no physics world can be made.
    ASSERT_TRUE(CPhysicsSystem::Instance().Term());
    // The two sides treat the same failure differently: the server stays loaded, while the client
    // unloads completely. The server's claim is then what keeps the shared data alive.
    EXPECT_FALSE(server.RecreatePhysicsWorld());
    EXPECT_EQ(server.IsLoaded(), 1);
    EXPECT_FALSE(client.RecreatePhysicsWorld());
    ExpectClientUnloaded();
    EXPECT_TRUE(world_GetSharedBSP().IsLoaded());
    // The system is started again so that TearDown can unload the server and stop it in the usual
    // order.
    ASSERT_TRUE(CPhysicsSystem::Instance().Init());
}

TEST_F(WorldParts, ServerLoadFailsWithTheKitStopped) {
    ASSERT_TRUE(CPhysicsSystem::Instance().Term());
    EXPECT_FALSE(LoadServer());
    // A failed physics world fails the whole server load, and the shared data already read for it
    // must not stay behind.
    EXPECT_EQ(server.IsLoaded(), 0);
    EXPECT_FALSE(world_GetSharedBSP().IsLoaded());
    ASSERT_TRUE(CPhysicsSystem::Instance().Init());
}

TEST_F(WorldParts, TheWorldBoxIsTheExtentsGrownBy100AndItsFacesAreInside) {
    ASSERT_TRUE(LoadServer());
    QVVector low, high;
    // For y the extents -200 and 300 become -300 and 400; the other axes grow by 100 at each end
    // in the same way.
    server.GetWorldBox(low, high);
    EXPECT_EQ(low, QVVector(-1100, -300, -600));
    EXPECT_EQ(high, QVVector(1100, 400, 1600));
    // Comparisons with NaN are false, so a check that only asked whether a coordinate lies beyond
    // a face would call this point inside. It has to count as outside.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The two corners lie exactly on the faces and count as inside; one step of 0.001 past each of
    // the six faces is already outside.
    const struct {
        QVVector point;
        bool outside;
    } cases[] = {
        {high, false},
        {low, false},
        {{0, 0, 0}, false},
        {{1100.001f, 0, 0}, true},
        {{0, 400.001f, 0}, true},
        {{0, 0, 1600.001f}, true},
        {{-1100.001f, 0, 0}, true},
        {{0, -300.001f, 0}, true},
        {{0, 0, -600.001f}, true},
        {{nan, 0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << " " << c.point.y << " " << c.point.z);
        EXPECT_EQ(server.IsOutsideWorldBox(c.point), c.outside);
    }
    // The same variables are passed again, so the unloaded server must write zero vectors over the
    // old corners and not just leave its arguments alone.
    server.Unload();
    server.GetWorldBox(low, high);
    EXPECT_EQ(low, QVVector());
    EXPECT_EQ(high, QVVector());
}

// Packed positions are compared field by field, so padding bytes in the structure, if there are
// any, cannot affect the result.
bool SamePacked(const QVCompressedPosition& a, const QVCompressedPosition& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.extra == b.extra;
}

// Either side packs with the shared minimum and reciprocal extents in the
// extended form, so what one side packs the other unpacks exactly as the
// packing side would.
TEST_F(WorldParts, PositionsPackedOnOneSideUnpackTheSameOnTheOther) {
    ASSERT_TRUE(LoadServer());
    ASSERT_TRUE(client.InheritServerWorld(kWorldFile));
    ASSERT_NE(g_pCompress, nullptr);
    const CWorldSharedBSP& shared = world_GetSharedBSP();
    // The set covers the origin, both exact corners of the extents, fractional values inside them,
    // points close to the faces, and one position outside on x and y. For the last one the test
    // demands agreement between the sides, not that the position survives.
    const QVVector positions[] = {{0, 0, 0},           {-1000, -200, -500}, {1000, 300, 1500},
                                  {123.25f, -7.5f, 999}, {-999.9f, 299.9f, -499.9f}, {5000, -5000, 0}};
    for (const QVVector& position : positions) {
        SCOPED_TRACE(testing::Message() << position.x << " " << position.y << " " << position.z);
        QVCompressedPosition expected;
        // Packing takes the minimum and the reciprocal extents, while unpacking takes the minimum
        // and the maximum. Both calls need the same final flag, since it selects the form.
        g_pCompress->CompressPosition(expected, position, shared.GetExtentsMin(), shared.GetReciprocalExtents(), true);
        QVVector expectedBack;
        g_pCompress->UncompressPosition(expectedBack, expected, shared.GetExtentsMin(), shared.GetExtentsMax(), true);

        QVCompressedPosition byClient, byServer;
        client.CompressPosition(byClient, position);
        server.CompressPosition(byServer, position);
        EXPECT_TRUE(SamePacked(byClient, expected));
        EXPECT_TRUE(SamePacked(byServer, expected));
        QVVector onServer, onClient;
        // The results are crossed on purpose: the server unpacks what the client packed and the
        // other way round. Comparing with expectedBack, not with the position, allows for what
        // packing rounds off.
        server.DecompressPosition(onServer, byClient);
        client.DecompressPosition(onClient, byServer);
        EXPECT_EQ(onServer, expectedBack);
        EXPECT_EQ(onClient, expectedBack);
    }
}

}  // namespace
