// The client's common, model and physics interfaces over a running client
// manager: bad and stale handles refused at their report level with nothing
// changed, the resource record, tracker time, animation changes that refresh
// the box, material uses, and the moves over the client world.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "client/interface/client_interface.h"
#include "client/interface/client_materials.h"
#include "client/interface/renderer_material_source.h"
#include "client/interface/client_object_slots.h"
#include "client/manager/client_mgr.h"
#include "core/base/strings.h"
#include "core/errors/error_settings.h"
#include "objects/base/object_mgr.h"
#include "objects/base/object_types.h"
#include "objects/instances/model_instance.h"
#include "objects/models/model.h"
#include "qv_common.h"
#include "qv_message.h"
#include "qv_model.h"
#include "qv_physics.h"
#include "render/materials/material.h"
#include "render/render_bridge.h"
#include "support/byte_in_stream.h"
#include "support/print_capture.h"
#include "tests/client/support/client_fixture.h"
#include "tests/client/support/test_client_probe.h"
#include "tests/objects/support/model_fixtures.h"
#include "tools/model/model_writer.h"
#include "tools/world/box_world.h"
#include "tools/world/world_writer.h"
#include "world/file/world_shared_bsp.h"
#include "world/move/move_flags.h"
#include "world/parts/world_client_bsp.h"

namespace {

// This pointer is looked up by interface name and version rather than through the client.
// NameTheirClassesAndReachEachOther checks that it leads to the same object as the models_ pointer
// found by Start.
QV_HOLDER(IQVModel, g_modelDefault, kQVModelClientDefaultName, kQVModelVersion);
// Calls through the probe run in the loaded client module, so the last test can exercise the
// interfaces from the module's side. It is checked for null after Start, before its first use.
QV_HOLDER(ITestClientProbe, g_moduleProbe, kTestClientProbeName, kTestClientProbeVersion);

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr const char* kSampleModel = "models\\sample.Model00p";
// The geometry fixture: four material slots.
constexpr const char* kSlotsModel = "models\\slots.Model00p";
constexpr ModelAnimHandle kWalk = 1;  // dims 24 80 24

// Each test calls Start first, and LoadBoxWorld after it where it needs a world. The interface
// pointers are borrowed from the running client and are not released here. TearDown undoes the
// world and the debug level, so a test that replaces other global hooks has to put them back
// itself.
class ClientSideInterfaces : public ClientFixture {
protected:
    // SetUpClient has to come first because the slots model is written into the test folder, and
    // an output stream does not create missing folders. The file is in place before Init, and the
    // interfaces are fetched only once Init has succeeded.
    void Start() {
        SetUpClient("TestClient.dll");
        const std::vector<std::uint8_t> bytes = WriteModelFile(GeometryModel());
        const std::filesystem::path to = folder_.Disk("content/models/slots.Model00p");
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before Init runs. Binary mode keeps bytes that look like line ends
        // from being translated.
        std::ofstream(to, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
        ASSERT_EQ(Init(), QV_OK);
        common_ = cl_GetClientInterface().GetCommon();
        ASSERT_NE(common_, nullptr);
        // The tests need the slots of the client interface, such as UpdateMainTracker, so the
        // pointer is narrowed here. The cast gives null if the object is of another class, which
        // the next check catches.
        models_ = dynamic_cast<IQVModelClient*>(common_->GetModelInterface());
        ASSERT_NE(models_, nullptr);
        physics_ = dynamic_cast<IQVPhysicsClient*>(cl_GetPhysics());
        ASSERT_NE(physics_, nullptr);
    }
    // The flag is set only after the load has succeeded, because a failed ASSERT leaves the
    // function early. TearDown therefore unloads only a world that was really loaded.
    void LoadBoxWorld() {
        ByteInStream stream(WriteWorldFile(MakeBoxWorld(1)));
        ASSERT_TRUE(world_GetClientBSP().LoadSharedWorld(stream, "worlds\\box.World00p"));
        worldLoaded_ = true;
    }
    // Objects go before the world they were placed in, and the client tree is unloaded before the
    // shared one is released. The debug level is global to the process, so it is restored last, or
    // a test that changed it would alter the reports seen by the next one.
    void TearDown() override {
        if (worldLoaded_) {
            manager_->RemoveAllObjects();
            world_GetClientBSP().Unload();
            world_GetSharedBSP().Release();
        }
        ClientFixture::TearDown();
        cv::DebugLevel = savedLevel_;
    }

    // The object is created without an id, so a test that needs lookups by id registers one
    // itself. ASSERT macros work only in functions returning void, so a failure is recorded with
    // EXPECT here and the callers check the pointer where they go on to use it.
    CQVObject* Add(std::uint16_t type, const char* file = nullptr, const QVVector& pos = {}) {
        ObjectCreateInfo info;
        info.objectType = type;
        info.pos = pos;
        // The copy is bounded by the record's own field. Without a file the name stays as the
        // record's constructor left it.
        if (file) SafeStrcpy(info.fileName, file, sizeof(info.fileName));
        CQVObject* object = nullptr;
        EXPECT_EQ(manager_->AddObject(kNoObjectId, info, &object, true, false), QV_OK);
        return object;
    }
    // The result is null both when no object was made and when the object is not a model, since a
    // dynamic_cast of null is null.
    CModelInstance* AddModel(const char* file = kSampleModel) {
        return dynamic_cast<CModelInstance*>(Add(OBJTYPE_MODEL, file));
    }
    // An unbound model and a model without a name both give an empty string, so callers can
    // compare the result without checking pointers first.
    static std::string ModelName(const CModelInstance& model) {
        return model.GetModel() && model.GetModel()->name ? model.GetModel()->name : "";
    }

    IQVCommon* common_ = nullptr;
    IQVModelClient* models_ = nullptr;
    IQVPhysicsClient* physics_ = nullptr;
    bool worldLoaded_ = false;
    // The initializer runs when the fixture is constructed, before Start or the test body, so it
    // holds the level from before any change. gtest builds a new fixture for each test.
    const std::int32_t savedLevel_ = cv::DebugLevel;
};

TEST_F(ClientSideInterfaces, NameTheirClassesAndReachEachOther) {
    Start();
    EXPECT_STREQ(common_->GetClassName(), "CQVCommonClient");
    EXPECT_STREQ(models_->GetClassName(), "CQVModelClient");
    EXPECT_STREQ(physics_->GetClassName(), "CQVPhysicsClient");
    EXPECT_EQ(g_modelDefault, static_cast<IQVModel*>(models_));
    EXPECT_EQ(cl_GetClientInterface().GetModelInterface(), static_cast<IQVModel*>(models_));
    // The value starts at 0, so reading -1 shows that the call wrote its answer as well as
    // returning QV_OK.
    float step = 0.0f;
    ASSERT_EQ(physics_->GetStepHeight(step), QV_OK);
    EXPECT_EQ(step, -1.0f);
}

// Each client slot with a null and a stale handle (and the model slots with
// a live object that is not a model): the slot's code, reported from its
// level and not below, and the live object unchanged.
TEST_F(ClientSideInterfaces, BadHandlesGiveTheSlotsCodeAtItsLevel) {
    Start();
    LoadBoxWorld();
    // The pointer is kept after the object is removed and serves only as a handle value from then
    // on. The test must not read through it.
    CModelInstance* const stale = AddModel();
    ASSERT_NE(stale, nullptr);
    ASSERT_EQ(manager_->RemoveObject(stale), QV_OK);
    CQVObject* const plain = Add(OBJTYPE_OBJECT, nullptr, {0, 50, 0});
    ASSERT_NE(plain, nullptr);

    // The handle is a parameter of call, so one row can be run with null, the stale handle and the
    // plain object. The level is the lowest DebugLevel at which the refusal is printed, and
    // modelOnly adds the call with a live object that is not a model.
    struct Row {
        const char* name;
        std::function<QVResult(CQVObject*)> call;
        std::int32_t level;
        bool modelOnly;
    };
    // The rows capture these locals by reference, so they have to be declared before the table and
    // outlive it.
    ObjectCreateInfo info;
    char buffer[32];
    CMaterial* material = nullptr;
    QVVector dims(1, 1, 1);
    // UpdateMovement takes its object inside this record, so its row stores the handle here just
    // before the call.
    QVMoveInfo move;
    // The push list holds a live object, which leaves the mover as the only bad handle in the push
    // rows. It also means that plain would be moved if a refused push went ahead.
    CQVObject* pushList[1] = {plain};
    const std::vector<Row> rows = {
        {"SetObjectResource", [&](CQVObject* o) { return common_->SetObjectResource(o, 0, 0, kSampleModel); }, 1, true},
        {"SetObjectFilenames", [&](CQVObject* o) { return common_->SetObjectFilenames(o, &info); }, 1, true},
        {"UpdateMainTracker", [&](CQVObject* o) { return models_->UpdateMainTracker(o, 0.1f); }, 1, true},
        {"SetCurAnim", [&](CQVObject* o) { return models_->SetCurAnim(o, kMainTrackerId, 0, false); }, 1, true},
        {"GetModelFilename", [&](CQVObject* o) { return models_->GetModelFilename(o, buffer, sizeof(buffer)); }, 1, true},
        {"GetMaterialFilename", [&](CQVObject* o) { return models_->GetMaterialFilename(o, 0, buffer, 32); }, 1, true},
        {"SetMaterialFilename", [&](CQVObject* o) { return models_->SetMaterialFilename(o, 0, "a.Mat00"); }, 1, true},
        {"GetMaterial", [&](CQVObject* o) { return models_->GetMaterial(o, 0, &material); }, 1, true},
        {"SetObjectDims", [&](CQVObject* o) { return physics_->SetObjectDims(o, &dims, 0); }, 1, false},
        {"SetVelocity", [&](CQVObject* o) { return physics_->SetVelocity(o, {1, 0, 0}); }, 1, false},
        {"SetAcceleration", [&](CQVObject* o) { return physics_->SetAcceleration(o, {1, 0, 0}); }, 1, false},
        {"MoveObject", [&](CQVObject* o) { return physics_->MoveObject(o, {5, 50, 5}, 0); }, 1, false},
        {"UpdateMovement", [&](CQVObject* o) { move.object = o; return physics_->UpdateMovement(&move); }, 1, false},
        {"MovePushObjects", [&](CQVObject* o) { return physics_->MovePushObjects(o, {5, 50, 5}, pushList, 1); }, 1, false},
        {"RotatePushObjects", [&](CQVObject* o) { return physics_->RotatePushObjects(o, {}, pushList, 1); }, 1, false},
    };
    const QVVector pos = plain->pos;
    const QVVector velocity = plain->velocity;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (CQVObject* bad : {static_cast<CQVObject*>(nullptr), static_cast<CQVObject*>(stale)}) {
            {
                // With level 1 this pass runs at 0 and must print nothing, and the next runs at 1
                // and must print exactly one line. The return code is the same in both, so the
                // level controls only the report. The inner scope ends the first capture before
                // the second begins.
                cv::DebugLevel = row.level - 1;
                PrintCapture quiet;
                EXPECT_EQ(row.call(bad), QV_INVALIDPARAMS);
                EXPECT_TRUE(quiet.Lines().empty());
            }
            cv::DebugLevel = row.level;
            PrintCapture prints;
            EXPECT_EQ(row.call(bad), QV_INVALIDPARAMS);
            // This has to be an ASSERT, because the next line indexes the first entry and an empty
            // list would be read out of bounds.
            ASSERT_EQ(prints.Lines().size(), 1u);
            EXPECT_NE(prints.Lines()[0].find("returned QV_INVALIDPARAMS"), std::string::npos);
        }
        if (row.modelOnly) {
            EXPECT_EQ(row.call(plain), QV_INVALIDPARAMS);
        }
    }
    EXPECT_EQ(plain->pos, pos);
    EXPECT_EQ(plain->velocity, velocity);
}

// The shared bodies under the client's objects take only live client
// objects: a removed model is refused by each family of them, and the
// value slots that answer 0 for a bad object write nothing.
TEST_F(ClientSideInterfaces, SharedBodiesRefuseRemovedObjects) {
    Start();
    CModelInstance* const stale = AddModel();
    ASSERT_NE(stale, nullptr);
    ASSERT_EQ(manager_->RemoveObject(stale), QV_OK);

    std::uint32_t u = 0;
    QVVector v;
    float f = 0.0f;
    ModelSocketHandle socket = 0;
    ModelAnimHandle anim = 0;
    CollisionInfo standing;
    CQVObject* children[2] = {};
    // The handle is fixed here, so the calls take no argument and each row carries its own
    // expected answer instead.
    struct Row {
        const char* name;
        std::function<QVResult()> call;
        QVResult expected;
    };
    // Not all slots refuse with a code. The linked-model query answers QV_NO, and the two mass
    // slots answer QV_OK. The GetMass row sets f to -1 just before its call, so that a written
    // mass of 0 could be told from no write at all.
    const std::vector<Row> rows = {
        {"GetObjectFlags", [&] { return common_->GetObjectFlags(stale, kObjectFlagsType, &u); }, QV_INVALIDPARAMS},
        {"SetObjectFlags", [&] { return common_->SetObjectFlags(stale, kObjectFlagsType, 1, 1); }, QV_INVALIDPARAMS},
        {"GetObjectType", [&] { return common_->GetObjectType(stale, &u); }, QV_INVALIDPARAMS},
        {"GetAttachments", [&] { return common_->GetAttachments(stale, children, 2, &u, &u); }, QV_INVALIDPARAMS},
        {"GetNumNodes", [&] { return models_->GetNumNodes(stale, &u); }, QV_INVALIDPARAMS},
        {"GetSocket", [&] { return models_->GetSocket(stale, "hat", &socket); }, QV_INVALIDPARAMS},
        {"GetAnimIndex", [&] { return models_->GetAnimIndex(stale, "walk", &anim); }, QV_INVALIDPARAMS},
        {"GetCurAnim", [&] { return models_->GetCurAnim(stale, kMainTrackerId, &anim); }, QV_INVALIDPARAMS},
        {"SetLooping", [&] { return models_->SetLooping(stale, kMainTrackerId, true); }, QV_INVALIDPARAMS},
        {"AddTracker", [&] { return models_->AddTracker(stale, 3, false); }, QV_INVALIDPARAMS},
        {"DirtyAllNodeTransforms", [&] { return models_->DirtyAllNodeTransforms(stale); }, QV_INVALIDPARAMS},
        {"GetObjectDims", [&] { return physics_->GetObjectDims(stale, &v); }, QV_INVALIDPARAMS},
        {"GetVelocity", [&] { return physics_->GetVelocity(stale, &v); }, QV_INVALIDPARAMS},
        {"SetForceIgnoreLimit", [&] { return physics_->SetForceIgnoreLimit(stale, 2.0f); }, QV_INVALIDPARAMS},
        {"GetStandingOn", [&] { return physics_->GetStandingOn(stale, &standing); }, QV_INVALIDPARAMS},
        {"IsWorldTreeLinkedModel", [&] { return physics_->IsWorldTreeLinkedModel(stale); }, QV_NO},
        {"SetMass", [&] { return physics_->SetMass(stale, 5.0f); }, QV_OK},
        {"GetMass", [&] { f = -1.0f; return physics_->GetMass(stale, &f); }, QV_OK},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), row.expected);
    }
    EXPECT_EQ(f, -1.0f);
}

// Non-finite vectors and times are refused before anything changes.
TEST_F(ClientSideInterfaces, NonFiniteValuesChangeNothing) {
    Start();
    LoadBoxWorld();
    CQVObject* const object = Add(OBJTYPE_OBJECT, nullptr, {0, 50, 0});
    CModelInstance* const model = AddModel();
    ASSERT_NE(object, nullptr);
    ASSERT_NE(model, nullptr);
    object->internalFlags &= ~kInternalMovePending;
    // One bad component is enough for a refusal, as y and z are ordinary zeros. SetObjectDims
    // takes a pointer to a vector it may write, so it gets its own copy.
    const QVVector nan(kNaN, 0, 0);
    QVVector nanDims = nan;
    // The force, position and dims are compared with these copies afterwards. Velocity and
    // acceleration are compared with zero instead, because nothing has set the object in motion.
    const QVVector force = manager_->GetMoveState().globalForce;
    const QVVector pos = object->pos;
    const QVVector dims = object->dims;
    EXPECT_EQ(physics_->SetVelocity(object, nan), QV_INVALIDPARAMS);
    EXPECT_EQ(physics_->SetAcceleration(object, nan), QV_INVALIDPARAMS);
    EXPECT_EQ(physics_->MoveObject(object, nan, 0), QV_INVALIDPARAMS);
    EXPECT_EQ(physics_->SetObjectDims(object, &nanDims, 0), QV_INVALIDPARAMS);
    EXPECT_EQ(physics_->SetGlobalForce(nan), QV_INVALIDPARAMS);
    EXPECT_EQ(common_->TestPointInWorldModels(nan), QV_INVALIDPARAMS);
    QVMoveInfo move{object, kNaN, {}};
    // UpdateMovement returns QV_OK without stepping when no movement is pending. The flag is
    // raised so that the NaN time is really examined and not passed over by that early way out.
    object->internalFlags |= kInternalMovePending;
    EXPECT_EQ(physics_->UpdateMovement(&move), QV_INVALIDPARAMS);
    object->internalFlags &= ~kInternalMovePending;
    EXPECT_EQ(object->velocity, QVVector());
    EXPECT_EQ(object->acceleration, QVVector());
    EXPECT_EQ(object->pos, pos);
    EXPECT_EQ(object->dims, dims);
    EXPECT_EQ(manager_->GetMoveState().globalForce, force);
    EXPECT_EQ(object->internalFlags & kInternalMovePending, 0);
}

// Kind 0 binds the named model, kind 1 sets a material and keeps the model,
// another kind keeps it too; an index past the record's sixteen material
// names is refused.
TEST_F(ClientSideInterfaces, SetObjectResourceBuildsTheRecordForItsKind) {
    Start();
    CModelInstance* const model = AddModel(kSlotsModel);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(ModelName(*model), kSlotsModel);

    // The valid indexes are 0 to 15, so 16 is the first one past the end. The next value is the
    // largest 32-bit number, which would read as -1 and slip under an upper bound if it were
    // compared as signed.
    EXPECT_EQ(common_->SetObjectResource(model, 1, 16, "x.Mat00"), QV_INVALIDPARAMS);
    EXPECT_EQ(common_->SetObjectResource(model, 1, 0xFFFFFFFF, "x.Mat00"), QV_INVALIDPARAMS);
    EXPECT_EQ(ModelName(*model), kSlotsModel);

    // Without a material source the name alone is kept.
    cl_SetMaterialSource(nullptr);
    EXPECT_EQ(common_->SetObjectResource(model, 1, 2, "rock.Mat00"), QV_OK);
    EXPECT_EQ(ModelName(*model), kSlotsModel);
    char name[64] = {};
    ASSERT_EQ(models_->GetMaterialFilename(model, 2, name, sizeof(name)), QV_OK);
    EXPECT_STREQ(name, "rock.Mat00");

    // Kind 7 stands for any kind other than 0 and 1 here. The call succeeds, the name it was given
    // is not used and the bound model stays.
    EXPECT_EQ(common_->SetObjectResource(model, 7, 0, "ignored"), QV_OK);
    EXPECT_EQ(ModelName(*model), kSlotsModel);

    EXPECT_EQ(common_->SetObjectResource(model, 0, 0, kSampleModel), QV_OK);
    EXPECT_EQ(ModelName(*model), kSampleModel);

    // Without a bound model the record stays empty: the init hook finds no
    // model by that name and binds the engine's stand-in.
    model->UnbindModel();
    EXPECT_EQ(common_->SetObjectResource(model, 1, 0, "rock.Mat00"), QV_OK);
    // Only the file name is searched for, so the check does not depend on the folder in front of
    // it.
    EXPECT_NE(ModelName(*model).find("default.Model00p"), std::string::npos);
    EXPECT_EQ(common_->SetObjectFilenames(model, nullptr), QV_INVALIDPARAMS);
}

TEST_F(ClientSideInterfaces, CommonSlotsOfTheClient) {
    Start();
    // Starting from 7 makes the 0 below proof of a write. A null object counts as having no
    // attachments and is not an error for this slot.
    std::uint32_t count = 7;
    EXPECT_EQ(common_->NumAttachments(nullptr, &count), QV_OK);
    EXPECT_EQ(count, 0u);

    IQVMessageWriter* writer = nullptr;
    ASSERT_EQ(common_->CreateMessage(&writer), QV_OK);
    ASSERT_NE(writer, nullptr);
    writer->AddRef();
    writer->Release();
    EXPECT_EQ(common_->CreateMessage(nullptr), QV_INVALIDPARAMS);

    // The same point answers QV_NOTINWORLD while no world is loaded and QV_OUTSIDE once one is, so
    // the load has to stay between the two calls.
    EXPECT_EQ(common_->TestPointInWorldModels({0, 50, 0}), QV_NOTINWORLD);
    LoadBoxWorld();
    EXPECT_EQ(common_->TestPointInWorldModels({0, 50, 0}), QV_OUTSIDE);
}

// Attachment records: both ends found by id; one removed (or its child
// gone) is no longer answered for.
TEST_F(ClientSideInterfaces, AttachmentObjectsOnlyForRecordsTheParentHolds) {
    Start();
    CQVObject* const parent = Add(OBJTYPE_OBJECT);
    CQVObject* const child = Add(OBJTYPE_OBJECT);
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(child, nullptr);
    // Add creates objects without ids, and attachment records name their ends by id. Both objects
    // are registered by hand so that GetAttachmentObjects can find them.
    manager_->SetObjectID(10, ObjectIdEntry{kObjectIdObject, parent});
    manager_->SetObjectID(11, ObjectIdEntry{kObjectIdObject, child});
    CAttachment* attachment = nullptr;
    ASSERT_EQ(om_CreateAttachment(manager_->GetObjectMgr(), parent, 11, kInvalidModelHandle, {}, &attachment), QV_OK);
    // The creation call receives the child's id but only a pointer to the parent, so the parent's
    // id is filled in here to match the entry registered above.
    attachment->parentId = 10;

    CQVObject* p = nullptr;
    CQVObject* c = nullptr;
    ASSERT_EQ(common_->GetAttachmentObjects(attachment, &p, &c), QV_OK);
    EXPECT_EQ(p, parent);
    EXPECT_EQ(c, child);
    EXPECT_EQ(common_->GetAttachmentObjects(nullptr, &p, &c), QV_INVALIDPARAMS);

    // The record is still on the parent at this point, and only the child can no longer be found
    // by its id.
    manager_->ClearObjectID(11);
    EXPECT_EQ(common_->GetAttachmentObjects(attachment, &p, &c), QV_NOTINITIALIZED);
    // With the child findable again, the next refusal can come only from the record having been
    // taken off its parent. After that removal the attachment pointer is just a value to be looked
    // for, not something to read.
    manager_->SetObjectID(11, ObjectIdEntry{kObjectIdObject, child});
    ASSERT_EQ(manager_->GetObjectMgr().RemoveAttachment(*parent, 11), QV_OK);
    EXPECT_EQ(common_->GetAttachmentObjects(attachment, &p, &c), QV_NOTINITIALIZED);
    // The first call filled both pointers with live objects, so finding null here shows that a
    // refusal clears the outputs and does not leave old answers in them.
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(c, nullptr);
}

// Seconds become whole milliseconds; times no u32 of milliseconds holds
// are refused with nothing advanced.
TEST_F(ClientSideInterfaces, UpdateMainTrackerAdvancesWholeMilliseconds) {
    Start();
    CModelInstance* const model = AddModel();
    ASSERT_NE(model, nullptr);
    // Time advances only on a tracker that has an animation and is playing, so both are set up
    // once before the cases run.
    ASSERT_EQ(models_->SetCurAnim(model, kMainTrackerId, kWalk, false), QV_OK);
    ASSERT_EQ(models_->SetPlaying(model, kMainTrackerId, true), QV_OK);
    struct Case {
        float seconds;
        QVResult result;
        std::uint32_t advanced;
    };
    // 0.0005 s is half a millisecond and is cut to 0, while 0.25 s gives 250. 5.0e6 s would be
    // 5,000,000,000 ms, above the 32-bit limit of 4,294,967,295, so it is refused like the
    // negative and non-finite times.
    const Case cases[] = {
        {0.0005f, QV_OK, 0},
        {0.25f, QV_OK, 250},
        {0.0f, QV_OK, 0},
        {-0.5f, QV_INVALIDPARAMS, 0},
        {kNaN, QV_INVALIDPARAMS, 0},
        {std::numeric_limits<float>::infinity(), QV_INVALIDPARAMS, 0},
        {5.0e6f, QV_INVALIDPARAMS, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // The time is put back to 100 for each case, so no case depends on the one before. The
        // 0.25 s case then has to read 350, and a refused one exactly 100.
        ASSERT_EQ(models_->SetCurAnimTime(model, kMainTrackerId, 100), QV_OK);
        EXPECT_EQ(models_->UpdateMainTracker(model, c.seconds), c.result);
        std::uint32_t now = 0;
        ASSERT_EQ(models_->GetCurAnimTime(model, kMainTrackerId, &now), QV_OK);
        EXPECT_EQ(now, 100 + c.advanced);
    }
}

// A new animation refreshes the box from its dims; an unknown tracker is
// refused.
TEST_F(ClientSideInterfaces, SetCurAnimRefreshesTheBox) {
    Start();
    CModelInstance* const model = AddModel();
    ASSERT_NE(model, nullptr);
    // No tracker 3 has been added to this model. The check after it shows both that the refused
    // call left the box alone and that the model does not start with the walk's dims, without
    // which the later match would prove nothing.
    EXPECT_EQ(models_->SetCurAnim(model, 3, kWalk, false), QV_INVALIDPARAMS);
    EXPECT_NE(model->dims, QVVector(24, 80, 24));
    ASSERT_EQ(models_->SetCurAnim(model, kMainTrackerId, kWalk, false), QV_OK);
    EXPECT_EQ(model->dims, QVVector(24, 80, 24));
    // Setting the animation that is already current must succeed too and leave the same box.
    ASSERT_EQ(models_->SetCurAnim(model, kMainTrackerId, kWalk, false), QV_OK);
    EXPECT_EQ(model->dims, QVVector(24, 80, 24));
}

TEST_F(ClientSideInterfaces, FileNamesAreCutAndTerminated) {
    Start();
    CModelInstance* const model = AddModel();
    ASSERT_NE(model, nullptr);
    // Seven bytes hold the six letters of "models" and the terminator, so the path is cut at its
    // backslash. The buffer is filled with x first, so the terminator has to come from the call.
    char small[7];
    std::memset(small, 'x', sizeof(small));
    ASSERT_EQ(models_->GetModelFilename(model, small, sizeof(small)), QV_OK);
    EXPECT_STREQ(small, "models");
    // A size of 0 leaves no room even for a terminator. The call still succeeds and must not
    // write.
    char untouched = 'x';
    EXPECT_EQ(models_->GetModelFilename(model, &untouched, 0), QV_OK);
    EXPECT_EQ(untouched, 'x');
    // Without a model the file name comes back as an empty string with QV_OK, replacing the old
    // text, whereas the material name has no slot to answer for and gives QV_ERROR.
    model->UnbindModel();
    char empty[8] = "full";
    ASSERT_EQ(models_->GetModelFilename(model, empty, sizeof(empty)), QV_OK);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(models_->GetMaterialFilename(model, 0, empty, sizeof(empty)), QV_ERROR);
}

// A renderer stand-in that counts the uses of each material.
struct FakeRenderer {
    // The hooks are plain function pointers with no context argument, so they reach the fake
    // through this pointer. It must be set before any hook runs and cleared before the fake goes
    // out of scope.
    static FakeRenderer* current;
    // Materials are handed out by address and those addresses are the keys of uses. A std::map
    // keeps its elements in place as more are added, which a growing vector would not.
    std::map<std::string, CMaterial> byName;
    std::map<const CMaterial*, int> uses;

    // Each filled slot owns one use of its material. The eight slots are more than the four of the
    // slots model, so the fake accepts indexes that the model does not have.
    struct Instance final : IModelRenderInstance {
        CMaterial* slots[8] = {};
    };

    // The first request for a name makes its material and later ones return the same one. Each
    // call adds a use that the caller has to give back through Release.
    static CMaterial* Create(const char* name) {
        CMaterial& material = current->byName[name];
        ++current->uses[&material];
        return &material;
    }
    static void Release(CMaterial* material) { --current->uses[material]; }
    // Materials do not know their names here, so the name is found by comparing addresses. A
    // material that this fake did not make gives false and leaves the buffer alone.
    static bool GetName(CMaterial* material, char* buffer, std::uint32_t size) {
        for (auto& [name, held] : current->byName) {
            if (&held != material) continue;
            SafeStrcpy(buffer, name.c_str(), size);
            return true;
        }
        return false;
    }
    static QVOwned<IModelRenderInstance> Make(CModel&, CModelInstance&) { return qv_MakeOwned<Instance>(); }
    // A bad index returns before anything is counted. The new use is taken before the old one is
    // dropped, so installing the same material again goes from 1 to 2 and back to 1 without
    // touching 0.
    static bool Set(IModelRenderInstance* instance, std::uint32_t index, CMaterial* material) {
        auto* const fake = static_cast<Instance*>(instance);
        if (index >= 8) return false;
        ++current->uses[material];
        if (fake->slots[index]) --current->uses[fake->slots[index]];
        fake->slots[index] = material;
        return true;
    }
    // A found material carries a new use that belongs to the caller. An empty slot or an index
    // past the end gives null and counts nothing.
    static CMaterial* Get(IModelRenderInstance* instance, std::uint32_t index) {
        CMaterial* const material = index < 8 ? static_cast<Instance*>(instance)->slots[index] : nullptr;
        if (material) ++current->uses[material];
        return material;
    }
};
FakeRenderer* FakeRenderer::current = nullptr;

// The client manager gets its materials from the renderer interface: a
// name it cannot make is refused, not merely kept.
TEST_F(ClientSideInterfaces, MaterialsComeFromTheRendererInterface) {
    Start();
    CModelInstance* const model = AddModel(kSlotsModel);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(models_->SetMaterialFilename(model, 1, "missing.Mat00"), QV_ERROR);
    char name[64] = "unchanged";
    ASSERT_EQ(models_->GetMaterialFilename(model, 1, name, sizeof(name)), QV_OK);
    EXPECT_STRNE(name, "missing.Mat00");
    const ClientMaterialSource& source = cl_RendererMaterialSource();
    // The source's functions have to cope with null themselves: create gives null, getName gives
    // false, and release only has to return.
    EXPECT_EQ(source.create(nullptr), nullptr);
    EXPECT_FALSE(source.getName(nullptr, name, sizeof(name)));
    source.release(nullptr);
}

// Made +1, installed +1 (the old one -1), the creation use dropped -1: the
// object holds exactly one use; a caller of GetMaterial holds its own.
TEST_F(ClientSideInterfaces, MaterialUsesOverAFakeRenderer) {
    Start();
    CModelInstance* const plain = AddModel(kSlotsModel);
    ASSERT_NE(plain, nullptr);
    // Without a material source the name is kept and the answer is 1.
    cl_SetMaterialSource(nullptr);
    EXPECT_EQ(models_->SetMaterialFilename(plain, 1, "kept.Mat00"), QV_ERROR);
    char name[64] = {};
    ASSERT_EQ(models_->GetMaterialFilename(plain, 1, name, sizeof(name)), QV_OK);
    EXPECT_STREQ(name, "kept.Mat00");

    FakeRenderer fake;
    // The pointer is set before the hooks are installed, because Create and the others go through
    // it at once.
    FakeRenderer::current = &fake;
    const ClientMaterialSource source{&FakeRenderer::Create, &FakeRenderer::Release, &FakeRenderer::GetName};
    cl_SetMaterialSource(&source);
    // The maker has to be in place before the next model is added, as that model must come out
    // with a render instance for its materials to be installed in.
    model_SetRenderInstanceMaker(&FakeRenderer::Make);
    // The whole bridge is saved, but only two of its entries are replaced. The rest keep working
    // as they did.
    const RenderBridge saved = g_RenderBridge;
    g_RenderBridge.SetObjectMaterial = &FakeRenderer::Set;
    g_RenderBridge.GetObjectMaterial = &FakeRenderer::Get;

    CModelInstance* const model = AddModel(kSlotsModel);
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->GetRenderInstance(), nullptr);
    EXPECT_EQ(models_->SetMaterialFilename(model, 1, "a.Mat00"), QV_OK);
    CMaterial* const a = &fake.byName["a.Mat00"];
    EXPECT_EQ(fake.uses[a], 1);
    // Making b gives it 1 use and installing it makes 2, while a loses its slot and falls from 1
    // to 0. Dropping the creation use leaves b at 1.
    EXPECT_EQ(models_->SetMaterialFilename(model, 1, "b.Mat00"), QV_OK);
    CMaterial* const b = &fake.byName["b.Mat00"];
    EXPECT_EQ(fake.uses[a], 0);
    EXPECT_EQ(fake.uses[b], 1);

    CMaterial* got = nullptr;
    // The slot's use and the caller's make 2. Releasing the returned material brings b back to the
    // single use of the slot.
    ASSERT_EQ(models_->GetMaterial(model, 1, &got), QV_OK);
    EXPECT_EQ(got, b);
    EXPECT_EQ(fake.uses[b], 2);
    FakeRenderer::Release(got);
    EXPECT_EQ(models_->GetMaterial(model, 1, nullptr), QV_INVALIDPARAMS);

    // The material a has no uses left but still lives in the fake's map, so it can be installed
    // directly. No creation step is involved, and the single use is that of slot 2.
    ASSERT_EQ(models_->SetMaterial(model, 2, a), QV_OK);
    EXPECT_EQ(fake.uses[a], 1);
    ASSERT_EQ(models_->GetMaterialFilename(model, 2, name, sizeof(name)), QV_OK);
    EXPECT_STREQ(name, "a.Mat00");
    // A slot the model lacks: nothing installed, no use kept.
    EXPECT_EQ(models_->SetMaterialFilename(model, 6, "c.Mat00"), QV_ERROR);
    // The fake would accept index 6, so the refusal has to come from the model with its four
    // slots. Looking the name up creates an entry with no uses if there is none, so the check
    // holds whether the material was made and released or not made at all.
    EXPECT_EQ(fake.uses[&fake.byName["c.Mat00"]], 0);

    // The model goes first, while the hooks it was set up with are still installed. The global
    // hooks are then put back before fake and source, which are locals, go out of scope.
    manager_->RemoveObject(model);
    g_RenderBridge = saved;
    model_SetRenderInstanceMaker(nullptr);
    cl_SetMaterialSource(nullptr);
    FakeRenderer::current = nullptr;
}

// The client has no change threshold: the same velocity still marks the
// movement pending, and the step runs only for pending objects.
TEST_F(ClientSideInterfaces, VelocitiesMarkMovementPendingAndTheStepReadsIt) {
    Start();
    CQVObject* const object = Add(OBJTYPE_OBJECT);
    ASSERT_NE(object, nullptr);
    object->internalFlags &= ~kInternalMovePending;
    ASSERT_EQ(physics_->SetVelocity(object, object->velocity), QV_OK);
    EXPECT_NE(object->internalFlags & kInternalMovePending, 0);
    object->internalFlags &= ~kInternalMovePending;
    ASSERT_EQ(physics_->SetAcceleration(object, {0, 0, 0}), QV_OK);
    EXPECT_NE(object->internalFlags & kInternalMovePending, 0);

    // The offset starts at 7, 7, 7 as a marker, so a step that was skipped can be told from one
    // that computed a zero offset.
    QVMoveInfo move{object, 0.5f, {7, 7, 7}};
    object->internalFlags &= ~kInternalMovePending;
    ASSERT_EQ(physics_->SetVelocity(object, {10, 0, 0}), QV_OK);
    // SetVelocity has just marked the movement pending, so the flag is cleared again to see the
    // step being skipped.
    object->internalFlags &= ~kInternalMovePending;
    ASSERT_EQ(physics_->UpdateMovement(&move), QV_OK);
    EXPECT_EQ(move.offset, QVVector(7, 7, 7));

    object->internalFlags |= kInternalMovePending;
    ASSERT_EQ(physics_->UpdateMovement(&move), QV_OK);
    // The velocity of 10 over 0.5 s, with no acceleration, gives an offset of 5.
    EXPECT_FLOAT_EQ(move.offset.x, 5.0f);
    EXPECT_EQ(physics_->UpdateMovement(nullptr), QV_INVALIDPARAMS);

    ASSERT_EQ(physics_->SetGlobalForce({0, -500, 0}), QV_OK);
    QVVector force;
    ASSERT_EQ(physics_->GetGlobalForce(&force), QV_OK);
    EXPECT_EQ(force, QVVector(0, -500, 0));
    // Setting the force also updates its unit direction: 0, -500, 0 divided by its length of 500
    // is 0, -1, 0.
    EXPECT_EQ(manager_->GetMoveState().forceDirection, QVVector(0, -1, 0));
    EXPECT_EQ(physics_->GetGlobalForce(nullptr), QV_INVALIDPARAMS);
}

// Without a client world the moves have nothing to move through; the dims
// change reports so even at DebugLevel 0.
TEST_F(ClientSideInterfaces, WithoutAWorldMovesAreRefused) {
    Start();
    CQVObject* const object = Add(OBJTYPE_OBJECT);
    ASSERT_NE(object, nullptr);
    CQVObject* list[1] = {object};
    EXPECT_EQ(physics_->MoveObject(object, {1, 2, 3}, 0), QV_NOTINITIALIZED);
    EXPECT_EQ(physics_->MovePushObjects(object, {1, 2, 3}, list, 1), QV_NOTINITIALIZED);
    EXPECT_EQ(physics_->RotatePushObjects(object, {}, list, 1), QV_NOTINITIALIZED);
    // The level is lowered and the capture opened only after the three refused moves, so the
    // single line expected below can come only from the dims change.
    cv::DebugLevel = 0;
    PrintCapture prints;
    QVVector dims(5, 5, 5);
    EXPECT_EQ(physics_->SetObjectDims(object, &dims, 0), QV_INVALIDPARAMS);
    ASSERT_EQ(prints.Lines().size(), 1u);
    EXPECT_EQ(prints.Lines()[0], "QV ERROR: CQVPhysicsClient::SetObjectDims returned QV_INVALIDPARAMS ( )");
    EXPECT_EQ(object->pos, QVVector());
}

// Over the box world: a move to where the object is does nothing and
// touches nothing; world models' dims are not the game's to change.
TEST_F(ClientSideInterfaces, MovesOverTheClientWorld) {
    Start();
    LoadBoxWorld();
    CQVObject* const object = Add(OBJTYPE_OBJECT, nullptr, {0, 50, 0});
    ASSERT_NE(object, nullptr);
    // The object is solid and hears of touches, so a touch would be recorded if the move to its
    // own place were carried out. Clearing the script drops the calls recorded during creation.
    object->SetFlags(object->flags | kFlagSolid | kFlagTouchNotify);
    script_.Clear();
    ASSERT_EQ(physics_->MoveObject(object, object->pos, 0), QV_OK);
    EXPECT_EQ(object->pos, QVVector(0, 50, 0));
    EXPECT_EQ(script_.CountOf("OnObjectTouch"), 0u);
    ASSERT_EQ(physics_->MoveObject(object, {20, 50, 0}, 0), QV_OK);
    EXPECT_EQ(object->pos, QVVector(20, 50, 0));

    QVVector dims(8, 8, 8);
    ASSERT_EQ(physics_->SetObjectDims(object, &dims, 0), QV_OK);
    EXPECT_EQ(object->dims, QVVector(8, 8, 8));

    CQVObject* const container = Add(OBJTYPE_OBJECT, nullptr, {100, 50, 0});
    ASSERT_NE(container, nullptr);
    // The type is overwritten on an ordinary object to reach the container rules without building
    // a container. It is set back below, before the object is used in a push list and removed at
    // the end.
    container->type = OBJTYPE_CONTAINER;
    // Even at this high level the refusal must print nothing, unlike the one for a missing world,
    // which is reported at level 0.
    cv::DebugLevel = 10;
    {
        PrintCapture prints;
        QVVector wanted(3, 3, 3);
        EXPECT_EQ(physics_->SetObjectDims(container, &wanted, 0), QV_INVALIDPARAMS);
        EXPECT_TRUE(prints.Lines().empty());
    }
    // Only world models and containers turn.
    CQVObject* list[1] = {container};
    EXPECT_EQ(physics_->RotatePushObjects(object, {}, list, 1), QV_INVALIDPARAMS);
    // The count of 0 means the container turns with nothing to push. The list pointer is still
    // valid, because MovePushObjects below shows a null list being refused even with a count of 0.
    ASSERT_EQ(physics_->RotatePushObjects(container, {}, list, 0), QV_OK);
    container->type = OBJTYPE_OBJECT;

    // A push list with a removed object is refused before anything moves.
    CQVObject* const gone = Add(OBJTYPE_OBJECT, nullptr, {0, 50, 50});
    ASSERT_EQ(manager_->RemoveObject(gone), QV_OK);
    // The live entry comes before the removed one, so a check made entry by entry during the move
    // would be too late to leave everything in place.
    CQVObject* stale[2] = {container, gone};
    EXPECT_EQ(physics_->MovePushObjects(object, {40, 50, 0}, stale, 2), QV_INVALIDPARAMS);
    EXPECT_EQ(object->pos, QVVector(20, 50, 0));
    EXPECT_EQ(physics_->MovePushObjects(object, {40, 50, 0}, nullptr, 0), QV_INVALIDPARAMS);
    // The listed object stands at x 100, well clear of a move from 20 to 40, so the mover reaches
    // its target unhindered.
    ASSERT_EQ(physics_->MovePushObjects(object, {40, 50, 0}, list, 1), QV_OK);
    EXPECT_EQ(object->pos, QVVector(40, 50, 0));

    // A crate in the mover's way goes ahead of it.
    CQVObject* const crate = Add(OBJTYPE_OBJECT, nullptr, {60, 50, 0});
    ASSERT_NE(crate, nullptr);
    crate->SetFlags(crate->flags | kFlagSolid);
    QVVector crateDims(8, 8, 8);
    ASSERT_EQ(physics_->SetObjectDims(crate, &crateDims, 0), QV_OK);
    CQVObject* crates[1] = {crate};
    ASSERT_EQ(physics_->MovePushObjects(object, {55, 50, 0}, crates, 1), QV_OK);
    EXPECT_EQ(object->pos, QVVector(55, 50, 0));
    // Dims are half sizes, so the mover at 55 reaches to 63. The crate's centre has to be another
    // 8 further on, at 71 or more. Before the push the two stood apart, with faces at 48 and 52.
    EXPECT_GE(crate->pos.x, 71.0f);
}

// The client module reaches the three interfaces through its own holders:
// it moves its own object, pushes a crate and sets a model's animation.
TEST_F(ClientSideInterfaces, TheGameModuleReachesThemAcrossTheBoundary) {
    Start();
    LoadBoxWorld();
    ASSERT_NE(g_moduleProbe, nullptr);
    const char* names[3] = {};
    g_moduleProbe->InterfaceNames(names);
    ASSERT_NE(names[0], nullptr);
    ASSERT_NE(names[1], nullptr);
    ASSERT_NE(names[2], nullptr);
    EXPECT_STREQ(names[0], "CQVCommonClient");
    EXPECT_STREQ(names[1], "CQVModelClient");
    EXPECT_STREQ(names[2], "CQVPhysicsClient");

    CQVObject* const mover = Add(OBJTYPE_OBJECT, nullptr, {0, 50, 0});
    CQVObject* const crate = Add(OBJTYPE_OBJECT, nullptr, {30, 50, 0});
    ASSERT_NE(mover, nullptr);
    ASSERT_NE(crate, nullptr);
    for (CQVObject* object : {mover, crate}) {
        object->SetFlags(object->flags | kFlagSolid);
        QVVector dims(8, 8, 8);
        ASSERT_EQ(physics_->SetObjectDims(object, &dims, 0), QV_OK);
    }
    // Objects meet only where one of them hears of touches.
    mover->SetFlags(mover->flags | kFlagTouchNotify);
    // Both results start as errors, so each QV_OK has to be written by the module.
    QVResult results[2] = {QV_ERROR, QV_ERROR};
    g_moduleProbe->MoveAndPush(mover, {10, 50, 0}, {20, 50, 0}, crate, results);
    EXPECT_EQ(results[0], QV_OK);
    EXPECT_EQ(results[1], QV_OK);
    EXPECT_EQ(mover->pos, QVVector(20, 50, 0));
    // The move to 10 brings the mover's face to 18, short of the crate's at 22. The push to 20
    // brings it to 28, so the crate's centre must end at 28 plus 8, which is 36, or beyond.
    EXPECT_GE(crate->pos.x, 36.0f);

    CModelInstance* const model = AddModel();
    ASSERT_NE(model, nullptr);
    std::uint32_t type = 99;
    // The animation set from the module must refresh the box just as the direct call does. The
    // type starts at 99, so the value read back has to have been written by the call.
    g_moduleProbe->Animate(model, kWalk, results, &type);
    EXPECT_EQ(results[0], QV_OK);
    EXPECT_EQ(results[1], QV_OK);
    EXPECT_EQ(type, static_cast<std::uint32_t>(OBJTYPE_MODEL));
    EXPECT_EQ(model->dims, QVVector(24, 80, 24));
}

}  // namespace
