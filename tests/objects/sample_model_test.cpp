#include <gtest/gtest.h>

#include "files/file_mgr.h"
#include "objects/model.h"
#include "objects/model_db.h"
#include "world/physics/constraint_data.h"
#include "world/physics/physics_shape.h"

namespace {

class SampleModels : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(GetFileMgr().AddTree(QV_TEST_BINARY_DIR "/bin/Drossvale.qvar"), nullptr);
    }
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
    ASSERT_EQ(model->animList.Count(), 2u);
    std::uint32_t index = 0;
    const CModelAnim* const walk = model->FindAnimByName("walk", &index);
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->keyframeCount, 3u);
    EXPECT_EQ(walk->GetLength(), 800u);
    EXPECT_STREQ(walk->keyframes[1].keyString, "footstep left");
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

}  // namespace
