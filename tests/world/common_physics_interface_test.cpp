// The shared bodies of the common and physics interfaces, reached through
// test sides over one object manager, and on the sample world.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/console/tokenizer.h"
#include "files/manager/file_mgr.h"
#include "objects/base/client_obj_data.h"
#include "qv_compress.h"
#include "support/report_watch.h"
#include "tests/support/quiet_object_owner.h"
#include "tests/world/support/interface_sides.h"
#include "tests/world/support/sample_server_world.h"
#include "world/bsp/world_model_object.h"
#include "world/parts/world_server_bsp.h"

namespace {

// Runs the shared interface bodies without a loaded world. A server-side and a client-side common
// interface share one object manager, so a case can compare how the two treat the same kind of
// object. The manager and the model server are declared before the sides because the sides are
// constructed from them.
class CommonPhysicsTest : public ::testing::Test {
protected:
    void SetUp() override { owner_.objectMgr = &objects_; }
    // Ends the objects while the owner and the interface sides still exist; the members are
    // destroyed only after TearDown.
    void TearDown() override { objects_.Term(); }

    // Creates an object and then attaches the given server data, which is null by default. The
    // creation result is checked with EXPECT_EQ because this function returns a value.
    CQVObject* Make(ObjectType type = OBJTYPE_OBJECT, void* serverData = nullptr) {
        ObjectCreateInfo info;
        info.objectType = type;
        CQVObject* object = nullptr;
        EXPECT_EQ(om_CreateObject(objects_, &owner_, info, &object), QV_OK);
        object->SetServerData(serverData);
        return object;
    }

    ObjectMgr objects_;
    QuietObjectOwner owner_;
    TestModelServer models_;
    TestCommonSide server_{objects_, models_, true};
    TestCommonSide client_{objects_, models_, false};
    TestPhysicsSide physics_;
};

// One row of the refusal table: a call, the code it must return, and how loudly it complains.
struct BadCall {
    const char* what;
    std::function<QVResult()> call;
    QVResult code;
    // The lowest DebugLevel at which the refusal is printed. With -1 the call neither prints nor
    // breaks.
    int printsFrom;  // -1: never reported
};

// Return code and report are separate promises. The code must be the same at each DebugLevel,
// while the printed text depends on the level. Not every bad argument is an error: the mass and
// motion coefficient calls, for instance, answer QV_OK to null and stay silent.
TEST_F(CommonPhysicsTest, EverySharedSlotRefusesBadArgumentsWithItsCodeAndReportLevel) {
    CQVObject* const object = Make();
    std::uint32_t u = 0;
    std::uint8_t byte = 0;
    float f = 0.0f;
    QVVector v;
    QVPlane plane;
    QVRotation r;
    QVCompressedVector packed;
    QVCompressedRotation packedRotation;
    CollisionInfo info;
    CQVObject* children[1] = {};
    const PolyHandle none;
    // A handle is a polygon index followed by a world model index, so this names polygon 5 of
    // model 40. No world is loaded in this fixture, so it cannot resolve.
    const PolyHandle stale{5, 40};
    // Where both the handle and the output are bad, the rows expect QV_INVALIDPARAMS rather than
    // QV_ERROR, so a null output takes precedence over an unresolvable handle. A capacity of 0
    // with valid pointers is a legal request, not a bad one.
    const BadCall calls[] = {
        {"GetObjectFlags null", [&] { return client_.GetObjectFlags(nullptr, 0, &u); }, QV_INVALIDPARAMS, 2},
        {"GetObjectFlags null out", [&] { return client_.GetObjectFlags(object, 0, nullptr); }, QV_INVALIDPARAMS, 2},
        {"SetObjectFlags null", [&] { return client_.SetObjectFlags(nullptr, 0, 1, 1); }, QV_INVALIDPARAMS, 2},
        {"GetAttachments null", [&] { return client_.GetAttachments(nullptr, children, 1, &u, &u); },
         QV_INVALIDPARAMS, 1},
        {"GetAttachments null array", [&] { return client_.GetAttachments(object, nullptr, 1, &u, &u); },
         QV_INVALIDPARAMS, 1},
        {"GetAttachments null count", [&] { return client_.GetAttachments(object, children, 1, nullptr, &u); },
         QV_INVALIDPARAMS, 1},
        {"GetAttachments null total", [&] { return client_.GetAttachments(object, children, 1, &u, nullptr); },
         QV_INVALIDPARAMS, 1},
        {"GetAttachments none, capacity 0", [&] { return client_.GetAttachments(object, children, 0, &u, &u); }, QV_OK,
         -1},
        {"SetObjectFlags unknown type", [&] { return client_.SetObjectFlags(object, 9, 1, 1); }, QV_OK, -1},
        {"GetAttachmentTransform null out", [&] { return client_.GetAttachmentTransform(nullptr, nullptr, true); },
         QV_INVALIDPARAMS, 2},
        {"GetAttachmentPointTransform null out", [&] { return client_.GetAttachmentPointTransform(nullptr, 0, nullptr); },
         QV_INVALIDPARAMS, 2},
        {"GetAttachmentSocketTransform null out",
         [&] { return client_.GetAttachmentSocketTransform(nullptr, 0, nullptr); }, QV_INVALIDPARAMS, 2},
        {"GetObjectType null", [&] { return client_.GetObjectType(nullptr, &u); }, QV_INVALIDPARAMS, 2},
        {"GetObjectType null out", [&] { return client_.GetObjectType(object, nullptr); }, QV_INVALIDPARAMS, 2},
        {"ParseCommandString null", [&] { return client_.ParseCommandString(nullptr); }, QV_INVALIDPARAMS, 2},
        {"ParseCommandStringW null", [&] { return client_.ParseCommandStringW(nullptr); }, QV_INVALIDPARAMS, 2},
        {"GetPolyTextureFlags none", [&] { return client_.GetPolyTextureFlags(none, &u); }, QV_ERROR, 2},
        {"GetPolyTextureFlags stale", [&] { return client_.GetPolyTextureFlags(stale, &u); }, QV_ERROR, 2},
        {"GetPolyPlane none", [&] { return client_.GetPolyPlane(none, &plane); }, QV_ERROR, 2},
        {"GetPolyPlane null out", [&] { return client_.GetPolyPlane(none, nullptr); }, QV_INVALIDPARAMS, 2},
        {"GetPolyPlane stale", [&] { return client_.GetPolyPlane(stale, &plane); }, QV_ERROR, 2},
        {"GetPolyPlane index only", [&] { return client_.GetPolyPlane({0, kNoPolyIndex}, &plane); }, QV_ERROR, 2},
        {"GetPolyTextureFlags null out", [&] { return client_.GetPolyTextureFlags(none, nullptr); }, QV_INVALIDPARAMS,
         2},
        {"GetPolyOcclusionIndex none", [&] { return client_.GetPolyOcclusionIndex(none, &byte); }, QV_ERROR, 2},
        {"GetPolyOcclusionIndex null out", [&] { return client_.GetPolyOcclusionIndex(stale, nullptr); },
         QV_INVALIDPARAMS, 2},
        {"CompressVector null out", [&] { return client_.CompressVector(v, nullptr); }, QV_INVALIDPARAMS, 2},
        {"UncompressVector null out", [&] { return client_.UncompressVector(packed, nullptr); }, QV_INVALIDPARAMS, 2},
        {"CompressRotation null out", [&] { return client_.CompressRotation(r, nullptr); }, QV_INVALIDPARAMS, 2},
        {"UncompressRotation null out", [&] { return client_.UncompressRotation(packedRotation, nullptr); },
         QV_INVALIDPARAMS, 2},
        {"IsWorldTreeLinkedModel null", [&] { return physics_.IsWorldTreeLinkedModel(nullptr); }, QV_NO, -1},
        {"IsWorldTreeLinkedModel object", [&] { return physics_.IsWorldTreeLinkedModel(object); }, QV_NO, -1},
        {"GetMass null", [&] { return physics_.GetMass(nullptr, &f); }, QV_OK, -1},
        {"GetMass null out", [&] { return physics_.GetMass(object, nullptr); }, QV_OK, -1},
        {"SetMass null", [&] { return physics_.SetMass(nullptr, 1.0f); }, QV_OK, -1},
        {"GetMotionCoefficient null", [&] { return physics_.GetMotionCoefficient(nullptr, &f); }, QV_OK, -1},
        {"GetMotionCoefficient null out", [&] { return physics_.GetMotionCoefficient(object, nullptr); }, QV_OK, -1},
        {"SetMotionCoefficient null", [&] { return physics_.SetMotionCoefficient(nullptr, 1.0f); }, QV_OK, -1},
        {"GetObjectDims null", [&] { return physics_.GetObjectDims(nullptr, &v); }, QV_INVALIDPARAMS, 2},
        {"GetObjectDims null out", [&] { return physics_.GetObjectDims(object, nullptr); }, QV_INVALIDPARAMS, 2},
        {"GetVelocity null", [&] { return physics_.GetVelocity(nullptr, &v); }, QV_INVALIDPARAMS, 1},
        {"GetVelocity null out", [&] { return physics_.GetVelocity(object, nullptr); }, QV_INVALIDPARAMS, 1},
        {"GetForceIgnoreLimit null", [&] { return physics_.GetForceIgnoreLimit(nullptr, &f); }, QV_INVALIDPARAMS, 2},
        {"GetForceIgnoreLimit null out", [&] { return physics_.GetForceIgnoreLimit(object, nullptr); },
         QV_INVALIDPARAMS, 2},
        {"SetForceIgnoreLimit null", [&] { return physics_.SetForceIgnoreLimit(nullptr, 3.0f); }, QV_INVALIDPARAMS, 2},
        {"GetAcceleration null", [&] { return physics_.GetAcceleration(nullptr, &v); }, QV_INVALIDPARAMS, 2},
        {"GetAcceleration null out", [&] { return physics_.GetAcceleration(object, nullptr); }, QV_INVALIDPARAMS, 2},
        {"GetStandingOn null", [&] { return physics_.GetStandingOn(nullptr, &info); }, QV_INVALIDPARAMS, 2},
        {"GetStandingOn null out", [&] { return physics_.GetStandingOn(object, nullptr); }, QV_INVALIDPARAMS, 2},
    };
    for (const BadCall& c : calls) {
        for (int level = 0; level <= 3; ++level) {
            SCOPED_TRACE(std::string(c.what) + " at DebugLevel " + std::to_string(level));
            // A new watch for each level and row, so that counts do not carry over from one call
            // to the next.
            ReportWatch watch(level);
            EXPECT_EQ(c.call(), c.code);
            const bool reported = c.printsFrom >= 0;
            // A reported refusal breaks once at each level, even where nothing is printed.
            EXPECT_EQ(watch.Breaks(), reported ? 1 : 0);
            // For printsFrom 2, levels 0 and 1 give no report and levels 2 and 3 give one.
            EXPECT_EQ(watch.Reports().size(), reported && level >= c.printsFrom ? 1u : 0u);
        }
    }
    // Neutral outputs of the refused getters.
    u = 9;
    // The output is preset to 9 so that a zero proves the refused call wrote it; a caller that
    // ignores the code then reads a neutral value instead of stale memory.
    EXPECT_EQ(client_.GetObjectFlags(nullptr, 0, &u), QV_INVALIDPARAMS);
    EXPECT_EQ(u, 0u);
    u = 9;
    EXPECT_EQ(client_.GetPolyTextureFlags(none, &u), QV_ERROR);
    EXPECT_EQ(u, 0u);
    byte = 9;
    EXPECT_EQ(client_.GetPolyOcclusionIndex(stale, &byte), QV_ERROR);
    EXPECT_EQ(byte, 0u);
}

// SetObjectFlags changes only the bits in the mask. The client flag word lives in the client
// record, so the server side has nothing to read or write there, yet it answers QV_OK.
TEST_F(CommonPhysicsTest, FlagWordsAreMaskedAndTheClientWordIsTheClientsOnly) {
    CQVObject* const object = Make();
    object->flags = 0x21;
    // 0x21 without the mask 0x30 leaves 0x01, and 0x10 within the mask adds 0x10, giving 0x11. Bit
    // 0x20 is cleared because the mask covers it and the new value lacks it.
    ASSERT_EQ(client_.SetObjectFlags(object, kObjectFlagsType, 0x10, 0x30), QV_OK);
    EXPECT_EQ(object->flags, 0x11u);

    CClientObjData record;
    object->clientData = &record;
    ASSERT_EQ(client_.SetObjectFlags(object, kObjectClientFlagsType, 0xABCD, 0xFF00), QV_OK);
    // Only the high byte of 0xABCD lies within the mask 0xFF00; the 0xCD is dropped.
    EXPECT_EQ(record.clientFlags, 0xAB00u);
    std::uint32_t word = 0;
    ASSERT_EQ(client_.GetObjectFlags(object, kObjectClientFlagsType, &word), QV_OK);
    EXPECT_EQ(word, 0xAB00u);
    ASSERT_EQ(client_.SetObjectFlags(object, kObjectUserFlagsType, 0xF0, 0xFF), QV_OK);
    ASSERT_EQ(client_.GetObjectFlags(object, kObjectUserFlagsType, &word), QV_OK);
    EXPECT_EQ(word, 0xF0u);
    // A flag type the interface does not know reads as zero and still succeeds.
    ASSERT_EQ(client_.GetObjectFlags(object, 4, &word), QV_OK);
    EXPECT_EQ(word, 0u);
    // The record is a local of this test, so the object must let go of it before TearDown
    // terminates the objects.
    object->clientData = nullptr;

    int serverRecord = 0;
    CQVObject* const onServer = Make(OBJTYPE_OBJECT, &serverRecord);
    word = 7;
    ASSERT_EQ(server_.GetObjectFlags(onServer, kObjectClientFlagsType, &word), QV_OK);
    // The preset 7 is overwritten: on the server the client word reads as zero and is not left
    // untouched.
    EXPECT_EQ(word, 0u);
    ASSERT_EQ(server_.SetObjectFlags(onServer, kObjectClientFlagsType, 1, 1), QV_OK);
    std::uint32_t type = 9;
    ASSERT_EQ(server_.GetObjectType(onServer, &type), QV_OK);
    EXPECT_EQ(type, static_cast<std::uint32_t>(OBJTYPE_OBJECT));
}

// The count tells how many children were stored and is bounded by the capacity; the total tells
// how many there are. A caller can therefore ask with capacity 0 to learn the size it needs.
TEST_F(CommonPhysicsTest, AttachmentsCountEveryLiveChildAndStoreWhatFits) {
    CQVObject* const parent = Make();
    parent->objectId = 1;
    CQVObject* kids[3] = {};
    for (int i = 0; i < 3; ++i) {
        kids[i] = Make();
        // Attachments refer to the child by its object id, so each child needs a distinct one
        // before it is attached.
        kids[i]->objectId = static_cast<std::uint16_t>(10 + i);
        ASSERT_EQ(om_CreateAttachment(objects_, parent, kids[i]->objectId, kInvalidModelHandle, QVRigidTransform(),
                                      nullptr),
                  QV_OK);
    }
    CQVObject* children[1] = {};
    std::uint32_t count = 9;
    std::uint32_t total = 9;
    // Room for one of three children: one pointer is stored, and the total still reports three.
    ASSERT_EQ(client_.GetAttachments(parent, children, 1, &count, &total), QV_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(total, 3u);
    EXPECT_NE(children[0], nullptr);

    // A child that went is no longer counted.
    om_DestroyObject(objects_, kids[1]);
    // Capacity 0 stores nothing, but the walk still has to skip the destroyed child to arrive at
    // two.
    ASSERT_EQ(client_.GetAttachments(parent, children, 0, &count, &total), QV_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(total, 2u);
}

// The last argument of GetAttachmentTransform chooses between the placement in the world and the
// one relative to the parent.
TEST_F(CommonPhysicsTest, AnAttachmentIsPlacedByItsParentAndItsOffset) {
    CQVObject* const parent = Make();
    parent->objectId = 1;
    parent->pos = {100, 0, 0};
    parent->rotation = QVRotation(0, 0.70710678f, 0, 0.70710678f);  // a quarter turn about y
    parent->scale = 2.0f;
    CQVObject* const child = Make();
    child->objectId = 2;
    CAttachment* attachment = nullptr;
    // Attaches by the id 2 given to the child above, with an offset of 10 along the parent's x
    // axis and no turn of its own.
    ASSERT_EQ(om_CreateAttachment(objects_, parent, 2, kInvalidModelHandle, QVRigidTransform({10, 0, 0}, {}),
                                  &attachment),
              QV_OK);
    ASSERT_NE(attachment, nullptr);
    QVTransform placed;
    ASSERT_EQ(client_.GetAttachmentTransform(attachment, &placed, true), QV_OK);
    // The offset turned with the parent and grown by its scale.
    EXPECT_NEAR(placed.pos.x, 100.0f, 1e-3f);
    // The offset (10, 0, 0) is scaled by 2 to (20, 0, 0), the quarter turn about y takes it to (0,
    // 0, -20), and the parent's position makes it (100, 0, -20).
    EXPECT_NEAR(placed.pos.z, -20.0f, 1e-3f);
    EXPECT_FLOAT_EQ(placed.scale, 2.0f);
    ASSERT_EQ(client_.GetAttachmentTransform(attachment, &placed, false), QV_OK);
    // Without the parent's position and turn only its scale remains: 10 * 2 = 20 along x.
    EXPECT_NEAR(placed.pos.x, 20.0f, 1e-4f);

    // The child is no model: its node is refused by the model interface.
    QVTransform point;
    EXPECT_EQ(client_.GetAttachmentPointTransform(attachment, 0, &point), QV_INVALIDPARAMS);
    om_DestroyObject(objects_, child);
    // The attachment outlives its child here, so the lookup by id finds nothing. That has its own
    // code, distinct from the one for a bad argument.
    EXPECT_EQ(client_.GetAttachmentTransform(attachment, &placed, true), QV_NOTINITIALIZED);
}

TEST_F(CommonPhysicsTest, MassLimitsAndMotionValues) {
    CQVObject* const object = Make();
    float value = 123.0f;
    EXPECT_EQ(physics_.GetMass(nullptr, &value), QV_OK);
    // A null object succeeds without touching the output, unlike the refused getters that write a
    // neutral value.
    EXPECT_EQ(value, 123.0f);
    ASSERT_EQ(physics_.SetMass(object, 50.0f), QV_OK);
    ASSERT_EQ(physics_.GetMass(object, &value), QV_OK);
    EXPECT_EQ(value, 50.0f);
    ASSERT_EQ(physics_.SetMotionCoefficient(object, 0.5f), QV_OK);
    ASSERT_EQ(physics_.GetMotionCoefficient(object, &value), QV_OK);
    EXPECT_EQ(value, 0.5f);
    ASSERT_EQ(physics_.SetForceIgnoreLimit(object, 3.0f), QV_OK);
    // The limit is stored squared, 3 * 3 = 9, and the getter has to give back the 3. Code that
    // writes the field directly must square the value itself.
    EXPECT_EQ(object->forceIgnoreLimitSqr, 9.0f);
    ASSERT_EQ(physics_.GetForceIgnoreLimit(object, &value), QV_OK);
    EXPECT_EQ(value, 3.0f);
    // Three different vectors, so a getter that read a neighbouring field would be caught.
    object->velocity = {1, 2, 3};
    object->acceleration = {0, -9, 0};
    object->dims = {4, 5, 6};
    QVVector v;
    ASSERT_EQ(physics_.GetVelocity(object, &v), QV_OK);
    EXPECT_EQ(v, QVVector(1, 2, 3));
    ASSERT_EQ(physics_.GetAcceleration(object, &v), QV_OK);
    EXPECT_EQ(v, QVVector(0, -9, 0));
    ASSERT_EQ(physics_.GetObjectDims(object, &v), QV_OK);
    EXPECT_EQ(v, QVVector(4, 5, 6));
}

// A box has no polygon to report, so GetStandingOn makes up a level plane from the object's
// position and dims. A rider that stands on nothing is a valid question too, answered with a null
// object.
TEST_F(CommonPhysicsTest, StandingOnABoxGivesTheTopOfItsBox) {
    CQVObject* const box = Make();
    box->pos = {0, 10, 0};
    box->dims = {20, 5, 20};
    CQVObject* const rider = Make();
    CollisionInfo info;
    // Dirties the caller's record to show that the whole of it is reset, even when there is
    // nothing to report.
    info.extra[1] = 4.0f;
    ASSERT_EQ(physics_.GetStandingOn(rider, &info), QV_OK);
    EXPECT_EQ(info.object, nullptr);
    EXPECT_EQ(info.extra[1], 0.0f);
    // The null node says that the support is the object's box and not a polygon of a world model.
    rider->SetStandingOn(box, nullptr);
    ASSERT_EQ(physics_.GetStandingOn(rider, &info), QV_OK);
    EXPECT_EQ(info.object, box);
    EXPECT_EQ(info.plane.normal, QVVector(0, 1, 0));
    // dims are half extents: centre 10 plus half height 5 puts the top at 15.
    EXPECT_EQ(info.plane.dist, 15.0f);
    EXPECT_EQ(info.poly, PolyHandle{});
    rider->ClearStandingOn();
}

// Each parse call takes one command up to the semicolon and replaces the arguments of the one
// before. QV_ITERATIONDONE is the normal end of the input, not a failure. The packing checks use
// tolerances because the compressed forms lose precision.
TEST_F(CommonPhysicsTest, TokenizersAndPacking) {
    CCommandTokenizer tokens("one two; three");
    EXPECT_EQ(client_.ParseCommandString(&tokens), QV_OK);
    EXPECT_EQ(tokens.GetArgCount(), 2);
    EXPECT_EQ(client_.ParseCommandString(&tokens), QV_OK);
    EXPECT_EQ(client_.ParseCommandString(&tokens), QV_ITERATIONDONE);
    CCommandTokenizerW wide(u"go");
    EXPECT_EQ(client_.ParseCommandStringW(&wide), QV_OK);
    EXPECT_EQ(client_.ParseCommandStringW(&wide), QV_ITERATIONDONE);

    QVCompressedVector packed;
    ASSERT_EQ(client_.CompressVector({0, 0, -3}, &packed), QV_OK);
    QVVector back;
    ASSERT_EQ(client_.UncompressVector(packed, &back), QV_OK);
    EXPECT_NEAR(back.z, -3.0f, 1e-4f);
    const QVRotation turn(0, 0.70710678f, 0, 0.70710678f);
    // The packed record may sit where the rotation is written.
    union {
        QVCompressedRotation packedRotation;
        QVRotation rotation;
    } shared{};
    ASSERT_EQ(client_.CompressRotation(turn, &shared.packedRotation), QV_OK);
    // Input and output share storage, so the packed values have to be read before the rotation is
    // written over them.
    ASSERT_EQ(client_.UncompressRotation(shared.packedRotation, &shared.rotation), QV_OK);
    // Absolute values, because a quaternion and its negation describe the same rotation and the
    // unpacked one may carry either sign.
    EXPECT_NEAR(std::fabs(shared.rotation.y), 0.7071f, 0.02f);
    EXPECT_NEAR(std::fabs(shared.rotation.w), 0.7071f, 0.02f);
}

// Runs the same interfaces on the sample server world, where polygon handles resolve. The physics
// and common sides work beside the base fixture's server and object manager.
class SampleWorldInterfaces : public SampleServerWorldFixture {
protected:
    void SetUp() override {
        SampleServerWorldFixture::SetUp();
        // The order fixes the indexes the cases use: 0 is the main world model with the floor, 1
        // the door and 2 the lift.
        for (const char* name : {"PhysicsBsp", "Door", "Lift"}) models_.push_back(BindWorldModel(name));
    }

    std::vector<CWorldModelObject*> models_;
    TestModelServer modelInterface_;
    TestCommonSide common_{objects_, modelInterface_, true};
    TestPhysicsSide physics_;
};

// The node stored with the walker is the source of both the polygon handle and the plane, so the
// result has to agree with what the polygon queries say about that handle.
TEST_F(SampleWorldInterfaces, StandingOnTheFloorGivesItsPolygonAndWorldPlane) {
    ObjectCreateInfo info;
    info.objectType = OBJTYPE_OBJECT;
    CQVObject* walker = nullptr;
    ASSERT_EQ(om_CreateObject(objects_, &owner_, info, &walker), QV_OK);
    // The floor's top polygon under (0, 0, 0): find it by its plane.
    const CWorldModelObject& floor = *models_[0];
    const WorldBspNode* top = nullptr;
    // Stops at the first match. A node may have no polygon and a polygon no normal, so both are
    // tested before the normal is read.
    for (std::uint32_t n = 0; n < floor.bsp->nodeCount && !top; ++n) {
        const WorldBspNode& node = floor.bsp->nodes[n];
        // Accepts a polygon that faces almost straight up and whose plane passes within 0.01 of
        // the origin, which is the floor level.
        if (node.poly && node.poly->normal && node.poly->normal->y > 0.99f && std::fabs(node.poly->distance) < 0.01f) {
            top = &node;
        }
    }
    // Must stop the test here, since the node is dereferenced below.
    ASSERT_NE(top, nullptr);
    walker->SetStandingOn(models_[0], top);
    CollisionInfo standing;
    ASSERT_EQ(physics_.GetStandingOn(walker, &standing), QV_OK);
    EXPECT_EQ(standing.object, models_[0]);
    EXPECT_EQ(standing.poly, floor.bsp->GetPolyHandle(*top));
    // The main world model's plane is expected in world space: normal up, distance 0.
    EXPECT_NEAR(standing.plane.normal.y, 1.0f, 1e-5f);
    EXPECT_NEAR(standing.plane.dist, 0.0f, 1e-3f);
    // The same polygon through the polygon queries.
    QVPlane plane;
    ASSERT_EQ(common_.GetPolyPlane(standing.poly, &plane), QV_OK);
    EXPECT_NEAR(plane.normal.y, 1.0f, 1e-5f);
    std::uint32_t flags = 9;
    EXPECT_EQ(common_.GetPolyTextureFlags(standing.poly, &flags), QV_OK);
    walker->ClearStandingOn();
    // Only the main world model counts as linked to the world tree; the door is a world model as
    // well but a movable one.
    EXPECT_EQ(physics_.IsWorldTreeLinkedModel(models_[0]), QV_YES);
    EXPECT_EQ(physics_.IsWorldTreeLinkedModel(models_[1]), QV_NO);
}

// The planes in a model's nodes are in the model's own space, so the stored distance no longer
// fits once the door has moved. GetStandingOn must carry the plane through the current object
// transform.
TEST_F(SampleWorldInterfaces, StandingOnTheMovedDoorGivesItsPlaneInWorldSpace) {
    CWorldModelObject& door = *models_[1];
    const WorldBspNode* side = nullptr;
    for (std::uint32_t n = 0; n < door.bsp->nodeCount && !side; ++n) {
        const WorldBspNode& node = door.bsp->nodes[n];
        // Any upward-facing polygon will do, because the expected value is computed from the same
        // node.
        if (node.poly && node.poly->normal && node.poly->normal->y > 0.99f) side = &node;
    }
    ASSERT_NE(side, nullptr);
    const QVPlane local{*side->poly->normal, side->poly->distance};
    // Moves the door before the rider is put on it, so objectToWorld already holds the new
    // position when the plane is asked for.
    door.SetPos(door.pos + QVVector(0, 40, 0));
    ObjectCreateInfo info;
    CQVObject* rider = nullptr;
    ASSERT_EQ(om_CreateObject(objects_, &owner_, info, &rider), QV_OK);
    rider->SetStandingOn(&door, side);
    CollisionInfo standing;
    ASSERT_EQ(physics_.GetStandingOn(rider, &standing), QV_OK);
    EXPECT_EQ(standing.poly, door.bsp->GetPolyHandle(*side));
    // The expected distance comes from the node's local plane and the door's matrix after the
    // move, not from a fixed number.
    EXPECT_NEAR(standing.plane.dist, MatrixTransformPlane(door.objectToWorld, local).dist, 1e-3f);
    rider->ClearStandingOn();
}

// A handle past a model's polygons, or kept from a world that went, names
// no polygon.
TEST_F(SampleWorldInterfaces, PolygonHandlesPastTheEndOrOfAWorldThatWentAreRefused) {
    const WorldBsp& floor = *models_[0]->bsp;
    // The highest valid index, one below polyCount. The handle is a plain pair of indexes and can
    // outlive the model it names.
    const PolyHandle last{floor.polyCount - 1, floor.index};
    QVPlane plane;
    ASSERT_EQ(common_.GetPolyPlane(last, &plane), QV_OK);
    // The rows are one past the last polygon, a model index with no model behind it, and the
    // largest index, which must not wrap into the valid range.
    const PolyHandle rows[] = {{floor.polyCount, floor.index}, {0, 3}, {0xFFFFFFFF, 0}};
    for (const PolyHandle& handle : rows) {
        SCOPED_TRACE(std::to_string(handle.polyIndex) + " of " + std::to_string(handle.bspIndex));
        EXPECT_EQ(common_.GetPolyPlane(handle, &plane), QV_ERROR);
    }
    // The objects go first, since world model objects point into the world data that Unload
    // releases.
    objects_.Term();
    server_.Unload();
    std::uint32_t flags = 9;
    std::uint8_t occlusion = 9;
    // The very handle that resolved above is refused now: it is looked up afresh in what is loaded
    // at the time of the call.
    EXPECT_EQ(common_.GetPolyPlane(last, &plane), QV_ERROR);
    EXPECT_EQ(common_.GetPolyTextureFlags(last, &flags), QV_ERROR);
    EXPECT_EQ(common_.GetPolyOcclusionIndex(last, &occlusion), QV_ERROR);
    // Both presets of 9 were replaced by zero, the same neutral outputs as without a world.
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(occlusion, 0u);
}

// 64 means the point lies in a main world model's solid, 65 open space.
TEST_F(SampleWorldInterfaces, ThePointTestAnswersInsideForSolidAndOutsideForOpenSpace) {
    // The point test reads the tree set on the common side, so it has to be assigned before the
    // first query.
    common_.tree = server_.GetWorldTree();
    EXPECT_EQ(common_.TestPointInWorldModels({0, 100, 0}), QV_OUTSIDE);    // in the room
    EXPECT_EQ(common_.TestPointInWorldModels({520, 100, 0}), QV_INSIDE);   // in the outer wall
    EXPECT_EQ(common_.TestPointInWorldModels({0, -8, 0}), QV_INSIDE);      // in the floor
}

}  // namespace
