// A server object on a steady path seen by a remote client over UDP on
// 127.0.0.1: the server's own records read by the client's handlers, the
// copy smoothed by prediction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "client/prediction/object_prediction.h"
#include "client/prediction/prediction_record.h"
#include "net/messages/message_hooks.h"
#include "objects/base/client_obj_data.h"
#include "objects/base/qv_object.h"
#include "qv_game_object.h"
#include "server/objects/server_moves.h"
#include "server/objects/server_obj_data.h"
#include "server/replication/replication_bits.h"
#include "tests/client/support/hosted_server_session.h"

namespace {

constexpr float kSpeed = 100.0f;  // units per second
constexpr int kMovingFrames = 300;
// Away from whole units, so the packing's rounding shows.
const QVVector kStart(-150.3f, 40.6f, 20.45f);

bool IsFinite(const QVVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The position as it travels packed to a remote client.
QVVector Packed(const QVVector& position) {
    const MessageWorldHooks& world = msg_GetWorldHooks(MessageFamily::Server);
    QVCompressedPosition packed;
    world.pack(world.context, position, packed);
    packed.extra = 0;
    QVVector unpacked;
    world.unpack(world.context, packed, unpacked);
    return unpacked;
}

using UdpObjectUpdates = HostedServerSession;

TEST_F(UdpObjectUpdates, AMovingObjectIsFollowedSmoothlyInReducedPrecision) {
    ASSERT_TRUE(JoinOverUdp());
    ASSERT_FALSE(Session()->IsLocal());
    ObjectCreateInfo info;
    info.objectType = OBJTYPE_LIGHT;
    info.flags = kObjVisible;
    info.pos = kStart;
    CGameObject* const game = server_->CreateObject(server_->GetClassMgr().FindClass("Crate"), info);
    ASSERT_NE(game, nullptr);
    CQVObject* const moving = game->engineObject;
    sm_GetServerData(*moving)->netFlags = kNetPosUnguaranteed;
    ASSERT_TRUE(RunUntil([&] { return manager_->FindObject(moving->objectId) != nullptr; }));

    const std::uint32_t startMs = manager_->GetTimers().GetTime();
    float farthest = 0.0f;
    int followed = 0;
    for (int frame = 0; frame < kMovingFrames; ++frame) {
        const float seconds = static_cast<float>(manager_->GetTimers().GetTime() - startMs) * 0.001f;
        sm_MoveObject(*moving, kStart + QVVector(kSpeed * seconds, 0.0f, 0.5f * kSpeed * seconds), 0);
        ASSERT_TRUE(Step());
        CQVObject* const copy = manager_->FindObject(moving->objectId);
        ASSERT_NE(copy, nullptr);
        ASSERT_TRUE(IsFinite(copy->pos)) << frame;
        const CClientObjData* const record = CClientMgr::GetClientRecord(*copy);
        ASSERT_NE(record, nullptr);
        if (record->prediction) {
            ++followed;
            EXPECT_FALSE(record->prediction->resetRequested) << "snapped at frame " << frame;
        }
        farthest = std::max(farthest, (copy->pos - moving->pos).Mag());
    }
    EXPECT_GT(followed, 0) << "the copy was smoothed";
    EXPECT_GT((moving->pos - kStart).Mag(), 100.0f) << "the object went somewhere";
    // The copy trails the server by its buffering, well inside the snap limit.
    EXPECT_LT(farthest, 0.5f * kPredictionMinDivergence);

    // Stopped, it settles where the packed position says, not at the server's.
    const QVVector expected = Packed(moving->pos);
    ASSERT_NE(expected.x, moving->pos.x);
    CQVObject* const copy = manager_->FindObject(moving->objectId);
    EXPECT_TRUE(RunUntil([&] { return copy->pos.x == expected.x && copy->pos.y == expected.y && copy->pos.z == expected.z; }))
        << copy->pos.x << " " << copy->pos.y << " " << copy->pos.z << " for " << expected.x << " " << expected.y << " "
        << expected.z;
}

}  // namespace
