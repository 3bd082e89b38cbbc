// The server's common, model, physics and sound interfaces as the game
// module reaches them: bad and stale handles, the change bits that reach
// the clients, setters that change nothing, model changes that keep
// attachments on their names, the physics moves and the sound requests.
#include "server/interface/server_side_interfaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "objects/base/object_mgr.h"
#include "objects/instances/model_instance.h"
#include "objects/models/anim_tracker.h"
#include "objects/models/model.h"
#include "qv_message.h"
#include "qv_server.h"
#include "qv_sound_info.h"
#include "server/interface/server_interface.h"
#include "server/objects/server_obj_data.h"
#include "server/replication/replication_bits.h"
#include "server/sounds/sound_tracker.h"
#include "tests/objects/support/anim_fixtures.h"
#include "tests/server/clients/client_fixture.h"
#include "tests/server/support/sound_requests.h"
#include "tests/server/support/test_server_probe.h"
#include "tests/support/report_watch.h"
#include "tools/net/replication_records.h"
#include "world/move/move_flags.h"

namespace {

// Through this the tests call into the game module, which then uses the interfaces through its own
// holders. The tests that need it first check that it is set.
QV_HOLDER(ITestServerProbe, g_probe, kTestServerProbeName, kTestServerProbeVersion);

// No files on disk: SetUp writes both models from the descriptions below and mounts them as an
// archive under these names.
constexpr const char* kModelA = "models\\a.Model00p";
constexpr const char* kModelB = "models\\b.Model00p";
// Any file the server has serves as a sound's.
constexpr const char* kSoundFile = "worlds\\box.World00p";
// Bit 0 of SetObjectDims: grow through the move code.
constexpr std::uint32_t kDimsThroughMoveCodeFlag = 0x1;
// NaN compares false with everything, so a plain range check can let it through. The setters are
// therefore tried with it as well as with infinity.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Sockets "grip" and "top", nodes root, arm, hand; animations "walk" and
// "turn"; one piece with two material slots.
ModelDesc ModelA() {
    ModelDesc desc;
    ModelLodDesc lod;
    // Slots count from 0, so material 1 gives the model the slots 0 and 1. The material test
    // relies on these two.
    lod.material = 1;
    desc.pieces = {{"body", {lod}}};
    desc.geometry = true;
    // The order of nodes and sockets is part of the tests. Attachments number the sockets first,
    // so "grip" is 0 and "top" is 1, followed by root at 2, arm at 3 and hand at 4.
    desc.nodes = {{"root", -1, 0, At(0, 0, 0)}, {"arm", 0, 0, At(0, 10, 0)}, {"hand", 1, 0, At(0, 20, 0)}};
    desc.sockets = {{2, "grip", {}, {}, 1.0f}, {0, "top", {}, {0, 5, 0}, 1.0f}};
    AddStoredAnimation(desc, AnimWithKeys("walk", {{0, ""}, {100, ""}}), StillPoses(desc, 2));
    AddStoredAnimation(desc, AnimWithKeys("turn", {{0, ""}, {200, ""}}), StillPoses(desc, 2));
    return desc;
}

// The same names in other places, "top" missing: sockets "extra" and "grip",
// nodes root, hand, spare, arm.
ModelDesc ModelB() {
    ModelDesc desc;
    // With two sockets in front, root is 2, hand 3, spare 4 and arm 5. Arm and hand so have other
    // numbers than in ModelA, and the added "spare" moves arm further back.
    desc.nodes = {{"root", -1, 0, At(0, 0, 0)},
                  {"hand", 0, 0, At(0, 20, 0)},
                  {"spare", 0, 0, At(5, 0, 0)},
                  {"arm", 0, 0, At(0, 10, 0)}};
    desc.sockets = {{2, "extra", {}, {}, 1.0f}, {1, "grip", {}, {}, 1.0f}};
    AddStoredAnimation(desc, AnimWithKeys("walk", {{0, ""}, {100, ""}}), StillPoses(desc, 2));
    return desc;
}

// Adds a client of its own to the server's replication table, so a test can read which changes the
// client is owed. Typically a test empties the bits with TakeBits, calls a setter and then looks
// at what it marked.
class ServerSideInterfacesTest : public ServerClientsTest {
protected:
    void SetUp() override {
        // The archive has to be mounted before the models in it are asked for, and here that is
        // done even before the base class sets up the server.
        ASSERT_TRUE(harness.MountArchive({{kModelA, WriteModelFile(ModelA())}, {kModelB, WriteModelFile(ModelB())}}));
        ServerClientsTest::SetUp();
        RunWorld();
        table = server->GetReplicationTable();
        ASSERT_NE(table, nullptr);
        // The table and the client have to know each other: the table gets the client's address
        // and the client gets the row it was given. TakeBits uses the same row.
        row = table->AddClient(1, &client);
        client.replicationRow = row;
        // Plain objects are not sent; lights are.
        box = Make(OBJTYPE_LIGHT);
        model = Make(OBJTYPE_MODEL, kModelA);
        ASSERT_NE(box, nullptr);
        ASSERT_NE(model, nullptr);
    }
    void TearDown() override {
        // Done before the base class tears down. The table belongs to the server, and the client
        // it points to is a member of this fixture.
        table->RemoveClient(row);
        ServerClientsTest::TearDown();
    }
    // Objects start visible and at the same place, 100 units up, so a test that needs them apart
    // has to move them. The result is null when the server refuses the object.
    CQVObject* Make(std::uint16_t type, const char* file = "", const char* name = "") {
        ObjectCreateInfo info;
        std::snprintf(info.name, sizeof(info.name), "%s", name);
        info.objectType = type;
        info.flags = kObjVisible;
        info.pos = {0, 100, 0};
        std::snprintf(info.fileName, sizeof(info.fileName), "%s", file);
        CGameObject* const game = server->CreateObject(crate, info);
        return game ? game->engineObject : nullptr;
    }
    // Removed by the game and gone after the frame.
    CQVObject* MakeStale(std::uint16_t type, const char* file = "") {
        // The frame is needed because the removal through the interface completes there. The
        // pointer returned may afterwards be passed to the interfaces but not followed; IsLive,
        // too, is given nothing but the pointer.
        CQVObject* const gone = Make(type, file);
        EXPECT_EQ(sm_GetServerInterface().RemoveObject(gone), QV_OK);
        EXPECT_EQ(harness.Frame(10), QV_OK);
        EXPECT_FALSE(server->GetObjectMgr().IsLive(gone));
        return gone;
    }
    // The change bits the client is owed for the object since the last call.
    std::uint32_t TakeBits(CQVObject* object) {
        // A negative index means the object is not replicated, and then no change can be owed for
        // it.
        const std::int32_t index = sm_GetServerData(*object)->replicationIndex;
        if (index < 0) return 0;
        const auto id = static_cast<std::uint32_t>(index);
        // kRepNew is masked out because an object not yet sent is no change. Clearing the flags
        // afterwards makes the next call report later changes only, so a test calls this once up
        // front to drop what creation left behind.
        const std::uint32_t bits = table->GetEntryFlags(row, id) & ~kRepNew;
        table->SetEntryFlags(row, id, 0);
        return bits;
    }
    // The cast holds because SetUp makes model with OBJTYPE_MODEL and checks it. Since the model
    // can be swapped, ask for GetModel() anew and don't keep its result.
    CModelInstance& Instance() { return static_cast<CModelInstance&>(*model); }

    CServerReplicationTable* table = nullptr;
    CServerClient client{7, nullptr, true};
    std::uint32_t row = 0;
    CQVObject* box = nullptr;
    CQVObject* model = nullptr;
    // Bound when the fixture is constructed, before SetUp runs. They are the very objects the
    // server interface hands to the game, as the first test checks by address.
    IQVCommon& common = sm_GetCommonInterface();
    IQVModel& models = sm_GetModelInterface();
    IQVPhysics& physics = sm_GetPhysicsInterface();
    IQVSoundMgr& sounds = sm_GetSoundMgrInterface();
};

TEST_F(ServerSideInterfacesTest, TheServerInterfaceHandsOutTheFourObjects) {
    IQVServer& api = sm_GetServerInterface();
    // Addresses are compared, so a second object of the same class would fail. The model interface
    // can be reached both from the server interface and from the common one.
    EXPECT_EQ(api.GetCommon(), &common);
    EXPECT_EQ(api.GetPhysics(), &physics);
    EXPECT_EQ(api.GetSoundMgr(), &sounds);
    EXPECT_EQ(api.GetModelInterface(), &models);
    EXPECT_EQ(common.GetModelInterface(), &models);
    EXPECT_STREQ(common.GetClassName(), "CQVCommonServer");
    EXPECT_STREQ(models.GetClassName(), "CQVModelServer");
    EXPECT_STREQ(physics.GetClassName(), "CQVPhysicsServer");
    EXPECT_STREQ(sounds.GetClassName(), "CQVSoundMgrServer");
}

TEST_F(ServerSideInterfacesTest, NullAndStaleObjectsGetTheNullAnswerInEverySlotKind) {
    // Made before the watch starts, so the reports checked below come from the calls in this test.
    // One is a model and one a plain object, because the model slots could otherwise refuse the
    // second for its type.
    CQVObject* const staleModel = MakeStale(OBJTYPE_MODEL, kModelA);
    CQVObject* const staleBox = MakeStale(OBJTYPE_OBJECT);
    ReportWatch watch(2);
    // The outputs start with values no refusal would give. At the end this shows which of them a
    // refused call clears and which it leaves alone.
    std::uint32_t word = 5;
    float value = 5.0f;
    QVVector vector(1, 2, 3);
    char text[16] = "x";
    ObjectCreateInfo info;
    CollisionInfo standing;
    CQVObject* children[2] = {};
    std::uint32_t count = 9;
    std::uint32_t total = 9;
    // The cast gives the list one element type, as nullptr alone has a type of its own. The same
    // calls then run for null, the stale model and the stale object.
    for (CQVObject* bad : {static_cast<CQVObject*>(nullptr), staleModel, staleBox}) {
        SCOPED_TRACE(bad == staleModel ? "stale model" : bad ? "stale object" : "null");
        EXPECT_EQ(common.SetObjectResource(bad, 0, 0, kModelB), QV_INVALIDPARAMS);
        EXPECT_EQ(common.SetObjectFilenames(bad, &info), QV_INVALIDPARAMS);
        EXPECT_EQ(common.GetObjectFlags(bad, 0, &word), QV_INVALIDPARAMS);
        EXPECT_EQ(common.SetObjectFlags(bad, 0, 1, 1), QV_INVALIDPARAMS);
        EXPECT_EQ(common.GetAttachments(bad, children, 2, &count, &total), QV_INVALIDPARAMS);
        EXPECT_EQ(common.NumAttachments(bad, &count), QV_INVALIDPARAMS);
        EXPECT_EQ(common.GetObjectType(bad, &word), QV_INVALIDPARAMS);

        EXPECT_EQ(models.GetNumNodes(bad, &word), QV_INVALIDPARAMS);
        EXPECT_EQ(models.GetCurAnimTime(bad, kMainTrackerId, &word), QV_INVALIDPARAMS);
        EXPECT_EQ(models.SetCurAnim(bad, kMainTrackerId, 1, false), QV_INVALIDPARAMS);
        EXPECT_EQ(models.SetLooping(bad, kMainTrackerId, true), QV_INVALIDPARAMS);
        EXPECT_EQ(models.SetPieceHideStatus(bad, 0, true), QV_INVALIDPARAMS);
        EXPECT_EQ(models.AddTracker(bad, 1, true), QV_INVALIDPARAMS);
        EXPECT_EQ(models.UpdateMainTracker(bad, 0.1f), QV_INVALIDPARAMS);
        EXPECT_EQ(models.GetModelFilename(bad, text, sizeof(text)), QV_INVALIDPARAMS);
        EXPECT_EQ(models.SetMaterialFilename(bad, 0, "m"), QV_INVALIDPARAMS);

        // The first of two slots here that do not answer QV_INVALIDPARAMS. A yes-or-no question
        // gets QV_NO, and GetMass below reports QV_OK without writing the mass, so value keeps its
        // 5.
        EXPECT_EQ(physics.IsWorldTreeLinkedModel(bad), QV_NO);
        EXPECT_EQ(physics.GetMass(bad, &value), QV_OK);
        EXPECT_EQ(physics.GetObjectDims(bad, &vector), QV_INVALIDPARAMS);
        EXPECT_EQ(physics.SetObjectDims(bad, &vector, 0), QV_INVALIDPARAMS);
        EXPECT_EQ(physics.SetVelocity(bad, vector), QV_INVALIDPARAMS);
        EXPECT_EQ(physics.SetAcceleration(bad, vector), QV_INVALIDPARAMS);
        EXPECT_EQ(physics.MoveObject(bad, vector, 0), QV_INVALIDPARAMS);
        EXPECT_EQ(physics.GetStandingOn(bad, &standing), QV_INVALIDPARAMS);
    }
    // Refused getters set their number to 0, while the text buffer and the mass stay as they were.
    // Callers can therefore not tell a refusal from the output alone.
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(value, 5.0f);
    EXPECT_EQ(count, 0u);
    EXPECT_STREQ(text, "x");
    // The name in the report depends on the slot. GetNumNodes reports under the shared interface's
    // name, UpdateMainTracker under that of the server's class, so both forms are checked.
    EXPECT_TRUE(
        watch.Prints().Contains("QV ERROR: CQVCommonServer::GetObjectFlags "
                                "returned QV_INVALIDPARAMS ( )"));
    EXPECT_TRUE(watch.Prints().Contains("QV ERROR: IQVModel::GetNumNodes returned QV_INVALIDPARAMS ( )"));
    EXPECT_TRUE(
        watch.Prints().Contains("QV ERROR: CQVModelServer::UpdateMainTracker "
                                "returned QV_INVALIDPARAMS ( )"));
    EXPECT_TRUE(
        watch.Prints().Contains("QV ERROR: CQVPhysicsServer::SetObjectDims "
                                "returned QV_INVALIDPARAMS ( )"));
}

// Every slot that takes an object answers a removed one as it answers null:
// the engine never reads an object the game kept after it was removed.
TEST_F(ServerSideInterfacesTest, EveryObjectSlotAnswersAStaleObjectAsNull) {
    CQVObject* const stale = MakeStale(OBJTYPE_MODEL, kModelA);
    std::uint32_t u = 0;
    float f = 0.0f;
    std::int32_t i = 0;
    bool b = false;
    char text[16] = "root";
    QVTransform t;
    QVRigidTransform r;
    QVVector v(1, 1, 1);
    CollisionInfo standing;
    CQVObject* children[2] = {};
    ObjectCreateInfo info;
    // The name is there for the failure message, as the calls look alike. std::function is used
    // because the lambdas capture the shared outputs, which a plain function pointer cannot do.
    struct Slot {
        const char* name;
        std::function<QVResult(CQVObject*)> call;
    };
    // A slot that takes an object needs an entry here to be covered by this test. The outputs are
    // shared between the entries and overwritten freely, since the result codes are all that is
    // compared. Slots with two overloads appear twice, once for each.
    const Slot slots[] = {
        {"GetSocket", [&](CQVObject* o) { return models.GetSocket(o, "root", &u); }},
        {"GetSocketTransform", [&](CQVObject* o) { return models.GetSocketTransform(o, 0, &t, false); }},
        {"GetNumPieces", [&](CQVObject* o) { return models.GetNumPieces(o, &u); }},
        {"GetPieceFromIndex", [&](CQVObject* o) { return models.GetPieceFromIndex(o, 0, &u); }},
        {"GetPiece", [&](CQVObject* o) { return models.GetPiece(o, "root", &u); }},
        {"GetPieceName", [&](CQVObject* o) { return models.GetPieceName(o, &u, text, sizeof(text)); }},
        {"GetPieceHideStatus", [&](CQVObject* o) { return models.GetPieceHideStatus(o, 0, &b); }},
        {"SetPieceHideStatus", [&](CQVObject* o) { return models.SetPieceHideStatus(o, 0, false); }},
        {"GetLODDistanceBias", [&](CQVObject* o) { return models.GetLODDistanceBias(o, &f); }},
        {"SetLODDistanceBias", [&](CQVObject* o) { return models.SetLODDistanceBias(o, 0.5f); }},
        {"GetNode", [&](CQVObject* o) { return models.GetNode(o, "root", &u); }},
        {"GetNodeName", [&](CQVObject* o) { return models.GetNodeName(o, 0, text, sizeof(text)); }},
        {"GetNodeTransform", [&](CQVObject* o) { return models.GetNodeTransform(o, 0, &t, false); }},
        {"GetNextModelNode", [&](CQVObject* o) { return models.GetNextModelNode(o, 0, &u); }},
        {"GetFirstModelNode", [&](CQVObject* o) { return models.GetFirstModelNode(o, &u); }},
        {"GetNumChildren", [&](CQVObject* o) { return models.GetNumChildren(o, 0, &u); }},
        {"GetChild", [&](CQVObject* o) { return models.GetChild(o, 0, 0, &u); }},
        {"GetParent", [&](CQVObject* o) { return models.GetParent(o, 0, &u); }},
        {"GetNumNodes", [&](CQVObject* o) { return models.GetNumNodes(o, &u); }},
        {"GetBindPoseNodeTransform", [&](CQVObject* o) { return models.GetBindPoseNodeTransform(o, 0, &t); }},
        {"AddNodeControlFn", [&](CQVObject* o) { return models.AddNodeControlFn(o, nullptr, nullptr); }},
        {"AddNodeControlFn", [&](CQVObject* o) { return models.AddNodeControlFn(o, 0, nullptr, nullptr); }},
        {"RemoveNodeControlFn", [&](CQVObject* o) { return models.RemoveNodeControlFn(o, nullptr, nullptr); }},
        {"RemoveNodeControlFn", [&](CQVObject* o) { return models.RemoveNodeControlFn(o, 0, nullptr, nullptr); }},
        {"UpdateMainTracker", [&](CQVObject* o) { return models.UpdateMainTracker(o, 0.5f); }},
        {"GetNumAnimations", [&](CQVObject* o) { return models.GetNumAnimations(o, &u); }},
        {"GetAnimInterpolationTime", [&](CQVObject* o) { return models.GetAnimInterpolationTime(o, 0, &u); }},
        {"GetModelAnimUserDims", [&](CQVObject* o) { return models.GetModelAnimUserDims(o, 0, &v); }},
        {"GetAnimLength", [&](CQVObject* o) { return models.GetAnimLength(o, 0, &u); }},
        {"GetAnimKeyFrames", [&](CQVObject* o) { return models.GetAnimKeyFrames(o, 0, &u); }},
        {"GetAnimNodeTransform", [&](CQVObject* o) { return models.GetAnimNodeTransform(o, 0, 0, 0, &t); }},
        {"GetPlaybackState", [&](CQVObject* o) { return models.GetPlaybackState(o, kMainTrackerId, &u); }},
        {"AddTracker", [&](CQVObject* o) { return models.AddTracker(o, kMainTrackerId, false); }},
        {"RemoveTracker", [&](CQVObject* o) { return models.RemoveTracker(o, kMainTrackerId); }},
        {"SetAnimBlend", [&](CQVObject* o) { return models.SetAnimBlend(o, kMainTrackerId, 0.5f); }},
        {"CopyAnimation", [&](CQVObject* o) { return models.CopyAnimation(o, kMainTrackerId, kMainTrackerId); }},
        {"GetAnimIndex", [&](CQVObject* o) { return models.GetAnimIndex(o, "root", &u); }},
        {"GetAnimName", [&](CQVObject* o) { return models.GetAnimName(o, 0, text, sizeof(text)); }},
        {"GetCurAnim", [&](CQVObject* o) { return models.GetCurAnim(o, kMainTrackerId, &u); }},
        {"SetCurAnim", [&](CQVObject* o) { return models.SetCurAnim(o, kMainTrackerId, 0, false); }},
        {"GetIsInterpolating", [&](CQVObject* o) { return models.GetIsInterpolating(o, kMainTrackerId); }},
        {"ResetAnim", [&](CQVObject* o) { return models.ResetAnim(o, kMainTrackerId); }},
        {"GetLooping", [&](CQVObject* o) { return models.GetLooping(o, kMainTrackerId); }},
        {"SetLooping", [&](CQVObject* o) { return models.SetLooping(o, kMainTrackerId, false); }},
        {"GetPlaying", [&](CQVObject* o) { return models.GetPlaying(o, kMainTrackerId); }},
        {"SetPlaying", [&](CQVObject* o) { return models.SetPlaying(o, kMainTrackerId, false); }},
        {"GetCurAnimLength", [&](CQVObject* o) { return models.GetCurAnimLength(o, kMainTrackerId, &u); }},
        {"GetCurAnimTime", [&](CQVObject* o) { return models.GetCurAnimTime(o, kMainTrackerId, &u); }},
        {"SetCurAnimTime", [&](CQVObject* o) { return models.SetCurAnimTime(o, kMainTrackerId, 0); }},
        {"SetAnimRate", [&](CQVObject* o) { return models.SetAnimRate(o, kMainTrackerId, 0.5f); }},
        {"GetAnimRate", [&](CQVObject* o) { return models.GetAnimRate(o, kMainTrackerId, &f); }},
        {"GetWeightSet", [&](CQVObject* o) { return models.GetWeightSet(o, "root", &u); }},
        {"GetTrackerWeightSet", [&](CQVObject* o) { return models.GetTrackerWeightSet(o, kMainTrackerId, &u); }},
        {"SetWeightSet", [&](CQVObject* o) { return models.SetWeightSet(o, kMainTrackerId, 0); }},
        {"FindPhysicsWeightSet", [&](CQVObject* o) { return models.FindPhysicsWeightSet(o, "root", &i); }},
        {"SetPhysicsWeightSet", [&](CQVObject* o) { return models.SetPhysicsWeightSet(o, 0); }},
        {"GetPhysicsWeightSet", [&](CQVObject* o) { return models.GetPhysicsWeightSet(o, &i); }},
        {"GetPhysicsVisNode", [&](CQVObject* o) { return models.GetPhysicsVisNode(o, &u); }},
        {"DirtyAllNodeTransforms", [&](CQVObject* o) { return models.DirtyAllNodeTransforms(o); }},
        {"DirtyNodeTransform", [&](CQVObject* o) { return models.DirtyNodeTransform(o, 0); }},
        {"UpdateModelAttachments", [&](CQVObject* o) { return models.UpdateModelAttachments(o); }},
        {"GetModelFilename", [&](CQVObject* o) { return models.GetModelFilename(o, text, sizeof(text)); }},
        {"GetMaterialFilename", [&](CQVObject* o) { return models.GetMaterialFilename(o, 0, text, sizeof(text)); }},
        {"SetMaterialFilename", [&](CQVObject* o) { return models.SetMaterialFilename(o, 0, "root"); }},
        {"GetMovementEncodingTransform", [&](CQVObject* o) { return models.GetMovementEncodingTransform(o, &r); }},
        {"ResetMovementEncodingTransform", [&](CQVObject* o) { return models.ResetMovementEncodingTransform(o); }},
        {"SetMovementEncodingTracker",
         [&](CQVObject* o) { return models.SetMovementEncodingTracker(o, kMainTrackerId); }},
        {"DisableMovementEncoding", [&](CQVObject* o) { return models.DisableMovementEncoding(o); }},
        {"SetObjectResource", [&](CQVObject* o) { return common.SetObjectResource(o, 0, 0, kModelB); }},
        {"SetObjectFilenames", [&](CQVObject* o) { return common.SetObjectFilenames(o, &info); }},
        {"GetObjectFlags", [&](CQVObject* o) { return common.GetObjectFlags(o, 0, &u); }},
        {"SetObjectFlags", [&](CQVObject* o) { return common.SetObjectFlags(o, 0, 1, 1); }},
        {"GetAttachments", [&](CQVObject* o) { return common.GetAttachments(o, children, 2, &u, &u); }},
        {"NumAttachments", [&](CQVObject* o) { return common.NumAttachments(o, &u); }},
        {"GetObjectType", [&](CQVObject* o) { return common.GetObjectType(o, &u); }},
        {"IsWorldTreeLinkedModel", [&](CQVObject* o) { return physics.IsWorldTreeLinkedModel(o); }},
        {"GetMass", [&](CQVObject* o) { return physics.GetMass(o, &f); }},
        {"SetMass", [&](CQVObject* o) { return physics.SetMass(o, 2.0f); }},
        {"GetMotionCoefficient", [&](CQVObject* o) { return physics.GetMotionCoefficient(o, &f); }},
        {"SetMotionCoefficient", [&](CQVObject* o) { return physics.SetMotionCoefficient(o, 2.0f); }},
        {"GetObjectDims", [&](CQVObject* o) { return physics.GetObjectDims(o, &v); }},
        {"SetObjectDims", [&](CQVObject* o) { return physics.SetObjectDims(o, &v, 0); }},
        {"GetVelocity", [&](CQVObject* o) { return physics.GetVelocity(o, &v); }},
        {"SetVelocity", [&](CQVObject* o) { return physics.SetVelocity(o, v); }},
        {"GetForceIgnoreLimit", [&](CQVObject* o) { return physics.GetForceIgnoreLimit(o, &f); }},
        {"SetForceIgnoreLimit", [&](CQVObject* o) { return physics.SetForceIgnoreLimit(o, 2.0f); }},
        {"GetAcceleration", [&](CQVObject* o) { return physics.GetAcceleration(o, &v); }},
        {"SetAcceleration", [&](CQVObject* o) { return physics.SetAcceleration(o, v); }},
        {"MoveObject", [&](CQVObject* o) { return physics.MoveObject(o, v, 0); }},
        {"GetStandingOn", [&](CQVObject* o) { return physics.GetStandingOn(o, &standing); }},
    };
    for (const Slot& slot : slots) {
        // Null is asked first and its answer is the measure for the stale object. No fixed code
        // could be used: IsWorldTreeLinkedModel says QV_NO and GetMass QV_OK where others refuse.
        const QVResult null = slot.call(nullptr);
        EXPECT_EQ(slot.call(stale), null) << slot.name;
    }
}

TEST_F(ServerSideInterfacesTest, ReportLevelsFollowTheSlot) {
    struct Case {
        const char* line;
        // The lowest report level at which the line is printed. At that level and above it must
        // appear, and below it must not.
        std::int32_t lowestLevel;
    };
    const Case cases[] = {
        {"QV ERROR: CQVCommonServer::NumAttachments returned QV_INVALIDPARAMS ( "
         ")",
         1},
        {"QV ERROR: CQVCommonServer::GetObjectFlags returned QV_INVALIDPARAMS ( "
         ")",
         2},
        {"QV ERROR: CQVPhysicsServer::SetVelocity returned QV_INVALIDPARAMS ( )", 1},
        {"QV ERROR: CQVPhysicsServer::MoveObject returned QV_INVALIDPARAMS ( )", 1},
        {"QV ERROR: SPhysicsQV::SetObjectDims returned QV_INVALIDPARAMS ( )", 2},
        {"QV ERROR: CQVSoundMgrServer::KillSound returned QV_INVALIDPARAMS ( )", 1},
    };
    // Needed for the SPhysicsQV line: the object is valid, but its shape comes from the world
    // model, so the refusal comes from another place than the one for null.
    CQVObject* const container = Make(OBJTYPE_CONTAINER, "", "Box0");
    ASSERT_NE(container, nullptr);
    for (const Case& c : cases) {
        // The six refused calls run at each level, and one line is looked for each time. For a
        // line of level 2 the answers are no, no, yes; for one of level 1 they are no, yes, yes.
        for (std::int32_t level = 0; level <= 2; ++level) {
            SCOPED_TRACE(std::string(c.line) + " at " + std::to_string(level));
            // A new watch for each round, so a line printed at one level is not found at the next.
            ReportWatch watch(level);
            std::uint32_t word = 0;
            QVVector dims(1, 1, 1);
            common.NumAttachments(nullptr, &word);
            common.GetObjectFlags(nullptr, 0, &word);
            physics.SetVelocity(nullptr, dims);
            physics.MoveObject(nullptr, dims, 0);
            physics.SetObjectDims(container, &dims, 0);
            sounds.KillSound(nullptr);
            EXPECT_EQ(watch.Prints().Contains(c.line), level >= c.lowestLevel);
        }
    }
}

TEST_F(ServerSideInterfacesTest, FlagsKeepTheUnmaskedBitsAndStartTheMovement) {
    std::uint32_t flags = 0;
    ASSERT_EQ(common.GetObjectFlags(box, kObjectFlagsType, &flags), QV_OK);
    // Cleared by hand so that a set bit afterwards must come from the call under test. The cast
    // brings the result of ~, which is an int, back to the width of the field.
    box->internalFlags &= static_cast<std::uint16_t>(~kInternalMovePending);
    // Unchanged masked bits write nothing.
    EXPECT_EQ(common.SetObjectFlags(box, kObjectFlagsType, flags, 0xFF), QV_OK);
    EXPECT_EQ(box->internalFlags & kInternalMovePending, 0);
    // The mask names bits 4 and 5 and the value sets bit 4 alone. So bit 4 is set, bit 5 is
    // cleared and the rest stays, which is what the expected expression below spells out.
    EXPECT_EQ(common.SetObjectFlags(box, kObjectFlagsType, 0x10, 0x30), QV_OK);
    EXPECT_EQ(box->flags, (flags & ~0x30u) | 0x10u);
    EXPECT_NE(box->internalFlags & kInternalMovePending, 0);

    // The user flags are a word of their own, read and written by the type given, so this does not
    // touch the flags checked above.
    EXPECT_EQ(common.SetObjectFlags(box, kObjectUserFlagsType, 0x21, 0xFF), QV_OK);
    EXPECT_EQ(common.GetObjectFlags(box, kObjectUserFlagsType, &flags), QV_OK);
    EXPECT_EQ(flags, 0x21u);
    // Client flags are no server object's.
    EXPECT_EQ(common.GetObjectFlags(box, kObjectClientFlagsType, &flags), QV_INVALIDPARAMS);
    EXPECT_EQ(common.SetObjectFlags(box, kObjectClientFlagsType, 1, 1), QV_INVALIDPARAMS);
}

TEST_F(ServerSideInterfacesTest, ResourcesAreRefusedOutsideTheCreateRecord) {
    // 16 is the first index past the slots 0 to 15. The largest value is tried as well because it
    // would turn into -1 if the index were treated as signed.
    for (const std::uint32_t index : {16u, 17u, 0xFFFFFFFFu}) {
        EXPECT_EQ(common.SetObjectResource(model, 1, index, "m.Mat00"), QV_INVALIDPARAMS) << index;
    }
    // A light has no model to replace, so the type of the object is checked too and not just the
    // index.
    EXPECT_EQ(common.SetObjectResource(box, 0, 0, kModelB), QV_INVALIDPARAMS);
    EXPECT_EQ(common.SetObjectResource(model, 0, 0, nullptr), QV_INVALIDPARAMS);
    // After all the refusals the model is still the first one: nothing was changed on the way to
    // an error.
    EXPECT_STREQ(Instance().GetModel()->name, kModelA);
}

TEST_F(ServerSideInterfacesTest, ANewModelKeepsEachAttachmentOnTheSocketOrNodeOfItsName) {
    IQVServer& api = sm_GetServerInterface();
    const QVVector offset;
    const QVRotation turn;
    struct Case {
        const char* name;
        std::uint32_t before;
        std::uint32_t after;
    };
    // A's two sockets come before its nodes; B's too.
    const Case cases[] = {
        {"grip", 0, 1},         // socket 0 of A, socket 1 of B
        {"arm", 2 + 1, 2 + 3},  // node 1 of A, node 3 of B
        {"hand", 2 + 2, 2 + 1},
        {"top", 1, 1},  // B has no "top": the index stays
    };
    // The records are kept so that their nodeId can be read after the change. The attachments stay
    // the same; the number in each is what changes.
    CAttachment* attachments[4] = {};
    for (std::size_t i = 0; i < 4; ++i) {
        CQVObject* const child = Make(OBJTYPE_OBJECT);
        // Attached by name, which the server turns into a number at once. Checking that number
        // before the change makes sure the later comparison starts from what the table says.
        ASSERT_EQ(api.CreateAttachment(model, child, cases[i].name, &offset, &turn, &attachments[i]), QV_OK);
        ASSERT_EQ(attachments[i]->nodeId, cases[i].before) << cases[i].name;
    }
    // Drops what attaching and creating marked, so the model file bit below must come from the new
    // model.
    TakeBits(model);
    ASSERT_EQ(common.SetObjectResource(model, 0, 0, kModelB), QV_OK);
    EXPECT_STREQ(Instance().GetModel()->name, kModelB);
    EXPECT_NE(TakeBits(model) & kRepModelFiles, 0u);
    // Keeping the old numbers would put children in the wrong place: 3 is arm in A but hand in B.
    // Arm therefore goes from 3 to 5 and hand from 4 to 3.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(attachments[i]->nodeId, cases[i].after) << cases[i].name;

    char name[64];
    ASSERT_EQ(models.GetModelFilename(model, name, sizeof(name)), QV_OK);
    EXPECT_STREQ(name, kModelB);
    // A buffer of 5 holds 4 characters and the closing zero, so "models" is cut to "mode". A short
    // buffer is not an error.
    ASSERT_EQ(models.GetModelFilename(model, name, 5), QV_OK);
    EXPECT_STREQ(name, "mode");
}

TEST_F(ServerSideInterfacesTest, AttachmentObjectsAreFoundOnlyForLiveRecords) {
    IQVServer& api = sm_GetServerInterface();
    const QVVector offset;
    const QVRotation turn;
    CQVObject* const child = Make(OBJTYPE_OBJECT);
    CAttachment* attachment = nullptr;
    ASSERT_EQ(api.CreateAttachment(box, child, "", &offset, &turn, &attachment), QV_OK);
    CQVObject* parent = nullptr;
    CQVObject* found = nullptr;
    ASSERT_EQ(common.GetAttachmentObjects(attachment, &parent, &found), QV_OK);
    EXPECT_EQ(parent, box);
    EXPECT_EQ(found, child);
    std::uint32_t count = 0;
    EXPECT_EQ(common.NumAttachments(box, &count), QV_OK);
    EXPECT_EQ(count, 1u);
    QVTransform transform;
    EXPECT_EQ(common.GetAttachmentTransform(attachment, &transform, true), QV_OK);

    // From here on the record is dead. The pointer serves as a handle to be checked, and the test
    // does not read through it again.
    ASSERT_EQ(api.RemoveAttachment(attachment), QV_OK);
    ReportWatch watch(1);
    EXPECT_EQ(common.GetAttachmentObjects(attachment, &parent, &found), QV_INVALIDPARAMS);
    // parent still held box from the successful call above, so null here proves that the refused
    // call wrote to it.
    EXPECT_EQ(parent, nullptr);
    EXPECT_EQ(common.GetAttachmentTransform(attachment, &transform, true), QV_INVALIDPARAMS);
    EXPECT_TRUE(
        watch.Prints().Contains("QV ERROR: CQVCommonServer::GetAttachmentObjects "
                                "returned QV_INVALIDPARAMS ( )"));
}

TEST_F(ServerSideInterfacesTest, PointTestAnswersOutsideWithoutSolidAndRefusesNonFinitePoints) {
    EXPECT_EQ(common.TestPointInWorldModels({0, 100, 0}), QV_OUTSIDE);
    // A non-finite point lies neither inside nor outside, so it is refused and does not get the
    // answer QV_OUTSIDE.
    EXPECT_EQ(common.TestPointInWorldModels({kNaN, 0, 0}), QV_INVALIDPARAMS);
}

TEST_F(ServerSideInterfacesTest, CreateMessageGivesAPooledServerWriter) {
    IQVMessageWriter* writer = nullptr;
    ASSERT_EQ(common.CreateMessage(&writer), QV_OK);
    ASSERT_NE(writer, nullptr);
    // The writer belongs to the caller until it is released. Each message that is created needs
    // this call, also when it is not sent.
    writer->Release();
    EXPECT_EQ(common.CreateMessage(nullptr), QV_INVALIDPARAMS);
}

TEST_F(ServerSideInterfacesTest, AnimationSettersMarkOnlyRealChanges) {
    TakeBits(model);
    const CAnimTracker& main = Instance().mainTracker;
    // The blend state is passed back unchanged together with the current animation. If either one
    // differed, the call would be a real change and the next check would not hold.
    const bool interpolating = main.IsInterpolating();
    // The same animation and blend state: nothing.
    EXPECT_EQ(models.SetCurAnim(model, kMainTrackerId, main.keys.toAnim, interpolating), QV_OK);
    EXPECT_EQ(TakeBits(model), 0u);
    EXPECT_EQ(models.SetCurAnim(model, kMainTrackerId, 1, false), QV_OK);
    EXPECT_NE(TakeBits(model) & kRepAnimation, 0u);
    // main is a reference into the instance, so it shows the new animation without being fetched
    // again.
    EXPECT_EQ(main.keys.toAnim, 1u);

    struct Case {
        const char* name;
        // One signature for all setters: second picks between two values that differ. The lambdas
        // capture nothing, so they convert to plain function pointers.
        QVResult (*set)(IQVModel&, CQVObject*, bool second);
    };
    const Case cases[] = {
        {"looping", [](IQVModel& m, CQVObject* o, bool s) { return m.SetLooping(o, kMainTrackerId, s); }},
        {"playing", [](IQVModel& m, CQVObject* o, bool s) { return m.SetPlaying(o, kMainTrackerId, !s); }},
        {"time", [](IQVModel& m, CQVObject* o, bool s) { return m.SetCurAnimTime(o, kMainTrackerId, s ? 50 : 0); }},
        {"rate", [](IQVModel& m, CQVObject* o, bool s) { return m.SetAnimRate(o, kMainTrackerId, s ? 2.0f : 1.0f); }},
        {"weight set",
         [](IQVModel& m, CQVObject* o, bool s) { return m.SetWeightSet(o, kMainTrackerId, s ? 0 : ~0u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bring the tracker to the first value, then set it again.
        c.set(models, model, false);
        TakeBits(model);
        EXPECT_EQ(c.set(models, model, false), QV_OK);
        EXPECT_EQ(TakeBits(model), 0u);
        // The other value is a real change and has to be marked. Without this half, a setter that
        // never marked anything would pass.
        EXPECT_EQ(c.set(models, model, true), QV_OK);
        EXPECT_NE(TakeBits(model) & kRepAnimation, 0u);
    }
}

TEST_F(ServerSideInterfacesTest, TrackersAndPiecesMarkTheirChanges) {
    TakeBits(model);
    // The last argument decides whether the client hears of the new tracker: false marks nothing
    // here, true marks the animation below.
    EXPECT_EQ(models.AddTracker(model, 3, false), QV_OK);
    EXPECT_EQ(TakeBits(model), 0u);
    EXPECT_EQ(models.AddTracker(model, 4, true), QV_OK);
    EXPECT_NE(TakeBits(model) & kRepAnimation, 0u);
    // Removing marks the animation even for tracker 3, whose adding did not. A second removal
    // finds no tracker and so marks nothing.
    EXPECT_EQ(models.RemoveTracker(model, 3), QV_OK);
    EXPECT_NE(TakeBits(model) & kRepAnimation, 0u);
    EXPECT_EQ(models.RemoveTracker(model, 3), QV_NOTFOUND);
    EXPECT_EQ(TakeBits(model), 0u);
    EXPECT_EQ(models.SetPieceHideStatus(model, 0, true), QV_OK);
    // Hidden pieces travel with the attachment bit, not with the animation or model file bits, so
    // look for that one when following a piece to the client.
    EXPECT_NE(TakeBits(model) & kRepAttachments, 0u);
    // Already hidden: the answer, and nothing to send.
    EXPECT_EQ(models.SetPieceHideStatus(model, 0, true), 70);
    EXPECT_EQ(TakeBits(model), 0u);
}

TEST_F(ServerSideInterfacesTest, UpdateMainTrackerAdvancesWholeMillisecondsAndRefusesBadTimes) {
    CAnimTracker& main = Instance().mainTracker;
    main.SetPlaying(true);
    main.SetLooping(true);
    main.SetCurTime(0);
    // 0.0005 seconds is half a millisecond. The part below a whole millisecond is dropped, so the
    // call succeeds and the time stays 0.
    EXPECT_EQ(models.UpdateMainTracker(model, 0.0005f), QV_OK);
    EXPECT_EQ(main.time, 0u);
    // 1e10 is finite but makes 1e13 milliseconds, far more than the 4294967295 a 32-bit time can
    // hold. It has to be refused before it is converted, like the negative and non-finite times.
    for (const float bad : {-0.5f, kNaN, kInf, 1e10f}) {
        EXPECT_EQ(models.UpdateMainTracker(model, bad), QV_INVALIDPARAMS) << bad;
        EXPECT_EQ(main.time, 0u);
    }
    // 25.9 milliseconds become 25 and not 26: the time is cut, not rounded.
    EXPECT_EQ(models.UpdateMainTracker(model, 0.0259f), QV_OK);
    EXPECT_EQ(main.time, 25u);
}

TEST_F(ServerSideInterfacesTest, MaterialNamesAnswerOneOutsideTheModelsSlots) {
    // Slots count from 0, so the count itself is the first index outside. The buffer has to keep
    // its text when the call fails.
    const std::uint32_t slots = Instance().GetMaterialCount();
    char name[32] = "untouched";
    EXPECT_EQ(models.GetMaterialFilename(model, slots, name, sizeof(name)), QV_ERROR);
    EXPECT_STREQ(name, "untouched");
    TakeBits(model);
    EXPECT_EQ(models.SetMaterialFilename(model, slots, "m.Mat00"), QV_ERROR);
    // The refused setter must leave nothing to send, or the client would get an update without a
    // change in it.
    EXPECT_EQ(TakeBits(model), 0u);
    ASSERT_EQ(slots, 2u);
    EXPECT_EQ(models.SetMaterialFilename(model, 0, "m.Mat00"), QV_OK);
    EXPECT_NE(TakeBits(model) & kRepModelFiles, 0u);
    EXPECT_EQ(models.GetMaterialFilename(model, 0, name, sizeof(name)), QV_OK);
    EXPECT_STREQ(name, "m.Mat00");
}

TEST_F(ServerSideInterfacesTest, VelocityAndAccelerationIgnoreTinyChangesAndNonFiniteValues) {
    struct Case {
        const char* name;
        // The method and the field it writes are held as member pointers, so one loop checks both
        // setters against the same rules.
        QVResult (IQVPhysics::*set)(CQVObject*, const QVVector&);
        QVVector CQVObject::*field;
    };
    const Case cases[] = {{"velocity", &IQVPhysics::SetVelocity, &CQVObject::velocity},
                          {"acceleration", &IQVPhysics::SetAcceleration, &CQVObject::acceleration}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written straight into the field, past the setter, so that the starting value and the
        // cleared pending bit do not depend on the code under test.
        box->*c.field = QVVector(1, 0, 0);
        box->internalFlags &= static_cast<std::uint16_t>(~kInternalMovePending);
        // A change of 0.02 is too small to count: the call succeeds, but neither the value nor the
        // pending bit changes. The change of 1 further down is stored and starts the movement.
        EXPECT_EQ((physics.*c.set)(box, QVVector(1.02f, 0, 0)), QV_OK);
        EXPECT_EQ(box->*c.field, QVVector(1, 0, 0));
        EXPECT_EQ(box->internalFlags & kInternalMovePending, 0);
        // One bad value in x and one in y, so a check of the first axis alone would not be enough.
        // The field must keep what it had.
        for (const QVVector& bad : {QVVector(kNaN, 0, 0), QVVector(0, kInf, 0)}) {
            EXPECT_EQ((physics.*c.set)(box, bad), QV_INVALIDPARAMS);
            EXPECT_EQ(box->*c.field, QVVector(1, 0, 0));
        }
        EXPECT_EQ((physics.*c.set)(box, QVVector(2, 0, 0)), QV_OK);
        EXPECT_EQ(box->*c.field, QVVector(2, 0, 0));
        EXPECT_NE(box->internalFlags & kInternalMovePending, 0);
    }
}

TEST_F(ServerSideInterfacesTest, MoveObjectGoesThroughTheMoveCodeOnlyWhenThePositionDiffers) {
    const QVVector start = box->pos;
    TakeBits(box);
    // The object is already there, so the call succeeds without marking a position for the client.
    EXPECT_EQ(physics.MoveObject(box, start, 0), QV_OK);
    EXPECT_EQ(TakeBits(box) & kRepAnyPosition, 0u);
    // From 100 to 105 in y, with nothing in the way, so the move code reaches the target exactly
    // and the positions can be compared without a tolerance.
    const QVVector target = start + QVVector(0, 5, 0);
    EXPECT_EQ(physics.MoveObject(box, target, 0), QV_OK);
    EXPECT_EQ(box->pos, target);
    EXPECT_NE(TakeBits(box) & kRepAnyPosition, 0u);
    // Refused before anything moves. A NaN that reached the position would spread into whatever is
    // computed from it.
    EXPECT_EQ(physics.MoveObject(box, QVVector(kNaN, 0, 0), 0), QV_INVALIDPARAMS);
    EXPECT_EQ(box->pos, target);
}

TEST_F(ServerSideInterfacesTest, DimsAreRefusedForWorldModelShapesAndMarkedWhenTheyChange) {
    CQVObject* const container = Make(OBJTYPE_CONTAINER, "", "Box0");
    ASSERT_NE(container, nullptr);
    const QVVector before = container->dims;
    QVVector dims(3, 3, 3);
    // Level 2 is needed because the SPhysicsQV line is not printed below it.
    ReportWatch watch(2);
    EXPECT_EQ(physics.SetObjectDims(container, &dims, 0), QV_INVALIDPARAMS);
    EXPECT_EQ(container->dims, before);
    EXPECT_TRUE(watch.Prints().Contains("QV ERROR: SPhysicsQV::SetObjectDims returned QV_INVALIDPARAMS ( )"));
    // Covers the three kinds of bad size, each on another axis: not a number, negative and
    // infinite.
    for (const QVVector& bad : {QVVector(kNaN, 1, 1), QVVector(1, -1, 1), QVVector(1, 1, kInf)}) {
        // A copy is needed since SetObjectDims takes a pointer it may write through, and the loop
        // values are const.
        QVVector dims = bad;
        EXPECT_EQ(physics.SetObjectDims(box, &dims, 0), QV_INVALIDPARAMS);
    }
    TakeBits(box);
    // Sizes equal to the present ones succeed and mark nothing, so setting them again costs the
    // client no update.
    QVVector same = box->dims;
    EXPECT_EQ(physics.SetObjectDims(box, &same, 0), QV_OK);
    EXPECT_EQ(TakeBits(box) & kRepDims, 0u);
    QVVector grown(4, 4, 4);
    EXPECT_EQ(physics.SetObjectDims(box, &grown, 0), QV_OK);
    EXPECT_EQ(box->dims, QVVector(4, 4, 4));
    EXPECT_NE(TakeBits(box) & kRepDims, 0u);
}

// Growing x from 5 to 10 between two solid blocks 14 apart: the move code
// refuses, the caller gets the dims it reached and the object keeps its own.
TEST_F(ServerSideInterfacesTest, ARefusedDimsChangeHandsBackTheReachedDims) {
    // Makes a block that can stop a move. The size is set with flags 0, so it does not go through
    // the move code; only after that is the block put in its place, as it is made at the same spot
    // as box.
    const auto solid = [this](const QVVector& pos, const QVVector& dims) {
        CQVObject* const object = Make(OBJTYPE_OBJECT);
        object->flags |= kFlagSolid | kFlagTouchNotify;
        QVVector size = dims;
        EXPECT_EQ(physics.SetObjectDims(object, &size, 0), QV_OK);
        sm_GetServerInterface().SetObjectPos(object, &pos);
        return object;
    };
    const QVVector centre = box->pos;
    // Dims are half sizes. The blocks stand 12 to either side and reach 5 inwards, so their faces
    // are at -7 and +7. At 5 the box has 2 units free on each side; at 10 it would reach 3 units
    // into both blocks.
    solid(centre + QVVector(-12, 0, 0), {5, 50, 50});
    solid(centre + QVVector(12, 0, 0), {5, 50, 50});
    // The box itself has to be solid too, or it would grow through the blocks without being
    // stopped.
    box->flags |= kFlagSolid | kFlagTouchNotify;
    QVVector start(5, 5, 5);
    // Set directly, with flags 0, to have a known size to start from. The larger size below uses
    // the flag that sends it through the move code.
    ASSERT_EQ(physics.SetObjectDims(box, &start, 0), QV_OK);
    QVVector dims(10, 5, 5);
    EXPECT_EQ(physics.SetObjectDims(box, &dims, kDimsThroughMoveCodeFlag), QV_ERROR);
    // dims is both input and output: it went in as 10 and comes back as what was reached,
    // somewhere between 5 and 10. The object does not keep that partial size but returns to 5, so
    // a caller that wants it has to set it again.
    EXPECT_LT(dims.x, 10.0f);
    EXPECT_GT(dims.x, 5.0f);
    EXPECT_EQ(box->dims, QVVector(5, 5, 5));
}

TEST_F(ServerSideInterfacesTest, GlobalForceIsTheServersMoveState) {
    QVVector force;
    ASSERT_EQ(physics.GetGlobalForce(&force), QV_OK);
    EXPECT_EQ(force, QVVector(0, -980, 0));
    EXPECT_EQ(physics.SetGlobalForce({0, -400, 0}), QV_OK);
    // Read from the server's move state and not through the getter, which shows where the value
    // lands and that the move code will use it.
    EXPECT_EQ(server->GetMoveState().globalForce, QVVector(0, -400, 0));
    EXPECT_EQ(physics.SetGlobalForce({kNaN, 0, 0}), QV_INVALIDPARAMS);
    // The refused value left the -400 of the call before in place.
    EXPECT_EQ(server->GetMoveState().globalForce, QVVector(0, -400, 0));
    EXPECT_EQ(physics.GetGlobalForce(nullptr), QV_INVALIDPARAMS);
    float height = 0.0f;
    EXPECT_EQ(physics.GetStepHeight(height), QV_OK);
    EXPECT_EQ(height, -1.0f);
}

// Inherits the running world, which a sound request needs, and adds the helpers to build and play
// one.
class ServerSoundInterfaceTest : public ServerSideInterfacesTest {
protected:
    PlaySoundInfo Info(std::uint32_t flags, CQVObject* parent = nullptr) const {
        return TestSoundRequest(kSoundFile, flags, parent);
    }
    // A null result is no failure in itself: the request is expected to succeed either way, and a
    // handle comes back only when the flags ask for one.
    HQVSoundHandle Play(std::uint32_t flags) {
        PlaySoundInfo info = Info(flags);
        HQVSoundHandle handle = nullptr;
        EXPECT_EQ(sounds.PlaySound(&info, &handle), QV_OK);
        return handle;
    }
};

TEST_F(ServerSoundInterfaceTest, PlaySoundRefusesWhatItCannotSend) {
    struct Case {
        const char* name;
        PlaySoundInfo info;
        QVResult code;
        const char* line;
    };
    PlaySoundInfo unterminated = Info(0);
    // Fills the whole array, so there is no closing zero in it. The name must be checked within
    // its size before it is used as a string.
    std::memset(unterminated.fileName, 'a', sizeof(unterminated.fileName));
    // The alternate name counts only with this flag, so the flag is set for both cases that spoil
    // it.
    PlaySoundInfo alternate = Info(PLAYSOUND_USE_ALTERNATE);
    std::memset(alternate.alternateFileName, 'b', sizeof(alternate.alternateFileName));
    PlaySoundInfo missing = Info(0);
    std::snprintf(missing.fileName, sizeof(missing.fileName), "sounds\\none.wav");
    PlaySoundInfo missingAlternate = Info(PLAYSOUND_USE_ALTERNATE);
    std::snprintf(missingAlternate.alternateFileName, sizeof(missingAlternate.alternateFileName), "sounds\\alt.wav");
    PlaySoundInfo radius = Info(PLAYSOUND_3D);
    // The radius matters for a 3D sound, which is why this request carries that flag. The rest of
    // it is valid, leaving the radius as the reason for the refusal.
    radius.outerRadius = kNaN;
    const Case cases[] = {
        {"attached without parent", Info(PLAYSOUND_ATTACHED), QV_ERROR,
         "QV ERROR: (CQVSoundMgrServer::PlaySound: Parent object not specified "
         "in attachment.) returned QV_ERROR ( )"},
        {"counted without handle", Info(PLAYSOUND_CLIENTCOUNT), QV_ERROR,
         "QV ERROR: (CQVSoundMgrServer::PlaySound: PLAYSOUND_GETHANDLE needed "
         "with specified flags.) returned QV_ERROR "
         "( )"},
        {"missing file", missing, QV_MISSINGFILE, "Missing sound file sounds\\none.wav"},
        {"missing alternate", missingAlternate, QV_MISSINGFILE, "Missing sound file sounds\\alt.wav"},
        {"unterminated name", unterminated, QV_INVALIDPARAMS,
         "QV ERROR: CQVSoundMgrServer::PlaySound returned QV_INVALIDPARAMS ( )"},
        {"unterminated alternate", alternate, QV_INVALIDPARAMS,
         "QV ERROR: CQVSoundMgrServer::PlaySound returned QV_INVALIDPARAMS ( )"},
        {"non-finite radius", radius, QV_INVALIDPARAMS,
         "QV ERROR: CQVSoundMgrServer::PlaySound returned QV_INVALIDPARAMS ( )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied because the case is const while PlaySound takes a pointer to a request it may
        // change.
        PlaySoundInfo info = c.info;
        // Counted before each request. A refusal must not leave a tracker behind, which nobody
        // would hold a handle to.
        const std::uint32_t trackers = server->GetSounds().trackers.count;
        ReportWatch watch(2);
        // Any non-null value will do, as it is never followed. Null afterwards proves that the
        // refused call cleared the handle.
        HQVSoundHandle handle = reinterpret_cast<HQVSoundHandle>(&info);
        EXPECT_EQ(sounds.PlaySound(&info, &handle), c.code);
        EXPECT_EQ(handle, nullptr);
        EXPECT_TRUE(watch.Prints().Contains(c.line));
        EXPECT_EQ(server->GetSounds().trackers.count, trackers);
    }
    EXPECT_EQ(sounds.PlaySound(nullptr, nullptr), QV_INVALIDPARAMS);
}

// Built on the base fixture, because ServerSideInterfacesTest runs a world in its SetUp and the
// refusal tested here needs a server without one.
class ServerSoundWithoutWorldTest : public ServerClientsTest {};

TEST_F(ServerSoundWithoutWorldTest, PlaySoundSaysThereIsNoWorld) {
    PlaySoundInfo info;
    std::snprintf(info.fileName, sizeof(info.fileName), "%s", kSoundFile);
    ReportWatch watch(1);
    EXPECT_EQ(sm_GetSoundMgrInterface().PlaySound(&info, nullptr), QV_ERROR);
    EXPECT_TRUE(
        watch.Prints().Contains("QV ERROR: (CQVSoundMgrServer::PlaySound: No "
                                "world.) returned QV_ERROR ( )"));
}

TEST_F(ServerSoundInterfaceTest, HandlesComeOnlyWithGetHandleAndKillsNeedThem) {
    EXPECT_EQ(Play(0), nullptr);
    EXPECT_EQ(Play(PLAYSOUND_LOOP), nullptr);
    // A game that keeps the tracker of a loop it asked no handle for still
    // cannot end it.
    const auto guessed = reinterpret_cast<HQVSoundHandle>(server->GetSounds().trackers.First());
    // Makes sure the guess is a live tracker. The error that follows is then about the missing
    // flag and not about an unknown handle, which would give QV_INVALIDPARAMS.
    ASSERT_NE(sm_CheckSoundTracker(guessed), nullptr);
    EXPECT_EQ(sounds.KillSoundLoop(guessed), QV_ERROR);

    const HQVSoundHandle loop = Play(PLAYSOUND_LOOP | PLAYSOUND_GETHANDLE);
    ASSERT_NE(loop, nullptr);
    CSoundTracker* const tracker = sm_CheckSoundTracker(loop);
    ASSERT_NE(tracker, nullptr);
    bool done = true;
    EXPECT_EQ(sounds.IsSoundDone(loop, &done), QV_OK);
    EXPECT_FALSE(done);
    EXPECT_EQ(sounds.SetSoundVolume(loop, 40, 0.5f), QV_OK);
    EXPECT_EQ(tracker->volume, 40);
    EXPECT_EQ(tracker->fadeSeconds, 0.5f);
    // The request is refused as a whole: its volume of 50 is valid but is not taken over, so the
    // tracker keeps 40.
    EXPECT_EQ(sounds.SetSoundVolume(loop, 50, kNaN), QV_INVALIDPARAMS);
    EXPECT_EQ(tracker->volume, 40);
    EXPECT_EQ(sounds.KillSoundLoop(loop), QV_OK);
    // Ending a loop marks the tracker as done and does not free it here, so the tracker can still
    // be read in this test.
    EXPECT_EQ(tracker->done, 1);

    const HQVSoundHandle shot = Play(PLAYSOUND_GETHANDLE);
    ASSERT_NE(shot, nullptr);
    // Not looping: only a kill ends it.
    EXPECT_EQ(sounds.KillSoundLoop(shot), QV_ERROR);
    EXPECT_EQ(sounds.KillSound(shot), QV_OK);
}

TEST_F(ServerSoundInterfaceTest, AnEndedTrackerIsNoLongerAHandle) {
    const HQVSoundHandle sound = Play(PLAYSOUND_GETHANDLE);
    ASSERT_NE(sound, nullptr);
    // The kill only ends the sound. The tracker and its handle last until the next frame clears
    // them away.
    ASSERT_EQ(sounds.KillSound(sound), QV_OK);
    // The frame frees what nobody plays any more.
    ASSERT_EQ(harness.Frame(10), QV_OK);
    // Checks that the tracker has really gone before the slots are tried. From here on the handle
    // is just a value to be refused.
    ASSERT_EQ(sm_CheckSoundTracker(sound), nullptr);
    bool done = false;
    EXPECT_EQ(sounds.IsSoundDone(sound, &done), QV_INVALIDPARAMS);
    EXPECT_EQ(sounds.KillSound(sound), QV_INVALIDPARAMS);
    EXPECT_EQ(sounds.KillSoundLoop(sound), QV_INVALIDPARAMS);
    EXPECT_EQ(sounds.SetSoundVolume(sound, 10, 0.0f), QV_INVALIDPARAMS);
    EXPECT_EQ(sounds.IsSoundDone(nullptr, &done), QV_INVALIDPARAMS);
}

TEST_F(ServerSoundInterfaceTest, TheRestAnswersAsTheServerHasNoSound) {
    QVSoundCaps caps;
    // Filled with 7 so that the sum of 0 shows that all three fields were written; a call that
    // left them alone would give 21.
    caps.has3DVoices = caps.eax = caps.secondaryReverbs = 7;
    EXPECT_EQ(sounds.GetSoundCaps(&caps), QV_OK);
    EXPECT_EQ(caps.has3DVoices + caps.eax + caps.secondaryReverbs, 0);
    EXPECT_EQ(sounds.GetSoundCaps(nullptr), QV_ERROR);
    float seconds = 0.0f;
    // The answers for null are not alike: asking for a duration is an error, while the volume
    // state and the setters below succeed without doing anything. A game may call those without
    // checking for a server.
    EXPECT_EQ(sounds.GetSoundDuration(nullptr, &seconds), QV_ERROR);
    EXPECT_EQ(sounds.GetSoundVolumeState(nullptr, nullptr, nullptr), QV_OK);
    EXPECT_EQ(sounds.SetSoundVoiceValue(nullptr, 1), QV_OK);
    EXPECT_EQ(sounds.SetSoundSwitches(7), QV_OK);
    EXPECT_EQ(sounds.SetLowPerformance(true), QV_OK);
}

}  // namespace

namespace {

// The module plays, ends and animates through its own holders; the client
// reads what the server sends of it.
class ServerSideThroughModuleTest : public ServerSoundInterfaceTest {
protected:
    // Writes the update the client is due and decodes it again, so a test sees what would be sent.
    // What was written is not owed any more, which is why tests call this once first and look at
    // the next update.
    reprec::UpdateMessage Update() {
        CPacketWriter writer;
        table->WriteClientUpdateAt(row, writer, 1 << 20, 1000);
        CPacketReader reader;
        reader.FromWriter(writer);
        view.local = true;
        reprec::UpdateMessage message;
        EXPECT_TRUE(reprec::DecodeUpdateLists(reader, view, message));
        return message;
    }
    // Ids are compared as signed numbers because a replication index is signed and negative when
    // there is none. The result points into the list, so the message must be kept in a variable
    // while it is used; a temporary would be gone.
    static const reprec::UpdateElement* Find(const std::vector<reprec::UpdateElement>& list, std::int32_t id) {
        for (const reprec::UpdateElement& element : list) {
            if (static_cast<std::int32_t>(element.id) == id) return &element;
        }
        return nullptr;
    }

    // Kept across the calls of one test, because an update is decoded with what the earlier ones
    // left in the view.
    reprec::ClientView view;
};

TEST_F(ServerSideThroughModuleTest, TheModuleGetsEachInterface) {
    ASSERT_NE(g_probe, nullptr);
    // The same names the server reported directly in the first test, so the module's holders were
    // given the server's versions of the four interfaces.
    EXPECT_STREQ(g_probe->ClassNameOf(ProbedInterface::Common), "CQVCommonServer");
    EXPECT_STREQ(g_probe->ClassNameOf(ProbedInterface::Model), "CQVModelServer");
    EXPECT_STREQ(g_probe->ClassNameOf(ProbedInterface::Physics), "CQVPhysicsServer");
    EXPECT_STREQ(g_probe->ClassNameOf(ProbedInterface::Sound), "CQVSoundMgrServer");
}

TEST_F(ServerSideThroughModuleTest, ALoopTheModulePlaysReachesTheClientAndItsEndFollows) {
    ASSERT_NE(g_probe, nullptr);
    // Takes away the objects and settings the client has not seen yet, so the sound stands out in
    // the next update.
    Update();
    PlaySoundInfo info = Info(PLAYSOUND_LOOP | PLAYSOUND_GETHANDLE);
    HQVSoundHandle handle = nullptr;
    ASSERT_EQ(g_probe->PlaySound(&info, &handle), QV_OK);
    const CSoundTracker* const tracker = sm_CheckSoundTracker(handle);
    ASSERT_NE(tracker, nullptr);
    const reprec::UpdateMessage added = Update();
    // The tracker's replication index is the id under which the client knows it. It is new to the
    // client and so appears among the additions.
    const reprec::UpdateElement* const addition = Find(added.additions, tracker->replicationIndex);
    ASSERT_NE(addition, nullptr);
    EXPECT_EQ(addition->kind, kReplicationSound);

    ASSERT_EQ(g_probe->KillSoundLoop(handle), QV_OK);
    const reprec::UpdateMessage ended = Update();
    // No frame runs between the kill and this line, so the ended tracker is not yet freed and its
    // index can still be read. The client already knows the sound, hence changes and not
    // additions.
    const reprec::UpdateElement* const change = Find(ended.changes, tracker->replicationIndex);
    ASSERT_NE(change, nullptr);
    EXPECT_TRUE(change->trackerChange.ended);
    // The client is told two things, that the sound ended and that its loop did, so both bits have
    // to arrive.
    EXPECT_TRUE(change->trackerChange.loopEnded);
}

TEST_F(ServerSideThroughModuleTest, AnAnimationTheModuleSetsReachesTheClient) {
    ASSERT_NE(g_probe, nullptr);
    // The first update tells the client of the model itself. After it, the new animation arrives
    // as a change to a known object.
    Update();
    ASSERT_EQ(g_probe->SetCurAnim(model, 1, false), QV_OK);
    const reprec::UpdateMessage changed = Update();
    const reprec::UpdateElement* const change = Find(changed.changes, sm_GetServerData(*model)->replicationIndex);
    ASSERT_NE(change, nullptr);
    ASSERT_TRUE(change->objectChange.hasTrackers);
    ASSERT_FALSE(change->objectChange.trackers.empty());
    // The first tracker sent is the one the module changed, and it carries the new animation's
    // index.
    EXPECT_EQ(change->objectChange.trackers.front().animIndex, 1u);

    const QVVector target = box->pos + QVVector(0, 3, 0);
    // Here the effect on the server is checked and not an update: the move and the model change
    // made by the module have to reach the same objects the tests hold.
    EXPECT_EQ(g_probe->MoveObject(box, target), QV_OK);
    EXPECT_EQ(box->pos, target);
    EXPECT_EQ(g_probe->SetObjectResource(model, 0, kModelB), QV_OK);
    EXPECT_STREQ(Instance().GetModel()->name, kModelB);
}

}  // namespace
