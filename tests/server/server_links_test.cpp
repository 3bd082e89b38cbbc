// Links between server objects and to sound trackers: made once, refused
// for an object and itself, broken one or all, of a type in both directions,
// with the game told only when asked, and taken along by removals.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "qv_game_object.h"
#include "server/manager/server_mgr.h"
#include "server/objects/interlinks.h"
#include "server/objects/server_moves.h"
#include "tests/server/support/scripted_server.h"
#include "tests/server/support/server_harness.h"
#include "world/move/move_flags.h"

namespace {

class ServerLinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(harness.StartRunningWorld(test_modules::kRecording), QV_OK);
        server = harness.Server();
        a = Make();
        b = Make();
        c = Make();
        ASSERT_TRUE(a && b && c);
        for (const auto& [object, name] : {std::pair{a, "a"}, std::pair{b, "b"}, std::pair{c, "c"}}) {
            names_[object] = name;
            names_[sm_GetServerData(*object)->gameObject] = name;
        }
    }
    CQVObject* Make(const QVVector& pos = {}, std::uint32_t flags = 0) {
        ObjectCreateInfo info;
        info.pos = pos;
        info.flags = flags;
        CGameObject* const game = server->CreateObject(server->GetClassMgr().FindClass("Crate"), info);
        return game ? game->engineObject : nullptr;
    }
    static std::size_t LinksOf(const CQVObject& object) {
        std::size_t count = 0;
        const CServerObjData* const data = sm_GetServerData(object);
        for (const RingLink<ServerInterlink>* node = data->interlinks.next; node != &data->interlinks;
             node = node->next) {
            ++count;
        }
        return count;
    }
    // "owner>other" for every link-broken call, by the objects' game objects.
    std::vector<std::string> Broken() const {
        std::vector<std::string> seen;
        for (const ScriptedServer::Seen& call : script.Calls()) {
            if (call.name != "OnLinkBroken") continue;
            seen.push_back(Name(call.object) + ">" + Name(call.pointer));
        }
        return seen;
    }
    // By the pointers the objects had when they were made, so that calls
    // about removed objects still read.
    std::string Name(const void* pointer) const {
        const auto found = names_.find(pointer);
        return found != names_.end() ? found->second : (pointer ? "?" : "null");
    }
    std::uint32_t PoolInUse() const { return server->GetInterlinkPool().InUse(); }

    ServerHarness harness;
    ScriptedServer script;
    CServerMgr* server = nullptr;
    CQVObject* a = nullptr;
    CQVObject* b = nullptr;
    CQVObject* c = nullptr;
    std::map<const void*, std::string> names_;
};

TEST_F(ServerLinksTest, ALinkMadeTwiceExistsOnceAndOneToItselfIsRefused) {
    EXPECT_EQ(sm_CreateLink(*a, b, kLinkObjects), QV_OK);
    EXPECT_EQ(sm_CreateLink(*a, b, kLinkObjects), QV_OK);
    EXPECT_EQ(LinksOf(*a), 1u);
    EXPECT_EQ(LinksOf(*b), 1u);
    EXPECT_EQ(PoolInUse(), 1u);
    // Another type or the other way round is another link.
    EXPECT_EQ(sm_CreateLink(*a, b, kLinkContact), QV_OK);
    EXPECT_EQ(sm_CreateLink(*b, a, kLinkObjects), QV_OK);
    EXPECT_EQ(LinksOf(*a), 3u);
    EXPECT_EQ(sm_CreateLink(*a, a, kLinkObjects), QV_ERROR);
    EXPECT_EQ(LinksOf(*a), 3u);
    EXPECT_TRUE(sm_HasLink(*a, b, kLinkContact));
    EXPECT_FALSE(sm_HasLink(*b, a, kLinkContact));
}

TEST_F(ServerLinksTest, BreakingTellsTheOwnerOnlyWhenAskedAndFirstOrAll) {
    SoundTrackerLinkEnd tracker;
    ASSERT_EQ(sm_CreateLink(*a, b, kLinkObjects), QV_OK);
    ASSERT_EQ(sm_CreateLink(*a, b, kLinkContact), QV_OK);
    ASSERT_EQ(sm_CreateLink(*a, c, kLinkObjects), QV_OK);
    ASSERT_EQ(sm_CreateLink(*a, &tracker, kLinkSoundTracker), QV_OK);
    EXPECT_EQ(tracker.link->owner, a);

    sm_BreakLink(*a, b, false, false);
    EXPECT_TRUE(Broken().empty());
    EXPECT_FALSE(sm_HasLink(*a, b, kLinkObjects));
    // Only links of types 0 and 2 are broken this way.
    EXPECT_TRUE(sm_HasLink(*a, b, kLinkContact));

    sm_BreakLink(*a, c, true, true);
    EXPECT_EQ(Broken(), std::vector<std::string>{"a>c"});
    EXPECT_EQ(LinksOf(*c), 0u);

    sm_BreakLink(*a, &tracker, false, true);
    EXPECT_EQ(tracker.link, nullptr);
    EXPECT_FALSE(tracker.finished);
    EXPECT_EQ(Broken().size(), 1u);
    EXPECT_EQ(PoolInUse(), 1u);
}

TEST_F(ServerLinksTest, BreakingAllOfATypeTakesBothDirections) {
    ASSERT_EQ(sm_CreateLink(*a, b, kLinkObjects), QV_OK);
    ASSERT_EQ(sm_CreateLink(*b, c, kLinkObjects), QV_OK);
    ASSERT_EQ(sm_CreateLink(*c, b, kLinkObjects), QV_OK);
    ASSERT_EQ(sm_CreateLink(*b, c, kLinkContact), QV_OK);
    sm_BreakLinksOfType(*b, kLinkObjects, true);
    // Each owner hears of its own link.
    EXPECT_EQ(Broken(), (std::vector<std::string>{"a>b", "b>c", "c>b"}));
    EXPECT_EQ(LinksOf(*a), 0u);
    EXPECT_EQ(LinksOf(*b), 1u);
    EXPECT_TRUE(sm_HasLink(*b, c, kLinkContact));
    sm_BreakLinksOfType(*c, kLinkContact, false);
    EXPECT_EQ(PoolInUse(), 0u);
    EXPECT_EQ(Broken().size(), 3u);
}

// A tracker's link ends the tracker with the object, unless it outlives it.
TEST_F(ServerLinksTest, ATrackersLinkEndsItUnlessItOutlivesTheObject) {
    SoundTrackerLinkEnd ends;
    SoundTrackerLinkEnd outlives;
    outlives.trackerFlags = kTrackerOutlivesObject;
    ASSERT_EQ(sm_CreateLink(*a, &ends, kLinkSoundTracker), QV_OK);
    ASSERT_EQ(sm_CreateLink(*a, &outlives, kLinkSoundTracker), QV_OK);
    sm_BreakLinksOfType(*a, kLinkSoundTracker, true);
    EXPECT_TRUE(ends.finished);
    EXPECT_FALSE(outlives.finished);
    EXPECT_EQ(ends.link, nullptr);
    EXPECT_EQ(outlives.link, nullptr);
    EXPECT_TRUE(Broken().empty());
}

// Removing an object breaks its object links, telling the owners that are
// still there; its other links go without a word; nothing is left.
TEST_F(ServerLinksTest, ARemovedObjectTakesItsLinksAlong) {
    SoundTrackerLinkEnd tracker;
    ASSERT_EQ(sm_CreateLink(*a, b, kLinkObjects), QV_OK);
    ASSERT_EQ(sm_CreateLink(*b, c, kLinkObjects), QV_OK);
    ASSERT_EQ(sm_CreateLink(*c, b, kLinkContact), QV_OK);
    ASSERT_EQ(sm_CreateLink(*b, &tracker, kLinkSoundTracker), QV_OK);
    ASSERT_EQ(server->RemoveObjectFromWorld(b), QV_OK);
    // The owners hear while the removed object is still whole.
    EXPECT_EQ(Broken(), (std::vector<std::string>{"a>b", "b>c"}));
    EXPECT_EQ(LinksOf(*a), 0u);
    EXPECT_EQ(LinksOf(*c), 0u);
    EXPECT_TRUE(tracker.finished);
    EXPECT_EQ(PoolInUse(), 0u);
}

// Touching a contact object (flags 0x800) links the toucher to it; its next
// move breaks the link again.
TEST_F(ServerLinksTest, TouchingAContactObjectLinksTheToucherUntilItMoves) {
    CQVObject* const volume = Make({0, 50, 0}, kFlagContact | kFlagTouchNotify);
    CQVObject* const box = Make({0, 100, 0}, kFlagSolid);
    ASSERT_TRUE(volume && box);
    volume->SetDims({50, 50, 50});
    box->SetDims({5, 5, 5});
    box->internalFlags &= static_cast<std::uint16_t>(~kServerMovesByVelocity);
    sm_MoveObject(*box, {0, 60, 0}, kVelocityMove);
    EXPECT_TRUE(sm_HasLink(*volume, box, kLinkContact));
    EXPECT_NE(box->internalFlags & kServerMovesByVelocity, 0);
    // Put far away, where it touches nothing.
    sm_MoveObject(*box, {400, 300, 400}, kMoveTeleport);
    EXPECT_FALSE(sm_HasLink(*volume, box, kLinkContact));
}

}  // namespace
