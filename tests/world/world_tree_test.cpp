/*
 * Tests CWorldTree through its public calls: loading a section from bytes, placing boxes into
 * nodes, querying by box, point and segment, and copying a layout. TreeSection turns a node count
 * and split bits into section bytes, and LoadTree feeds them to a tree through a stream in memory.
 * The WorldTreeObjects tests start from a loaded tree split twice over x and z, insert objects
 * held by a Boxes store, and compare the node an object hangs on, the subtree counts and what a
 * query reports.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <set>
#include <string>

#include "objects/base/qv_object.h"
#include "tests/world/support/physics_test_support.h"
#include "tools/world/bsp_writer.h"
#include "world/tree/world_tree.h"

namespace {

// The count and the bits are passed on as given and not matched to each other, so a test can
// describe a section that contradicts itself. The default box is centred on the origin, which puts
// the root's centre lines at x = 0 and z = 0.
std::vector<std::uint8_t> TreeSection(std::uint32_t nodeCount, const std::vector<bool>& bits,
                                      const QVVector& lo = {-100, -10, -100}, const QVVector& hi = {100, 10, 100}) {
    CWorldRecordWriter writer;
    writer.WorldTreeSection(lo, hi, nodeCount, bits);
    return writer.Take();
}

bool LoadTree(CWorldTree& tree, const std::vector<std::uint8_t>& bytes, bool knownLength = true) {
    VectorInStream stream(bytes, knownLength);
    return tree.Load(stream);
}

// Splits child 0 at every level: `levels` splits deep.
std::vector<bool> ChainBits(std::uint32_t levels) {
    // The order is the split bit, then everything below child 0, then the leaf bits of children 1
    // to 3. One level gives 1,0,0,0,0 and two give 1,1,0,0,0,0,0,0,0, so the length is 1 + 4 *
    // levels.
    if (levels == 0) return {false};
    std::vector<bool> bits{true};
    const std::vector<bool> below = ChainBits(levels - 1);
    bits.insert(bits.end(), below.begin(), below.end());
    bits.insert(bits.end(), {false, false, false});
    return bits;
}

// Objects with a box and nothing else.
struct Boxes {
    // A deque keeps the addresses of its elements when it grows at the end. The tree and the tests
    // hold pointers to these objects, which a vector would break on reallocation.
    std::deque<CQVObject> objects;
    CQVObject& Add(const QVVector& lo, const QVVector& hi) {
        CQVObject& o = objects.emplace_back(OBJTYPE_OBJECT);
        o.boxMin = lo;
        o.boxMax = hi;
        return o;
    }
};

std::set<const CQVObject*> FoundInBox(const CWorldTree& tree, const QVVector& lo, const QVVector& hi) {
    std::set<const CQVObject*> found;
    // The lambda captures nothing, so it can serve as a plain callback, and the set travels
    // through the user pointer.
    tree.FindObjectsInBox(lo, hi, [](CQVObject& o, void* user) { static_cast<std::set<const CQVObject*>*>(user)->insert(&o); },
                          &found);
    return found;
}

const WorldTreeNode* Holder(const CQVObject& object) { return object.worldTreeLink.node; }

TEST(WorldTree, SectionsLoadOrAreRefused) {
    // Each split adds four nodes, so a matching count is 1 + 4 * splits: the case that splits
    // beyond the array has two splits and needs 9 nodes but declares 8. The chain cases pin the
    // depth limit, since 33 levels are refused although count and bits agree.
    const struct {
        const char* name;
        std::uint32_t nodeCount;
        std::vector<bool> bits;
        bool loads;
    } cases[] = {
        {"root only", 1, {false}, true},
        {"root split without nodes", 1, {true}, false},
        {"node count 0", 0, {false}, false},
        {"four leaves", 5, {true, false, false, false, false}, true},
        {"split beyond the array", 8, {true, true, false, false, false}, false},
        {"32 levels", UniformTreeNodeCount(0) + 4 * 32, ChainBits(32), true},
        {"33 levels", UniformTreeNodeCount(0) + 4 * 33, ChainBits(33), false},
        {"nodes the bits leave unused", 9, {true, false, false, false, false}, false},
        {"a count that is not 1 + 4 per split", 6, {true, false, false, false, false}, false},
        {"millions of nodes for four leaves", 4194305, {true, false, false, false, false}, false},
        {"count no stream can describe", 0xFFFFFFFF, {true, false, false, false, false}, false},
    };
    for (const auto& c : cases) {
        // The huge counts must be refused even when the stream gives no length to compare them
        // with.
        for (const bool knownLength : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (knownLength ? "" : ", no stream length"));
            CWorldTree tree;
            EXPECT_EQ(LoadTree(tree, TreeSection(c.nodeCount, c.bits), knownLength), c.loads);
            // A refused load must leave a lone root and no half-built children.
            if (!c.loads) {
                EXPECT_EQ(tree.GetNodeCount(), 1u);
                EXPECT_EQ(tree.GetRoot().children, nullptr);
            }
        }
    }
}

TEST(WorldTree, ABoxThatIsNotFiniteIsRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int field = 0; field < 6; ++field) {
        for (const float bad : {nan, inf}) {
            QVVector lo{-100, -10, -100};
            QVVector hi{100, 10, 100};
            // Pointers to the six bounds let the loops spoil one at a time. The other five stay
            // valid, so a refusal can only come from the spoiled one.
            float* const fields[6] = {&lo.x, &lo.y, &lo.z, &hi.x, &hi.y, &hi.z};
            *fields[field] = bad;
            CWorldTree tree;
            EXPECT_FALSE(LoadTree(tree, TreeSection(5, {true, false, false, false, false}, lo, hi))) << field;
            EXPECT_EQ(tree.GetNodeCount(), 1u) << field;
        }
    }
}

TEST(WorldTree, FourLeavesTakeTheirQuarters) {
    CWorldTree tree;
    // The box is off centre in z, so mixing up the axes would show: the centre is (-100 + 100) / 2
    // = 0 in x and (-50 + 150) / 2 = 50 in z.
    ASSERT_TRUE(LoadTree(tree, TreeSection(5, {true, false, false, false, false}, {-100, -5, -50}, {100, 7, 150})));
    EXPECT_EQ(tree.GetMinY(), -5.0f);
    EXPECT_EQ(tree.GetMaxY(), 7.0f);
    const WorldTreeNode& root = tree.GetRoot();
    EXPECT_EQ(root.centreX, 0.0f);
    EXPECT_EQ(root.centreZ, 50.0f);
    ASSERT_NE(root.children, nullptr);
    // Columns are min x, max x, min z, max z. The child index is 2 for the high x half plus 1 for
    // the high z half, so child 1 is low x and high z.
    const float expected[4][4] = {{-100, 0, -50, 50}, {-100, 0, 50, 150}, {0, 100, -50, 50}, {0, 100, 50, 150}};
    for (int i = 0; i < 4; ++i) {
        const WorldTreeNode& child = root.children[i];
        EXPECT_EQ(child.minX, expected[i][0]) << i;
        EXPECT_EQ(child.maxX, expected[i][1]) << i;
        EXPECT_EQ(child.minZ, expected[i][2]) << i;
        EXPECT_EQ(child.maxZ, expected[i][3]) << i;
        EXPECT_EQ(child.parent, &root);
        EXPECT_EQ(child.children, nullptr);
    }
}

TEST(WorldTree, BitsAreReadLeastSignificantFirstInPreOrder) {
    // Root split, child 0 split, child 0's children leaves, children 1-3 of the
    // root leaves: the bits spill into a second byte.
    const std::vector<bool> bits{true, true, false, false, false, false, false, false, false};
    CWorldTree tree;
    // The load itself checks the bit order: read from the other end of the first byte, the root's
    // bit would be 0, and a lone root does not fit a count of 9.
    ASSERT_TRUE(LoadTree(tree, TreeSection(9, bits)));
    const WorldTreeNode& root = tree.GetRoot();
    ASSERT_NE(root.children[0].children, nullptr);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(root.children[i].children, nullptr);
    // Child 0 runs from -100 to 0 on both axes with its centre at -50, so its child 3, the high
    // half of both, runs from -50 to 0.
    EXPECT_EQ(root.children[0].children[3].minX, -50.0f);
    EXPECT_EQ(root.children[0].children[3].maxZ, 0.0f);
}

TEST(WorldTree, CutSectionIsRefusedAtEveryByte) {
    const std::vector<bool> bits = UniformTreeBits(2);
    const std::vector<std::uint8_t> whole = TreeSection(UniformTreeNodeCount(2), bits);
    {
        // The whole section has to load first, or the refusals below would say nothing about the
        // cut.
        CWorldTree tree;
        ASSERT_TRUE(LoadTree(tree, whole));
    }
    // Here cut is the number of bytes kept, from an empty stream up to one byte short, so it falls
    // inside numbers as well as between them.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        CWorldTree tree;
        EXPECT_FALSE(LoadTree(tree, std::vector<std::uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(cut))))
            << cut;
        EXPECT_EQ(tree.GetNodeCount(), 1u) << cut;
    }
}

// Gives each test a fresh tree whose root is 200 wide, its children 100 and the leaves 50. Since
// boxes is declared after tree, it is destroyed first, while the tree its objects may be linked to
// still exists.
class WorldTreeObjects : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadTree(tree, TreeSection(UniformTreeNodeCount(2), UniformTreeBits(2)))); }
    CWorldTree tree;
    Boxes boxes;
};

TEST_F(WorldTreeObjects, CentreLinesDecidePlacementAndQueries) {
    const WorldTreeNode& root = tree.GetRoot();
    // Maximum x on the centre line: the low side.
    CQVObject& onLine = boxes.Add({-10, 0, 60}, {0, 1, 70});
    // At the root, x ends on 0 and counts as low while z is high, which gives child 1. That
    // child's centre is (-50, 50) and the box lies high on both axes, which gives child 3.
    tree.InsertObject(onLine);
    EXPECT_EQ(Holder(onLine), &root.children[1].children[3]);
    EXPECT_TRUE(FoundInBox(tree, {-1, 0, 0}, {100, 1, 100}).count(&onLine));
    // This query starts at x = 0 and only touches the box's face, which does not count as overlap.
    // The one before reaches over the line to -1 and finds it.
    EXPECT_FALSE(FoundInBox(tree, {0, 0, 0}, {100, 1, 100}).count(&onLine));
    // A tiny box across a centre line stays where the descent stopped.
    CQVObject& straddles = boxes.Add({-0.01f, 0, 10}, {0.01f, 1, 11});
    tree.InsertObject(straddles);
    EXPECT_EQ(Holder(straddles), &root);
    // Child 3 runs from 0 to 100, so its centre lines are at 50. The z range of 49.9 to 50.1
    // crosses one, and the box stays there instead of reaching a leaf.
    CQVObject& straddlesBelow = boxes.Add({60, 0, 49.9f}, {70, 1, 50.1f});
    tree.InsertObject(straddlesBelow);
    EXPECT_EQ(Holder(straddlesBelow), &root.children[3]);
    // y plays no part.
    CQVObject& tall = boxes.Add({10, -1000, 10}, {20, 1000, 20});
    tree.InsertObject(tall);
    EXPECT_EQ(Holder(tall), &root.children[3].children[0]);
}

TEST_F(WorldTreeObjects, PointOnAFaceIsNotFound) {
    CQVObject& o = boxes.Add({10, 0, 10}, {20, 5, 20});
    tree.InsertObject(o);
    // A point must lie strictly between the bounds on each axis: (15, 5, 15) is inside in x and z
    // but sits on the top face at y = 5.
    const struct {
        QVVector point;
        bool found;
    } cases[] = {{{15, 2, 15}, true}, {{10, 2, 15}, false}, {{15, 5, 15}, false}, {{20, 2, 20}, false}, {{9, 2, 15}, false}};
    for (const auto& c : cases) {
        std::set<const CQVObject*> found;
        tree.FindObjectsAtPoint(c.point,
                                [](CQVObject& obj, void* user) { static_cast<std::set<const CQVObject*>*>(user)->insert(&obj); },
                                &found);
        EXPECT_EQ(found.count(&o) == 1, c.found) << c.point.x << "," << c.point.y << "," << c.point.z;
    }
}

TEST_F(WorldTreeObjects, CountsFollowLinksAndTheCallbackMayUnlink) {
    // The first two spots share a leaf below child 0, the third goes below child 3, the origin
    // straddles both centre lines and stays in the root, and the last goes below child 2.
    const QVVector spots[] = {{-80, 0, -80}, {-80, 0, -70}, {80, 0, 80}, {0, 0, 0}, {30, 0, -60}};
    std::vector<CQVObject*> placed;
    for (const QVVector& p : spots) {
        CQVObject& o = boxes.Add(p - QVVector(1, 1, 1), p + QVVector(1, 1, 1));
        tree.InsertObject(o);
        placed.push_back(&o);
    }
    const WorldTreeNode& root = tree.GetRoot();
    // The count of a node includes everything below it: one object hangs on the root itself and
    // four hang deeper.
    EXPECT_EQ(root.objectCount, 5u);
    EXPECT_EQ(root.children[0].objectCount, 2u);
    EXPECT_EQ(root.children[0].children[0].objectCount, 2u);
    EXPECT_EQ(root.children[1].objectCount, 0u);
    // Moving an object relinks it: the counts follow.
    placed[0]->boxMin = {70, 0, 70};
    placed[0]->boxMax = {72, 1, 72};
    // The object is still linked below child 0 while its box already says child 3. The old counts
    // must therefore be taken back through the link, not by looking up the box.
    tree.InsertObject(*placed[0]);
    EXPECT_EQ(root.children[0].objectCount, 1u);
    EXPECT_EQ(root.children[3].objectCount, 2u);
    EXPECT_EQ(root.objectCount, 5u);

    int seen = 0;
    // The callback unlinks the very object the walk is on, so the walk must not depend on that
    // object's link after the call. Seeing 5 shows that none was skipped.
    tree.FindObjectsInBox({-200, -200, -200}, {200, 200, 200},
                          [](CQVObject& o, void* user) {
                              ++*static_cast<int*>(user);
                              o.RemoveFromWorldTree();
                          },
                          &seen);
    EXPECT_EQ(seen, 5);
    EXPECT_EQ(root.objectCount, 0u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(root.children[i].objectCount, 0u) << i;
    for (CQVObject* o : placed) EXPECT_FALSE(o->worldTreeLink.IsLinked());
}

// Returning 0 lets the walk go on. A vector is used because the order in which objects are reached
// is compared too.
std::uint8_t RecordVisit(CQVObject& o, void* user) {
    static_cast<std::vector<const CQVObject*>*>(user)->push_back(&o);
    return 0;
}

TEST_F(WorldTreeObjects, SegmentsReachTheSquaresTheyCross) {
    // This object straddles the centre and hangs on the root. The other three lie below children
    // 0, 2 and 3.
    CQVObject& inRoot = boxes.Add({-1, 0, -1}, {1, 1, 1});
    CQVObject& lowLow = boxes.Add({-80, 0, -80}, {-70, 1, -70});
    CQVObject& highLow = boxes.Add({70, 0, -80}, {80, 1, -70});
    CQVObject& highHigh = boxes.Add({70, 0, 70}, {80, 1, 80});
    for (CQVObject* o : {&inRoot, &lowLow, &highLow, &highHigh}) tree.InsertObject(*o);
    const struct {
        const char* name;
        QVVector from, to;
        // The root's objects come first, then the children's in the order the segment enters them.
        // What counts is the square, not the object's own box: inRoot is listed even for a segment
        // along z = -75.
        std::vector<const CQVObject*> reached;
    } cases[] = {
        // Starts and ends outside the world square, crossing it along z = -75.
        {"across from outside", {-150, 0, -75}, {150, 0, -75}, {&inRoot, &lowLow, &highLow}},
        {"backwards", {150, 0, -75}, {-150, 0, -75}, {&inRoot, &highLow, &lowLow}},
        {"outside entirely", {-150, 0, 150}, {150, 0, 150}, {&inRoot}},
        // Both ends outside every square, entering through z = -100.
        {"through a z edge", {75, 0, -150}, {75, 0, -90}, {&inRoot, &highLow}},
        {"diagonal", {-90, 0, -90}, {90, 0, 90}, {&inRoot, &lowLow, &highHigh}},
    };
    for (const auto& c : cases) {
        std::vector<const CQVObject*> reached;
        EXPECT_EQ(tree.WalkSegment(c.from, c.to, RecordVisit, &reached), 0) << c.name;
        EXPECT_EQ(reached, c.reached) << c.name;
    }
    // A hit in a child answers 1.
    const auto hitAll = [](CQVObject&, void*) -> std::uint8_t { return 1; };
    EXPECT_EQ(tree.WalkSegment({-150, 0, -75}, {150, 0, -75}, hitAll, nullptr), 1);
}

TEST_F(WorldTreeObjects, CopyLayoutPlacesBoxesAsTheOriginal) {
    CWorldTree uneven;
    // Children 0 and 2 of the root are leaves, children 1 and 3 are split again: three splits, 13
    // nodes. An uneven shape would expose a copy that only took over the depth.
    const std::vector<bool> bits{true, false, true, false, false, false, false, false, true, false, false, false, false};
    ASSERT_TRUE(LoadTree(uneven, TreeSection(TreeNodeCountOfBits(bits), bits, {-64, 0, -32}, {64, 8, 96})));
    CWorldTree copy;
    ASSERT_TRUE(copy.CopyLayout(uneven));
    EXPECT_EQ(copy.GetNodeCount(), uneven.GetNodeCount());
    EXPECT_EQ(copy.GetMaxY(), 8.0f);
    Boxes inOriginal, inCopy;
    // Each row is min x, max x, min z, max z. The root's centre is (0, 32), so the second row goes
    // to child 3, whose centre x is 32, and stays there because 10 to 60 crosses it.
    const float corners[][4] = {{-60, -30, -50, -20}, {10, 60, 40, 50}, {-10, 10, 0, 5}, {33, 34, 90, 95},
                                {-40, -35, 70, 75}, {1, 2, -31, -30}, {40, 50, -30, 30}};
    for (const auto& c : corners) {
        CQVObject& a = inOriginal.Add({c[0], 0, c[2]}, {c[1], 1, c[3]});
        CQVObject& b = inCopy.Add({c[0], 0, c[2]}, {c[1], 1, c[3]});
        uneven.InsertObject(a);
        copy.InsertObject(b);
        // The trees have separate nodes, so the pointers differ even for the same place. The
        // square and whether it is a leaf identify it instead.
        const WorldTreeNode* na = Holder(a);
        const WorldTreeNode* nb = Holder(b);
        EXPECT_EQ(na->minX, nb->minX);
        EXPECT_EQ(na->maxX, nb->maxX);
        EXPECT_EQ(na->minZ, nb->minZ);
        EXPECT_EQ(na->maxZ, nb->maxZ);
        EXPECT_EQ(na->children == nullptr, nb->children == nullptr);
    }
    // Objects must not stay linked to nodes that Term takes away, so the links are checked after
    // it.
    copy.Term();
    EXPECT_EQ(copy.GetNodeCount(), 1u);
    for (const CQVObject& b : inCopy.objects) EXPECT_FALSE(b.worldTreeLink.IsLinked());
}

}  // namespace

namespace {

TEST_F(WorldTreeObjects, ReloadingUnlinksTheObjectsOfTheOldLayout) {
    CQVObject& o = boxes.Add({10, 0, 10}, {20, 1, 20});
    tree.InsertObject(o);
    ASSERT_TRUE(o.worldTreeLink.IsLinked());
    // The new layout has one split, so the leaf that held the object is gone and its link has to
    // go with it.
    ASSERT_TRUE(LoadTree(tree, TreeSection(5, {true, false, false, false, false})));
    EXPECT_FALSE(o.worldTreeLink.IsLinked());
    EXPECT_EQ(tree.GetRoot().objectCount, 0u);
    tree.InsertObject(o);
    // The descent now ends at child 3. Under the earlier layout it went on to that child's own
    // child 0.
    EXPECT_EQ(Holder(o), &tree.GetRoot().children[3]);
    // A refused section leaves the tree reset, its objects unlinked.
    EXPECT_FALSE(LoadTree(tree, TreeSection(0, {false})));
    EXPECT_FALSE(o.worldTreeLink.IsLinked());
}

}  // namespace
