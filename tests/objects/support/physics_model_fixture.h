// A started physics kit with one world, an owner that hands it out, and the
// pieces a model's physics state is driven with (an evaluator and a main
// tracker over one block).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "objects/base/chunk_allocator.h"
#include "objects/base/object_mgr.h"
#include "objects/instances/model_physics.h"
#include "objects/models/anim_tracker.h"
#include "objects/models/model.h"
#include "objects/models/node_evaluator.h"
#include "model_fixtures.h"
#include "support/byte_out_stream.h"
#include "recording_owner.h"
#include "world/physics/physics_system.h"
#include "world/physics/physics_world.h"
#include "world/physics/rigid_body.h"

// The evaluator, the main tracker and the physics state of one model.
struct PhysicsRig {
    // First: the evaluator and the physics state use it until they go.
    std::vector<std::uint64_t> block;
    CNodeEvaluator evaluator;
    CAnimTracker tracker;
    CModelPhysics physics;

    bool Bind(const CModel& model) {
        const std::uint64_t bytes = CNodeEvaluator::GetBlockSize(model) + CModelPhysics::GetStateSize(&model) + 16;
        block.assign(bytes / 8 + 1, 0);
        CChunkAllocator carver(block.data(), block.size() * 8);
        tracker.Init(&model, 0);
        tracker.RingInit();
        return evaluator.Bind(model, carver) && physics.Bind(&model, carver);
    }
    ModelPoseSource Pose(const CQVObject* object = nullptr) { return ModelPoseSource{evaluator, tracker, object}; }
};

class PhysicsModelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CPhysicsSystem::Instance().Init());
        world_ = CPhysicsSystem::Instance().CreateWorld({-100000, -100000, -100000}, {100000, 100000, 100000});
        ASSERT_TRUE(world_);
        owner_.physicsWorld = world_.get();
        owner_.mgr = &mgr_;
    }
    void TearDown() override {
        // Everything that holds bodies goes before the world.
        BeforeWorldEnds();
        mgr_.Term();
        models_.clear();
        CPhysicsSystem::Instance().ReleaseWorld(std::move(world_));
        CPhysicsSystem::Instance().Term();
    }
    virtual void BeforeWorldEnds() {}

    // Reads a model from its description; the test keeps it alive.
    CModel& Load(const ModelDesc& desc) {
        models_.push_back(std::make_unique<CModel>());
        EXPECT_EQ(ReadBytes(*models_.back(), WriteModelFile(desc)), QV_OK);
        return *models_.back();
    }

    void Step(int frames, float frameTime = 1.0f / 60.0f) {
        for (int i = 0; i < frames; ++i) world_->Step(frameTime, PhysicsFixedStep(45), 2);
    }

    QVOwned<CPhysicsWorld> world_;
    ObjectMgr mgr_;
    RecordingOwner owner_;
    std::vector<std::unique_ptr<CModel>> models_;
};

inline QVRigidTransform BodyPlacement(const CPhysicsRigidBody& body) {
    QVRigidTransform t;
    body.GetTransform(t.pos, t.rot);
    return t;
}
