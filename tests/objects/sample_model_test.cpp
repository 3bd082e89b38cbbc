/*
 * Loads two built model files through the model database and checks what the reader made of them,
 * then plays one animation from end to end. The resource tree has to be added to the file manager
 * before a model can be loaded. In the last test the asset handler loads the model, a tracker
 * turns elapsed time into a position in the walk, and an evaluator turns that position into node
 * poses, which are compared with golden values.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/manager/file_mgr.h"
#include "objects/models/anim_tracker.h"
#include "objects/base/chunk_allocator.h"
#include "objects/models/model.h"
#include "objects/models/model_db.h"
#include "objects/models/model_resource_handler.h"
#include "objects/models/node_evaluator.h"
#include "support/temp_folder.h"
#include "world/physics/constraint_data.h"
#include "world/physics/physics_shape.h"

namespace {

#include "golden/anim_golden.inc"

class SampleModels : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(GetFileMgr().AddTree(QV_TEST_BINARY_DIR "/bin/Drossvale.qvar"), nullptr);
    }
    // Runs even when the assertion in SetUp fails, so both calls must cope with nothing loaded.
    // The order is the reverse of use: models first, then the files they came from.
    void TearDown() override {
        CModelDB::Instance().Shutdown();
        GetFileMgr().Term();
    }
};

TEST_F(SampleModels, TheSampleHasWhatItsSourceSays) {
    CModel* const model = CModelDB::Instance().LoadModel("models\\sample.Model00p");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->nodeCount, 6u);
    EXPECT_STREQ(model->nodes[3]->name, "head");
    // Asserted rather than expected, like the other counts that guard an index: the lines below
    // would read past the end if the count were wrong.
    ASSERT_EQ(model->animList.Count(), 2u);
    std::uint32_t index = 0;
    const CModelAnim* const walk = model->FindAnimByName("walk", &index);
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->keyframeCount, 3u);
    EXPECT_EQ(walk->GetLength(), 800u);
    EXPECT_STREQ(walk->keyframes[1].keyString, "footstep left");
    // Key 2 is the last of the three and node 0 the root, so the root itself has moved 80 along z
    // by the end of the walk.
    EXPECT_FLOAT_EQ(walk->GetKeyTransform(2, 0, *model).pos.z, 80.0f);  // root motion
    EXPECT_EQ(walk->interpolationMs, 150);
    EXPECT_EQ(model->weightSetCount, 1u);
    EXPECT_EQ(model->socketCount, 1u);
    EXPECT_STREQ(model->sockets[0].name, "hat");
    ASSERT_EQ(model->physicsNodeCount, 3u);
    EXPECT_EQ(model->physicsNodes[0].shape->GetType(), kShapeBox);
    EXPECT_EQ(model->physicsNodes[1].shape->GetType(), kShapeSphere);
    EXPECT_EQ(model->physicsNodes[2].shape->GetType(), kShapeCapsule);
    ASSERT_EQ(model->constraintCount, 2u);
    EXPECT_EQ(model->constraints[0].data->kind, ConstraintKind::kRagdoll);
    EXPECT_EQ(model->constraints[1].data->kind, ConstraintKind::kHinge);
    EXPECT_EQ(model->physicsWeightSetCount, 1u);
    EXPECT_EQ(model->pieceCount, 2u);
    EXPECT_EQ(model->materialSlotCount, 3);
    // LOD indexes start at 0, so at 500 the piece has left its first LOD for the second.
    EXPECT_EQ(model->pieces[0].GetLODIndex(0, 500.0f), 1u);
}

TEST_F(SampleModels, TheFallbackHasOneNode) {
    CModel* const model = CModelDB::Instance().LoadModel("engine\\default.Model00p");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->nodeCount, 1u);
    EXPECT_EQ(model->animList.Count(), 0u);
    EXPECT_EQ(model->pieceCount, 0u);
    EXPECT_EQ(model->radius, 10.0f);
}

void RecordKey(void* user, TrackerId, const char* keyString) {
    // The cast holds only because Update is given a vector of strings as its user pointer. The
    // text is copied, so the result does not depend on the model staying loaded.
    static_cast<std::vector<std::string>*>(user)->emplace_back(keyString);
}

TEST_F(SampleModels, TheWalkPlaysThroughTheModelHandler) {
    ASSERT_TRUE(model_RegisterAssetHandler());
    IAssetHandler* const handler = GetExtensionRegistry().Find("Model00p");
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(handler->LoadAsset("models\\sample.Model00p"));
    // FindLoaded does not load anything, so a hit proves that the handler put the model into the
    // shared database.
    CModel* const model = CModelDB::Instance().FindLoaded("models\\sample.Model00p");
    ASSERT_NE(model, nullptr);
    const std::int32_t walk = FindModelAnimIndex(model, "walk");
    ASSERT_GE(walk, 0);

    CAnimTracker tracker;
    tracker.Init(model, static_cast<std::uint32_t>(walk));
    tracker.RingInit();
    std::vector<std::string> keys;
    std::uint32_t loops = 0;
    // The walk lasts 800 ms, so 1700 ms is two full loops and 100 ms more. Each loop calls out two
    // footsteps, and the last 100 ms end before the next one, which gives four strings.
    tracker.Update(1700, &RecordKey, &keys, &loops);  // two walks and a bit
    EXPECT_EQ(loops, 2u);
    EXPECT_EQ(keys, (std::vector<std::string>{"footstep left", "footstep right", "footstep left", "footstep right"}));

    // The byte size is used as a count of 64-bit elements, so the block is larger than needed and
    // aligned for 64-bit values. It is declared before the evaluator, which works inside it, and
    // so outlives it.
    std::vector<std::uint64_t> block(CNodeEvaluator::GetBlockSize(*model));
    CChunkAllocator carver(block.data(), block.size() * sizeof(std::uint64_t));
    CNodeEvaluator evaluator;
    ASSERT_TRUE(evaluator.Bind(*model, carver));
    for (const GoldenSamplePose& golden : kGoldenSampleWalk) {
        SCOPED_TRACE(golden.time);
        tracker.SetCurTime(golden.time);
        // The evaluator caches poses. Without this a later golden time could be answered with the
        // pose of the one before.
        evaluator.DirtyAll();
        // Evaluate works on the nodes asked for, and the loop below reads the cached pose of each
        // node, so all of them are marked.
        for (std::uint32_t n = 0; n < model->nodeCount; ++n) evaluator.MarkNeeded(n);
        ASSERT_TRUE(evaluator.Evaluate(nullptr, tracker));
        for (std::uint32_t n = 0; n < model->nodeCount; ++n) {
            const QVRigidTransform& pose = evaluator.GetCached(n);
            const GoldenNodePose& expected = golden.nodes[n];
            EXPECT_NEAR(pose.pos.x, expected.pos[0], 1e-3f) << model->nodes[n]->name;
            EXPECT_NEAR(pose.pos.y, expected.pos[1], 1e-3f) << model->nodes[n]->name;
            EXPECT_NEAR(pose.pos.z, expected.pos[2], 1e-3f) << model->nodes[n]->name;
            EXPECT_NEAR(pose.rot.x, expected.rot[0], 1e-4f) << model->nodes[n]->name;
            EXPECT_NEAR(pose.rot.w, expected.rot[3], 1e-4f) << model->nodes[n]->name;
        }
    }
    evaluator.Clear();

    TempFolder folder;
    const std::string report = folder.Disk("models.csv");
    ASSERT_TRUE(CModelDB::Instance().LogModels(report.c_str()));
    std::ifstream in(report);
    std::stringstream text;
    text << in.rdbuf();
    // The leading newline ties the name to the start of a row, and requires that at least one line
    // comes before it.
    EXPECT_NE(text.str().find("\nmodels\\sample.Model00p, 1, "), std::string::npos);
    // The handler is used for the last time here; it must still be registered.
    handler->UnloadAsset("models\\sample.Model00p");
    model_UnregisterAssetHandler();
}

}  // namespace
