// A view of a small two-room world on the recording device: what the
// portal walk collects from the sectors.
#include <gtest/gtest.h>

#include <algorithm>

#include "render/scene_support/scene_fixture.h"
#include "render/scene_support/scene_world.h"

namespace {

using scene_test::CameraDesc;
using scene_test::SceneBlock;
using scene_test::SceneWorld;

// From the west end of the room, looking east down its length.
constexpr QVVector kWestEnd{-390, 50, 5};
// The sine and cosine of 45 degrees are both 0.70710678, and a quaternion holds half the angle, so
// this is a quarter turn about the y axis.
const QVRotation kFacingEast{0, 0.70710678f, 0, 0.70710678f};

// Each test gets a freshly loaded world, so a test may add objects or change a sector without
// affecting the next one.
class SceneWorldView : public scene_test::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so this one has to
        // stop by itself before it uses the device.
        if (HasFatalFailure()) return;
        ClientWorldDesc desc = scene_test::TwoRoomWorld({{-400, 0, -400}, {400, 200, 400}}, 0, Write("wall", material_test::WallMaterial()));
        // Both west blocks have the same bounds. Only the first passes the extra 1, and the first
        // test expects exactly one shadow block in this node.
        desc.render.bsps[0].nodes[0].blocks = {SceneBlock({-300, 0, 0}, {-200, 10, 10}, 0, 1),
                                               SceneBlock({-300, 0, 0}, {-200, 10, 10}, 0)};
        desc.render.bsps[0].nodes[1].blocks = {SceneBlock({200, 0, 0}, {300, 10, 10}, 1)};
        ASSERT_TRUE(world_.Load(desc));
        west_ = SceneWorld::Sector("West");
        east_ = SceneWorld::Sector("East");
        ASSERT_TRUE(west_ && east_);
        // Loading makes device calls of its own. Dropping them here leaves only what the test body
        // causes.
        ClearCalls();
    }
    void TearDown() override {
        // The world goes before the base fixture ends the renderer it was loaded with.
        world_.Unload();
        SceneFixture::TearDown();
    }

    SceneWorld world_;
    // Looked up after Load and owned by the loaded world, so neither pointer may be used after
    // Unload.
    WorldSector* west_ = nullptr;
    WorldSector* east_ = nullptr;
};

TEST_F(SceneWorldView, CollectsEveryEnabledSectorsBlocksAndObjectsOnce) {
    CModelInstance& model = world_.AddModel({-100, 50, 0}, 10);
    CLightObject& light = world_.AddLight({100, 50, 0}, 20);
    // Across the portal: linked to both sectors, listed once.
    CModelInstance& wide = world_.AddModel({0, 50, 0}, 50);
    CModelInstance& sky = world_.AddModel({-100, 50, 50}, 10);
    // The sky model stands in the west room like the first model, yet it is missing from the
    // expected list below: this flag alone keeps it out.
    sky.flags2 = kFlags2SkyObject;

    CameraDesc camera;
    camera.At(kWestEnd).Turned(kFacingEast);
    ASSERT_TRUE(RenderScene(&camera.desc));
    ASSERT_EQ(Views().size(), 1u);
    const scene_test::SeenView& seen = Views()[0];
    // The walk adds the sector behind the portal first.
    EXPECT_EQ(seen.sectors, (std::vector<WorldSector*>{east_, west_}));
    EXPECT_EQ(seen.sectorVisible, (std::vector<std::uint8_t>{1, 1}));
    // The main view lists every block, the shadow block too.
    RenderSectorNode* const westNode = SceneWorld::Node(*west_);
    RenderSectorNode* const eastNode = SceneWorld::Node(*east_);
    // Makes sure the west node really has a shadow block, or the list below would not show that
    // such blocks are included.
    ASSERT_EQ(westNode->shadowBlockCount, 1u);
    // Blocks follow the sector order, east before west. Comparing addresses also shows that no
    // block is listed twice.
    EXPECT_EQ(seen.blocks,
              (std::vector<WorldBlockEntry*>{&eastNode->blocks[0], &westNode->blocks[0], &westNode->blocks[1]}));
    EXPECT_EQ(seen.blockFlags, (std::vector<std::uint8_t>(3, kBlockSeenByView)));
    std::vector<CQVObject*> objects;
    for (const scene_test::SeenObject& object : seen.objects) {
        objects.push_back(object.object);
        EXPECT_EQ(object.marks, kMarkVisible);
    }
    // The order of objects is not part of the check, so both lists are sorted by address. An
    // object listed twice would still make the lists differ.
    std::sort(objects.begin(), objects.end());
    std::vector<CQVObject*> expected = {&model, &light, &wide};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(objects, expected);

    // Nothing of the view stays marked.
    EXPECT_EQ(west_->visibleInView + east_->visibleInView, 0);
    EXPECT_EQ(westNode->blocks[0].flags | westNode->blocks[1].flags | eastNode->blocks[0].flags, 0);
    for (CQVObject* object : expected) EXPECT_EQ(object->renderExtras.renderMarks, 0u);
}

TEST_F(SceneWorldView, DisabledSectorsAndExplicitListsLeaveTheWorldOut) {
    CModelInstance& model = world_.AddModel({-100, 50, 0}, 10);
    world_.AddLight({100, 50, 0}, 20);
    east_->enabled = 0;
    CameraDesc camera;
    camera.At(kWestEnd).Turned(kFacingEast);
    ASSERT_TRUE(RenderScene(&camera.desc));
    // Enabled again before the checks, so the empty lists of the second render below come from the
    // explicit object list and not from a disabled sector.
    east_->enabled = 1;
    ASSERT_EQ(Views().size(), 1u);
    EXPECT_EQ(Views()[0].sectors, (std::vector<WorldSector*>{west_}));
    ASSERT_EQ(Views()[0].objects.size(), 1u);
    EXPECT_EQ(Views()[0].objects[0].object, &model);

    const std::vector<CQVObject*> only = {&model};
    camera.Only(only);
    ASSERT_TRUE(RenderScene(&camera.desc));
    // Views pile up over renders, so the second render's view is at index 1.
    ASSERT_EQ(Views().size(), 2u);
    EXPECT_TRUE(Views()[1].sectors.empty());
    EXPECT_TRUE(Views()[1].blocks.empty());
    ASSERT_EQ(Views()[1].objects.size(), 1u);
}

}  // namespace
