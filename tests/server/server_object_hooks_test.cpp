// What the server does with an object's type and state: models bound with
// their fallback, child models and material names; activation; attached
// children following their parents; animation keys reaching the game; the
// special-effect message; the movement callbacks' hand-overs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/base/strings.h"
#include "core/memory/node_pool.h"
#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "objects/base/object_mgr.h"
#include "objects/instances/model_instance.h"
#include "objects/models/model.h"
#include "qv_game_object.h"
#include "qv_physics.h"
#include "qv_parsed_command.h"
#include "server/manager/server_mgr.h"
#include "server/objects/game_objects.h"
#include "server/objects/server_moves.h"
#include "server/objects/server_obj_data.h"
#include "server/objects/server_object_owner.h"
#include "support/print_capture.h"
#include "tests/server/support/scripted_server.h"
#include "tests/server/support/server_harness.h"
#include "world/bsp/world_model_object.h"

namespace {

// Path inside the sample content, so a test that uses it has to call Start(true); Start(false)
// mounts the module and world without it.
constexpr const char* kSampleModel = "models\\sample.Model00p";
// Opt-in bit in CQVObject::flags. The animation key test sets it on one of two equal models and
// expects that one's game object to hear of its keys.
constexpr std::uint32_t kFlagModelKeys = 0x400000;

// Taking the array by reference keeps its size in the type, so sizeof(to) is the whole field and
// not a pointer. snprintf cuts a longer name to fit and still ends it with a zero.
void Copy(char (&to)[kObjectCreateNameChars], const char* from) { std::snprintf(to, sizeof(to), "%s", from); }

// A quaternion holds the half angle: for 90 degrees that is 45, whose sine and cosine are both
// sqrt(0.5), about 0.7071. The squares sum to 0.5 + 0.5 = 1, so the rotation has unit length.
QVRotation QuarterTurnAboutY() { return QVRotation(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)); }

// Compares each axis with a tolerance of 0.001, since positions that went through a rotation carry
// rounding errors. EXPECT lets the other axes be reported after one fails.
void ExpectNear(const QVVector& a, const QVVector& b) {
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
    EXPECT_NEAR(a.z, b.z, 1e-3f);
}

// There is no SetUp here: a test first calls Start and chooses whether the sample content is
// there. Until then server and crate are null and the Make helpers can't be used.
class ServerObjectHooksTest : public ::testing::Test {
protected:
    // The content and the module are mounted before the server starts, and the class is looked up
    // once the world has loaded. An ASSERT that fails in here ends Start, not the test that called
    // it.
    void Start(bool sampleContent) {
        if (sampleContent) {
            ASSERT_TRUE(harness.MountSampleContent());
        }
        ASSERT_TRUE(harness.MountModule(test_modules::kRecording));
        ASSERT_EQ(harness.StartLocal(), QV_OK);
        ASSERT_EQ(harness.LoadWorld(kHarnessWorld, kRunWorld), QV_OK);
        server = harness.Server();
        crate = server->GetClassMgr().FindClass("Crate");
        ASSERT_NE(crate, nullptr);
    }
    // An object of the class made from the create info, or null.
    CQVObject* Make(ObjectCreateInfo& info) {
        CGameObject* const game = server->CreateObject(crate, info);
        return game ? game->engineObject : nullptr;
    }
    // The name may stay empty for plain objects, but an OBJTYPE_WORLDMODEL needs one the world
    // knows, such as "Box0", because its shape is found by that name.
    CQVObject* MakeAt(const QVVector& pos, std::uint16_t type = OBJTYPE_OBJECT, const char* name = "") {
        ObjectCreateInfo info;
        info.objectType = type;
        info.pos = pos;
        Copy(info.name, name);
        return Make(info);
    }
    // The create info is taken by value, so a caller can prepare child models or materials while
    // the type and file name are still set here. The dynamic_cast gives null both for a refused
    // object and for one that is no model instance, so one check covers both.
    CModelInstance* MakeModel(const char* fileName, ObjectCreateInfo info = {}) {
        info.objectType = OBJTYPE_MODEL;
        Copy(info.fileName, fileName);
        return dynamic_cast<CModelInstance*>(Make(info));
    }
    // The parent is passed as an object and the child by its id. Without a node the child hangs on
    // the parent itself; with one it hangs on that socket or node of a model.
    CAttachment* Attach(CQVObject& parent, CQVObject& child, const QVRigidTransform& offset,
                        std::uint32_t node = kInvalidModelHandle) {
        CAttachment* attachment = nullptr;
        EXPECT_EQ(om_CreateAttachment(server->GetObjectMgr(), &parent, child.objectId, node, offset, &attachment),
                  QV_OK);
        return attachment;
    }
    // The script records game objects, not engine objects, so the object is first translated
    // through its server data. It must therefore still be in the world when this is called.
    std::size_t CallsOf(const char* name, const CQVObject& object) const {
        std::size_t count = 0;
        const CGameObject* const game = sm_GetServerData(object)->gameObject;
        for (const ScriptedServer::Seen& seen : script.Calls()) {
            if (seen.name == name && seen.object == game) ++count;
        }
        return count;
    }
    // Total less free gives the game objects handed out. A pool that grows between two readings
    // raises both numbers alike, so equal results still mean that nothing was kept.
    static std::uint32_t InUse(ClassData& cls) { return PoolGetNumTotal(&cls.pool) - PoolGetNumFree(&cls.pool); }

    // Declared first and so destroyed last, after script. The server and crate pointers below are
    // borrowed from what it runs.
    ServerHarness harness;
    ScriptedServer script;
    CServerMgr* server = nullptr;
    ClassData* crate = nullptr;
};

TEST_F(ServerObjectHooksTest, AModelThatDoesNotLoadGivesWayToTheEngineDefault) {
    Start(true);
    CModelInstance* const fallback = MakeModel("models\\missing.Model00p");
    ASSERT_NE(fallback, nullptr);
    ASSERT_NE(fallback->GetModel(), nullptr);
    EXPECT_TRUE(SafeStrEqualNoCase(fallback->GetModel()->name, "engine\\default.Model00p"))
        << fallback->GetModel()->name;
    // An empty name binds the default too.
    CModelInstance* const unnamed = MakeModel("");
    ASSERT_NE(unnamed, nullptr);
    // The same pointer, not just the same name: both instances share one loaded model.
    EXPECT_EQ(unnamed->GetModel(), fallback->GetModel());
    // Unbound as it goes.
    CModel* const model = fallback->GetModel();
    // Read before the removal. The unnamed instance stays bound to this model, so its count can
    // still be read once the fallback instance has gone.
    const std::uint32_t refs = model->refCount;
    ASSERT_EQ(server->RemoveObjectFromWorld(fallback), QV_OK);
    EXPECT_EQ(model->refCount, refs - 1);
}

TEST_F(ServerObjectHooksTest, WithoutTheDefaultEitherNoObjectIsMade) {
    Start(false);
    // Both counts are taken before anything is allocated, so the comparisons at the end cover the
    // two failed attempts together.
    const std::uint32_t objects = server->GetObjectList().count;
    const std::uint32_t held = InUse(*crate);
    PrintCapture prints;
    ObjectCreateInfo info;
    info.objectType = OBJTYPE_MODEL;
    Copy(info.fileName, "models\\missing.Model00p");
    // Allocated by hand because AddObjectToWorld takes a finished game object. When it fails the
    // object still belongs to the caller, which is why it is freed below before the pool is
    // compared.
    CGameObject* const game = sm_AllocGameObject(crate);
    ASSERT_NE(game, nullptr);
    CQVObject* out = nullptr;
    EXPECT_EQ(server->AddObjectToWorld(game, crate, info, kAnyObjectId, kCreatedAtRunTime, &out), QV_MISSINGFILE);
    EXPECT_EQ(out, nullptr);
    sm_FreeGameObject(crate, game);
    // The second way in: CreateObject allocates the game object itself and has to give it back, or
    // the pool count below would be one higher.
    EXPECT_EQ(Make(info), nullptr);
    EXPECT_EQ(server->GetObjectList().count, objects);
    EXPECT_EQ(InUse(*crate), held);
}

TEST_F(ServerObjectHooksTest, AModelTakesTheChildModelsAndMaterialNamesOfItsCreateInfo) {
    Start(true);
    ObjectCreateInfo info;
    // Slots 0 and 1 are left unset, so the count of 1 below also shows that an unset slot does not
    // end the loading of child models.
    Copy(info.childModels[2], "engine\\default.Model00p");
    Copy(info.childModels[3], "models\\missing.Model00p");
    Copy(info.materials[0], "materials\\skin.Mat00");
    CModelInstance* const instance = MakeModel(kSampleModel, std::move(info));
    ASSERT_NE(instance, nullptr);
    CModel* const model = instance->GetModel();
    ASSERT_TRUE(SafeStrEqualNoCase(model->name, kSampleModel));
    // The one that loads; the missing one is passed over.
    EXPECT_EQ(model->nonForcedChildCount, 1u);
    if (model->materialSlotCount > 0) {
        char name[kMaterialNameChars];
        ASSERT_TRUE(instance->GetMaterialFilename(0, name, sizeof(name)));
        EXPECT_STREQ(name, "materials\\skin.Mat00");
    }
}

TEST_F(ServerObjectHooksTest, ActivationMovesTheObjectAndTellsTheGameOnce) {
    Start(false);
    CQVObject* const first = MakeAt({});
    CQVObject* const second = MakeAt({});
    ASSERT_TRUE(first && second);
    const CountedRing<CServerObjData>& list = server->GetObjectList();
    // A new object enters at the front of the list, so second stands before first. That makes its
    // move to the back visible.
    ASSERT_EQ(list.First(), sm_GetServerData(*second));

    sm_SetActivation(*second, 0x08);
    // The repeated call asks for the state the object already has. It must not tell the game
    // again, hence the single OnDeactivated below.
    sm_SetActivation(*second, 0x08);
    EXPECT_EQ(list.Last(), sm_GetServerData(*second));
    EXPECT_EQ(list.First(), sm_GetServerData(*first));
    EXPECT_EQ(second->internalFlags & kServerDeactivated, 0x08);
    EXPECT_EQ(CallsOf("OnDeactivated", *second), 1u);

    sm_SetActivation(*second, 0);
    EXPECT_EQ(list.First(), sm_GetServerData(*second));
    EXPECT_EQ(second->internalFlags & kServerDeactivated, 0);
    // Once as it was made, once now.
    EXPECT_EQ(CallsOf("OnActivated", *second), 2u);
}

// A Model's children are moved without being reported (the clients place
// them on their sockets); any other parent's are reported.
TEST(ServerAttachments, AModelsChildrenMoveUnreported) {
    CQVObject model(OBJTYPE_MODEL);
    // 13 is 8 + 4 + 1 and 15 is 8 + 4 + 2 + 1, so the two answers differ in the bit of value 2
    // alone. A bare object is enough here because its type decides.
    EXPECT_EQ(sm_AttachmentMoveFlags(model), 13u);
    for (const ObjectType type : {OBJTYPE_OBJECT, OBJTYPE_WORLDMODEL, OBJTYPE_LIGHT, OBJTYPE_CONTAINER}) {
        CQVObject other(type);
        EXPECT_EQ(sm_AttachmentMoveFlags(other), 15u) << obj_GetTypeName(type);
    }
}

TEST_F(ServerObjectHooksTest, ChildrenFollowTheirParentsMoveAndSockets) {
    Start(true);
    CQVObject* const parent = MakeAt({0, 100, 0});
    CQVObject* const child = MakeAt({});
    ASSERT_TRUE(parent && child);
    const QVRigidTransform offset{{10, 0, 0}, QuarterTurnAboutY()};
    ASSERT_NE(Attach(*parent, *child, offset), nullptr);
    // The parent has no turn yet, so the offset is simply added: 50 + 10 = 60 in x, and the child
    // takes the offset's own quarter turn.
    sm_MoveObject(*parent, {50, 100, 0}, kAttachmentMove);
    ExpectNear(child->pos, {60, 100, 0});
    EXPECT_EQ(child->rotation, QuarterTurnAboutY());
    // Through the object owner, after the parent turned.
    parent->SetRotation(QuarterTurnAboutY());
    // SetRotation alone is not relied on to move the child; this call places it anew. The offset
    // now turns with the parent, so the child stays 10 units away but no longer along x.
    sm_GetServerObjectOwner().UpdateAttachments(*parent);
    ExpectNear(child->pos, QVVector(50, 100, 0) + QuarterTurnAboutY().RotateVector({10, 0, 0}));

    // On a model, the named socket places the child.
    CModelInstance* const model = MakeModel(kSampleModel);
    CQVObject* const hat = MakeAt({});
    ASSERT_TRUE(model && hat);
    ASSERT_GT(model->GetModel()->socketCount, 0u);
    ASSERT_NE(Attach(*model, *hat, {{0, 5, 0}, QVRotation()}, 0), nullptr);
    sm_MoveObject(*model, {-100, 20, 0}, kAttachmentMove);
    QVTransform socket;
    // The socket is read after the move and in world space, the space hat->pos is in. Its own
    // rotation has to turn the offset of 5 as well.
    ASSERT_TRUE(model->GetSocketTransform(0, socket, true));
    ExpectNear(hat->pos, socket.pos + socket.rot.RotateVector({0, 5, 0}));
}

// A world model child is turned by the move code: what is attached to it in
// turn follows its new rotation.
TEST_F(ServerObjectHooksTest, AWorldModelChildIsTurnedWithWhatHangsOnIt) {
    Start(false);
    CQVObject* const parent = MakeAt({0, 100, 0});
    auto* const door = dynamic_cast<CWorldModelObject*>(MakeAt({}, OBJTYPE_WORLDMODEL, "Box0"));
    CQVObject* const handle = MakeAt({});
    ASSERT_TRUE(parent && door && handle);
    ASSERT_NE(door->bsp, nullptr);
    ASSERT_NE(Attach(*parent, *door, {{0, 0, 0}, QVRotation()}), nullptr);
    ASSERT_NE(Attach(*door, *handle, {{20, 0, 0}, QVRotation()}), nullptr);
    parent->SetRotation(QuarterTurnAboutY());
    // Only the parent's attachments are asked to move, yet handle hangs on door. The checks on
    // handle hold only if the move goes on from the child to its own children.
    sm_MoveAttachments(*parent);
    EXPECT_EQ(door->rotation, QuarterTurnAboutY());
    ExpectNear(door->pos, {0, 100, 0});
    ExpectNear(handle->pos, QVVector(0, 100, 0) + QuarterTurnAboutY().RotateVector({20, 0, 0}));
    EXPECT_EQ(handle->rotation, QuarterTurnAboutY());
}

TEST_F(ServerObjectHooksTest, AnimationKeysReachTheGameOfObjectsThatAskForThem) {
    Start(true);
    CModelInstance* const listening = MakeModel(kSampleModel);
    CModelInstance* const quiet = MakeModel(kSampleModel);
    ASSERT_TRUE(listening && quiet);
    for (CModelInstance* instance : {listening, quiet}) {
        // Both models play the same animation, so the flag set below is the one difference between
        // them.
        ASSERT_TRUE(instance->mainTracker.SetCurAnim(1, false));
        instance->mainTracker.SetPlaying(true);
    }
    listening->flags |= kFlagModelKeys;
    std::vector<std::string> words;
    std::vector<double> trackers;
    script.On("OnMessage", [&](const TestServerCall& call, std::uintptr_t*) {
        EXPECT_EQ(call.words[0], kGameMessageAnimationKey);
        const auto* const command = static_cast<const QVParsedCommand*>(call.pointer);
        for (std::int32_t i = 0; i < command->argCount; ++i) words.emplace_back(command->args[i]);
        trackers.push_back(call.number);
        return false;
    });
    ASSERT_EQ(harness.Frame(500), QV_OK);
    // One key string arrives split into its words. The single entry in trackers shows that they
    // came in one message.
    EXPECT_EQ(words, (std::vector<std::string>{"footstep", "left"}));
    EXPECT_EQ(trackers, std::vector<double>{255.0});
    EXPECT_EQ(CallsOf("OnMessage", *quiet), 0u);
    // The quiet model advanced the full 500 too, so its silence comes from the missing flag and
    // not from a stopped animation.
    EXPECT_EQ(quiet->mainTracker.time, 500u);
}

TEST_F(ServerObjectHooksTest, TheSpecialEffectMessageIsKeptAndWrittenWhole) {
    Start(false);
    CQVObject* const object = MakeAt({});
    ASSERT_NE(object, nullptr);
    CPacketWriter message;
    message.WriteBits(0x5A5, 11);
    message.WriteString("smoke");
    CPacketReader bits;
    bits.FromWriter(message);
    // Moves the reader off the start on purpose. The whole message must be kept all the same,
    // which the length check below proves: 1 leading bit plus the full length, not 3 bits less.
    bits.ReadBits(3);
    sm_SetSFXMessage(*object, bits);
    CPacketWriter out;
    // One bit in front makes the message start off a byte boundary, so it has to be copied bit by
    // bit and not as whole bytes.
    out.WriteBits(1, 1);
    sm_WriteSFXMessage(*object, out);
    CPacketReader written;
    written.FromWriter(out);
    EXPECT_EQ(written.GetLength(), 1 + bits.GetLength());
    EXPECT_EQ(written.ReadBits(1), 1u);
    EXPECT_EQ(written.ReadBits(11), 0x5A5u);
    char text[8];
    written.ReadString(text, sizeof(text));
    EXPECT_STREQ(text, "smoke");
}

TEST_F(ServerObjectHooksTest, TheMovementCallbacksHandBlockedPushesToTheGame) {
    Start(false);
    CQVObject* const pushed = MakeAt({});
    CQVObject* const pusher = MakeAt({});
    ASSERT_TRUE(pushed && pusher);
    server->GetMoveCallbacks().OnPushBlocked(*pushed, *pusher);
    ASSERT_EQ(CallsOf("OnCrushed", *pushed), 1u);
    // OnCrushed has to be the last recorded call for this to hold. Its pointer is the pusher's
    // engine object, while the call itself is made on the pushed one's game object.
    EXPECT_EQ(script.Calls().back().pointer, pusher);
    // The move code reaches the game's physics interface of its side.
    ASSERT_NE(server->GetMoveCallbacks().GetPhysicsInterface(), nullptr);
    EXPECT_STREQ(server->GetMoveCallbacks().GetPhysicsInterface()->GetClassName(), "CQVPhysicsServer");
}

}  // namespace
