// A side for character moves: the move world with a server or client
// recording callback table, a physics interface holding the step-height
// setting, characters as the game makes them, and blocker polygons loaded
// into the registered blocker set for the life of a scope.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/world/support/interface_sides.h"
#include "support/recording_move_callbacks.h"
#include "tests/support/byte_in_stream.h"
#include "tests/world/support/move_world.h"
#include "tools/world/blocker_writer.h"
#include "world/blockers/blocker_data.h"
#include "world/move/collision_query.h"
#include "world/move/move_object.h"

using TestPhysics = TestPhysicsSide;

inline constexpr std::uint32_t kCharacterFlags = kFlagSolid | kFlagTouchNotify;
inline constexpr std::uint16_t kCharacterFlags2 = kFlags2CollisionQuery | kFlags2StepUp;
inline const QVVector kCharacterDims{16, 36, 16};
inline constexpr float kCharacterStepSetting = 20.0f;

// Blocker polygons in the registered set while the scope lives.
class BlockerScope {
public:
    explicit BlockerScope(const std::vector<BlockerSource>& polys) {
        CWorldRecordWriter writer;
        WriteBlockerSection(writer, polys);
        ByteInStream stream(writer.Take());
        loaded = Blockers() && Blockers()->Load(stream);
    }
    ~BlockerScope() {
        if (Blockers()) Blockers()->Unload();
    }
    BlockerScope(const BlockerScope&) = delete;
    BlockerScope& operator=(const BlockerScope&) = delete;

    bool loaded = false;

private:
    static IWorldBlockerData* Blockers() {
        static IWorldBlockerData* blockers = nullptr;
        static CInterfaceHolderFor<IWorldBlockerData> holder(kWorldBlockerDataName, kWorldBlockerDataVersion,
                                                             &blockers);
        return blockers;
    }
};

// A square blocker of half size `half` on the plane through `centre`, seen
// from the front of `normal`.
inline BlockerSource SquareBlocker(const QVVector& normal, const QVVector& centre, float half) {
    const QVVector n = NormalizeVector(normal);
    const QVVector helper = std::fabs(n.y) < 0.9f ? QVVector{0, 1, 0} : QVVector{1, 0, 0};
    const QVVector u = NormalizeVector(helper.Cross(n));
    const QVVector v = n.Cross(u);
    return {n,
            n.Dot(centre),
            {centre - u * half - v * half, centre + u * half - v * half, centre + u * half + v * half,
             centre - u * half + v * half}};
}

class CharacterWorld {
public:
    explicit CharacterWorld(bool server = true) : callbacks(server) {
        physics.SetStepHeight(kCharacterStepSetting);
        callbacks.physics = &physics;
    }

    // A world-space part of the level; with `main` the level's main model.
    CWorldModelObject& Level(const std::vector<Brush>& brushes, bool main = true) {
        return world.Model(brushes, kFlagSolid, OBJTYPE_WORLDMODEL, main ? kBspFlagMainWorldModel : 0);
    }
    CQVObject& Character(const QVVector& pos, const QVVector& dims = kCharacterDims) {
        CQVObject& c = world.Box(pos, dims, kCharacterFlags, OBJTYPE_MODEL);
        c.flags2 = kCharacterFlags2;
        c.movementByte = 2;
        return c;
    }
    MoveContext Context(CQVObject& object) {
        MoveContext context;
        context.worldTree = &world.Tree();
        context.callbacks = &callbacks;
        context.object = &object;
        context.pushPriority = object.movementByte;
        context.side = callbacks.IsServer() ? kMoveSideServer : kMoveSideClient;
        return context;
    }
    void Move(CQVObject& object, const QVVector& target, std::uint32_t moveFlags = 7) {
        MoveContext context = Context(object);
        DoMoveObject(context, target, moveFlags);
    }

    MoveWorld world;
    RecordingMoveCallbacks callbacks;
    TestPhysics physics;
};
