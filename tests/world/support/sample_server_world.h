// The sample world as the server holds it: read from the packed content
// archive through the file manager into the server world part, with an
// owner that hands out the server's tree and physics world, and world-model
// objects bound by name.
#pragma once

#include <gtest/gtest.h>

#include "files/manager/file_mgr.h"
#include "objects/base/object_mgr.h"
#include "tests/support/quiet_object_owner.h"
#include "tests/world/support/world_file_support.h"
#include "world/bsp/world_model_object.h"
#include "world/parts/world_server_bsp.h"

class SampleServerWorldFixture : public SharedWorldFixture {
protected:
    void SetUp() override {
        SharedWorldFixture::SetUp();
        // The banks build the classes registered when they are made.
        world_RegisterObjectClasses();
        objects_.Term();
        objects_.Init();
        ASSERT_NE(GetFileMgr().AddTree(QV_TEST_BINARY_DIR "/bin/Drossvale.qvar"), nullptr);
        LoadSampleWorld();
    }
    void LoadSampleWorld() {
        IInStream* const stream = GetFileMgr().OpenFile("worlds\\sample.World00p");
        ASSERT_NE(stream, nullptr);
        const bool loaded = server_.Load(*stream, "worlds\\sample.World00p");
        stream->Release();
        ASSERT_TRUE(loaded);
        owner_.worldTree = server_.GetWorldTree();
        owner_.physicsWorld = server_.GetPhysicsWorld();
        owner_.objectMgr = &objects_;
    }
    // The world's objects go with it, as on the server.
    void ReloadSampleWorld() {
        objects_.Term();
        server_.Unload();
        objects_.Init();
        LoadSampleWorld();
    }
    void TearDown() override {
        objects_.Term();
        server_.Unload();
        SharedWorldFixture::TearDown();
        GetFileMgr().Term();
    }

    CWorldModelObject* BindWorldModel(const char* name, std::uint16_t flags2 = 0) {
        const WorldBsp* const bsp = world_GetSharedBSP().GetBspByName(name);
        EXPECT_NE(bsp, nullptr);
        if (!bsp) return nullptr;
        ObjectCreateInfo info;
        info.objectType = OBJTYPE_WORLDMODEL;
        info.flags = kFlagSolid;
        info.flags2 = flags2;
        info.pos = bsp->IsInOwnSpace() ? QVVector{} : bsp->GetCentre();
        CQVObject* object = nullptr;
        EXPECT_EQ(om_CreateObject(objects_, &owner_, info, &object), QV_OK);
        EXPECT_TRUE(world_GetSharedBSP().BindWorldModel(*object, name, info));
        return static_cast<CWorldModelObject*>(object);
    }

    CWorldServerBSP& server_ = world_GetServerBSP();
    ObjectMgr objects_;
    QuietObjectOwner owner_;
};
