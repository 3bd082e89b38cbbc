// Server objects and physics bodies as replication items: which objects are
// sent, which bits each client gets, and the records read back as the client
// reads them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "net/file_ids/file_id_table.h"

#include "core/errors/error_settings.h"
#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "objects/base/qv_object.h"
#include "objects/instances/model_instance.h"
#include "objects/kinds/light_object.h"
#include "server/objects/server_obj_data.h"
#include "server/replication/object_replication.h"
#include "server/replication/replication_bits.h"
#include "support/print_capture.h"
#include "tests/server/clients/client_fixture.h"
#include "tools/net/replication_records.h"
#include "world/parts/world_server_bsp.h"
#include "world/physics/physics_shape.h"
#include "world/physics/physics_world.h"
#include "world/physics/rigid_body.h"
#include "world/physics/shape_primitives.h"

namespace {

// The server's creation record of a model with an attached light (below).
constexpr const char* kModelGolden =
    "100000001000000000000000000000000000000000011001000000000000000100000000000000010000000000000001"
    "111010111001000110000000001011010000000000100000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000111111100000000000000000000000000000000100000000000000000000000"
    "100000001000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000111111100101000000000000000100000100000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000001010000001000101000000000000000000000000"
    "0000000000000000000000000000000000000";

// An object of the type with a server record of its own, outside any server.
struct LooseObject {
    // The object only borrows the record, and the record is destroyed before it because members go
    // in reverse order. The destructor therefore clears the pointer first, so the object's own
    // destructor does not meet a record that is gone.
    explicit LooseObject(ObjectType type) : object(type) { object.SetServerData(&data); }
    ~LooseObject() { object.SetServerData(nullptr); }
    CQVObject object;
    CServerObjData data;
};

// One call of the filter: the client's side (local or remote), the object's type and four flag
// words, the bits pending for that client, and the bits that may be sent.
struct FilterCase {
    const char* name;
    bool local;
    ObjectType type;
    std::uint16_t netFlags;
    std::uint32_t flags;
    std::uint16_t flags2;
    std::uint16_t internal;
    std::uint32_t pending;
    std::uint32_t expected;
};

TEST(ObjectReplication, TheFilterRulesGiveEachClientItsBits) {
    // The pending bits are both cut and added to. From 0xF0088 only 0x0008 is left, as 0x80 and
    // the bits from 0x10000 up are dropped. In 0x0801 the new bit 0x0001 brings in position 0x0002
    // and rotation 0x0004, while 0x0800 is dropped, which gives 0x0007. The refusals hold even for
    // new objects: with network flag 0x08, 0x2203 loses 0x0200 and 0x0002 and gains the rotation,
    // which gives 0x2005.
    const FilterCase cases[] = {
        {"marks and 0x80 never travel", true, OBJTYPE_LIGHT, 0, 0, 0, 0, 0xF0088, 0x0008},
        {"unguaranteed position stays out for a remote client", false, OBJTYPE_LIGHT, 0x02, 0, 0, 0, 0x0002, 0},
        {"the local client gets it guaranteed", true, OBJTYPE_LIGHT, 0x02, 0, 0, 0, 0x0002, 0x0002},
        {"unguaranteed rotation", false, OBJTYPE_LIGHT, 0x04, 0, 0, 0, 0x0404, 0},
        {"unguaranteed animation of a model", false, OBJTYPE_MODEL, 0x01, 0, 0, 0, 0x0020, 0},
        {"animation of other types stays", false, OBJTYPE_LIGHT, 0x01, 0, 0, 0, 0x0020, 0x0020},
        {"the data word is unguaranteed for remote clients", false, OBJTYPE_LIGHT, 0, 0, 0, 0, 0x8000, 0},
        {"and guaranteed for the local one", true, OBJTYPE_LIGHT, 0, 0, 0, 0, 0x8000, 0x8000},
        {"a restart sends the animation", true, OBJTYPE_MODEL, 0, 0, 0, 0, 0x1000, 0x1020},
        {"a new object sends its place, not its files", true, OBJTYPE_LIGHT, 0, 0, 0, 0, 0x0801, 0x0007},
        {"a new object with flags sends them", true, OBJTYPE_LIGHT, 0, 0x1, 0, 0, 0x0001, 0x000F},
        {"flags above 0x1FFF alone are not sent", true, OBJTYPE_LIGHT, 0, 0x2000, 0, 0, 0x0001, 0x0007},
        {"client physics keeps the place", true, OBJTYPE_LIGHT, 0, 0, 0x80, 0, 0x0007, 0x0001},
        {"settle sends the position", false, OBJTYPE_LIGHT, 0, 0, 0, 0, 0x2000, 0x2002},
        {"the settle marker resends it to the local client", true, OBJTYPE_LIGHT, 0x20, 0, 0, 0, 0x0008, 0x000A},
        {"but not to a remote one", false, OBJTYPE_LIGHT, 0x20, 0, 0, 0, 0x0008, 0x0008},
        {"no position ever, even new", true, OBJTYPE_LIGHT, 0x08, 0, 0, 0, 0x2203, 0x2005},
        {"no rotation ever, even new", true, OBJTYPE_LIGHT, 0x10, 0, 0, 0, 0x0405, 0x0003},
        {"plain objects have no colour", true, OBJTYPE_OBJECT, 0, 0, 0, 0, 0x0040, 0},
        {"nor cameras", true, OBJTYPE_CAMERA, 0, 0, 0, 0, 0x0040, 0},
        {"nor containers", true, OBJTYPE_CONTAINER, 0, 0, 0, 0, 0x0040, 0},
        {"lights have", true, OBJTYPE_LIGHT, 0, 0, 0, 0, 0x0040, 0x0040},
        {"dims only when asked for", true, OBJTYPE_LIGHT, 0, 0, 0, 0, 0x4000, 0},
        {"dims asked for", true, OBJTYPE_LIGHT, 0, 0, 0x10, 0, 0x4000, 0x4000},
        {"a carried child leaves its place to its parent", true, OBJTYPE_LIGHT, 0, 0, 0, 0x200, 0x2608, 0x0008},
        {"but not when new", true, OBJTYPE_LIGHT, 0, 0, 0, 0x200, 0x0201, 0x0207},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case keeps the flags of one case out of the next.
        LooseObject loose(c.type);
        loose.data.netFlags = c.netFlags;
        loose.object.flags = c.flags;
        loose.object.flags2 = c.flags2;
        loose.object.internalFlags = c.internal;
        EXPECT_EQ(sm_FilterObjectBits(c.local, loose.object, c.pending), c.expected);
    }
}

TEST(ObjectReplication, OnlyObjectsAClientCanSeeAreReplicated) {
    CPacketWriter sfx;
    // The eight bits have no meaning of their own; they give the message some content, so that it
    // differs from the empty one a server record starts with.
    sfx.WriteBits(0x5A, 8);
    CPacketReader message;
    message.FromWriter(sfx);
    struct Case {
        const char* name;
        ObjectType type;
        std::uint32_t flags;
        bool withMessage;
        std::uint16_t internal;
        bool expected;
    } const cases[] = {
        {"an invisible plain object", OBJTYPE_OBJECT, 0, false, kServerInWorld, false},
        {"a visible plain object without a message", OBJTYPE_OBJECT, 0x01, false, kServerInWorld, false},
        {"a plain object with a message", OBJTYPE_OBJECT, 0x01, true, kServerInWorld, true},
        {"a plain object with a message and nothing to show", OBJTYPE_OBJECT, 0, true, kServerInWorld, false},
        {"a plain object with a body", OBJTYPE_OBJECT, kObjHasPhysicsBody, false, kServerInWorld, true},
        {"a shadow-casting light", OBJTYPE_LIGHT, 0x10, false, kServerInWorld, true},
        {"a solid camera", OBJTYPE_CAMERA, 0x20, false, kServerInWorld, true},
        {"a light without flags", OBJTYPE_LIGHT, 0, false, kServerInWorld, false},
        {"outside the world", OBJTYPE_LIGHT, 0x01, false, 0, false},
        {"the main world model", OBJTYPE_LIGHT, 0x01, false, kServerInWorld | kServerNeverReplicated, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LooseObject loose(c.type);
        loose.object.flags = c.flags;
        loose.object.internalFlags = c.internal;
        if (c.withMessage) loose.data.sfxMessage = message;
        EXPECT_EQ(sm_IsReplicated(loose.object), c.expected);
    }
    // The flag and the world bit are set here so that the missing server record is the one thing
    // that can keep this light out.
    CQVObject noServerData(OBJTYPE_LIGHT);
    noServerData.flags = 0x01;
    noServerData.internalFlags = kServerInWorld;
    EXPECT_FALSE(sm_IsReplicated(noServerData));

    CModelInstance model;
    CServerObjData data;
    model.SetServerData(&data);
    model.flags = 0x01;
    model.internalFlags = kServerInWorld;
    EXPECT_FALSE(sm_IsReplicated(model)) << "a model without a bound model";
    // The record was declared after the model and is destroyed first, so the model must let go of
    // it here.
    model.SetServerData(nullptr);
}

TEST(ObjectReplication, CreationStartsFromWhatDiffersFromTheDefaults) {
    CModelInstance model;
    // A model starts with 0x1000, the restart of its animation, on top of the 0x0201 that a plain
    // object has as well.
    EXPECT_EQ(sm_InitialObjectBits(model), 0x1201u);
    model.hiddenPieces = 1;
    EXPECT_EQ(sm_InitialObjectBits(model), 0x1301u);
    // Cleared again so that the next value shows the shadow setting alone: 0x1201 + 0x0040 =
    // 0x1241.
    model.hiddenPieces = 0;
    model.shadowLod = 1;
    EXPECT_EQ(sm_InitialObjectBits(model), 0x1241u);

    CLightObject light;
    // A light has the colour bit 0x0040 from the start, with nothing changed on it.
    EXPECT_EQ(sm_InitialObjectBits(light), 0x0241u);

    CQVObject plain(OBJTYPE_OBJECT);
    EXPECT_EQ(sm_InitialObjectBits(plain), 0x0201u);
    // A quarter turn about one axis: any rotation other than the identity adds 0x0400.
    plain.rotation = QVRotation(0.0f, 0.70710677f, 0.0f, 0.70710677f);
    EXPECT_EQ(sm_InitialObjectBits(plain), 0x0601u);
    plain.scale = 2.0f;
    plain.colour[3] = 128;
    // The scale adds 0x0010 and the changed alpha 0x0040, so 0x0601 becomes 0x0651. The rotation
    // is still set from the step before.
    EXPECT_EQ(sm_InitialObjectBits(plain), 0x0651u);
}

// A running box world whose clients are rows of the server's table; the
// records are read back through the tools' decoder.
class ReplicationRecordsTest : public ServerClientsTest {
protected:
    // The order is fixed: the base fixture provides the server, the world has to run, and then the
    // table is fetched. If the table is null the fatal failure keeps the test body from running.
    void SetUp() override {
        ServerClientsTest::SetUp();
        RunWorld();
        table = server->GetReplicationTable();
        ASSERT_NE(table, nullptr);
    }
    // Creates the object through the server, as a game would, and gives its engine side. The
    // result is null when the creation fails, so callers check it before use.
    CQVObject* MakeObject(ObjectType type, std::uint32_t flags, const QVVector& pos = {}) {
        ObjectCreateInfo info;
        info.objectType = type;
        info.flags = flags;
        info.pos = pos;
        CGameObject* const game = server->CreateObject(crate, info);
        return game ? game->engineObject : nullptr;
    }
    // The object must have a server record, which is read without a check. An object that is not
    // an item of the table gives kNoReplicationIndex.
    static std::int32_t IndexOf(const CQVObject& object) { return sm_GetServerData(object)->replicationIndex; }
    // Writes the next update for one client and decodes it at once. The table remembers what it
    // has sent, so each call moves the client on: the first brings an object as an addition, a
    // later one only its changes. The row also picks the view, so it must be below 4, and "local"
    // must agree with how the client was added.
    reprec::UpdateMessage Update(std::uint32_t row, bool local) {
        CPacketWriter writer;
        table->WriteClientUpdateAt(row, writer, 1 << 20, 1000);
        CPacketReader reader;
        reader.FromWriter(writer);
        views[row].local = local;
        reprec::UpdateMessage message;
        EXPECT_TRUE(reprec::DecodeUpdateLists(reader, views[row], message));
        // Bits left over would mean that the writer and the decoder disagree about the layout,
        // even if the fields looked right.
        EXPECT_EQ(reader.GetBitsLeft(), 0u);
        return message;
    }
    // The kind is tested first because an addition can also be a physics body (kind 2), whose data
    // is in another record. The result points into the message; null means the object is not among
    // the additions.
    const reprec::UpdateElement* Addition(const reprec::UpdateMessage& message, const CQVObject& object) const {
        for (const reprec::UpdateElement& e : message.additions) {
            if (e.kind == 0 && e.objectCreation.objectId == object.objectId) return &e;
        }
        return nullptr;
    }

    CServerReplicationTable* table = nullptr;
    // One view per client row, kept between updates because the decoder reads a later update
    // against the same view as the earlier ones.
    reprec::ClientView views[4];
};

TEST_F(ReplicationRecordsTest, ALightIsCreatedWithItsPlaceAndLightData) {
    CQVObject* const object = MakeObject(OBJTYPE_LIGHT, 0x01, QVVector(10.0f, 20.0f, 30.0f));
    ASSERT_NE(object, nullptr);
    ASSERT_GE(IndexOf(*object), 0);
    // The cast is unchecked; it holds because the object was requested as a light.
    auto& light = static_cast<CLightObject&>(*object);
    // These values are set after the creation and before any client exists. They still arrive,
    // because the record is written from the object as it is at the time of the update.
    light.lightRadius = 300.0f;
    light.SetLightTexture("tex\\spot.dds");
    light.translucentColour[1] = 7;
    light.colour[0] = 200;

    const std::uint32_t row = table->AddClient(1, nullptr);
    const reprec::UpdateMessage message = Update(row, true);
    const reprec::UpdateElement* const element = Addition(message, *object);
    ASSERT_NE(element, nullptr);
    const reprec::ObjectCreationRecord& record = element->objectCreation;
    EXPECT_EQ(record.type, OBJTYPE_LIGHT);
    // The light starts from 0x0241; being new adds position 0x0002 and rotation 0x0004, and its
    // flag word adds 0x0008.
    EXPECT_EQ(record.change.bits, 0x024Fu) << "new, place, flags and colour";
    EXPECT_EQ(record.change.position.precision, reprec::Precision::Raw);
    // Raw precision carries the floats whole, so the comparison can be exact.
    EXPECT_EQ(record.change.position.value, object->pos);
    EXPECT_EQ(record.change.objectFlags, 0x01u);
    EXPECT_TRUE(record.change.coloured);
    EXPECT_EQ(record.change.colour[0], 200);
    EXPECT_EQ(record.change.light.radius, 300.0f);
    EXPECT_EQ(record.change.light.translucent[1], 7);
    EXPECT_EQ(record.change.light.lightTexture, "tex\\spot.dds");
    EXPECT_EQ(record.change.light.attenuationTexture, "");
}

TEST_F(ReplicationRecordsTest, NetworkFlagEightSendsNoPositionEvenAtCreation) {
    CQVObject* const object = MakeObject(OBJTYPE_LIGHT, 0x01, QVVector(1.0f, 2.0f, 3.0f));
    ASSERT_NE(object, nullptr);
    // Set before the clients are added, so that neither of them has a position pending from the
    // time before the flag.
    sm_GetServerData(*object)->netFlags = kNetNoPosition;
    const std::uint32_t local = table->AddClient(1, nullptr);
    const std::uint32_t remote = table->AddClient(0, nullptr);
    for (const std::uint32_t row : {local, remote}) {
        // The message must outlive the element found in it.
        const reprec::UpdateMessage message = Update(row, row == local);
        const reprec::UpdateElement* const element = Addition(message, *object);
        ASSERT_NE(element, nullptr);
        // The mask covers the position bit 0x0002 and also 0x0200, which the same network flag
        // removes.
        EXPECT_EQ(element->objectCreation.change.bits & 0x0202u, 0u);
    }
    // A move marks nothing for the clients either.
    object->SetPos(QVVector(5.0f, 5.0f, 5.0f));
    // Besides the two position bits this looks at 0x10000, the mark that a move otherwise leaves,
    // as the next test shows.
    EXPECT_EQ(table->GetEntryFlags(local, static_cast<std::uint32_t>(IndexOf(*object))) & 0x10202u, 0u);
}

TEST_F(ReplicationRecordsTest, ChangesReachTheClientThatHasTheObject) {
    CQVObject* const object = MakeObject(OBJTYPE_LIGHT, 0x01);
    ASSERT_NE(object, nullptr);
    const std::uint32_t row = table->AddClient(1, nullptr);
    // This first update delivers the object itself. Without it the move would be part of the
    // creation record and no change would be written.
    Update(row, true);
    object->SetPos(QVVector(4.0f, 5.0f, 6.0f));
    const auto id = static_cast<std::uint32_t>(IndexOf(*object));
    // The move sets two bits: position 0x0002, which travels, and the mark 0x10000, which stays in
    // the table. The record below therefore has 0x0002 alone.
    EXPECT_EQ(table->GetEntryFlags(row, id), 0x10002u) << "with the unguaranteed update's mark";
    const reprec::UpdateMessage message = Update(row, true);
    ASSERT_EQ(message.changes.size(), 1u);
    EXPECT_EQ(message.changes[0].objectChange.bits, 0x0002u);
    EXPECT_EQ(message.changes[0].objectChange.position.value, QVVector(4.0f, 5.0f, 6.0f));
}

TEST_F(ReplicationRecordsTest, AnObjectThatAskedForItLeavesOnceOutsideTheWorld) {
    CQVObject* const leaving = MakeObject(OBJTYPE_LIGHT, 0x01 | kObjRemoveOutsideWorld);
    CQVObject* const staying = MakeObject(OBJTYPE_LIGHT, 0x01);
    ASSERT_TRUE(leaving && staying);
    // The ids are kept because the frame below removes one of the objects: its pointer must not be
    // used afterwards, but its id can still be looked up.
    const std::uint16_t leavingId = leaving->objectId;
    const std::uint16_t stayingId = staying->objectId;
    QVVector boxMin;
    QVVector boxMax;
    sm_GetServerWorld()->GetWorldBox(boxMin, boxMax);
    // Past the box on the x axis alone, which is enough to be outside.
    const QVVector outside(boxMax.x + 1000.0f, boxMax.y, boxMax.z);
    leaving->SetPos(outside);
    staying->SetPos(outside);
    // The move only queues the removal, and only for the object with the flag; the object goes
    // during the next frame.
    EXPECT_EQ(server->GetPendingRemovalCount(), 1u);
    ASSERT_EQ(harness.Frame(10), QV_OK);
    EXPECT_EQ(server->FindObject(leavingId), nullptr);
    EXPECT_NE(server->FindObject(stayingId), nullptr);
}

TEST_F(ReplicationRecordsTest, ABodyIsWrittenAfterItsOwnerAddedInTheSamePass) {
    CPhysicsWorld* const physics = sm_GetServerWorld()->GetPhysicsWorld();
    ASSERT_NE(physics, nullptr);
    CQVObject* const owner = MakeObject(OBJTYPE_OBJECT, 0);
    ASSERT_NE(owner, nullptr);
    // With no flags the owner has nothing to show, so it is not an item yet. The test depends on
    // this to let the body have the lower index.
    EXPECT_EQ(IndexOf(*owner), kNoReplicationIndex);

    QVRef<CPhysicsBoxShape> box = phys_NewShape<CPhysicsBoxShape>();
    ASSERT_TRUE(box->Init(QVVector(10.0f, 10.0f, 10.0f), 10.0f, 0, 0.0f));
    // Detach gives up the reference without releasing it and Adopt takes it over without adding
    // one, so the count stays right. This holder must outlive the creation, which gets only a bare
    // pointer.
    PhysicsShapeRef shape = PhysicsShapeRef::Adopt(box.Detach());
    CPhysicsRigidBody* const body = CPhysicsRigidBody::Alloc();
    ASSERT_NE(body, nullptr);
    RigidBodyCreateInfo info;
    info.owner = owner;
    info.shape = shape.Get();
    info.world = physics;
    ASSERT_TRUE(body->Create(info));

    // Out of the world while the body registers, the owner becomes an item
    // only afterwards, with the higher id.
    owner->internalFlags &= static_cast<std::uint16_t>(~kServerInWorld);
    // Registering also sets the body flag on the owner. That would be enough to make it an item,
    // were it not outside the world at this moment.
    const std::int32_t bodyIndex = server->RegisterPhysicsBody(*body);
    ASSERT_GE(bodyIndex, 0);
    EXPECT_NE(owner->flags & kObjHasPhysicsBody, 0u);
    EXPECT_EQ(IndexOf(*owner), kNoReplicationIndex);
    owner->internalFlags |= kServerInWorld;
    // No change is marked by a 0, but the call makes the server look at the owner again, and it
    // now gets its index.
    server->SetChangeFlags(*owner, 0);
    ASSERT_GT(IndexOf(*owner), bodyIndex);

    const std::uint32_t row = table->AddClient(0, nullptr);
    const reprec::UpdateMessage message = Update(row, false);
    ASSERT_EQ(message.additions.size(), 2u);
    // In index order the body would come first. The owner is written ahead of it because the
    // body's record names its owner by index, and the client must already know that one.
    EXPECT_EQ(message.additions[0].id, static_cast<std::uint32_t>(IndexOf(*owner)));
    EXPECT_EQ(message.additions[1].id, static_cast<std::uint32_t>(bodyIndex));
    EXPECT_EQ(message.additions[1].kind, 2u);
    EXPECT_TRUE(message.additions[1].bodyCreation.hasOwner);
    EXPECT_EQ(message.additions[1].bodyCreation.ownerId, static_cast<std::uint32_t>(IndexOf(*owner)));
    EXPECT_FALSE(message.additions[1].bodyCreation.hasNode);

    // The body leaves the server's table before its reference is given up, so the table does not
    // hold a body that may be gone.
    server->UnregisterPhysicsBody(bodyIndex);
    body->Release();
}

TEST_F(ReplicationRecordsTest, AnItemNotRelevantAtItsPassIsNotStranded) {
    CQVObject* const object = MakeObject(OBJTYPE_LIGHT, 0x01);
    ASSERT_NE(object, nullptr);
    const std::uint32_t row = table->AddClient(1, nullptr);
    // Out of the world for a moment, without telling the table.
    object->internalFlags &= static_cast<std::uint16_t>(~kServerInWorld);
    EXPECT_EQ(Addition(Update(row, true), *object), nullptr);
    object->internalFlags |= kServerInWorld;
    // Nothing was marked in between, so the object comes only if the earlier pass left it waiting.
    // The pointer is compared but not followed, as the message is gone after this statement.
    EXPECT_NE(Addition(Update(row, true), *object), nullptr) << "no other addition came";
}

TEST_F(ReplicationRecordsTest, CutValuesAreToldAtDebugLevelOne) {
    CQVObject* const parent = MakeObject(OBJTYPE_LIGHT, 0x01);
    CQVObject* const child = MakeObject(OBJTYPE_LIGHT, 0x01);
    ASSERT_TRUE(parent && child);
    CAttachment attachment;
    attachment.childId = child->objectId;
    attachment.parentId = parent->objectId;
    // One more than seven bits can hold by a margin of 3: 130 is cut to 2 on the wire, which is
    // the value read back at the end.
    attachment.nodeId = 130;
    parent->attachments = &attachment;
    // The level is a global setting. It is put back before the first check, so a failed check
    // cannot leave it raised for later tests.
    const std::int32_t level = cv::DebugLevel;
    cv::DebugLevel = 1;
    PrintCapture prints;
    CPacketWriter writer;
    sm_WriteObjectChange(*server, table->AddClient(1, nullptr), *parent, kRepAttachments, writer);
    // The attachment lives on the stack, so the object must not keep pointing at it when the test
    // ends and the server cleans up.
    parent->attachments = nullptr;
    cv::DebugLevel = level;
    bool told = false;
    for (const std::string& line : prints.Lines()) told = told || line.find("attachment node 130") != std::string::npos;
    EXPECT_TRUE(told);
    CPacketReader reader;
    reader.FromWriter(writer);
    // The change record is read with the type given from outside; it has to be the type of the
    // object that was written.
    reprec::ObjectContext context{OBJTYPE_LIGHT, true, 0};
    reprec::ObjectChangeRecord record;
    ASSERT_TRUE(reprec::DecodeObjectChange(reader, context, record));
    ASSERT_EQ(record.attachments.size(), 1u);
    EXPECT_EQ(record.attachments[0].node, 130 & 0x7F) << "the wire keeps its width";
}

// With the sample content under the test module, for its model.
class ModelRecordsTest : public ReplicationRecordsTest {
protected:
    // The content is mounted before the base fixture starts the world, so that the model file can
    // be found once the world runs.
    void SetUp() override {
        ASSERT_TRUE(harness.MountSampleContent());
        ReplicationRecordsTest::SetUp();
    }
};

// Takes the reader by value: only the copy is read to its end, and the caller can still decode the
// same record from the start. The first bit read is the first character.
std::string BitString(CPacketReader reader) {
    std::string bits;
    while (reader.GetBitsLeft() > 0) bits.push_back(reader.ReadBits(1) ? '1' : '0');
    return bits;
}

// The server's own creation record of a model carrying a light, for the
// local client, bit for bit; then read back field by field.
TEST_F(ModelRecordsTest, AModelWithAnAttachmentIsCreatedBitForBit) {
    ObjectCreateInfo info;
    info.objectType = OBJTYPE_MODEL;
    info.flags = 0x01;
    info.pos = QVVector(1.0f, 2.0f, 3.0f);
    std::snprintf(info.fileName, sizeof(info.fileName), "%s", "models\\sample.Model00p");
    CGameObject* const game = server->CreateObject(crate, info);
    ASSERT_NE(game, nullptr);
    // Checked, unlike the cast for the light above: null here means that the file did not give a
    // model instance.
    auto* const model = dynamic_cast<CModelInstance*>(game->engineObject);
    ASSERT_NE(model, nullptr);
    // A time of 40 is read back as 5 units, which fits units of 8.
    model->mainTracker.time = 40;
    model->hiddenPieces = 0x5;
    // The light stands 5 above the model on z (8 - 3), the same as the offset set on the
    // attachment below.
    CQVObject* const child = MakeObject(OBJTYPE_LIGHT, 0x01, QVVector(1.0f, 2.0f, 8.0f));
    ASSERT_NE(child, nullptr);
    CAttachment attachment;
    attachment.childId = child->objectId;
    attachment.parentId = model->objectId;
    attachment.nodeId = 2;
    attachment.offset.pos = QVVector(0.0f, 0.0f, 5.0f);
    model->attachments = &attachment;
    CPacketWriter writer;
    sm_WriteObjectCreation(*server, table->AddClient(1, nullptr), *model, writer);
    // Taken off as soon as the record is written, before any check can end the test with the model
    // still pointing at the stack.
    model->attachments = nullptr;
    CPacketReader reader;
    reader.FromWriter(writer);
    // Type, id; the model file, no child models, three materials; change
    // bits 0x13AF; the main tracker at 5 units of a code-2 animation; flags;
    // the raw position and rotation; the light on node 2, 5 along z; the
    // hidden pieces.
    EXPECT_EQ(BitString(reader), kModelGolden);
    reprec::ObjectCreationRecord record;
    ASSERT_TRUE(reprec::DecodeObjectCreation(reader, true, record));
    EXPECT_EQ(record.type, OBJTYPE_MODEL);
    EXPECT_EQ(record.objectId, model->objectId);
    // The record carries the file as an id, not as a name, so the table of file ids is needed to
    // turn it back.
    EXPECT_STREQ(GetFileIDTable().GetName(record.modelFiles.modelFile), "models\\sample.Model00p");
    EXPECT_EQ(record.change.position.value, info.pos);
    ASSERT_EQ(record.change.trackers.size(), 1u);
    EXPECT_EQ(record.change.trackers[0].timeUnits, 5u);
    ASSERT_EQ(record.change.attachments.size(), 1u);
    EXPECT_EQ(record.change.attachments[0].childId, child->objectId);
    EXPECT_EQ(record.change.attachments[0].node, 2u);
    EXPECT_EQ(record.change.attachments[0].offset.value, QVVector(0.0f, 0.0f, 5.0f));
    EXPECT_EQ(record.change.hiddenPieces, 0x5u);
}

}  // namespace
