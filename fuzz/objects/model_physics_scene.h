// A physics world with one model's ragdoll in it (two bodies joined by a
// ball joint, one weight set), shared by the model physics fuzzer and its
// seed writer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "files/streams/mem_streams.h"
#include "objects/base/chunk_allocator.h"
#include "objects/base/object_owner.h"
#include "objects/base/qv_object.h"
#include "objects/instances/model_physics.h"
#include "objects/models/anim_tracker.h"
#include "objects/models/model.h"
#include "objects/models/node_evaluator.h"
#include "tools/model/model_source.h"
#include "tools/model/model_writer.h"
#include "tests/support/quiet_object_owner.h"
#include "world/physics/physics_system.h"
#include "world/physics/physics_world.h"


// Builds a working ragdoll in its constructor: model text is compiled into a file image in memory,
// read back through the model reader, and bound to a tracker and a node evaluator, which supply
// the pose the bodies are created from. The members point into one another, so they have to live
// and die together. The constructor initialises the shared physics system, and the destructor
// takes everything down from the ragdoll to the world before terminating that system.
struct ModelPhysicsScene {
    ModelPhysicsScene() {
        CPhysicsSystem::Instance().Init();
        world = CPhysicsSystem::Instance().CreateWorld({-10000, -10000, -10000}, {10000, 10000, 10000});
        owner.physicsWorld = world.get();
        object.owner = &owner;
        ModelDesc desc;
        std::string error;
        // The tip sits at 0 10 0 under the root, and the constraint gives 0 10 0 on root and 0 0 0
        // on tip, so both ends meet in the rest pose.
        CompileModelSource("node root - 0 0 0 0 0 0 0 1\n"
                           "node tip root 0 0 10 0 0 0 0 1\n"
                           "anim still\n"
                           "key 0 -\n"
                           "geometry\n"
                           "physnode root 0 0.5 1 0 0 0 0 0 0 1 box 5 5 5\n"
                           "physnode tip 0 0.5 1 0 0 0 0 0 0 1 sphere 2\n"
                           "constraint 0 root tip 0 10 0 0 0 0\n"
                           "physweightset loose 1 1 0 0 0.5 0.5\n",
                           desc, error);
        file = WriteModelFile(desc);
        CMemInStream stream(file.data(), file.size(), false);
        model.ReadModel00p(stream, "fuzz.Model00p");
        // The division rounds down, and the 4 extra words cover the remainder with some slack: 100
        // bytes give 12 + 4 = 16 words, or 128 bytes. Both Bind calls carve from this block, so it
        // must not be resized later.
        block.assign((CNodeEvaluator::GetBlockSize(model) + CModelPhysics::GetStateSize(&model)) / 8 + 4, 0);
        CChunkAllocator carver(block.data(), block.size() * 8);
        tracker.Init(&model, 0);
        tracker.RingInit();
        evaluator.Bind(model, carver);
        physics.Bind(&model, carver);
        ObjectCreateInfo info;
        physics.CreateBodies(&object, {}, ModelPoseSource{evaluator, tracker, &object}, info);
        physics.Activate(false);
    }
    ~ModelPhysicsScene() {
        physics.Unbind();
        evaluator.Clear();
        model.Clear();
        CPhysicsSystem::Instance().ReleaseWorld(std::move(world));
        CPhysicsSystem::Instance().Term();
    }

    QVOwned<CPhysicsWorld> world;
    QuietObjectOwner owner;
    CQVObject object{OBJTYPE_MODEL};
    std::vector<std::uint8_t> file;
    CModel model;
    std::vector<std::uint64_t> block;
    CAnimTracker tracker;
    CNodeEvaluator evaluator;
    CModelPhysics physics;
};
