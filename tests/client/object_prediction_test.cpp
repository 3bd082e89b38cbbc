// Prediction and smoothing on the engine's clock under the test's hand:
// direct application, the curve's shape, the divergence snap, hidden buffering, equal sample
// times, a settle that a solid neighbour cannot hold off, and the rotation blend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "client/client_settings.h"
#include "client/interface/client_object_slots.h"
#include "client/manager/client_mgr.h"
#include "client/prediction/object_prediction.h"
#include "client/session/client_shell.h"
#include "objects/base/object_types.h"
#include "objects/base/qv_object.h"
#include "qv_object_create_info.h"
#include "qv_physics.h"
#include "support/byte_in_stream.h"
#include "tests/client/support/client_fixture.h"
#include "tests/support/virtual_clock.h"
#include "tools/world/box_world.h"
#include "tools/world/world_writer.h"
#include "world/file/world_shared_bsp.h"
#include "world/move/move_flags.h"
#include "world/parts/world_client_bsp.h"

namespace {

bool IsFinite(const QVVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

class Prediction : public ClientFixture {
protected:
    void SetUp() override {
        SetUpClient();
        ASSERT_EQ(Init(), QV_OK);
        session_ = std::make_unique<CClientShell>(manager_->GetNetMgr(), 2);
        cv::Prediction = 1;
        cv::PredictionHistorySize = 2;
        cl_ResetSmoothingClock();
    }
    void TearDown() override {
        session_.reset();
        cv::Prediction = 1;
        cv::PredictionHistorySize = 2;
        ClientFixture::TearDown();
    }
    CQVObject* Add(std::uint32_t flags = 0) {
        ObjectCreateInfo info;
        info.objectType = OBJTYPE_OBJECT;
        info.flags = flags;
        CQVObject* object = nullptr;
        EXPECT_EQ(manager_->AddObject(static_cast<std::uint16_t>(70 + count_++), info, &object, true, true), QV_OK);
        return object;
    }
    void Frame(std::uint64_t ms) {
        clock_.AdvanceMs(ms);
        manager_->GetTimers().AdvanceTo(clock_.NowMs());
        UpdatePredictedObjects(*session_);
    }

    VirtualClock clock_;
    std::unique_ptr<CClientShell> session_;
    int count_ = 0;
};

// Smoothing off: each position and rotation is the object's at once.
TEST_F(Prediction, OffAppliesEverySampleAtOnce) {
    cv::Prediction = 0;
    CQVObject* const object = Add();
    AddPositionSample(session_.get(), *object, {5.0f, 6.0f, 7.0f}, false, false, 1.0);
    EXPECT_EQ(object->pos, QVVector(5.0f, 6.0f, 7.0f));
    const QVRotation turned = quat_FromEuler(0.0f, 0.5f, 0.0f);
    AddRotationSample(session_.get(), *object, turned, 1.0, false);
    EXPECT_EQ(object->rotation, turned);
    bool told = false;
    for (const std::string& call : RecordedCalls()) told = told || call.rfind("OnObjectMove", 0) == 0;
    EXPECT_TRUE(told);
}

// The game hears of each move and turn before it is made: the object is
// still where it was when the game is told.
TEST_F(Prediction, OffTellsTheGameFirst) {
    cv::Prediction = 0;
    CQVObject* const object = Add();
    std::vector<QVVector> positionsWhenTold;
    std::vector<QVRotation> rotationsWhenTold;
    script_.On("OnObjectMove", [&](const TestClientCall& call, std::uintptr_t*) {
        positionsWhenTold.push_back(call.object->pos);
        return false;
    });
    script_.On("OnObjectRotate", [&](const TestClientCall& call, std::uintptr_t*) {
        rotationsWhenTold.push_back(call.object->rotation);
        return false;
    });
    AddPositionSample(session_.get(), *object, {5.0f, 6.0f, 7.0f}, false, false, 1.0);
    AddRotationSample(session_.get(), *object, quat_FromEuler(0.0f, 0.5f, 0.0f), 1.0, false);
    ASSERT_EQ(positionsWhenTold.size(), 1u);
    EXPECT_EQ(positionsWhenTold[0], QVVector(0.0f, 0.0f, 0.0f));
    ASSERT_EQ(rotationsWhenTold.size(), 1u);
    EXPECT_EQ(rotationsWhenTold[0], QVRotation());
}

// A sample within 0.1 of the last one settles the object: it ends exactly
// at the last sample and never runs past it, however long it runs on.
TEST_F(Prediction, ANearSampleSettlesAtTheLastSample) {
    CQVObject* const object = Add();
    AddPositionSample(session_.get(), *object, {0.0f, 0.0f, 0.0f}, true, true, 0.0);
    AddPositionSample(session_.get(), *object, {10.0f, 0.0f, 0.0f}, false, false, 0.05);
    AddPositionSample(session_.get(), *object, {20.0f, 0.0f, 0.0f}, false, false, 0.1);
    Frame(16);
    const QVVector last(20.05f, 0.0f, 0.0f);
    AddPositionSample(session_.get(), *object, last, false, false, 0.15);
    float farthest = 0.0f;
    for (int i = 0; i < 60; ++i) {
        Frame(16);
        farthest = std::max(farthest, object->pos.x);
    }
    EXPECT_EQ(object->pos, last);
    EXPECT_LE(farthest, last.x) << "no extrapolation past the last sample";
    EXPECT_FALSE(session_->GetPositionList().IsLinked());
}

// A solid object moves by sweeping, and the client's copy of a solid object
// above it holds it off. Where it comes to rest is still where the server
// put it: a rider's copy must not keep a lift's copy short of its top.
TEST_F(Prediction, ASolidObjectSettlesAtTheLastSampleThoughSomethingHoldsItOff) {
    ByteInStream stream(WriteWorldFile(MakeBoxWorld(1)));
    ASSERT_TRUE(world_GetClientBSP().LoadSharedWorld(stream, "worlds\\box.World00p"));
    IQVPhysicsClient* const physics = dynamic_cast<IQVPhysicsClient*>(cl_GetPhysics());
    ASSERT_NE(physics, nullptr);
    QVVector dims(8.0f, 8.0f, 8.0f);
    CQVObject* const lift = Add(kFlagSolid);
    CQVObject* const rider = Add(kFlagSolid | kFlagTouchNotify);
    ASSERT_TRUE(lift && rider);
    ASSERT_EQ(physics->MoveObject(lift, {0.0f, 50.0f, 0.0f}, 1), QV_OK);
    ASSERT_EQ(physics->MoveObject(rider, {0.0f, 70.0f, 0.0f}, 1), QV_OK);
    ASSERT_EQ(physics->SetObjectDims(lift, &dims, 0), QV_OK);
    ASSERT_EQ(physics->SetObjectDims(rider, &dims, 0), QV_OK);

    AddPositionSample(session_.get(), *lift, {0.0f, 50.0f, 0.0f}, true, true, 0.0);
    AddPositionSample(session_.get(), *lift, {0.0f, 53.0f, 0.0f}, false, false, 0.05);
    AddPositionSample(session_.get(), *lift, {0.0f, 56.0f, 0.0f}, false, false, 0.1);
    Frame(16);
    AddPositionSample(session_.get(), *lift, {0.0f, 56.0f, 0.0f}, false, false, 0.15);
    for (int i = 0; i < 60; ++i) Frame(16);
    EXPECT_EQ(lift->pos, QVVector(0.0f, 56.0f, 0.0f));
    EXPECT_FALSE(session_->GetPositionList().IsLinked());

    manager_->RemoveAllObjects();
    world_GetClientBSP().Unload();
    world_GetSharedBSP().Release();
}

// Between two samples x and z follow the cubic from where the object stood
// to the target, leaving with the object's speed (none after a reset) and
// arriving with the target's; y runs on a straight line.
TEST_F(Prediction, XAndZFollowTheCubicWhileYRunsLinearly) {
    CQVObject* const object = Add();
    const QVVector start(0.0f, 0.0f, 0.0f);
    const QVVector target(10.0f, 20.0f, 30.0f);
    const double targetTime = 0.066;
    AddPositionSample(session_.get(), *object, start, true, true, 0.0);
    AddPositionSample(session_.get(), *object, target, false, false, targetTime);
    AddPositionSample(session_.get(), *object, {30.0f, 20.0f, 90.0f}, false, false, 2.0 * targetTime);
    Frame(16);  // starts the smoothing clock; the object has not moved yet
    ASSERT_EQ(object->pos, start);

    // The first sample's segment starts one update interval before it.
    const double u = 0.066 * 0.33;
    const double arrival[3] = {target.x / 0.066, target.y / 0.066, target.z / 0.066};
    const double p0[3] = {start.x, start.y, start.z};
    const double p3[3] = {target.x, target.y, target.z};
    auto cubic = [&](int axis, double s) {
        const double c1 = p0[axis];
        const double c2 = p3[axis] - arrival[axis] * u;
        const double r = 1.0 - s;
        return r * r * r * p0[axis] + 3.0 * r * r * s * c1 + 3.0 * r * s * s * c2 + s * s * s * p3[axis];
    };
    struct Step {
        std::uint64_t ms;
        double s;
    };
    for (const Step step : {Step{33, 0.5}, Step{13, 46.0 / 66.0}}) {
        SCOPED_TRACE(step.s);
        Frame(step.ms);
        EXPECT_NEAR(object->pos.x, cubic(0, step.s), 1e-3);
        EXPECT_NEAR(object->pos.z, cubic(2, step.s), 1e-3);
        EXPECT_NEAR(object->pos.y, step.s * target.y, 1e-3);
        EXPECT_GT(std::fabs(cubic(1, step.s) - step.s * target.y), 1.0) << "y on the cubic would differ";
    }
}

// 110 units from a target moving at 500 u/s passes the limit of 80 and
// snaps; at 1000 u/s the limit is 140 and it does not. After a snap the
// next sample jumps.
TEST_F(Prediction, DivergenceSnapsBeyondTheLimit) {
    cv::PredictionHistorySize = 1;
    struct Case {
        float speed;
        bool snapped;
    };
    for (const Case c : {Case{500.0f, true}, Case{1000.0f, false}}) {
        SCOPED_TRACE(c.speed);
        CQVObject* const object = Add();
        AddPositionSample(session_.get(), *object, {0.0f, 0.0f, 0.0f}, true, true, 0.0);
        AddPositionSample(session_.get(), *object, {10.0f, 0.0f, 0.0f}, false, false, 1.0);
        AddPositionSample(session_.get(), *object, {110.0f, 0.0f, 0.0f}, false, false, 1.0 + 100.0 / c.speed);
        Frame(1);
        EXPECT_EQ(session_->GetPositionList().IsLinked(), !c.snapped);
        if (c.snapped) {
            AddPositionSample(session_.get(), *object, {300.0f, 0.0f, 0.0f}, false, false, 2.0);
            EXPECT_EQ(object->pos, QVVector(300.0f, 0.0f, 0.0f));
        }
        manager_->RemoveObject(object);
    }
}

// Flags 0x100: hidden from the reset sample until the history is full.
TEST_F(Prediction, HiddenWhileBuffering) {
    CQVObject* const object = Add(0x0101);
    AddPositionSample(session_.get(), *object, {0.0f, 0.0f, 0.0f}, true, true, 0.0);
    EXPECT_EQ(object->flags & 1u, 0u);
    AddPositionSample(session_.get(), *object, {1.0f, 0.0f, 0.0f}, false, false, 0.1);
    EXPECT_EQ(object->flags & 1u, 0u);
    AddPositionSample(session_.get(), *object, {2.0f, 0.0f, 0.0f}, false, false, 0.2);
    EXPECT_EQ(object->flags & 1u, 1u);
}

// Samples with one time: the velocity stays what it was, and the object
// never leaves finite values however long it runs on.
TEST_F(Prediction, EqualSampleTimesStayFinite) {
    CQVObject* const object = Add();
    AddPositionSample(session_.get(), *object, {0.0f, 0.0f, 0.0f}, true, true, 0.0);
    for (int i = 1; i < 6; ++i) {
        AddPositionSample(session_.get(), *object, {10.0f * i, 0.0f, 0.0f}, false, false, 1.0);
        Frame(16);
        ASSERT_TRUE(IsFinite(object->pos));
    }
    for (int i = 0; i < 60; ++i) {
        Frame(16);
        ASSERT_TRUE(IsFinite(object->pos));
    }
}

// A jump turns the object at once; a small change is ignored; a smoothed
// one reaches its target after 0.066 s of client time.
TEST_F(Prediction, RotationsJumpBlendOrStay) {
    CQVObject* const object = Add();
    const QVRotation quarter = quat_FromEuler(0.0f, 1.5707964f, 0.0f);
    AddRotationSample(session_.get(), *object, quarter, 0.0, true);
    EXPECT_EQ(object->rotation, quarter);

    const QVRotation tiny = quat_FromEuler(0.0f, 1.5707964f + 0.0001f, 0.0f);
    AddRotationSample(session_.get(), *object, tiny, 0.1, false);
    EXPECT_FALSE(session_->GetRotationList().IsLinked());

    session_->SetPredictionBase(0.0, manager_->GetMainTimer()->GetTotalSeconds());
    const QVRotation back = QVRotation();
    AddRotationSample(session_.get(), *object, back, 0.2, false);
    Frame(30);
    EXPECT_NE(object->rotation, back);
    Frame(40);
    EXPECT_EQ(object->rotation, back);
    EXPECT_FALSE(session_->GetRotationList().IsLinked());
}

}  // namespace
