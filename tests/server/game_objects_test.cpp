// Game objects taken from and given back to their class's pool: the
// engine's part of the object zeroed, the class's construct function run
// once on the way in and its destruct function once on the way out.
#include <gtest/gtest.h>

#include <cstring>

#include "qv_game_object.h"
#include "server/classes/class_mgr.h"
#include "server/objects/game_objects.h"
#include "support/game_call_record.h"
#include "tests/server/support/scripted_server.h"
#include "tests/server/support/server_harness.h"

namespace {

class GameObjects : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(classes_.LoadObjectDLL(ServerHarness::ModulePath(test_modules::kRecording).c_str(), false));
        ASSERT_EQ(classes_.BuildBank(), QV_OK);
    }

    ServerHarness harness_;
    ScriptedServer script_;
    GameCallRecords records_;
    CClassMgr classes_;
};

TEST_F(GameObjects, TakingAndGivingBackRunConstructAndDestructOnceEach) {
    ClassData* const crate = classes_.FindClass("Crate");
    CGameObject* const object = sm_AllocGameObject(crate);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->engineObject, nullptr);
    EXPECT_EQ(script_.ObjectsOf("construct"), std::vector<void*>{object});
    EXPECT_EQ(PoolGetNumTotal(&crate->pool), 1u);
    EXPECT_EQ(PoolGetNumFree(&crate->pool), 0u);

    sm_FreeGameObject(crate, object);
    EXPECT_EQ(script_.ObjectsOf("construct"), std::vector<void*>{object});
    EXPECT_EQ(script_.ObjectsOf("destruct"), std::vector<void*>{object});
    EXPECT_EQ(PoolGetNumFree(&crate->pool), 1u);
    EXPECT_EQ(records_.Server(), "ObjectDLLSetup 17 set\nCrate.construct\nCrate.destruct\n");
}

// The engine's pointer reads null in a recycled element too, and the
// element given back last is taken first.
TEST_F(GameObjects, ARecycledElementStartsWithTheEnginePartZeroed) {
    ClassData* const base = classes_.FindClass("Base");
    CGameObject* const first = sm_AllocGameObject(base);
    std::memset(static_cast<void*>(&first->engineObject), 0xA5, sizeof(first->engineObject));
    sm_FreeGameObject(base, first);
    CGameObject* const again = sm_AllocGameObject(base);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->engineObject, nullptr);
    sm_FreeGameObject(base, again);
}

// A child class without a construct function of its own is built in
// memory of its own size by the function it inherited.
TEST_F(GameObjects, AnInheritingClassIsBuiltByItsAncestorsFunction) {
    ClassData* const grandchild = classes_.FindClass("Grandchild");
    CGameObject* const object = sm_AllocGameObject(grandchild);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(grandchild->pool.elementSize, grandchild->def->objectSize);
    EXPECT_GT(grandchild->def->objectSize, classes_.FindClass("Base")->def->objectSize);
    sm_FreeGameObject(grandchild, object);
    EXPECT_EQ(records_.Server(), "ObjectDLLSetup 17 set\nBase.construct\nBase.destruct\n");
}

// Its objects would have no operations for the engine to call.
TEST_F(GameObjects, AClassWithoutAConstructFunctionMakesNoObjects) {
    ClassData* const abstract = classes_.FindClass("Abstract");
    ASSERT_NE(abstract, nullptr);
    EXPECT_EQ(abstract->def->construct, nullptr);
    EXPECT_EQ(sm_AllocGameObject(abstract), nullptr);
    EXPECT_EQ(PoolGetNumTotal(&abstract->pool), 0u);
}

TEST_F(GameObjects, NullClassesAndObjectsAreIgnored) {
    EXPECT_EQ(sm_AllocGameObject(nullptr), nullptr);
    sm_FreeGameObject(nullptr, nullptr);
    sm_FreeGameObject(classes_.FindClass("Base"), nullptr);
    EXPECT_EQ(PoolGetNumTotal(&classes_.FindClass("Base")->pool), 0u);
    EXPECT_EQ(script_.Calls().size(), 0u);
}

}  // namespace
