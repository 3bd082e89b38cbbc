// A saved game of the sample world end to end: its door open, a player's
// object and a pickup's game data saved, the world ended and loaded again
// without its objects, the save restored to the same state, and the player
// taking its object back.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "files/streams/streams.h"
#include "objects/instances/model_instance.h"
#include "objects/models/model.h"
#include "qv_message.h"
#include "qv_server.h"
#include "server/clients/saved_clients.h"
#include "server/objects/server_moves.h"
#include "server/objects/server_obj_data.h"
#include "server/save/save_format.h"
#include "server/save/save_objects.h"
#include "tests/server/clients/client_fixture.h"
#include "tests/server/support/memory_save_stream.h"

namespace {

// Runs one test through a full cycle: load the world, join a player, change several objects, save
// to memory, reload, restore and compare. Raw object pointers do not survive the reload, so
// objects are matched across it by the string keys from GameObjects, and positions are copied by
// value beforehand. The script hooks carry the game's side: one writes data during the save, one
// reads it back during the restore, and one hands the player its waiting object.
class SaveSampleWorldTest : public ServerClientsTest {
protected:
    // The content is mounted before the base fixture sets itself up; if mounting fails, the
    // assertion returns and the base setup is not run.
    void SetUp() override {
        ASSERT_TRUE(harness.MountSampleContent());
        ServerClientsTest::SetUp();
    }
    // The objects the game saves: all but the world's own.
    std::map<std::string, CQVObject*> GameObjects() const {
        std::map<std::string, CQVObject*> objects;
        const auto& ring = server->GetObjectList();
        int unnamed = 0;
        // The list is a ring whose head is a sentinel without an object, so the walk starts after
        // it and ends on reaching it again.
        for (const RingLink<CServerObjData>* link = ring.head.next; link != &ring.head; link = link->next) {
            CQVObject* const object = link->item->engineObject;
            if (object == server->GetMainWorldObject()) continue;
            std::string key = link->item->cls->def->name;
            // Crates share a class name, so each takes a number in list order, restarting at 0 on
            // every call: two crates become Crate0 and Crate1. An object of another class is keyed
            // by its name alone, and a second one of that class would replace the first.
            if (key == "Crate") key += std::to_string(unnamed++);
            objects[key] = object;
        }
        return objects;
    }
};

TEST_F(SaveSampleWorldTest, TheWorldComesBackAsSavedAndThePlayerTakesItsObject) {
    ASSERT_EQ(harness.LoadWorld("worlds\\sample", kLoadServerPart | kRunWorld), QV_OK);
    AcceptClients();
    FakeClient& player = Join();
    CServerClient* const record = RecordOf(player);
    ASSERT_TRUE(record && record->controlledObject);

    std::map<std::string, CQVObject*> before = GameObjects();
    ASSERT_TRUE(before.count("Door") && before.count("Pickup") && before.count("Crate0"));
    auto* const pickup = static_cast<CModelInstance*>(before["Pickup"]);
    pickup->hiddenPieces = 0x5;
    // The two trackers get different rates, so swapping them in the save would show. Both 0.5 and
    // 2.0 are exact in binary, which lets the later checks compare for equality.
    pickup->mainTracker.rate = 0.5f;
    ASSERT_NE(pickup->AddTracker(3), nullptr);
    pickup->FindTracker(3)->rate = 2.0f;
    CQVObject* const door = before["Door"];
    const QVVector open = {door->pos.x, door->pos.y + 48.0f, door->pos.z};
    sm_MoveObject(*door, open, 15);
    ASSERT_EQ(door->pos, open);
    // The value 0x5A5 needs 11 bits and fits the 12 written; the load hook must read the same 12
    // to get it back.
    script.On("OnSaveGameData", [](const TestServerCall& call, std::uintptr_t*) {
        if (std::string(call.label) == "Pickup") static_cast<IQVMessageWriter*>(call.pointer)->WriteBits(0x5A5, 12);
        return true;
    });
    std::uint32_t pickupData = 0;
    script.On("OnLoadGameData", [&](const TestServerCall& call, std::uintptr_t*) {
        if (std::string(call.label) == "Pickup") pickupData = call.message->ReadBits(12);
        return true;
    });

    auto* const list = reinterpret_cast<ObjectList*>(server->NewObjectList());
    // tail points at the link field to fill next, so the first object needs no special case. The
    // count is not derived from the links and has to be raised by hand.
    ObjectLink** tail = &list->first;
    for (const auto& [name, object] : before) {
        auto* const link = reinterpret_cast<ObjectLink*>(server->NewObjectListLink());
        link->object = object;
        *tail = link;
        tail = &link->next;
        ++list->count;
    }
    MemorySaveStream saved;
    ASSERT_EQ(sm_SaveObjects(saved, list, 0, kSaveGlobalState), QV_OK);
    // Copied while the objects still exist; after the reload only the keys and the size of the
    // earlier map are used.
    std::map<std::string, QVVector> positions;
    for (const auto& [name, object] : before) positions[name] = object->pos;

    // The game's own objects go with the world; it comes back without them.
    script.On("OnClientEnterWorld", [this](const TestServerCall&, std::uintptr_t* result) {
        // With no saved client the answer is null, which keeps the connected player loading during
        // the reload. Once the restore has added a record, the same hook returns the object that
        // record names.
        const ServerSavedClient* const waiting =
            server->GetSavedClients().IsEmpty() ? nullptr : server->GetSavedClients().First();
        CQVObject* const object = waiting ? server->FindObject(waiting->objectId) : nullptr;
        *result = reinterpret_cast<std::uintptr_t>(object ? sm_GetServerData(*object)->gameObject : nullptr);
        return true;
    });
    // Without kLoadServerPart, unlike the first load, the world starts with no game objects, so
    // whatever is found later came from the save.
    ASSERT_EQ(harness.LoadWorld("worlds\\sample", kRunWorld), QV_OK);
    ASSERT_TRUE(GameObjects().empty());
    IInStream* const in = CreateMemInStream(saved.Bytes().data(), static_cast<std::uint32_t>(saved.Bytes().size()), true);
    ASSERT_EQ(sm_RestoreObjectsFromStream(in, 0, 0), QV_OK);

    const std::map<std::string, CQVObject*> after = GameObjects();
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, object] : after) EXPECT_EQ(object->pos, positions[name]) << name;
    EXPECT_EQ(after.at("Door")->pos, open);
    EXPECT_EQ(pickupData, 0x5A5u);
    auto* const restoredPickup = static_cast<CModelInstance*>(after.at("Pickup"));
    EXPECT_EQ(restoredPickup->hiddenPieces, 0x5u);
    EXPECT_EQ(restoredPickup->mainTracker.rate, 0.5f);
    ASSERT_NE(restoredPickup->FindTracker(3), nullptr);
    EXPECT_EQ(restoredPickup->FindTracker(3)->rate, 2.0f);
    ASSERT_NE(restoredPickup->GetModel(), nullptr);
    EXPECT_STREQ(restoredPickup->GetModel()->name, "models\\sample.Model00p");
    ASSERT_EQ(server->GetSavedClients().count, 1u);
    // The pointer is kept so that the same object's waiting flag can be checked again after the
    // player has taken it.
    CQVObject* const waiting = server->FindObject(server->GetSavedClients().First()->objectId);
    ASSERT_NE(waiting, nullptr);
    EXPECT_NE(waiting->internalFlags & kServerAwaitsClient, 0u);

    // The player, still connected, enters the world again and takes it back.
    for (int i = 0; i < 10 && !server->GetSavedClients().IsEmpty(); ++i) ASSERT_EQ(harness.Frame(10), QV_OK);
    // A new client joins only if the record is still waiting after the ten frames at most given to
    // the connected one.
    if (!server->GetSavedClients().IsEmpty()) Join();
    EXPECT_EQ(server->GetSavedClients().count, 0u);
    EXPECT_EQ(waiting->internalFlags & kServerAwaitsClient, 0u);
}

}  // namespace
