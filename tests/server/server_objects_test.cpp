// Server objects entering and leaving the world: what is made with each,
// what refusals leave behind (nothing), and what a removal takes along.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/base/hash_table.h"
#include "core/memory/node_pool.h"
#include "objects/base/object_mgr.h"
#include "objects/base/object_ref.h"
#include "qv_game_object.h"
#include "server/manager/server_mgr.h"
#include "server/server_settings.h"
#include "server/objects/game_objects.h"
#include "server/objects/server_object_owner.h"
#include "support/print_capture.h"
#include "tests/server/support/scripted_server.h"
#include "tests/server/support/server_harness.h"

namespace {

// SetUp starts the server but loads no world, because the first test needs exactly that state. The
// other tests begin with LoadWorld, and the world brings an object of its own, so they compare
// with counts taken after it.
class ServerObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness.MountModule(test_modules::kRecording));
        ASSERT_EQ(harness.StartLocal(), QV_OK);
        server = harness.Server();
        crate = server->GetClassMgr().FindClass("Crate");
        ASSERT_NE(crate, nullptr);
    }
    void LoadWorld() { ASSERT_EQ(harness.LoadWorld(kHarnessWorld, kRunWorld), QV_OK); }

    // Takes the run-time path through CreateObject, so the game object comes from the class's pool
    // and goes back to it on refusal. Null means refused, or removed by the game while it was
    // being made.
    CQVObject* MakeCrate(const char* name = "") {
        ObjectCreateInfo info;
        SafeCopy(info.name, name);
        CGameObject* const game = server->CreateObject(crate, info);
        return game ? game->engineObject : nullptr;
    }
    static void SafeCopy(char (&to)[kObjectCreateNameChars], const char* from) {
        std::snprintf(to, sizeof(to), "%s", from);
    }
    // What the pool has handed out and not got back. Comparing it before and after a refusal shows
    // whether the game object was returned.
    static std::uint32_t InUse(ClassData& cls) { return PoolGetNumTotal(&cls.pool) - PoolGetNumFree(&cls.pool); }
    // Walks the object manager's list of each type instead of trusting a counter. The lists are
    // rings whose head is no object: the walk ends on coming back to the head, and an empty list,
    // whose head points to itself, counts 0.
    std::uint32_t LiveObjects() const {
        std::uint32_t count = 0;
        for (const ObjectListLink& list : server->GetObjectMgr().typeLists) {
            for (const ObjectListLink* link = list.next; link != &list; link = link->next) ++count;
        }
        return count;
    }
    // The key includes the closing zero, so "Held" is looked up with 5 bytes; without the + 1 the
    // length would not match the stored key. The result is null when no object has the name.
    CQVObject* FindNamed(const char* name) const {
        HashEntry* const entry = ht_Find(server->GetObjectNames(), name, static_cast<std::uint32_t>(std::strlen(name) + 1));
        return entry ? static_cast<CQVObject*>(ht_GetData(entry)) : nullptr;
    }

    ServerHarness harness;
    ScriptedServer script;
    CServerMgr* server = nullptr;
    ClassData* crate = nullptr;
};

TEST_F(ServerObjectsTest, NothingIsAddedBeforeAWorldIsLoaded) {
    CGameObject* const game = sm_AllocGameObject(crate);
    ASSERT_NE(game, nullptr);
    ObjectCreateInfo info;
    // Starts as some non-null address that is never followed. The null check below then proves
    // that the refused call cleared it.
    CQVObject* out = reinterpret_cast<CQVObject*>(&info);
    EXPECT_EQ(server->AddObjectToWorld(game, crate, info, kAnyObjectId, kCreatedAtRunTime, &out), QV_NOTINWORLD);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(game->engineObject, nullptr);
    EXPECT_EQ(LiveObjects(), 0u);
    EXPECT_EQ(server->GetObjectList().count, 0u);
    EXPECT_EQ(server->GetObjectIds().GetIdsCreated(), 0u);
    // AddObjectToWorld did not take the game object over, so it is freed here. The pool is counted
    // after this, which keeps the second half of the test independent of the first.
    sm_FreeGameObject(crate, game);

    // Made at run time the same way, the game object goes back to its pool.
    const std::uint32_t inUse = InUse(*crate);
    EXPECT_EQ(MakeCrate(), nullptr);
    EXPECT_EQ(InUse(*crate), inUse);
    // Covers both halves: whatever was constructed, by hand or through CreateObject, has also been
    // destructed.
    EXPECT_EQ(script.CountOf("construct"), script.CountOf("destruct"));
}

TEST_F(ServerObjectsTest, ARefusedPreCreateGivesTheGameObjectBack) {
    LoadWorld();
    const std::uint32_t objects = LiveObjects();
    // Set after LoadWorld, since the world's own object goes through OnPreCreate too and would
    // otherwise be refused with the rest.
    script.Answer("OnPreCreate", 0);
    const std::uint32_t inUse = InUse(*crate);
    const std::size_t destructs = script.CountOf("destruct");
    EXPECT_EQ(MakeCrate("refused"), nullptr);
    EXPECT_EQ(InUse(*crate), inUse);
    EXPECT_EQ(script.CountOf("destruct"), destructs + 1);
    EXPECT_EQ(LiveObjects(), objects);
    EXPECT_EQ(FindNamed("refused"), nullptr);
    EXPECT_EQ(script.CountOf("OnActivated"), 1u);  // the world's own object only
}

// A run-time object: engine object, server data, name, id and the world
// tree, with the game object told in order.
TEST_F(ServerObjectsTest, AnObjectEntersTheWorldWithEverythingItNeeds) {
    LoadWorld();
    // The world's object has already left calls in the record. Reading from this point on gives
    // the calls of the new object alone.
    const std::size_t start = script.Calls().size();
    CQVObject* const object = MakeCrate("Crate01");
    ASSERT_NE(object, nullptr);
    const CServerObjData* const data = sm_GetServerData(*object);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->engineObject, object);
    EXPECT_EQ(data->cls, crate);
    ASSERT_NE(data->gameObject, nullptr);
    EXPECT_EQ(data->gameObject->engineObject, object);
    EXPECT_EQ(object->owner, &sm_GetServerObjectOwner());
    // Masking with both bits and comparing with both demands that the two are set; a plain test
    // for non-zero would pass with one.
    EXPECT_EQ(object->internalFlags & (kServerInWorld | kServerMovesByVelocity), kServerInWorld | kServerMovesByVelocity);
    EXPECT_EQ(server->FindObject(object->objectId), object);
    EXPECT_EQ(sm_FindObject(object->objectId), object);
    // Made as "Crate01" and found as "crate01": the table of names ignores case.
    EXPECT_EQ(FindNamed("crate01"), object);
    EXPECT_EQ(server->GetObjectList().First(), data);
    std::vector<std::string> calls;
    for (std::size_t i = start; i < script.Calls().size(); ++i) calls.push_back(script.Calls()[i].name);
    // The full list is compared, so a missing call, an extra one or another order all fail. The
    // game hears OnPreCreate before the object is active and OnCreated after.
    EXPECT_EQ(calls, (std::vector<std::string>{"construct", "OnPreCreate", "OnActivated", "OnCreated", "OnFirstUpdate"}));
    // start + 1 is OnPreCreate, which is handed the way the object came to be made.
    EXPECT_EQ(script.Calls()[start + 1].number, kCreatedAtRunTime);
}

// A client's object is refused before anything changes; once let go it is
// removed with its name, id and references.
TEST_F(ServerObjectsTest, RemovingAClientsObjectIsRefusedAndLeavesItWhole) {
    LoadWorld();
    CQVObject* const object = MakeCrate("Held");
    ASSERT_NE(object, nullptr);
    CServerClient client;
    // Only the link matters: a controlling client makes the server keep the object. It is cleared
    // below before the removal that should succeed.
    sm_GetServerData(*object)->controllingClient = &client;
    CObjectRef ref;
    ref.SetObject(object);
    ASSERT_EQ(ref.GetObject(), object);
    // Taken before the refused call. Comparing the flags as a whole catches a removal that marks
    // the object first and refuses afterwards.
    const std::uint16_t flags = object->internalFlags;
    const std::uint32_t objects = LiveObjects();

    EXPECT_EQ(server->RemoveObjectFromWorld(object), QV_TRIEDTOREMOVECLIENTOBJECT);
    EXPECT_EQ(object->internalFlags, flags);
    EXPECT_EQ(ref.GetObject(), object);
    EXPECT_EQ(FindNamed("Held"), object);
    EXPECT_EQ(server->FindObject(object->objectId), object);
    EXPECT_EQ(LiveObjects(), objects);
    EXPECT_EQ(script.CountOf("destruct"), 0u);

    sm_GetServerData(*object)->controllingClient = nullptr;
    // Copied while the object still exists; after the removal the object must not be read, and the
    // id is needed to look in the table and the free list.
    const std::uint16_t id = object->objectId;
    EXPECT_EQ(server->RemoveObjectFromWorld(object), QV_OK);
    EXPECT_EQ(ref.GetObject(), nullptr);
    EXPECT_EQ(FindNamed("Held"), nullptr);
    EXPECT_EQ(server->FindObject(id), nullptr);
    // The id is at the head of the free list straight away.
    EXPECT_EQ(server->GetObjectIds().FreeList().First()->Id(), id);
    EXPECT_EQ(LiveObjects(), objects - 1);
    EXPECT_EQ(script.CountOf("destruct"), 1u);
    EXPECT_EQ(server->RemoveObjectFromWorld(nullptr), QV_ERROR);
}

// Queued twice, removed once; a queued object a client holds comes back
// into the world and can be queued again.
TEST_F(ServerObjectsTest, PendingRemovals) {
    LoadWorld();
    CQVObject* const first = MakeCrate();
    CQVObject* const held = MakeCrate();
    ASSERT_TRUE(first && held);
    CServerClient client;
    sm_GetServerData(*held)->controllingClient = &client;
    sm_QueueRemoval(*first);
    // Queueing again adds nothing: the two calls for first count once, and with held that makes
    // the 2 expected below.
    sm_QueueRemoval(*first);
    sm_QueueRemoval(*held);
    EXPECT_EQ(server->GetPendingRemovalCount(), 2u);
    // Both bits are masked and one is expected, so this checks two things at once: marked as
    // removed, and out of the world.
    EXPECT_EQ(held->internalFlags & (kServerRemoved | kServerInWorld), kServerRemoved);
    // An object on its way out takes no new references.
    CObjectRef ref;
    ref.SetObject(first);
    EXPECT_EQ(ref.GetObject(), nullptr);

    sm_ProcessPendingRemovals();
    EXPECT_EQ(server->GetPendingRemovalCount(), 0u);
    // One destruct for the two queued objects: first is gone, while held was kept for its client
    // and has its flags turned back.
    EXPECT_EQ(script.CountOf("destruct"), 1u);
    EXPECT_EQ(held->internalFlags & (kServerRemoved | kServerInWorld), kServerInWorld);
    sm_GetServerData(*held)->controllingClient = nullptr;
    sm_QueueRemoval(*held);
    EXPECT_EQ(server->GetPendingRemovalCount(), 1u);
    sm_ProcessPendingRemovals();
    EXPECT_EQ(script.CountOf("destruct"), 2u);
}

// A queued object removed straight away leaves no node behind that would
// name it after it is gone.
TEST_F(ServerObjectsTest, AQueuedObjectRemovedDirectlyLeavesTheQueue) {
    LoadWorld();
    CQVObject* const first = MakeCrate();
    CQVObject* const second = MakeCrate();
    ASSERT_TRUE(first && second);
    sm_QueueRemoval(*first);
    sm_QueueRemoval(*second);
    // Takes the object out of the queue as well, so the count falls from 2 to 1. Processing the
    // rest then ends second alone, which makes 2 destructs in all and not 3.
    EXPECT_EQ(server->RemoveObjectFromWorld(first), QV_OK);
    EXPECT_EQ(server->GetPendingRemovalCount(), 1u);
    sm_ProcessPendingRemovals();
    EXPECT_EQ(script.CountOf("destruct"), 2u);
    EXPECT_EQ(server->GetPendingRemovalCount(), 0u);
}

// An object the world has no world model for is refused by its type's hook,
// and nothing of it stays.
TEST_F(ServerObjectsTest, AWorldModelWithoutItsDataIsRefused) {
    LoadWorld();
    PrintCapture prints;
    const std::uint32_t objects = LiveObjects();
    // The number of ids made so far. It must not grow for an object that is refused.
    const std::uint32_t ids = server->GetObjectIds().GetIdsCreated();
    ObjectCreateInfo info;
    info.objectType = OBJTYPE_WORLDMODEL;
    SafeCopy(info.name, "NoSuchModel");
    EXPECT_EQ(server->CreateObject(crate, info), nullptr);
    EXPECT_TRUE(prints.Contains("Warning: Unable to find world model data for the world model object named: NoSuchModel"));
    EXPECT_EQ(LiveObjects(), objects);
    EXPECT_EQ(FindNamed("NoSuchModel"), nullptr);
    EXPECT_EQ(server->GetObjectIds().GetIdsCreated(), ids);

    // The box world's own models bind.
    SafeCopy(info.name, "Box0");
    CGameObject* const box = server->CreateObject(crate, info);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->engineObject->GetType(), OBJTYPE_WORLDMODEL);
}

// The children of a removed parent hear of it.
TEST_F(ServerObjectsTest, AttachedObjectsAreToldTheirParentGoes) {
    LoadWorld();
    CQVObject* const parent = MakeCrate();
    CQVObject* const child = MakeCrate();
    ASSERT_TRUE(parent && child);
    CAttachment* attachment = nullptr;
    ASSERT_EQ(om_CreateAttachment(server->GetObjectMgr(), parent, child->objectId, 0, QVRigidTransform(), &attachment),
              QV_OK);
    // Read while both objects live, as the value expected later. The child itself outlives its
    // parent and keeps its game object.
    void* const childGame = sm_GetServerData(*child)->gameObject;
    EXPECT_EQ(server->RemoveObjectFromWorld(parent), QV_OK);
    ASSERT_EQ(script.CountOf("OnParentGone"), 1u);
    EXPECT_EQ(script.ObjectsOf("OnParentGone"), std::vector<void*>{childGame});
    EXPECT_EQ(sm_GetServerData(*child)->gameObject, childGame);
}

// A game that removes its object while it is told of it gets nothing back.
TEST_F(ServerObjectsTest, AnObjectTheGameRemovesAsItIsMadeIsGone) {
    LoadWorld();
    script.On("OnCreated", [](const TestServerCall& call, std::uintptr_t*) {
        auto* const game = static_cast<CGameObject*>(call.object);
        // The removal happens inside CreateObject, which is still at work on the object. The class
        // check leaves objects of other classes alone, and CreateObject must then return null and
        // not the removed object.
        if (std::string(call.label) == "Crate") g_pServerMgr->RemoveObjectFromWorld(game->engineObject);
        return false;
    });
    const std::uint32_t objects = LiveObjects();
    EXPECT_EQ(MakeCrate(), nullptr);
    EXPECT_EQ(LiveObjects(), objects);
    EXPECT_EQ(script.CountOf("OnFirstUpdate"), 2u);  // the world's object's two
}

// What the shared move code asks of the server for its objects.
TEST_F(ServerObjectsTest, TheMoveCallbacksKnowTheServersObjects) {
    LoadWorld();
    CQVObject* const object = MakeCrate();
    ASSERT_NE(object, nullptr);
    CServerMoveCallbacks& callbacks = server->GetMoveCallbacks();
    EXPECT_STREQ(callbacks.GetClassName(*object), "Crate");
    // Made on the stack and not by the server, so it belongs to no class and its class name is
    // empty, not null.
    CQVObject plain(OBJTYPE_OBJECT);
    EXPECT_STREQ(callbacks.GetClassName(plain), "");

    // A pusher of higher priority moves an object, unless collision
    // filtering leaves the object out.
    struct PushCase {
        std::uint8_t priority;
        std::uint8_t movementByte;
        std::uint16_t internalFlags;
        bool pushed;
    };
    // 3 against 2 pushes, 2 against 2 and 1 against 2 do not, so equal priority is not enough. The
    // last case repeats 3 against 2 with the flag set, which leaves the flag as the reason for its
    // refusal.
    for (const PushCase& c : {PushCase{3, 2, 0, true}, PushCase{2, 2, 0, false}, PushCase{1, 2, 0, false},
                              PushCase{3, 2, kServerNoCollisionFilter, false}}) {
        MoveContext context;
        context.pushPriority = c.priority;
        plain.movementByte = c.movementByte;
        plain.internalFlags = c.internalFlags;
        EXPECT_EQ(callbacks.CanPush(context, *object, plain), c.pushed)
            << int(c.priority) << " " << int(c.movementByte) << " " << c.internalFlags;
    }

    PrintCapture prints;
    const float saved = cv::DebugMaxPos;
    // The setting is global to the process, so it is saved above and put back at the end for the
    // tests that follow.
    cv::DebugMaxPos = 100.0f;
    MoveContext context;
    context.object = object;
    // The length counts, not the single axes: 60 and 80 give sqrt(3600 + 6400) = 100, which equals
    // the limit and prints nothing. The 100.5 below is over it and prints both lines.
    callbacks.OnMoveTarget(context, QVVector(60.0f, 0.0f, 80.0f));
    EXPECT_TRUE(prints.Lines().empty());
    callbacks.OnMoveTarget(context, QVVector(0.0f, 0.0f, 100.5f));
    EXPECT_EQ(prints.Lines(), (std::vector<std::string>{"Server: position larger than 'DebugMaxPos'",
                                                         "Object class: Crate, position (0.00, 0.00, 100.50)"}));
    cv::DebugMaxPos = saved;
}

}  // namespace
