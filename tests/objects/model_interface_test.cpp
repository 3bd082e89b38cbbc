// The model interface as the game reaches it: a test server and client over
// model objects of the object manager.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "golden/anim_golden.inc"
#include "objects/base/object_mgr.h"
#include "objects/instances/model_instance.h"
#include "support/anim_fixtures.h"
#include "support/model_sides.h"
#include "support/physics_model_fixture.h"
#include "support/report_watch.h"

namespace {

// The tests use this value in two ways: as the preset of an output, so that a written handle is
// visible, and as a bad handle argument, which the row labels call -1.
constexpr std::uint32_t kNone = kInvalidModelHandle;

// Gives each test its own server, client and three objects, since gtest builds a new fixture per
// test. The objects cover the three states a call can meet: a model object with a model, a model
// object without one, and an object that is not a model. A test can therefore change trackers,
// flags or pieces without a later test seeing it.
class ModelInterfaceTest : public PhysicsModelFixture {
protected:
    // The base set-up runs first, because the lines below already work with the owner, the manager
    // and the loader. The ASSERT lines end the set-up at the first failure, and gtest then skips
    // the test body, so no test runs with a half-built set of objects.
    void SetUp() override {
        PhysicsModelFixture::SetUp();
        // Only the objects; the bodies the model would make are not needed.
        owner_.physicsWorld = nullptr;
        // The loader returns a reference and the fixture keeps its address, so tests can compare
        // results with the model's own data, as the socket test does.
        model_ = &Load(GeometryModel());
        object_ = Make();
        // Creating a model object and giving it a model are two separate steps. Stopping after the
        // first one is what makes the bare object below.
        ASSERT_TRUE(object_->BindModel(model_, ObjectCreateInfo{}));
        // This object is made in the same way but is not bound. It passes the check that it is a
        // model object and fails the later check for a model, which is how the "no model" rows
        // reach their own code.
        bare_ = Make();
        // Creation hands back the base type, and the member is filled in after the ASSERT, so it
        // stays null if creation fails.
        CQVObject* plain = nullptr;
        ObjectCreateInfo info;
        // This type makes a real object of the same manager that fails the model check. It differs
        // from a null pointer, because the slot has to look at the object to refuse it.
        info.objectType = OBJTYPE_OBJECT;
        ASSERT_EQ(om_CreateObject(mgr_, &owner_, info, &plain), QV_OK);
        plain_ = plain;
    }

    // Returns null if creation fails or if the manager made something other than a model instance,
    // because the cast starts from a null base pointer and yields null on a type mismatch. The
    // check inside is an EXPECT, since gtest allows ASSERT only in functions that return void.
    // Callers notice a failure when they use the result.
    CModelInstance* Make() {
        ObjectCreateInfo info;
        info.objectType = OBJTYPE_MODEL;
        CQVObject* object = nullptr;
        EXPECT_EQ(om_CreateObject(mgr_, &owner_, info, &object), QV_OK);
        return dynamic_cast<CModelInstance*>(object);
    }

    // Both sides work on the same objects. The table tests run each row on both, while the other
    // tests pick one side.
    TestModelServer server_;
    TestModelClient client_;
    CModel* model_ = nullptr;
    CModelInstance* object_ = nullptr;  // bound to the geometry model
    CModelInstance* bare_ = nullptr;    // a model object without a model
    CQVObject* plain_ = nullptr;        // not a model
};

// One bad call: the code, and the lowest "DebugLevel" that prints its
// report (-1: never reported, and the error hook does not run).
struct BadCall {
    // The label goes into the failure trace with the side's class name and the level, so it should
    // tell one row from another.
    const char* what;
    // The arguments are the interface under test, the object with a model, the object without one
    // and the object that is not a model, in that order. A row names the parameters it uses and
    // leaves the others unnamed.
    std::function<QVResult(IQVModel&, CModelInstance*, CModelInstance*, CQVObject*)> call;
    // The code must be the same on both sides and at each level, because the level decides what is
    // printed and not what is returned.
    QVResult code;
    // Rows with -1 are not just successes. A failure code that a caller is expected to meet, such
    // as the end of an iteration or a tracker that already exists, can be silent too.
    int printsFrom;
};

// Runs each call on both sides at every "DebugLevel" and checks its code
// and which levels print its one report.
void ExpectEveryCall(IQVModel& server, IQVModel& client, std::span<const BadCall> calls, CModelInstance* object,
                     CModelInstance* bare, CQVObject* plain) {
    for (IQVModel* side : {&server, &client}) {
        for (const BadCall& c : calls) {
            // Levels 0 to 3 cover the values used by the rows. A row that prints from 3 is still
            // checked on both sides of its threshold, at level 2 and at level 3.
            for (int level = 0; level <= 3; ++level) {
                SCOPED_TRACE(std::string(side->GetClassName()) + " " + c.what + " at DebugLevel " +
                             std::to_string(level));
                // The watch lives for one pass of the loop, so its counts start at zero for each
                // call. It has to exist before the call on the next line, or the report would be
                // missed.
                ReportWatch watch(level);
                EXPECT_EQ(c.call(*side, object, bare, plain), c.code);
                const bool reported = c.printsFrom >= 0;
                // The hook count does not depend on the level. For a row that prints from 2, the
                // hook runs once at levels 0, 1, 2 and 3, but the report list is empty at 0 and 1
                // and holds one entry at 2 and 3.
                EXPECT_EQ(watch.Breaks(), reported ? 1 : 0);
                EXPECT_EQ(watch.Reports().size(), reported && level >= c.printsFrom ? 1u : 0u);
            }
        }
    }
}

// Each row breaks one rule of one call: a null pointer, an object of the wrong kind, a missing
// model, an unknown name or an index out of range. The test pins down both the code and the level,
// as similar mistakes do not share them. An unknown piece name gives QV_NOTFOUND from level 1,
// while a null name gives QV_INVALIDPARAMS from level 2.
TEST_F(ModelInterfaceTest, EverySlotRefusesBadArgumentsWithItsCodeAndReportLevel) {
    using M = IQVModel;
    using I = CModelInstance*;
    using O = CQVObject*;
    QVTransform t;
    QVRigidTransform rt;
    // The rows capture these locals by reference, so they share them, and a value left by one row
    // is what the next one starts with. The rows check codes and reports; the values written on
    // failure have a test of their own further down.
    std::uint32_t u = 7;
    std::int32_t i = 7;
    float f = 7.0f;
    bool b = true;
    QVVector v;
    // For the piece name call the buffer is input as well as output, since it holds the name to
    // look up. The model has no piece called "x", which is what makes the "missing" row fail with
    // QV_NOTFOUND. For the other name calls it is just a place to write.
    char buffer[16] = "x";
    // The callback does nothing, because these rows test whether a control is accepted or refused
    // and not whether it runs.
    const NodeControlCallback control = [](NodeControlParams&, void*) {};
    // The limits come from the geometry model: four nodes, one piece and one animation. Node 4,
    // piece 1 and animation 1 are thus the first invalid indices, and piece bit 64 is the first
    // one past the hidden set. A missing model usually gives QV_NOTINITIALIZED, but the animation
    // count and interpolation time give QV_MISSINGMODELFILE, and the node count and bind pose give
    // a silent QV_ERROR. Adding or removing a control on node 9 returns QV_OK, while node -1 is
    // refused.
    const BadCall calls[] = {
        {"GetSocket null", [&](M& m, I, I, O) { return m.GetSocket(nullptr, "hat", &u); }, QV_INVALIDPARAMS, 2},
        {"GetSocket plain", [&](M& m, I, I, O p) { return m.GetSocket(p, "hat", &u); }, QV_INVALIDPARAMS, 2},
        {"GetSocket null name", [&](M& m, I o, I, O) { return m.GetSocket(o, nullptr, &u); }, QV_INVALIDPARAMS, 2},
        {"GetSocket null out", [&](M& m, I o, I, O) { return m.GetSocket(o, "hat", nullptr); }, QV_INVALIDPARAMS, 2},
        {"GetSocket no model", [&](M& m, I, I n, O) { return m.GetSocket(n, "hat", &u); }, QV_NOTINITIALIZED, 1},
        {"GetSocket missing", [&](M& m, I o, I, O) { return m.GetSocket(o, "cap", &u); }, QV_NOTFOUND, 1},
        {"GetSocketTransform bad", [&](M& m, I o, I, O) { return m.GetSocketTransform(o, 99, &t, true); }, QV_ERROR, -1},
        {"GetSocketTransform stale -1", [&](M& m, I o, I, O) { return m.GetSocketTransform(o, kNone, &t, false); },
         QV_ERROR, -1},
        {"GetSocketTransform null", [&](M& m, I, I, O) { return m.GetSocketTransform(nullptr, 0, &t, true); },
         QV_INVALIDPARAMS, 2},
        {"GetNumPieces no model", [&](M& m, I, I n, O) { return m.GetNumPieces(n, &u); }, QV_NOTINITIALIZED, 1},
        {"GetNumPieces null out", [&](M& m, I o, I, O) { return m.GetNumPieces(o, nullptr); }, QV_INVALIDPARAMS, 2},
        {"GetPieceFromIndex range", [&](M& m, I o, I, O) { return m.GetPieceFromIndex(o, 1, &u); }, QV_NOTFOUND, 1},
        {"GetPieceFromIndex no model", [&](M& m, I, I n, O) { return m.GetPieceFromIndex(n, 0, &u); },
         QV_NOTINITIALIZED, 1},
        {"GetPiece missing", [&](M& m, I o, I, O) { return m.GetPiece(o, "legs", &u); }, QV_NOTFOUND, 1},
        {"GetPiece null name", [&](M& m, I o, I, O) { return m.GetPiece(o, nullptr, &u); }, QV_INVALIDPARAMS, 2},
        {"GetPieceName null buffer", [&](M& m, I o, I, O) { return m.GetPieceName(o, &u, nullptr, 8); },
         QV_INVALIDPARAMS, 2},
        {"GetPieceName no model", [&](M& m, I, I n, O) { return m.GetPieceName(n, &u, buffer, sizeof(buffer)); },
         QV_NOTINITIALIZED, 1},
        {"GetPieceName missing", [&](M& m, I o, I, O) { return m.GetPieceName(o, &u, buffer, sizeof(buffer)); },
         QV_NOTFOUND, 1},
        {"GetPieceHideStatus 64", [&](M& m, I o, I, O) { return m.GetPieceHideStatus(o, 64, &b); }, QV_INVALIDPARAMS, 2},
        {"SetPieceHideStatus 64", [&](M& m, I o, I, O) { return m.SetPieceHideStatus(o, 64, true); }, QV_INVALIDPARAMS, 2},
        {"GetLODDistanceBias null", [&](M& m, I, I, O) { return m.GetLODDistanceBias(nullptr, &f); }, QV_INVALIDPARAMS, 2},
        {"SetLODDistanceBias NaN",
         [&](M& m, I o, I, O) { return m.SetLODDistanceBias(o, std::numeric_limits<float>::quiet_NaN()); },
         QV_INVALIDPARAMS, 2},
        {"SetLODDistanceBias huge", [&](M& m, I o, I, O) { return m.SetLODDistanceBias(o, 1e20f); }, QV_INVALIDPARAMS, 2},
        {"GetNode missing", [&](M& m, I o, I, O) { return m.GetNode(o, "wing", &u); }, QV_NOTFOUND, 1},
        {"GetNodeName count", [&](M& m, I o, I, O) { return m.GetNodeName(o, 4, buffer, sizeof(buffer)); },
         QV_INVALIDPARAMS, 1},
        {"GetNodeName length 0", [&](M& m, I o, I, O) { return m.GetNodeName(o, 0, buffer, 0); }, QV_INVALIDPARAMS, 1},
        {"GetNodeName no model", [&](M& m, I, I n, O) { return m.GetNodeName(n, 0, buffer, sizeof(buffer)); },
         QV_NOTINITIALIZED, 1},
        {"GetNodeTransform range", [&](M& m, I o, I, O) { return m.GetNodeTransform(o, 4, &t, true); }, QV_ERROR, -1},
        {"GetNextModelNode plain", [&](M& m, I, I, O p) { return m.GetNextModelNode(p, 0, &u); }, QV_INVALIDPARAMS, 1},
        {"GetNextModelNode no model", [&](M& m, I, I n, O) { return m.GetNextModelNode(n, 0, &u); },
         QV_NOTINITIALIZED, 1},
        {"GetNextModelNode last", [&](M& m, I o, I, O) { return m.GetNextModelNode(o, 3, &u); }, QV_ITERATIONDONE, -1},
        {"GetFirstModelNode no model", [&](M& m, I, I n, O) { return m.GetFirstModelNode(n, &u); },
         QV_NOTINITIALIZED, 1},
        {"GetNumChildren range", [&](M& m, I o, I, O) { return m.GetNumChildren(o, 4, &u); }, QV_INVALIDPARAMS, 2},
        {"GetNumChildren no model", [&](M& m, I, I n, O) { return m.GetNumChildren(n, 0, &u); }, QV_NOTINITIALIZED, 1},
        {"GetChild n", [&](M& m, I o, I, O) { return m.GetChild(o, 0, 2, &u); }, QV_INVALIDPARAMS, 2},
        {"GetChild no model", [&](M& m, I, I n, O) { return m.GetChild(n, 0, 0, &u); }, QV_NOTINITIALIZED, 1},
        {"GetParent range", [&](M& m, I o, I, O) { return m.GetParent(o, kNone, &u); }, QV_INVALIDPARAMS, 2},
        {"GetParent no model", [&](M& m, I, I n, O) { return m.GetParent(n, 0, &u); }, QV_NOTINITIALIZED, 1},
        {"GetNumNodes no model", [&](M& m, I, I n, O) { return m.GetNumNodes(n, &u); }, QV_ERROR, -1},
        {"GetBindPose no model", [&](M& m, I, I n, O) { return m.GetBindPoseNodeTransform(n, 0, &t); }, QV_ERROR, -1},
        {"GetBindPose range", [&](M& m, I o, I, O) { return m.GetBindPoseNodeTransform(o, 4, &t); }, QV_INVALIDPARAMS, 2},
        {"AddNodeControlFn null fn", [&](M& m, I o, I, O) { return m.AddNodeControlFn(o, nullptr, nullptr); },
         QV_INVALIDPARAMS, 2},
        {"AddNodeControlFn no model", [&](M& m, I, I n, O) { return m.AddNodeControlFn(n, control, nullptr); },
         QV_NOTINITIALIZED, 1},
        {"AddNodeControlFn node -1", [&](M& m, I o, I, O) { return m.AddNodeControlFn(o, kNone, control, nullptr); },
         QV_INVALIDPARAMS, 2},
        {"AddNodeControlFn node range", [&](M& m, I o, I, O) { return m.AddNodeControlFn(o, 9, control, nullptr); },
         QV_OK, -1},
        {"RemoveNodeControlFn plain", [&](M& m, I, I, O p) { return m.RemoveNodeControlFn(p, control, nullptr); },
         QV_INVALIDPARAMS, 2},
        {"RemoveNodeControlFn node -1",
         [&](M& m, I o, I, O) { return m.RemoveNodeControlFn(o, kNone, control, nullptr); }, QV_INVALIDPARAMS, 2},
        {"RemoveNodeControlFn node range",
         [&](M& m, I o, I, O) { return m.RemoveNodeControlFn(o, 9, control, nullptr); }, QV_OK, -1},
        {"GetNumAnimations plain", [&](M& m, I, I, O p) { return m.GetNumAnimations(p, &u); }, QV_INVALIDPARAMS, 1},
        {"GetNumAnimations no model", [&](M& m, I, I n, O) { return m.GetNumAnimations(n, &u); },
         QV_MISSINGMODELFILE, 1},
        {"GetAnimInterpolationTime bad", [&](M& m, I o, I, O) { return m.GetAnimInterpolationTime(o, 1, &u); },
         QV_INVALIDPARAMS, 1},
        {"GetAnimInterpolationTime no model", [&](M& m, I, I n, O) { return m.GetAnimInterpolationTime(n, 0, &u); },
         QV_MISSINGMODELFILE, 1},
        {"GetModelAnimUserDims null out", [&](M& m, I o, I, O) { return m.GetModelAnimUserDims(o, 0, nullptr); },
         QV_INVALIDPARAMS, 2},
        {"GetModelAnimUserDims plain", [&](M& m, I, I, O p) { return m.GetModelAnimUserDims(p, 0, &v); },
         QV_INVALIDPARAMS, 1},
        {"GetModelAnimUserDims bad", [&](M& m, I o, I, O) { return m.GetModelAnimUserDims(o, 5, &v); },
         QV_INVALIDPARAMS, 2},
        {"GetAnimLength bad", [&](M& m, I o, I, O) { return m.GetAnimLength(o, 1, &u); }, QV_INVALIDPARAMS, 2},
        {"GetAnimLength no model", [&](M& m, I, I n, O) { return m.GetAnimLength(n, 0, &u); }, QV_NOTINITIALIZED, 1},
        {"GetAnimKeyFrames -1", [&](M& m, I o, I, O) { return m.GetAnimKeyFrames(o, kNone, &u); }, QV_INVALIDPARAMS, 2},
        {"GetAnimKeyFrames no model", [&](M& m, I, I n, O) { return m.GetAnimKeyFrames(n, 0, &u); },
         QV_NOTINITIALIZED, 1},
        {"GetAnimNodeTransform keyframe", [&](M& m, I o, I, O) { return m.GetAnimNodeTransform(o, 0, 1, 2, &t); },
         QV_INVALIDPARAMS, 2},
        {"GetAnimNodeTransform node", [&](M& m, I o, I, O) { return m.GetAnimNodeTransform(o, 0, kNone, 0, &t); },
         QV_INVALIDPARAMS, 2},
        {"GetAnimNodeTransform no model", [&](M& m, I, I n, O) { return m.GetAnimNodeTransform(n, 0, 0, 0, &t); },
         QV_NOTINITIALIZED, 1},
        {"GetPlaybackState tracker", [&](M& m, I o, I, O) { return m.GetPlaybackState(o, 3, &u); }, QV_INVALIDPARAMS, 2},
        {"AddTracker main", [&](M& m, I o, I, O) { return m.AddTracker(o, kMainTrackerId, true); }, QV_ALREADYEXISTS, -1},
        {"AddTracker plain", [&](M& m, I, I, O p) { return m.AddTracker(p, 1, true); }, QV_INVALIDPARAMS, 2},
        {"RemoveTracker main", [&](M& m, I o, I, O) { return m.RemoveTracker(o, kMainTrackerId); }, QV_INVALIDPARAMS, 3},
        {"RemoveTracker missing", [&](M& m, I o, I, O) { return m.RemoveTracker(o, 9); }, QV_NOTFOUND, 3},
        {"SetAnimBlend plain", [&](M& m, I, I, O p) { return m.SetAnimBlend(p, 1, 0.5f); }, QV_INVALIDPARAMS, 1},
        {"SetAnimBlend main", [&](M& m, I o, I, O) { return m.SetAnimBlend(o, kMainTrackerId, 0.5f); },
         QV_INVALIDPARAMS, 3},
        {"SetAnimBlend missing", [&](M& m, I o, I, O) { return m.SetAnimBlend(o, 9, 0.5f); }, QV_NOTFOUND, 3},
        {"CopyAnimation plain", [&](M& m, I, I, O p) { return m.CopyAnimation(p, 255, 1); }, QV_INVALIDPARAMS, 1},
        {"CopyAnimation missing", [&](M& m, I o, I, O) { return m.CopyAnimation(o, 255, 9); }, QV_NOTFOUND, 3},
        {"GetAnimIndex missing", [&](M& m, I o, I, O) { return m.GetAnimIndex(o, "run", &u); }, QV_INVALIDPARAMS, -1},
        {"GetAnimName range", [&](M& m, I o, I, O) { return m.GetAnimName(o, 1, buffer, sizeof(buffer)); },
         QV_NOTFOUND, 1},
        {"GetAnimName length 0", [&](M& m, I o, I, O) { return m.GetAnimName(o, 0, buffer, 0); }, QV_INVALIDPARAMS, 2},
        {"GetAnimName no model", [&](M& m, I, I n, O) { return m.GetAnimName(n, 0, buffer, sizeof(buffer)); },
         QV_NOTINITIALIZED, 1},
        {"GetCurAnim tracker", [&](M& m, I o, I, O) { return m.GetCurAnim(o, 4, &u); }, QV_INVALIDPARAMS, 2},
        {"SetCurAnim refused", [&](M& m, I o, I, O) { return m.SetCurAnim(o, kMainTrackerId, 5, false); },
         QV_NOTFOUND, -1},
        {"SetCurAnim tracker", [&](M& m, I o, I, O) { return m.SetCurAnim(o, 4, 0, false); }, QV_INVALIDPARAMS, 2},
        {"GetIsInterpolating tracker", [&](M& m, I o, I, O) { return m.GetIsInterpolating(o, 4); }, QV_INVALIDPARAMS, 2},
        {"ResetAnim tracker", [&](M& m, I o, I, O) { return m.ResetAnim(o, 4); }, QV_INVALIDPARAMS, 2},
        {"GetLooping tracker", [&](M& m, I o, I, O) { return m.GetLooping(o, 4); }, QV_INVALIDPARAMS, 2},
        {"SetLooping plain", [&](M& m, I, I, O p) { return m.SetLooping(p, 255, true); }, QV_INVALIDPARAMS, 2},
        {"GetPlaying tracker", [&](M& m, I o, I, O) { return m.GetPlaying(o, 4); }, QV_INVALIDPARAMS, 2},
        {"SetPlaying tracker", [&](M& m, I o, I, O) { return m.SetPlaying(o, 4, true); }, QV_INVALIDPARAMS, 2},
        {"GetCurAnimLength tracker", [&](M& m, I o, I, O) { return m.GetCurAnimLength(o, 4, &u); }, QV_INVALIDPARAMS, 2},
        {"GetCurAnimLength no anim", [&](M& m, I, I n, O) { return m.GetCurAnimLength(n, 255, &u); },
         QV_NOTINITIALIZED, 1},
        {"GetCurAnimTime null out", [&](M& m, I o, I, O) { return m.GetCurAnimTime(o, 255, nullptr); },
         QV_INVALIDPARAMS, 2},
        {"SetCurAnimTime tracker", [&](M& m, I o, I, O) { return m.SetCurAnimTime(o, 4, 10); }, QV_INVALIDPARAMS, 2},
        {"SetAnimRate NaN",
         [&](M& m, I o, I, O) { return m.SetAnimRate(o, 255, std::numeric_limits<float>::quiet_NaN()); },
         QV_INVALIDPARAMS, 2},
        {"SetAnimRate infinity",
         [&](M& m, I o, I, O) { return m.SetAnimRate(o, 255, std::numeric_limits<float>::infinity()); },
         QV_INVALIDPARAMS, 2},
        {"GetAnimRate tracker", [&](M& m, I o, I, O) { return m.GetAnimRate(o, 4, &f); }, QV_INVALIDPARAMS, 2},
        {"GetWeightSet missing", [&](M& m, I o, I, O) { return m.GetWeightSet(o, "lower", &u); }, QV_NOTFOUND, 1},
        {"GetWeightSet no model", [&](M& m, I, I n, O) { return m.GetWeightSet(n, "upper", &u); }, QV_NOTINITIALIZED, 1},
        {"GetTrackerWeightSet tracker", [&](M& m, I o, I, O) { return m.GetTrackerWeightSet(o, 4, &u); },
         QV_INVALIDPARAMS, 2},
        {"SetWeightSet tracker", [&](M& m, I o, I, O) { return m.SetWeightSet(o, 4, 0); }, QV_INVALIDPARAMS, 2},
        {"FindPhysicsWeightSet no model", [&](M& m, I, I n, O) { return m.FindPhysicsWeightSet(n, "limp", &i); },
         QV_NOTINITIALIZED, -1},
        {"FindPhysicsWeightSet missing", [&](M& m, I o, I, O) { return m.FindPhysicsWeightSet(o, "stiff", &i); },
         QV_NOTFOUND, -1},
        {"SetPhysicsWeightSet range", [&](M& m, I o, I, O) { return m.SetPhysicsWeightSet(o, 5); }, QV_INVALIDPARAMS, 2},
        {"GetPhysicsWeightSet plain", [&](M& m, I, I, O p) { return m.GetPhysicsWeightSet(p, &i); }, QV_INVALIDPARAMS, 2},
        {"GetPhysicsVisNode no model", [&](M& m, I, I n, O) { return m.GetPhysicsVisNode(n, &u); }, QV_NOTINITIALIZED, 1},
        {"DirtyAllNodeTransforms null", [&](M& m, I, I, O) { return m.DirtyAllNodeTransforms(nullptr); },
         QV_INVALIDPARAMS, 2},
        {"DirtyNodeTransform -1", [&](M& m, I o, I, O) { return m.DirtyNodeTransform(o, kNone); }, QV_INVALIDPARAMS, 2},
        {"DirtyNodeTransform no model", [&](M& m, I, I n, O) { return m.DirtyNodeTransform(n, 0); },
         QV_NOTINITIALIZED, 1},
        {"UpdateModelAttachments plain", [&](M& m, I, I, O p) { return m.UpdateModelAttachments(p); },
         QV_INVALIDPARAMS, 2},
        {"GetMovementEncodingTransform plain", [&](M& m, I, I, O p) { return m.GetMovementEncodingTransform(p, &rt); },
         QV_INVALIDPARAMS, 2},
        {"ResetMovementEncodingTransform null", [&](M& m, I, I, O) { return m.ResetMovementEncodingTransform(nullptr); },
         QV_INVALIDPARAMS, 2},
        {"SetMovementEncodingTracker plain", [&](M& m, I, I, O p) { return m.SetMovementEncodingTracker(p, 255); },
         QV_INVALIDPARAMS, 2},
        {"DisableMovementEncoding plain", [&](M& m, I, I, O p) { return m.DisableMovementEncoding(p); },
         QV_INVALIDPARAMS, 2},
    };
    // The three fixture objects become the second, third and fourth argument of each row, so their
    // order here must match the BadCall signature.
    ExpectEveryCall(server_, client_, calls, object_, bare_, plain_);
}

// Every shared slot, given no object and given an object that is no model:
// 60, reported from the slot's object-check level.
TEST_F(ModelInterfaceTest, EverySharedSlotChecksItsObject) {
    using M = IQVModel;
    using O = CQVObject*;
    QVTransform t;
    QVRigidTransform rt;
    // These locals are valid targets for the outputs. With a null output a slot could fail for
    // that reason instead, and the object check would go untested.
    std::uint32_t u = 0;
    std::int32_t i = 0;
    float f = 0.0f;
    bool b = false;
    QVVector v;
    // This is the name of a real piece, so the piece name slot is not refused for an unknown name.
    char buffer[16] = "body";
    // A real callback is needed, because a null one is refused with the same code and level as a
    // bad object and would hide which check fired.
    const NodeControlCallback control = [](NodeControlParams&, void*) {};
    // The rows hold calls that take just the interface and an object; the loop below turns each
    // one into two BadCall rows. The number in a label is the slot's number, used again in the
    // next test's labels. The numbers skip 25 and 62 to 64. Slots 14, 15, 26, 27, 28, 35 and 36
    // report from level 1, and the others in the table from level 2.
    const struct {
        const char* what;
        std::function<QVResult(M&, O)> call;
        int printsFrom;
    } slots[] = {
        {"1 GetSocket", [&](M& m, O o) { return m.GetSocket(o, "hat", &u); }, 2},
        {"2 GetSocketTransform", [&](M& m, O o) { return m.GetSocketTransform(o, 0, &t, true); }, 2},
        {"3 GetNumPieces", [&](M& m, O o) { return m.GetNumPieces(o, &u); }, 2},
        {"4 GetPieceFromIndex", [&](M& m, O o) { return m.GetPieceFromIndex(o, 0, &u); }, 2},
        {"5 GetPiece", [&](M& m, O o) { return m.GetPiece(o, "body", &u); }, 2},
        {"6 GetPieceName", [&](M& m, O o) { return m.GetPieceName(o, &u, buffer, sizeof(buffer)); }, 2},
        {"7 GetPieceHideStatus", [&](M& m, O o) { return m.GetPieceHideStatus(o, 0, &b); }, 2},
        {"8 SetPieceHideStatus", [&](M& m, O o) { return m.SetPieceHideStatus(o, 0, true); }, 2},
        {"9 GetLODDistanceBias", [&](M& m, O o) { return m.GetLODDistanceBias(o, &f); }, 2},
        {"10 SetLODDistanceBias", [&](M& m, O o) { return m.SetLODDistanceBias(o, 1.0f); }, 2},
        {"11 GetNode", [&](M& m, O o) { return m.GetNode(o, "root", &u); }, 2},
        {"12 GetNodeName", [&](M& m, O o) { return m.GetNodeName(o, 0, buffer, sizeof(buffer)); }, 2},
        {"13 GetNodeTransform", [&](M& m, O o) { return m.GetNodeTransform(o, 0, &t, true); }, 2},
        {"14 GetNextModelNode", [&](M& m, O o) { return m.GetNextModelNode(o, 0, &u); }, 1},
        {"15 GetFirstModelNode", [&](M& m, O o) { return m.GetFirstModelNode(o, &u); }, 1},
        {"16 GetNumChildren", [&](M& m, O o) { return m.GetNumChildren(o, 0, &u); }, 2},
        {"17 GetChild", [&](M& m, O o) { return m.GetChild(o, 0, 0, &u); }, 2},
        {"18 GetParent", [&](M& m, O o) { return m.GetParent(o, 0, &u); }, 2},
        {"19 GetNumNodes", [&](M& m, O o) { return m.GetNumNodes(o, &u); }, 2},
        {"20 GetBindPoseNodeTransform", [&](M& m, O o) { return m.GetBindPoseNodeTransform(o, 0, &t); }, 2},
        {"21 AddNodeControlFn", [&](M& m, O o) { return m.AddNodeControlFn(o, control, nullptr); }, 2},
        {"22 AddNodeControlFn node", [&](M& m, O o) { return m.AddNodeControlFn(o, 0, control, nullptr); }, 2},
        {"23 RemoveNodeControlFn", [&](M& m, O o) { return m.RemoveNodeControlFn(o, control, nullptr); }, 2},
        {"24 RemoveNodeControlFn node", [&](M& m, O o) { return m.RemoveNodeControlFn(o, 0, control, nullptr); }, 2},
        {"26 GetNumAnimations", [&](M& m, O o) { return m.GetNumAnimations(o, &u); }, 1},
        {"27 GetAnimInterpolationTime", [&](M& m, O o) { return m.GetAnimInterpolationTime(o, 0, &u); }, 1},
        {"28 GetModelAnimUserDims", [&](M& m, O o) { return m.GetModelAnimUserDims(o, 0, &v); }, 1},
        {"29 GetAnimLength", [&](M& m, O o) { return m.GetAnimLength(o, 0, &u); }, 2},
        {"30 GetAnimKeyFrames", [&](M& m, O o) { return m.GetAnimKeyFrames(o, 0, &u); }, 2},
        {"31 GetAnimNodeTransform", [&](M& m, O o) { return m.GetAnimNodeTransform(o, 0, 0, 0, &t); }, 2},
        {"32 GetPlaybackState", [&](M& m, O o) { return m.GetPlaybackState(o, kMainTrackerId, &u); }, 2},
        {"33 AddTracker", [&](M& m, O o) { return m.AddTracker(o, 1, true); }, 2},
        {"34 RemoveTracker", [&](M& m, O o) { return m.RemoveTracker(o, 1); }, 2},
        {"35 SetAnimBlend", [&](M& m, O o) { return m.SetAnimBlend(o, 1, 0.5f); }, 1},
        {"36 CopyAnimation", [&](M& m, O o) { return m.CopyAnimation(o, kMainTrackerId, 1); }, 1},
        {"37 GetAnimIndex", [&](M& m, O o) { return m.GetAnimIndex(o, "walk", &u); }, 2},
        {"38 GetAnimName", [&](M& m, O o) { return m.GetAnimName(o, 0, buffer, sizeof(buffer)); }, 2},
        {"39 GetCurAnim", [&](M& m, O o) { return m.GetCurAnim(o, kMainTrackerId, &u); }, 2},
        {"40 SetCurAnim", [&](M& m, O o) { return m.SetCurAnim(o, kMainTrackerId, 0, false); }, 2},
        {"41 GetIsInterpolating", [&](M& m, O o) { return m.GetIsInterpolating(o, kMainTrackerId); }, 2},
        {"42 ResetAnim", [&](M& m, O o) { return m.ResetAnim(o, kMainTrackerId); }, 2},
        {"43 GetLooping", [&](M& m, O o) { return m.GetLooping(o, kMainTrackerId); }, 2},
        {"44 SetLooping", [&](M& m, O o) { return m.SetLooping(o, kMainTrackerId, true); }, 2},
        {"45 GetPlaying", [&](M& m, O o) { return m.GetPlaying(o, kMainTrackerId); }, 2},
        {"46 SetPlaying", [&](M& m, O o) { return m.SetPlaying(o, kMainTrackerId, true); }, 2},
        {"47 GetCurAnimLength", [&](M& m, O o) { return m.GetCurAnimLength(o, kMainTrackerId, &u); }, 2},
        {"48 GetCurAnimTime", [&](M& m, O o) { return m.GetCurAnimTime(o, kMainTrackerId, &u); }, 2},
        {"49 SetCurAnimTime", [&](M& m, O o) { return m.SetCurAnimTime(o, kMainTrackerId, 10); }, 2},
        {"50 SetAnimRate", [&](M& m, O o) { return m.SetAnimRate(o, kMainTrackerId, 1.0f); }, 2},
        {"51 GetAnimRate", [&](M& m, O o) { return m.GetAnimRate(o, kMainTrackerId, &f); }, 2},
        {"52 GetWeightSet", [&](M& m, O o) { return m.GetWeightSet(o, "upper", &u); }, 2},
        {"53 GetTrackerWeightSet", [&](M& m, O o) { return m.GetTrackerWeightSet(o, kMainTrackerId, &u); }, 2},
        {"54 SetWeightSet", [&](M& m, O o) { return m.SetWeightSet(o, kMainTrackerId, 0); }, 2},
        {"55 FindPhysicsWeightSet", [&](M& m, O o) { return m.FindPhysicsWeightSet(o, "limp", &i); }, 2},
        {"56 SetPhysicsWeightSet", [&](M& m, O o) { return m.SetPhysicsWeightSet(o, 0); }, 2},
        {"57 GetPhysicsWeightSet", [&](M& m, O o) { return m.GetPhysicsWeightSet(o, &i); }, 2},
        {"58 GetPhysicsVisNode", [&](M& m, O o) { return m.GetPhysicsVisNode(o, &u); }, 2},
        {"59 DirtyAllNodeTransforms", [&](M& m, O o) { return m.DirtyAllNodeTransforms(o); }, 2},
        {"60 DirtyNodeTransform", [&](M& m, O o) { return m.DirtyNodeTransform(o, 0); }, 2},
        {"61 UpdateModelAttachments", [&](M& m, O o) { return m.UpdateModelAttachments(o); }, 2},
        {"65 GetMovementEncodingTransform", [&](M& m, O o) { return m.GetMovementEncodingTransform(o, &rt); }, 2},
        {"66 ResetMovementEncodingTransform", [&](M& m, O o) { return m.ResetMovementEncodingTransform(o); }, 2},
        {"67 SetMovementEncodingTracker", [&](M& m, O o) { return m.SetMovementEncodingTracker(o, kMainTrackerId); },
         2},
        {"68 DisableMovementEncoding", [&](M& m, O o) { return m.DisableMovementEncoding(o); }, 2},
    };
    // The 64 slots become 128 rows, and each row runs on two sides at four levels, which makes
    // 1024 calls.
    std::vector<BadCall> calls;
    for (const auto& slot : slots) {
        // The function is copied so that each row owns what it calls. The lambdas below outlive
        // this pass of the loop, so a reference to this local would dangle by the time the rows
        // run.
        const auto call = slot.call;
        // The null row ignores the objects it is given and passes null itself, so it fits the same
        // signature as the other rows.
        calls.push_back({slot.what, [call](M& m, CModelInstance*, CModelInstance*, O) { return call(m, nullptr); },
                         QV_INVALIDPARAMS, slot.printsFrom});
        // The plain row takes the last argument, the object that is not a model. It comes second,
        // after the null row with the same label.
        calls.push_back({slot.what, [call](M& m, CModelInstance*, CModelInstance*, O p) { return call(m, p); },
                         QV_INVALIDPARAMS, slot.printsFrom});
    }
    // The rows are run after the whole list is built, by the same helper as the other tables, so
    // both tests share one rule for codes and levels.
    ExpectEveryCall(server_, client_, calls, object_, bare_, plain_);
}

// Null outputs, names and buffers, and handles past the end, on a model
// object with its model: each refused with nothing written through them.
TEST_F(ModelInterfaceTest, NullOutputsAndHandlesPastTheEndAreRefused) {
    using M = IQVModel;
    using I = CModelInstance*;
    using O = CQVObject*;
    QVTransform t;
    QVVector v;
    // The same output is passed by many rows. Its value is not checked at the end; the buffer and
    // the bias are.
    std::uint32_t u = 0;
    std::int32_t i = 0;
    // The buffer starts with a known text so that the check after the table can show that no
    // refused call wrote to it. It is also the name that the piece name rows would look up.
    char buffer[16] = "body";
    // The code for a bad index depends on the slot. Most node and animation handles give
    // QV_INVALIDPARAMS, but a piece index, the handle for an animation name and the animation to
    // play give QV_NOTFOUND. Asking for the node after -2 simply ends the iteration, and that is
    // silent, like the refused animation.
    const std::vector<BadCall> calls = {
        {"2 null out", [&](M& m, I o, I, O) { return m.GetSocketTransform(o, 0, nullptr, true); }, QV_INVALIDPARAMS, 2},
        {"4 null out", [&](M& m, I o, I, O) { return m.GetPieceFromIndex(o, 0, nullptr); }, QV_INVALIDPARAMS, 2},
        {"4 index -1", [&](M& m, I o, I, O) { return m.GetPieceFromIndex(o, kNone, &u); }, QV_NOTFOUND, 1},
        {"5 null out", [&](M& m, I o, I, O) { return m.GetPiece(o, "body", nullptr); }, QV_INVALIDPARAMS, 2},
        {"6 null handle", [&](M& m, I o, I, O) { return m.GetPieceName(o, nullptr, buffer, sizeof(buffer)); },
         QV_INVALIDPARAMS, 2},
        {"6 length 0", [&](M& m, I o, I, O) { return m.GetPieceName(o, &u, buffer, 0); }, QV_INVALIDPARAMS, 2},
        {"7 null out", [&](M& m, I o, I, O) { return m.GetPieceHideStatus(o, 0, nullptr); }, QV_INVALIDPARAMS, 2},
        {"9 null out", [&](M& m, I o, I, O) { return m.GetLODDistanceBias(o, nullptr); }, QV_INVALIDPARAMS, 2},
        {"10 -infinity",
         [&](M& m, I o, I, O) { return m.SetLODDistanceBias(o, -std::numeric_limits<float>::infinity()); },
         QV_INVALIDPARAMS, 2},
        {"11 null name", [&](M& m, I o, I, O) { return m.GetNode(o, nullptr, &u); }, QV_INVALIDPARAMS, 2},
        {"11 null out", [&](M& m, I o, I, O) { return m.GetNode(o, "root", nullptr); }, QV_INVALIDPARAMS, 2},
        {"12 null buffer", [&](M& m, I o, I, O) { return m.GetNodeName(o, 0, nullptr, 8); }, QV_INVALIDPARAMS, 1},
        {"12 node -1", [&](M& m, I o, I, O) { return m.GetNodeName(o, kNone, buffer, sizeof(buffer)); },
         QV_INVALIDPARAMS, 1},
        {"13 null out", [&](M& m, I o, I, O) { return m.GetNodeTransform(o, 0, nullptr, true); }, QV_INVALIDPARAMS, 2},
        {"14 null out", [&](M& m, I o, I, O) { return m.GetNextModelNode(o, 0, nullptr); }, QV_INVALIDPARAMS, 1},
        {"14 from -2", [&](M& m, I o, I, O) { return m.GetNextModelNode(o, 0xFFFFFFFE, &u); }, QV_ITERATIONDONE, -1},
        {"15 null out", [&](M& m, I o, I, O) { return m.GetFirstModelNode(o, nullptr); }, QV_INVALIDPARAMS, 1},
        {"16 null out", [&](M& m, I o, I, O) { return m.GetNumChildren(o, 0, nullptr); }, QV_INVALIDPARAMS, 2},
        {"16 node -1", [&](M& m, I o, I, O) { return m.GetNumChildren(o, kNone, &u); }, QV_INVALIDPARAMS, 2},
        {"17 null out", [&](M& m, I o, I, O) { return m.GetChild(o, 0, 0, nullptr); }, QV_INVALIDPARAMS, 2},
        {"17 node past the end", [&](M& m, I o, I, O) { return m.GetChild(o, 9, 0, &u); }, QV_INVALIDPARAMS, 2},
        {"18 null out", [&](M& m, I o, I, O) { return m.GetParent(o, 0, nullptr); }, QV_INVALIDPARAMS, 2},
        {"19 null out", [&](M& m, I o, I, O) { return m.GetNumNodes(o, nullptr); }, QV_INVALIDPARAMS, 2},
        {"20 null out", [&](M& m, I o, I, O) { return m.GetBindPoseNodeTransform(o, 0, nullptr); }, QV_INVALIDPARAMS, 2},
        {"20 node -1", [&](M& m, I o, I, O) { return m.GetBindPoseNodeTransform(o, kNone, &t); }, QV_INVALIDPARAMS, 2},
        {"26 null out", [&](M& m, I o, I, O) { return m.GetNumAnimations(o, nullptr); }, QV_INVALIDPARAMS, 1},
        {"27 null out", [&](M& m, I o, I, O) { return m.GetAnimInterpolationTime(o, 0, nullptr); }, QV_INVALIDPARAMS, 1},
        {"27 handle -1", [&](M& m, I o, I, O) { return m.GetAnimInterpolationTime(o, kNone, &u); }, QV_INVALIDPARAMS, 1},
        {"28 handle -1", [&](M& m, I o, I, O) { return m.GetModelAnimUserDims(o, kNone, &v); }, QV_INVALIDPARAMS, 2},
        {"29 null out", [&](M& m, I o, I, O) { return m.GetAnimLength(o, 0, nullptr); }, QV_INVALIDPARAMS, 2},
        {"29 handle -1", [&](M& m, I o, I, O) { return m.GetAnimLength(o, kNone, &u); }, QV_INVALIDPARAMS, 2},
        {"30 null out", [&](M& m, I o, I, O) { return m.GetAnimKeyFrames(o, 0, nullptr); }, QV_INVALIDPARAMS, 2},
        {"30 past the end", [&](M& m, I o, I, O) { return m.GetAnimKeyFrames(o, 1, &u); }, QV_INVALIDPARAMS, 2},
        {"31 null out", [&](M& m, I o, I, O) { return m.GetAnimNodeTransform(o, 0, 0, 0, nullptr); }, QV_INVALIDPARAMS,
         2},
        {"31 handle -1", [&](M& m, I o, I, O) { return m.GetAnimNodeTransform(o, kNone, 0, 0, &t); }, QV_INVALIDPARAMS,
         2},
        {"31 keyframe -1", [&](M& m, I o, I, O) { return m.GetAnimNodeTransform(o, 0, 0, kNone, &t); },
         QV_INVALIDPARAMS, 2},
        {"32 null out", [&](M& m, I o, I, O) { return m.GetPlaybackState(o, kMainTrackerId, nullptr); },
         QV_INVALIDPARAMS, 2},
        {"37 null out", [&](M& m, I o, I, O) { return m.GetAnimIndex(o, "walk", nullptr); }, QV_INVALIDPARAMS, 2},
        {"37 null name", [&](M& m, I o, I, O) { return m.GetAnimIndex(o, nullptr, &u); }, QV_INVALIDPARAMS, 2},
        {"38 null buffer", [&](M& m, I o, I, O) { return m.GetAnimName(o, 0, nullptr, 8); }, QV_INVALIDPARAMS, 2},
        {"38 handle -1", [&](M& m, I o, I, O) { return m.GetAnimName(o, kNone, buffer, sizeof(buffer)); }, QV_NOTFOUND,
         1},
        {"39 null out", [&](M& m, I o, I, O) { return m.GetCurAnim(o, kMainTrackerId, nullptr); }, QV_INVALIDPARAMS, 2},
        {"40 handle -1", [&](M& m, I o, I, O) { return m.SetCurAnim(o, kMainTrackerId, kNone, true); }, QV_NOTFOUND,
         -1},
        {"47 null out", [&](M& m, I o, I, O) { return m.GetCurAnimLength(o, kMainTrackerId, nullptr); },
         QV_INVALIDPARAMS, 2},
        {"51 null out", [&](M& m, I o, I, O) { return m.GetAnimRate(o, kMainTrackerId, nullptr); }, QV_INVALIDPARAMS, 2},
        {"52 null name", [&](M& m, I o, I, O) { return m.GetWeightSet(o, nullptr, &u); }, QV_INVALIDPARAMS, 2},
        {"52 null out", [&](M& m, I o, I, O) { return m.GetWeightSet(o, "upper", nullptr); }, QV_INVALIDPARAMS, 2},
        {"53 null out", [&](M& m, I o, I, O) { return m.GetTrackerWeightSet(o, kMainTrackerId, nullptr); },
         QV_INVALIDPARAMS, 2},
        {"55 null name", [&](M& m, I o, I, O) { return m.FindPhysicsWeightSet(o, nullptr, &i); }, QV_INVALIDPARAMS, 2},
        {"55 null out", [&](M& m, I o, I, O) { return m.FindPhysicsWeightSet(o, "limp", nullptr); }, QV_INVALIDPARAMS,
         2},
        {"56 below -1", [&](M& m, I o, I, O) { return m.SetPhysicsWeightSet(o, -2); }, QV_INVALIDPARAMS, 2},
        {"57 null out", [&](M& m, I o, I, O) { return m.GetPhysicsWeightSet(o, nullptr); }, QV_INVALIDPARAMS, 2},
        {"58 null out", [&](M& m, I o, I, O) { return m.GetPhysicsVisNode(o, nullptr); }, QV_INVALIDPARAMS, 2},
        {"60 past the end", [&](M& m, I o, I, O) { return m.DirtyNodeTransform(o, 4); }, QV_INVALIDPARAMS, 2},
        {"65 null out", [&](M& m, I o, I, O) { return m.GetMovementEncodingTransform(o, nullptr); }, QV_INVALIDPARAMS,
         2},
    };
    ExpectEveryCall(server_, client_, calls, object_, bare_, plain_);
    // Rows for slots 6, 12 and 38 were given this buffer together with a bad length or a bad
    // handle. The text must survive them all, on both sides and at four levels.
    EXPECT_STREQ(buffer, "body");
    // The row with minus infinity was refused before anything was stored, so the bias still has
    // its starting value.
    EXPECT_EQ(object_->lodDistanceBias, 0);
}

// A caller that ignores the code still gets a defined value. Handles become the invalid handle,
// lengths and the bias become 0, a physics weight set becomes -1 and transforms become the
// identity. Each output starts with a different value, so a call that left it alone would fail the
// check.
TEST_F(ModelInterfaceTest, FailuresLeaveTheNeutralOutputs) {
    std::uint32_t handle = 3;
    EXPECT_EQ(server_.GetSocket(nullptr, "hat", &handle), QV_INVALIDPARAMS);
    EXPECT_EQ(handle, kNone);
    // The value is set again because the call before has already turned it into the invalid
    // handle, which would make the next check pass without a write.
    handle = 3;
    EXPECT_EQ(server_.GetPiece(object_, "legs", &handle), QV_NOTFOUND);
    EXPECT_EQ(handle, kNone);
    // Position, rotation and scale all start away from the identity, so the three checks below
    // show that the whole transform was replaced and not just a part of it.
    QVTransform t({1, 2, 3}, {0, 1, 0, 0}, 2.0f);
    // Animation 9 is past the model's single animation, so the call fails after the object check
    // has passed. The output is reset in that case as well.
    EXPECT_EQ(server_.GetAnimNodeTransform(object_, 9, 0, 0, &t), QV_INVALIDPARAMS);
    EXPECT_EQ(t.pos, QVVector());
    EXPECT_EQ(t.rot.w, 1.0f);
    EXPECT_EQ(t.scale, 1.0f);
    QVRigidTransform rigid({1, 1, 1}, {});
    // Here the failure is the object check itself, which shows that the output is reset even when
    // the object is not a model.
    EXPECT_EQ(server_.GetMovementEncodingTransform(plain_, &rigid), QV_INVALIDPARAMS);
    EXPECT_EQ(rigid.pos, QVVector());
    std::uint32_t length = 5;
    EXPECT_EQ(server_.GetAnimLength(object_, 7, &length), QV_INVALIDPARAMS);
    EXPECT_EQ(length, 0u);
    float bias = 5.0f;
    EXPECT_EQ(server_.GetLODDistanceBias(plain_, &bias), QV_INVALIDPARAMS);
    EXPECT_EQ(bias, 0.0f);
    // This output is signed, and its "not found" value is -1; 0 would be a valid set, the one that
    // "limp" resolves to in a later test.
    std::int32_t set = 5;
    EXPECT_EQ(server_.FindPhysicsWeightSet(object_, "stiff", &set), QV_NOTFOUND);
    EXPECT_EQ(set, -1);
    // A refused bias changes nothing.
    ASSERT_EQ(server_.SetLODDistanceBias(object_, 3.5f), QV_OK);
    // The stored value is a whole number: 3.5 was kept as 3. A NaN has no whole-number form, so it
    // must be refused before the conversion, and the 3 from the call above must still be there.
    EXPECT_EQ(server_.SetLODDistanceBias(object_, std::nanf("")), QV_INVALIDPARAMS);
    EXPECT_EQ(object_->lodDistanceBias, 3);
}

// The object passes the model-object check but has no model data behind it, so each slot has to
// test for the model before it looks up a node, a piece or an animation. Index 0 is used wherever
// it can be, as it would be valid with a model and so cannot be the reason for the refusal.
TEST_F(ModelInterfaceTest, TheStarredSlotsAnswerNoModelInsteadOfReadingIt) {
    std::uint32_t u = 0;
    char buffer[8] = {};
    QVTransform t;
    EXPECT_EQ(server_.GetNumPieces(bare_, &u), QV_NOTINITIALIZED);
    EXPECT_EQ(server_.GetNodeName(bare_, 0, buffer, sizeof(buffer)), QV_NOTINITIALIZED);
    // The node given here makes no difference. The table above passes node 0 to the same slot and
    // gets the same code, so the missing model is reported whatever the starting node is.
    EXPECT_EQ(server_.GetNextModelNode(bare_, kNone, &u), QV_NOTINITIALIZED);
    EXPECT_EQ(server_.GetNumChildren(bare_, 0, &u), QV_NOTINITIALIZED);
    EXPECT_EQ(server_.GetChild(bare_, 0, 0, &u), QV_NOTINITIALIZED);
    EXPECT_EQ(server_.GetParent(bare_, 0, &u), QV_NOTINITIALIZED);
    EXPECT_EQ(server_.GetAnimLength(bare_, 0, &u), QV_NOTINITIALIZED);
    EXPECT_EQ(server_.GetAnimKeyFrames(bare_, 0, &u), QV_NOTINITIALIZED);
    EXPECT_EQ(server_.GetAnimNodeTransform(bare_, 0, 0, 0, &t), QV_NOTINITIALIZED);
    EXPECT_EQ(server_.GetAnimName(bare_, 0, buffer, sizeof(buffer)), QV_NOTINITIALIZED);
    EXPECT_EQ(server_.GetPhysicsVisNode(bare_, &u), QV_NOTINITIALIZED);
    // This slot has no output, and the code is the only sign that nothing was marked.
    EXPECT_EQ(server_.DirtyNodeTransform(bare_, 0), QV_NOTINITIALIZED);
}

// Walks the nodes the way a caller would, then checks the tree through the child and parent calls.
// Together the answers fix its shape: node 0 is the root with children 1 and 3, and node 2 hangs
// below node 1.
TEST_F(ModelInterfaceTest, NodeIterationVisitsEveryNodeOnce) {
    std::vector<std::uint32_t> visited;
    std::uint32_t node = kNone;
    // The same variable is the starting point and the output, so each step continues from the node
    // just found. The calls give 0, 1, 2 and 3, and asking for the one after 3 returns
    // QV_ITERATIONDONE, which ends the loop.
    for (QVResult r = client_.GetFirstModelNode(object_, &node); r == QV_OK; r = client_.GetNextModelNode(object_, node, &node)) {
        visited.push_back(node);
        // This stops a walk that does not end. The model has four nodes, so a fifth visit fails
        // the test instead of looping on.
        ASSERT_LE(visited.size(), 4u);
    }
    EXPECT_EQ(visited, (std::vector<std::uint32_t>{0, 1, 2, 3}));

    char name[8] = {};
    // The length counts the terminating zero, so a length of 3 leaves room for two characters. A
    // name that does not fit is cut and the call still returns QV_OK; a length of 0 is refused, as
    // the first table shows.
    EXPECT_EQ(client_.GetNodeName(object_, 2, name, 3), QV_OK);
    EXPECT_STREQ(name, "he");
    std::uint32_t count = 0;
    ASSERT_EQ(client_.GetNumChildren(object_, 0, &count), QV_OK);
    EXPECT_EQ(count, 2u);
    std::uint32_t child = 0;
    // Children are counted from 0, so child 1 is the second and last of the two. Index 2 is the
    // one that the first table expects to be refused.
    ASSERT_EQ(client_.GetChild(object_, 0, 1, &child), QV_OK);
    EXPECT_EQ(child, 3u);
    std::uint32_t parent = 0;
    // Having no parent is not an error: the root gives QV_OK with the invalid handle as its
    // parent. A caller walking upwards must therefore test the handle and not the code.
    ASSERT_EQ(client_.GetParent(object_, 0, &parent), QV_OK);
    EXPECT_EQ(parent, kNone);
    ASSERT_EQ(client_.GetParent(object_, 2, &parent), QV_OK);
    EXPECT_EQ(parent, 1u);
    QVTransform bind;
    ASSERT_EQ(client_.GetBindPoseNodeTransform(object_, 2, &bind), QV_OK);
    EXPECT_EQ(bind.pos, QVVector(0, 25, 0));
}

// Checks lookups by name, the placing of a socket on its node, and the set of hidden pieces, which
// is one 64-bit value with a bit per piece.
TEST_F(ModelInterfaceTest, SocketsPiecesAndTheHiddenPieceSet) {
    std::uint32_t socket = kNone;
    // The tables use "hat" for the same socket, so this shows that the lookup ignores case.
    ASSERT_EQ(server_.GetSocket(object_, "HAT", &socket), QV_OK);
    EXPECT_EQ(socket, 0u);
    QVTransform placed;
    // The socket and its node are both asked for with the same last argument, so that the two
    // transforms can be combined and compared.
    ASSERT_EQ(server_.GetSocketTransform(object_, socket, &placed, false), QV_OK);
    QVTransform head;
    ASSERT_EQ(server_.GetNodeTransform(object_, 2, &head, false), QV_OK);
    const CModelSocket& hat = model_->sockets[0];
    // The node's transform is on the left and the socket's own offset on the right, so the offset
    // is applied in the node's space. Swapping them would rotate and scale the node's position by
    // the socket instead.
    const QVTransform expected = head * QVTransform(hat.pos, hat.rotation, hat.scale);
    // A tolerance is needed because the call and the test may round the same product differently.
    EXPECT_NEAR(placed.pos.y, expected.pos.y, 1e-4f);
    EXPECT_NEAR(placed.pos.z, expected.pos.z, 1e-4f);

    std::uint32_t count = 0;
    ASSERT_EQ(server_.GetNumPieces(object_, &count), QV_OK);
    EXPECT_EQ(count, 1u);
    std::uint32_t piece = kNone;
    ASSERT_EQ(server_.GetPiece(object_, "Body", &piece), QV_OK);
    EXPECT_EQ(piece, 0u);
    // The name is looked up and written back as the model spells it; the
    // handle stays -1.
    char name[16] = "BODY";
    // The handle starts at 0, a valid piece, so the check below can tell that the call wrote to
    // it. The lookup goes by the text in the buffer and not by this value.
    std::uint32_t handle = 0;
    ASSERT_EQ(server_.GetPieceName(object_, &handle, name, sizeof(name)), QV_OK);
    EXPECT_STREQ(name, "body");
    EXPECT_EQ(handle, kNone);

    // The model has just one piece, but bit 63 is accepted: the limit is the width of the set and
    // not the number of pieces. It is also the highest bit, where a 32-bit shift would go wrong.
    EXPECT_EQ(server_.SetPieceHideStatus(object_, 63, true), QV_OK);
    // Asking for the state that is already set gives its own code and changes nothing, so a caller
    // can tell whether its call made a difference. The same holds when showing the piece again
    // below.
    EXPECT_EQ(server_.SetPieceHideStatus(object_, 63, true), QV_ALREADYINSTATE);
    // The 1 is widened before the shift, because shifting an ordinary int by 63 is undefined.
    EXPECT_EQ(object_->hiddenPieces, std::uint64_t{1} << 63);
    bool hidden = false;
    ASSERT_EQ(server_.GetPieceHideStatus(object_, 63, &hidden), QV_OK);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(server_.SetPieceHideStatus(object_, 63, false), QV_OK);
    EXPECT_EQ(server_.SetPieceHideStatus(object_, 63, false), QV_ALREADYINSTATE);
    // The whole value is compared and not just the one bit, which shows that hiding and showing
    // piece 63 left the other bits alone.
    EXPECT_EQ(object_->hiddenPieces, 0u);
}

// Follows the trackers through their limits: duplicates, the full set, removal and use of an id
// after removal. The main tracker takes one of the sixteen places, which leaves fifteen for added
// ones.
TEST_F(ModelInterfaceTest, TrackersAreAddedUpToSixteenAndRemoved) {
    {
        // Level 3 is the highest level the tests use. No report and no hook at this level means
        // that adding an existing tracker is quiet at the lower ones too.
        ReportWatch watch(3);
        EXPECT_EQ(server_.AddTracker(object_, kMainTrackerId, true), QV_ALREADYEXISTS);
        EXPECT_EQ(watch.Breaks(), 0);
        EXPECT_TRUE(watch.Reports().empty());
    }
    // Odd ids are added with false and even ids with true, so the flag checks below have one
    // tracker of each kind: 1 and 2.
    for (TrackerId id = 1; id <= 15; ++id) ASSERT_EQ(server_.AddTracker(object_, id, id % 2 == 0), QV_OK);
    EXPECT_EQ(object_->GetTrackerCount(), 16u);
    // The set is already full, yet the answer is that the tracker exists and not that there is no
    // room. The duplicate check therefore comes before the check for space.
    EXPECT_EQ(server_.AddTracker(object_, 3, true), QV_ALREADYEXISTS);
    {
        ReportWatch watch(3);
        // This would be the seventeenth tracker. Unlike a duplicate, it is reported, and the text
        // below names the interface, the call and the code.
        EXPECT_EQ(server_.AddTracker(object_, 16, true), QV_OVERFLOW);
        ASSERT_EQ(watch.Reports().size(), 1u);
        EXPECT_EQ(watch.Reports()[0], "QV ERROR: IQVModel::AddTracker returned QV_OVERFLOW ( )");
    }
    // Not replicated: flag 0x40.
    EXPECT_NE(object_->FindTracker(1)->flags & kTrackerNotReplicated, 0);
    EXPECT_EQ(object_->FindTracker(2)->flags & kTrackerNotReplicated, 0);

    ASSERT_EQ(server_.RemoveTracker(object_, 5), QV_OK);
    EXPECT_EQ(object_->FindTracker(5), nullptr);
    EXPECT_EQ(object_->GetTrackerCount(), 15u);
    // A removed tracker is stale: every tracker slot refuses it.
    std::uint32_t flags = 9;
    // The output starts at 9, so the 0 shows that a refused query clears it.
    EXPECT_EQ(server_.GetPlaybackState(object_, 5, &flags), QV_INVALIDPARAMS);
    EXPECT_EQ(flags, 0u);
    // Removing an unknown tracker gives QV_NOTFOUND, while the query above gives QV_INVALIDPARAMS
    // for the same id.
    EXPECT_EQ(server_.RemoveTracker(object_, 5), QV_NOTFOUND);
    // The removal freed both the id and a place in the set, so the same id can be added again.
    EXPECT_EQ(server_.AddTracker(object_, 5, true), QV_OK);
}

// Both ends of the range are accepted, and values just outside it are refused and not clamped. NaN
// needs a row of its own because it fails every ordered comparison, so a test written as "below 0
// or above 1" would let it through.
TEST_F(ModelInterfaceTest, TheBlendWeightTakesOnlyFiniteValuesInZeroToOne) {
    // An added tracker is needed, since the main tracker does not accept a blend weight, as the
    // last line of this test shows.
    ASSERT_EQ(server_.AddTracker(object_, 1, true), QV_OK);
    const struct {
        float weight;
        QVResult code;
    } rows[] = {{1.0f, QV_OK},
                {0.0f, QV_OK},
                {1.0001f, QV_INVALIDPARAMS},
                {-0.0001f, QV_INVALIDPARAMS},
                {std::numeric_limits<float>::quiet_NaN(), QV_INVALIDPARAMS},
                {std::numeric_limits<float>::infinity(), QV_INVALIDPARAMS}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.weight);
        // The weight is put back to 0.25 before each row. No row uses that value, so finding it
        // afterwards means that the call stored nothing, and finding the row's weight means that
        // it did.
        object_->FindTracker(1)->blendWeight = 0.25f;
        EXPECT_EQ(server_.SetAnimBlend(object_, 1, row.weight), row.code);
        EXPECT_EQ(object_->FindTracker(1)->blendWeight, row.code == QV_OK ? row.weight : 0.25f);
    }
    // The weight 1.0 was accepted for tracker 1 above, so it is the tracker that is refused here
    // and not the value.
    EXPECT_EQ(server_.SetAnimBlend(object_, kMainTrackerId, 1.0f), QV_INVALIDPARAMS);
}

// Takes the main tracker through one playback: query flags, read and set the time, run past the
// end, reset, then start an animation with a blend. The steps build on each other, so moving one
// changes what the later ones see.
TEST_F(ModelInterfaceTest, TrackerQueriesAnswerYesOrNo) {
    // This is a reference into the object, so the two lines below set the state directly. The
    // queries are then checked against a state that the interface did not set itself.
    CAnimTracker& main = object_->mainTracker;
    main.SetLooping(true);
    main.SetPlaying(false);
    {
        // QV_YES and QV_NO are answers and not errors, so neither may run the error hook, even
        // though they differ from QV_OK.
        ReportWatch watch(3);
        EXPECT_EQ(server_.GetLooping(object_, kMainTrackerId), QV_YES);
        EXPECT_EQ(server_.GetPlaying(object_, kMainTrackerId), QV_NO);
        EXPECT_EQ(server_.GetIsInterpolating(object_, kMainTrackerId), QV_NO);
        EXPECT_EQ(watch.Breaks(), 0);
    }
    ASSERT_EQ(server_.SetLooping(object_, kMainTrackerId, false), QV_OK);
    EXPECT_EQ(server_.GetLooping(object_, kMainTrackerId), QV_NO);
    ASSERT_EQ(server_.SetPlaying(object_, kMainTrackerId, true), QV_OK);
    EXPECT_EQ(server_.GetPlaying(object_, kMainTrackerId), QV_YES);

    std::uint32_t length = 0;
    ASSERT_EQ(server_.GetCurAnimLength(object_, kMainTrackerId, &length), QV_OK);
    EXPECT_EQ(length, 500u);
    // The time is set to the middle of the 500 long animation, which is where the update further
    // down starts from.
    ASSERT_EQ(server_.SetCurAnimTime(object_, kMainTrackerId, 250), QV_OK);
    std::uint32_t time = 0;
    ASSERT_EQ(server_.GetCurAnimTime(object_, kMainTrackerId, &time), QV_OK);
    EXPECT_EQ(time, 250u);
    ASSERT_EQ(server_.SetAnimRate(object_, kMainTrackerId, 2.0f), QV_OK);
    float rate = 0.0f;
    ASSERT_EQ(server_.GetAnimRate(object_, kMainTrackerId, &rate), QV_OK);
    EXPECT_EQ(rate, 2.0f);
    // The tracker starts at 250, and half a second at rate 2 adds 1000, which would bring it to
    // 1250 in an animation of 500. Looping was switched off and playing switched on above, so the
    // animation ends here and the state says that it is done.
    ASSERT_EQ(server_.UpdateMainTracker(object_, 0.5f), QV_OK);  // 1000 ms at rate 2: past the end
    std::uint32_t state = 0;
    ASSERT_EQ(server_.GetPlaybackState(object_, kMainTrackerId, &state), QV_OK);
    EXPECT_EQ(state, kPlaybackDone);
    // The reset clears the done state, which the query below reads as 0.
    ASSERT_EQ(server_.ResetAnim(object_, kMainTrackerId), QV_OK);
    ASSERT_EQ(server_.GetPlaybackState(object_, kMainTrackerId, &state), QV_OK);
    EXPECT_EQ(state, 0u);

    std::uint32_t anim = kNone;
    ASSERT_EQ(server_.GetAnimIndex(object_, "walk", &anim), QV_OK);
    // The last argument asks for a blend into the new animation, and the query below then answers
    // yes. The same query answered no at the start of the test, before any change of animation.
    ASSERT_EQ(server_.SetCurAnim(object_, kMainTrackerId, anim, true), QV_OK);
    EXPECT_EQ(server_.GetIsInterpolating(object_, kMainTrackerId), QV_YES);
    std::uint32_t current = kNone;
    ASSERT_EQ(server_.GetCurAnim(object_, kMainTrackerId, &current), QV_OK);
    EXPECT_EQ(current, anim);
    // Three characters hold two letters and the terminating zero, so "walk" is cut to "wa" and the
    // call still succeeds, as it does for node names.
    char name[3] = {};
    ASSERT_EQ(server_.GetAnimName(object_, anim, name, sizeof(name)), QV_OK);
    EXPECT_STREQ(name, "wa");
}

// Checks that a weight set belongs to the tracker that holds it: copying an animation from another
// tracker moves the time across but leaves the set in place.
TEST_F(ModelInterfaceTest, WeightSetsAndCopies) {
    ASSERT_EQ(server_.AddTracker(object_, 1, true), QV_OK);
    std::uint32_t set = kNone;
    ASSERT_EQ(server_.GetWeightSet(object_, "upper", &set), QV_OK);
    // Tracker 1 gets its own set before the copy. Without it, both trackers could hold the same
    // set and the check after the copy would prove nothing.
    ASSERT_EQ(server_.SetWeightSet(object_, 1, set), QV_OK);
    std::uint32_t held = kNone;
    ASSERT_EQ(server_.GetTrackerWeightSet(object_, 1, &held), QV_OK);
    EXPECT_EQ(held, set);
    // The time is set on the source directly, to a value that tracker 1 would not have by itself,
    // so finding 300 there means that it was copied.
    object_->mainTracker.SetCurTime(300);
    // The source comes first and the target second.
    ASSERT_EQ(server_.CopyAnimation(object_, kMainTrackerId, 1), QV_OK);
    EXPECT_EQ(object_->FindTracker(1)->time, 300u);
    // The tracker keeps the set as a signed number and the interface hands it out as unsigned, so
    // the cast keeps the comparison between equal types.
    EXPECT_EQ(object_->FindTracker(1)->weightSet, static_cast<std::int32_t>(set));  // the weight set stays

    std::int32_t physics = -1;
    // Physics weight sets are looked up by their own call and numbered apart from the animation
    // sets above. The preset of -1 is also the "not found" value, so the 0 must come from the
    // lookup.
    ASSERT_EQ(server_.FindPhysicsWeightSet(object_, "limp", &physics), QV_OK);
    EXPECT_EQ(physics, 0);
    std::uint32_t visNode = kNone;
    ASSERT_EQ(server_.GetPhysicsVisNode(object_, &visNode), QV_OK);
    EXPECT_EQ(visNode, 0u);
}

// A node's pose at a keyframe, composed up to the root, is the golden
// script's at that key.
TEST_F(ModelInterfaceTest, TheAnimationNodeTransformComposesUpToTheRoot) {
    // This test needs the model that the golden poses were made for, so it loads a second model
    // and binds it to an object of its own, leaving the fixture's object as it is.
    CModel& chain = Load(ChainModel());
    CModelInstance* const object = Make();
    ASSERT_TRUE(object->BindModel(&chain, ObjectCreateInfo{}));
    std::uint32_t swing = kNone;
    ASSERT_EQ(server_.GetAnimIndex(object, "swing", &swing), QV_OK);
    // The case is found by name and not by position, so the golden table can grow or be reordered.
    // If the name is gone, the check after the loop stops the test before the pointer is used.
    const GoldenPoseCase* golden = nullptr;
    for (const GoldenPoseCase& c : kGoldenPoses) {
        if (std::string(c.name) == "SwingAtKey1") golden = &c;
    }
    ASSERT_NE(golden, nullptr);
    for (std::uint32_t node = 0; node < 3; ++node) {
        SCOPED_TRACE(node);
        QVTransform t;
        // The key index 1 has to match the golden case chosen above. Each node is asked for
        // separately, and the result includes its parents, so an error in one node also shows in
        // the nodes below it.
        ASSERT_EQ(server_.GetAnimNodeTransform(object, swing, node, 1, &t), QV_OK);
        EXPECT_NEAR(t.pos.x, golden->nodes[node].pos[0], 1e-3f);
        EXPECT_NEAR(t.pos.y, golden->nodes[node].pos[1], 1e-3f);
        EXPECT_NEAR(t.pos.z, golden->nodes[node].pos[2], 1e-3f);
        // The rotation is compared part by part, so its sign counts as well: a quaternion and its
        // negative describe the same rotation, but only the golden one passes. The tolerance is
        // tighter than for positions, as the parts lie between -1 and 1.
        EXPECT_NEAR(t.rot.x, golden->nodes[node].rot[0], 2e-5f);
        EXPECT_NEAR(t.rot.y, golden->nodes[node].rot[1], 2e-5f);
        EXPECT_NEAR(t.rot.z, golden->nodes[node].rot[2], 2e-5f);
        EXPECT_NEAR(t.rot.w, golden->nodes[node].rot[3], 2e-5f);
    }
    // The object was made by this test and not by the fixture's set-up, so the test gives it back
    // to the manager itself.
    om_DestroyObject(mgr_, object);
}

// Counts how often a control runs to show two things: a node is evaluated when its transform is
// asked for, and just the nodes on its path to the root are involved.
TEST_F(ModelInterfaceTest, NodeControlsAreAddedAndRemovedThroughTheInterface) {
    // The counter is static because the callback captures nothing, and a lambda can use a static
    // local without a capture.
    static int calls = 0;
    // A static keeps its value when the test is run again in the same process, so it is set back
    // by hand.
    calls = 0;
    const NodeControlCallback count = [](NodeControlParams&, void*) { ++calls; };
    ASSERT_EQ(server_.AddNodeControlFn(object_, 2, count, nullptr), QV_OK);
    QVTransform t;
    // The control is tied to node 2, so evaluating the nodes above it does not add to the count,
    // and one query gives one call.
    ASSERT_EQ(server_.GetNodeTransform(object_, 2, &t, false), QV_OK);
    EXPECT_EQ(calls, 1);
    // The removal passes the same node, callback and user pointer that were used to add the
    // control.
    ASSERT_EQ(server_.RemoveNodeControlFn(object_, 2, count, nullptr), QV_OK);
    ASSERT_EQ(server_.GetNodeTransform(object_, 2, &t, false), QV_OK);  // re-evaluated without it
    EXPECT_EQ(calls, 1);
    // Without a node argument the control applies to the nodes in general, so the count now grows
    // with the number of nodes evaluated.
    ASSERT_EQ(server_.AddNodeControlFn(object_, count, nullptr), QV_OK);
    // Marks the cached transforms as out of date, so the next query has to evaluate the nodes
    // again and the control gets its chance to run.
    ASSERT_EQ(server_.DirtyAllNodeTransforms(object_), QV_OK);
    // Node 3 hangs directly below the root, so the path has two nodes and the count goes from 1 to
    // 3. Nodes 1 and 2 are out of date as well, but nobody asked for them, so they add nothing.
    ASSERT_EQ(server_.GetNodeTransform(object_, 3, &t, false), QV_OK);
    EXPECT_EQ(calls, 3);  // the root and the tail
    // The callback is removed with the overload that matches the one it was added with, the one
    // without a node.
    ASSERT_EQ(server_.RemoveNodeControlFn(object_, count, nullptr), QV_OK);
}

// The choice of tracker is kept as a flag on the tracker itself, so choosing a new one must also
// clear the flag on the old one. The accumulated movement lives on the object and is read and
// reset separately.
TEST_F(ModelInterfaceTest, MovementEncodingFlagsOneTrackerAtATime) {
    ASSERT_EQ(server_.AddTracker(object_, 1, true), QV_OK);
    ASSERT_EQ(server_.SetMovementEncodingTracker(object_, 1), QV_OK);
    EXPECT_NE(object_->FindTracker(1)->flags & kTrackerMovementEncoding, 0);
    EXPECT_EQ(object_->mainTracker.flags & kTrackerMovementEncoding, 0);
    // No call to disable comes in between: choosing the main tracker is enough to take the flag
    // off tracker 1.
    ASSERT_EQ(server_.SetMovementEncodingTracker(object_, kMainTrackerId), QV_OK);
    EXPECT_EQ(object_->FindTracker(1)->flags & kTrackerMovementEncoding, 0);
    // The main tracker was the last one chosen, so its flag is the one that this call has to
    // clear.
    ASSERT_EQ(server_.DisableMovementEncoding(object_), QV_OK);
    EXPECT_EQ(object_->mainTracker.flags & kTrackerMovementEncoding, 0);
    // The movement is written straight into the object, so the query can be tested without playing
    // an animation that moves the model.
    object_->movementTransform = QVRigidTransform({5, 0, 0}, {});
    QVRigidTransform t;
    ASSERT_EQ(server_.GetMovementEncodingTransform(object_, &t), QV_OK);
    EXPECT_EQ(t.pos, QVVector(5, 0, 0));
    // The check below reads the object and not the interface, which shows that the stored movement
    // itself was cleared.
    ASSERT_EQ(server_.ResetMovementEncodingTransform(object_), QV_OK);
    EXPECT_EQ(object_->movementTransform.pos, QVVector());
}

}  // namespace
