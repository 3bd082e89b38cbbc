/*
 * Checks what a world model object takes over from a loaded BSP and the shared shapes once it is
 * bound: rigid body, matrices, dims and its link in the world tree. SetUp loads a world tree and
 * four shape entries; the tests then load BSPs, create objects under a counting owner and bind the
 * two. The index stored in the BSP, not the number passed to the bind, picks the shape entry.
 * Objects point into the BSPs, the owner and the physics world, so they have to be taken down
 * first. The last test creates its objects through the object manager instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "objects/base/object_mgr.h"
#include "tests/support/quiet_object_owner.h"
#include "tests/world/support/bsp_test_support.h"
#include "tools/physics/shape_record_writer.h"
#include "tools/world/box_bsp.h"
#include "world/bsp/world_model_object.h"
#include "world/bsp/world_point_test.h"
#include "world/bsp/world_shared_shapes.h"
#include "world/tree/world_tree.h"

namespace {

// A side with a real world tree and physics world.
class WorldOwner final : public QuietObjectOwner {
public:
    void OnBoundsChanged(CQVObject&) override { ++boundsChanges; }
    IObjectWorldTree* GetWorldTree() override { return &tree; }
    CPhysicsWorld* GetPhysicsWorld() override { return world; }
    void UpdateAttachments(CQVObject&) override { ++attachmentUpdates; }

    CWorldTree tree;
    CPhysicsWorld* world = nullptr;
    int boundsChanges = 0;
    int attachmentUpdates = 0;
};

// These values are positions in the shape array that SetUp writes, so the two must change
// together.
enum ShapeEntry : std::uint16_t { kEntryMainBox = 0, kEntryMesh = 1, kEntryDoorBox = 2, kEntryMissing = 3 };

class WorldModelObjectTest : public PhysicsWorldFixture {
protected:
    void SetUp() override {
        PhysicsWorldFixture::SetUp();
        owner.world = world_.get();
        CWorldRecordWriter tree;
        tree.WorldTreeSection({-1000, -100, -1000}, {1000, 100, 1000}, UniformTreeNodeCount(2), UniformTreeBits(2));
        VectorInStream treeStream(tree.Take());
        ASSERT_TRUE(owner.tree.Load(treeStream));

        CShapeRecordWriter shapes;
        // The head announces four entries, and each is a transform followed by a shape. Adding a
        // shape means raising this count as well.
        shapes.ArrayHead(4);
        shapes.Transform({});
        shapes.Box({100, 10, 100});
        shapes.Transform({});
        shapes.Mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2}, 0.0f, {}, 0.0f);
        // This box sits 5 above the object's origin. The server door test relies on that offset
        // when it expects the body at y = 5 for an object at y = 0.
        shapes.Transform(QVRigidTransform({0, 5, 0}, {}));
        shapes.Box({10, 50, 2});
        shapes.Transform({});
        shapes.Sphere(10, -1.0f);  // refused for its mass: the entry stays empty
        VectorInStream shapeStream(shapes.Bytes());
        ASSERT_TRUE(world_GetSharedShapes().Load(shapeStream));
    }
    // Objects go first: destroying one releases its body and can clear the world body, so the
    // physics world must still exist. The base tear-down therefore comes last.
    void TearDown() override {
        objects.clear();
        owner.tree.Term();
        world_GetSharedShapes().Release();
        PhysicsWorldFixture::TearDown();
    }

    // A BSP record loaded into its own block; flags as given.
    WorldBsp& Bsp(std::uint16_t index, const QVVector& lo, const QVVector& hi, std::uint32_t flags) {
        // The block enters the deque before loading because the normals live in the block itself
        // and need an address that stays put. A deque does not move its elements when it grows at
        // the end, so earlier BSP references stay good too.
        LoadedBsp& loaded = bsps.emplace_back();
        EXPECT_TRUE(loaded.Load(WriteBsp(MakeBoxBsp(lo, hi, loaded.normals, flags))));
        // Names the shape entry a later bind will look up. The bind's own index argument is
        // separate and ends up in worldModelIndex.
        loaded.bsp.index = index;
        return loaded.bsp;
    }

    // Gives back an object that is initialised but not yet bound to a BSP.
    CWorldModelObject& Object(const QVVector& at, const QVRotation& rot = {}, std::uint32_t flags = kFlagSolid) {
        CWorldModelObject& o = objects.emplace_back();
        ObjectCreateInfo info;
        info.flags = flags;
        info.pos = at;
        info.rotation = rot;
        o.Init(&owner, info);
        return o;
    }

    // Members are destroyed in reverse order of declaration, so objects go before the BSP blocks
    // and the owner they point to.
    WorldOwner owner;
    std::deque<LoadedBsp> bsps;
    std::deque<CWorldModelObject> objects;
};

TEST_F(WorldModelObjectTest, MainWorldModelIsFixedAndHoldsTheWorldBody) {
    WorldBsp& main = Bsp(kEntryMainBox, {-100, -10, -100}, {100, 10, 100}, kBspFlagMainWorldModel);
    CWorldModelObject& object = Object({0, 0, 0});
    EXPECT_TRUE(object.BindToWorldModel(0, &main, ObjectCreateInfo{}));
    // Comparing with the whole mask passes only when both bits, 0x100 and 0x20, are set. The layer
    // test below expects neither.
    EXPECT_EQ(object.internalFlags & 0x120, 0x120);
    EXPECT_FALSE(object.IsPhysicsDriven());
    ASSERT_NE(object.rigidBody, nullptr);
    EXPECT_EQ(object.rigidBody->GetLayer(), kLayerMainWorldModel);
    EXPECT_TRUE(object.rigidBody->IsKeyframedOrFixed());
    EXPECT_EQ(world_->GetWorldBody(), object.rigidBody);
    EXPECT_EQ(object.worldTreeLink.node, &owner.tree.GetRoot());
    // Dims are half sizes: -100 to 100 gives 100, and -10 to 10 gives 10.
    EXPECT_EQ(object.dims, QVVector(100, 10, 100));

    // A second main world model takes the world body over; releasing the
    // first leaves it alone.
    WorldBsp& second = Bsp(kEntryMainBox, {-50, -10, -50}, {50, 10, 50}, kBspFlagMainWorldModel);
    CWorldModelObject& other = Object({0, 0, 0});
    EXPECT_TRUE(other.BindToWorldModel(1, &second, ObjectCreateInfo{}));
    EXPECT_EQ(world_->GetWorldBody(), other.rigidBody);
    // Destroys the first object only. The reference to the second stays valid, because pop_front
    // on a deque invalidates nothing but the element it removes.
    objects.pop_front();
    EXPECT_EQ(world_->GetWorldBody(), other.rigidBody);
    // Now the object holding the world body goes, and the physics world must not keep a pointer to
    // the released body.
    objects.pop_front();
    EXPECT_EQ(world_->GetWorldBody(), nullptr);
}

// With kObjectLayerFromBsp the kind of shape decides, so the mesh entry and the box entry give
// different layers. The request for 7 is expected back unchanged although its shape is a box.
TEST_F(WorldModelObjectTest, LayerComesFromTheShapeUnlessTheCreateInfoAsks) {
    const struct {
        const char* name;
        std::uint16_t entry;
        std::uint32_t requested;
        std::uint32_t layer;
    } cases[] = {
        {"mesh", kEntryMesh, kObjectLayerFromBsp, kLayerMeshWorldModel},
        {"box", kEntryDoorBox, kObjectLayerFromBsp, kLayerOtherWorldModel},
        {"asked for", kEntryDoorBox, 7, 7},
    };
    for (const auto& c : cases) {
        WorldBsp& bsp = Bsp(c.entry, {-10, 0, -2}, {10, 100, 2}, kBspFlagOwnSpace);
        CWorldModelObject& object = Object({300, 0, 300});
        ObjectCreateInfo info;
        info.collisionLayer = c.requested;
        ASSERT_TRUE(object.BindToWorldModel(c.entry, &bsp, info)) << c.name;
        EXPECT_EQ(object.rigidBody->GetLayer(), c.layer) << c.name;
        EXPECT_EQ(object.internalFlags & 0x120, 0) << c.name;
        EXPECT_TRUE(object.GetBspFlagBit1());
        EXPECT_NE(world_->GetWorldBody(), object.rigidBody);
    }
}

TEST_F(WorldModelObjectTest, MissingShapeLeavesItBoundWithoutABody) {
    // Two ways to have no shape: entry 3 lies in the array but was refused, and 40 lies past its
    // four entries.
    for (const std::uint16_t entry : {std::uint16_t{kEntryMissing}, std::uint16_t{40}}) {
        WorldBsp& bsp = Bsp(entry, {-10, 0, -2}, {10, 100, 2}, 0);
        CWorldModelObject& object = Object({300, 0, 300});
        // The false result speaks for the body alone. The BSP, the index and the tree link are all
        // kept, so a caller must not read it as "not bound".
        EXPECT_FALSE(object.BindToWorldModel(5, &bsp, ObjectCreateInfo{})) << entry;
        EXPECT_EQ(object.bsp, &bsp);
        EXPECT_EQ(object.worldModelIndex, 5);
        EXPECT_EQ(object.rigidBody, nullptr);
        EXPECT_EQ(object.shapeTransform, nullptr);
        EXPECT_TRUE(object.worldTreeLink.IsLinked());
    }
}

TEST_F(WorldModelObjectTest, MatricesAndDimsFollowTheBspCentre) {
    // A door stored around (5, 50, 0) in its own space, placed at (100, 0, 0)
    // and turned a quarter about y.
    WorldBsp& door = Bsp(kEntryDoorBox, {0, 0, -2}, {10, 100, 2}, kBspFlagOwnSpace);
    CWorldModelObject& object = Object({100, 0, 0}, quat_FromEuler(0.0f, kQVPi * 0.5f, 0.0f));
    ASSERT_TRUE(object.BindToWorldModel(0, &door, ObjectCreateInfo{}));
    // The stored half sizes are (5, 50, 2). A quarter turn about y swaps x and z, which gives (2,
    // 50, 5).
    EXPECT_NEAR(object.dims.x, 2.0f, 1e-4f);
    EXPECT_NEAR(object.dims.y, 50.0f, 1e-4f);
    EXPECT_NEAR(object.dims.z, 5.0f, 1e-4f);
    const QVVector centreInWorld = object.objectToWorld.Apply(door.GetCentre());
    // The object's position is where the BSP's centre lands, not its stored origin: (5, 50, 0)
    // maps to (100, 0, 0).
    EXPECT_NEAR((centreInWorld - object.pos).Mag(), 0.0f, 1e-4f);
    const QVVector p{103, 20, 1};
    const QVVector back = object.objectToWorld.Apply(object.worldToObject.Apply(p));
    EXPECT_NEAR((back - p).Mag(), 0.0f, 1e-3f);
    // A new rotation has to work the dims out again from the stored box, so turning back restores
    // 5 and 2.
    object.SetRotation({});
    EXPECT_NEAR(object.dims.x, 5.0f, 1e-4f);
    EXPECT_NEAR(object.dims.z, 2.0f, 1e-4f);
}

// The limit lies somewhere between 0.05 and 0.2; the cases test both sides of it, not its exact
// value.
TEST_F(WorldModelObjectTest, UpdateFromPhysicsIgnoresSmallMoves) {
    WorldBsp& door = Bsp(kEntryDoorBox, {-10, 0, -2}, {10, 100, 2}, 0);
    CWorldModelObject& object = Object({300, 0, 300});
    object.serverData = &object;  // a server object
    object.flags2 = kFlags2ServerPhysics;
    ASSERT_TRUE(object.BindToWorldModel(0, &door, ObjectCreateInfo{}));
    // Without this check the first case could pass merely because the object does not follow
    // physics at all.
    ASSERT_TRUE(object.IsPhysicsDriven());
    const struct {
        float offset;
        bool moves;
    } cases[] = {{0.05f, false}, {0.2f, true}};
    for (const auto& c : cases) {
        const QVVector before = object.pos;
        const QVRigidTransform shifted{before + QVVector(c.offset, 0, 0), object.rotation};
        // The body sits at the shape's offset from the object, so the shifted object transform is
        // combined with the shape's. Putting the body at the bare object position would look like
        // a move by the whole offset.
        const QVRigidTransform bodyAt = shifted * object.shapeTransform->transform;
        object.rigidBody->SetTransform(bodyAt.pos, bodyAt.rot);
        const int updates = owner.attachmentUpdates;
        object.UpdateFromPhysics();
        EXPECT_EQ(object.pos != before, c.moves) << c.offset;
        EXPECT_EQ(owner.attachmentUpdates - updates, c.moves ? 1 : 0) << c.offset;
        if (c.moves) {
            EXPECT_NEAR(object.pos.x, before.x + c.offset, 1e-3f);
        }
    }
}

TEST_F(WorldModelObjectTest, PointTestMeansOpenSpaceInEveryMainWorldModel) {
    // Walls as a solid slab stored in its own space, centred on (0, 0, 0),
    // placed at (500, 0, 500) and turned a quarter about y: the slab's long
    // side (x in its space) runs along z in the world.
    WorldBsp& wall = Bsp(kEntryMainBox, {-100, -50, -5}, {100, 50, 5}, kBspFlagMainWorldModel | kBspFlagOwnSpace);
    // The half sizes (100, 50, 5) become (5, 50, 100) in the world, so the slab fills x 495 to
    // 505, y -50 to 50 and z 400 to 600. The point (500, 0, 590) is inside, while (510, 0, 500) is
    // 5 clear of the face.
    CWorldModelObject& object = Object({500, 0, 500}, quat_FromEuler(0.0f, kQVPi * 0.5f, 0.0f));
    ASSERT_TRUE(object.BindToWorldModel(0, &wall, ObjectCreateInfo{}));
    // A plain object over the wall is visited and ignored.
    CWorldModelObject& plain = Object({500, 0, 500});
    // This object has no BSP, and binding is what links the others, so it is sized and inserted by
    // hand. It spans x 480 to 520 and so covers the point (510, 0, 500), which must still count as
    // open.
    plain.SetDimsNoNotify({20, 20, 20});
    owner.tree.InsertObject(plain);
    const struct {
        QVVector point;
        bool open;
    } cases[] = {
        {{500, 0, 590}, false},  // inside the turned slab
        {{502, 10, 420}, false},
        {{590, 0, 500}, true},   // inside the unturned box, outside the turned one
        {{510, 0, 500}, true},
        {{500, 60, 500}, true},  // above it
        {{-900, 0, -900}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TestPointInWorldModels(owner.tree, c.point), c.open)
            << c.point.x << "," << c.point.y << "," << c.point.z;
    }
}

TEST_F(WorldModelObjectTest, ServerDoorsReplicateAndFollowTheirFlags) {
    // The sink has to exist before the bind, when the body gets its replication index, and must
    // live until the objects are cleared below.
    RecordingSink sink;
    WorldBsp& door = Bsp(kEntryDoorBox, {-10, 0, -2}, {10, 100, 2}, kBspFlagOwnSpace);
    CWorldModelObject& object = Object({300, 0, 300});
    object.serverData = &object;
    ASSERT_TRUE(object.BindToWorldModel(0, &door, ObjectCreateInfo{}));
    CPhysicsRigidBody* const body = object.rigidBody;
    EXPECT_EQ(body->GetReplicationIndex(), sink.nextIndex);
    EXPECT_EQ(body->GetFlags() & kBodyFlagTransformReplicated, 0);
    EXPECT_TRUE(body->IsKeyframedOrFixed());
    // Collisions follow the solid flag; physics driving turns keyframing off.
    object.SetFlags(kFlagSolid | 0x10);
    EXPECT_EQ(body->GetFlags() & kBodyFlagCollisions, kBodyFlagCollisions);
    object.SetFlags(0x10);
    EXPECT_EQ(body->GetFlags() & kBodyFlagCollisions, 0);
    object.SetFlags2(kFlags2ServerPhysics);
    EXPECT_FALSE(body->IsKeyframedOrFixed());
    object.SetFlags2(0);
    EXPECT_TRUE(body->IsKeyframedOrFixed());
    // Moving the object and syncing puts the body at the shape's offset.
    object.SetPos({310, 0, 300});
    object.MovePhysicsToObject(0);
    QVVector at;
    QVRotation rot;
    body->GetTransform(at, rot);
    EXPECT_NEAR((at - QVVector(310, 5, 300)).Mag(), 0.0f, 1e-3f);
    // Taking the count first shows that the release itself adds calls, so the last one cannot be
    // left over from earlier.
    const std::size_t before = sink.calls.size();
    objects.clear();
    ASSERT_GT(sink.calls.size(), before);
    EXPECT_EQ(sink.calls.back().kind, SinkCall::kUnregister);
}

TEST_F(WorldModelObjectTest, ContainerKeepsItsCode) {
    // Fills the table that om_CreateObject uses to turn an object type into a class. The table
    // outlives this test, so the last two lines set both entries back to null.
    world_RegisterObjectClasses();
    ObjectMgr mgr;
    ObjectCreateInfo info;
    info.objectType = OBJTYPE_CONTAINER;
    info.containerCode = 12;
    CQVObject* object = nullptr;
    ASSERT_EQ(om_CreateObject(mgr, &owner, info, &object), QV_OK);
    // The manager hands back the base type. The cast is right only while the class registered for
    // OBJTYPE_CONTAINER is CContainerObject.
    auto* container = static_cast<CContainerObject*>(object);
    EXPECT_EQ(container->containerCode, 12);
    WorldBsp& bsp = Bsp(kEntryDoorBox, {-10, 0, -2}, {10, 100, 2}, 0);
    EXPECT_TRUE(container->BindToWorldModel(0, &bsp, info));
    EXPECT_EQ(om_DestroyObject(mgr, object), QV_OK);
    info.objectType = OBJTYPE_WORLDMODEL;
    ASSERT_EQ(om_CreateObject(mgr, &owner, info, &object), QV_OK);
    EXPECT_EQ(static_cast<CWorldModelObject*>(object)->worldModelIndex, kNoWorldModelIndex);
    EXPECT_EQ(om_DestroyObject(mgr, object), QV_OK);
    om_RegisterObjectClass(OBJTYPE_WORLDMODEL, 0, nullptr);
    om_RegisterObjectClass(OBJTYPE_CONTAINER, 0, nullptr);
}

}  // namespace
