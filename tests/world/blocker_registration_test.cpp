/*
 * Fetches both blocker sets through their registered names and versions, checks which class
 * answers for each, then loads a floor into the registered blocker set and sweeps a box against it
 * before and after unloading.
 */
#include <gtest/gtest.h>

#include "tests/support/byte_in_stream.h"
#include "tools/world/blocker_writer.h"
#include "world/blockers/blocker_data.h"
#include "world/blockers/particle_blocker_data.h"

namespace {

QV_HOLDER(IWorldBlockerData, g_blockers, kWorldBlockerDataName, kWorldBlockerDataVersion);
QV_HOLDER(IWorldParticleBlockerData, g_particleBlockers, kWorldParticleBlockerDataName,
          kWorldParticleBlockerDataVersion);

TEST(BlockerRegistration, BothSetsAreReachedThroughTheRegistry) {
    ASSERT_NE(g_blockers, nullptr);
    ASSERT_NE(g_particleBlockers, nullptr);
    EXPECT_STREQ(g_blockers->GetClassName(), "CWorldBlockerData");
    EXPECT_STREQ(g_particleBlockers->GetClassName(), "CWorldParticleBlockerData");

    // The registered set is the one the world loads and the movement code sweeps.
    CWorldRecordWriter writer;
    WriteBlockerSection(writer, {{{0, 1, 0}, 0, {{-100, 0, -100}, {-100, 0, 100}, {100, 0, 100}, {100, 0, -100}}}});
    ByteInStream stream(writer.Take());
    ASSERT_TRUE(g_blockers->Load(stream));
    float fraction = 1;
    QVVector normal;
    // The box falls 100 units through the floor's middle and must be stopped.
    EXPECT_TRUE(g_blockers->SweepBox({0, 50, 0}, {0, -50, 0}, {10, 20, 10}, SweepShape::Make(10, 20), fraction, normal));
    // The holder's object outlives this test, so it is emptied again; the same sweep then finds
    // nothing to hit.
    g_blockers->Unload();
    EXPECT_FALSE(g_blockers->SweepBox({0, 50, 0}, {0, -50, 0}, {10, 20, 10}, SweepShape::Make(10, 20), fraction, normal));
}

}  // namespace
