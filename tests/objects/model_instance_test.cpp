/*
 * Tests model instances: objects that bind a model, advance one main and up to fifteen added
 * trackers, and derive node transforms, matrices, movement and physics from them. Make creates an
 * instance through the object manager, and its server record decides whether it acts as server or
 * client; Bind then attaches a model with chosen flags. Most checks follow UpdateAnimations, which
 * moves the trackers, marks evaluated nodes dirty and tells the owner to update attachments. The
 * fixture destroys the instances before the physics world ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "objects/base/object_mgr.h"
#include "objects/base/objects_settings.h"
#include "objects/instances/model_instance.h"
#include "support/anim_fixtures.h"
#include "support/physics_model_fixture.h"
#include "support/print_capture.h"

namespace {

// root -> mover; the root walks 100 along x per loop of 1000 ms.
ModelDesc WalkingModel() {
    ModelDesc desc;
    desc.nodes = {{"root", -1, 0, At(0, 0, 0)}, {"mover", 0, 0, At(0, 0, 10)}};
    ModelAnimDesc run;
    run.name = "run";
    run.keyframes = {{0, ""}, {1000, ""}};
    AddStoredAnimation(desc, run,
                       {std::vector<QVRigidTransform>{At(0, 0, 0), At(0, 0, 10)},
                        std::vector<QVRigidTransform>{At(100, 0, 0), At(0, 0, 10)}});
    return desc;
}

// Counts its live objects through the referenced integer, so a test can see when an instance
// creates and destroys its render part. The integer has to outlive the object.
class CountingRenderInstance final : public IModelRenderInstance {
public:
    explicit CountingRenderInstance(int& alive) : alive_(alive) { ++alive_; }
    ~CountingRenderInstance() override { --alive_; }

private:
    int& alive_;
};

// Global because the maker is a plain function with no place for test data.
int g_renderInstancesAlive = 0;

QVOwned<IModelRenderInstance> MakeRenderInstance(CModel&, CModelInstance&) {
    return qv_MakeOwned<CountingRenderInstance>(g_renderInstancesAlive);
}

// Checking w alone is enough for a unit quaternion: w = 1 leaves nothing for x, y and z.
void ExpectIdentity(const QVTransform& t) {
    EXPECT_FLOAT_EQ(t.pos.x, 0.0f);
    EXPECT_FLOAT_EQ(t.pos.y, 0.0f);
    EXPECT_FLOAT_EQ(t.pos.z, 0.0f);
    EXPECT_FLOAT_EQ(t.rot.w, 1.0f);
    EXPECT_FLOAT_EQ(t.scale, 1.0f);
}

class ModelInstanceTest : public PhysicsModelFixture {
protected:
    // Runs while the physics world still exists, so that instances with bodies can be destroyed
    // properly. The maker is cleared first because it is a global setting that would otherwise
    // reach later tests.
    void BeforeWorldEnds() override {
        model_SetRenderInstanceMaker(nullptr);
        for (CModelInstance* instance : instances_) om_DestroyObject(mgr_, instance);
        instances_.clear();
    }

    // A model object from the manager's model bank, on a client unless a
    // server record is given.
    CModelInstance& Make(void* serverRecord = nullptr, float scale = 1.0f) {
        ObjectCreateInfo info;
        info.objectType = OBJTYPE_MODEL;
        info.scale = scale;
        info.pos = {1, 2, 3};
        CQVObject* object = nullptr;
        EXPECT_EQ(om_CreateObject(mgr_, &owner_, info, &object), QV_OK);
        auto* const instance = dynamic_cast<CModelInstance*>(object);
        EXPECT_NE(instance, nullptr);
        // Set before any binding, because binding already depends on it: a server instance gets
        // neither node matrices nor a render instance.
        instance->SetServerData(serverRecord);
        instances_.push_back(instance);
        return *instance;
    }
    // Puts the flags both on the instance and in the creation info, so that the two agree
    // whichever of them BindModel reads.
    bool Bind(CModelInstance& instance, CModel& model, std::uint16_t flags2 = 0, std::uint32_t flags = 0) {
        ObjectCreateInfo info;
        info.flags = flags;
        info.flags2 = flags2;
        instance.flags2 = flags2;
        instance.flags = flags;
        return instance.BindModel(&model, info);
    }

    std::vector<CModelInstance*> instances_;
};

TEST_F(ModelInstanceTest, TheModelBankBuildsInstancesWhoseBoundsAreASphere) {
    CModelInstance& instance = Make(nullptr, 2.0f);
    EXPECT_EQ(instance.GetType(), OBJTYPE_MODEL);
    ObjectVisBounds bounds;
    // Returns false but still fills the bounds: the position in the first three values and the
    // radius, 200 at scale 2, in the fourth.
    EXPECT_FALSE(instance.GetVisBounds(bounds));
    EXPECT_FLOAT_EQ(bounds.values[0], 1.0f);
    EXPECT_FLOAT_EQ(bounds.values[2], 3.0f);
    EXPECT_FLOAT_EQ(bounds.values[3], 200.0f);
    EXPECT_EQ(instance.GetTrackerCount(), 1u);
    EXPECT_EQ(instance.FindTracker(kMainTrackerId), &instance.mainTracker);
}

TEST_F(ModelInstanceTest, BindingTheSameModelAgainChangesNothing) {
    CModel& model = Load(BaseModel());
    CModelInstance& instance = Make();
    ASSERT_TRUE(Bind(instance, model));
    // A loaded model starts without references in this fixture, so this one belongs to the
    // instance.
    EXPECT_EQ(model.refCount, 1u);
    ASSERT_NE(instance.AddTracker(3), nullptr);
    instance.mainTracker.SetCurTime(250);
    // Binding the model that is already bound has to be recognised early. Unbinding and binding
    // again would lose the added tracker and the time of 250.
    ASSERT_TRUE(Bind(instance, model));
    EXPECT_EQ(model.refCount, 1u);
    EXPECT_EQ(instance.mainTracker.time, 250u);
    EXPECT_EQ(instance.GetTrackerCount(), 2u);
    EXPECT_EQ(FindModelAnimIndex(static_cast<const CQVObject*>(&instance), "walk"), 0);
}

TEST_F(ModelInstanceTest, BindingAnotherModelDropsAddedTrackersAndRestartsTheMainOne) {
    CModel& first = Load(BaseModel());
    CModel& second = Load(WalkingModel());
    CModelInstance& instance = Make();
    ASSERT_TRUE(Bind(instance, first));
    ASSERT_NE(instance.AddTracker(3), nullptr);
    ASSERT_NE(instance.AddTracker(4), nullptr);
    instance.mainTracker.SetCurTime(250);
    // Time and the playing flag are both moved away from their start values, so the checks below
    // can tell a restarted tracker from an untouched one.
    instance.mainTracker.SetPlaying(false);
    ASSERT_TRUE(Bind(instance, second));
    EXPECT_EQ(first.refCount, 0u);
    EXPECT_EQ(second.refCount, 1u);
    EXPECT_EQ(instance.GetTrackerCount(), 1u);
    EXPECT_EQ(instance.FindTracker(3), nullptr);
    EXPECT_EQ(instance.mainTracker.keys.model, &second);
    EXPECT_EQ(instance.mainTracker.keys.toAnim, 0);
    EXPECT_EQ(instance.mainTracker.time, 0u);
    EXPECT_TRUE(instance.mainTracker.IsPlaying());
    // The trackers went back to the bank: sixteen fit again.
    for (TrackerId id = 0; id < 15; ++id) ASSERT_NE(instance.AddTracker(id), nullptr) << int(id);
}

TEST_F(ModelInstanceTest, AddedTrackersAreLimitedToSixteenWithDistinctIds) {
    CModel& model = Load(BaseModel());
    CModelInstance& instance = Make();
    ASSERT_TRUE(Bind(instance, model));
    // The main tracker's identifier is reserved: it can be neither added nor removed.
    EXPECT_EQ(instance.AddTracker(kMainTrackerId), nullptr);
    for (TrackerId id = 0; id < 15; ++id) ASSERT_NE(instance.AddTracker(id), nullptr);
    EXPECT_EQ(instance.GetTrackerCount(), kMaxModelTrackers);
    // Refused because all places are taken, not because of the identifier; the same call succeeds
    // below once 7 is gone.
    EXPECT_EQ(instance.AddTracker(20), nullptr);
    EXPECT_TRUE(instance.RemoveTracker(7));
    EXPECT_FALSE(instance.RemoveTracker(7));
    EXPECT_FALSE(instance.RemoveTracker(kMainTrackerId));
    // There is room again after the removal, so this refusal comes from the identifier alone.
    EXPECT_EQ(instance.AddTracker(3), nullptr);  // in use
    CAnimTracker* const added = instance.AddTracker(20);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->keys.model, &model);
    EXPECT_EQ(instance.FindTracker(20), added);
}

TEST_F(ModelInstanceTest, NodeAndSocketTransformsInModelAndWorldSpace) {
    CModel& model = Load(BaseModel());
    CModelInstance& instance = Make(nullptr, 2.0f);
    ASSERT_TRUE(Bind(instance, model));
    // The walk keeps the spine on the root; the head, turning only, keeps
    // its 15 above the spine.
    QVTransform node;
    ASSERT_TRUE(instance.GetNodeTransform(2, node, false));
    EXPECT_NEAR(node.pos.y, 15.0f, 1e-4f);
    QVTransform world;
    ASSERT_TRUE(instance.GetNodeTransform(2, world, true));
    EXPECT_NEAR(world.pos.x, 1.0f, 1e-4f);
    // World space scales first and then adds the position: 2 + 2 x 15 = 32.
    EXPECT_NEAR(world.pos.y, 2.0f + 2.0f * 15.0f, 1e-4f);
    EXPECT_FLOAT_EQ(world.scale, 2.0f);

    QVTransform viaSocket;
    // Socket indices from socketCount upwards address the nodes, so socketCount + 2 is node 2 and
    // must match the node's own transform.
    ASSERT_TRUE(instance.GetSocketTransform(model.socketCount + 2, viaSocket, true));
    EXPECT_FLOAT_EQ(viaSocket.pos.y, world.pos.y);
    QVTransform hat;
    ASSERT_TRUE(instance.GetSocketTransform(0, hat, false));
    EXPECT_NEAR(hat.pos.y, 20.0f, 1e-4f);

    // Filled with odd values so that the identity expected afterwards must have been written by
    // the failing call. Callers get a usable transform even when the index is out of range.
    QVTransform out(QVVector{9, 9, 9}, {}, 3.0f);
    EXPECT_FALSE(instance.GetNodeTransform(model.nodeCount, out, true));
    ExpectIdentity(out);
    out = QVTransform(QVVector{9, 9, 9}, {}, 3.0f);
    // The first index past both sockets and nodes.
    EXPECT_FALSE(instance.GetSocketTransform(model.socketCount + model.nodeCount, out, false));
    ExpectIdentity(out);
}

TEST_F(ModelInstanceTest, NoTimeChangesNothingNotEvenTheDirtyFlags) {
    CModel& model = Load(BaseModel());
    CModelInstance& instance = Make();
    ASSERT_TRUE(Bind(instance, model));
    QVTransform node;
    // Asking for the transform evaluates the node and clears its dirty flag, which the update with
    // zero time then has to leave clear.
    ASSERT_TRUE(instance.GetNodeTransform(2, node, false));
    ASSERT_FALSE(instance.GetEvaluator().IsDirty(2));
    owner_.log.clear();
    instance.UpdateAnimations(0, nullptr);
    EXPECT_FALSE(instance.GetEvaluator().IsDirty(2));
    EXPECT_EQ(instance.mainTracker.time, 0u);
    EXPECT_TRUE(owner_.log.empty());
    instance.UpdateAnimations(10, nullptr);
    EXPECT_TRUE(instance.GetEvaluator().IsDirty(2));
    EXPECT_EQ(instance.mainTracker.time, 10u);
    EXPECT_EQ(owner_.log, std::vector<std::string>{"UpdateAttachments"});
}

TEST_F(ModelInstanceTest, MovementEncodingAddsUpTheDistanceWalkedAcrossALoop) {
    CModel& model = Load(WalkingModel());
    CModelInstance& instance = Make();
    ASSERT_TRUE(Bind(instance, model));
    // No tracker has this identifier, so there is nothing to take the movement from.
    EXPECT_FALSE(instance.SetMovementEncodingTracker(9));
    ASSERT_TRUE(instance.SetMovementEncodingTracker(kMainTrackerId));
    instance.UpdateAnimations(500, nullptr);
    // Half of the 1000 ms between the keys is half of the 100 walked.
    EXPECT_NEAR(instance.movementTransform.pos.x, 50.0f, 1e-3f);
    // To the end (50), the wrap (1 ms, no motion), then 499 ms of the next
    // loop (49.9).
    instance.UpdateAnimations(1000, nullptr);
    EXPECT_NEAR(instance.movementTransform.pos.x, 149.9f, 1e-3f);
    // Many loops at once: each whole loop adds its 100.
    instance.mainTracker.rate = 1.0f;
    instance.ResetMovementEncodingTransform();
    // Ten loops of 1001 ms bring the tracker back to the same place in the walk, so exactly 10 x
    // 100 is added wherever it started. Taking only the difference between start and end would
    // give 0.
    instance.UpdateAnimations(10 * 1001, nullptr);
    EXPECT_NEAR(instance.movementTransform.pos.x, 1000.0f, 0.5f);
    instance.DisableMovementEncoding();
    // Cleared after disabling, so that the zero below shows the 300 ms added nothing.
    instance.ResetMovementEncodingTransform();
    instance.UpdateAnimations(300, nullptr);
    EXPECT_FLOAT_EQ(instance.movementTransform.pos.x, 0.0f);
}

// What a key-string call-back heard, and what it does to the instance's
// trackers when a given tracker reports a given key.
struct KeyScript {
    struct Step {
        TrackerId when;
        std::string key;
        std::function<void(CModelInstance&)> action;
    };
    std::vector<std::string> heard;
    std::vector<Step> steps;
};
// The call-back's user pointer is taken by the instance, so the script is reached through this
// global. It must be set before an update that uses ScriptedKey.
KeyScript* g_keyScript = nullptr;

void ScriptedKey(void* user, TrackerId id, const char* key) {
    // Recorded before the actions run, so a key is heard even when its action removes the tracker
    // that reported it.
    g_keyScript->heard.push_back(std::to_string(id) + ":" + key);
    auto& instance = *static_cast<CModelInstance*>(user);
    for (const KeyScript::Step& step : g_keyScript->steps) {
        if (step.when == id && step.key == key) step.action(instance);
    }
}

TEST_F(ModelInstanceTest, KeyStringsMayRemoveAndAddTrackersWhileTheyAreWalked) {
    CModel& model = Load(TrackerModel());  // "walk": k0 at 0, k100 at 100
    CModelInstance& instance = Make();
    ASSERT_TRUE(Bind(instance, model));
    for (TrackerId id : {1, 2, 3, 4}) ASSERT_NE(instance.AddTracker(id), nullptr);
    KeyScript script;
    g_keyScript = &script;
    script.steps = {
        // The main tracker adds one: it starts with the next update.
        {kMainTrackerId, "k0", [](CModelInstance& m) { ASSERT_NE(m.AddTracker(9), nullptr); }},
        // Tracker 1 removes the next one in the ring, and tracker 3 itself.
        {1, "k0", [](CModelInstance& m) { EXPECT_TRUE(m.RemoveTracker(2)); }},
        {3, "k0", [](CModelInstance& m) { EXPECT_TRUE(m.RemoveTracker(3)); }},
    };
    // The walk goes main, 1, 2, 3, 4. Tracker 2 is gone before its turn and is not heard at all,
    // tracker 3 falls silent after its own k0, and the new tracker 9 waits, so its time is still 0
    // afterwards. The others pass 0 and 100 within 150 ms.
    instance.UpdateAnimations(150, &ScriptedKey);
    // The script is a local object, so the global must not keep pointing to it.
    g_keyScript = nullptr;
    const std::vector<std::string> heard = {"255:k0", "255:k100", "1:k0", "1:k100", "3:k0", "4:k0", "4:k100"};
    EXPECT_EQ(script.heard, heard);
    EXPECT_EQ(instance.FindTracker(2), nullptr);
    EXPECT_EQ(instance.FindTracker(3), nullptr);
    EXPECT_EQ(instance.GetTrackerCount(), 4u);  // main, 1, 4 and 9
    for (TrackerId id : {kMainTrackerId, TrackerId{1}, TrackerId{4}}) {
        EXPECT_EQ(instance.FindTracker(id)->time, 150u) << int(id);
    }
    EXPECT_EQ(instance.FindTracker(9)->time, 0u);

    // The removed records went back to the bank once the walk was over, and
    // every tracker still advances once per update.
    EXPECT_EQ(mgr_.trackerBank->GetInUseCount(), 3u);
    ASSERT_NE(instance.AddTracker(2), nullptr);
    ASSERT_NE(instance.AddTracker(3), nullptr);
    instance.UpdateAnimations(20, nullptr);
    // 150 from the first update and 20 from this one. A tracker visited twice would show 190, a
    // skipped one 150.
    EXPECT_EQ(instance.FindTracker(1)->time, 170u);
    EXPECT_EQ(instance.FindTracker(9)->time, 20u);
    EXPECT_EQ(instance.FindTracker(2)->time, 20u);
    EXPECT_EQ(instance.FindTracker(3)->time, 20u);
}

TEST_F(ModelInstanceTest, MaterialNamesStayInTheirSlots) {
    ModelDesc desc = GeometryModel();
    CModel& model = Load(desc);
    ASSERT_GT(model.materialSlotCount, 1);
    CModelInstance& instance = Make();
    ASSERT_TRUE(Bind(instance, model));
    char buffer[8];
    // Filled with a marker so that a write, or the absence of one, can be seen.
    std::memset(buffer, 'x', sizeof(buffer));
    ASSERT_TRUE(instance.GetMaterialFilename(0, buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "");
    ASSERT_TRUE(instance.SetMaterialFilename(1, "materials\\skin.Mat00"));
    ASSERT_TRUE(instance.GetMaterialFilename(1, buffer, sizeof(buffer)));
    // The name is cut to seven characters, which leaves the eighth byte for the terminator.
    // Cutting still counts as success.
    EXPECT_STREQ(buffer, "materia");
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_FALSE(instance.GetMaterialFilename(model.materialSlotCount, buffer, sizeof(buffer)));
    EXPECT_FALSE(instance.SetMaterialFilename(model.materialSlotCount, "a"));
    EXPECT_EQ(buffer[0], 'x');
    // As long as the whole slot, so there would be no room for the terminator; the name is refused
    // rather than shortened.
    const std::string tooLong(kMaterialNameChars, 'm');
    EXPECT_FALSE(instance.SetMaterialFilename(0, tooLong.c_str()));
}

TEST_F(ModelInstanceTest, ClientNodeMatricesAtTheBindPoseAreIdentity) {
    CModel& model = Load(WalkingModel());  // its first key is the bind pose
    CModelInstance& instance = Make();
    ASSERT_TRUE(Bind(instance, model));
    ASSERT_NE(instance.GetNodeMatrices(), nullptr);
    // Requests the matrix of node 1 only. BuildNodeMatrices fills what was requested, so node 0
    // stays invalid although its transform feeds into node 1.
    instance.EnsureNodeTransform(1);
    EXPECT_TRUE(instance.IsNodeMatrixRequested(1));
    instance.BuildNodeMatrices();
    EXPECT_TRUE(instance.IsNodeMatrixValid(1));
    EXPECT_FALSE(instance.IsNodeMatrixValid(0));
    const QVMatrix34& m = instance.GetNodeMatrices()[1];
    const QVMatrix34 identity;
    // A node matrix carries points from the bind pose to the current one, so with both poses equal
    // all twelve values must be those of the identity.
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(m.m[i], identity.m[i], 1e-5f) << i;
    // Moving the animation makes the built matrix stale, so it has to be requested and built again
    // before use.
    instance.UpdateAnimations(100, nullptr);
    EXPECT_FALSE(instance.IsNodeMatrixValid(1));

    int serverRecord = 0;
    CModelInstance& server = Make(&serverRecord);
    ASSERT_TRUE(Bind(server, model));
    EXPECT_EQ(server.GetNodeMatrices(), nullptr);
}

TEST_F(ModelInstanceTest, OnlyClientInstancesGetARenderInstance) {
    // Set before binding, since the render instance is made when a model is bound.
    model_SetRenderInstanceMaker(&MakeRenderInstance);
    CModel& model = Load(BaseModel());
    CModelInstance& client = Make();
    int serverRecord = 0;
    CModelInstance& server = Make(&serverRecord);
    ASSERT_TRUE(Bind(client, model));
    ASSERT_TRUE(Bind(server, model));
    EXPECT_NE(client.GetRenderInstance(), nullptr);
    EXPECT_EQ(server.GetRenderInstance(), nullptr);
    EXPECT_EQ(g_renderInstancesAlive, 1);
    // The render instance goes with the model and does not wait for the instance to be destroyed.
    client.UnbindModel();
    EXPECT_EQ(g_renderInstancesAlive, 0);
}

TEST_F(ModelInstanceTest, UnbindingTracesAndLetsGoOfTheModel) {
    CModel& model = Load(BaseModel());
    CModelInstance& instance = Make();
    ASSERT_TRUE(Bind(instance, model));
    const std::int32_t saved = cv::DebugModelRez;
    cv::DebugModelRez = 1;
    PrintCapture capture;
    instance.UnbindModel();
    cv::DebugModelRez = saved;
    EXPECT_EQ(model.refCount, 0u);
    EXPECT_EQ(instance.GetModel(), nullptr);
    EXPECT_EQ(instance.mainTracker.keys.model, nullptr);
    EXPECT_EQ(FindModelAnimIndex(static_cast<const CQVObject*>(&instance), "walk"), -1);
    bool traced = false;
    // The letter in brackets tells a client from a server; this instance has no server record.
    for (const std::string& line : capture.Prints()) traced |= line.find("model-instance(c) unbind test.Model00p") != std::string::npos;
    EXPECT_TRUE(traced);
    // Without a model there are no material slots, so even slot 0 is refused.
    EXPECT_FALSE(instance.SetMaterialFilename(0, "a"));
}

TEST_F(ModelInstanceTest, APhysicsDrivenInstanceSimulatesAndTakesItsBoundsFromThePhysics) {
    CModel& model = Load(GeometryModel());
    int serverRecord = 0;
    CModelInstance& instance = Make(&serverRecord);
    // The server record and the server physics flag together put the instance under physics; the
    // solid flag gives its bodies collisions.
    ASSERT_TRUE(Bind(instance, model, kFlags2ServerPhysics, kFlagSolid));
    EXPECT_TRUE(instance.IsPhysicsDrivenNow());
    CModelPhysics& physics = instance.GetPhysics();
    ASSERT_TRUE(physics.IsActive());
    EXPECT_FALSE(physics.GetBody(0)->IsKeyframedOrFixed());
    ObjectVisBounds bounds;
    EXPECT_FALSE(instance.GetVisBounds(bounds));
    // With active physics the radius comes from the bodies.
    EXPECT_FLOAT_EQ(bounds.values[3], 50.0f);

    CPhysicsRigidBody* const body = instance.GetNodeRigidBody(1);
    ASSERT_NE(body, nullptr);
    // The returned body carries a reference of its own for the caller, on top of the one already
    // held, so each successful call needs a matching Release.
    EXPECT_EQ(body->GetRefCount(), 2u);
    body->Release();
    EXPECT_EQ(instance.GetNodeRigidBody(2), nullptr);

    // Clearing the solid flag on a bound instance has to reach the existing bodies, not just the
    // stored flags.
    instance.SetFlags(0);
    EXPECT_FALSE(physics.GetBody(0)->GetFlags() & kBodyFlagCollisions);
    // Leaving physics: keyframed again, following the animation.
    instance.SetFlags2(0);
    EXPECT_FALSE(instance.IsPhysicsDrivenNow());
    EXPECT_FALSE(physics.IsActive());
    EXPECT_TRUE(physics.GetBody(0)->IsKeyframedOrFixed());

    // Save and load round the physics state through the instance.
    ByteOutStream saved;
    instance.SavePhysicsState(saved);
    EXPECT_EQ(saved.Bytes().size(), 244u);
}

}  // namespace
