// The movement scenarios' world: the sample world read from the packed
// content archive into a server side's tree, its world models (the level,
// the door, the lift) bound with bodies in the physics world it makes,
// objects made by the object manager, the recording server callbacks, and a
// frame that runs an object's movement step and then its move, as the
// server's object update does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "files/manager/file_mgr.h"
#include "objects/base/object_mgr.h"
#include "tests/world/support/character_world.h"
#include "tests/world/support/tree_object_owner.h"
#include "tests/world/support/world_file_support.h"
#include "world/bsp/world_model_object.h"
#include "world/move/move_state.h"
#include "world/move/reshape_object.h"

inline constexpr const char* kSampleWorldName = "worlds\\sample.World00p";
// What the server frame moves objects with.
inline constexpr std::uint32_t kServerFrameMove = kMoveLeaveGround | kMoveCarry;
inline constexpr float kFrameSeconds = 0.02f;
// Where the sample world's movable models stand (their "movable" origins).
inline constexpr QVVector kSampleDoorOrigin{0, 64, 208};
inline constexpr QVVector kSampleLiftOrigin{350, 4, 50};


class ScenarioWorld : public SharedWorldFixture {
protected:
    void SetUp() override {
        SharedWorldFixture::SetUp();
        world_RegisterObjectClasses();
        // The banks are sized by the registered classes.
        objects.Term();
        objects.Init();
        ASSERT_NE(GetFileMgr().AddTree(QV_TEST_BINARY_DIR "/bin/Drossvale.qvar"), nullptr);
        IInStream* const stream = GetFileMgr().OpenFile(kSampleWorldName);
        ASSERT_NE(stream, nullptr);
        const bool loaded = world_GetSharedBSP().Load(*stream, tree, kSampleWorldName);
        stream->Release();
        ASSERT_TRUE(loaded);
        physicsWorld = world_GetSharedBSP().CreatePhysicsWorld();
        ASSERT_TRUE(physicsWorld);
        owner.physicsWorld = physicsWorld.get();
        level = BindModel("PhysicsBsp");
        door = BindModel("Door", kSampleDoorOrigin);
        lift = BindModel("Lift", kSampleLiftOrigin);
        ASSERT_TRUE(level && door && lift);
        door->movementByte = 3;
        lift->movementByte = 3;
        physics.SetStepHeight(kCharacterStepSetting);
        callbacks.physics = &physics;
    }
    void TearDown() override {
        objects.Term();
        owner.physicsWorld = nullptr;
        CPhysicsSystem::Instance().ReleaseWorld(std::move(physicsWorld));
        SharedWorldFixture::TearDown();
        GetFileMgr().Term();
    }

    // Movable models are stored around their own origin and placed there.
    CWorldModelObject* BindModel(const char* name, const QVVector& origin = {}) {
        const WorldBsp* const bsp = world_GetSharedBSP().GetBspByName(name);
        if (!bsp) return nullptr;
        ObjectCreateInfo info;
        info.objectType = OBJTYPE_WORLDMODEL;
        info.flags = kFlagSolid;
        info.pos = bsp->IsInOwnSpace() ? origin : bsp->GetCentre();
        CQVObject* object = nullptr;
        if (om_CreateObject(objects, &owner, info, &object) != QV_OK) return nullptr;
        if (!world_GetSharedBSP().BindWorldModel(*object, name, info)) return nullptr;
        return static_cast<CWorldModelObject*>(object);
    }
    CQVObject& Make(ObjectType type, const QVVector& pos, const QVVector& dims, std::uint32_t flags,
                    std::uint16_t flags2 = 0) {
        ObjectCreateInfo info;
        info.objectType = type;
        info.flags = flags;
        info.flags2 = flags2;
        info.pos = pos;
        CQVObject* object = nullptr;
        EXPECT_EQ(om_CreateObject(objects, &owner, info, &object), QV_OK);
        object->SetDims(dims);
        return *object;
    }
    // A character as the game makes one, settled onto the ground below.
    CQVObject& Character(const QVVector& pos, const QVVector& dims = kCharacterDims) {
        CQVObject& c = Make(OBJTYPE_MODEL, pos, dims, kCharacterFlags | kFlagGravity, kCharacterFlags2);
        c.movementByte = 2;
        Frame(c);
        return c;
    }
    CQVObject& Crate(const QVVector& pos, float half, std::uint8_t movementByte = 1) {
        CQVObject& crate = Make(OBJTYPE_OBJECT, pos, {half, half, half}, kFlagSolid);
        crate.movementByte = movementByte;
        return crate;
    }

    MoveContext Context(CQVObject& object) {
        MoveContext context;
        context.worldTree = &tree;
        context.callbacks = &callbacks;
        context.object = &object;
        context.pushPriority = object.movementByte;
        return context;
    }
    // One server frame of the object: its movement step, then the move.
    void Frame(CQVObject& object, float seconds = kFrameSeconds) {
        QVVector offset;
        QVVector velocity = object.velocity;
        QVVector acceleration = object.acceleration;
        DoUpdateMovement(state, object, offset, velocity, acceleration, (object.flags & kFlagGravity) != 0, seconds);
        object.velocity = velocity;
        object.acceleration = acceleration;
        MoveContext context = Context(object);
        DoMoveObject(context, object.pos + offset, kServerFrameMove);
    }
    // The game walking the object: its velocity set each frame, level
    // while it stands on something, falling as it was while it does not.
    void Walk(CQVObject& object, const QVVector& velocity, int frames) {
        for (int i = 0; i < frames; ++i) {
            object.velocity = velocity + QVVector{0, object.standingOn ? 0.0f : object.velocity.y, 0};
            Frame(object);
        }
    }
    void Move(CQVObject& object, const QVVector& target, std::uint32_t moveFlags = 7) {
        MoveContext context = Context(object);
        DoMoveObject(context, target, moveFlags);
    }
    void Turn(CWorldModelObject& model, float degrees) {
        const float half = degrees * kQVPi / 360.0f;
        MoveContext context = Context(model);
        DoRotateObject(context,
                       QVRotation::Multiply({0, std::sin(half), 0, std::cos(half)}, model.rotation).Normalize());
    }
    bool Heard(const char* name, const CQVObject* object, const CQVObject* other) const {
        for (const auto& call : callbacks.Named(name)) {
            if (call.object == object && call.other == other) return true;
        }
        return false;
    }

    QVOwned<CPhysicsWorld> physicsWorld;
    ObjectMgr objects;
    TreeObjectOwner owner{tree};
    RecordingMoveCallbacks callbacks{true};
    TestPhysics physics;
    MoveState state;
    CWorldModelObject* level = nullptr;
    CWorldModelObject* door = nullptr;
    CWorldModelObject* lift = nullptr;
};
