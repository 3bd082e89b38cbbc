// The server interface as the game module reaches it: bad handles refused,
// setters that change nothing, colours, kicks, named objects, client names
// and data, prints, and the shared bodies both sides use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "net/manager/net_settings.h"
#include "objects/base/object_types.h"
#include "qv_game_object.h"
#include "server/clients/server_client.h"
#include "server/interface/server_interface.h"
#include "server/manager/server_mgr.h"
#include "net/packets/packet_writer.h"
#include "net/replication/server_replication_table.h"
#include "server/objects/interlinks.h"
#include "server/objects/object_props.h"
#include "server/objects/server_obj_data.h"
#include "tests/server/support/scripted_server.h"
#include "tests/server/support/server_game_calls.h"
#include "tests/server/support/server_harness.h"
#include "tests/support/report_watch.h"
#include "world/interfaces/qv_base_shared.h"

namespace {

// Starts a running world with one object named crate for each test. Tests that count objects by
// name must include that one.
class ServerInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(harness.StartRunningWorld(test_modules::kRecording), QV_OK);
        server = harness.Server();
        crate = Make("crate");
        ASSERT_NE(crate, nullptr);
    }
    // Gives the engine's object rather than the game's, or null when creation fails, so callers
    // check the result. A name longer than the field is cut by snprintf.
    CQVObject* Make(const char* name, const QVVector& pos = {}) {
        ObjectCreateInfo info;
        info.pos = pos;
        std::snprintf(info.name, sizeof(info.name), "%s", name);
        CGameObject* const game = server->CreateObject(server->GetClassMgr().FindClass("Crate"), info);
        return game ? game->engineObject : nullptr;
    }

    ServerHarness harness;
    ScriptedServer script;
    CServerMgr* server = nullptr;
    CQVObject* crate = nullptr;
    IQVServer& api = sm_GetServerInterface();
};

TEST_F(ServerInterfaceTest, RemovedAndSettledObjectsGetTheNullAnswer) {
    CQVObject* const gone = Make("gone");
    ASSERT_NE(gone, nullptr);
    // Removal is only requested here. The frame that follows carries it out, and the liveness
    // check confirms that gone is a stale handle before it is used as one.
    EXPECT_EQ(api.RemoveObject(gone), QV_OK);
    ASSERT_EQ(harness.Frame(50), QV_OK);
    ASSERT_FALSE(server->GetObjectMgr().IsLive(gone));

    ReportWatch watch(2);
    QVVector pos;
    QVRotation rot;
    float value = 0.0f;
    std::uint32_t word = 0;
    char name[8];
    const QVVector target(1, 2, 3);
    CObjectRef ref;
    // The cast gives both list entries one type; a bare nullptr beside a CQVObject pointer would
    // not let the list's type be deduced. The stale pointer is passed as a handle and is not
    // dereferenced by the test.
    for (CQVObject* bad : {static_cast<CQVObject*>(nullptr), gone}) {
        SCOPED_TRACE(bad ? "stale" : "null");
        EXPECT_EQ(api.GetObjectPos(bad, &pos), QV_INVALIDPARAMS);
        EXPECT_EQ(api.SetObjectPos(bad, &target), QV_INVALIDPARAMS);
        EXPECT_EQ(api.GetObjectRotation(bad, &rot), QV_INVALIDPARAMS);
        EXPECT_EQ(api.GetObjectScale(bad, &value), QV_INVALIDPARAMS);
        EXPECT_EQ(api.SetLightRadius(bad, 5.0f), QV_INVALIDPARAMS);
        EXPECT_EQ(api.GetObjectUnguaranteedData(bad, &word), QV_INVALIDPARAMS);
        EXPECT_EQ(api.GetObjectName(bad, name, sizeof(name)), QV_INVALIDPARAMS);
        // The refusal takes the form of the call's own return type: a count of 0, an index of -1,
        // a null pointer or the inactive state, where the others return a result code.
        EXPECT_EQ(api.GetObjectContainers(bad, nullptr, 0), 0u);
        EXPECT_EQ(api.LinkObjRef(bad, &ref), QV_ERROR);
        EXPECT_EQ(api.GetAnimIndex(bad, "idle"), -1);
        EXPECT_EQ(api.HandleToGameObject(bad), nullptr);
        EXPECT_EQ(api.GetObjectDeactivation(bad), kObjectInactive);
        EXPECT_EQ(api.SetNextUpdate(bad, 1.0f), QV_INVALIDPARAMS);
    }
    EXPECT_TRUE(watch.Prints().Contains("QV ERROR: CQVServer::GetObjectPos returned QV_INVALIDPARAMS ( )"));
}

TEST_F(ServerInterfaceTest, NonFiniteTransformsAreRefusedAndChangeNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const QVVector before = crate->pos;
    // The bad value sits in a different component each time, so a check that looks at x alone
    // fails. The transform pairs it with a good rotation and scale, which leaves the position as
    // the only cause for refusal.
    for (const QVVector& bad : {QVVector(nan, 0, 0), QVVector(0, inf, 0), QVVector(0, 0, -inf)}) {
        EXPECT_EQ(api.SetObjectPos(crate, &bad), QV_INVALIDPARAMS);
        const QVTransform transform(bad, QVRotation(), 1.0f);
        EXPECT_EQ(api.SetObjectTransform(crate, &transform), QV_INVALIDPARAMS);
    }
    const QVRotation badRotation(nan, 0, 0, 1);
    EXPECT_EQ(api.SetObjectRotation(crate, &badRotation), QV_INVALIDPARAMS);
    EXPECT_EQ(api.SetObjectScale(crate, nan), QV_INVALIDPARAMS);
    // One comparison after all the refusals is enough: a NaN that had been stored would not
    // compare equal, and neither would an infinity.
    EXPECT_EQ(crate->pos, before);
    EXPECT_EQ(crate->scale, 1.0f);
}

TEST_F(ServerInterfaceTest, PositionsMoveOnlyWhenAskedOrForced) {
    const QVVector target(10, 0, 0);
    EXPECT_EQ(api.SetObjectPos(crate, &target), QV_OK);
    EXPECT_EQ(crate->pos, target);
    // Forcing the current position succeeds without moving the object. What it does change is the
    // marking for clients, which SettersMarkOnlyWhatChanged checks.
    EXPECT_EQ(api.ForceCurrentObjectPos(crate), QV_OK);
    EXPECT_EQ(crate->pos, target);
    QVVector read;
    EXPECT_EQ(api.GetObjectPos(crate, &read), QV_OK);
    EXPECT_EQ(read, target);
}

// The two conversions differ only between whole steps. 0.5 times 255 is 127.5, which rounds to 128
// for an object and truncates to 127 for a light. Values outside 0 to 1 are clamped, infinity
// gives 255 and NaN gives 0.
TEST(BaseColours, ObjectColoursRoundAndLightColoursTruncate) {
    struct Case {
        float value;
        std::uint8_t object;
        std::uint8_t light;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0.0f, 0, 0},          {1.0f, 255, 255},        {0.5f / 255.0f, 1, 0}, {0.49f / 255.0f, 0, 0},
        {0.5f, 128, 127},      {-0.3f, 0, 0},           {2.0f, 255, 255},      {nan, 0, 0},
        {std::numeric_limits<float>::infinity(), 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(base_ObjectColourByte(c.value), c.object);
        EXPECT_EQ(base_LightColourByte(c.value), c.light);
    }
}

TEST_F(ServerInterfaceTest, ColoursAnswerOneAndUnchangedBytesChangeNothing) {
    // QV_ERROR is the answer even though the colour is stored, so callers cannot use it to detect
    // failure. The bytes are rounded: 0.25 times 255 is 63.75, kept as 64.
    EXPECT_EQ(api.SetObjectColor(crate, 0.5f, 0.25f, 1.0f, 1.0f), QV_ERROR);
    EXPECT_EQ(crate->colour[0], 128);
    EXPECT_EQ(crate->colour[1], 64);
    float r = 0, a = 0;
    // Null outputs are skipped, so a caller may ask for some channels only. Red comes back as the
    // stored byte 128 scaled down, about 0.502, not as the 0.5 that was set.
    EXPECT_EQ(api.GetObjectColor(crate, &r, nullptr, nullptr, &a), QV_ERROR);
    EXPECT_FLOAT_EQ(r, 128 * kByteToColour);
    EXPECT_FLOAT_EQ(a, 1.0f);
}

TEST_F(ServerInterfaceTest, NamedObjectsAreCountedBeyondTheCapacityAndPendingRemovalsSkipped) {
    // With the fixture's own crate this makes three objects whose names differ at most in case,
    // and the lookup ignores case.
    CQVObject* const second = Make("crate");
    CQVObject* const third = Make("CRATE");
    ASSERT_TRUE(second && third);
    ObjectArray none;
    std::uint32_t total = 0;
    // The array has no room, yet the total still reports 3. A caller can therefore count first and
    // size its array afterwards.
    EXPECT_EQ(api.FindNamedObjects("Crate", &none, &total), QV_OK);
    EXPECT_EQ(total, 3u);
    EXPECT_EQ(none.count, 0u);
    // No frame runs before the next search, so the object is still waiting to be removed. The
    // total drops from 3 to 2 at once.
    EXPECT_EQ(api.RemoveObject(second), QV_OK);
    CQVObject* items[4] = {};
    ObjectArray some{items, 4, 0};
    EXPECT_EQ(api.FindNamedObjects("crate", &some, &total), QV_OK);
    EXPECT_EQ(total, 2u);
    EXPECT_EQ(some.count, 2u);
    EXPECT_EQ(api.FindNamedObjects(nullptr, &some, &total), QV_INVALIDPARAMS);
}

TEST_F(ServerInterfaceTest, ObjectNamesAreCutToTheBuffer) {
    // Filled with x so that a missing terminator would show. Four bytes leave room for three
    // letters and the zero, hence "cra".
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(api.GetObjectName(crate, buffer, sizeof(buffer)), QV_OK);
    EXPECT_STREQ(buffer, "cra");
    EXPECT_EQ(api.GetObjectName(crate, buffer, 0), QV_INVALIDPARAMS);
}

TEST_F(ServerInterfaceTest, ClientsNamesDataKicks) {
    harness.AddClient();
    ASSERT_EQ(harness.Frame(10), QV_OK);
    // The first client joined with the switch off and the second joins with it on, which gives the
    // test a remote client to rename and kick. The frame between them lets the first one join
    // before the switch changes.
    cv::ForceRemote = 1;
    FakeClient& remote = harness.AddClient();
    ASSERT_EQ(harness.Frame(10), QV_OK);
    cv::ForceRemote = 0;
    CServerClient* host = nullptr;
    CServerClient* client = nullptr;
    // Sorts the clients by where they run. The conditional yields one of the two variables itself,
    // so the assignment goes straight into it.
    for (CServerClient* c = api.GetNextClient(nullptr); c; c = api.GetNextClient(c)) {
        (c->IsLocal() ? host : client) = c;
    }
    ASSERT_NE(client, nullptr);

    struct NameCase {
        const char* text;
        std::uint32_t length;
        const char* kept;
    };
    // The length counts the terminator. Seven keeps all six letters of Player, three keeps two of
    // them, and both one and zero leave an empty name.
    for (const NameCase& c : {NameCase{"Player", 7, "Player"}, NameCase{"Player", 3, "Pl"}, NameCase{"Player", 1, ""},
                              NameCase{"Player", 0, ""}}) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(api.SetClientName(client, c.text, c.length), QV_OK);
        char out[16];
        EXPECT_EQ(api.GetClientName(client, out, sizeof(out)), QV_OK);
        EXPECT_STREQ(out, c.kept);
    }

    const std::uint8_t data[5] = {1, 2, 3, 4, 5};
    EXPECT_TRUE(api.SetClientData(client, data, sizeof(data)));
    std::uint32_t length = 99;
    // A null buffer asks for the size alone. The starting 99 proves that length is written and not
    // merely left as it was.
    EXPECT_TRUE(api.GetClientData(client, nullptr, &length));
    EXPECT_EQ(length, 5u);
    std::uint8_t out[3] = {};
    length = sizeof(out);
    // On the way in length is the room in the buffer, and on the way out it is the number of bytes
    // copied. Three of the five stored bytes fit, so it reads 3 and not 5.
    EXPECT_TRUE(api.GetClientData(client, out, &length));
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(out[2], 3);
    // Too large for the block: refused, and the block kept.
    const std::vector<std::uint8_t> huge(0x10000, 7);
    // The block is 65536 bytes. The five bytes set before must survive the refusal, which the next
    // query confirms.
    EXPECT_FALSE(api.SetClientData(client, huge.data(), static_cast<std::uint32_t>(huge.size())));
    length = 0;
    EXPECT_TRUE(api.GetClientData(client, nullptr, &length));
    EXPECT_EQ(length, 5u);
    // A null pointer outweighs the length given with it: the 9 is not used to read anything, and
    // the old block is replaced by an empty one.
    EXPECT_TRUE(api.SetClientData(client, nullptr, 9));
    EXPECT_TRUE(api.GetClientData(client, nullptr, &length));
    EXPECT_EQ(length, 0u) << "no data: an empty block";

    ReportWatch watch(1);
    EXPECT_EQ(api.KickClient(nullptr), QV_INVALIDPARAMS);
    EXPECT_TRUE(watch.Prints().Contains("QV ERROR: IQVServer::KickClient returned QV_INVALIDPARAMS ( )"));
    if (host) {
        EXPECT_EQ(api.KickClient(host), QV_ERROR);
        EXPECT_TRUE(watch.Prints().Contains("QV ERROR: IQVServer::KickClient returned QV_ERROR (Cannot kick host.)"));
    }
    // Kicking only sets a flag on the client. The record stays readable until the next frame drops
    // it, which is why the flag is checked before that frame runs.
    EXPECT_EQ(api.KickClient(client), QV_OK);
    EXPECT_NE(client->flags & kClientFlagKick, 0u);
    ASSERT_EQ(harness.Frame(50), QV_OK);
    // From here on client is only an old address. It is compared with the live clients and passed
    // as a handle, but no longer dereferenced.
    for (CServerClient* c = api.GetNextClient(nullptr); c; c = api.GetNextClient(c)) EXPECT_NE(c, client);
    EXPECT_FALSE(remote.IsConnected());
    // The record is gone: its handle is refused, not read.
    EXPECT_EQ(api.GetClientID(client), -1);
}

TEST_F(ServerInterfaceTest, QuirksTheGameReliesOn) {
    // The 7 shows that the call writes its answer, as a variable already at 0 would pass without
    // being touched.
    std::uint32_t count = 7;
    EXPECT_EQ(api.GetNumServerEntries(&count), QV_OK);
    EXPECT_EQ(count, 0u);
    float values[4];
    std::uint32_t words[2];
    EXPECT_EQ(api.GetServerEntry(count, values, words), QV_ERROR);
    // A null object answers 1, the value of kObjectInactive, instead of an error code. The
    // stale-handle test relies on the same answer.
    EXPECT_EQ(api.GetObjectDeactivation(nullptr), 1u);
    std::uint32_t version = 0;
    EXPECT_EQ(api.GetSaveVersion(&version), QV_OK);
    EXPECT_EQ(version, 2002u);
    EXPECT_STREQ(static_cast<IQVInterface&>(api).GetClassName(), "CQVServer");
    EXPECT_EQ(api.unusedMember2, nullptr);
    ASSERT_NE(api.DoNothing, nullptr);
    api.DoNothing();
}

// Shared by the calls to format below. A new call overwrites the last result, so the text must be
// checked before formatting again.
char text[kBaseConsoleTextSize];
// The attribute lets the compiler check the arguments against the format, which is parameter 1,
// with its values starting at parameter 2.
void format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Needed because base_FormatConsoleText takes a va_list, and only a variadic function can start
// one.
void format(const char* fmt, ...) {
    std::va_list args;
    va_start(args, fmt);
    base_FormatConsoleText(text, fmt, args);
    va_end(args);
}

TEST_F(ServerInterfaceTest, PrintfTextIsPrintedAsDataAndCut) {
    PrintCapture capture;
    // The %s inside the argument must come out as plain text. Were the finished line used as a
    // format again, it would look for an argument that was not passed.
    EXPECT_EQ(api.ConsolePrintf("%s", "100%s done"), QV_OK);
    EXPECT_TRUE(capture.Contains("100%s done"));
    const std::string long600(600, 'x');
    // Of the 600 letters 511 are kept, and the newline is added after the cut, so a long line
    // still ends properly. An empty text becomes a lone newline, and a text that already ends in
    // one gets no second.
    format("%s", long600.c_str());
    EXPECT_EQ(std::string(text), std::string(511, 'x') + "\n");
    format("%s", "");
    EXPECT_STREQ(text, "\n");
    format("ends\n");
    EXPECT_STREQ(text, "ends\n");
}

TEST(BaseAddress, OnlyFourNumbersUpTo255Match) {
    struct Case {
        const char* text;
        bool ok;
    };
    // 4294967297 is 2 to the 32nd plus 1, so a parser that overflowed 32 bits would read it as 1
    // and accept the address. The other refusals cover a part above 255, too few or too many
    // parts, a letter and an empty text.
    for (const Case& c : {Case{"127.0.0.1", true}, Case{"255.255.255.255", true}, Case{"256.0.0.1", false},
                          Case{"1.2.3", false}, Case{"1.2.3.4.5", false}, Case{"1.2.3.x", false},
                          Case{"", false}, Case{"4294967297.0.0.1", false}}) {
        SCOPED_TRACE(c.text);
        std::uint8_t bytes[4] = {};
        EXPECT_EQ(base_ParseDottedAddress(c.text, bytes), c.ok);
    }
}

TEST_F(ServerInterfaceTest, ObjectListsAreCheckedBeforeTheyAreWalked) {
    ObjectList* const list = api.CreateObjectList();
    ASSERT_NE(list, nullptr);
    EXPECT_NE(api.AddObjectToList(list, crate), nullptr);
    EXPECT_EQ(list->count, 1u);
    // A list on the stack that the interface did not create. Both calls must turn it away by its
    // address instead of following its contents.
    ObjectList forged;
    EXPECT_EQ(api.AddObjectToList(&forged, crate), nullptr);
    EXPECT_EQ(api.RelinquishList(&forged), QV_ERROR);
    EXPECT_EQ(api.RemoveObjectFromList(list, crate), QV_OK);
    EXPECT_EQ(list->count, 0u);
    EXPECT_EQ(api.RelinquishList(list), QV_OK);
    // The list was released by the line above, so its handle is refused and not released twice.
    EXPECT_EQ(api.RelinquishList(list), QV_ERROR);
}

// "Child" describes Facing, Offset and Lit; its ancestor "Base" describes
// Speed, Label and Count, and builds its objects.
TEST_F(ServerInterfaceTest, ObjectsFromPropertyTexts) {
    // The starting values differ from what the test expects, notably kind at -1 and unknown at
    // true, so a hook that does not run cannot pass.
    struct Seen {
        int calls = 0;
        double kind = -1.0;
        float speed = 0.0f;
        std::string label;
        std::int32_t count = 0;
        QVRotation facing;
        QVVector offset;
        bool lit = false;
        bool unknown = true;
        std::uint32_t properties = 0;
    } seen;
    // The hook captures this by reference and returns it as the game's answer. Setting it to 0
    // later turns the same hook into one that refuses.
    std::uintptr_t accept = 1;
    // Calls labelled other than Base are left alone by returning false. The properties are copied
    // into seen during the call, so the checks afterwards do not depend on the create info the
    // hook was given.
    script.On("OnPreCreate", [&](const TestServerCall& call, std::uintptr_t* result) {
        if (std::string(call.label) != "Base") return false;
        const ObjectPropList& props = static_cast<const ObjectCreateInfo*>(call.pointer)->props;
        ++seen.calls;
        seen.kind = call.number;
        seen.speed = props.GetReal("Speed");
        seen.label = props.GetText("Label");
        seen.count = props.GetInt("Count");
        seen.facing = props.GetRotation("Facing");
        seen.offset = props.GetVector("Offset");
        seen.lit = props.GetBool("Lit");
        seen.unknown = props.Find("Unknown") != nullptr || props.Find("speed") != nullptr;
        seen.properties = props.Count();
        *result = accept;
        return true;
    });
    ClassData* const child = api.GetClass("Child");
    ASSERT_NE(child, nullptr);
    ObjectCreateInfo info;
    std::snprintf(info.name, sizeof(info.name), "%s", "made");
    // Nine entries become six properties. Unknown and the lower-case speed match no described
    // name, and the second Count replaces the first, so 9 is read and not 4. The run of spaces in
    // the label shrinks to one.
    const char* const text =
        "Speed 2.5; Unknown 7; Label two   words; Facing 0 1.5 0; Offset 1 2 3; Count 4; Count 9; Lit 1; speed 8";
    CGameObject* const game = api.CreateObjectProps(child, &info, text);
    ASSERT_NE(game, nullptr);
    ASSERT_NE(game->engineObject, nullptr);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_DOUBLE_EQ(seen.kind, 2.0);
    EXPECT_FLOAT_EQ(seen.speed, 2.5f);
    EXPECT_EQ(seen.label, "two words");
    EXPECT_EQ(seen.count, 9);
    // The text gives Euler angles while the property holds a quaternion, so the expected value
    // goes through the same conversion.
    const QVRotation expected = quat_FromEuler(0.0f, 1.5f, 0.0f);
    EXPECT_FLOAT_EQ(seen.facing.y, expected.y);
    EXPECT_FLOAT_EQ(seen.facing.w, expected.w);
    EXPECT_EQ(seen.offset, QVVector(1, 2, 3));
    EXPECT_TRUE(seen.lit);
    EXPECT_FALSE(seen.unknown) << "unknown names and other cases are ignored";
    EXPECT_EQ(seen.properties, 6u);
    EXPECT_EQ(info.props.Count(), 0u) << "the caller's create info is copied, not changed";
    EXPECT_EQ(api.GetObjectClass(game->engineObject), child);

    // A refusing pre-create leaves no object; the game object goes back.
    accept = 0;
    const std::uint32_t objects = server->GetObjectList().count;
    EXPECT_EQ(api.CreateObjectProps(child, &info, "Speed 1"), nullptr);
    EXPECT_EQ(server->GetObjectList().count, objects);
    // The second call proves that the creation got as far as the hook and was refused there, not
    // earlier.
    EXPECT_EQ(seen.calls, 2);
}

// The test module runs a game's calls through its own registry's server
// interface; the same calls run here must answer the same.
TEST_F(ServerInterfaceTest, TheModulesOwnCallsAnswerAsTheyDoInProcess) {
    ITestServerCalls* calls = nullptr;
    // The holder fills calls with the module's interface, so it is kept in scope for as long as
    // the pointer is used.
    const CInterfaceHolderFor<ITestServerCalls> holder(kTestServerCallsName, kTestServerCallsVersion, &calls);
    ASSERT_NE(calls, nullptr);
    EXPECT_TRUE(calls->SetupServerIsHeld());
    ObjectCreateInfo info;
    CGameObject* const lamp = server->CreateObject(server->GetClassMgr().FindClass("Light"), info);
    ASSERT_TRUE(lamp && lamp->engineObject);
    // Solid, so it is in the world tree.
    info.flags = kFlagSolid;
    std::snprintf(info.name, sizeof(info.name), "%s", "box");
    CGameObject* const box = server->CreateObject(server->GetClassMgr().FindClass("Crate"), info);
    ASSERT_TRUE(box && box->engineObject);
    harness.AddClient();
    ASSERT_EQ(harness.Frame(10), QV_OK);
    // Both runs get the same box, lamp and client. They are all made before the first run, and the
    // frame has let the client join.
    const ServerCallTargets targets{box->engineObject, lamp->engineObject, api.GetNextClient(nullptr)};
    ASSERT_NE(targets.client, nullptr);

    PrintCapture capture;
    char transcript[4096];
    ASSERT_TRUE(calls->Run(targets, transcript, sizeof(transcript)));
    // This run starts from the state the module's run left behind. The answers can still match
    // because values such as position, scale and colour are set again before they are read.
    const std::string inProcess = tsc_RunServerGameCalls(api, targets);
    EXPECT_EQ(std::string(transcript), inProcess);
    // The text pins exact answers as well as equality. Object red reads 0.502, which is 128/255,
    // and light red 0.4980, which is 127/255: the bytes that the colour test gets for 0.5 by
    // rounding and by truncating. The 60 after GetObjectPos(null) is the code for a refused
    // handle.
    EXPECT_EQ(inProcess,
              "GetClassName CQVServer\n"
              "SetObjectPos 0\nGetObjectPos 0 1.00 2.00 3.00\n"
              "SetObjectRotation 0\nGetObjectRotation 0 0.707 0.707\n"
              "SetObjectScale 0\nGetObjectScale 0 2.00\n"
              "SetObjectColor 1\nGetObjectColor 1 0.502 0.251 1.000 1.000\n"
              "GetObjectName 0 box\nGetObjectClass set 0 Crate\nHandleToGameObject set\nHashString 0 001beb62\n"
              "GetObjectPos(null) 60\n"
              "SetLightRadius 0\nGetLightRadius 0 50.0\n"
              "SetLightTranslucentColor 0\nGetLightTranslucentColor 0 0.4980 1.0000 1.0000\n"
              "SetLightTexture 0\nGetLightTexture 0 texture\n"
              "ConsolePrintf 0\nSetConsoleVariableFloat 0\nGetConsoleVariableFloat 3.50\n"
              "CreateObjectList set\nAddObjectToList 2 2\nRemoveObjectFromList 0 1\nRelinquishList 0\n"
              "FindObjectsTouchingSphere set 1\n"
              "GetNextClient 1\nSetClientName 0\nGetClientName 0 Scrip\n"
              "SetClientUserData 0\nGetClientUserData 1\nGetClientByID 1\nSetClientData 1\nGetClientData 1 3\n"
              "CreateMemOutStream 0\nWriteString 0\nCreateMemInStream 0\nReadString 0 saved\n"
              "CreateChunkOutStream 0\nCompressChunkList 0\nDecompressChunkList 0\nCreateChunkInStream 0\n"
              "Read 0 a chunk\nFreeChunkList 0 0 0\n"
              "GetMaxCompressedSize 0 1\nCompressBuffer 0 1\nDecompressBuffer 0 200 1\n");
    // A match adds one to the sum. Two are expected, one from the module's run and one from the
    // run in process, since the capture spans both.
    std::size_t printed = 0;
    for (const std::string& line : capture.Lines()) printed += line.find("game says hello 42 1.50") != std::string::npos;
    EXPECT_EQ(printed, 2u);
}

// What the setters mark for the clients, read from a client row of the
// replication table that has been sent everything.
TEST_F(ServerInterfaceTest, SettersMarkOnlyWhatChanged) {
    ObjectCreateInfo info;
    info.objectType = OBJTYPE_LIGHT;
    info.flags = 0x1;
    info.pos = QVVector(5, 6, 7);
    CGameObject* const game = server->CreateObject(server->GetClassMgr().FindClass("Crate"), info);
    ASSERT_TRUE(game && game->engineObject);
    CQVObject* const object = game->engineObject;
    CServerReplicationTable* const table = server->GetReplicationTable();
    ASSERT_NE(table, nullptr);
    // A row of its own lets the test read the marks for one client straight from the table, with
    // no real client connected.
    const std::uint32_t row = table->AddClient(1, nullptr);
    const auto id = static_cast<std::uint32_t>(sm_GetServerData(*object)->replicationIndex);
    // Writes the pending changes into a scratch packet that is then thrown away. The budget of 1
    // << 20 is ample for one update, so the marks are cleared and the next check sees only what
    // came after.
    auto settle = [&] {
        CPacketWriter writer;
        table->WriteClientUpdateAt(row, writer, 1 << 20, 1000);
        return table->GetEntryFlags(row, id);
    };
    settle();
    ASSERT_TRUE(table->IsEntryLive(row, id));
    // Position, rotation and scale.
    auto marked = [&] { return table->GetEntryFlags(row, id) & 0x16u; };

    // The mask 0x16 is 0x2, 0x4 and 0x10 together. The checks below show 0x2 for position and 0x10
    // for scale, which leaves 0x4 for rotation.
    const QVVector same = object->pos;
    EXPECT_EQ(api.SetObjectPos(object, &same), QV_OK);
    EXPECT_EQ(marked(), 0u) << "the same position changes nothing";
    EXPECT_EQ(api.SetObjectScale(object, object->scale), QV_OK);
    EXPECT_EQ(marked(), 0u) << "nor does the same scale";

    EXPECT_EQ(api.ForceCurrentObjectPos(object), QV_OK);
    EXPECT_EQ(marked(), 0x2u) << "a forced move goes out";
    EXPECT_EQ(object->pos, same);
    // Clears the forced position mark, so the transform is judged on a clean row.
    settle();

    // The transform's scale bit goes out even with the scale unchanged.
    const QVTransform transform(object->pos, object->rotation, object->scale);
    EXPECT_EQ(api.SetObjectTransform(object, &transform), QV_OK);
    EXPECT_EQ(marked() & 0x10u, 0x10u);
    // Without this the scale bit from the full transform would still be set, and the rigid
    // transform's check would fail for the wrong reason.
    settle();
    const QVRigidTransform rigid(object->pos, object->rotation);
    EXPECT_EQ(api.SetObjectRigidTransform(object, &rigid), QV_OK);
    EXPECT_EQ(marked() & 0x10u, 0u) << "the rigid one has no scale";
}

TEST_F(ServerInterfaceTest, SavedClientsAreWalkedFromTheRestoresRecords) {
    EXPECT_EQ(api.GetNextSavedClient(nullptr), nullptr);
    ASSERT_TRUE(server->AddSavedClient(kClientFlagLocal, crate->objectId, "Saved Player"));
    // The id 0xFFFE matches no object in this world, which is what makes the second record's
    // object come back null further down.
    ASSERT_TRUE(server->AddSavedClient(0, 0xFFFE, "Remote"));
    SavedClientRecord* const first = api.GetNextSavedClient(nullptr);
    ASSERT_NE(first, nullptr);
    SavedClientRecord* const second = api.GetNextSavedClient(first);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(api.GetNextSavedClient(second), nullptr);
    EXPECT_TRUE(api.IsSavedClientLocal(first));
    EXPECT_FALSE(api.IsSavedClientLocal(second));
    char name[6];
    // Six bytes hold the five letters of Saved and the terminator; the rest of the name is cut and
    // the call still succeeds. A size of 0 leaves no room even for the terminator and is refused.
    EXPECT_TRUE(api.GetSavedClientName(first, name, sizeof(name)));
    EXPECT_STREQ(name, "Saved");
    EXPECT_FALSE(api.GetSavedClientName(first, name, 0));
    EXPECT_EQ(api.GetSavedClientObject(first), crate);
    EXPECT_EQ(api.GetSavedClientObject(second), nullptr);
    // Once its player is back, a record is gone and its handle refused.
    server->DropSavedClient(crate->objectId);
    // The walk now begins at the record that used to be second. Passing the dropped one as the
    // starting point ends the walk instead of resuming it.
    EXPECT_EQ(api.GetNextSavedClient(nullptr), second);
    EXPECT_FALSE(api.IsSavedClientLocal(first));
    EXPECT_EQ(api.GetNextSavedClient(first), nullptr);
}

// On the server the containers of an object are what it stands on: the
// owners of its standing links.
TEST_F(ServerInterfaceTest, ObjectContainersAreWhatTheObjectStandsOn) {
    CQVObject* const floor = Make("floor");
    ASSERT_NE(floor, nullptr);
    CQVObject* items[2] = {};
    EXPECT_EQ(api.GetObjectContainers(crate, items, 2), 0u);
    // The floor owns the link and the crate is its target. The crate's containers therefore list
    // the floor, while the floor's contained objects list the crate.
    ASSERT_EQ(sm_CreateLink(*floor, crate, kLinkContact), QV_OK);
    EXPECT_EQ(api.GetObjectContainers(crate, nullptr, 0), 1u) << "a null array only counts";
    EXPECT_EQ(api.GetObjectContainers(crate, items, 2), 1u);
    EXPECT_EQ(items[0], floor);
    CQVObject* none[1] = {};
    // The return value is the number found, not the number stored, so it is 1 even with room for
    // none.
    EXPECT_EQ(api.GetObjectContainers(crate, none, 0), 1u);
    EXPECT_EQ(none[0], nullptr) << "nothing is stored past the maximum";
    EXPECT_EQ(api.GetContainedObjects(floor, items, 2), 1u);
    EXPECT_EQ(items[0], crate);
    // The relation runs one way: the floor holds the crate but stands on nothing itself.
    EXPECT_EQ(api.GetObjectContainers(floor, items, 2), 0u);
    // Object links (type 0) are no standing.
    ASSERT_EQ(api.CreateInterObjectLink(crate, floor), QV_OK);
    // The object link was made from the crate to the floor. If links of that type counted, the
    // crate would show up here as the floor's container.
    EXPECT_EQ(api.GetObjectContainers(floor, items, 2), 0u);
}

TEST_F(ServerInterfaceTest, AttachmentsAreMadeFoundAndRemovedOnce) {
    // Placed 50 units away so that the move caused by attaching it can be seen.
    CQVObject* const rider = Make("rider", QVVector(50, 0, 0));
    ASSERT_NE(rider, nullptr);
    const QVVector offset(0, 2, 0);
    const QVRotation none;
    CAttachment* made = nullptr;
    ASSERT_EQ(api.CreateAttachment(crate, rider, "", &offset, &none, &made), QV_OK);
    ASSERT_NE(made, nullptr);
    bool attached = false;
    EXPECT_EQ(api.IsObjectAttachedChild(rider, &attached), QV_OK);
    EXPECT_TRUE(attached);
    EXPECT_EQ(rider->pos, crate->pos + offset) << "the child is moved to its place";
    CAttachment* found = nullptr;
    EXPECT_EQ(api.FindAttachment(crate, rider, &found), QV_OK);
    EXPECT_EQ(found, made);
    CAttachment* back = nullptr;
    // The rider already hangs from the crate, so attaching the crate to the rider would make each
    // the parent of the other.
    EXPECT_EQ(api.CreateAttachment(rider, crate, "", &offset, &none, &back), QV_ERROR) << "no cycles";

    EXPECT_EQ(api.RemoveAttachment(made), QV_OK);
    EXPECT_EQ(api.IsObjectAttachedChild(rider, &attached), QV_OK);
    EXPECT_FALSE(attached);
    // The pointer still holds the old address, but the record behind it is gone. It has to be
    // looked up among the live attachments before anything is read from it.
    EXPECT_EQ(api.RemoveAttachment(made), QV_NOTFOUND) << "a freed record is never read";
    EXPECT_EQ(api.FindAttachment(crate, rider, &found), QV_NOTFOUND);
}

// Active objects are walked from the front, deactivated ones from the back.
TEST_F(ServerInterfaceTest, ActiveAndInactiveObjectsAreWalkedApart) {
    CQVObject* const sleeper = Make("sleeper");
    CQVObject* const waiter = Make("waiter");
    ASSERT_TRUE(sleeper && waiter);
    // Two different inactive states are used, to show that both belong to the inactive walk and
    // that the query still tells them apart.
    EXPECT_EQ(api.SetObjectDeactivation(sleeper, kObjectInactive), QV_OK);
    EXPECT_EQ(api.SetObjectDeactivation(waiter, kObjectInactiveUntilTouched), QV_OK);
    EXPECT_EQ(api.GetObjectDeactivation(sleeper), kObjectInactive);
    EXPECT_EQ(api.GetObjectDeactivation(waiter), kObjectInactiveUntilTouched);
    EXPECT_EQ(api.GetObjectDeactivation(crate), kObjectActive);

    std::vector<CQVObject*> active;
    for (CQVObject* o = api.GetNextObject(nullptr); o; o = api.GetNextObject(o)) active.push_back(o);
    std::vector<CQVObject*> inactive;
    for (CQVObject* o = api.GetNextInactiveObject(nullptr); o; o = api.GetNextInactiveObject(o)) inactive.push_back(o);
    // Counted by object and not by total, since the running world may hold other active objects. A
    // count of exactly one also rules out a walk that visits the crate twice.
    EXPECT_EQ(std::count(active.begin(), active.end(), crate), 1);
    EXPECT_EQ(std::count(active.begin(), active.end(), sleeper), 0);
    EXPECT_EQ(inactive.size(), 2u);
    EXPECT_EQ(std::count(inactive.begin(), inactive.end(), sleeper), 1);
    EXPECT_EQ(std::count(inactive.begin(), inactive.end(), waiter), 1);

    // Any other state activates.
    EXPECT_EQ(api.SetObjectDeactivation(sleeper, 7), QV_OK);
    EXPECT_EQ(api.GetObjectDeactivation(sleeper), kObjectActive);
}

// A door over the world model "Box0" (x and z -496 to -464, y 0 to 32):
// what it would touch at a trial place is found, and it is put back.
TEST_F(ServerInterfaceTest, WorldModelIntersectionsAreFoundAtTheTrialPlaceAndItIsPutBack) {
    ObjectCreateInfo doorInfo;
    ObjectProperty* const name = doorInfo.props.FindOrAdd("Name");
    // The name property ties the door to the world model Box0. The type check further down makes
    // sure that worked, as the search accepts the door only as a world model.
    ASSERT_TRUE(name && prop_SetText(*name, kPropString, "Box0"));
    CGameObject* const doorGame = server->CreateObject(server->GetClassMgr().FindClass("Door"), doorInfo);
    ASSERT_TRUE(doorGame && doorGame->engineObject);
    CQVObject* const door = doorGame->engineObject;
    ASSERT_EQ(door->GetType(), OBJTYPE_WORLDMODEL);
    // The size is set after creation, and the position is then set again so that the box is placed
    // with its new dimensions. Null is returned when creation fails.
    auto solidBox = [&](const char* label, const QVVector& at) {
        ObjectCreateInfo info;
        info.flags = kFlagSolid;
        info.pos = at;
        std::snprintf(info.name, sizeof(info.name), "%s", label);
        CGameObject* const game = server->CreateObject(server->GetClassMgr().FindClass("Crate"), info);
        CQVObject* const object = game ? game->engineObject : nullptr;
        if (object) {
            object->dims = QVVector(4, 4, 4);
            object->SetPos(at);
        }
        return object;
    };
    CQVObject* const onTop = solidBox("onTop", QVVector(-480, 32, -480));
    // With 4 units to either side this box spans z -444 to -436, which is 20 clear of the door's
    // edge at -464. The other box sits at the door's top, y 32.
    CQVObject* const beside = solidBox("beside", QVVector(-480, 32, -440));
    ASSERT_TRUE(onTop && beside);
    const QVVector home = door->pos;
    const QVRotation turn = door->rotation;
    // Runs one search and checks that the door is back home afterwards. The array is static and
    // keeps entries from earlier calls, so only the first found.count of them are copied out.
    auto at = [&](const QVVector& place, std::uint32_t capacity) {
        static CQVObject* items[8];
        ObjectArray found{items, capacity, 0};
        EXPECT_EQ(api.FindWorldModelObjectIntersections(door, &place, &turn, &found), QV_OK);
        EXPECT_EQ(door->pos, home) << "put back";
        return std::vector<CQVObject*>(items, items + found.count);
    };
    using Found = std::vector<CQVObject*>;
    CQVObject* const floor = api.GetMainWorldModel();
    const Found home8 = at(home, 8);
    EXPECT_EQ(std::count(home8.begin(), home8.end(), onTop), 1);
    EXPECT_EQ(std::count(home8.begin(), home8.end(), beside), 0);
    EXPECT_EQ(std::count(home8.begin(), home8.end(), floor), 1) << "the door stands on the slab";
    // At 200 units up the door reaches neither the boxes nor the slab, which shows that the search
    // uses the trial place and not the door's own.
    EXPECT_EQ(at(home + QVVector(0, 200, 0), 8), Found{}) << "lifted clear of everything";
    // Unlike the search by name, this one reports no total beyond the capacity: with room for
    // none, the count stays 0.
    EXPECT_EQ(at(home, 0), Found{}) << "nothing is added once the array is full";
    EXPECT_EQ(api.RemoveObject(onTop), QV_OK);
    // No frame has run since the removal was asked for, so the box still exists but is already
    // left out, and the floor is the only object found.
    EXPECT_EQ(at(home, 8), Found{floor}) << "a removal on its way out is not found";
    ObjectArray array{nullptr, 0, 0};
    // The box beside the door is an ordinary crate and is refused for its type. The empty array
    // plays no part, as the door's search with no room succeeded.
    EXPECT_EQ(api.FindWorldModelObjectIntersections(beside, &home, &turn, &array), QV_ERROR)
        << "only world models and containers";
}

}  // namespace
