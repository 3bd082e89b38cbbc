// The client interface's shared front over a running client manager: bad
// and stale handles refused with nothing changed, setters that skip what
// stays, server objects the game may not remove, and the wired slots.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "client/interface/client_interface.h"
#include "client/interface/client_object_slots.h"
#include "client/interface/client_session_slots.h"
#include "client/manager/client_mgr.h"
#include "core/base/strings.h"
#include "core/errors/error_settings.h"
#include "objects/base/object_mgr.h"
#include "objects/base/qv_object.h"
#include "objects/kinds/custom_render_object.h"
#include "render/materials/material.h"
#include "support/print_capture.h"
#include "tests/client/support/client_fixture.h"
#include "tests/client/support/client_game_calls.h"

namespace {

// Calls the client interface as a game would and compares its answers with the client manager's
// own state. Starting the client is left to each test, because one of them needs to run with no
// manager at all. The others mostly make their objects through the manager, then change or read
// them through the interface, and judge the outcome by result codes, object fields and captured
// console lines. The last test runs one list of calls twice, in the loaded module and in the test
// itself, and compares the two transcripts.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Sets only the type; every other field stays as the default constructor leaves it.
ObjectCreateInfo Info(std::uint16_t type) {
    ObjectCreateInfo info;
    info.objectType = type;
    return info;
}

class ClientInterface : public ClientFixture {
protected:
    void Start() {
        SetUpClient("TestClient.dll");
        // A failed ASSERT in a helper leaves only the helper, so after a failed Init the calling
        // test would still go on.
        ASSERT_EQ(Init(), QV_OK);
    }
    // A game-made object: no server id.
    CQVObject* Add(std::uint16_t id = kNoObjectId, std::uint16_t type = OBJTYPE_OBJECT) {
        CQVObject* object = nullptr;
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // The callers therefore check the pointer for null themselves.
        EXPECT_EQ(manager_->AddObject(id, Info(type), &object, false, false), QV_OK);
        return object;
    }
    IQVClient& client_ = cl_GetClientInterface();
};

// Runs without Start: the class name needs no client manager.
TEST_F(ClientInterface, NamesItsClass) { EXPECT_STREQ(client_.GetClassName(), "CQVClient"); }

// Each object slot with a null, a stale and a live object with a bad
// argument: the slot's code, and the live object unchanged.
TEST_F(ClientInterface, BadHandlesAndArgumentsChangeNothing) {
    Start();
    CQVObject* const live = Add();
    ASSERT_NE(live, nullptr);
    CQVObject* const stale = Add();
    ASSERT_NE(stale, nullptr);
    // The pointer keeps its old address but names no live object any more. The test only hands it
    // on and never reads through it.
    ASSERT_EQ(manager_->RemoveObject(stale), QV_OK);
    const QVVector nanPos(kNaN, 0.0f, 0.0f);
    const QVRotation nanRot(kNaN, 0.0f, 0.0f, 1.0f);
    QVTransform nanScale;
    // Position and rotation are the live object's own, so the NaN scale is the only reason left to
    // refuse this transform.
    nanScale.pos = live->pos;
    nanScale.rot = live->rotation;
    nanScale.scale = kNaN;

    // The name is more than a label: the loop below takes a row starting with "Set" as one with a
    // bad argument. A new row with valid arguments must not start that way.
    struct Row {
        const char* name;
        std::function<QVResult(CQVObject*)> call;
    };
    QVVector v;
    QVRotation r;
    float f = 0.0f;
    // The lambdas hold references to the locals above, so those must stay in scope as long as the
    // rows are called.
    const std::vector<Row> rows = {
        {"GetObjectPos", [&](CQVObject* o) { return client_.GetObjectPos(o, &v); }},
        {"SetObjectPos", [&](CQVObject* o) { return client_.SetObjectPos(o, &nanPos); }},
        {"SetObjectPos null", [&](CQVObject* o) { return client_.SetObjectPos(o, nullptr); }},
        {"GetObjectRotation", [&](CQVObject* o) { return client_.GetObjectRotation(o, &r); }},
        {"SetObjectRotation", [&](CQVObject* o) { return client_.SetObjectRotation(o, &nanRot); }},
        {"SetObjectTransform", [&](CQVObject* o) { return client_.SetObjectTransform(o, &nanScale); }},
        {"SetObjectRigidTransform", [&](CQVObject* o) { return client_.SetObjectRigidTransform(o, nullptr); }},
        {"GetObjectScale", [&](CQVObject* o) { return client_.GetObjectScale(o, &f); }},
        {"SetObjectScale", [&](CQVObject* o) { return client_.SetObjectScale(o, kNaN); }},
        {"ForceCurrentObjectPos", [&](CQVObject* o) { return client_.ForceCurrentObjectPos(o); }},
        {"RemoveObject", [&](CQVObject* o) { return client_.RemoveObject(o); }},
    };
    // Taken once before the loop and compared after every row, so the trace names the row that
    // changed something.
    const QVVector pos = live->pos;
    const QVRotation rot = live->rotation;
    const float scale = live->scale;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(nullptr), QV_INVALIDPARAMS);
        EXPECT_EQ(row.call(stale), QV_INVALIDPARAMS);
        // Only the rows whose argument is bad refuse the live object.
        const std::string name = row.name;
        // True only when the name starts with "Set", as the search may match at position 0 alone.
        // It also keeps RemoveObject and ForceCurrentObjectPos away from the live object, whose
        // fields are read right after.
        if (name.rfind("Set", 0) == 0) {
            EXPECT_EQ(row.call(live), QV_INVALIDPARAMS);
        }
        EXPECT_EQ(live->pos, pos);
        EXPECT_EQ(live->rotation, rot);
        EXPECT_EQ(live->scale, scale);
    }
}

// Without a client manager every object slot answers QV_NOTINITIALIZED and
// the getters of the side's state their null answers.
TEST_F(ClientInterface, WithoutAManagerObjectSlotsAreNotInitialised) {
    // Start was not called, and everything below depends on there being no manager.
    ASSERT_EQ(g_pClientMgr, nullptr);
    QVVector v;
    // No object lives at this address, so a slot has to check for the manager before it looks into
    // the handle.
    CQVObject* const bogus = reinterpret_cast<CQVObject*>(0x1000);
    EXPECT_EQ(client_.GetObjectPos(bogus, &v), QV_NOTINITIALIZED);
    EXPECT_EQ(client_.SetObjectPos(bogus, &v), QV_NOTINITIALIZED);
    EXPECT_EQ(client_.RemoveObject(bogus), QV_NOTINITIALIZED);
    QVRigidTransform sky;
    EXPECT_EQ(client_.GetSkyTransform(&sky), QV_NOTINITIALIZED);
    EXPECT_EQ(client_.GetTime(), 0.0);
    EXPECT_EQ(client_.GetConsoleVariable("DebugLevel"), nullptr);
}

TEST_F(ClientInterface, SettersLeaveWhatStaysAndChangeOnlyWhatDiffers) {
    Start();
    CQVObject* const object = Add();
    ASSERT_NE(object, nullptr);
    const QVVector at(1.0f, 2.0f, 3.0f);
    ASSERT_EQ(client_.SetObjectPos(object, &at), QV_OK);
    EXPECT_EQ(object->pos, at);

    QVTransform scaled;
    // Position and rotation go back in unchanged and only the scale differs, so the exact
    // comparisons below would show even a small change to the other two.
    scaled.pos = object->pos;
    scaled.rot = object->rotation;
    scaled.scale = 2.5f;
    const QVRotation rot = object->rotation;
    ASSERT_EQ(client_.SetObjectTransform(object, &scaled), QV_OK);
    EXPECT_EQ(object->scale, 2.5f);
    EXPECT_EQ(object->pos, at);
    EXPECT_EQ(object->rotation, rot);

    QVTransform read;
    ASSERT_EQ(client_.GetObjectTransform(object, &read), QV_OK);
    EXPECT_EQ(read.pos, at);
    EXPECT_EQ(read.scale, 2.5f);
}

// An object the server made is the server's to remove: 26, printed even at
// DebugLevel 0, and the object stays; the game's own goes.
TEST_F(ClientInterface, RemovingAServerObjectGives26AndKeepsIt) {
    Start();
    // The given id is what makes this a server object; the next one gets kNoObjectId and counts as
    // the game's own.
    CQVObject* const fromServer = Add(60);
    CQVObject* const own = Add();
    ASSERT_NE(fromServer, nullptr);
    ASSERT_NE(own, nullptr);
    // Capturing starts after Init and the two adds, so the single line expected below can only
    // come from the refused removal.
    PrintCapture prints;
    cv::DebugLevel = 0;
    EXPECT_EQ(client_.RemoveObject(fromServer), QV_CANTREMOVESERVEROBJECT);
    ASSERT_EQ(prints.Lines().size(), 1u);
    EXPECT_EQ(prints.Lines()[0],
              "QV ERROR: CQVClient::RemoveObject returned QV_CANTREMOVESERVEROBJECT ( )");
    // Found under its id, the object is still registered; the position query after it shows that
    // the handle is still accepted too.
    EXPECT_EQ(manager_->FindObject(60), fromServer);
    QVVector v;
    EXPECT_EQ(client_.GetObjectPos(fromServer, &v), QV_OK);

    EXPECT_EQ(client_.RemoveObject(own), QV_OK);
    // Once removed, the game's own object is refused like any other stale handle.
    EXPECT_EQ(client_.GetObjectPos(own, &v), QV_INVALIDPARAMS);
}

// The slots wired to the client's earlier functions answer what those do.
TEST_F(ClientInterface, WiredSlotsAnswerTheirFunctions) {
    Start();
    // These two only have to agree with the free functions; two null answers would pass as well.
    EXPECT_EQ(client_.GetPhysics(), cl_GetPhysics());
    EXPECT_EQ(client_.GetMainWorldModel(), cl_GetMainWorldModel());
    QVVector offset(9.0f, 9.0f, 9.0f);
    EXPECT_EQ(client_.GetWorldOffset(&offset), QV_OK);
    EXPECT_EQ(client_.GetWorldOffset(nullptr), QV_INVALIDPARAMS);

    // A reference to the manager's own transform, so the slot must read what is written here
    // directly.
    SkyTransform& sky = manager_->GetSkyTransform();
    sky.pos = QVVector(4.0f, 5.0f, 6.0f);
    QVRigidTransform read;
    ASSERT_EQ(client_.GetSkyTransform(&read), QV_OK);
    EXPECT_EQ(read.pos, sky.pos);
    EXPECT_EQ(client_.GetSkyTransform(nullptr), QV_INVALIDPARAMS);

    // Static because a lambda without captures can still reach it. It is set to 0 again on the
    // next line, since a static keeps its value if the test is repeated in one process.
    static int calls = 0;
    calls = 0;
    ASSERT_EQ(client_.RegisterConsoleProgram("ClientIfaceProgram", [](int, char**) { ++calls; }), QV_OK);
    // The refused program has an empty body: had it replaced the first, the command below would
    // leave calls at 0 and not 1.
    EXPECT_EQ(client_.RegisterConsoleProgram("ClientIfaceProgram", [](int, char**) {}), QV_ALREADYEXISTS);
    EXPECT_EQ(client_.RunConsoleCommand("ClientIfaceProgram"), QV_OK);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(client_.UnregisterConsoleProgram("ClientIfaceProgram"), QV_OK);
    // The second removal finds nothing, which shows that the first one really took the program
    // out.
    EXPECT_EQ(client_.UnregisterConsoleProgram("ClientIfaceProgram"), QV_NOTFOUND);
}

// A long printf is cut to 511 characters and a line end.
TEST_F(ClientInterface, ConsolePrintfIsBoundedAndTakesTheTextAsData) {
    Start();
    PrintCapture prints;
    const std::string longText(600, 'x');
    EXPECT_EQ(client_.ConsolePrintf("%s", longText.c_str()), QV_OK);
    EXPECT_EQ(client_.ConsolePrint(nullptr), QV_INVALIDPARAMS);
    // Without this flag the test would also pass if the text were never printed, because the loop
    // skips lines that lack it.
    bool seen = false;
    for (const std::string& line : prints.Prints()) {
        if (line.find("xxxx") == std::string::npos) continue;
        seen = true;
        // Of the 600 characters 89 are dropped, and the line end comes after the 511 kept, which
        // makes 512 in all.
        EXPECT_EQ(line, std::string(511, 'x') + "\n");
    }
    EXPECT_TRUE(seen);
}

// The render object of a custom-render object goes back through the
// renderer interface when the object is removed.
TEST_F(ClientInterface, RemovingACustomRenderObjectReleasesItsMaterial) {
    Start();
    CQVObject* const object = Add(kNoObjectId, OBJTYPE_CUSTOMRENDER);
    ASSERT_NE(object, nullptr);
    CMaterial material;
    // The pointer is stored below without another AddRef, so this is the reference the object
    // gives up when it is removed. The count of 1 at the end is the one left to the test's own
    // material.
    material.AddRef();
    // The cast is unchecked and holds only because the object was made with OBJTYPE_CUSTOMRENDER.
    static_cast<CCustomRenderObject*>(object)->material = &material;
    ASSERT_EQ(manager_->RemoveObject(object), QV_OK);
    EXPECT_EQ(material.GetUseCount(), 1u);
}

// The test module runs a game's calls through its own registry's client
// interface; the same calls run here must answer the same.
TEST_F(ClientInterface, TheModulesOwnCallsAnswerAsTheyDoInProcess) {
    Start();
    ITestClientCalls* calls = nullptr;
    const CInterfaceHolderFor<ITestClientCalls> holder(kTestClientCallsName, kTestClientCallsVersion, &calls);
    ASSERT_NE(calls, nullptr);
    // Both runs use these two objects, so the second finds them as the first left them. The
    // transcripts can still match, because the object and light values are set before they are
    // read.
    const ClientCallTargets targets{Add(), Add(kNoObjectId, OBJTYPE_LIGHT)};
    ASSERT_NE(targets.object, nullptr);
    ASSERT_NE(targets.light, nullptr);

    // Made before the first run, so it records the printed line of both.
    PrintCapture capture;
    char transcript[4096];
    ASSERT_TRUE(calls->Run(targets, transcript, sizeof(transcript)));
    const std::string inProcess = tcc_RunClientGameCalls(client_, targets);
    EXPECT_EQ(std::string(transcript), inProcess);
    // Object colours round, light colours truncate: 0.5 is 128 and 127.
    EXPECT_EQ(inProcess,
              "GetClassName CQVClient\n"
              "SetObjectPos 0\nGetObjectPos 0 1.00 2.00 3.00\n"
              "SetObjectRotation 0\nGetObjectRotation 0 0.707 0.707\n"
              "SetObjectScale 0\nGetObjectScale 0 2.00\n"
              "SetObjectColor 0\nGetObjectColor 0 0.502 0.251 1.000 1.000\n"
              "GetObjectPos(null) 60\n"
              "SetLightRadius 0\nGetLightRadius 0 50.0\n"
              "SetLightTranslucentColor 0\nGetLightTranslucentColor 0 0.4980 1.0000 1.0000\n"
              "SetLightTexture 0\nGetLightTexture 0 texture\n"
              "ConsolePrintf 0\nSetConsoleVariableFloat 0\nGetConsoleVariableFloat 3.50\n"
              "CreateMemOutStream 0\nWriteString 0\nCreateMemInStream 0\nReadString 0 saved\n"
              "CreateChunkOutStream 0\nCompressChunkList 0\nDecompressChunkList 0\nCreateChunkInStream 0\n"
              "Read 0 a chunk\nFreeChunkList 0 0 0\n"
              "GetMaxCompressedSize 0 1\nCompressBuffer 0 1\nDecompressBuffer 0 200 1\n");
    std::size_t printed = 0;
    // The comparison adds 1 for a line with the text and 0 for any other. Two are expected, one
    // from the module's run and one from the run in the test.
    for (const std::string& line : capture.Lines()) printed += line.find("game says hello 42 1.50") != std::string::npos;
    EXPECT_EQ(printed, 2u);
}

}  // namespace
