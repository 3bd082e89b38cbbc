// The portal walk over a row of four sectors (A to D along +z), with a block
// and a model in each, and the walk's plane and portal tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "objects/kinds/custom_render_object.h"
#include "render/scene/portal_walk.h"
#include "render/scene/scene_renderer.h"
#include "render/scene/view_params.h"
#include "render/scene_support/scene_fixture.h"
#include "render/scene_support/scene_world.h"
#include "world/sectors/sector_links.h"

namespace {

using scene_test::CameraDesc;
using scene_test::SceneBlock;
using scene_test::SceneWorld;

// Three cuts split the room's z range of -400 to 400 into four sectors 200 long, so A covers -400
// to -200 and D covers 200 to 400.
constexpr float kCuts[] = {-200, 0, 200};
constexpr const char* kNames[] = {"A", "B", "C", "D"};
// The components run x, y, z, w with half angles: a half turn about y here, and a quarter turn the
// other way below.
const QVRotation kFacingBack{0, 1, 0, 0};                       // looking -z
const QVRotation kFacingMinusX{0, -0.70710678f, 0, 0.70710678f};  // looking -x

// Centre of sector k on z: 0 gives -300 and 3 gives 300. Blocks and models are placed there, well
// clear of the cuts 100 away.
float SectorMid(std::size_t k) { return -300.0f + 200.0f * static_cast<float>(k); }

class PortalRowView : public scene_test::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the world would be built on a half-made fixture.
        if (HasFatalFailure()) return;
        const QVBox room{{-100, 0, -400}, {100, 200, 400}};
        std::vector<SectorCut> cuts;
        for (const float at : kCuts) cuts.push_back(SectorCut{at, room});
        ClientWorldDesc desc = scene_test::TwoRoomWorld(room, 0, Write("wall", material_test::WallMaterial()));
        desc.sectors = SectorRow(room, 2, cuts, {kNames, kNames + 4});
        // The nodes must exist before the loop fills them. Sector k is tied to node k, which is
        // why the arrays below can share one index.
        desc.render.bsps[0].nodes.resize(4);
        for (std::size_t k = 0; k < 4; ++k) {
            desc.sectors.sectors[k].renderNodeIndex = static_cast<std::uint32_t>(k);
            const float z = SectorMid(k);
            // A shadow block first, then the ordinary one.
            desc.render.bsps[0].nodes[k].blocks = {SceneBlock({-10, 90, z - 10}, {10, 110, z + 10}, 0, 1),
                                                   SceneBlock({-20, 80, z - 20}, {20, 120, z + 20}, 0)};
        }
        ASSERT_TRUE(world_.Load(desc));
        for (std::size_t k = 0; k < 4; ++k) {
            // The pointers lead into the loaded world's own records, so tests can flip a sector's
            // switches directly. They hold until TearDown unloads the world.
            sectors_[k] = SceneWorld::Sector(kNames[k]);
            ASSERT_TRUE(sectors_[k]);
            nodes_[k] = SceneWorld::Node(*sectors_[k]);
            ASSERT_TRUE(nodes_[k]);
            models_[k] = &world_.AddModel({0, 100, SectorMid(k)}, 10);
        }
        ClearCalls();
    }
    void TearDown() override {
        // The world goes first, while the fixture it was loaded under is still up, in the reverse
        // order of SetUp.
        world_.Unload();
        SceneFixture::TearDown();
    }

    // Collects into sets_ for a camera at `eye`.
    void Collect(const QVVector& eye, const QVRotation& rotation = QVRotation(), std::uint8_t ortho = 0) {
        CameraDesc camera;
        camera.At(eye).Turned(rotation);
        camera.desc.orthographic = ortho;
        if (ortho) camera.desc.fov[0] = camera.desc.fov[1] = 150;
        view_.FromSceneDesc(camera.desc);
        CollectVisibleSets(view_, sets_);
        // Checking here means each test that collects also checks that the walk or box search left
        // no marks behind.
        ExpectNoMarks();
    }

    // Which of A-D the view listed, in the walk's order.
    std::string Sectors() const {
        // The names are joined unsorted, so a comparison with "DCBA" also tests the order in which
        // sectors were added.
        std::string names;
        for (const WorldSector* sector : sets_.sectors) names += sector->name;
        return names;
    }
    // Which sectors' models and ordinary blocks were listed, sorted.
    std::string Models() const {
        std::string names;
        // Going by k makes the result alphabetical whatever the list's order. A model listed twice
        // still gives one letter, so duplicates need a test of their own.
        for (std::size_t k = 0; k < 4; ++k) {
            if (std::count(sets_.objects.begin(), sets_.objects.end(), models_[k])) names += kNames[k];
        }
        return names;
    }
    // Index 0 is the shadow block and 1 the ordinary one, as SetUp placed them. Blocks are matched
    // by address within the loaded node.
    std::string Blocks(std::uint32_t index) const {
        std::string names;
        for (std::size_t k = 0; k < 4; ++k) {
            if (std::count(sets_.blocks.begin(), sets_.blocks.end(), &nodes_[k]->blocks[index])) names += kNames[k];
        }
        return names;
    }

    // These marks sit on the world's own records, which outlive a walk, so they have to be back at
    // zero once it ends.
    void ExpectNoMarks() const {
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(sectors_[k]->inList, 0) << k;
            EXPECT_EQ(sectors_[k]->onPath, 0) << k;
            for (std::uint32_t b = 0; b < nodes_[k]->blockCount; ++b) EXPECT_EQ(nodes_[k]->blocks[b].flags, 0) << k;
            EXPECT_EQ(models_[k]->renderExtras.renderMarks, 0u) << k;
        }
    }

    SceneWorld world_;
    // All three arrays are indexed like kNames: entry 0 belongs to A and entry 3 to D.
    WorldSector* sectors_[4] = {};
    RenderSectorNode* nodes_[4] = {};
    CModelInstance* models_[4] = {};
    ViewParams view_;
    VisibleSets sets_;
};

TEST_F(PortalRowView, TheWalkSeesThroughPortalsAheadAndNothingBehind) {
    struct Case {
        const char* what;
        QVVector eye;
        QVRotation rotation;
        const char* sectors;  // in the order the walk adds them: the far ones first
        const char* models;
    };
    // The start sector is listed even when nothing in it is in view. Turned back at z = -390, the
    // eye has A's model at -300 behind it, so A is listed without a model. From z = 190 in C, D
    // begins behind the eye at 200 and is left out, while C's model at 100 lies ahead.
    const Case cases[] = {
        {"down the row", {0, 100, -390}, QVRotation(), "DCBA", "ABCD"},
        {"turned back", {0, 100, -390}, kFacingBack, "A", ""},
        {"from C, back", {0, 100, 190}, kFacingBack, "ABC", "ABC"},
        // The portal to B lies beside the view: clipped to nothing.
        {"facing the side wall", {0, 100, -390}, kFacingMinusX, "A", ""},
        // On the A-B portal's plane, in B: A is walked with B's own planes,
        // though the portal is edge-on to the eye.
        {"on the portal plane", {0, 100, -200}, kFacingBack, "AB", "A"},
    };
    for (const Case& c : cases) {
        Collect(c.eye, c.rotation);
        EXPECT_EQ(Sectors(), c.sectors) << c.what;
        EXPECT_EQ(Models(), c.models) << c.what;
        // Mode 0 lists every block of a sector, shadow blocks too.
        EXPECT_EQ(Blocks(1), c.models) << c.what;
        // In each sector the blocks and the model share a centre, so one expected string serves
        // for all three.
        EXPECT_EQ(Blocks(0), c.models) << c.what;
    }
}

TEST_F(PortalRowView, ASwitchedOffSectorEndsTheWalkAtItselfExceptWhereItStarts) {
    // B is still listed when switched off, but the walk does not go on through it, so C and D are
    // missing.
    sectors_[1]->switchedOn = 0;
    Collect({0, 100, -390});
    EXPECT_EQ(Sectors(), "BA");
    EXPECT_EQ(Models(), "AB");
    // Each part puts its switch back before the next one, so that one changed sector at a time
    // explains the result.
    sectors_[1]->switchedOn = 1;

    sectors_[0]->switchedOn = 0;
    // The eye is inside A, and being switched off does not stop a walk from its start sector: the
    // whole row is seen as before.
    Collect({0, 100, -390});
    sectors_[0]->switchedOn = 1;
    EXPECT_EQ(Sectors(), "DCBA");
    EXPECT_EQ(Models(), "ABCD");

    // A disabled sector is never entered.
    sectors_[2]->enabled = 0;
    Collect({0, 100, -390});
    sectors_[2]->enabled = 1;
    // The result matches the first part for another reason: here B is passed and C is left out
    // altogether, whereas a switched-off sector was still listed.
    EXPECT_EQ(Sectors(), "BA");
}

TEST_F(PortalRowView, ASectorNamingNoRenderNodeAddsNoBlocks) {
    // The world has nodes 0 to 3, so 4 is the first index past the end and the other is the
    // largest possible. Both must be caught before a node is looked up.
    for (const std::uint32_t index : {4u, 0xFFFFFFFFu}) {
        sectors_[1]->renderNodeIndex = index;
        Collect({0, 100, -390});
        EXPECT_EQ(Sectors(), "DCBA") << index;
        EXPECT_EQ(Blocks(1), "ACD") << index;
        // B's model stays although its blocks are gone, because objects are reached through the
        // sector and not through its render node.
        EXPECT_EQ(Models(), "ABCD") << index;
    }
    sectors_[1]->renderNodeIndex = 1;
}

TEST_F(PortalRowView, WithoutAWalkTheFrustumBoxIsSearched) {
    // The box search ignores switches, so a switched-off B shows which ran.
    sectors_[1]->switchedOn = 0;
    struct Case {
        const char* what;
        QVVector eye;
        std::uint8_t ortho;
        const char* models;
    };
    // The walk stops at the switched-off B and gives "AB". The room begins at z = -400, so an eye
    // at -450 has no sector to start from, and an orthographic view does not walk at all. Both
    // fall back to the box search, which finds all four.
    const Case cases[] = {
        {"the walk", {0, 100, -390}, 0, "AB"},
        {"outside every sector", {0, 100, -450}, 0, "ABCD"},
        {"orthographic", {0, 100, -390}, 1, "ABCD"},
    };
    for (const Case& c : cases) {
        Collect(c.eye, QVRotation(), c.ortho);
        EXPECT_EQ(Models(), c.models) << c.what;
        // Comparing with a std::string compares the text; two char pointers would only compare
        // addresses.
        EXPECT_EQ(sets_.sectors.size(), c.models == std::string("AB") ? 2u : 4u) << c.what;
    }
    // An eye in a disabled sector has no start for a walk either, so the box search runs. It
    // leaves out the disabled A but still lists B, which is switched off.
    sectors_[0]->enabled = 0;
    Collect({0, 100, -390});
    EXPECT_EQ(Models(), "BCD") << "disabled start sector";
}

TEST_F(PortalRowView, AnObjectInTwoSectorsIsListedOnceAndTheViewRunsOnTheWalk) {
    // Placed on the cut at z = 0 with size 50, the model reaches into both B and C, so the walk
    // comes across it twice. The assertion below makes sure of both links, or the count of one
    // would prove nothing.
    CModelInstance& wide = world_.AddModel({0, 100, 0}, 50);
    ASSERT_TRUE(IsObjectLinkedToSector(wide, *sectors_[1]) && IsObjectLinkedToSector(wide, *sectors_[2]));
    Collect({0, 100, -390});
    EXPECT_EQ(std::count(sets_.objects.begin(), sets_.objects.end(), &wide), 1);
    // ExpectNoMarks looks only at the four models made in SetUp, so this extra one is checked by
    // hand.
    EXPECT_EQ(wide.renderExtras.renderMarks, 0u);

    // Through the whole view: the passes see the walk's lists, and nothing stays marked.
    CameraDesc camera;
    camera.At({0, 100, -390}).Turned(kFacingBack);
    ASSERT_TRUE(RenderScene(&camera.desc));
    ASSERT_EQ(Views().size(), 1u);
    // Looking back from A shows A alone and no models, which sets this result apart from the one
    // collected before it.
    EXPECT_EQ(Views()[0].sectors, (std::vector<WorldSector*>{sectors_[0]}));
    EXPECT_TRUE(Views()[0].objects.empty());
    ExpectNoMarks();
}

TEST_F(PortalRowView, ModesPickBlocksAndCountTheSectorsTheCameraSaw) {
    CameraDesc camera;
    camera.At({0, 100, -390});
    view_.FromSceneDesc(camera.desc);
    // The walk is called directly here, because Collect gives no way to choose a mode or to read
    // the visited count.
    VisVolume volume;
    volume.InitView(view_.position, view_.forward, view_.frustum.farZ);
    // Set by hand on A and C, this stands for an earlier camera pass that saw those two and missed
    // B and D.
    sectors_[0]->visibleInView = 1;
    sectors_[2]->visibleInView = 1;
    struct Case {
        std::uint32_t mode;
        const char* shadowBlocks;
        const char* blocks;
        const char* models;
    };
    // The first mode takes everything. The second takes shadow blocks and models from all four
    // sectors, but ordinary blocks only from those the camera saw. The third takes blocks and
    // models only from the seen ones. The list of sectors is the same four in each mode.
    for (const Case c : {Case{kVisModeAllBlocks, "ABCD", "ABCD", "ABCD"},
                         Case{kVisModeShadowBlocks, "ABCD", "AC", "ABCD"},
                         Case{kVisModeSectorsOnly, "AC", "AC", "AC"}}) {
        sets_.Clear();
        // Starting from a value the walk cannot give shows that it writes the count itself.
        std::uint32_t visited = 99;
        ASSERT_TRUE(FindVisibleFromPoint(volume, 1, &view_.planes[kPlaneFar],
                                         VisLists{&sets_.sectors, &sets_.blocks, &sets_.objects}, true, c.mode,
                                         &visited));
        // The count covers the walked sectors that have visibleInView set, so it is 2 although
        // four sectors are listed.
        EXPECT_EQ(visited, 2u) << c.mode;
        EXPECT_EQ(sets_.sectors.size(), 4u) << c.mode;
        EXPECT_EQ(Blocks(0), c.shadowBlocks) << c.mode;
        EXPECT_EQ(Blocks(1), c.blocks) << c.mode;
        EXPECT_EQ(Models(), c.models) << c.mode;
    }
    sectors_[0]->visibleInView = sectors_[2]->visibleInView = 0;
    ExpectNoMarks();
}

TEST_F(PortalRowView, WalkNeverListsWhatTheViewOrTheBoxSearchExcludes) {
    std::mt19937 random(61);
    // The ranges stop 5 short of the room's walls and the models have size 5, so they stay inside
    // the room. The fixed seed makes a failing trial come up again with the same standard library.
    std::uniform_real_distribution<float> x(-95, 95), y(5, 195), z(-395, 395), angle(-3.14159f, 3.14159f);
    std::vector<CModelInstance*> scattered;
    for (int i = 0; i < 40; ++i) scattered.push_back(&world_.AddModel({x(random), y(random), z(random)}, 5));
    for (int trial = 0; trial < 200; ++trial) {
        // A quaternion takes half the turn. Half of plus or minus pi therefore gives a yaw all the
        // way round, and an eighth gives a pitch of up to 45 degrees either way.
        const float yaw = angle(random) / 2, pitch = angle(random) / 8;
        const QVRotation rotation = QVRotation::Multiply(QVRotation(0, std::sin(yaw), 0, std::cos(yaw)),
                                                         QVRotation(std::sin(pitch), 0, 0, std::cos(pitch)));
        Collect({x(random), y(random), z(random)}, rotation);
        const std::vector<CQVObject*> walked = sets_.objects;
        const float box[6] = {view_.cornerMin.x, view_.cornerMin.y, view_.cornerMin.z,
                              view_.cornerMax.x, view_.cornerMax.y, view_.cornerMax.z};
        // The far plane comes first, so that planes + 1 below is the array of the four side planes
        // alone.
        const ClipPlane planes[] = {view_.planes[kPlaneFar], view_.planes[kPlaneLeft], view_.planes[kPlaneRight],
                                    view_.planes[kPlaneTop], view_.planes[kPlaneBottom]};
        VisVolume volume;
        volume.InitView(view_.position, view_.forward, view_.frustum.farZ);
        std::vector<CQVObject*> boxed;
        ASSERT_TRUE(FindVisibleInBox(volume, box, 5, planes, VisLists{nullptr, nullptr, &boxed}, true,
                                     kVisModeAllBlocks, nullptr));
        // The check runs one way only. The box search knows nothing of portals and may list more
        // than the walk, but whatever the walk lists must be in it, and exactly once.
        for (CQVObject* object : walked) {
            EXPECT_TRUE(ObjectNotOutsidePlanes(*object, 4, planes + 1)) << trial;
            EXPECT_EQ(std::count(boxed.begin(), boxed.end(), object), 1) << trial;
            EXPECT_EQ(object->renderExtras.renderMarks, 0u) << trial;
        }
        // One broken trial is enough to go by; its number is in the messages, and carrying on
        // would only repeat the failure.
        if (HasFailure()) break;
    }
}

// Keeps the arguments of the latest call and counts the calls. The starting count also decides the
// answer, as HideOddUsers goes by whether it is odd or even.
struct VisibleTestCall {
    QVVector camera;
    QVVector sky;
    int calls = 0;
};

bool HideOddUsers(const QVVector* camera, const QVVector* sky, void* user) {
    auto* const call = static_cast<VisibleTestCall*>(user);
    call->camera = *camera;
    call->sky = *sky;
    // The count is raised before the test: starting from 0 the first call makes it 1 and hides the
    // object, and starting from 1 it makes 2 and shows it.
    return ++call->calls % 2 == 0;
}

TEST(VisibleCollection, ExplicitListsSkipNullsAndAskCustomRenderObjects) {
    CCustomRenderObject hidden, shown;
    CQVObject plain(OBJTYPE_OBJECT);
    VisibleTestCall hiddenCall, shownCall;
    shownCall.calls = 1;
    hidden.visibleTestCallback = &HideOddUsers;
    hidden.callbackUser = &hiddenCall;
    shown.visibleTestCallback = &HideOddUsers;
    shown.callbackUser = &shownCall;
    const std::vector<CQVObject*> list = {&hidden, nullptr, &shown, &plain};
    CameraDesc camera;
    camera.At({1, 2, 3}).Only(list);
    camera.desc.skyPos = {7, 8, 9};
    ViewParams view;
    view.FromSceneDesc(camera.desc);
    VisibleSets sets;
    CollectVisibleSets(view, sets);
    // The null entry is dropped, the hidden object is left out, and the rest keep the order of the
    // list. The plain object has no callback and goes straight in.
    EXPECT_EQ(sets.objects, (std::vector<CQVObject*>{&shown, &plain}));
    // Each callback is asked exactly once: 0 became 1 here, and 1 became 2 below.
    EXPECT_EQ(hiddenCall.calls, 1);
    EXPECT_EQ(shownCall.calls, 2);
    EXPECT_EQ(shownCall.camera, QVVector(1, 2, 3));
    EXPECT_EQ(shownCall.sky, QVVector(7, 8, 9));
    for (CQVObject* object : list) {
        if (object) {
            EXPECT_EQ(object->renderExtras.renderMarks, 0u);
        }
    }
}

// A row of box sectors built in memory, each joined to the next by a portal
// at z = k; no file, so it can be long.
class MemoryRow {
public:
    // The count must be at least 2, since the first and last sectors each take a portal. The three
    // vectors get their full size here, so the addresses taken below stay good.
    explicit MemoryRow(std::uint32_t count) : sectors_(count), portals_(count - 1), portalTable_(count - 1) {
        for (std::uint32_t k = 0; k + 1 < count; ++k) {
            const float z = static_cast<float>(k + 1);
            vertices_.push_back({{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}});
        }
        for (std::uint32_t k = 0; k < count; ++k) {
            WorldSector& sector = sectors_[k];
            sector.bounds = {{-1, -1, static_cast<float>(k)}, {1, 1, static_cast<float>(k + 1)}};
            // Sector k touches portals k - 1 and k, which are neighbours in the table, so each
            // sector can point into the one shared table. With three sectors, the first sees entry
            // 0, the second entries 0 and 1, and the last entry 1.
            sector.portals = &portalTable_[k == 0 ? 0 : k - 1];
            sector.portalCount = (k == 0 || k + 1 == count) ? 1 : 2;
        }
        for (std::uint32_t k = 0; k + 1 < count; ++k) {
            WorldPortal& portal = portals_[k];
            portal.sectors[0] = &sectors_[k];
            portal.sectors[1] = &sectors_[k + 1];
            // A point's distance is its dot product with the normal, less dist, which gives k + 1
            // - z here. The lower sector, sectors[0], is thus on the positive side.
            portal.plane = {{0, 0, -1}, -static_cast<float>(k + 1)};
            // Taken only in this later loop, once vertices_ has stopped growing.
            portal.vertices = vertices_[k].data();
            portal.vertexCount = 4;
            portal.centre = {0, 0, static_cast<float>(k + 1)};
            // The corners lie the square root of 2, about 1.414, from the centre, so 1.5 holds
            // them all.
            portal.radius = 1.5f;
            portalTable_[k] = &portal;
        }
        // The tree is a single leaf that knows only the first sector, so a walk over this row has
        // to start in it, at a z between 0 and 1.
        leafSectors_ = {&sectors_[0]};
        leaf_.sectors = leafSectors_.data();
        leaf_.sectorCount = 1;
        data_.sectors = sectors_.data();
        data_.sectorCount = count;
        data_.nodes = &leaf_;
        data_.nodeCount = 1;
    }
    // This body runs before the members are destroyed, so data_ is already empty when its own
    // destructor comes.
    ~MemoryRow() {
        // The records are not the data's to free.
        data_.sectors = nullptr;
        data_.sectorCount = 0;
        data_.nodes = nullptr;
        data_.nodeCount = 0;
    }
    VisWorld World() { return VisWorld{&data_, nullptr}; }
    WorldSector& Sector(std::uint32_t k) { return sectors_[k]; }

private:
    std::vector<WorldSector> sectors_;
    std::vector<WorldPortal> portals_;
    std::vector<WorldPortal*> portalTable_;
    std::vector<std::vector<QVVector>> vertices_;
    std::vector<WorldSector*> leafSectors_;
    SectorTreeNode leaf_;
    WorldSectorData data_;
};

TEST(PortalWalk, AHundredThousandSectorsInARowAreWalkedWithoutDeepRecursion) {
    constexpr std::uint32_t kCount = 100000;
    MemoryRow row(kCount);
    VisVolume volume;
    volume.kind = 0;  // accepts everything
    // The point is in the middle of the first sector, the only one the tree can find.
    volume.start = volume.eye = {0, 0, 0.5f};
    std::vector<WorldSector*> sectors;
    ASSERT_TRUE(FindVisibleFromPoint(row.World(), volume, 0, nullptr, VisLists{&sectors, nullptr, nullptr}, true,
                                     kVisModeSectorsOnly, nullptr));
    ASSERT_EQ(sectors.size(), kCount);
    // Deepest first, as the recursion would add them.
    EXPECT_EQ(sectors.front(), &row.Sector(kCount - 1));
    EXPECT_EQ(sectors.back(), &row.Sector(0));
    // One sector halfway along is taken as a sample. The sum is zero only if both marks are clear.
    EXPECT_EQ(row.Sector(kCount / 2).onPath + row.Sector(kCount / 2).inList, 0);
}

// Starts a walk of its own whenever the outer walk asks for its bounds.
class ReenteringObject final : public CQVObject {
public:
    explicit ReenteringObject(VisWorld world) : CQVObject(OBJTYPE_OBJECT), world_(world) {}
    bool GetVisBounds(ObjectVisBounds& out) const override {
        VisVolume volume;
        volume.start = volume.eye = {0, 0, 0.5f};
        std::vector<WorldSector*> sectors;
        // The outer walk is still running at this point, so this call and the box search after it
        // must both be refused.
        nested = FindVisibleFromPoint(world_, volume, 0, nullptr, VisLists{&sectors, nullptr, nullptr}, true,
                                      kVisModeSectorsOnly, nullptr);
        const float box[6] = {-1, -1, -1, 1, 1, 1};
        boxed = FindVisibleInBox(world_, volume, box, 0, nullptr, VisLists{&sectors, nullptr, nullptr}, true,
                                 kVisModeSectorsOnly, nullptr);
        // Both searches were given the same list, so a size of zero shows that neither wrote to
        // it.
        nestedSectors = sectors.size();
        out.values[3] = 1.0f;
        return false;
    }
    VisWorld world_;
    // The results start as the opposite of what the test expects, so it fails if GetVisBounds is
    // not called at all. They are mutable because that method is const.
    mutable bool nested = true;
    mutable bool boxed = true;
    mutable std::size_t nestedSectors = 99;
};

TEST(PortalWalk, AWalkStartedInsideAnotherIsRefusedAndTouchesNothing) {
    MemoryRow row(3);
    ReenteringObject object(row.World());
    SectorLink link;
    link.object = &object;
    link.sector = &row.Sector(1);
    // The object is linked to the middle sector by hand, so the outer walk meets it partway along
    // the row.
    row.Sector(1).links = &link;
    VisVolume volume;
    volume.start = volume.eye = {0, 0, 0.5f};
    std::vector<WorldSector*> sectors;
    std::vector<CQVObject*> objects;
    ASSERT_TRUE(FindVisibleFromPoint(row.World(), volume, 0, nullptr, VisLists{&sectors, nullptr, &objects}, true,
                                     kVisModeAllBlocks, nullptr));
    // The link is a local, so the row lets go of it once the outer walk has used it.
    row.Sector(1).links = nullptr;
    EXPECT_FALSE(object.nested);
    EXPECT_FALSE(object.boxed);
    EXPECT_EQ(object.nestedSectors, 0u);
    EXPECT_EQ(sectors.size(), 3u);
    EXPECT_EQ(objects, (std::vector<CQVObject*>{&object}));
    // And once the outer walk is over, walks run again.
    EXPECT_TRUE(FindVisibleFromPoint(row.World(), volume, 0, nullptr, VisLists{&sectors, nullptr, nullptr}, true,
                                     kVisModeSectorsOnly, nullptr));
}

ClipPlane Plane(const QVVector& normal, float dist) {
    ClipPlane plane;
    plane.normal = normal;
    plane.dist = dist;
    // The box test picks a corner by this mask, so it has to be worked out from the same normal.
    plane.signMask = SectorSignMask(normal);
    return plane;
}

TEST(PortalWalk, BoxOutsidePlanesUsesTheCornerEachSignMaskPicks) {
    // The box [0, 1]^3 against a plane just past each of its corners, for
    // all eight diagonal normals: only the corner furthest along it is in.
    const float box[6] = {0, 0, 0, 1, 1, 1};
    for (int sx : {-1, 1}) {
        for (int sy : {-1, 1}) {
            for (int sz : {-1, 1}) {
                const QVVector normal = QVVector{float(sx), float(sy), float(sz)} * (1.0f / std::sqrt(3.0f));
                // On each axis the furthest corner takes 1 where the normal is positive and 0
                // where it is negative. For signs +, -, + that is (1, 0, 1), at a distance of 2 /
                // sqrt(3), about 1.155.
                const QVVector furthest{sx > 0 ? 1.0f : 0.0f, sy > 0 ? 1.0f : 0.0f, sz > 0 ? 1.0f : 0.0f};
                const float at = normal.Dot(furthest);
                const ClipPlane touching = Plane(normal, at - 0.01f);
                const ClipPlane beyond = Plane(normal, at + 0.01f);
                EXPECT_FALSE(BoxOutsidePlanes(box, 1, &touching)) << sx << sy << sz;
                EXPECT_TRUE(BoxOutsidePlanes(box, 1, &beyond)) << sx << sy << sz;
            }
        }
    }
    EXPECT_FALSE(BoxOutsidePlanes(box, 0, nullptr));
}

// A square portal 2 wide in z = 10, facing -z.
const QVVector kSquare[] = {{-1, -1, 10}, {1, -1, 10}, {1, 1, 10}, {-1, 1, 10}};
WorldPortal SquarePortal() {
    WorldPortal portal;
    portal.plane = {{0, 0, -1}, -10};
    portal.vertices = kSquare;
    portal.vertexCount = 4;
    portal.centre = {0, 0, 10};
    // The radius reaches exactly to the corners. The view cases below depend on it, as the sphere
    // spans z from about 8.59 to 11.41.
    portal.radius = std::sqrt(2.0f);
    return portal;
}

TEST(PortalWalk, PortalTouchesVolumeForViewsAndSpheres) {
    const WorldPortal portal = SquarePortal();
    struct ViewCase {
        const char* what;
        QVVector eye;
        QVVector forward;
        float far;
        bool touches;
    };
    // A far distance of 5 ends before the sphere begins at 8.59. At 10.5 it ends inside the
    // sphere, so the vertices decide, and they are at depth 10. In the last case the eye is at x =
    // 5 looking along +x, and the vertices, at x of 1 or less, are all behind it.
    const ViewCase views[] = {
        {"ahead, in reach", {0, 0, 0}, {0, 0, 1}, 100, true},
        {"behind", {0, 0, 0}, {0, 0, -1}, 100, false},
        {"beyond the far distance", {0, 0, 0}, {0, 0, 1}, 5, false},
        {"far distance inside its sphere, a vertex nearer", {0, 0, 0}, {0, 0, 1}, 10.5f, true},
        {"eye within its sphere, looking along it", {0, 0, 10}, {1, 0, 0}, 100, true},
        {"eye within its sphere, past the last vertex", {5, 0, 10}, {1, 0, 0}, 100, false},
    };
    for (const ViewCase& c : views) {
        VisVolume volume;
        volume.InitView(c.eye, c.forward, c.far);
        EXPECT_EQ(PortalTouchesVolume(portal, volume), c.touches) << c.what;
    }
    struct SphereCase {
        const char* what;
        QVVector centre;
        float radius;
        bool touches;
    };
    // The plane is 5 from the first two centres, and a radius of exactly 5 does not count as
    // reaching it. From (2, 0, 9) the nearest edge, at x = 1, is about 1.41 away and within the
    // radius of 2; from (10, 0, 9) it is more than 9 away.
    const SphereCase spheres[] = {
        {"reaches the plane over the portal", {0, 0, 5}, 6, true},
        {"short of the plane", {0, 0, 5}, 5, false},
        {"reaches the plane beside the portal", {10, 0, 9}, 2, false},
        {"reaches the plane at the portal's edge", {2, 0, 9}, 2, true},
    };
    for (const SphereCase& c : spheres) {
        VisVolume volume;
        volume.InitSphere(c.centre, c.radius);
        EXPECT_EQ(PortalTouchesVolume(portal, volume), c.touches) << c.what;
    }
    VisVolume any;
    EXPECT_TRUE(PortalTouchesVolume(portal, any));
}

TEST(PortalWalk, ClipPortalKeepsWhatTheTightestPlanesAllow) {
    const WorldPortal portal = SquarePortal();
    struct Case {
        const char* what;
        std::vector<ClipPlane> planes;
        std::uint32_t kept;
    };
    // Cutting at x = 0 keeps two corners and adds two crossings, which makes 4. The diagonal plane
    // at -1 drops only the corner (-1, -1) and adds two crossings, which makes 5. At 1.5 even the
    // corner (1, 1), at about 1.414, falls short.
    const Case cases[] = {
        {"no planes", {}, 4},
        {"wholly in front", {Plane({1, 0, 0}, -5)}, 4},
        {"cut in half", {Plane({1, 0, 0}, 0)}, 4},
        {"a corner cut off", {Plane(QVVector{1, 1, 0} * (1.0f / std::sqrt(2.0f)), -1)}, 5},
        {"beside it, within its sphere", {Plane(QVVector{1, 1, 0} * (1.0f / std::sqrt(2.0f)), 1.5f)}, 0},
        {"wholly behind", {Plane({1, 0, 0}, 5)}, 0},
    };
    for (const Case& c : cases) {
        const QVVector* clipped = nullptr;
        EXPECT_EQ(ClipPortal(portal, static_cast<std::uint32_t>(c.planes.size()), c.planes.data(), &clipped), c.kept)
            << c.what;
        if (c.kept == 0) continue;
        for (std::uint32_t i = 0; i < c.kept; ++i) {
            for (const ClipPlane& plane : c.planes) EXPECT_GE(PlaneDistance(plane, clipped[i]), -1e-5f) << c.what;
        }
    }
}

TEST(PortalWalk, AClipThatWouldOverflowTheBuffersStopsNarrowing) {
    // A comb of 100 vertices: a plane through its teeth crosses every edge,
    // which would leave 150 vertices.
    std::vector<QVVector> comb;
    // The x values alternate between 0 and 2, so each edge, the closing one included, crosses x =
    // 1. Clipping would keep 50 vertices and add 100.
    for (int i = 0; i < 100; ++i) comb.push_back({i % 2 ? 2.0f : 0.0f, static_cast<float>(i), 10});
    WorldPortal portal;
    portal.vertices = comb.data();
    portal.vertexCount = 100;
    portal.centre = {1, 50, 10};
    portal.radius = 60;
    const ClipPlane teeth = Plane({1, 0, 0}, 1);
    const QVVector* clipped = nullptr;
    const std::uint32_t kept = ClipPortal(portal, 1, &teeth, &clipped);
    EXPECT_LE(kept, kClipPortalVertices);
    EXPECT_EQ(kept, 100u);
    // The result is the portal's own vertex array, so the clip was given up as a whole and not
    // left half done. A portal left too wide can only show too much, not hide something.
    EXPECT_EQ(clipped, comb.data());
}

TEST(PortalWalk, EdgePlanesFaceIntoThePortalFromEitherSideAndSkipShortEdges) {
    // The square in z = 10 with one extra vertex 0.05 from the first.
    const QVVector square[] = {{-1, -1, 10}, {-0.95f, -1, 10}, {1, -1, 10}, {1, 1, 10}, {-1, 1, 10}};
    for (const float side : {-1.0f, 1.0f}) {
        ClipPlaneStack& stack = GetClipPlaneStack();
        // The stack is shared, so it is emptied first, both to read the planes from index 0 and to
        // start clean on each side.
        stack.PopTo(0);
        const QVVector eye{0, 0, 10 - 10 * side};
        // The portal plane faces -z: the eye at z = 0 is on its positive side.
        const std::uint32_t pushed = AddPortalEdgePlanes(eye, 5, stack, square, side > 0);
        // Five vertices make five edges, and the one 0.05 long is skipped. The last argument tells
        // which side the eye is on, since the winding looks reversed from the other side.
        ASSERT_EQ(pushed, 4u) << side;
        const QVVector through{0, 0, 10 + 10 * side};
        // Halfway from the eye to this point, at the portal's depth, x is 2.5, past the edge at 1.
        // One plane with it behind is enough to shut it out.
        const QVVector beside{5, 0, 10 + 10 * side};
        bool besideOut = false;
        for (std::uint32_t i = 0; i < pushed; ++i) {
            const ClipPlane& plane = *stack.At(i);
            EXPECT_NEAR(plane.normal.Mag(), 1.0f, 1e-6f);
            EXPECT_NEAR(PlaneDistance(plane, eye), 0.0f, 1e-4f);
            EXPECT_GT(PlaneDistance(plane, through), 0.0f) << side;
            besideOut = besideOut || PlaneDistance(plane, beside) < 0.0f;
        }
        EXPECT_TRUE(besideOut) << side;
        stack.PopTo(0);
    }
}

TEST(PortalWalk, ThePlaneStackGrowsInStepsOf256AndKeepsItsPlanes) {
    ClipPlaneStack stack;
    stack.Push(Plane({1, 0, 0}, 7));
    EXPECT_EQ(stack.Capacity(), 256u);
    // Counting from 1 gives each plane its own index as dist, so plane 299 can be recognised after
    // the growth, as can the 7 pushed first.
    for (std::uint32_t i = 1; i < 300; ++i) stack.Push(Plane({0, 1, 0}, float(i)));
    EXPECT_EQ(stack.Capacity(), 512u);
    EXPECT_EQ(stack.At(0)->dist, 7.0f);
    EXPECT_EQ(stack.At(299)->dist, 299.0f);
}

TEST(PortalWalk, PlaneAndSphereTests) {
    const ClipPlane plane = Plane({1, 0, 0}, 0);
    EXPECT_TRUE(SphereOutsidePlanes({-2, 0, 0}, 1, 1, &plane));
    // A sphere that just touches the plane is not outside it. The sphere tests below count exact
    // contact as a hit too: radii 1 and 2 touch at a distance of 3.
    EXPECT_FALSE(SphereOutsidePlanes({-1, 0, 0}, 1, 1, &plane));
    EXPECT_TRUE(SpheresTouch({0, 0, 0}, 1, {3, 0, 0}, 2));
    EXPECT_FALSE(SpheresTouch({0, 0, 0}, 1, {3.01f, 0, 0}, 2));
    EXPECT_TRUE(SphereContainsPoint({0, 0, 0}, 1, {1, 0, 0}));
    EXPECT_FALSE(SphereContainsPoint({0, 0, 0}, 1, {1.01f, 0, 0}));
    // A light's sphere limits what it sees before any plane does.
    VisVolume light;
    light.InitSphere({0, 0, 0}, 5);
    // Both boxes are in front of the plane, so only the light's radius of 5 can tell them apart:
    // one begins at x = 4, the other at 6.
    const float nearBox[6] = {4, 0, 0, 6, 1, 1};
    const float farBox[6] = {6, 0, 0, 7, 1, 1};
    EXPECT_TRUE(IsBoxVisible(light, nearBox, 1, &plane));
    EXPECT_FALSE(IsBoxVisible(light, farBox, 1, &plane));
    EXPECT_FALSE(IsSphereVisible(light, {7, 0, 0}, 1, 0, nullptr));
    EXPECT_TRUE(IsSphereVisible(light, {6, 0, 0}, 1, 0, nullptr));
}

}  // namespace
