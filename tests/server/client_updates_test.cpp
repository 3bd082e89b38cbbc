// Each client's updates of a frame: what goes into the unguaranteed update
// and in which order, within the client's budget, and what the two
// messages carry as the client reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "net/manager/local_driver.h"
#include "net/messages/message_hooks.h"
#include "net/messages/message_ids.h"
#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "objects/base/object_mgr.h"
#include "objects/base/qv_object.h"
#include "objects/instances/model_instance.h"
#include "objects/models/anim_tracker.h"
#include "qv_sound_info.h"
#include "server/objects/server_moves.h"
#include "server/objects/server_obj_data.h"
#include "server/replication/replication_bits.h"
#include "server/sounds/play_sound.h"
#include "server/updates/client_updates.h"
#include "tests/server/clients/client_fixture.h"
#include "tools/net/replication_records.h"

namespace {

// The message id and the time header.
constexpr std::uint32_t kHeaderBits = 8 + 80;
// A remote record with a packed position only.
constexpr std::uint32_t kPositionRecordBits = 16 + 5 + 48;

class ClientUpdatesTest : public ServerClientsTest {
protected:
    void SetUp() override {
        ServerClientsTest::SetUp();
        AcceptClients();
        RunWorld();
        table = server->GetReplicationTable();
        ASSERT_NE(table, nullptr);
    }
    void TearDown() override {
        cv::NetMinUnguaranteedPeriod = 50;
        cv::NetMaxUnguaranteedPeriod = 500;
        ServerClientsTest::TearDown();
    }
    // A client in the world; a remote one says its world is ready.
    FakeClient& InWorld(bool remote) {
        FakeClient& fake = Join(remote);
        if (remote) {
            EXPECT_TRUE(fake.Send(EmptyMessageDesc(ClientMessageKind::WorldReady)));
        }
        for (int i = 0; i < 3; ++i) EXPECT_EQ(harness.Frame(10), QV_OK);
        CServerClient* const record = RecordOf(fake);
        EXPECT_NE(record, nullptr);
        if (record) {
            EXPECT_EQ(record->state, kClientInWorld);
        }
        fake.ClearReceived();
        return fake;
    }
    CLocalConn& LinkOf(const FakeClient& fake) const {
        return *static_cast<CLocalDriver*>(fake.Driver()->GetPeer())->GetConnection();
    }
    // Moves the object for four frames, then lets it rest for six: no
    // guaranteed position of it reaches a remote client while it moves,
    // exactly one once it rests. `touch` runs before each of the ten frames,
    // with its number. The unguaranteed records the first client got
    // meanwhile.
    std::size_t MoveAndRest(const std::vector<FakeClient*>& fakes, CQVObject& object,
                            const std::function<void(int)>& touch = {}) {
        EXPECT_EQ(harness.Frame(100), QV_OK);  // its creation
        std::vector<reprec::ClientView> views(fakes.size());
        const auto id = static_cast<std::uint32_t>(sm_GetServerData(object)->replicationIndex);
        auto guaranteedPositions = [&](std::size_t i) {
            std::uint32_t count = 0;
            for (CPacketReader packet : fakes[i]->Received(STC_UPDATE)) {
                reprec::UpdateMessage message;
                EXPECT_TRUE(reprec::DecodeUpdateMessage(packet, views[i], message));
                for (const reprec::UpdateElement& e : message.changes) {
                    if (e.kind == 0 && e.id == id && (e.objectChange.bits & kRepPosition)) ++count;
                }
            }
            fakes[i]->ClearReceived();
            return count;
        };
        for (std::size_t i = 0; i < fakes.size(); ++i) guaranteedPositions(i);
        for (int frame = 0; frame < 4; ++frame) {
            object.SetPos(QVVector(20.0f + 10.0f * static_cast<float>(frame), 0.0f, 0.0f));
            if (touch) touch(frame);
            EXPECT_EQ(harness.Frame(100), QV_OK);
        }
        std::size_t records = 0;
        for (const reprec::UnguaranteedMessage& m : Received(*fakes[0], false)) records += m.records.size();
        for (std::size_t i = 0; i < fakes.size(); ++i) {
            EXPECT_EQ(guaranteedPositions(i), 0u) << "while it moves, client " << i;
        }
        for (int frame = 4; frame < 10; ++frame) {
            if (touch) touch(frame);
            EXPECT_EQ(harness.Frame(100), QV_OK);
        }
        for (std::size_t i = 0; i < fakes.size(); ++i) {
            EXPECT_EQ(guaranteedPositions(i), 1u) << "once it rests, client " << i;
        }
        return records;
    }
    std::size_t MoveAndRest(FakeClient& fake, CQVObject& object) { return MoveAndRest({&fake}, object); }
    // A visible light that travels unguaranteed.
    CQVObject* Mover(const QVVector& pos, const QVVector& dims, const QVVector& velocity = {},
                     std::uint16_t netFlags = kNetPosUnguaranteed) {
        ObjectCreateInfo info;
        info.objectType = OBJTYPE_LIGHT;
        info.flags = kObjVisible;
        info.pos = pos;
        CGameObject* const game = server->CreateObject(crate, info);
        EXPECT_NE(game, nullptr);
        if (!game) return nullptr;
        CQVObject* const object = game->engineObject;
        object->SetDims(dims);
        object->velocity = velocity;
        sm_GetServerData(*object)->netFlags = netFlags;
        return object;
    }
    std::uint32_t EntryOf(const CServerClient& client, const CQVObject& object) const {
        return table->GetEntryFlags(client.replicationRow,
                                    static_cast<std::uint32_t>(sm_GetServerData(object)->replicationIndex));
    }
    // The unguaranteed update written straight for the client at that time
    // and budget, decoded; the writer's length comes back too.
    reprec::UnguaranteedMessage Write(CServerClient& client, std::int32_t budget, std::uint32_t now,
                                      bool* wrote = nullptr, std::uint32_t* bits = nullptr) {
        CPacketWriter guaranteed;
        CPacketWriter unguaranteed;
        guaranteed.WriteBits(STC_UPDATE, 8);
        sm_WriteTimeHeader(*server, guaranteed, now);
        unguaranteed.WriteBits(STC_UNGUARANTEED_UPDATE, 8);
        sm_WriteTimeHeader(*server, unguaranteed, now);
        UpdateContext context;
        context.client = &client;
        context.guaranteed = &guaranteed;
        context.unguaranteed = &unguaranteed;
        context.budget = budget;
        context.nowMs = now;
        const bool result = server->WriteUnguaranteedUpdate(server->GetObjectMgr(), context);
        if (wrote) *wrote = result;
        if (bits) *bits = unguaranteed.GetBitCount();
        CPacketReader reader;
        reader.FromWriter(unguaranteed);
        reprec::UnguaranteedMessage message;
        EXPECT_TRUE(reprec::DecodeUnguaranteedMessage(reader, client.IsLocal(), message));
        return message;
    }
    static std::vector<std::uint16_t> Ids(const reprec::UnguaranteedMessage& message) {
        std::vector<std::uint16_t> ids;
        for (const reprec::UnguaranteedRecord& r : message.records) ids.push_back(r.objectId);
        return ids;
    }
    // Every unguaranteed update the fake client received, decoded.
    static std::vector<reprec::UnguaranteedMessage> Received(const FakeClient& fake, bool local) {
        std::vector<reprec::UnguaranteedMessage> out;
        for (CPacketReader packet : fake.Received(STC_UNGUARANTEED_UPDATE)) {
            reprec::UnguaranteedMessage message;
            EXPECT_TRUE(reprec::DecodeUnguaranteedMessage(packet, local, message));
            out.push_back(message);
        }
        return out;
    }
    std::uint32_t Now() { return harness.Clock().NowMs(); }

    CServerReplicationTable* table = nullptr;
};

// Priorities (never sent, so of one age): near and fast, small: 2 x 1 x ...;
// far (10 units of 128) but big: 1.6; at 2 units, middling: 1.5.
TEST_F(ClientUpdatesTest, CandidatesGoBestFirstAndTheRecordThatOverflowsStaysOwed) {
    FakeClient& fake = InWorld(true);
    CServerClient& client = *RecordOf(fake);
    CQVObject* const middling = Mover({256, 0, 0}, {1, 1, 1});
    CQVObject* const fast = Mover({50, 0, 0}, {1, 0, 0}, {0, 128, 0});
    CQVObject* const far = Mover({1280, 0, 0}, {4, 0, 0});
    ASSERT_TRUE(middling && fast && far);
    const std::uint32_t now = Now() + 1000;
    for (CQVObject* o : {middling, fast, far}) server->SetChangeFlags(*o, kRepPosition);
    // The last one also has a data word waiting, which an object standing
    // still sends only once.
    middling->unguaranteedData = 0x1234;
    server->SetChangeFlags(*middling, kRepUnguaranteedData | kRepPendingData);
    const std::uint32_t middlingEntry = EntryOf(client, *middling);

    // Room for two position records, not for the third with its data word.
    const std::int32_t room = kHeaderBits + 2 * kPositionRecordBits + 10;
    bool wrote = false;
    std::uint32_t bits = 0;
    const reprec::UnguaranteedMessage cut = Write(client, kHeaderBits + room, now, &wrote, &bits);
    EXPECT_TRUE(wrote);
    EXPECT_EQ(Ids(cut), (std::vector<std::uint16_t>{fast->objectId, far->objectId}));
    EXPECT_EQ(bits, kHeaderBits + 2 * kPositionRecordBits) << "nothing after the last record that fits";
    EXPECT_EQ(EntryOf(client, *middling), middlingEntry) << "the cut record's marks survive";
    EXPECT_EQ(EntryOf(client, *fast) & kRepPendingPosition, 0u);

    // The next update (50 ms on) carries it, data word and all.
    const reprec::UnguaranteedMessage next = Write(client, 1 << 20, now + 50);
    ASSERT_EQ(Ids(next), (std::vector<std::uint16_t>{middling->objectId}));
    EXPECT_EQ(next.records[0].sections, 0x14u);
    EXPECT_EQ(next.records[0].dataWord, 0x1234u);
    EXPECT_EQ(EntryOf(client, *middling) & (kRepPendingPosition | kRepPendingData), 0u);
}

TEST_F(ClientUpdatesTest, AnObjectSentTooRecentlyIsNoCandidate) {
    FakeClient& fake = InWorld(true);
    CServerClient& client = *RecordOf(fake);
    CQVObject* const object = Mover({10, 0, 0}, {1, 1, 1});
    ASSERT_NE(object, nullptr);
    const std::uint32_t sent = Now() + 1000;
    const struct {
        std::uint32_t age;
        bool candidate;
    } cases[] = {{0, false}, {49, false}, {50, true}, {400, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        client.GetObjectStates()[object->objectId] = {sent, sent};
        server->SetChangeFlags(*object, kRepPosition);
        const reprec::UnguaranteedMessage message = Write(client, 1 << 20, sent + c.age);
        EXPECT_EQ(message.records.size(), c.candidate ? 1u : 0u);
    }
}

TEST_F(ClientUpdatesTest, TheClientsOwnObjectNeverAppears) {
    FakeClient& fake = InWorld(true);
    CServerClient& client = *RecordOf(fake);
    CQVObject* const own = Mover({10, 0, 0}, {1, 1, 1}, {}, kNetPosUnguaranteed | kNetRotUnguaranteed);
    CQVObject* const other = Mover({20, 0, 0}, {1, 1, 1});
    ASSERT_TRUE(own && other);
    client.SetObject(*server, own);
    for (CQVObject* o : {own, other}) server->SetChangeFlags(*o, kRepPosition | kRepRotation);
    const reprec::UnguaranteedMessage message = Write(client, 1 << 20, Now() + 1000);
    EXPECT_EQ(Ids(message), (std::vector<std::uint16_t>{other->objectId}));
    EXPECT_EQ(EntryOf(client, *own) & 0xF0000u, 0u) << "its marks are dropped";
    // Lossy or not.
    LinkOf(fake).SetConditions({-1, 0.5f, 0.5f, false});
    EXPECT_EQ(Ids(Write(client, 1 << 20, Now() + 2000)), (std::vector<std::uint16_t>{other->objectId}));
}

// Full records need both loss measures; without them a record carries only
// what is pending.
TEST_F(ClientUpdatesTest, ALossyConnectionGetsFullRecords) {
    FakeClient& fake = InWorld(true);
    CServerClient& client = *RecordOf(fake);
    CQVObject* const object = Mover({10, 0, 0}, {1, 1, 1}, {}, kNetPosUnguaranteed | kNetRotUnguaranteed);
    ASSERT_NE(object, nullptr);
    std::uint32_t now = Now() + 1000;
    server->SetChangeFlags(*object, kRepPosition | kRepRotation);
    ASSERT_EQ(Write(client, 1 << 20, now).records.size(), 1u) << "a first full record";
    const struct {
        float loss;
        float stale;
        std::uint32_t sections;
    } cases[] = {{0.0f, 0.0f, 0}, {0.2f, 0.0f, 0}, {0.0f, 0.2f, 0}, {0.2f, 0.2f, 0x06}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loss + 2 * c.stale);
        LinkOf(fake).SetConditions({-1, c.loss, c.stale, false});
        now += 100;  // within "NetMaxUnguaranteedPeriod" of the last full record
        const reprec::UnguaranteedMessage message = Write(client, 1 << 20, now);
        EXPECT_EQ(message.records.empty() ? 0u : message.records[0].sections, c.sections);
    }
    // After "NetMaxUnguaranteedPeriod" a record is full without loss too.
    LinkOf(fake).SetConditions({});
    const reprec::UnguaranteedMessage late = Write(client, 1 << 20, now + 501);
    ASSERT_EQ(late.records.size(), 1u);
    EXPECT_EQ(late.records[0].sections, 0x06u);
}

TEST_F(ClientUpdatesTest, TheLocalClientHearsOnlyTheTimeEveryMaxPeriod) {
    FakeClient& fake = InWorld(false);
    CQVObject* const object = Mover({10, 0, 0}, {1, 1, 1});
    ASSERT_NE(object, nullptr);
    for (int frame = 0; frame < 12; ++frame) {
        object->SetPos(QVVector(10.0f + static_cast<float>(frame), 0.0f, 0.0f));
        ASSERT_EQ(harness.Frame(100), QV_OK);
    }
    const std::vector<reprec::UnguaranteedMessage> messages = Received(fake, true);
    ASSERT_EQ(messages.size(), 2u) << "1200 ms at one every more than 500";
    for (const reprec::UnguaranteedMessage& m : messages) {
        EXPECT_TRUE(m.records.empty());
        EXPECT_EQ(m.timeHeaders.size(), 1u);
    }
    // Its moves went guaranteed instead.
    EXPECT_GE(fake.Received(STC_UPDATE).size(), 12u);
}

// A mover's positions go unguaranteed; once it stands still exactly one
// guaranteed position follows.
TEST_F(ClientUpdatesTest, AnObjectThatStopsIsSettledWithOneGuaranteedPosition) {
    FakeClient& fake = InWorld(true);
    CQVObject* const object = Mover({10, 0, 0}, {1, 1, 1});
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(MoveAndRest(fake, *object), 4u);
}

// The same with a local client playing the mover, as a host's player: the
// local client's own records must not take the settle the remote one is owed.
TEST_F(ClientUpdatesTest, ARemoteClientIsSettledOnTheObjectALocalClientControls) {
    FakeClient& host = InWorld(false);
    FakeClient& fake = InWorld(true);
    CQVObject* const object = Mover({10, 0, 0}, {1, 1, 1}, {}, kNetPosUnguaranteed | kNetRotUnguaranteed);
    ASSERT_NE(object, nullptr);
    RecordOf(host)->SetObject(*server, object);
    MoveAndRest(fake, *object);
}

// Every remote client that saw the mover travel is owed its own resting
// position. Its user flags change with its last step, which takes the
// position bit out of every client's entry, and again as it rests: the first
// client's record of that second change must not settle the others. A
// bystander's change later lets the updates run again.
TEST_F(ClientUpdatesTest, EachRemoteClientIsSettledWhateverTheOthersWereSent) {
    FakeClient& first = InWorld(true);
    FakeClient& second = InWorld(true);
    CQVObject* const object = Mover({10, 0, 0}, {1, 1, 1});
    CQVObject* const bystander = Mover({-50, 0, 0}, {1, 1, 1}, {}, 0);
    ASSERT_TRUE(object && bystander);
    const auto changeFlags = [&](CQVObject& o) {
        o.userFlags ^= 0x4;
        server->SetChangeFlags(o, kRepFlags);
    };
    const std::size_t records = MoveAndRest({&first, &second}, *object, [&](int frame) {
        if (frame == 3 || frame == 4) changeFlags(*object);
        if (frame == 6) changeFlags(*bystander);
    });
    EXPECT_EQ(records, 4u);
}

TEST_F(ClientUpdatesTest, APendingGlobalStateFollowsTheUpdatesAndWaitsWithoutBudget) {
    FakeClient& fake = InWorld(true);
    CServerClient& client = *RecordOf(fake);
    LinkOf(fake).SetConditions({0, 0.0f, 0.0f, false});
    client.flags |= kClientFlagGlobalStatePending;
    const std::uint32_t before = client.lastUpdateMs;
    ASSERT_EQ(harness.Frame(600), QV_OK);
    EXPECT_TRUE(fake.ReceivedIds().empty()) << "no budget, nothing at all";
    EXPECT_TRUE(client.flags & kClientFlagGlobalStatePending);
    EXPECT_NE(client.lastUpdateMs, before) << "its time moves on";

    LinkOf(fake).SetConditions({});
    ASSERT_EQ(harness.Frame(600), QV_OK);
    EXPECT_EQ(fake.ReceivedIds(), (std::vector<std::uint8_t>{STC_UNGUARANTEED_UPDATE, STC_GLOBAL_STATE}));
    EXPECT_FALSE(client.flags & kClientFlagGlobalStatePending);
}

TEST_F(ClientUpdatesTest, ATimedOutClientIsSentNothing) {
    FakeClient& fake = InWorld(true);
    CQVObject* const object = Mover({10, 0, 0}, {1, 1, 1});
    ASSERT_NE(object, nullptr);
    LinkOf(fake).SetConditions({-1, 0.0f, 0.0f, true});
    ASSERT_EQ(harness.Frame(600), QV_OK);
    EXPECT_TRUE(fake.ReceivedIds().empty());
}

TEST_F(ClientUpdatesTest, PacketsOfTheIdAloneAreNeverSent) {
    FakeClient& fake = InWorld(true);
    UpdateContext context;
    context.client = RecordOf(fake);
    for (const std::uint32_t bits : {0u, 8u, 9u}) {
        SCOPED_TRACE(bits);
        CPacketWriter packet;
        if (bits >= 8) packet.WriteBits(STC_UPDATE, 8);
        if (bits > 8) packet.WriteBits(1, bits - 8);
        EXPECT_EQ(sm_SendUpdatePacket(*server, context, packet, true), bits > 8);
    }
    ASSERT_EQ(harness.Frame(10), QV_OK);
    EXPECT_EQ(std::count(fake.ReceivedIds().begin(), fake.ReceivedIds().end(), STC_UPDATE), 1);
}

// A moving object's packed positions, unpacked by the world, are the
// server's within the packing's grid; the local client gets the floats.
TEST_F(ClientUpdatesTest, AnObjectMovingByVelocityReachesEachClient) {
    FakeClient& local = InWorld(false);
    FakeClient& remote = InWorld(true);
    CQVObject* const object = Mover({0, 0, 0}, {1, 1, 1}, {}, kNetPosUnguaranteed);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(harness.Frame(100), QV_OK);
    remote.ClearReceived();
    const MessageWorldHooks& world = msg_GetWorldHooks(MessageFamily::Server);
    ASSERT_NE(world.unpack, nullptr);
    for (int frame = 0; frame < 5; ++frame) {
        sm_MoveObject(*object, object->pos + QVVector(3.3f, 1.7f, -2.1f), 0);
        ASSERT_EQ(harness.Frame(100), QV_OK);
        const std::vector<reprec::UnguaranteedMessage> messages = Received(remote, false);
        ASSERT_FALSE(messages.empty());
        ASSERT_EQ(messages.back().records.size(), 1u);
        const reprec::UnguaranteedRecord& record = messages.back().records[0];
        ASSERT_EQ(record.sections, 0x04u);
        QVCompressedPosition packed;
        packed.x = record.position.packed[0];
        packed.y = record.position.packed[1];
        packed.z = record.position.packed[2];
        QVVector position;
        world.unpack(world.context, packed, position);
        EXPECT_NEAR(position.x, object->pos.x, 8.0f);
        EXPECT_NEAR(position.y, object->pos.y, 4.0f);
        EXPECT_NEAR(position.z, object->pos.z, 8.0f);
        remote.ClearReceived();
    }
    // The local client had every move guaranteed, in floats.
    reprec::ClientView view;
    view.local = true;
    QVVector last;
    for (CPacketReader packet : local.Received(STC_UPDATE)) {
        reprec::UpdateMessage message;
        ASSERT_TRUE(reprec::DecodeUpdateMessage(packet, view, message));
        for (const reprec::UpdateElement& e : message.changes) {
            if (e.kind == 0 && (e.objectChange.bits & kRepPosition)) last = e.objectChange.position.value;
        }
    }
    EXPECT_EQ(last, object->pos);
}

}  // namespace

namespace {

// With the sample content under the test module, for its model.
class ModelUpdatesTest : public ClientUpdatesTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness.MountSampleContent());
        ClientUpdatesTest::SetUp();
    }
};

TEST_F(ModelUpdatesTest, APlayingModelsTrackersTravelInItsRecord) {
    FakeClient& fake = InWorld(true);
    CServerClient& client = *RecordOf(fake);
    ObjectCreateInfo info;
    info.objectType = OBJTYPE_MODEL;
    info.flags = kObjVisible;
    std::snprintf(info.fileName, sizeof(info.fileName), "%s", "models\\sample.Model00p");
    CGameObject* const game = server->CreateObject(crate, info);
    ASSERT_NE(game, nullptr);
    auto* const model = dynamic_cast<CModelInstance*>(game->engineObject);
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(model->mainTracker.keys.IsValid());
    model->SetDims({1, 1, 1});
    model->mainTracker.time = 100;
    model->mainTracker.rate = 0.5f;
    sm_GetServerData(*model)->netFlags = kNetAnimUnguaranteed;
    server->SetChangeFlags(*model, kRepAnimation);
    const reprec::UnguaranteedMessage message = Write(client, 1 << 20, Now() + 1000);
    ASSERT_EQ(message.records.size(), 1u);
    const reprec::UnguaranteedRecord& record = message.records[0];
    EXPECT_EQ(record.sections, 0x01u);
    ASSERT_TRUE(record.hasTrackers);
    ASSERT_EQ(record.trackers.size(), 1u);
    EXPECT_EQ(record.trackers[0].animIndex, model->mainTracker.keys.toAnim);
    EXPECT_EQ(record.trackers[0].playing, model->mainTracker.IsPlaying());
    EXPECT_EQ(record.trackers[0].timeUnits, 13u);
    EXPECT_EQ(record.trackers[0].rate, 0.5f);
    EXPECT_EQ(EntryOf(client, *model) & kRepPendingAnimation, 0u);

    // A light with the animation flag has no trackers to send.
    CQVObject* const light = Mover({10, 0, 0}, {1, 1, 1}, {}, kNetAnimUnguaranteed);
    ASSERT_NE(light, nullptr);
    LinkOf(fake).SetConditions({-1, 0.5f, 0.5f, false});
    for (const reprec::UnguaranteedRecord& r : Write(client, 1 << 20, Now() + 2000).records) {
        if (r.objectId == light->objectId) ADD_FAILURE() << "a record of sections " << r.sections;
    }
}

// The parent moves while its attached child stands still: the child writes
// nothing, and the parent's record still counts as sent.
TEST_F(ClientUpdatesTest, AParentsRecordCountsWhenItsChildHasNothingToSay) {
    FakeClient& fake = InWorld(true);
    CServerClient& client = *RecordOf(fake);
    CQVObject* const parent = Mover({10, 0, 0}, {1, 1, 1});
    CQVObject* const child = Mover({10, 0, 5}, {1, 1, 1});
    ASSERT_TRUE(parent && child);
    CAttachment* attachment = nullptr;
    ASSERT_EQ(om_CreateAttachment(server->GetObjectMgr(), parent, child->objectId, kInvalidModelHandle,
                                  QVRigidTransform(), &attachment),
              QV_OK);
    const std::uint32_t now = Now() + 1000;
    // Both sent in full once, so that the next records are partial.
    server->SetChangeFlags(*parent, kRepPosition);
    server->SetChangeFlags(*child, kRepPosition);
    Write(client, 1 << 20, now);
    server->SetChangeFlags(*parent, kRepPosition);
    bool wrote = false;
    const reprec::UnguaranteedMessage message = Write(client, 1 << 20, now + 100, &wrote);
    EXPECT_EQ(Ids(message), (std::vector<std::uint16_t>{parent->objectId}));
    EXPECT_TRUE(wrote) << "else the update would be dropped with the parent's marks cleared";
    EXPECT_EQ(client.GetObjectStates()[parent->objectId].lastSentMs, now + 100);
}

}  // namespace

namespace {

// The frame's one-shot sound and a new tracker reach a remote client in its
// guaranteed update.
TEST_F(ClientUpdatesTest, TheFramesSoundsArriveInTheGuaranteedUpdate) {
    FakeClient& fake = InWorld(true);
    for (const std::uint32_t flags : {0x800u, 0x4u}) {
        PlaySoundInfo info;
        std::snprintf(info.fileName, sizeof(info.fileName), "%s", kHarnessWorld);
        info.flags = flags;
        info.outerRadius = 100.0f;
        info.innerRadius = 10.0f;
        ASSERT_EQ(sm_PlaySound(*server, &info, nullptr), QV_OK);
    }
    ASSERT_EQ(harness.Frame(100), QV_OK);
    ASSERT_EQ(fake.Received(STC_UPDATE).size(), 1u);
    reprec::ClientView view;
    reprec::UpdateMessage message;
    CPacketReader packet = fake.Received(STC_UPDATE)[0];
    ASSERT_TRUE(reprec::DecodeUpdateMessage(packet, view, message));
    EXPECT_EQ(packet.GetBitsLeft(), 0u);
    EXPECT_TRUE(message.hasTimeHeader);
    EXPECT_EQ(message.time.systemMs, Now());
    EXPECT_EQ(message.sounds.size(), 1u);
    const bool tracker = std::any_of(message.additions.begin(), message.additions.end(),
                                     [](const reprec::UpdateElement& e) { return e.kind == 1; });
    EXPECT_TRUE(tracker);
}

}  // namespace
