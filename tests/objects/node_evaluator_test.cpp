#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/mem.h"
#include "objects/base/chunk_allocator.h"
#include "objects/models/node_evaluator.h"
#include "support/anim_fixtures.h"

namespace {

#include "golden/anim_golden.inc"

constexpr std::uint32_t kSwing = 0;
constexpr std::uint32_t kLift = 1;
constexpr std::int32_t kUpper = 0;
constexpr std::int32_t kWhole = 1;

void ExpectPose(const QVRigidTransform& actual, const GoldenNodePose& expected) {
    EXPECT_NEAR(actual.pos.x, expected.pos[0], 2e-4f);
    EXPECT_NEAR(actual.pos.y, expected.pos[1], 2e-4f);
    EXPECT_NEAR(actual.pos.z, expected.pos[2], 2e-4f);
    EXPECT_NEAR(actual.rot.x, expected.rot[0], 2e-5f);
    EXPECT_NEAR(actual.rot.y, expected.rot[1], 2e-5f);
    EXPECT_NEAR(actual.rot.z, expected.rot[2], 2e-5f);
    EXPECT_NEAR(actual.rot.w, expected.rot[3], 2e-5f);
}

const GoldenPoseCase& Golden(const char* name) {
    for (const GoldenPoseCase& c : kGoldenPoses) {
        if (std::string(c.name) == name) return c;
    }
    ADD_FAILURE() << "no golden case " << name;
    return kGoldenPoses[0];
}

// Binds an evaluator over a model read from a description, with trackers
// that tests add to the main one's ring.
class Evaluator {
    // First: the evaluator's arrays live in it until the evaluator is gone.
    std::vector<std::uint64_t> block_;

public:
    explicit Evaluator(const ModelDesc& desc) {
        EXPECT_EQ(ReadBytes(model, WriteModelFile(desc)), QV_OK);
        block_.resize(CNodeEvaluator::GetBlockSize(model));
        CChunkAllocator carver(block_.data(), block_.size());
        EXPECT_TRUE(evaluator.Bind(model, carver));
        main.Init(&model, kSwing);
        main.RingInit();
        extra.resize(8);
    }

    CAnimTracker& Add(std::uint32_t anim, std::int32_t weightSet, float blend = 1.0f) {
        CAnimTracker& tracker = extra[added_++];
        tracker.Init(&model, anim);
        tracker.weightSet = weightSet;
        tracker.blendWeight = blend;
        tracker.RingAppendTo(main);
        return tracker;
    }

    bool EvaluateAll() {
        evaluator.DirtyAll();
        for (std::uint32_t n = 0; n < model.nodeCount; ++n) evaluator.MarkNeeded(n);
        return evaluator.Evaluate(nullptr, main);
    }

    CModel model;
    CNodeEvaluator evaluator;
    CAnimTracker main;
    std::vector<CAnimTracker> extra;

private:
    std::uint32_t added_ = 0;
};

TEST(NodeEvaluator, OneTrackerGivesItsPose) {
    Evaluator e(ChainModel());
    e.main.SetCurTime(25);
    ASSERT_TRUE(e.EvaluateAll());
    for (std::uint32_t n = 0; n < 3; ++n) ExpectPose(e.evaluator.GetCached(n), Golden("SwingAlone").nodes[n]);
}

TEST(NodeEvaluator, MatchesTheGoldenBlends) {
    struct Case {
        const char* golden;
        std::int32_t weightSet;
        float blend;
        bool blendingIn;
    };
    const Case cases[] = {{"SwingWithLiftUpper", kUpper, 1.0f, false},
                          {"SwingWithLiftUpperHalfBlend", kUpper, 0.5f, false},
                          {"SwingThenLiftBlendingIn", kWhole, 1.0f, true},
                          {"SwingThenLiftBlendingInUpper", kUpper, 1.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        Evaluator e(ChainModel());
        e.main.SetCurTime(25);
        if (c.blendingIn) {
            CAnimTracker& second = e.Add(kSwing, c.weightSet, c.blend);
            second.SetCurTime(100);
            ASSERT_TRUE(second.SetCurAnim(kLift, true));
            second.Advance(50, nullptr, nullptr, nullptr);  // a quarter of the 200 ms blend
        } else {
            e.Add(kLift, c.weightSet, c.blend).SetCurTime(150);
        }
        ASSERT_TRUE(e.EvaluateAll());
        for (std::uint32_t n = 0; n < 3; ++n) ExpectPose(e.evaluator.GetCached(n), Golden(c.golden).nodes[n]);
    }
}

// A second tracker over node "arm" alone, with the weight given there.
ModelDesc ChainWithArmWeight(float weight) {
    ModelDesc desc = ChainModel();
    desc.weightSets.push_back({"arm", {0.0f, weight, 0.0f}});
    return desc;
}

TEST(NodeEvaluator, TheWeightDecidesHowMuchOfTheSecondTrackerANodeTakes) {
    struct Case {
        float weight;
        float expectedX;  // arm key 1 of lift is at x 2; swing keeps x 0
    };
    const Case cases[] = {{1.0f, 2.0f}, {0.5f, 1.0f}, {0.005f, 0.0f}, {0.01f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weight);
        Evaluator e(ChainWithArmWeight(c.weight));
        e.Add(kLift, 2).SetCurTime(200);
        ASSERT_TRUE(e.EvaluateAll());
        EXPECT_FLOAT_EQ(e.evaluator.GetCached(1).pos.x, c.expectedX);
    }
}

TEST(NodeEvaluator, AnAdditiveInputAddsItsMotionWhateverItsBlendWeight) {
    for (const float blend : {1.0f, 0.25f, 0.0f}) {
        SCOPED_TRACE(blend);
        Evaluator e(ChainWithArmWeight(2.0f));
        e.Add(kLift, 2, blend).SetCurTime(200);
        ASSERT_TRUE(e.EvaluateAll());
        // Lift moves the arm by (2, 2, 0) in its own frame at key 0, turned
        // back by key 0's rotation; swing holds the arm at (0, 10, 0).
        const QVRotation r0 = AnimKeyRotation(std::array<std::int16_t, 4>{0, 9175, 0, 31456}.data());
        const QVVector expected = QVVector(0, 10, 0) + r0.Conjugate().RotateVector({2, 2, 0});
        EXPECT_NEAR(e.evaluator.GetCached(1).pos.x, expected.x, 1e-4f);
        EXPECT_NEAR(e.evaluator.GetCached(1).pos.y, expected.y, 1e-4f);
        EXPECT_NEAR(e.evaluator.GetCached(1).pos.z, expected.z, 1e-4f);
    }
}

TEST(NodeEvaluator, RefusesTrackerSetsItCannotBlend) {
    struct Case {
        const char* what;
        std::uint32_t trackers;
        std::int32_t weightSet;
    };
    const Case cases[] = {{"a second tracker without a weight set", 2, -1},
                          {"a weight set past the model's", 2, 2},
                          {"nine trackers", 9, kUpper}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Evaluator e(ChainModel());
        for (std::uint32_t i = 1; i < c.trackers; ++i) e.Add(kLift, c.weightSet);
        e.evaluator.DirtyAll();
        e.evaluator.MarkNeeded(2);
        EXPECT_FALSE(e.evaluator.Evaluate(nullptr, e.main));
        // Nothing changed: still dirty, still needed, cache untouched.
        EXPECT_TRUE(e.evaluator.IsDirty(2));
        EXPECT_TRUE(e.evaluator.IsNeeded(2));
        EXPECT_TRUE(e.evaluator.IsNeeded(0));
        EXPECT_EQ(e.evaluator.GetCached(2).pos, QVVector(0, 0, 0));
    }
    // Eight are fine.
    Evaluator e(ChainModel());
    for (std::uint32_t i = 1; i < 8; ++i) e.Add(kLift, kUpper);
    EXPECT_TRUE(e.EvaluateAll());
}

TEST(NodeEvaluator, NothingNeededDoesNothing) {
    Evaluator e(ChainModel());
    e.evaluator.DirtyAll();
    EXPECT_TRUE(e.evaluator.Evaluate(nullptr, e.main));
    EXPECT_TRUE(e.evaluator.IsDirty(0));
}

// In reading order: root; a; b with d (and d's f) and e; c.
ModelDesc WideModel() {
    ModelDesc desc;
    desc.nodes = {{"root", -1, 0, At(0, 0, 0)}, {"a", 0, 0, At(1, 0, 0)}, {"b", 0, 0, At(0, 1, 0)},
                  {"d", 2, 0, At(1, 1, 0)},     {"f", 3, 0, At(2, 1, 0)}, {"e", 2, 0, At(0, 2, 0)},
                  {"c", 0, 0, At(0, 0, 1)}};
    AddStoredAnimation(desc, AnimWithKeys("still", {{0, ""}, {10, ""}}), StillPoses(desc, 2));
    return desc;
}

struct Visits {
    std::vector<std::uint32_t> nodes;
    static void Record(NodeControlParams& params, void* user) {
        static_cast<Visits*>(user)->nodes.push_back(params.nodeIndex);
    }
};

TEST(NodeEvaluator, AskingForOneNodeEvaluatesOnlyItsAncestors) {
    Evaluator e(WideModel());
    ASSERT_EQ(e.model.nodes[5]->parentIndex, 2);
    Visits visits;
    ASSERT_TRUE(e.evaluator.AddNodeControlFnAll(&Visits::Record, &visits));
    e.evaluator.MarkNeeded(5);
    ASSERT_TRUE(e.evaluator.Evaluate(nullptr, e.main));
    EXPECT_EQ(visits.nodes, (std::vector<std::uint32_t>{0, 2, 5}));
    for (const std::uint32_t untouched : {1u, 3u, 4u, 6u}) EXPECT_TRUE(e.evaluator.IsDirty(untouched));
    EXPECT_FALSE(e.evaluator.IsNeeded(5));
    EXPECT_EQ(e.evaluator.GetCached(5).pos, QVVector(0, 2, 0));
    // Clean nodes are not computed again.
    visits.nodes.clear();
    e.evaluator.MarkNeeded(4);
    ASSERT_TRUE(e.evaluator.Evaluate(nullptr, e.main));
    EXPECT_EQ(visits.nodes, (std::vector<std::uint32_t>{3, 4}));
    e.evaluator.RemoveNodeControlFnAll(&Visits::Record, nullptr);
    EXPECT_FALSE(e.evaluator.RemoveNodeControlFn(0, &Visits::Record, nullptr));
}

TEST(NodeEvaluator, AControlFunctionChangesItsNodeAndTheNodesBelow) {
    Evaluator e(ChainModel());
    auto lift = [](NodeControlParams& params, void*) { params.node->pos.z += 7.0f; };
    ASSERT_TRUE(e.evaluator.AddNodeControlFn(1, lift, nullptr));
    EXPECT_FALSE(e.evaluator.AddNodeControlFn(3, lift, nullptr));
    ASSERT_TRUE(e.EvaluateAll());
    EXPECT_FLOAT_EQ(e.evaluator.GetCached(1).pos.z, 7.0f);
    EXPECT_FLOAT_EQ(e.evaluator.GetCached(2).pos.z, 7.0f);
    EXPECT_TRUE(e.evaluator.RemoveNodeControlFn(1, lift, nullptr));
}

// Control functions that remove entries of their own node while the node's
// functions are being called.
struct Removals {
    CNodeEvaluator* evaluator = nullptr;
    std::vector<std::string> calls;

    static Removals& Of(void* user) { return *static_cast<Removals*>(user); }
    static void Victim(NodeControlParams&, void* user) { Of(user).calls.push_back("victim"); }
    static void Last(NodeControlParams&, void* user) { Of(user).calls.push_back("last"); }
    // Removes the function after it in the list.
    static void RemovesNext(NodeControlParams& params, void* user) {
        const bool removed = Of(user).evaluator->RemoveNodeControlFn(params.nodeIndex, &Victim, user);
        Of(user).calls.push_back(removed ? "removes next" : "finds no next");
    }
    // Removes every entry of itself, on every node.
    static void RemovesItself(NodeControlParams&, void* user) {
        Of(user).calls.push_back("removes itself");
        Of(user).evaluator->RemoveNodeControlFnAll(&RemovesItself, user);
    }
};

TEST(NodeEvaluator, AControlFunctionMayRemoveTheNextOrItself) {
    Evaluator e(ChainModel());
    Removals removals;
    removals.evaluator = &e.evaluator;
    // Newest first: each node calls RemovesItself, RemovesNext, Victim, Last.
    ASSERT_TRUE(e.evaluator.AddNodeControlFn(1, &Removals::Last, &removals));
    ASSERT_TRUE(e.evaluator.AddNodeControlFn(1, &Removals::Victim, &removals));
    ASSERT_TRUE(e.evaluator.AddNodeControlFn(1, &Removals::RemovesNext, &removals));
    ASSERT_TRUE(e.evaluator.AddNodeControlFnAll(&Removals::RemovesItself, &removals));
    ASSERT_TRUE(e.EvaluateAll());
    // Node 0 calls RemovesItself, which takes its entries off every node.
    EXPECT_EQ(removals.calls, (std::vector<std::string>{"removes itself", "removes next", "last"}));
    EXPECT_FALSE(e.evaluator.RemoveNodeControlFn(1, &Removals::Victim, &removals));
    EXPECT_FALSE(e.evaluator.RemoveNodeControlFn(2, &Removals::RemovesItself, &removals));

    removals.calls.clear();
    ASSERT_TRUE(e.EvaluateAll());
    EXPECT_EQ(removals.calls, (std::vector<std::string>{"finds no next", "last"}));
    EXPECT_TRUE(e.evaluator.RemoveNodeControlFn(1, &Removals::RemovesNext, nullptr));
    EXPECT_TRUE(e.evaluator.RemoveNodeControlFn(1, &Removals::Last, nullptr));
}

TEST(NodeEvaluator, NodesTheAnimationsModelLacksKeepTheirBindPose) {
    // The child names its second node otherwise: "hand" has no match.
    ModelDesc childDesc = ChainModel();
    childDesc.nodes[2].name = "claw";
    CModel child;
    ASSERT_EQ(ReadBytes(child, WriteModelFile(childDesc), "child.Model00p"), QV_OK);
    ModelDesc parentDesc = ChainModel();
    parentDesc.anims.clear();
    parentDesc.bindings.clear();
    parentDesc.keyData.clear();
    AddStoredAnimation(parentDesc, AnimWithKeys("rest", {{0, ""}}), StillPoses(parentDesc, 1));
    Evaluator e(parentDesc);
    ASSERT_TRUE(e.model.AddChildModel(&child, true));
    std::uint32_t swing = 0;
    ASSERT_NE(e.model.FindAnimByName("swing", &swing), nullptr);
    e.main.Init(&e.model, swing);
    e.main.SetCurTime(100);
    ASSERT_TRUE(e.EvaluateAll());
    // The arm swings a quarter turn about z; the hand keeps its bind offset.
    const QVRigidTransform& hand = e.evaluator.GetCached(2);
    EXPECT_NEAR(hand.pos.x, -10.0f, 1e-3f);
    EXPECT_NEAR(hand.pos.y, 10.0f, 1e-3f);
    e.evaluator.Clear();
    child.DropRef();
}

TEST(NodeEvaluator, RotationOnlyNodesKeepTheirBindPosition) {
    ModelDesc desc = ChainModel();
    desc.nodes[2].flags = kNodeRotationOnly;
    Evaluator e(desc);
    e.main.SetCurTime(100);  // swing moves the hand to x 5 at key 1
    ASSERT_TRUE(e.EvaluateAll());
    const QVRigidTransform relative = e.evaluator.GetCached(1).GetRelative(e.evaluator.GetCached(2));
    // The stored rotations are not quite unit length, hence the tolerance.
    EXPECT_NEAR(relative.pos.x, 0.0f, 1e-3f);
    EXPECT_NEAR(relative.pos.y, 10.0f, 1e-3f);
    EXPECT_NEAR(relative.rot.x, 0.6f, 1e-4f);
}

TEST(QuatSlerp, ShorterArcAndLinearThreshold) {
    const QVRotation a(0, 0, 0, 1);
    // The far side of the same rotation is taken as the near one.
    const QVRotation far = QuatSlerp(a, QVRotation(0, 0, -0.6f, -0.8f), 0.5f);
    EXPECT_GT(far.w, 0.0f);
    EXPECT_GT(far.z, 0.0f);
    // Within 0.0001 of the same rotation the weights are linear and the
    // result is not renormalised; just beyond it the arc is followed.
    const QVRotation near(0.0f, 0.0f, 0.0099999f, 0.99995f);
    const QVRotation lin = QuatSlerp(a, near, 0.5f);
    EXPECT_FLOAT_EQ(lin.z, 0.5f * near.z);
    EXPECT_FLOAT_EQ(lin.w, 0.5f * (1.0f + near.w));
    const QVRotation beyond(0.0f, 0.0f, 0.0199960f, 0.9998f);
    const QVRotation arc = QuatSlerp(a, beyond, 0.5f);
    EXPECT_NE(arc.w, 0.5f * (1.0f + beyond.w));
    EXPECT_NEAR(arc.w * arc.w + arc.z * arc.z, 1.0f, 1e-6f);
}

}  // namespace
