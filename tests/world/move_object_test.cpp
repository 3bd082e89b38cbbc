/*
 * Checks the collision side of moving an object: which flags make it solid on each side, when
 * boxes and objects touch, what a touch reports, how a hit takes speed away, and how DoMoveObject
 * places an object. Tables feed the predicates and touch functions directly, while the placement
 * tests build a PlacementScene, run one move through its MoveContext and compare recorded
 * callbacks and hooks with expected lists. Collision details travel through the record that
 * callbacks.current points to, so several tests inspect that record afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_move_callbacks.h"
#include "tests/world/support/move_world.h"
#include "world/move/move_object.h"

namespace {

// Solidity outweighs kFlagNoCollision: in the fifth row the server side is solid and needs
// collision, while kFlagClientNotSolid leaves the client with neither. The touch and contact flags
// also bring the need back without making the object solid, but a contact object does not count as
// solid where the two touch flags do.
TEST(MoveObject, PredicatesBySide) {
    const struct {
        std::uint32_t flags;
        bool solidClient, solidServer;
        bool needsClient, needsServer;
        bool countsClient, countsServer;
    } cases[] = {
        {0, false, false, true, true, false, false},
        {kFlagSolid, true, true, true, true, true, true},
        {kFlagSolid | kFlagClientNotSolid, false, true, true, true, false, true},
        {kFlagNoCollision, false, false, false, false, false, false},
        {kFlagNoCollision | kFlagSolid | kFlagClientNotSolid, false, true, false, true, false, true},
        {kFlagNoCollision | kFlagTouchSolid, false, false, true, true, true, true},
        {kFlagNoCollision | kFlagContact, false, false, true, true, false, false},
        {kFlagNoCollision | kFlagTouchNotify, false, false, true, true, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSolidFor(c.flags, kMoveSideClient), c.solidClient) << std::hex << c.flags;
        EXPECT_EQ(IsSolidFor(c.flags, kMoveSideServer), c.solidServer) << std::hex << c.flags;
        EXPECT_EQ(NeedsCollision(c.flags, kMoveSideClient), c.needsClient) << std::hex << c.flags;
        EXPECT_EQ(NeedsCollision(c.flags, kMoveSideServer), c.needsServer) << std::hex << c.flags;
        EXPECT_EQ(CountsAsSolid(c.flags, kMoveSideClient), c.countsClient) << std::hex << c.flags;
        EXPECT_EQ(CountsAsSolid(c.flags, kMoveSideServer), c.countsServer) << std::hex << c.flags;
    }
    CQVObject character(OBJTYPE_MODEL);
    // The fifth row's flags again: the client needs no collision here, so the query stays off
    // there although flags2 asks for it.
    character.flags = kFlagSolid | kFlagNoCollision | kFlagClientNotSolid;
    character.flags2 = kFlags2CollisionQuery;
    EXPECT_TRUE(UsesCollisionQuery(character, kMoveSideServer));
    EXPECT_FALSE(UsesCollisionQuery(character, kMoveSideClient));

    CWorldModelObject door;
    door.flags = kFlagSolid;
    CContainerObject water;
    water.flags = kFlagCollideAsBox;
    CQVObject box(OBJTYPE_OBJECT);
    box.flags = kFlagSolid;
    EXPECT_TRUE(IsSolidWorldModel(door, kMoveSideClient));
    EXPECT_TRUE(IsBspWorldModel(door));
    EXPECT_FALSE(IsSolidWorldModel(water, kMoveSideServer));
    EXPECT_FALSE(IsBspWorldModel(water));
    EXPECT_FALSE(IsSolidWorldModel(box, kMoveSideServer));
    EXPECT_FALSE(IsBspWorldModel(box));
}

TEST(MoveObject, BoxesTouchByTolerance) {
    const QVBox a{{0, 0, 0}, {10, 10, 10}};
    const struct {
        const char* name;
        QVBox b;
        float tolerance;
        bool touch;
    } cases[] = {
        {"overlapping", {{5, 5, 5}, {15, 15, 15}}, 0, true},
        {"sharing a face", {{10, 0, 0}, {20, 10, 10}}, 0, false},
        {"a face apart within -0.01", {{10.005f, 0, 0}, {20, 10, 10}}, -0.01f, true},
        {"too far apart for -0.01", {{10.02f, 0, 0}, {20, 10, 10}}, -0.01f, false},
        {"overlap deeper than 0.1", {{9.8f, 0, 0}, {20, 10, 10}}, 0.1f, true},
        {"overlap shallower than 0.1", {{9.95f, 0, 0}, {20, 10, 10}}, 0.1f, false},
        {"apart on z only", {{0, 0, 11}, {10, 10, 20}}, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BoxesTouch(a, c.b, c.tolerance), c.touch) << c.name;
        EXPECT_EQ(BoxesTouch(c.b, a, c.tolerance), c.touch) << c.name;
    }
}

TEST(MoveObject, ObjectsTouchByBoxesModelsAndPaths) {
    MoveWorld world;
    CWorldModelObject& wall = world.Model({BoxBrush({40, -50, -50}, {50, 50, 50})});
    CQVObject& box = world.Box({0, 0, 0}, {5, 5, 5});
    CQVObject& ray = world.Box({0, 0, 0}, {1, 1, 1}, kFlagSolid | kFlagRay);
    const QVBox near{{30, -5, -5}, {41, 5, 5}};    // into the wall's face
    const QVBox inside{{42, -5, -5}, {48, 5, 5}};  // within, touching no polygon
    // A world model takes the other object's box, first or second.
    EXPECT_TRUE(ObjectsTouch(wall, box, near, ObjectBox(wall), {}, {}, 0));
    // The third argument is the second object's box and the fourth the first object's, so swapping
    // the objects swaps their boxes too.
    EXPECT_TRUE(ObjectsTouch(box, wall, ObjectBox(wall), near, {}, {}, 0));
    // No touch, although x 42 to 48 lies within the brush's 40 to 50: a world model is tested by
    // its polygons, not its volume.
    EXPECT_FALSE(ObjectsTouch(wall, box, inside, ObjectBox(wall), {}, {}, 0));
    EXPECT_FALSE(ObjectsTouch(box, wall, ObjectBox(wall), inside, {}, {}, 0));
    // Overlapping boxes touch, unless a ray object's path misses the other.
    CQVObject& target = world.Box({100, 0, 0}, {5, 5, 5});
    // Spans y -1 to 21 and so overlaps the target at either path height. By boxes alone each row
    // would touch; only the path can make one false.
    const QVBox swept{{-1, -1, -1}, {200, 21, 1}};
    const struct {
        const char* name;
        CQVObject* a;
        CQVObject* b;
        QVVector p0, p1;
        bool touch;
    } cases[] = {
        {"boxes", &box, &target, {0, 20, 0}, {200, 20, 0}, true},
        {"ray through", &ray, &target, {0, 0, 0}, {200, 0, 0}, true},
        {"ray as the second", &target, &ray, {0, 0, 0}, {200, 0, 0}, true},
        {"ray passing above", &ray, &target, {0, 20, 0}, {200, 20, 0}, false},
        {"ray standing still", &ray, &target, {0, 20, 0}, {0, 20, 0}, true},
    };
    for (const auto& c : cases) {
        // At height 20 the path clears the target's top at 5, which stops the ray but not the
        // plain box, whose path is ignored. A path of no length leaves the decision to the boxes.
        EXPECT_EQ(ObjectsTouch(*c.a, *c.b, ObjectBox(target), swept, c.p0, c.p1, 0), c.touch) << c.name;
    }
    EXPECT_FALSE(ObjectsTouch(box, target, ObjectBox(target), QVBox{{-1, -1, -1}, {90, 1, 1}}, {}, {1, 0, 0}, 0));
}

// A touch is told to the object that carries kFlagTouchNotify, even if the other has no flags. A
// contact is told to the partner of the flagged object, which is why b comes before a in the last
// row.
TEST(MoveObject, NotifyTouchTellsWhoeverAsks) {
    const struct {
        const char* name;
        std::uint32_t flagsA, flagsB;
        std::vector<std::string> calls;
    } cases[] = {
        {"neither", kFlagSolid, kFlagSolid, {}},
        {"a notified", kFlagTouchNotify, 0, {"OnTouch a"}},
        {"both notified", kFlagTouchNotify, kFlagTouchNotify, {"OnTouch a", "OnTouch b"}},
        {"contacts go to the other", kFlagContact, kFlagContact, {"OnContact b", "OnContact a"}},
    };
    for (const auto& c : cases) {
        CQVObject a(OBJTYPE_OBJECT);
        CQVObject b(OBJTYPE_OBJECT);
        a.flags = c.flagsA;
        b.flags = c.flagsB;
        RecordingMoveCallbacks callbacks(true);
        CollisionRecord record;
        // Stale values from an earlier collision: NotifyTouch has to clear them, or a listener
        // would read a plane that does not belong to this touch.
        record.plane = {{0, 1, 0}, 5};
        record.polyHandle = {3, 4};
        callbacks.current = &record;
        NotifyTouch(callbacks, a, b);
        std::vector<std::string> seen;
        for (const auto& call : callbacks.calls) {
            seen.push_back(call.name + (call.object == &a ? " a" : " b"));
            EXPECT_EQ(call.other, call.object == &a ? &b : &a) << c.name;
            EXPECT_EQ(call.value, 0.0f) << c.name;
        }
        EXPECT_EQ(seen, c.calls) << c.name;
        EXPECT_EQ(record.plane.normal, QVVector(0, 0, 0)) << c.name;
        EXPECT_EQ(record.polyHandle, PolyHandle{}) << c.name;
    }
}

// The objects meet along x, while z runs along the plane, so z stays 5 and 3 in every row. The
// higher movementByte keeps its x speed; the lower one, or both when equal, lose it.
TEST(MoveObject, CollisionResponseByMovementBytes) {
    const struct {
        const char* name;
        std::uint8_t byteA, byteB;
        QVVector velocityA, velocityB;
    } cases[] = {
        {"equal bytes both stop", 1, 1, {0, 0, 5}, {0, 0, 3}},
        {"the higher byte keeps its speed", 2, 1, {-40, 0, 5}, {0, 0, 3}},
        {"the lower byte is stopped", 1, 2, {0, 0, 5}, {25, 0, 3}},
    };
    for (const auto& c : cases) {
        CQVObject a(OBJTYPE_OBJECT);
        CQVObject b(OBJTYPE_OBJECT);
        a.movementByte = c.byteA;
        b.movementByte = c.byteB;
        // Head on along x: the plane faces a.
        a.velocity = {-40, 0, 5};
        b.velocity = {25, 0, 3};
        a.flags = b.flags = kFlagSolid | kFlagTouchNotify;
        a.forceIgnoreLimitSqr = b.forceIgnoreLimitSqr = 0;
        RecordingMoveCallbacks callbacks(true);
        CollisionRecord record;
        callbacks.current = &record;
        CollisionResponse(callbacks, a, b, {{1, 0, 0}, 7}, 9, 2);
        EXPECT_EQ(a.velocity, c.velocityA) << c.name;
        EXPECT_EQ(b.velocity, c.velocityB) << c.name;
        EXPECT_EQ((a.internalFlags & kInternalMovePending) != 0, c.velocityA.x == 0) << c.name;
        EXPECT_EQ(record.plane.normal, QVVector(1, 0, 0)) << c.name;
        EXPECT_EQ(record.plane.dist, 7.0f) << c.name;
        EXPECT_EQ(record.polyHandle, PolyHandle({9, 2})) << c.name;
        // Force: (mA + mB) x 0.01 x (IA - IB), to a and negated to b.
        const auto touches = callbacks.Named("OnTouch");
        ASSERT_EQ(touches.size(), 2u) << c.name;
        EXPECT_EQ(touches[0].object, &a);
        // The vector is the change that would stop the object: -40 + 40 = 0 for a, 25 - 25 = 0 for
        // b. It is reported even in the row where that object keeps its speed.
        EXPECT_EQ(touches[0].vector, QVVector(40, 0, 0));
        // The masses add up to 60 and the stopping changes differ by 40 - (-25) = 65, so the force
        // is 60 x 0.01 x 65 = 39.
        EXPECT_NEAR(touches[0].value, 60 * 0.01f * 65, 1e-3f);
        EXPECT_EQ(touches[1].object, &b);
        EXPECT_EQ(touches[1].vector, QVVector(-25, 0, 0));
        EXPECT_NEAR(touches[1].value, -60 * 0.01f * 65, 1e-3f);
    }
    // Below the force-ignore limit nobody hears of it.
    CQVObject a(OBJTYPE_OBJECT);
    CQVObject b(OBJTYPE_OBJECT);
    a.flags = b.flags = kFlagTouchNotify;
    a.velocity = {-1, 0, 0};
    RecordingMoveCallbacks callbacks(false);
    CollisionResponse(callbacks, a, b, {{1, 0, 0}, 0}, kNoPolyIndex, kNoPolyIndex);
    EXPECT_EQ(callbacks.Count("OnTouch"), 0u);
    // Only the report is dropped; the speed into b is still taken away.
    EXPECT_EQ(a.velocity, QVVector(0, 0, 0));
}

// An object that records the physics hook.
class HookedObject final : public CQVObject {
public:
    HookedObject() : CQVObject(OBJTYPE_MODEL) {}
    void SyncPhysicsToObject() override { hooks.push_back("sync"); }
    void MovePhysicsToObject(std::uint32_t milliseconds) override { hooks.push_back("move " + std::to_string(milliseconds)); }
    std::vector<std::string> hooks;
};

// One object with the context needed to move it. callbacks and context hold pointers to sibling
// members, so a scene must stay where it was built: a copy would point into the first one. world
// is declared first and therefore destroyed last, after the object placed in it.
struct PlacementScene {
    MoveWorld world;
    HookedObject object;
    RecordingMoveCallbacks callbacks;
    CollisionRecord outer;
    MoveContext context;

    PlacementScene(bool server, std::uint32_t flags) : callbacks(server) {
        ObjectCreateInfo info;
        info.flags = flags;
        object.Init(&world.owner, info);
        object.SetDimsNoNotify({5, 5, 5});
        // An object that is not linked by now stays out of the tree; a linked one is inserted with
        // its final dims.
        if (object.IsLinked()) world.owner.tree.InsertObject(object);
        // Plays the record of a surrounding move, so a test can see whether the move used another
        // one and put this back.
        callbacks.current = &outer;
        callbacks.frameMilliseconds = 33;
        context.worldTree = &world.Tree();
        context.callbacks = &callbacks;
        context.object = &object;
    }
};

// The lists fix the order of the callbacks as well as their number. Outside the tree OnMoveTarget
// and OnMoveEnd are skipped. An ordinary move hands the physics hook the frame's 33 ms, a teleport
// in the tree syncs instead, and the dims probe calls no hook.
TEST(MoveObject, PlacementTable) {
    const struct {
        const char* name;
        bool server;
        std::uint32_t flags;
        std::uint32_t moveFlags;
        std::vector<std::string> calls;
        std::vector<std::string> hooks;
    } cases[] = {
        {"outside the tree, reported", false, kFlagNoCollision, kMoveReport, {"OnMoveBegin", "OnObjectMoved 2"},
         {"move 33"}},
        {"outside the tree, teleported, no hook", false, kFlagNoCollision, kMoveTeleport | kMoveNoPhysicsHook,
         {"OnMoveBegin"}, {}},
        {"in the tree, client MoveObject", false, kFlagSolid, 1, {"OnMoveBegin", "OnMoveTarget", "OnMoveEnd"},
         {"move 33"}},
        {"in the tree, server MoveObject", true, kFlagSolid, 7,
         {"OnMoveBegin", "OnMoveTarget", "OnObjectMoved 2", "OnMoveEnd"}, {"move 33"}},
        {"in the tree, teleported and reported", true, kFlagSolid, 15,
         {"OnMoveBegin", "OnMoveTarget", "OnObjectMoved 2", "OnObjectMoved 512", "OnMoveEnd"}, {"sync"}},
        {"dims probe", true, kFlagSolid, 0x60, {"OnMoveBegin", "OnMoveTarget", "OnMoveEnd"}, {}},
    };
    for (const auto& c : cases) {
        PlacementScene scene(c.server, c.flags);
        DoMoveObject(scene.context, {30, 0, 0}, c.moveFlags);
        EXPECT_EQ(scene.object.pos, QVVector(30, 0, 0)) << c.name;
        EXPECT_EQ(scene.object.boxMax, QVVector(35, 5, 5)) << c.name;
        EXPECT_EQ(scene.context.side, c.server ? kMoveSideServer : kMoveSideClient) << c.name;
        std::vector<std::string> seen;
        for (const auto& call : scene.callbacks.calls) {
            seen.push_back(call.name == "OnObjectMoved" ? call.name + " " + std::to_string(call.bits) : call.name);
            const bool placed = (c.flags & kFlagSolid) && call.name != "OnMoveBegin" && call.name != "OnMoveTarget";
            // A resolved move writes into a record of its own.
            EXPECT_EQ(call.record != &scene.outer, placed) << c.name << " " << call.name;
        }
        EXPECT_EQ(seen, c.calls) << c.name;
        EXPECT_EQ(scene.object.hooks, c.hooks) << c.name;
        // Without this a surrounding move would go on with the inner move's record.
        EXPECT_EQ(scene.callbacks.current, &scene.outer) << c.name;
        EXPECT_EQ(scene.object.internalFlags & kInternalBeingMoved, 0) << c.name;
        if (c.flags & kFlagSolid) {
            EXPECT_NE(scene.object.internalFlags & kInternalMovePending, 0) << c.name;
            EXPECT_TRUE(scene.object.worldTreeLink.IsLinked()) << c.name;
        }
    }
}

TEST(MoveObject, BusyAndUnmovableObjectsAreLeftAlone) {
    // Either bit alone must end the move before OnMoveBegin; with the same flags the placement
    // table sees four callbacks and a hook.
    for (const std::uint16_t bit : {kInternalBeingMoved, kInternalNeverMoved}) {
        PlacementScene scene(true, kFlagSolid);
        scene.object.internalFlags |= bit;
        DoMoveObject(scene.context, {30, 0, 0}, 7);
        EXPECT_EQ(scene.object.pos, QVVector(0, 0, 0)) << bit;
        EXPECT_TRUE(scene.callbacks.calls.empty()) << bit;
        EXPECT_TRUE(scene.object.hooks.empty()) << bit;
    }
}

TEST(MoveObject, LeavingTheGroundLetsGoOfTheSupport) {
    for (const std::uint32_t moveFlags : {0u, 1u}) {
        PlacementScene scene(true, kFlagSolid);
        CQVObject floor(OBJTYPE_OBJECT);
        scene.object.SetStandingOn(&floor, nullptr);
        DoMoveObject(scene.context, {0, 10, 0}, moveFlags);
        EXPECT_EQ(scene.object.standingOn, moveFlags ? nullptr : &floor) << moveFlags;
        // With flags 0 the object still points at floor, which is destroyed before scene at the
        // end of the loop body.
        scene.object.ClearStandingOn();
    }
}

}  // namespace
