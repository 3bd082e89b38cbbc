#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/print_capture.h"
#include "tests/world/support/character_world.h"
#include "world/move/object_phase.h"

namespace {

std::size_t CountCalls(const RecordingMoveCallbacks& callbacks, const char* name, const CQVObject* object,
                       const CQVObject* other) {
    std::size_t n = 0;
    for (const auto& call : callbacks.Named(name)) {
        if (call.object == object && call.other == other) ++n;
    }
    return n;
}

// A teleport into another solid object only touches it, both ways.
TEST(ObjectPhase, TeleportIntoASolidOnlyTouches) {
    CharacterWorld side;
    CQVObject& mover = side.world.Box({-100, 0, 0}, {5, 5, 5}, kFlagSolid | kFlagTouchNotify);
    CQVObject& crate = side.world.Box({0, 0, 0}, {5, 5, 5}, kFlagSolid | kFlagTouchNotify);
    side.Move(mover, {2, 0, 0}, kMoveTeleport | kMovePushed);
    EXPECT_EQ(mover.pos, QVVector(2, 0, 0));
    EXPECT_EQ(crate.pos, QVVector(0, 0, 0));
    EXPECT_EQ(CountCalls(side.callbacks, "OnTouch", &mover, &crate), 1u);
    EXPECT_EQ(CountCalls(side.callbacks, "OnTouch", &crate, &mover), 1u);
    EXPECT_EQ(side.callbacks.Count("CanPush"), 0u);
}

// Two solids meet only when one of them asks to hear touches: without
// 0x10000 they pass through each other; with it the client (no push list)
// stops the mover at the face, the server pushes what ranks below.
TEST(ObjectPhase, SolidsPassThroughUnlessOneNotifies) {
    const struct {
        const char* name;
        bool server;
        std::uint32_t moverFlags;
        float moverX, crateX;
    } cases[] = {
        {"neither notifies", true, kFlagSolid, -8, 0},
        {"client stops at the face", false, kFlagSolid | kFlagTouchNotify, -10, 0},
        {"server pushes", true, kFlagSolid | kFlagTouchNotify, -8, 2},
    };
    for (const auto& c : cases) {
        CharacterWorld side(c.server);
        CQVObject& mover = side.world.Box({-12, 0, 0}, {5, 5, 5}, c.moverFlags);
        mover.movementByte = 2;
        CQVObject& crate = side.world.Box({0, 0, 0}, {5, 5, 5}, kFlagSolid);
        crate.movementByte = 1;
        // Ends 2 deep in the crate.
        side.Move(mover, {-8, 0, 0});
        EXPECT_NEAR(mover.pos.x, c.moverX, 1e-3f) << c.name;
        EXPECT_NEAR(crate.pos.x, c.crateX, 1e-3f) << c.name;
    }
}

// 33 objects standing on a mover that carries: the first 32 of its list go
// along 0.1 lower and stand on it again; the 33rd leaves the list.
// A mover that backs up (0x100000) and may not push ends its move in a
// crate, nearest to the crate's bottom face while it moves down and along:
// the back-up along its own path never takes it beyond its target (or
// behind its start).
TEST(ObjectPhase, BackingUpNeverOvershootsTheTarget) {
    CharacterWorld side(false);
    CQVObject& mover = side.world.Box({-14, -6, 0}, {2, 2, 2}, kFlagSolid | kFlagTouchNotify | kFlagBackUp);
    side.world.Box({0, 0, 0}, {10, 10, 10}, kFlagSolid);
    const QVVector target{-6, -9, 0};
    side.Move(mover, target);
    EXPECT_GE(mover.pos.x, -14.0f);
    EXPECT_LE(mover.pos.x, target.x);
    EXPECT_GE(mover.pos.y, target.y);
}

TEST(ObjectPhase, CarriesThirtyTwoStandingObjects) {
    CharacterWorld side;
    CQVObject& platform = side.world.Box({0, 0, 0}, {200, 5, 200}, kFlagSolid);
    std::vector<CQVObject*> riders;
    for (int i = 0; i < 33; ++i) {
        CQVObject& rider = side.world.Box({-160.0f + 10 * i, 7, 0}, {2, 2, 2}, kFlagNoCollision);
        rider.SetStandingOn(&platform, nullptr);
        riders.push_back(&rider);
    }
    // The list holds the newest first.
    std::vector<CQVObject*> listOrder(riders.rbegin(), riders.rend());
    side.Move(platform, {0, 0, 50}, kMoveCarry | kMoveReport);
    for (std::size_t i = 0; i < listOrder.size(); ++i) {
        CQVObject& rider = *listOrder[i];
        if (i < 32) {
            EXPECT_NEAR(rider.pos.z, 50, 1e-4f) << i;
            EXPECT_NEAR(rider.pos.y, 6.9f, 1e-4f) << i;
            EXPECT_EQ(rider.standingOn, &platform) << i;
        } else {
            EXPECT_EQ(rider.pos.z, 0.0f) << i;
            EXPECT_EQ(rider.standingOn, nullptr) << i;
        }
    }
    // Without 0x04 every rider lets go and stays.
    for (CQVObject* rider : riders) rider->SetStandingOn(&platform, nullptr);
    side.Move(platform, {0, 0, 0}, kMoveReport);
    for (CQVObject* rider : riders) EXPECT_EQ(rider->standingOn, nullptr);
    EXPECT_NEAR(riders[1]->pos.z, 50, 1e-4f);
}

// A mover bounced from one box into the next and back into the first has
// met the same object twice within two resolutions: it goes back to where
// the move started.
TEST(ObjectPhase, RepeatedResolutionReturnsTheMoverToItsStart) {
    CharacterWorld side(false);
    CQVObject& mover = side.world.Box({-50, 0, 0}, {5, 5, 5}, kFlagSolid | kFlagTouchNotify);
    side.world.Box({15, 0, 0}, {5, 100, 100}, kFlagSolid);
    side.world.Box({26, 0, 0}, {5, 100, 100}, kFlagSolid);
    side.Move(mover, {20.5f, 0, 0});
    EXPECT_EQ(mover.pos, QVVector(-50, 0, 0));
}

// Each box the mover is put back from is taken away when it is touched
// (as a game might), so every resolution meets a new one: ten of them are
// let be, the eleventh sends the mover back to its start.
TEST(ObjectPhase, EleventhResolutionReturnsTheMoverToItsStart) {
    for (const int boxes : {10, 12}) {
        CharacterWorld side(false);
        CQVObject& mover = side.world.Box({0, 0, 0}, {5, 5, 5}, kFlagSolid | kFlagTouchNotify);
        mover.velocity = {100, 0, 0};
        mover.forceIgnoreLimitSqr = 0;
        for (int k = 0; k < boxes; ++k) side.world.Box({16.0f - k, 0, 0}, {2, 50, 50}, kFlagSolid);
        int resolved = 0;
        side.callbacks.onTouch = [&](CQVObject& object, CQVObject* other) {
            if (&object != &mover || !other) return;
            ++resolved;
            other->SetPos(other->pos + QVVector{0, 500, 0});
        };
        side.Move(mover, {10, 0, 0});
        if (boxes == 10) {
            EXPECT_EQ(resolved, 10);
            EXPECT_NE(mover.pos, QVVector(0, 0, 0));
        } else {
            EXPECT_EQ(resolved, 11);
            EXPECT_EQ(mover.pos, QVVector(0, 0, 0));
        }
    }
}

TEST(ObjectPhase, NearestFaceTakesTheFirstStrictlySmallest) {
    const struct {
        const char* name;
        QVBox b;
        int face;
        QVVector push;
    } cases[] = {
        // 2 deep on x and on y: x, the earlier face, wins the tie.
        {"tie of x and y", {{8, 8, -20}, {30, 30, 20}}, 0, {2, 0, 0}},
        {"shallow from below", {{-50, -20, -50}, {50, -9, 50}}, 3, {0, -1, 0}},
        {"shallow on -z", {{-50, -50, -30}, {50, 50, -9}}, 5, {0, 0, -1}},
    };
    const QVBox a{{-10, -10, -10}, {10, 10, 10}};
    for (const auto& c : cases) {
        const NearestFaceResult r = NearestFace(a, c.b);
        EXPECT_EQ(r.face, c.face) << c.name;
        EXPECT_EQ(r.push, c.push) << c.name;
    }
}

TEST(ObjectPhase, CandidatesStopAt128WithALinePerDroppedObject) {
    std::deque<CQVObject> objects;
    std::vector<CQVObject*> found;
    CQVObject mover(OBJTYPE_OBJECT);
    PhaseGather gather{&mover, kMoveSideServer, &found};
    PrintCapture prints;
    FindObjectsCB(mover, &gather);
    for (int i = 0; i < 131; ++i) {
        CQVObject& o = objects.emplace_back(OBJTYPE_OBJECT);
        o.flags = kFlagSolid;
        FindObjectsCB(o, &gather);
    }
    CQVObject& ghost = objects.emplace_back(OBJTYPE_OBJECT);
    ghost.flags = kFlagNoCollision;
    FindObjectsCB(ghost, &gather);
    EXPECT_EQ(found.size(), 128u);
    EXPECT_EQ(found.front(), &objects.front());
    EXPECT_EQ(prints.Count("FindObjectsCB: Overflowed (more than 128 intersecting objects)!"), 3u);
}

// Every caller's flag word, by what the move does with it.
TEST(ObjectPhase, CallerFlagWords) {
    const struct {
        const char* caller;
        std::uint32_t flags;
        bool server;
        bool reports, teleports, carries, hook;
    } cases[] = {
        {"client MoveObject", 1, false, false, false, false, true},
        {"client teleport", 9, false, false, true, false, true},
        {"client MovePushObjects", 0x15, false, false, false, true, true},
        {"server MoveObject", 7, true, true, false, true, true},
        {"server interface", 15, true, true, true, true, true},
        {"server restore", 10, true, true, true, false, true},
        {"server frame", 5, true, false, false, true, true},
        {"attachment of a model", 13, true, false, true, true, true},
        {"attachment", 15, true, true, true, true, true},
        {"carried", 7, true, true, false, true, true},
        {"carried by a teleport", 15, true, true, true, true, true},
        {"dims probe", 0x60, true, false, false, false, false},
        {"dims return", 0x78, true, false, true, false, false},
        {"dims centre", 0x6C, true, false, true, true, false},
        {"dims restore", 0x6E, true, true, true, true, false},
        {"rotation push", 7, true, true, false, true, true},
    };
    for (const auto& c : cases) {
        CharacterWorld side(c.server);
        CQVObject& platform = side.world.Box({0, 0, 0}, {50, 5, 50}, kFlagSolid);
        CQVObject& rider = side.world.Box({0, 7, 0}, {2, 2, 2}, kFlagNoCollision);
        rider.SetStandingOn(&platform, nullptr);
        side.Move(platform, {0, 0, 30}, c.flags);
        EXPECT_EQ(platform.pos, QVVector(0, 0, 30)) << c.caller;
        std::uint32_t reported = 0;
        for (const auto& call : side.callbacks.Named("OnObjectMoved")) {
            if (call.object == &platform) reported |= call.bits;
        }
        EXPECT_EQ(reported, (c.reports ? 2u : 0u) | (c.reports && c.teleports ? 0x200u : 0u)) << c.caller;
        EXPECT_EQ(rider.pos.z, c.carries ? 30.0f : 0.0f) << c.caller;
        rider.ClearStandingOn();
    }
}

}  // namespace
