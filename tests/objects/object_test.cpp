/*
 * Exercises a single game object against an owner that writes each callback into a text log.
 * Setters run on the object, the owner's log receives strings such as "OnObjectChanged 8", and the
 * tests compare the whole sequence, so both the content and the order of notifications are pinned.
 * A test that needs setup calls clears the log before the call under test. The later tests cover
 * the links between objects standing on one another and a few free helpers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/base/strings.h"
#include "core/memory/mem.h"
#include "objects/base/object_ref.h"
#include "support/recording_owner.h"

namespace {

class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ObjectCreateInfo info;
        object.Init(&owner, info);
    }
    // Declared before the object so that it is destroyed after it: the object holds the owner's
    // address from Init on.
    RecordingOwner owner;
    CQVObject object{OBJTYPE_OBJECT};
};

using Log = std::vector<std::string>;

TEST_F(ObjectTest, ConstructionDefaults) {
    const CQVObject fresh(OBJTYPE_LIGHT);
    EXPECT_EQ(fresh.type, OBJTYPE_LIGHT);
    EXPECT_EQ(fresh.objectId, 0xFFFF);
    EXPECT_EQ(fresh.mass, 30.0f);
    EXPECT_EQ(fresh.motionCoefficient, 5.0f);
    EXPECT_EQ(fresh.forceIgnoreLimitSqr, 1000000.0f);
    EXPECT_EQ(fresh.scale, 1.0f);
    EXPECT_EQ(fresh.rotation, QVRotation(0, 0, 0, 1));
    EXPECT_EQ(fresh.colour[0] + fresh.colour[1] + fresh.colour[2] + fresh.colour[3], 4 * 255);
    EXPECT_EQ(fresh.boxMin, QVVector());
    EXPECT_EQ(fresh.boxMax, QVVector());
    EXPECT_EQ(fresh.radius, 0.0f);
    // The link points back at its own object, which is how walking a floor's list gets from a link
    // to the object standing there.
    EXPECT_EQ(fresh.standingOnLink.object, &fresh);
    EXPECT_STREQ(obj_GetTypeName(fresh.type), "Light");
}

TEST_F(ObjectTest, InitCopiesTheRecordAndNotifiesNothing) {
    ObjectCreateInfo info;
    info.flags = 0x20;
    info.flags2 = 0x80;
    info.pos = {1, 2, 3};
    info.scale = 2.0f;
    info.rotation = {0, 1, 0, 0};
    CQVObject fresh(OBJTYPE_OBJECT);
    fresh.Init(&owner, info);
    EXPECT_EQ(fresh.flags, 0x20u);
    EXPECT_EQ(fresh.flags2, 0x80);
    EXPECT_EQ(fresh.pos, QVVector(1, 2, 3));
    EXPECT_EQ(fresh.scale, 2.0f);
    EXPECT_EQ(fresh.rotation, QVRotation(0, 1, 0, 0));
    // Init copies the position but computes no box, so the box is still at the origin although pos
    // is (1, 2, 3).
    EXPECT_EQ(fresh.boxMax, QVVector());
    // Flag 0x20 links an object when it goes through SetFlags; Init stores the same bit without
    // inserting anything.
    EXPECT_FALSE(fresh.worldTreeLink.IsLinked());
    EXPECT_TRUE(owner.log.empty());
}

TEST_F(ObjectTest, SetPosReportsBoundsInsertThenChange) {
    // 0x10 links the object into the world tree, which is what makes SetPos report an "Insert"
    // below. The clear then drops the messages of this call.
    object.SetFlags(0x10);
    owner.log.clear();
    object.SetDimsNoNotify({1, 2, 3});
    object.SetPos({10, 20, 30});
    EXPECT_EQ(owner.log, (Log{"OnBoundsChanged", "Insert", "OnObjectChanged 2"}));
    // Dims are half extents around the position: 10 - 1, 20 - 2 and 30 - 3 here, and the sums for
    // the maximum.
    EXPECT_EQ(object.boxMin, QVVector(9, 18, 27));
    EXPECT_EQ(object.boxMax, QVVector(11, 22, 33));
}

// Position is bit 2, rotation 4 and scale 16. SetPosRot sends one combined message, 2 + 4 = 6, and
// the NoNotify call leaves no trace in the log. Only the calls that move the object report new
// bounds.
TEST_F(ObjectTest, TransformSettersReportTheirBits) {
    object.SetPos({1, 0, 0});
    object.SetRotation({0, 0, 1, 0});
    object.SetRotationNoNotify({0, 0, 0, 1});
    object.SetScale(3.0f);
    object.SetPosRot(QVRigidTransform({2, 0, 0}, {0, 1, 0, 0}));
    // Not linked: no inserts.
    EXPECT_EQ(owner.log, (Log{"OnBoundsChanged", "OnObjectChanged 2", "OnObjectChanged 4", "OnObjectChanged 16",
                              "OnBoundsChanged", "OnObjectChanged 6"}));
    // The dims are still zero, so the box shrinks to the position itself.
    EXPECT_EQ(object.boxMin, QVVector(2, 0, 0));
}

TEST_F(ObjectTest, DimsGiveBoxAndRadiusIgnoringRotation) {
    // A quarter turn about y. If the box followed the rotation, the x and z extents would trade
    // places; the expected values keep 3 on x and 0 on z.
    object.SetRotationNoNotify({0, 0.7071f, 0, 0.7071f});
    object.SetPos({1, 1, 1});
    owner.log.clear();
    object.SetDims({3, 4, 0});
    // The radius is the length of the dims plus 0.1: sqrt(9 + 16 + 0) + 0.1 = 5.1. Zero dims
    // therefore still give 0.1, as checked below.
    EXPECT_FLOAT_EQ(object.radius, 5.1f);
    EXPECT_EQ(object.boxMin, QVVector(-2, -3, 1));
    EXPECT_EQ(object.boxMax, QVVector(4, 5, 1));
    EXPECT_EQ(owner.log, (Log{"OnObjectChanged 16384"}));
    object.SetDimsNoNotify({0, 0, 0});
    EXPECT_FLOAT_EQ(object.radius, 0.1f);
    EXPECT_EQ(owner.log.size(), 1u);
}

// One flag change: the object gets the first word, the log is cleared, then the second word is
// set. The log must match exactly, so a row also fixes that the change is reported before the
// insert.
struct FlagsCase {
    std::uint32_t from;
    std::uint32_t to;
    bool linkedAfter;
    Log log;
};

TEST_F(ObjectTest, SetFlagsTable) {
    const FlagsCase cases[] = {
        {0x20, 0x10, true, {"OnObjectChanged 8"}},     // stays linked, no second insert
        {0x20, 0x220, false, {"OnObjectChanged 8"}},   // 0x200 takes it out
        {0x20, 0x2000020, true, {}},                    // outside the reported bits
        {0x0, 0x400, true, {"OnObjectChanged 8", "Insert"}},
        {0x1, 0x10001, true, {"Insert"}},               // 0x10000 links but is not reported
    };
    for (const FlagsCase& c : cases) {
        SCOPED_TRACE(c.to);
        // Declared before the object that stands on it, so it is still alive when that object is
        // destroyed.
        CQVObject standOn(OBJTYPE_OBJECT);
        CQVObject fresh(OBJTYPE_OBJECT);
        fresh.Init(&owner, ObjectCreateInfo{});
        fresh.SetFlags(c.from);
        fresh.SetStandingOn(&standOn, &c);
        // SetStandingOn can itself raise 0x40, so the word is zeroed to make the check below see
        // only what SetFlags does.
        fresh.internalFlags = 0;
        owner.log.clear();
        fresh.SetFlags(c.to);
        EXPECT_EQ(owner.log, c.log);
        EXPECT_EQ(fresh.worldTreeLink.IsLinked(), c.linkedAfter);
        // Losing 0x20 is what makes an object let go of its floor and raise 0x40. Only the first
        // row, 0x20 to 0x10, does so; the other rows must leave standingOn alone.
        const bool solidCleared = (c.from & 0x20) && !(c.to & 0x20);
        EXPECT_EQ(fresh.standingOn == nullptr, solidCleared);
        EXPECT_EQ((fresh.internalFlags & 0x40) != 0, solidCleared);
        fresh.ClearStandingOn();
    }
}

TEST_F(ObjectTest, SetFlags2AndUserFlags) {
    // Writing the value a word already has is silent.
    object.SetFlags2(0);
    object.SetUserFlags(0);
    EXPECT_TRUE(owner.log.empty());
    object.SetFlags2(0x0002);
    EXPECT_EQ(owner.log, (Log{"OnFlags2Changed", "OnObjectChanged 8"}));
    owner.log.clear();
    // Going from 0x0002 to 0x0042 changes only 0x40, which is reported as an object change but
    // does not raise OnFlags2Changed.
    object.SetFlags2(0x0042);
    EXPECT_EQ(owner.log, (Log{"OnObjectChanged 8"}));
    owner.log.clear();
    object.SetUserFlags(5);
    EXPECT_EQ(owner.log, (Log{"OnObjectChanged 8"}));
}

// Word 0 is flags, 1 is flags2 and 2 is the user flags. Word 3 has no storage: writing it is
// ignored and reading it gives 0. The three log entries are thus two for word 1 and one for word
// 2.
TEST_F(ObjectTest, FlagWordsGoThroughTheSetters) {
    SetFlagWord(object, 1, 0x0100);
    SetFlagWord(object, 2, 7);
    SetFlagWord(object, 3, 9);
    EXPECT_EQ(owner.log, (Log{"OnFlags2Changed", "OnObjectChanged 8", "OnObjectChanged 8"}));
    EXPECT_EQ(GetFlagWord(object, 1), 0x0100u);
    EXPECT_EQ(GetFlagWord(object, 2), 7u);
    EXPECT_EQ(GetFlagWord(object, 3), 0u);
    SetFlagWord(object, 0, 0x20);
    EXPECT_EQ(GetFlagWord(object, 0), 0x20u);
    EXPECT_TRUE(object.worldTreeLink.IsLinked());
}

// Without server data bit 0x80 of flags2 decides, with server data bit 0x40 does. Internal flag
// 0x20 overrides the bit, and a plain object is not driven even with both bits set.
TEST_F(ObjectTest, PhysicsDrivenBySideAndType) {
    CQVObject model(OBJTYPE_MODEL);
    model.flags2 = 0x80;
    EXPECT_TRUE(model.IsPhysicsDriven());
    int serverRecord = 0;
    model.SetServerData(&serverRecord);
    EXPECT_FALSE(model.IsPhysicsDriven());
    model.flags2 = 0x40;
    EXPECT_TRUE(model.IsPhysicsDriven());
    model.internalFlags = 0x20;
    EXPECT_FALSE(model.IsPhysicsDriven());
    CQVObject plain(OBJTYPE_OBJECT);
    plain.flags2 = 0xC0;
    EXPECT_FALSE(plain.IsPhysicsDriven());
}

TEST_F(ObjectTest, StandingOnGraph) {
    CQVObject floor(OBJTYPE_OBJECT);
    CQVObject a(OBJTYPE_OBJECT);
    CQVObject b(OBJTYPE_OBJECT);
    const int node = 0;
    a.SetStandingOn(&floor, &node);
    b.SetStandingOn(&floor, &node);
    EXPECT_EQ(a.standingOn, &floor);
    EXPECT_EQ(a.touchedData, &node);
    // The newest stands at the front.
    EXPECT_EQ(floor.standingOnList.next->object, &b);
    EXPECT_EQ(floor.standingOnList.next->next->object, &a);

    // Zeroed so that the 0x40 seen below must come from stepping off the floor.
    a.internalFlags = 0;
    a.SetStandingOn(nullptr, &node);
    EXPECT_EQ(a.standingOn, nullptr);
    EXPECT_EQ(a.touchedData, &node);  // kept even without an object
    EXPECT_TRUE(a.internalFlags & 0x40);
    EXPECT_EQ(floor.standingOnList.next->object, &b);
    // The list is circular: after its last link comes the list head again.
    EXPECT_EQ(floor.standingOnList.next->next, &floor.standingOnList);

    // Puts a second object back on the floor, so the detach below has to empty a list of two.
    a.SetStandingOn(&floor, nullptr);
    b.internalFlags = 0;
    floor.DetachStandingObjects();
    EXPECT_TRUE(floor.standingOnList.IsEmpty());
    EXPECT_EQ(b.standingOn, nullptr);
    // Detaching from the floor's side also clears touchedData, unlike SetStandingOn with a null
    // object, which stores the pointer it is given.
    EXPECT_EQ(b.touchedData, nullptr);
    EXPECT_TRUE(b.internalFlags & 0x40);
    EXPECT_FALSE(a.standingOnLink.IsLinked());
}

// The inner scope ends the floor first. Its destructor has to unlink the object, or standingOn and
// the list link would point into a dead stack object.
TEST_F(ObjectTest, DestroyedFloorLetsGoOfWhatStandsOnIt) {
    CQVObject a(OBJTYPE_OBJECT);
    {
        CQVObject floor(OBJTYPE_OBJECT);
        a.SetStandingOn(&floor, nullptr);
    }
    EXPECT_EQ(a.standingOn, nullptr);
    EXPECT_FALSE(a.standingOnLink.IsLinked());
}

TEST_F(ObjectTest, RenderExtrasDepthBiasStopsAtSeven) {
    object.SetDepthBiasIndex(5);
    EXPECT_EQ(object.renderExtras.depthBiasIndex, 5);
    object.SetDepthBiasIndex(200);
    EXPECT_EQ(object.renderExtras.depthBiasIndex, 7);
}

TEST(ObjectHelpers, DuplicateStringAndTypeNames) {
    // A null string gives null rather than an empty copy. A real copy belongs to the caller and is
    // released with mem_Free.
    EXPECT_EQ(DuplicateString(nullptr), nullptr);
    char* const copy = DuplicateString("abc");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "abc");
    mem_Free(copy);
    EXPECT_STREQ(obj_GetTypeName(6), "CustomRender");
    // 6 is the last type with a name; the next number gives null, so callers must check before
    // printing.
    EXPECT_EQ(obj_GetTypeName(7), nullptr);
}

}  // namespace
