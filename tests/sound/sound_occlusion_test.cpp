// The occlusion test of 3D sounds over worlds of the test's own: which
// world is asked, what the game hears of each hit, and what the voice gets.
#include <gtest/gtest.h>

#include "core/memory/owned.h"
#include "sound/instances/sound_instance_kinds.h"
#include "support/sound_mgr_rig.h"
#include "world/bsp/world_model_object.h"
#include "world/file/world_shared_bsp.h"
#include "world/parts/world_client_bsp.h"
#include "world/parts/world_server_bsp.h"
#include "world/physics/physics_world.h"

using namespace sound_test;

namespace {

// Stands in for the server, client and shared worlds so that the occlusion query of a 3D sound
// meets scripted hits instead of geometry. TestOcclusion asks a world through IntersectSegment,
// which hands the query to that world's HitScript; the script calls the query's filters with
// objects and polygons. Polygon handles are looked up in the shared world, and the rig's game
// shell weighs each known hit through onHit. The fixture registers the three worlds under their
// interface names, and its tests then choose the loaded world, the hits and the sound's flags.
// Later tests follow the result on to the voice's occlusion, volume and reverb routing.
struct ScriptedHit {
    std::uint32_t poly;
    QVVector point;
};

// What a world does with an occlusion query: offers its one world model,
// then each scripted polygon.
struct HitScript {
    std::vector<ScriptedHit> hits;
    // Counted per world, so a test can tell which of the two was asked and how often.
    std::uint32_t queries = 0;
    SegmentQuery last;
    // The object offered before the polygons. Its address must come back in the hits the game
    // hears of.
    CWorldModelObject model;
    CQVObject other{OBJTYPE_MODEL};

    void Run(const SegmentQuery& query) {
        ++queries;
        // Keeps a copy, as the query itself belongs to the caller, so its flags and end point can
        // be checked after the call.
        last = query;
        // A plain model must be turned away by the filter; otherwise ordinary objects would
        // occlude sounds.
        EXPECT_EQ(query.objectFilter(&other, query.filterUser), 0) << "only world models";
        // As in a real query, polygons of a refused object are not offered.
        if (!query.objectFilter(&model, query.filterUser)) return;
        // The filter's answer is not looked at, so every scripted hit is offered whatever it
        // returns. The caller's filterUser pointer goes back to it unchanged.
        for (const ScriptedHit& hit : hits) query.polyFilter(PolyHandle{hit.poly, 0}, query.filterUser, hit.point);
    }
};

class FakeServerWorld final : public IWorldServerBSP {
public:
    const char* GetClassName() const override { return "FakeServerWorld"; }
    void CompressPosition(QVCompressedPosition&, const QVVector&) const override {}
    void DecompressPosition(QVVector&, const QVCompressedPosition&) const override {}
    bool IntersectSegment(const SegmentQuery& query, SegmentQueryResult&) const override {
        script.Run(query);
        // Reports no intersection even though hits were offered, so the sound's result can only
        // come from what its filters gathered.
        return false;
    }
    void Unload() override {}
    bool Load(IInStream&, const char*) override { return false; }
    bool RecreatePhysicsWorld() override { return false; }
    std::uint8_t IsLoaded() const override { return loaded ? 1 : 0; }
    CWorldTree* GetWorldTree() override { return nullptr; }
    CPhysicsWorld* GetPhysicsWorld() const override { return nullptr; }
    void GetWorldBox(QVVector&, QVVector&) const override {}
    bool IsOutsideWorldBox(const QVVector&) const override { return false; }

    // Starts false, so the client world answers until a test sets this.
    bool loaded = false;
    // Mutable because IntersectSegment is const while the script counts and records its queries.
    mutable HitScript script;
};

class FakeClientWorld final : public IWorldClientBSP {
public:
    const char* GetClassName() const override { return "FakeClientWorld"; }
    void CompressPosition(QVCompressedPosition&, const QVVector&) const override {}
    void DecompressPosition(QVVector&, const QVCompressedPosition&) const override {}
    bool IntersectSegment(const SegmentQuery& query, SegmentQueryResult&) const override {
        script.Run(query);
        return false;
    }
    void Unload() override {}
    bool LoadSharedWorld(IInStream&, const char*) override { return false; }
    // The client world always counts as loaded, so the server's flag alone decides which world is
    // asked.
    std::uint8_t IsLoaded() const override { return 1; }
    std::uint8_t IsInherited() const override { return 0; }
    const char* GetWorldName() const override { return ""; }
    bool RecreatePhysicsWorld() override { return false; }
    bool InheritServerWorld(const char*) override { return false; }
    bool LoadClientFile(IInStream&) override { return false; }
    CWorldTree* GetWorldTree() override { return nullptr; }
    WorldSectorData* GetSectorData() override { return nullptr; }
    CPhysicsWorld* GetPhysicsWorld() const override { return nullptr; }
    bool LoadRenderWorldData(IInStream&) override { return false; }
    bool LoadSectors(IInStream&) override { return false; }

    mutable HitScript script;
};

// Polygons 0 and 1 exist, with their surface flags; any other is no hit.
class FakeSharedWorld final : public IWorldSharedBSP {
public:
    FakeSharedWorld() {
        polys[0].textureFlags = 0x11;
        polys[1].textureFlags = 0x22;
        // Only the second polygon gets an index, which lets a test see that the value travels from
        // the polygon to the game's hit.
        polys[1].occlusionIndex = 3;
    }
    const char* GetClassName() const override { return "FakeSharedWorld"; }
    void Release() override {}
    void UnloadWorldAssets() override {}
    bool Load(IInStream&, CWorldTree&, const char*) override { return false; }
    bool BindWorldModel(CQVObject&, const char*, const ObjectCreateInfo&) override { return false; }
    // Null is the answer for an unknown polygon, and the code under test must cope with it; the
    // server's script offers polygon 7 for this.
    const WorldPoly* GetPoly(PolyHandle handle) const override { return handle.polyIndex < 2 ? &polys[handle.polyIndex] : nullptr; }
    const WorldBsp* GetBspFromHandle(PolyHandle) const override { return nullptr; }
    const QVVector* GetWorldOffset() const override { return &offset; }
    QVOwned<CPhysicsWorld> CreatePhysicsWorld() const override { return {}; }
    const char* GetBspName(std::uint32_t) const override { return nullptr; }
    const WorldBsp* GetBspByName(const char*) const override { return nullptr; }
    bool FindBspIndex(const char*, std::uint32_t&) const override { return false; }
    const WorldBsp* GetBsp(std::uint32_t) const override { return nullptr; }
    std::uint32_t GetNumBsps() const override { return 0; }
    bool GetStringTableEntry(std::uint32_t, std::uint32_t, const char*&, std::uint32_t&) const override {
        return false;
    }

    WorldPoly polys[2];
    QVVector offset;
};

class SoundOcclusion : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running on a rig that did not start.
        ASSERT_EQ(rig.Init(), QV_OK);
        // The game weighs a hit by its surface: the first -300 and 0.2, the
        // second -900 and 0.7.
        rig.shell.onHit = [](const QVSoundOcclusionHit& hit, float& occlusion, float& obstruction) {
            // The surface flags are those set in FakeSharedWorld, so the numbers also prove that
            // the right polygon was looked up.
            occlusion = hit.surfaceFlags == 0x11 ? -300.0f : -900.0f;
            obstruction = hit.surfaceFlags == 0x11 ? 0.2f : 0.7f;
        };
        // With the sound at z = 20, these hits lie 16, 1 and 10 units from it. The last names a
        // polygon the shared world does not have.
        server.script.hits = {{0, {0, 0, 4}}, {1, {0, 0, 19}}, {7, {0, 0, 10}}};
        // Only the weaker surface, so a result of -300 where both worlds have hits points to the
        // client.
        client.script.hits = {{0, {0, 0, 4}}};
    }

    C3DSoundInstance* Play(std::uint32_t flags, float inner = 0.0f) {
        PlaySoundInfo info = SoundMgrRig::Info(PLAYSOUND_3D | PLAYSOUND_USEOCCLUSION | flags);
        info.position = {0.0f, 0.0f, 20.0f};
        info.innerRadius = inner;
        // The cast relies on PLAYSOUND_3D, which is always among the flags passed above.
        return static_cast<C3DSoundInstance*>(rig.PlayClient(info));
    }

    SoundMgrRig rig;
    FakeServerWorld server;
    FakeClientWorld client;
    FakeSharedWorld shared;
    // Members are destroyed in reverse order, so the registrations declared after the worlds go
    // first and never point to a world that is gone.
    CImplementationRegistration serverReg_{&server, kWorldServerBSPName, kWorldServerBSPVersion};
    CImplementationRegistration clientReg_{&client, kWorldClientBSPName, kWorldClientBSPVersion};
    CImplementationRegistration sharedReg_{&shared, kWorldSharedBSPName, kWorldSharedBSPVersion};
};

TEST_F(SoundOcclusion, TakesTheLeastOcclusionAndTheMostObstructionOfEveryHit) {
    server.loaded = true;
    C3DSoundInstance* const sound = Play(0);
    // The outputs start at values no hit gives, so leftovers would show. The lesser of -300 and
    // -900 and the greater of 0.2 and 0.7 must replace them.
    float occlusion = 1.0f;
    float obstruction = -1.0f;
    ASSERT_EQ(sound->TestOcclusion(&occlusion, &obstruction), QV_OK);
    EXPECT_EQ(occlusion, -900.0f);
    EXPECT_FLOAT_EQ(obstruction, 0.7f);
    ASSERT_EQ(rig.shell.hits.size(), 2u) << "the polygon the world does not know is skipped";
    EXPECT_EQ(rig.shell.hits[1].occlusionIndex, 3u);
    EXPECT_EQ(rig.shell.hits[1].object, &server.script.model);
    EXPECT_EQ(server.script.last.flags, 7u);
    // The segment ends at the sound's own position.
    EXPECT_EQ(server.script.last.to.z, 20.0f);
    EXPECT_EQ(client.script.queries, 0u);
}

TEST_F(SoundOcclusion, HitsInsideTheInnerRadiusAreIgnoredWhenAsked) {
    server.loaded = true;
    float occlusion = 0.0f;
    float obstruction = 0.0f;
    // With a radius of 5, the hit at z = 19 is 1 unit from the sound and drops out, while the one
    // at z = 4 is 16 units away and counts.
    ASSERT_EQ(Play(PLAYSOUND_USEOCCLUSION_NOINNERRADIUS, 5.0f)->TestOcclusion(&occlusion, &obstruction), QV_OK);
    EXPECT_EQ(occlusion, -300.0f) << "the hit 1 unit from the sound is ignored";
    EXPECT_FLOAT_EQ(obstruction, 0.2f);
    EXPECT_EQ(rig.shell.hits.size(), 2u) << "the game still hears of it";
    // The same radius without the flag, which shows that the radius alone ignores nothing.
    ASSERT_EQ(Play(0, 5.0f)->TestOcclusion(&occlusion, &obstruction), QV_OK);
    EXPECT_EQ(occlusion, -900.0f) << "without the flag every hit counts";
}

TEST_F(SoundOcclusion, TheClientWorldIsAskedOnceTheServerHasNone) {
    C3DSoundInstance* const sound = Play(0);
    float occlusion = 0.0f;
    float obstruction = 0.0f;
    ASSERT_EQ(sound->TestOcclusion(&occlusion, &obstruction), QV_OK);
    EXPECT_EQ(client.script.queries, 1u);
    EXPECT_EQ(server.script.queries, 0u);
    // The client's script has only polygon 0, hence its -300 instead of the server's -900.
    EXPECT_EQ(occlusion, -300.0f);
    server.loaded = true;
    ASSERT_EQ(sound->TestOcclusion(&occlusion, &obstruction), QV_OK);
    EXPECT_EQ(server.script.queries, 1u) << "asked afresh each time";
    // The choice is not remembered after the server answered once: unloading it sends the next
    // query back to the client.
    server.loaded = false;
    ASSERT_EQ(sound->TestOcclusion(&occlusion, &obstruction), QV_OK);
    EXPECT_EQ(client.script.queries, 2u);
}

TEST_F(SoundOcclusion, A3DVoiceGetsThePairAndA2DVoiceLosesVolume) {
    server.loaded = true;
    C3DSoundInstance* const on3D = Play(0);
    // The voice is started by hand so that the kind under test does not depend on a manager
    // update.
    ASSERT_EQ(on3D->Start3DVoice(), QV_OK);
    // Clears what starting the voice recorded, so the occlusion call found below comes from
    // Update.
    rig.Fake().ClearCalls();
    on3D->Update(10);
    ASSERT_FALSE(rig.Fake().CallsOf("Set3DVoiceOcclusion(").empty());
    EXPECT_NE(rig.Fake().CallsOf("Set3DVoiceOcclusion(").back().find(", -900, 0.7)"), std::string::npos);

    server.script.hits = {{0, {0, 0, 4}}};
    // Leaves obstruction unwritten; the 2D check below looks only at the volume.
    rig.shell.onHit = [](const QVSoundOcclusionHit&, float& occlusion, float&) { occlusion = -30.0f; };
    PlaySoundInfo info = SoundMgrRig::Info(PLAYSOUND_3D | PLAYSOUND_USEOCCLUSION);
    info.position = {0.0f, 0.0f, 20.0f};
    info.innerRadius = 50.0f;
    CSoundInstance* const on2D = rig.PlayClient(info);
    // This sound is also 3D by its flags, but on a 2D voice there is no occlusion setting to use,
    // so the loss has to go into the volume.
    ASSERT_EQ(on2D->Start2DVoice(), QV_OK);
    on2D->Update(10);
    // 100 + (-30) = 70.
    EXPECT_EQ(on2D->GetAppliedVolume(), 70u) << "100 less the occlusion";
}

TEST_F(SoundOcclusion, WithSecondaryReverbsTheVoiceIsRoutedByItsPlace) {
    server.loaded = true;
    // Has to be on before the Update below, where the sound looks for a reverb for its place.
    rig.Mgr().SetSecondaryReverbsActive(true);
    rig.shell.filterName = "Cave";
    C3DSoundInstance* const sound = Play(0);
    ASSERT_EQ(sound->Start3DVoice(), QV_OK);
    sound->Update(10);
    EXPECT_EQ(sound->GetSecondaryReverb(), 1) << "the second free slot is taken";
    EXPECT_EQ(rig.Fake().CountOf("RouteToSecondaryReverb"), 1u);
    // The slot counts the voices routed to it; this sound is the only one.
    EXPECT_EQ(rig.Mgr().GetSecondaryReverbSlot(1).useCount, 1);
    // Releasing the voice has to give back its share of the slot, or the count would never fall to
    // 0 and the slot would stay taken.
    sound->ReleaseVoice(true);
    EXPECT_EQ(rig.Mgr().GetSecondaryReverbSlot(1).useCount, 0);
    EXPECT_EQ(sound->GetSecondaryReverb(), -1);
    // Switched off again before the fixture's members are destroyed.
    rig.Mgr().SetSecondaryReverbsActive(false);
}

}  // namespace
