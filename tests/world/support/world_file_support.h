// Loads written worlds into the shared world for the world-file tests: a
// started physics kit (the shape records make kit shapes), a world tree,
// and everything released again at the end of each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/byte_in_stream.h"
#include "tests/world/support/bsp_test_support.h"
#include "world/file/world_shared_bsp.h"
#include "world/physics/physics_system.h"
#include "world/tree/world_tree.h"

inline std::uint32_t ReadU32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

class SharedWorldFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CPhysicsSystem::Instance().Init()); }
    void TearDown() override {
        CWorldSharedBSP& world = world_GetSharedBSP();
        world.SetInUse(WorldSide::kClient, false);
        world.SetInUse(WorldSide::kServer, false);
        world.Release();
        world.UnloadWorldAssets();
        tree.Term();
        CPhysicsSystem::Instance().Term();
    }

    bool LoadWorld(const std::vector<std::uint8_t>& bytes, const char* name = "worlds\\test.World00p") {
        ByteInStream stream(bytes);
        return world_GetSharedBSP().Load(stream, tree, name);
    }

    CWorldTree tree;
};
