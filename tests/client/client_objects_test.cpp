// Client objects through the client manager: adding them with their type's
// hook (and nothing left when it fails), removing them, the sky list, the
// object-id table, the setters' thresholds and the attachments that follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "client/interface/client_interface.h"
#include "client/interface/client_materials.h"
#include "client/manager/client_mgr.h"
#include "client/objects/object_type_hooks.h"
#include "core/base/strings.h"
#include "core/errors/error_settings.h"
#include "objects/base/client_obj_data.h"
#include "objects/base/object_mgr.h"
#include "objects/base/qv_object.h"
#include "objects/instances/model_instance.h"
#include "objects/kinds/light_object.h"
#include "objects/models/model.h"
#include "qv_common.h"
#include "support/print_capture.h"
#include "tests/client/support/client_fixture.h"
#include "tests/render/support/recording_render_bridge.h"
#include "tests/objects/support/model_sides.h"
#include "tests/world/support/interface_sides.h"

namespace {

std::size_t ListSize(const ObjectListLink& list) {
    std::size_t count = 0;
    for (const ObjectListLink* link = list.next; link != &list; link = link->next) ++count;
    return count;
}

std::size_t AllObjects(ObjectMgr& objects) {
    std::size_t count = 0;
    for (const ObjectListLink& list : objects.typeLists) count += ListSize(list);
    return count;
}

ObjectCreateInfo Info(std::uint16_t type, const char* file = "", std::uint16_t flags2 = 0) {
    ObjectCreateInfo info;
    info.objectType = type;
    info.flags2 = flags2;
    SafeStrcpy(info.fileName, file, sizeof(info.fileName));
    return info;
}

class ClientObjects : public ClientFixture {
protected:
    void SetUp() override {}
    void Start(bool sampleModel = true, bool fallbackModel = true) {
        SetUpClient("TestClient.dll", sampleModel, fallbackModel);
        ASSERT_EQ(Init(), QV_OK);
    }
    CQVObject* Add(std::uint16_t id, const ObjectCreateInfo& info, bool place = false, bool rotate = false) {
        CQVObject* object = nullptr;
        EXPECT_EQ(manager_->AddObject(id, info, &object, place, rotate), QV_OK);
        return object;
    }
};

// Neither the model nor the engine's stand-in loads: 1, and nothing of the
// object is left in a list, the id table or the record pool.
TEST_F(ClientObjects, AModelThatCannotBeBoundLeavesNothing) {
    Start(false, false);
    const std::size_t objects = AllObjects(manager_->GetObjectMgr());
    const std::size_t ids = manager_->GetObjectIDCount();
    const std::uint32_t records = manager_->GetClientRecordsInUse();
    CQVObject* object = reinterpret_cast<CQVObject*>(1);
    EXPECT_EQ(manager_->AddObject(40, Info(OBJTYPE_MODEL, "models\\missing.Model00p"), &object, true, true), QV_ERROR);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(AllObjects(manager_->GetObjectMgr()), objects);
    EXPECT_EQ(manager_->GetObjectIDCount(), ids);
    EXPECT_EQ(manager_->FindObject(40), nullptr);
    EXPECT_EQ(manager_->GetClientRecordsInUse(), records);
}

// A missing model gives way to "default.Model00p", without the record's
// child models.
TEST_F(ClientObjects, AMissingModelFallsBackToTheDefaultModelWithoutChildren) {
    Start(true, true);
    ObjectCreateInfo info = Info(OBJTYPE_MODEL, "models\\missing.Model00p");
    SafeStrcpy(info.childModels[0], "models\\sample.Model00p", sizeof(info.childModels[0]));
    auto* const instance = dynamic_cast<CModelInstance*>(Add(41, info));
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->GetModel(), nullptr);
    EXPECT_STREQ(instance->GetModel()->name, "engine\\default.Model00p");
    // The model's own entry only.
    EXPECT_EQ(instance->GetModel()->childModelCount, 1u);
}

// The record's material names are asked for on a model that loads, and
// never on a stand-in for one that does not.
TEST_F(ClientObjects, MaterialNamesReachOnlyTheModelTheRecordNames) {
    Start(true, true);
    static std::vector<std::string> asked;
    asked.clear();
    static const ClientMaterialSource kCounting{
        [](const char* name) -> CMaterial* {
            asked.emplace_back(name);
            return nullptr;
        },
        [](CMaterial*) {}, [](CMaterial*, char*, std::uint32_t) { return false; }};
    cl_SetMaterialSource(&kCounting);
    struct Case {
        const char* file;
        std::uint16_t id;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"models\\sample.Model00p", 44, {"materials\\skin.Mat00"}},
        {"models\\missing.Model00p", 45, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        asked.clear();
        ObjectCreateInfo info = Info(OBJTYPE_MODEL, c.file);
        SafeStrcpy(info.materials[0], "materials\\skin.Mat00", sizeof(info.materials[0]));
        EXPECT_NE(Add(c.id, info), nullptr);
        EXPECT_EQ(asked, c.asked);
    }
    cl_SetMaterialSource(nullptr);
}

// A model that loads takes its children, its box follows its animation
// times the scale, and its visibility radius takes the animation's pad;
// the box stays the server's when flags2 0x10 says so.
TEST_F(ClientObjects, ABoundModelTakesItsChildrenAndItsAnimationsBox) {
    Start(true, true);
    ObjectCreateInfo info = Info(OBJTYPE_MODEL, "models\\sample.Model00p");
    SafeStrcpy(info.childModels[0], "engine\\default.Model00p", sizeof(info.childModels[0]));
    SafeStrcpy(info.childModels[1], "models\\nothing.Model00p", sizeof(info.childModels[1]));
    info.scale = 2.0f;
    auto* const instance = dynamic_cast<CModelInstance*>(Add(42, info));
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->GetModel(), nullptr);
    EXPECT_EQ(instance->GetModel()->childModelCount, 2u);  // its own entry and the child
    const CModelAnim* const anim = instance->mainTracker.GetToAnim();
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(instance->dims, anim->userDims * 2.0f);

    ObjectCreateInfo fromServer = Info(OBJTYPE_MODEL, "models\\sample.Model00p", 0x10);
    auto* const server = dynamic_cast<CModelInstance*>(Add(43, fromServer));
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->dims, QVVector());
}

TEST_F(ClientObjects, AWorldModelTheWorldLacksGives23WithItsName) {
    Start();
    PrintCapture prints;
    cv::DebugLevel = 1;
    CQVObject* object = nullptr;
    EXPECT_EQ(manager_->AddObject(44, Info(OBJTYPE_WORLDMODEL, "Nowhere"), &object, false, false),
              QV_MISSINGWORLDMODEL);
    EXPECT_EQ(manager_->AddObject(45, Info(OBJTYPE_CONTAINER, "Nowhere"), &object, false, false),
              QV_MISSINGWORLDMODEL);
    cv::DebugLevel = 0;
    ASSERT_EQ(prints.Prints().size(), 2u);
    EXPECT_EQ(prints.Prints()[0], "QV ERROR: WorldModelExtraInit returned QV_MISSINGWORLDMODEL (Nowhere)");
    EXPECT_EQ(manager_->GetClientRecordsInUse(), 0u);
    EXPECT_EQ(manager_->FindObject(44), nullptr);
}

// Removal tells the game only of objects flagged for it, empties the id
// entry, breaks references and gives the record back.
TEST_F(ClientObjects, RemovalTellsTheGameOnlyWhenAskedAndLeavesNothing) {
    Start();
    CQVObject* const told = Add(50, Info(OBJTYPE_OBJECT));
    CQVObject* const quiet = Add(51, Info(OBJTYPE_OBJECT));
    CClientMgr::GetClientRecord(*told)->clientFlags = kClientFlagNotifyRemove;
    CObjectRef ref;
    ref.SetObject(told);
    EXPECT_EQ(manager_->GetClientRecordsInUse(), 2u);
    EXPECT_EQ(manager_->RemoveObject(quiet), QV_OK);
    EXPECT_EQ(manager_->RemoveObject(told), QV_OK);
    EXPECT_EQ(script_.CountOf("OnObjectRemoved"), 1u);
    EXPECT_EQ(ref.GetObject(), nullptr);
    EXPECT_EQ(manager_->FindObject(50), nullptr);
    ASSERT_NE(manager_->GetObjectIDEntry(50), nullptr);
    EXPECT_EQ(manager_->GetObjectIDEntry(50)->kind, std::uint32_t{kObjectIdEmpty});
    EXPECT_EQ(manager_->GetClientRecordsInUse(), 0u);
}

// Only objects with a server id go when asked for replicated ones; the
// game removing another object from inside its notice is safe.
TEST_F(ClientObjects, RemovingAListSurvivesTheGameRemovingObjectsMeanwhile) {
    Start();
    CQVObject* const own = Add(kNoObjectId, Info(OBJTYPE_OBJECT));
    std::vector<CQVObject*> replicated;
    for (std::uint16_t id = 60; id < 64; ++id) {
        replicated.push_back(Add(id, Info(OBJTYPE_OBJECT)));
        CClientMgr::GetClientRecord(*replicated.back())->clientFlags = kClientFlagNotifyRemove;
    }
    script_.On("OnObjectRemoved", [&](const TestClientCall& call, std::uintptr_t*) {
        if (call.object == replicated[0]) manager_->RemoveObject(replicated[1]);
        return false;
    });
    manager_->RemoveObjectsOfList(OBJTYPE_OBJECT, true);
    EXPECT_EQ(ListSize(manager_->GetObjectMgr().typeLists[OBJTYPE_OBJECT]), 1u);
    EXPECT_EQ(manager_->GetObjectMgr().typeLists[OBJTYPE_OBJECT].next->object, own);
    EXPECT_EQ(manager_->GetClientRecordsInUse(), 1u);
}

// What the game does from inside an object's removal notice: remove that
// object again, or every object (as ending its session does). Each object
// goes once, with one notice.
TEST_F(ClientObjects, TheGameRemovingObjectsFromTheNoticeRemovesEachOnce) {
    struct Case {
        const char* what;
        std::function<void(CClientMgr&, CQVObject*)> fromNotice;
        bool takesTheSecond;
    };
    const Case cases[] = {
        {"the same object again", [](CClientMgr& manager, CQVObject* object) { manager.RemoveObject(object); }, false},
        {"every object", [](CClientMgr& manager, CQVObject*) { manager.RemoveAllObjects(); }, true},
        {"the replicated ones", [](CClientMgr& manager, CQVObject*) {
             for (std::uint32_t type = 0; type < kObjectTypeCount; ++type) manager.RemoveObjectsOfList(type, true);
         }, true},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQVObject* const first = Add(70, Info(OBJTYPE_OBJECT));
        CQVObject* const second = Add(71, Info(OBJTYPE_OBJECT));
        CClientMgr::GetClientRecord(*first)->clientFlags = kClientFlagNotifyRemove;
        CClientMgr::GetClientRecord(*second)->clientFlags = kClientFlagNotifyRemove;
        std::vector<CQVObject*> notices;
        script_.On("OnObjectRemoved", [&](const TestClientCall& call, std::uintptr_t*) {
            notices.push_back(call.object);
            if (notices.size() == 1) c.fromNotice(*manager_, call.object);
            return false;
        });
        manager_->RemoveObject(first);
        EXPECT_EQ(notices.front(), first);
        EXPECT_EQ(std::count(notices.begin(), notices.end(), first), 1);
        EXPECT_EQ(notices.size(), c.takesTheSecond ? 2u : 1u);
        manager_->RemoveAllObjects();
        EXPECT_EQ(std::count(notices.begin(), notices.end(), second), 1);
        EXPECT_EQ(manager_->GetClientRecordsInUse(), 0u);
        EXPECT_EQ(manager_->FindObject(70), nullptr);
    }
}

TEST_F(ClientObjects, TheObjectIdTableGrowsToExactlyTheIdAndKnowsKinds) {
    Start();
    EXPECT_EQ(manager_->GetObjectIDCount(), 0u);
    EXPECT_EQ(manager_->GetObjectIDEntry(0), nullptr);
    int sound = 0;
    manager_->SetObjectID(700, {kObjectIdSound, &sound});
    EXPECT_EQ(manager_->GetObjectIDCount(), 701u);
    EXPECT_EQ(manager_->FindObject(700), nullptr);
    ASSERT_NE(manager_->GetObjectIDEntry(700), nullptr);
    EXPECT_EQ(manager_->GetObjectIDEntry(700)->item, &sound);
    EXPECT_EQ(manager_->GetObjectIDEntry(699)->kind, std::uint32_t{kObjectIdEmpty});
    EXPECT_EQ(manager_->GetObjectIDEntry(701), nullptr);
    CQVObject* const object = Add(12, Info(OBJTYPE_OBJECT));
    EXPECT_EQ(manager_->GetObjectIDCount(), 701u);
    EXPECT_EQ(manager_->FindObject(12), object);
    manager_->ClearObjectID(12);
    EXPECT_EQ(manager_->FindObject(12), nullptr);
    manager_->ClearObjectID(5000);
    EXPECT_EQ(manager_->GetObjectIDCount(), 701u);
}

// Ids come from the server, which may give one to a new object while the
// old one still stands: the id finds the newer, and the older one's removal
// leaves the newer one's entry.
TEST_F(ClientObjects, RemovingAnObjectLeavesTheEntryOfANewerObjectWithItsId) {
    Start();
    CQVObject* const older = Add(40, Info(OBJTYPE_OBJECT));
    CQVObject* const newer = Add(40, Info(OBJTYPE_OBJECT));
    EXPECT_EQ(manager_->FindObject(40), newer);
    manager_->RemoveObject(older);
    EXPECT_EQ(manager_->FindObject(40), newer);
    manager_->RemoveObject(newer);
    EXPECT_EQ(manager_->FindObject(40), nullptr);
}

// At most 64 sky objects; a removal moves the last entry into the gap; an
// object whose flags2 move between the two sky bits stays listed once.
TEST_F(ClientObjects, TheSkyListHolds64AndFillsGapsFromItsEnd) {
    Start();
    std::vector<CQVObject*> sky;
    for (std::uint16_t i = 0; i < 65; ++i) sky.push_back(Add(kNoObjectId, Info(OBJTYPE_OBJECT, "", 0x102)));
    ASSERT_EQ(manager_->GetSkyObjectCount(), 64u);
    for (std::uint32_t i = 0; i < 64; ++i) EXPECT_EQ(manager_->GetSkyObjects()[i], sky[i]);
    manager_->RemoveSkyObject(sky[64]);  // never listed: nothing changes
    EXPECT_EQ(manager_->GetSkyObjectCount(), 64u);
    manager_->RemoveObject(sky[3]);
    ASSERT_EQ(manager_->GetSkyObjectCount(), 63u);
    EXPECT_EQ(manager_->GetSkyObjects()[3], sky[63]);

    manager_->RemoveObject(sky[0]);
    CQVObject* const turning = Add(kNoObjectId, Info(OBJTYPE_OBJECT, "", 0x2));
    const std::uint32_t listed = manager_->GetSkyObjectCount();
    turning->SetFlags2(0x102);
    turning->SetFlags2(0x100);
    EXPECT_EQ(manager_->GetSkyObjectCount(), listed);
    turning->SetFlags2(0);
    EXPECT_EQ(manager_->GetSkyObjectCount(), listed - 1);
    for (std::uint32_t i = 0; i < manager_->GetSkyObjectCount(); ++i) EXPECT_NE(manager_->GetSkyObjects()[i], turning);
}

TEST_F(ClientObjects, TheSkyTransformStartsAtTheOriginUnrotated) {
    Start();
    EXPECT_EQ(manager_->GetSkyTransform().pos, QVVector());
    EXPECT_EQ(manager_->GetSkyTransform().rotation, QVRotation());
}

struct ScaleCase {
    float from;
    float to;
    bool changes;
};

TEST_F(ClientObjects, ScaleChangesOfAHundredthOrLessAreIgnored) {
    Start();
    CQVObject* const exact = Add(kNoObjectId, Info(OBJTYPE_OBJECT));
    EXPECT_EQ(exact->scale, 1.0f);
    const ScaleCase cases[] = {
        {1.0f, 1.005f, false}, {1.0f, 1.01f, false}, {1.0f, 0.99f, false}, {1.0f, 1.0101f, true},
        {2.0f, 1.98f, true},   {1.0f, std::numeric_limits<float>::quiet_NaN(), false}, {1.0f, 0.5f, true},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        ObjectCreateInfo info = Info(OBJTYPE_OBJECT);
        info.scale = c.from;
        CQVObject* const object = Add(kNoObjectId, info);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->scale, c.from);
        manager_->SetObjectScale(object, c.to);
        EXPECT_EQ(object->scale, c.changes ? c.to : c.from);
    }
}

// The client's common interface places attached objects (the game's own
// interface registers later); the test stands in with the shared bodies.
class ClientAttachments : public ClientObjects {
protected:
    void StartWithCommon() {
        Start();
        common_ = std::make_unique<TestCommonSide>(manager_->GetObjectMgr(), models_, false);
        registration_ = std::make_unique<CImplementationRegistration>(common_.get(), kQVCommonClientName,
                                                                      kQVCommonVersion);
        parent_ = Add(1, Info(OBJTYPE_OBJECT));
        child_ = Add(2, Info(OBJTYPE_OBJECT));
        CAttachment* attachment = nullptr;
        QVRigidTransform offset;
        offset.pos = {10, 0, 0};
        ASSERT_EQ(om_CreateAttachment(manager_->GetObjectMgr(), parent_, 2, 0, offset, &attachment), QV_OK);
        script_.Clear();
    }
    void TearDown() override {
        registration_.reset();
        ClientObjects::TearDown();
        common_.reset();
    }

    TestModelClient models_;
    std::unique_ptr<TestCommonSide> common_;
    std::unique_ptr<CImplementationRegistration> registration_;
    CQVObject* parent_ = nullptr;
    CQVObject* child_ = nullptr;
};

struct MoveCase {
    const char* title;
    QVVector to;
    bool force;
    bool moves;
};

// Moves below the squared distance 0.001 do nothing unless forced; a move
// carries the attached child along, and the game hears of it first.
TEST_F(ClientAttachments, MovesBelowTheThresholdNeedForce) {
    StartWithCommon();
    const MoveCase cases[] = {
        {"squared 0.0009", {0.03f, 0, 0}, false, false},
        {"squared 0.0009, forced", {0.03f, 0, 0}, true, true},
        {"squared 0.0016", {0.04f, 0, 0}, false, true},
        {"zero, forced", {0, 0, 0}, true, true},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.title);
        parent_->SetPos({0, 0, 0});
        child_->SetPos({-1, -1, -1});
        script_.Clear();
        manager_->MoveObject(parent_, c.to, true, c.force);
        EXPECT_EQ(parent_->pos, c.moves ? c.to : QVVector());
        EXPECT_EQ(child_->pos, c.moves ? c.to + QVVector(10, 0, 0) : QVVector(-1, -1, -1));
        EXPECT_EQ(script_.CountOf("OnObjectMove"), c.moves ? 1u : 0u);
    }
}

TEST_F(ClientAttachments, AnUnchangedRotationDoesNothing) {
    StartWithCommon();
    child_->SetPos({-1, -1, -1});
    manager_->RotateObject(parent_, parent_->rotation, true);
    EXPECT_EQ(child_->pos, QVVector(-1, -1, -1));
    const QVRotation turned(0, 0.70710677f, 0, 0.70710677f);
    manager_->RotateObject(parent_, turned, false);
    EXPECT_EQ(parent_->rotation, turned);
    EXPECT_EQ(child_->rotation, turned);
    EXPECT_NEAR(child_->pos.z, -10.0f, 0.001f);
    EXPECT_EQ(script_.CountOf("OnObjectRotate"), 1u);
}

// An attachment whose child is gone is skipped.
TEST_F(ClientAttachments, AGoneChildIsSkipped) {
    StartWithCommon();
    manager_->RemoveObject(child_);
    manager_->TransformObject(parent_, QVRigidTransform({5, 5, 5}, QVRotation()), true);
    EXPECT_EQ(parent_->pos, QVVector(5, 5, 5));
    EXPECT_EQ(script_.CountOf("OnObjectMove"), 0u);
}

struct OffsetCase {
    float seconds;
    std::uint32_t ms;
};

// The start offset of a server sound: rounded, inside the 32-bit range,
// and 0 for a time that is not a number.
TEST(SoundStartOffset, IsRoundedAndClampedToThe32BitRange) {
    const OffsetCase cases[] = {
        {0.0f, 0},
        {1.5f, 1500},
        {0.0004f, 0},
        {0.0005f, 1},
        {-3.0f, 0},
        {5e6f, 0xFFFFFFFFu},
        {4294967.5f, 0xFFFFFFFFu},
        {std::numeric_limits<float>::infinity(), 0},
        {-std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const OffsetCase& c : cases) EXPECT_EQ(cl_SoundStartOffsetMs(c.seconds), c.ms) << c.seconds;
}

TEST_F(ClientObjects, ServerSoundsAreRefusedWhileTheSoundSystemIsDown) {
    Start();
    PlaySoundInfo info;
    EXPECT_EQ(manager_->PlaySound(&info, "sounds\\a.wav", nullptr, 0.0f), QV_ERROR);
    EXPECT_EQ(manager_->PlaySound(nullptr, "sounds\\a.wav", nullptr, 0.0f), QV_ERROR);
    EXPECT_EQ(script_.CountOf("OnPlaySound"), 0u);
}

}  // namespace

namespace {

// A light holds two references from its creation to its removal: taking the
// model-files section's second run of its hook does not take more, and the
// names set through the client interface reach the references.
TEST_F(ClientObjects, ALightOwnsTwoTextureReferencesForItsWholeLife) {
    Start();
    render_test::RecordingRenderBridge bridge;
    auto* const light = dynamic_cast<CLightObject*>(Add(60, Info(OBJTYPE_LIGHT)));
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(bridge.Count("AllocTextureRef"), 2u);
    ASSERT_NE(light->lightTextureHandle, nullptr);
    ASSERT_NE(light->attenuationTextureHandle, nullptr);
    EXPECT_NE(light->lightTextureHandle, light->attenuationTextureHandle);

    EXPECT_EQ(CallObjectInitHook(*light, Info(OBJTYPE_LIGHT)), QV_OK);
    EXPECT_EQ(bridge.Count("AllocTextureRef"), 2u);
    EXPECT_EQ(bridge.liveRefs.size(), 2u);

    IQVClient& client = cl_GetClientInterface();
    EXPECT_EQ(client.SetLightTexture(light, "tex\\spot.dds"), QV_OK);
    EXPECT_EQ(client.SetLightAttenuationTexture(light, "tex\\falloff.dds"), QV_OK);
    EXPECT_EQ(bridge.NameOf(light->lightTextureHandle), "tex\\spot.dds");
    EXPECT_EQ(bridge.NameOf(light->attenuationTextureHandle), "tex\\falloff.dds");

    EXPECT_EQ(manager_->RemoveObject(light), QV_OK);
    EXPECT_EQ(bridge.Count("FreeTextureRef"), 2u);
    EXPECT_TRUE(bridge.liveRefs.empty());
}

// Without a renderer a light has no references and nothing is asked of one.
TEST_F(ClientObjects, ALightMadeWithoutARendererHoldsNoReferences) {
    Start();
    auto* const light = dynamic_cast<CLightObject*>(Add(61, Info(OBJTYPE_LIGHT)));
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->lightTextureHandle, nullptr);
    EXPECT_EQ(cl_GetClientInterface().SetLightTexture(light, "tex\\spot.dds"), QV_OK);
    EXPECT_STREQ(light->GetLightTexture(), "tex\\spot.dds");
    EXPECT_EQ(manager_->RemoveObject(light), QV_OK);
}

// A client model's render data and each instance's render object come from
// the table's entries.
TEST_F(ClientObjects, AModelsRenderDataAndInstanceObjectAreMadeThroughTheBridge) {
    Start();
    render_test::RecordingRenderBridge bridge;
    auto* const instance = dynamic_cast<CModelInstance*>(Add(62, Info(OBJTYPE_MODEL, "models\\sample.Model00p")));
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->GetModel(), nullptr);
    EXPECT_EQ(bridge.Count("CreateModelRenderData"), 1u);
    EXPECT_NE(dynamic_cast<const render_test::RecordingRenderBridge::RenderData*>(instance->GetModel()->renderData.get()),
              nullptr);
    const auto* const object = dynamic_cast<const render_test::RecordingRenderBridge::RenderObject*>(instance->GetRenderInstance());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->owner, instance);
    EXPECT_EQ(bridge.Count("CreateModelInstanceRenderData"), 1u);
}

// Models left unused when the client ends give back their render data
// before the renderer shuts down.
TEST_F(ClientObjects, ModelRenderDataGoesBeforeTheRendererShutsDown) {
    Start();
    render_test::RecordingRenderBridge bridge;
    CQVObject* const object = Add(63, Info(OBJTYPE_MODEL, "models\\sample.Model00p"));
    ASSERT_NE(object, nullptr);
    Term();
    const auto at = [&](const char* call) { return std::find(bridge.calls.begin(), bridge.calls.end(), call); };
    ASSERT_NE(at("~RenderData"), bridge.calls.end());
    ASSERT_NE(at("ShutdownRenderer"), bridge.calls.end());
    EXPECT_LT(at("~RenderData"), at("ShutdownRenderer"));
}

}  // namespace
