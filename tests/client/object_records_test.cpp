// The client's readers of the server's object, sound-tracker and body
// records, fed by the tools' record writer: every change bit in both
// precisions, creations that must fail whole, the tracker table, and ids
// the server reuses for something else.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "client/client_settings.h"
#include "client/manager/client_mgr.h"
#include "client/manager/client_sound_glue.h"
#include "client/objects/record_bits.h"
#include "client/objects/update_readers.h"
#include "client/session/client_shell.h"
#include "net/file_ids/file_id_table.h"
#include "net/messages/message_hooks.h"
#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "net/replication/client_id_table.h"
#include "net/replication/object_id_code.h"
#include "objects/base/client_obj_data.h"
#include "objects/base/object_types.h"
#include "objects/base/qv_object.h"
#include "objects/instances/model_instance.h"
#include "objects/kinds/light_object.h"
#include "objects/models/model.h"
#include "tests/client/support/client_fixture.h"
#include "tests/render/support/recording_render_bridge.h"
#include "tools/net/replication_records.h"
#include "world/physics/physics_bits.h"
#include "world/physics/rigid_body.h"

namespace {

// Writes records as the server would send them, feeds them to the client's readers and checks the
// objects that result. Create and Change take a record from the tools' writer through a packet
// into the replication table's Add and Update; tests of odd or cut input write the bits by hand.
// An object has two numbers here: the replication id, which names its place in the table, and the
// object id, which FindObject uses. The world hooks, the file id table and the prediction setting
// are shared by the whole program, so the fixture sets them up and puts them back around each
// test.
constexpr std::uint16_t kModelFileId = 7;
constexpr std::uint16_t kUnknownFileId = 900;

// Positions pack to whole units around the origin, so reduced precision
// shows its rounding without a world.
void Pack(void*, const QVVector& p, QVCompressedPosition& out) {
    // Adding 32768 makes room for negative values: 10.25 becomes 10 and is stored as 32778. lround
    // takes halves away from zero, so -3.5 becomes -4 and is stored as 32764. A coordinate must
    // round to between -32768 and 32767, or the cast to 16 bits wraps.
    out.x = static_cast<std::uint16_t>(std::lround(p.x) + 32768);
    out.y = static_cast<std::uint16_t>(std::lround(p.y) + 32768);
    out.z = static_cast<std::uint16_t>(std::lround(p.z) + 32768);
}
void Unpack(void*, const QVCompressedPosition& in, QVVector& p) {
    // The reverse of Pack: 32764 gives -4 again. The fraction is lost, which is what the
    // reduced-precision checks look for.
    p = {static_cast<float>(in.x) - 32768.0f, static_cast<float>(in.y) - 32768.0f,
         static_cast<float>(in.z) - 32768.0f};
}
// Both functions ignore their first argument, so these hooks need no world behind them.
const MessageWorldHooks kWholeUnits{nullptr, &Pack, &Unpack};

// Gives a reader over what the writer holds. Call it after the last write, as the tests here do.
CPacketReader ReaderOf(CPacketWriter& writer) {
    CPacketReader reader;
    reader.FromWriter(writer);
    return reader;
}

class ObjectRecords : public ClientFixture {
protected:
    void SetUp() override {
        SetUpClient();
        ASSERT_EQ(Init(), QV_OK);
        // Set for both families, so that the writing and the reading side agree on how a position
        // is packed.
        msg_SetWorldHooks(MessageFamily::Client, &kWholeUnits);
        msg_SetWorldHooks(MessageFamily::Server, &kWholeUnits);
        // Gives the file id used by Model() a name. kUnknownFileId is left out on purpose, so that
        // it names nothing.
        GetFileIDTable().SetEntry("models\\sample.Model00p", kModelFileId);
        session_ = std::make_unique<CClientShell>(manager_->GetNetMgr(), 2);
        // With prediction off a position or rotation applies at once, so the tests can check an
        // object right after a change without running frames.
        cv::Prediction = 0;
    }
    void TearDown() override {
        // Removes the replicated objects while the session, the hooks and the manager still exist;
        // the base fixture is torn down last for the same reason.
        manager_->GetReplicationIds().Reset();
        session_.reset();
        cv::Prediction = 1;
        msg_SetWorldHooks(MessageFamily::Client, nullptr);
        msg_SetWorldHooks(MessageFamily::Server, nullptr);
        GetFileIDTable().Clear();
        ClientFixture::TearDown();
    }

    // Creation through the replication table, as an STC_UPDATE addition.
    CQVObject* Create(std::uint32_t id, const reprec::ObjectCreationRecord& record) {
        CPacketWriter writer;
        // The kind goes in front of the record: Add gets no other hint of which reader to use.
        writer.WriteBits(kReplicationObject, kReplicationKindBits);
        // Written with the session's own local setting, because it decides the precision the
        // reader expects. Call SetLocal before Create, not between writing and reading.
        reprec::WriteObjectCreation(writer, session_->IsLocal(), record);
        CPacketReader reader = ReaderOf(writer);
        // Null means that the table refused the record. Tests that need the reason check the
        // object and record counts themselves.
        if (!manager_->GetReplicationIds().Add(session_.get(), reader, id)) return nullptr;
        return static_cast<CQVObject*>(manager_->GetReplicationIds().GetItem(id));
    }
    bool Change(std::uint32_t id, const reprec::ObjectChangeRecord& record, std::uint32_t objectFlags = 0) {
        CPacketWriter writer;
        // The layout of a change depends on the object's type, so the writer takes it from the
        // live object. For an id without an item type 0 is used.
        auto* const object = static_cast<CQVObject*>(manager_->GetReplicationIds().GetItem(id));
        const reprec::ObjectContext context{object ? object->type : std::uint8_t{0}, session_->IsLocal(),
                                            objectFlags};
        reprec::WriteObjectChange(writer, context, record);
        CPacketReader reader = ReaderOf(writer);
        return manager_->GetReplicationIds().Update(session_.get(), reader, id);
    }
    // The smallest creation the tests use: just bit 0x0001. Tests add further bits with |= or
    // replace the whole set, and then have to include 0x0001 again.
    static reprec::ObjectCreationRecord Plain(std::uint16_t objectId, std::uint8_t type = OBJTYPE_OBJECT) {
        reprec::ObjectCreationRecord record;
        record.typeByte = record.type = type;
        record.objectId = objectId;
        record.change.bits = 0x0001;
        return record;
    }
    static reprec::ObjectCreationRecord Model(std::uint16_t objectId) {
        reprec::ObjectCreationRecord record = Plain(objectId, OBJTYPE_MODEL);
        record.modelFiles.modelFile = kModelFileId;
        return record;
    }

    // Made anew for each test and released before the base fixture takes the client down.
    std::unique_ptr<CClientShell> session_;
};

// One row of the round-trip test: fill sets the fields that belong to bits, and check looks at the
// object afterwards. reduced is true for the remote session, where positions and rotations may
// have lost precision.
struct ChangeCase {
    const char* name;
    std::uint32_t bits;
    void (*fill)(reprec::ObjectChangeRecord&);
    bool (*check)(const CQVObject&, bool reduced);
};

bool Near(const QVVector& a, const QVVector& b, float tolerance) { return (a - b).Mag() <= tolerance; }

const ChangeCase kChangeCases[] = {
    {"flags", 0x0008,
     [](reprec::ObjectChangeRecord& r) {
         // The check masks the flags with 0x1FFF, so only the low 13 bits are compared.
         r.objectFlags = 0x0401;
         r.flags2 = 0x0010;
         r.userFlags = 0xDEADBEEF;
     },
     [](const CQVObject& o, bool) { return (o.flags & 0x1FFF) == 0x0401 && o.flags2 == 0x0010 && o.userFlags == 0xDEADBEEF; }},
    {"colour", 0x0040,
     [](reprec::ObjectChangeRecord& r) {
         // The bit alone is not enough for a colour: the record also says whether one is present.
         r.coloured = true;
         r.colour[0] = 10, r.colour[1] = 20, r.colour[2] = 30, r.colour[3] = 40;
     },
     [](const CQVObject& o, bool) { return o.colour[0] == 10 && o.colour[1] == 20 && o.colour[2] == 30 && o.colour[3] == 40; }},
    {"scale", 0x0010, [](reprec::ObjectChangeRecord& r) { r.scale = 2.5f; },
     [](const CQVObject& o, bool) { return o.scale == 2.5f; }},
    {"position", 0x0002,
     [](reprec::ObjectChangeRecord& r) {
         r.position.precision = reprec::Precision::Raw;
         r.position.value = {10.25f, -3.5f, 7.75f};
         // The packed form is prepared next to the raw one, so the remote pass only has to switch
         // the precision.
         Pack(nullptr, r.position.value, *reinterpret_cast<QVCompressedPosition*>(r.position.packed));
         r.position.precision = reprec::Precision::Raw;
     },
     [](const CQVObject& o, bool reduced) {
         // -3.5 lies halfway between two whole units, so either neighbour is accepted; 10.25 and
         // 7.75 have one nearest unit each, 10 and 8.
         return reduced ? o.pos == QVVector(10.0f, -4.0f, 8.0f) || o.pos == QVVector(10.0f, -3.0f, 8.0f)
                        : o.pos == QVVector(10.25f, -3.5f, 7.75f);
     }},
    {"rotation", 0x0004,
     [](reprec::ObjectChangeRecord& r) { r.rotation.value = quat_FromEuler(0.0f, 1.0f, 0.0f); },
     [](const CQVObject& o, bool reduced) {
         // Compares the directions the rotations face instead of their components, with a wider
         // tolerance for the compressed form.
         return Near(quat_GetForward(o.rotation), quat_GetForward(quat_FromEuler(0.0f, 1.0f, 0.0f)),
                     reduced ? 0.01f : 1e-6f);
     }},
    {"dims", 0x4000 | 0x0080, [](reprec::ObjectChangeRecord& r) { r.dims = {4.0f, 5.0f, 6.0f}; },
     [](const CQVObject& o, bool) { return o.dims == QVVector(4.0f, 5.0f, 6.0f); }},
    {"unguaranteed word", 0x8000 | 0x0080, [](reprec::ObjectChangeRecord& r) { r.unguaranteedData = 0x12345678; },
     [](const CQVObject& o, bool) { return o.unguaranteedData == 0x12345678; }},
};

// Each change bit from the tools' writer, read back in full precision (a
// local session) and reduced (a remote one, the object's flags lacking 0x2).
TEST_F(ObjectRecords, EveryChangeBitRoundTripsInBothPrecisions) {
    for (const bool local : {true, false}) {
        // Has to come before Create, which reads the setting both to write and to read the record.
        session_->SetLocal(local);
        std::uint32_t id = 1;
        for (const ChangeCase& c : kChangeCases) {
            SCOPED_TRACE(std::string(c.name) + (local ? " local" : " remote"));
            // Each row gets a fresh object, so a value left by one row cannot satisfy the next.
            // The seven rows use replication ids 1 to 7 and object ids 101 to 107.
            CQVObject* const object = Create(id, Plain(static_cast<std::uint16_t>(100 + id)));
            ASSERT_NE(object, nullptr);
            reprec::ObjectChangeRecord change;
            // On the wire 0x80 in the first byte announces a second one. The record writer is not
            // given that bit: for the dims row 0x4080 becomes 0x4000.
            change.bits = c.bits & ~0x0080u;
            c.fill(change);
            // fill leaves the raw form in place, so the reduced one is chosen here, and only for
            // rows that carry a position.
            if (!local && (c.bits & 0x0002)) {
                change.position.precision = reprec::Precision::Packed;
            }
            if (!local && (c.bits & 0x0004)) change.rotation.precision = reprec::Precision::Compressed;
            ASSERT_TRUE(Change(id, change));
            EXPECT_TRUE(c.check(*object, !local));
            ++id;
        }
        // Frees the replication ids and the object ids, which the remote pass uses again from the
        // start.
        manager_->GetReplicationIds().Reset();
    }
}

// 0x80 and then 0x40 in the second byte: only the dims change.
TEST_F(ObjectRecords, ASecondByteOfDimsChangesOnlyTheDims) {
    session_->SetLocal(true);
    CQVObject* const object = Create(3, Plain(40));
    ASSERT_NE(object, nullptr);
    // Kept to show that the short record leaves the other fields alone.
    const QVVector pos = object->pos;
    const std::uint32_t flags = object->flags;
    CPacketWriter writer;
    // Written by hand to fix the exact bytes: 0x80 says a second byte follows, and 0x40 in that
    // byte is bit 0x4000 of the combined word, the dims.
    writer.WriteBits(0x80, 8);
    writer.WriteBits(0x40, 8);
    // The session is local, so each dimension is a full 32-bit float, sent as its bit pattern.
    for (const float f : {1.0f, 2.0f, 3.0f}) writer.WriteBits(std::bit_cast<std::uint32_t>(f), 32);
    CPacketReader reader = ReaderOf(writer);
    ASSERT_TRUE(manager_->GetReplicationIds().Update(session_.get(), reader, 3));
    EXPECT_EQ(object->dims, QVVector(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(object->pos, pos);
    EXPECT_EQ(object->flags, flags);
    EXPECT_EQ(object->colour[0], 255);
}

// Without a position in its change record the object stays where the
// create info put it.
TEST_F(ObjectRecords, ACreationWithoutAPositionStaysAtTheCreateInfosPosition) {
    // The record has bit 0x0001 only, so there is no position (0x0002) in it.
    CQVObject* const object = Create(4, Plain(41));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->pos, QVVector(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(manager_->FindObject(41), object);
    // The client record keeps the replication id, 4, while the object is found by its object id,
    // 41.
    EXPECT_EQ(CClientMgr::GetClientRecord(*object)->replicationId, 4u);
}

// A creation cut at any bit, or a Model whose file id names nothing, yields
// no item and leaves no object behind.
TEST_F(ObjectRecords, CutOrUnnamedCreationsLeaveNothing) {
    // A remote session, so that the cuts also fall inside packed positions and compressed
    // rotations.
    session_->SetLocal(false);
    reprec::ObjectCreationRecord record = Model(50);
    // Many sections in one record give the loop many different places to stop in.
    record.change.bits = 0x0001 | 0x0002 | 0x0004 | 0x0008 | 0x0010 | 0x4000;
    record.change.position.precision = reprec::Precision::Packed;
    record.change.rotation.precision = reprec::Precision::Compressed;
    record.change.scale = 1.0f;
    CPacketWriter writer;
    writer.WriteBits(kReplicationObject, kReplicationKindBits);
    reprec::WriteObjectCreation(writer, false, record);
    const CPacketReader whole = ReaderOf(writer);
    // The count before any attempt; a creation that fails halfway must bring it back to this
    // number.
    const std::uint32_t records = manager_->GetClientRecordsInUse();
    // The length counts bits, from none up to one short of the whole record. Each try starts from
    // the untouched reader and uses id 9 again, so a failed Add must not keep the id either.
    for (std::uint32_t length = 0; length < whole.GetLength(); ++length) {
        CPacketReader cut;
        cut.InitSubRange(whole, 0, length);
        EXPECT_FALSE(manager_->GetReplicationIds().Add(session_.get(), cut, 9)) << length;
        // Stops at the first leak, since the counts after it would all be wrong too.
        ASSERT_EQ(manager_->GetClientRecordsInUse(), records) << length;
    }
    CPacketReader full = whole;
    // The uncut record is accepted under the same id, which shows that the failures above came
    // from the cuts and not from the record.
    EXPECT_TRUE(manager_->GetReplicationIds().Add(session_.get(), full, 9));
    EXPECT_EQ(manager_->GetClientRecordsInUse(), records + 1);

    reprec::ObjectCreationRecord unnamed = Model(51);
    unnamed.modelFiles.modelFile = kUnknownFileId;
    EXPECT_EQ(Create(10, unnamed), nullptr);
    EXPECT_EQ(manager_->FindObject(51), nullptr);
    reprec::ObjectCreationRecord unknownMaterial = Model(52);
    // The model itself is known here; one material id without a name is enough to refuse the whole
    // creation.
    unknownMaterial.modelFiles.materials = {kUnknownFileId};
    EXPECT_EQ(Create(11, unknownMaterial), nullptr);
    EXPECT_EQ(manager_->FindObject(52), nullptr);
}

// The server sends a material slot its model leaves empty as the id of the
// empty name: the object is made, that slot without a material.
// The light's texture names reach the two references its creation took,
// each change record's names load again into the same two, and the
// model-files section's second run of the hook takes none more.
TEST_F(ObjectRecords, ALightsTextureNamesReloadIntoItsTwoReferences) {
    // In place before the light is created, so that it sees the creation's texture references
    // being taken.
    render_test::RecordingRenderBridge bridge;
    reprec::ObjectCreationRecord record = Plain(55, OBJTYPE_LIGHT);
    // Bit 0x0040, which carries the colour for a plain object, brings the texture names for a
    // light. |= keeps the 0x0001 a creation starts with.
    record.change.bits |= 0x0040;
    record.change.light.lightTexture = "tex\\spot.dds";
    record.change.light.attenuationTexture = "tex\\falloff.dds";
    auto* const light = dynamic_cast<CLightObject*>(Create(13, record));
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(bridge.liveRefs.size(), 2u);
    EXPECT_EQ(bridge.NameOf(light->lightTextureHandle), "tex\\spot.dds");
    EXPECT_EQ(bridge.NameOf(light->attenuationTextureHandle), "tex\\falloff.dds");

    reprec::ObjectChangeRecord change;
    change.bits = 0x0040;
    // Only one name is set, but the record replaces both: the attenuation handle loses its earlier
    // name as well.
    change.light.lightTexture = "tex\\other.dds";
    ASSERT_TRUE(Change(13, change));
    EXPECT_EQ(bridge.NameOf(light->lightTextureHandle), "tex\\other.dds");
    EXPECT_EQ(bridge.NameOf(light->attenuationTextureHandle), "");

    reprec::ObjectChangeRecord files;
    files.bits = 0x0800;
    ASSERT_TRUE(Change(13, files));
    // Counts from the start of the test, so 2 covers the creation and both changes: the later
    // loads went into the references already held.
    EXPECT_EQ(bridge.Count("AllocTextureRef"), 2u);
    EXPECT_EQ(bridge.liveRefs.size(), 2u);

    // Done here and not left to TearDown, because the bridge is a local and would be gone by then.
    // It also lets the test see both references given back.
    manager_->GetReplicationIds().Reset();
    EXPECT_EQ(manager_->FindObject(55), nullptr);
    EXPECT_TRUE(bridge.liveRefs.empty());
}

TEST_F(ObjectRecords, AnEmptyMaterialSlotIsNoUnknownFile) {
    constexpr std::uint16_t kEmptyNameId = 8;
    // A second id next to the model's 7. It is in the table, unlike kUnknownFileId, so the
    // creation must go through.
    ASSERT_TRUE(GetFileIDTable().SetEntry("", kEmptyNameId));
    reprec::ObjectCreationRecord record = Model(53);
    record.modelFiles.materials = {kEmptyNameId};
    EXPECT_NE(Create(12, record), nullptr);
    EXPECT_NE(manager_->FindObject(53), nullptr);
}

// Tests on one model with replication id 20 and object id 60. The helpers below have both numbers
// built in, so MakeModel has to come first.
class TrackerTable : public ObjectRecords {
protected:
    CModelInstance* MakeModel() {
        session_->SetLocal(true);
        auto* const model = static_cast<CModelInstance*>(Create(20, Model(60)));
        EXPECT_NE(model, nullptr);
        return model;
    }
    static reprec::AnimTrackerRecord Entry(std::uint32_t id, std::uint32_t anim, std::uint32_t units) {
        reprec::AnimTrackerRecord t;
        t.trackerId = id;
        t.animIndex = anim;
        t.sizeCode = 3;
        t.timeUnits = units;
        return t;
    }
    // The guaranteed path: a change record with bit 0x0020, addressed by replication id. With
    // present false the record says there is no list, which is different from not sending the bit.
    bool Trackers(const std::vector<reprec::AnimTrackerRecord>& trackers, bool present = true) {
        reprec::ObjectChangeRecord change;
        change.bits = 0x0020;
        change.hasTrackers = present;
        change.trackers = trackers;
        return Change(20, change);
    }
    bool Unguaranteed(const std::vector<reprec::AnimTrackerRecord>& trackers) {
        CPacketWriter writer;
        // The unguaranteed path has its own layout, five bits of flags and then the sections they
        // name, and it addresses the model by its object id, 60.
        writer.WriteBits(0x01, 5);
        reprec::WriteAnimTrackers(writer, true, trackers);
        CPacketReader reader = ReaderOf(writer);
        return cl_ReadUnguaranteedObject(*manager_, session_.get(), 60, reader, 0.0);
    }
};

// Added trackers the record leaves out go; the main tracker and those the
// game keeps out of replication stay; a seventeenth is read and skipped.
TEST_F(TrackerTable, TrackersFollowTheRecord) {
    CModelInstance* const model = MakeModel();
    ASSERT_NE(model, nullptr);
    // Id 255 addresses the main tracker; 1 and 2 are added to it.
    ASSERT_TRUE(Trackers({Entry(255, 0, 0), Entry(1, 0, 0), Entry(2, 0, 0)}));
    EXPECT_NE(model->FindTracker(1), nullptr);
    EXPECT_NE(model->FindTracker(2), nullptr);
    // Marked by the game's side, so from here on tracker 2 has to survive lists that leave it out.
    model->FindTracker(2)->flags |= kTrackerNotReplicated;

    // Tracker 1 is missing and goes, tracker 2 is missing but marked and stays, and tracker 3 is
    // new.
    ASSERT_TRUE(Trackers({Entry(255, 0, 0), Entry(3, 0, 0)}));
    EXPECT_EQ(model->FindTracker(1), nullptr);
    EXPECT_NE(model->FindTracker(2), nullptr);
    EXPECT_NE(model->FindTracker(3), nullptr);
    EXPECT_NE(model->FindTracker(kMainTrackerId), nullptr);

    // A leading 0 bit: every added tracker without 0x40 goes.
    ASSERT_TRUE(Trackers({}, false));
    EXPECT_EQ(model->FindTracker(3), nullptr);
    EXPECT_NE(model->FindTracker(2), nullptr);

    std::vector<reprec::AnimTrackerRecord> many{Entry(255, 0, 0)};
    // Ids 10 to 29 are twenty more trackers, while tracker 2 still holds a place. Entries are
    // taken in order, so the last one, 29, finds no room; the update still succeeds because the
    // surplus entries are read and dropped.
    for (std::uint32_t id = 10; id < 30; ++id) many.push_back(Entry(id, 0, 0));
    ASSERT_TRUE(Trackers(many));
    EXPECT_EQ(model->GetTrackerCount(), kMaxModelTrackers);
    EXPECT_EQ(model->FindTracker(29), nullptr);
}

// Unguaranteed records leave a playing tracker with an unchanged animation
// alone; guaranteed ones set its time again.
TEST_F(TrackerTable, OnlyGuaranteedRecordsRestartAnUnchangedAnimation) {
    CModelInstance* const model = MakeModel();
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(Trackers({Entry(255, 0, 0)}));
    // A time no record here sends. If it is still 5 afterwards the tracker was left alone; if it
    // is 0 the record set it again.
    model->mainTracker.time = 5;
    ASSERT_TRUE(Unguaranteed({Entry(255, 0, 0)}));
    EXPECT_EQ(model->mainTracker.time, 5u);
    ASSERT_TRUE(Trackers({Entry(255, 0, 0)}));
    EXPECT_EQ(model->mainTracker.time, 0u);
}

// Animation data for an object that is not a Model ends the message;
// an unknown object's record is read whole and dropped.
TEST_F(ObjectRecords, UnguaranteedRecordsOfOtherObjects) {
    session_->SetLocal(true);
    ASSERT_NE(Create(5, Plain(42)), nullptr);
    CPacketWriter writer;
    // 0x15 in five bits: three sections, among them the animation trackers.
    writer.WriteBits(0x01 | 0x04 | 0x10, 5);
    for (const float f : {1.0f, 2.0f, 3.0f}) writer.WriteBits(std::bit_cast<std::uint32_t>(f), 32);
    // The tracker section that a plain object has no use for, and on which reading must stop.
    reprec::WriteAnimTrackers(writer, true, {reprec::AnimTrackerRecord{}});
    writer.WriteBits(1, 1);
    writer.WriteBits(0xAB, 8);
    writer.WriteBits(0, 1);
    // One set of bits read twice through copies, so that only the object id differs between the
    // two calls.
    const CPacketReader whole = ReaderOf(writer);
    CPacketReader known = whole;
    EXPECT_FALSE(cl_ReadUnguaranteedObject(*manager_, session_.get(), 42, known, 0.0));
    CPacketReader unknown = whole;
    EXPECT_TRUE(cl_ReadUnguaranteedObject(*manager_, session_.get(), 4242, unknown, 0.0));
    // Reading to the very end matters: a record dropped halfway would leave the next one in the
    // message to start at the wrong bit.
    EXPECT_TRUE(unknown.IsAtEnd());
}

// A tracker under the server id of a live replicated object: the object
// stays, and the table never names freed memory (ASan).
TEST_F(ObjectRecords, ASoundTrackerNeverRemovesAReplicatedObjectUnderTheTable) {
    CQVObject* const object = Create(6, Plain(43));
    ASSERT_NE(object, nullptr);
    PlaySoundInfo info;
    // Object id 43 is taken by the live object, so the sound gets no tracker and the object keeps
    // its id.
    EXPECT_EQ(cl_StartTrackerSound(43, info, "sounds\\a.wav", nullptr), nullptr);
    EXPECT_EQ(manager_->FindObject(43), object);
    reprec::ObjectChangeRecord change;
    change.bits = 0x0010;
    change.scale = 3.0f;
    // Goes through the table to the same object. Had the sound removed it, this update would touch
    // freed memory.
    EXPECT_TRUE(Change(6, change));
    EXPECT_EQ(object->scale, 3.0f);
}

// A body whose Model owner has no body at the node: no item, the list reads
// on; a body without an owner likewise.
TEST_F(ObjectRecords, BodiesWithoutABodyGiveNoItem) {
    CQVObject* const model = Create(7, Model(44));
    ASSERT_NE(model, nullptr);
    for (const bool owned : {true, false}) {
        CPacketWriter writer;
        writer.WriteBits(kReplicationBody, kReplicationKindBits);
        writer.WriteBits(owned ? 1 : 0, 1);
        // The owner is named by its replication id, 7, the model created above, and not by its
        // object id.
        if (owned) WriteReplicationId(writer, 7);
        writer.WriteBits(1, 1);
        writer.WriteBits(5000, 16);
        writer.WriteBits(0, 2);  // a state with no fields and no transform
        // A marker behind the body record; reading it back at the end of the loop shows that
        // exactly the record's bits were used.
        writer.WriteBits(0xA5, 8);
        CPacketReader reader = ReaderOf(writer);
        const std::uint32_t id = owned ? 8 : 9;
        // Add succeeds although no body comes of it: the id is taken with its kind and a null
        // item, so the rest of the list can be read. A failed object creation, in contrast,
        // returns false.
        ASSERT_TRUE(manager_->GetReplicationIds().Add(session_.get(), reader, id));
        EXPECT_EQ(manager_->GetReplicationIds().GetKind(id), kReplicationBody);
        EXPECT_EQ(manager_->GetReplicationIds().GetItem(id), nullptr);
        EXPECT_EQ(reader.ReadBits(8), 0xA5u);
    }
}

}  // namespace
