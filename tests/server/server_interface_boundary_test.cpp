// Every slot and member of the server interface called with the arguments a
// careless or hostile game passes: null and stale handles, a gone client,
// forged classes, lists and records, wrong object types, size and capacity
// 0, indices past the end. Each row gives its answer and the lowest
// "DebugLevel" that prints its report, and changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "net/manager/net_settings.h"
#include "core/memory/owned.h"
#include "net/messages/message_factory.h"
#include "qv_game_object.h"
#include "qv_object_create_info.h"
#include "server/clients/server_client.h"
#include "server/interface/server_interface.h"
#include "server/manager/server_mgr.h"
#include "tests/server/support/scripted_server.h"
#include "tests/server/support/server_harness.h"
#include "tests/support/boundary_rows.h"

namespace {

// Goes in the level column of a row whose refusal is silent at all the levels tried; the report
// text of such a row is mostly left empty.
constexpr int kNever = kNeverReported;
using Row = BoundaryRow;

// Turns a returned pointer into a number, so that slots returning pointers and slots returning
// result codes fit the same answer column. The rows here expect 0 for a null pointer.
long long Ptr(const void* pointer) { return PresentOrNot(pointer); }

// Builds one running world that holds a good and a bad example of each kind of handle, then hands
// them to functions that return tables of calls. SetUp makes the handles, the row functions bind
// them into closures, and Check runs the closures afterwards. Several rows depend on the exact
// state SetUp leaves, such as an empty list, a program name already registered and a client that
// has finished connecting, so a change there can alter the expected answers.
class ServerInterfaceBoundaryTest : public ::testing::Test {
protected:
    // The order matters: objects and clients are made, then one of each is removed, and a frame is
    // run before the handles count as stale. The assertions along the way stop a test whose bad
    // handles are not really bad, or whose good ones are missing.
    void SetUp() override {
        ASSERT_EQ(harness.StartRunningWorld(test_modules::kRecording), QV_OK);
        server = harness.Server();
        crate = Make("Crate", "crate");
        other = Make("Crate", "other");
        // This crate exists only to be removed. Its pointer is kept, which gives the tests a
        // handle that is not null but no longer names a live object.
        gone = Make("Crate", "gone");
        ASSERT_TRUE(crate && other && gone);
        // The removal is only confirmed after the later frames, where IsLive must answer false.
        // The pointer must not be dereferenced from here on, only passed to the interface.
        ASSERT_EQ(api.RemoveObject(gone), QV_OK);

        // The first client joins while ForceRemote is 0 and so becomes the local one. It gets a
        // frame of its own so that it has connected before the variable changes.
        harness.AddClient();
        ASSERT_EQ(harness.Frame(10), QV_OK);
        // The next two clients have to connect while this is 1, or they would count as local as
        // well and leave no remote client to test with. The frame therefore comes before the reset
        // to 0.
        cv::ForceRemote = 1;
        harness.AddClient();
        harness.AddClient();
        ASSERT_EQ(harness.Frame(10), QV_OK);
        cv::ForceRemote = 0;
        std::vector<CServerClient*> remote;
        // Passing null starts the walk and passing a client gives the one after it, until null
        // ends it. With three clients joined, the loop must find one local client, kept as the
        // host, and two remote ones.
        for (CServerClient* c = api.GetNextClient(nullptr); c; c = api.GetNextClient(c)) {
            if (c->IsLocal()) {
                host = c;
            } else {
                remote.push_back(c);
            }
        }
        ASSERT_TRUE(host);
        ASSERT_EQ(remote.size(), 2u);
        // One remote client stays for the rows that need a good client with some other bad
        // argument. The second is kicked and serves as the gone one. The host could not fill that
        // part, because kicking it is refused.
        client = remote[0];
        goneClient = remote[1];
        ASSERT_EQ(api.KickClient(goneClient), QV_OK);
        // One frame settles both the kick and the earlier object removal. The two checks after it
        // confirm this: the object is no longer live, and the client's id reads as -1.
        ASSERT_EQ(harness.Frame(50), QV_OK);
        ASSERT_FALSE(server->GetObjectMgr().IsLive(gone));
        ASSERT_EQ(api.GetClientID(goneClient), -1);
        // The first call succeeds. The row for an already connected client then makes the same
        // call again and expects QV_ERROR, so this line has to stay ahead of the rows.
        ASSERT_EQ(api.FinishClientConnect(client), QV_OK);

        writer = QVRef<IQVMessageWriter>::Share(CreateMessageWriter());
        ASSERT_TRUE(writer);
        // Writes the value 5 in 3 bits, the bits 101, so the message is not empty. Rows that pass
        // it must then fail because of their other argument.
        writer->WriteBits(5, 3);
        // The reader is taken from the writer after the bits are in. The fixture holds a counted
        // reference to both, and the raw pointers set below are borrowed from those references and
        // last as long as they do.
        held = QVRef<IQVMessageReader>::Share(writer->Read());
        ASSERT_TRUE(held);
        message = writer.Get();
        reader = held.Get();
        // A real list that is left empty. Removing a crate from it must fail because the crate is
        // absent, which is a different case from a null or a forged list.
        list = api.CreateObjectList();
        ASSERT_TRUE(list);
        // Claims the name in advance, so that the row registering it again gets QV_ALREADYEXISTS.
        ASSERT_EQ(api.RegisterConsoleProgram("taken", [](int, char**) {}), QV_OK);
        // The genuine class, used wherever a row needs a good class beside a bad argument.
        crateClass = server->GetClassMgr().FindClass("Crate");
        ASSERT_TRUE(crateClass);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when a fatal assertion ended SetUp early, and the list may
        // not exist then. When it does, it must be given back while the server is still running,
        // which holds here because the harness is a member and is destroyed after TearDown.
        if (list) api.RelinquishList(list);
    }
    // Creates a game object of the named class and returns the engine object behind it, which is
    // the handle the interface takes. A failed creation gives null, and SetUp asserts on that.
    CQVObject* Make(const char* cls, const char* name) {
        ObjectCreateInfo info;
        // Cuts a name that is too long for the field and still terminates it. With an 8-byte
        // field, for example, "longcrate" would become "longcra".
        std::snprintf(info.name, sizeof(info.name), "%s", name);
        CGameObject* const game = server->CreateObject(server->GetClassMgr().FindClass(cls), info);
        return game ? game->engineObject : nullptr;
    }

    // The slots that take one object, each given the bad one.
    std::vector<Row> ObjectRows(CQVObject* bad) {
        // The rows hold closures that run after this function has returned, so nothing they point
        // at may be an ordinary local. Handles are copied into the closure, and output targets are
        // static.
        const std::string s = "CQVServer::";
        // The closures reach the interface through this reference. It names an object that
        // outlives the call, so capturing it by reference stays valid once the function returns.
        IQVServer& a = api;
        QVVector v;
        QVRotation r;
        // A static is not captured; the closure uses the one shared variable. The address given to
        // a slot is therefore still good when the row runs, and the many rows that share a
        // variable do not rely on its value.
        static QVVector sv;
        static QVRotation sr;
        static QVTransform st;
        static QVRigidTransform srt;
        static float f;
        static std::uint32_t u;
        static std::uint16_t u16;
        static std::uint8_t u8;
        static bool b;
        static char text[8];
        static CQVObject* items[4];
        static CObjectRef node;
        static CAttachment* attachment;
        static SegmentQuery query;
        static SegmentQueryResult hit;
        // Room for 4 objects with none found so far. This one is an ordinary local, so its closure
        // carries a copy, and that closure has to be mutable because the slot takes a non-const
        // pointer to the copy.
        ObjectArray array{items, 4, 0};
        (void)v;
        (void)r;
        // Local copies of the members, so that the closures capture the pointers themselves. The
        // bad object is the argument under test, and the crate takes the other place in calls that
        // need two objects.
        CQVObject* const o = bad;
        CQVObject* const c = crate;
        IQVMessageReader* const m = reader;
        IQVMessageWriter* const w = message;
        // The columns are a label, the call, its expected answer, the lowest DebugLevel that
        // prints, and the text the report must contain. Most slots refuse with QV_INVALIDPARAMS
        // and print from level 2. Others have a quiet neutral answer, such as -1 for an animation
        // index, 0 for a count, or kObjectInactive for the deactivation state. The text is not
        // always the slot's own name: the rigid transform slots report under GetObjectTransform
        // and SetObjectTransform, and slot 96 reports as FindObjectIntersections.
        return {
            {"15 GetObjectRotation", [=, &a] { return a.GetObjectRotation(o, &sr); }, QV_INVALIDPARAMS, 2, s + "GetObjectRotation"},
            {"16 SetObjectRotation", [=, &a] { return a.SetObjectRotation(o, &sr); }, QV_INVALIDPARAMS, 2, s + "SetObjectRotation"},
            {"17 GetObjectPos", [=, &a] { return a.GetObjectPos(o, &sv); }, QV_INVALIDPARAMS, 2, s + "GetObjectPos"},
            {"18 SetObjectPos", [=, &a] { return a.SetObjectPos(o, &sv); }, QV_INVALIDPARAMS, 2, s + "SetObjectPos"},
            {"19 ForceCurrentObjectPos", [=, &a] { return a.ForceCurrentObjectPos(o); }, QV_INVALIDPARAMS, 2, s + "ForceCurrentObjectPos"},
            {"20 GetObjectTransform", [=, &a] { return a.GetObjectTransform(o, &st); }, QV_INVALIDPARAMS, 2, s + "GetObjectTransform"},
            {"21 GetObjectRigidTransform", [=, &a] { return a.GetObjectRigidTransform(o, &srt); }, QV_INVALIDPARAMS, 2, s + "GetObjectTransform"},
            {"22 SetObjectTransform", [=, &a] { return a.SetObjectTransform(o, &st); }, QV_INVALIDPARAMS, 2, s + "SetObjectTransform"},
            {"23 SetObjectRigidTransform", [=, &a] { return a.SetObjectRigidTransform(o, &srt); }, QV_INVALIDPARAMS, 2, s + "SetObjectTransform"},
            {"24 GetObjectScale", [=, &a] { return a.GetObjectScale(o, &f); }, QV_INVALIDPARAMS, 2, s + "GetObjectScale"},
            {"25 SetObjectScale", [=, &a] { return a.SetObjectScale(o, 2.0f); }, QV_INVALIDPARAMS, 2, s + "SetObjectScale"},
            {"26 GetObjectColor", [=, &a] { return a.GetObjectColor(o, &f, &f, &f, &f); }, QV_INVALIDPARAMS, 2, s + "GetObjectColor"},
            {"27 SetObjectColor", [=, &a] { return a.SetObjectColor(o, 1, 1, 1, 1); }, QV_INVALIDPARAMS, 2, s + "SetObjectColor"},
            {"28 GetObjectShadowLOD", [=, &a] { return a.GetObjectShadowLOD(o, &u); }, QV_INVALIDPARAMS, 2, s + "GetObjectShadowLOD"},
            {"29 SetObjectShadowLOD", [=, &a] { return a.SetObjectShadowLOD(o, 1); }, QV_INVALIDPARAMS, 2, s + "SetObjectShadowLOD"},
            {"30 DetachObjectStanding", [=, &a] { return a.DetachObjectStanding(o); }, QV_INVALIDPARAMS, 2, s + "DetachObjectStanding"},
            {"32 IntersectSegmentWithObject", [=, &a] { return a.IntersectSegmentWithObject(o, &query, &hit); }, 0, kNever, ""},
            {"33 GetAnimIndex", [=, &a] { return a.GetAnimIndex(o, "idle"); }, -1, kNever, ""},
            {"34 GetModelAnimation", [=, &a] { return a.GetModelAnimation(o); }, -1, kNever, ""},
            {"35 SetModelLooping", [=, &a] { return a.SetModelLooping(o, true); }, QV_INVALIDPARAMS, 2, s + "SetModelLooping"},
            {"36 GetModelLooping", [=, &a] { return a.GetModelLooping(o); }, 0, kNever, ""},
            {"37 GetModelPlaybackState", [=, &a] { return a.GetModelPlaybackState(o); }, 0, kNever, ""},
            {"70 GetContainerCode", [=, &a] { return a.GetContainerCode(o, &u16); }, 0, kNever, ""},
            {"71 GetObjectContainers", [=, &a] { return a.GetObjectContainers(o, items, 4); }, 0, kNever, ""},
            {"72 GetContainedObjects", [=, &a] { return a.GetContainedObjects(o, items, 4); }, 0, kNever, ""},
            {"76 GetObjectUnguaranteedData", [=, &a] { return a.GetObjectUnguaranteedData(o, &u); }, QV_INVALIDPARAMS, 2, s + "GetObjectUnguaranteedData"},
            {"79 RemoveObject", [=, &a] { return a.RemoveObject(o); }, QV_ERROR, kNever, ""},
            {"81 LinkObjRef", [=, &a] { return a.LinkObjRef(o, &node); }, QV_ERROR, kNever, ""},
            {"96 FindWorldModelObjectIntersections", [=, &a]() mutable { return a.FindWorldModelObjectIntersections(o, &sv, &sr, &array); }, QV_INVALIDPARAMS, 2, s + "FindObjectIntersections"},
            {"98 SendToObject target", [=, &a] { return a.SendToObject(m, c, o, 0); }, QV_INVALIDPARAMS, 2, s + "SendToObject"},
            {"100 SetObjectSFXMessage", [=, &a] { return a.SetObjectSFXMessage(o, m); }, QV_INVALIDPARAMS, 2, s + "SetObjectSFXMessage"},
            {"101 GetObjectSFXMessage", [=, &a] { return a.GetObjectSFXMessage(o, w); }, QV_INVALIDPARAMS, 2, s + "GetObjectSFXMessage"},
            {"113 BreakInterObjectLinks", [=, &a] { return a.BreakInterObjectLinks(o, nullptr, true); }, QV_INVALIDPARAMS, 2, s + "BreakInterObjectLinks"},
            // A null other party is every link of the object.
            {"113 BreakInterObjectLinks other", [=, &a] { return a.BreakInterObjectLinks(c, o, true); }, o ? QV_INVALIDPARAMS : QV_OK, o ? 2 : kNever, s + "BreakInterObjectLinks"},
            {"114 BreakInterObjectLink", [=, &a] { return a.BreakInterObjectLink(o, c); }, QV_INVALIDPARAMS, 2, s + "BreakInterObjectLink"},
            {"114 BreakInterObjectLink other", [=, &a] { return a.BreakInterObjectLink(c, o); }, QV_INVALIDPARAMS, 2, s + "BreakInterObjectLink"},
            {"115 IsObjectAttachedChild", [=, &a] { return a.IsObjectAttachedChild(o, &b); }, QV_INVALIDPARAMS, 2, s + "IsObjectAttachedChild"},
            {"116 GetObjectName", [=, &a] { return a.GetObjectName(o, text, sizeof(text)); }, QV_INVALIDPARAMS, 2, s + "GetObjectName"},
            {"117 GetNetFlags", [=, &a] { return a.GetNetFlags(o, &u); }, QV_INVALIDPARAMS, 2, s + "GetNetFlags"},
            {"118 SetNetFlags", [=, &a] { return a.SetNetFlags(o, 1); }, QV_INVALIDPARAMS, 2, s + "SetNetFlags"},
            {"119 SetObjectUnguaranteedData", [=, &a] { return a.SetObjectUnguaranteedData(o, 7); }, QV_INVALIDPARAMS, 2, s + "SetObjectUnguaranteedData"},
            {"m5 SetObjectRotationQuiet", [=, &a] { return a.SetObjectRotationQuiet(o, &sr); }, QV_INVALIDPARAMS, 2, "IQVServer::SetObjectRotationQuiet"},
            {"m27 HandleToGameObject", [=, &a] { return Ptr(a.HandleToGameObject(o)); }, 0, kNever, ""},
            {"m28 CreateInterObjectLink", [=, &a] { return a.CreateInterObjectLink(o, c); }, QV_INVALIDPARAMS, 1, "IQVPhysics::CreateInterObjectLink"},
            {"m28 CreateInterObjectLink other", [=, &a] { return a.CreateInterObjectLink(c, o); }, QV_INVALIDPARAMS, 1, "IQVPhysics::CreateInterObjectLink"},
            {"m29 CreateAttachment", [=, &a] { return a.CreateAttachment(o, c, "", &sv, &sr, &attachment); }, QV_INVALIDPARAMS, 2, "IQVServer::CreateAttachment"},
            {"m29 CreateAttachment child", [=, &a] { return a.CreateAttachment(c, o, "", &sv, &sr, &attachment); }, QV_INVALIDPARAMS, 2, "IQVServer::CreateAttachment"},
            {"m31 FindAttachment", [=, &a] { return a.FindAttachment(o, c, &attachment); }, QV_INVALIDPARAMS, 2, "IQVServer::FindAttachment"},
            {"m34 SetNextUpdate", [=, &a] { return a.SetNextUpdate(o, 1.0f); }, QV_INVALIDPARAMS, 2, "IQVServer::SetNextUpdate"},
            {"m35 SetObjectDeactivation", [=, &a] { return a.SetObjectDeactivation(o, kObjectInactive); }, QV_INVALIDPARAMS, 2, "IQVServer::SetObjectDeactivation"},
            {"m36 GetObjectDeactivation", [=, &a] { return a.GetObjectDeactivation(o); }, kObjectInactive, kNever, ""},
            {"m37 SetBlockingPriority", [=, &a] { return a.SetBlockingPriority(o, 3); }, QV_INVALIDPARAMS, 2, "IQVServer::SetBlockingPriority"},
            {"m38 GetBlockingPriority", [=, &a] { return a.GetBlockingPriority(o, &u8); }, QV_INVALIDPARAMS, 2, "IQVServer::GetBlockingPriority"},
            {"m41 SetModelPlaying", [=, &a] { return a.SetModelPlaying(o, true); }, QV_INVALIDPARAMS, 2, "IQVServer::SetModelPlaying"},
            {"m52 GetObjectClass", [=, &a] { return Ptr(a.GetObjectClass(o)); }, 0, 1, "IQVPhysics::GetObjectClass returned 0"},
        };
    }

    // The light slots, each given an object that is not a live light.
    std::vector<Row> LightRows(CQVObject* bad) {
        // All 21 light slots, 38 to 58, share one expectation: QV_INVALIDPARAMS with a report from
        // level 2. It holds whether the object is null, stale or a live object of another type, so
        // the table needs no case distinction on its argument.
        const std::string s = "CQVServer::";
        IQVServer& a = api;
        // Good targets for every output and input, so the object is the only thing a slot can
        // refuse. They are static because the rows run after the function returns.
        static QVVector sv;
        static float f;
        static std::uint32_t u;
        static char text[8];
        // The object under test, copied so that each closure holds its own pointer.
        CQVObject* const o = bad;
        return {
            {"38 SetLightType", [=, &a] { return a.SetLightType(o, 1); }, QV_INVALIDPARAMS, 2, s + "SetLightType"},
            {"39 GetLightType", [=, &a] { return a.GetLightType(o, &u); }, QV_INVALIDPARAMS, 2, s + "GetLightType"},
            {"40 SetLightRadius", [=, &a] { return a.SetLightRadius(o, 5); }, QV_INVALIDPARAMS, 2, s + "SetLightRadius"},
            {"41 GetLightRadius", [=, &a] { return a.GetLightRadius(o, &f); }, QV_INVALIDPARAMS, 2, s + "GetLightRadius"},
            {"42 SetLightIntensityScale", [=, &a] { return a.SetLightIntensityScale(o, 1); }, QV_INVALIDPARAMS, 2, s + "SetLightIntensityScale"},
            {"43 GetLightIntensityScale", [=, &a] { return a.GetLightIntensityScale(o, &f); }, QV_INVALIDPARAMS, 2, s + "GetLightIntensityScale"},
            {"44 SetLightFadeDistance", [=, &a] { return a.SetLightFadeDistance(o, 1, 2); }, QV_INVALIDPARAMS, 2, s + "SetLightFadeDistance"},
            {"45 SetLightTexture", [=, &a] { return a.SetLightTexture(o, "t.dds"); }, QV_INVALIDPARAMS, 2, s + "SetLightTexture"},
            {"46 GetLightTexture", [=, &a] { return a.GetLightTexture(o, text, sizeof(text)); }, QV_INVALIDPARAMS, 2, s + "GetLightTexture"},
            {"47 SetLightAttenuationTexture", [=, &a] { return a.SetLightAttenuationTexture(o, "t.dds"); }, QV_INVALIDPARAMS, 2, s + "SetLightAttenuationTexture"},
            {"48 GetLightAttenuationTexture", [=, &a] { return a.GetLightAttenuationTexture(o, text, sizeof(text)); }, QV_INVALIDPARAMS, 2, s + "GetLightAttenuationTexture"},
            {"49 SetLightTranslucentColor", [=, &a] { return a.SetLightTranslucentColor(o, &sv); }, QV_INVALIDPARAMS, 2, s + "SetLightTranslucentColor"},
            {"50 GetLightTranslucentColor", [=, &a] { return a.GetLightTranslucentColor(o, &sv); }, QV_INVALIDPARAMS, 2, s + "GetLightTranslucentColor"},
            {"51 SetLightSpecularColor", [=, &a] { return a.SetLightSpecularColor(o, &sv); }, QV_INVALIDPARAMS, 2, s + "SetLightSpecularColor"},
            {"52 GetLightSpecularColor", [=, &a] { return a.GetLightSpecularColor(o, &sv); }, QV_INVALIDPARAMS, 2, s + "GetLightSpecularColor"},
            {"53 SetLightDirectionalDims", [=, &a] { return a.SetLightDirectionalDims(o, &sv); }, QV_INVALIDPARAMS, 2, s + "SetLightDirectionalDims"},
            {"54 GetLightDirectionalDims", [=, &a] { return a.GetLightDirectionalDims(o, &sv); }, QV_INVALIDPARAMS, 2, s + "GetLightDirectionalDims"},
            {"55 SetLightSpotInfo", [=, &a] { return a.SetLightSpotInfo(o, 1, 2, 3); }, QV_INVALIDPARAMS, 2, s + "SetLightSpotInfo"},
            {"56 GetLightSpotInfo", [=, &a] { return a.GetLightSpotInfo(o, &f, &f, &f); }, QV_INVALIDPARAMS, 2, s + "GetLightSpotInfo"},
            {"57 SetLightDetailSettings", [=, &a] { return a.SetLightDetailSettings(o, 1, 2, 3); }, QV_INVALIDPARAMS, 2, s + "SetLightDetailSettings"},
            {"58 GetLightDetailSettings", [=, &a] { return a.GetLightDetailSettings(o, &u, &u, &u); }, QV_INVALIDPARAMS, 2, s + "GetLightDetailSettings"},
        };
    }

    // The slots that take one client, each given the bad one.
    std::vector<Row> ClientRows(CServerClient* bad) {
        // A null client and a gone client do not get the same answer everywhere, so some rows
        // choose their expectation by testing the pointer. Sending to null succeeds with QV_OK and
        // no report, while a gone client gives QV_INVALIDPARAMS from level 2.
        const std::string s = "CQVServer::";
        IQVServer& a = api;
        static float f;
        // Used both as an output and as the buffer length for GetClientData. That row sets it to 4
        // inside its closure, just before the call, because the bandwidth row is given the same
        // variable and a row is run more than once.
        static std::uint32_t u;
        static std::uint8_t address[4];
        static std::uint16_t port;
        static char text[8];
        static QVVector sv;
        // Backs the client data rows with a length of 4, the size of an int on the usual
        // platforms. Its address also serves as the user data pointer.
        static int data;
        // Null or the kicked client. A gone client must be recognised by its handle alone, as
        // SetUp has already shown through the id of -1.
        CServerClient* const k = bad;
        CQVObject* const c = crate;
        IQVMessageReader* const m = reader;
        // FinishClientConnect splits its cases: null is an invalid parameter printed from level 1,
        // and a gone client is a quiet QV_ERROR. GetNextClient is not called with null at all,
        // because null starts the walk and would correctly return a client, so that row answers 0
        // by itself. The ping row expects QV_NOTINITIALIZED rather than QV_INVALIDPARAMS and
        // reports under the name GetPing. The KickClient text includes the empty parentheses,
        // which pins down that no detail is given.
        return {
            // A null client is every client.
            {"102 SendToClient", [=, &a] { return a.SendToClient(m, k, 1); }, k ? QV_INVALIDPARAMS : QV_OK, k ? 2 : kNever, s + "SendToClient"},
            {"104 GetClientObject", [=, &a] { return Ptr(a.GetClientObject(k)); }, 0, kNever, ""},
            {"105 SetClientObject", [=, &a] { return a.SetClientObject(k, c); }, QV_INVALIDPARAMS, 2, s + "SetClientObject"},
            {"106 GetClientPing", [=, &a] { return a.GetClientPing(k, &f); }, QV_NOTINITIALIZED, 2, "IQVPhysics::GetPing"},
            {"107 GetClientBandwidth", [=, &a] { return a.GetClientBandwidth(k, &u); }, 0, kNever, ""},
            {"108 SetClientBandwidth", [=, &a] { return a.SetClientBandwidth(k, 1000); }, 0, kNever, ""},
            {"109 GetClientData", [=, &a] { u = 4; return a.GetClientData(k, &data, &u); }, 0, kNever, ""},
            {"110 SetClientData", [=, &a] { return a.SetClientData(k, &data, 4); }, 0, kNever, ""},
            {"111 GetClientAddr", [=, &a] { return a.GetClientAddr(k, address, &port); }, QV_INVALIDPARAMS, 2, s + "GetClientAddr"},
            {"112 FinishClientConnect", [=, &a] { return a.FinishClientConnect(k); }, k ? QV_ERROR : QV_INVALIDPARAMS, k ? kNever : 1, s + "FinishClientConnect"},
            {"m11 GetNextClient", [=, &a] { return k ? Ptr(a.GetNextClient(k)) : 0; }, 0, kNever, ""},
            {"m17 GetClientID", [=, &a] { return a.GetClientID(k); }, -1, kNever, ""},
            {"m18 GetClientName", [=, &a] { return a.GetClientName(k, text, sizeof(text)); }, QV_INVALIDPARAMS, 2, "IQVServer::GetClientName"},
            {"m19 SetClientName", [=, &a] { return a.SetClientName(k, "name", 5); }, QV_INVALIDPARAMS, 2, "IQVServer::SetClientName"},
            {"m20 SetClientInfoFlags", [=, &a] { return a.SetClientInfoFlags(k, 4); }, QV_INVALIDPARAMS, 2, "IQVServer::SetClientInfoFlags"},
            {"m21 GetClientInfoFlags", [=, &a] { return a.GetClientInfoFlags(k); }, 0, kNever, ""},
            {"m22 SetClientUserData", [=, &a] { return a.SetClientUserData(k, &data); }, QV_INVALIDPARAMS, 2, "IQVServer::SetClientUserData"},
            {"m23 GetClientUserData", [=, &a] { return Ptr(a.GetClientUserData(k)); }, 0, kNever, ""},
            {"m24 KickClient", [=, &a] { return a.KickClient(k); }, QV_INVALIDPARAMS, 1, "IQVServer::KickClient returned QV_INVALIDPARAMS ( )"},
            {"m25 SetClientViewPos", [=, &a] { return a.SetClientViewPos(k, &sv); }, QV_INVALIDPARAMS, 2, "IQVServer::SetClientViewPos"},
        };
    }

    // Everything else: null outputs and inputs, forged handles, sizes,
    // capacities and indices out of range, wrong types.
    std::vector<Row> OtherRows() {
        // Here the handles are mostly good and one argument in a row is wrong, so a refusal can be
        // traced to that argument. The label names it after the slot, as in "out", "size 0" or
        // "forged".
        const std::string s = "CQVServer::";
        IQVServer& a = api;
        static QVVector sv;
        static QVRotation sr;
        static std::uint32_t u;
        static std::uint16_t u16;
        // A usable buffer of 8 bytes. In the "size 0" rows the pointer is good and the size alone
        // must cause the refusal, since there would be no room even for a terminator.
        static char text[8];
        static CQVObject* items[4];
        static SegmentQueryResult hit;
        static const char* name;
        static IOutStream* out;
        static IInStream* in;
        static ChunkHeader* chunks;
        // Static storage starts as zeros, and these 16 bytes are offered to DecompressBuffer as
        // input that no compressor produced. The CompressBuffer row with capacity 0 passes the
        // same array as source and destination.
        static std::uint8_t bytes[16];
        // Output space for GetServerEntry, four floats and two integers. Both rows that use it
        // must fail on the index, which is 0 in one and the largest 32-bit value in the other.
        static float four[4];
        static std::uint32_t two[2];
        static const void* info;
        static CAttachment* attachment;
        // A real object of the right type that the server's class manager did not hand out. A null
        // check cannot catch it, so a slot has to find that the address is not one of its classes.
        static ClassData forgedClass;
        // Likewise a list that did not come from CreateObjectList. Giving it back, adding to it
        // and saving it must all be refused.
        static ObjectList forgedList;
        // A plain int whose address stands in for a saved client record and for an attachment. The
        // slots must reject it by address alone, since reading it as either type would run past
        // the int.
        static int forgedRecord;
        // A default record that is valid as an argument, so that in the CreateObject rows only the
        // class or the text is at fault. Other rows pass null in its place.
        static ObjectCreateInfo createInfo;
        // A good target for GetLastCollision. The call still fails, because it is made outside any
        // collision.
        static CollisionInfo collision;
        // A good target for GetServerSocket, which must answer QV_NOTFOUND because the harness
        // server listens on no internet driver.
        static std::intptr_t socket;
        CQVObject* const c = crate;
        // The second live crate, so that rows about two objects can pass two different ones.
        // Attaching the crate to itself is a case of its own and gives QV_ERROR without a report.
        CQVObject* const c2 = other;
        ClassData* const cls = crateClass;
        ObjectList* const l = list;
        // The remote client that finished connecting in SetUp. The rows using it fail through a
        // null output, a size of 0 or a repeated connect.
        CServerClient* const k = client;
        // The local client, needed for the one row where the client is valid and the action is
        // forbidden. Its report carries a reason in the parentheses.
        CServerClient* const h = host;
        IQVMessageReader* const m = reader;
        // The cast only makes a pointer of the right type. Neither this function nor its rows
        // dereference it.
        auto* const record = reinterpret_cast<SavedClientRecord*>(&forgedRecord);
        // Comparisons with NaN are false, so a test such as "radius < 0" catches -1 but lets NaN
        // through. The sphere slot therefore has a row for each, and the scale and next-update
        // slots get NaN too.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // The index 0xFFFFFFFF is chosen because adding 1 to it wraps to 0, which would slip past
        // a check written as "index + 1 > count". The id 0x10000 is one past the 16-bit range and
        // would become 0 if it were cut to 16 bits, while 0xFFFF fits and is simply unused. A
        // wrong object type is silent for the shadow LOD slots but reported for SetModelPlaying.
        // In the SendTo row without a datagram driver the address is malformed as well, yet the
        // missing driver decides the answer.
        return {
            {"10 SendTo message", [=, &a] { return a.SendTo(nullptr, "127.0.0.1", 27888); }, QV_INVALIDPARAMS, 2, s + "SendTo"},
            {"10 SendTo address", [=, &a] { return a.SendTo(m, nullptr, 27888); }, QV_INVALIDPARAMS, 2, s + "SendTo"},
            {"10 SendTo no datagram driver", [=, &a] { return a.SendTo(m, "300.1.1.1", 27888); }, QV_NOTINITIALIZED, kNever, ""},
            {"11 StartPing", [=, &a] { return a.StartPing("127.0.0.1", 1, &u); }, QV_NOTINITIALIZED, kNever, ""},
            {"12 GetPingStatus", [=, &a] { return a.GetPingStatus(0, &u, &u); }, QV_NOTINITIALIZED, kNever, ""},
            {"13 RemovePing", [=, &a] { return a.RemovePing(0); }, QV_NOTINITIALIZED, kNever, ""},
            {"15 GetObjectRotation out", [=, &a] { return a.GetObjectRotation(c, nullptr); }, QV_INVALIDPARAMS, 2, s + "GetObjectRotation"},
            {"16 SetObjectRotation in", [=, &a] { return a.SetObjectRotation(c, nullptr); }, QV_INVALIDPARAMS, 2, s + "SetObjectRotation"},
            {"17 GetObjectPos out", [=, &a] { return a.GetObjectPos(c, nullptr); }, QV_INVALIDPARAMS, 2, s + "GetObjectPos"},
            {"18 SetObjectPos in", [=, &a] { return a.SetObjectPos(c, nullptr); }, QV_INVALIDPARAMS, 2, s + "SetObjectPos"},
            {"20 GetObjectTransform out", [=, &a] { return a.GetObjectTransform(c, nullptr); }, QV_INVALIDPARAMS, 2, s + "GetObjectTransform"},
            {"22 SetObjectTransform in", [=, &a] { return a.SetObjectTransform(c, nullptr); }, QV_INVALIDPARAMS, 2, s + "SetObjectTransform"},
            {"25 SetObjectScale NaN", [=, &a] { return a.SetObjectScale(c, nan); }, QV_INVALIDPARAMS, 2, s + "SetObjectScale"},
            {"28 GetObjectShadowLOD type", [=, &a] { return a.GetObjectShadowLOD(c, &u); }, QV_INVALIDPARAMS, kNever, ""},
            {"29 SetObjectShadowLOD type", [=, &a] { return a.SetObjectShadowLOD(c, 1); }, QV_INVALIDPARAMS, kNever, ""},
            {"31 IntersectSegment", [=, &a] { return a.IntersectSegment(nullptr, &hit); }, 0, kNever, ""},
            {"33 GetAnimIndex name", [=, &a] { return a.GetAnimIndex(c, nullptr); }, -1, kNever, ""},
            {"59 GetPointContainers point", [=, &a] { return a.GetPointContainers(nullptr, items, 4); }, 0, kNever, ""},
            {"59 GetPointContainers array", [=, &a] { return a.GetPointContainers(&sv, nullptr, 4); }, 0, kNever, ""},
            {"59 GetPointContainers maximum 0", [=, &a] { return a.GetPointContainers(&sv, items, 0); }, 0, kNever, ""},
            {"60 ConsolePrint", [=, &a] { return a.ConsolePrint(nullptr); }, QV_INVALIDPARAMS, 2, s + "ConsolePrint"},
            {"62 GetConsoleVariable", [=, &a] { return Ptr(a.GetConsoleVariable(nullptr)); }, 0, kNever, ""},
            {"62 GetConsoleVariable unknown", [=, &a] { return Ptr(a.GetConsoleVariable("NoSuchVariable")); }, 0, kNever, ""},
            {"63 RunConsoleCommand", [=, &a] { return a.RunConsoleCommand(nullptr); }, QV_INVALIDPARAMS, 2, s + "RunConsoleCommand"},
            {"64 GetConsoleVariableFloat", [=, &a] { return static_cast<long long>(a.GetConsoleVariableFloat(nullptr)); }, 0, kNever, ""},
            {"65 SetConsoleVariableFloat", [=, &a] { return a.SetConsoleVariableFloat(nullptr, 1.0f); }, QV_INVALIDPARAMS, kNever, ""},
            {"66 GetConsoleVariableString", [=, &a] { return Ptr(a.GetConsoleVariableString(nullptr)); }, 0, kNever, ""},
            {"67 SetConsoleVariableString name", [=, &a] { return a.SetConsoleVariableString(nullptr, "x"); }, QV_INVALIDPARAMS, kNever, ""},
            {"67 SetConsoleVariableString text", [=, &a] { return a.SetConsoleVariableString("x", nullptr); }, QV_INVALIDPARAMS, kNever, ""},
            {"68 RegisterConsoleProgram taken", [=, &a] { return a.RegisterConsoleProgram("taken", [](int, char**) {}); }, QV_ALREADYEXISTS, 1, s + "RegisterConsoleProgram"},
            {"69 UnregisterConsoleProgram unknown", [=, &a] { return a.UnregisterConsoleProgram("NoSuchProgram"); }, QV_NOTFOUND, 1, s + "UnregisterConsoleProgram"},
            {"70 GetContainerCode type", [=, &a] { return a.GetContainerCode(c, &u16); }, 0, kNever, ""},
            {"70 GetContainerCode out", [=, &a] { return a.GetContainerCode(c, nullptr); }, 0, kNever, ""},
            {"72 GetContainedObjects type", [=, &a] { return a.GetContainedObjects(c, items, 4); }, 0, kNever, ""},
            {"73 OpenSocket", [=, &a] { return a.OpenSocket(0); }, QV_NOTINITIALIZED, kNever, ""},
            {"76 GetObjectUnguaranteedData out", [=, &a] { return a.GetObjectUnguaranteedData(c, nullptr); }, QV_INVALIDPARAMS, 2, s + "GetObjectUnguaranteedData"},
            {"78 GetWorldOffset", [=, &a] { return a.GetWorldOffset(nullptr); }, QV_INVALIDPARAMS, 2, s + "GetWorldOffset"},
            {"80 HashString text", [=, &a] { return a.HashString(nullptr, &u); }, QV_INVALIDPARAMS, 2, s + "HashString"},
            {"80 HashString out", [=, &a] { return a.HashString("x", nullptr); }, QV_INVALIDPARAMS, 2, s + "HashString"},
            {"81 LinkObjRef node", [=, &a] { return a.LinkObjRef(c, nullptr); }, QV_ERROR, kNever, ""},
            {"82 GetSkyTransform", [=, &a] { return a.GetSkyTransform(nullptr); }, QV_INVALIDPARAMS, 2, s + "GetSkyTransform"},
            {"83 GetWorldNameEntry index", [=, &a] { return a.GetWorldNameEntry(0xFFFFFFFFu, 0, &name, &u); }, QV_ERROR, kNever, ""},
            {"83 GetWorldNameEntry out", [=, &a] { return a.GetWorldNameEntry(0, 0, nullptr, &u); }, QV_ERROR, kNever, ""},
            {"84 GetWorldAssetCRC", [=, &a] { return a.GetWorldAssetCRC(nullptr); }, QV_ERROR, kNever, ""},
            {"85 CreateMemOutStream buffer", [=, &a] { return a.CreateMemOutStream(nullptr, 4, 0, &out); }, QV_INVALIDPARAMS, 2, s + "CreateMemOutStream"},
            {"85 CreateMemOutStream out", [=, &a] { return a.CreateMemOutStream(bytes, 4, 0, nullptr); }, QV_INVALIDPARAMS, 2, s + "CreateMemOutStream"},
            {"86 CreateMemInStream data", [=, &a] { return a.CreateMemInStream(nullptr, 4, false, &in); }, QV_INVALIDPARAMS, 2, s + "CreateMemInStream"},
            {"86 CreateMemInStream out", [=, &a] { return a.CreateMemInStream(bytes, 4, false, nullptr); }, QV_INVALIDPARAMS, 2, s + "CreateMemInStream"},
            {"87 CreateChunkOutStream", [=, &a] { return a.CreateChunkOutStream(nullptr, &out); }, QV_INVALIDPARAMS, 2, s + "CreateChunkOutStream"},
            {"88 CreateChunkInStream", [=, &a] { return a.CreateChunkInStream(nullptr, &in); }, QV_INVALIDPARAMS, 2, s + "CreateChunkInStream"},
            {"89 FreeChunkList", [=, &a] { return a.FreeChunkList(nullptr); }, QV_INVALIDPARAMS, 2, s + "FreeChunkList"},
            {"90 CompressChunkList", [=, &a] { return a.CompressChunkList(nullptr, &chunks); }, QV_INVALIDPARAMS, 2, s + "CompressChunkList"},
            {"91 DecompressChunkList", [=, &a] { return a.DecompressChunkList(nullptr, &chunks); }, QV_INVALIDPARAMS, 2, s + "DecompressChunkList"},
            {"92 GetMaxCompressedSize", [=, &a] { return a.GetMaxCompressedSize(16, nullptr); }, QV_ERROR, kNever, ""},
            {"93 CompressBuffer source", [=, &a] { return a.CompressBuffer(nullptr, 4, bytes, 16, &u); }, QV_ERROR, kNever, ""},
            {"93 CompressBuffer capacity 0", [=, &a] { return a.CompressBuffer(bytes, 16, bytes, 0, &u); }, QV_ERROR, kNever, ""},
            {"94 DecompressBuffer garbage", [=, &a] { return a.DecompressBuffer(bytes, 16, text, sizeof(text), &u); }, QV_ERROR, kNever, ""},
            {"95 GetWorldBox", [=, &a] { return a.GetWorldBox(nullptr, &sv); }, QV_INVALIDPARAMS, 2, "IQVPhysics::GetWorldBox"},
            {"96 FindWorldModelObjectIntersections type", [=, &a] { ObjectArray array{items, 4, 0}; return a.FindWorldModelObjectIntersections(c, &sv, &sr, &array); }, QV_ERROR, kNever, ""},
            {"96 FindWorldModelObjectIntersections array", [=, &a] { return a.FindWorldModelObjectIntersections(c, &sv, &sr, nullptr); }, QV_INVALIDPARAMS, 2, s + "FindObjectIntersections"},
            {"97 FindNamedObjects name", [=, &a] { ObjectArray array{items, 4, 0}; return a.FindNamedObjects(nullptr, &array, &u); }, QV_INVALIDPARAMS, 2, s + "FindNamedObjects"},
            {"97 FindNamedObjects total", [=, &a] { ObjectArray array{items, 4, 0}; return a.FindNamedObjects("crate", &array, nullptr); }, QV_INVALIDPARAMS, 2, s + "FindNamedObjects"},
            {"98 SendToObject message", [=, &a] { return a.SendToObject(nullptr, c, c2, 0); }, QV_INVALIDPARAMS, 2, s + "SendToObject"},
            {"99 SendToServer message", [=, &a] { return a.SendToServer(nullptr, c, 0); }, QV_INVALIDPARAMS, 2, s + "SendToServer"},
            {"100 SetObjectSFXMessage message", [=, &a] { return a.SetObjectSFXMessage(c, nullptr); }, QV_INVALIDPARAMS, 2, s + "SetObjectSFXMessage"},
            {"101 GetObjectSFXMessage message", [=, &a] { return a.GetObjectSFXMessage(c, nullptr); }, QV_INVALIDPARAMS, 2, s + "GetObjectSFXMessage"},
            {"102 SendToClient message", [=, &a] { return a.SendToClient(nullptr, nullptr, 1); }, QV_INVALIDPARAMS, 2, s + "SendToClient"},
            {"103 SendSFXMessage message", [=, &a] { return a.SendSFXMessage(nullptr, 1); }, QV_INVALIDPARAMS, 2, s + "SendSFXMessage"},
            {"106 GetClientPing out", [=, &a] { return a.GetClientPing(k, nullptr); }, QV_NOTINITIALIZED, 2, "IQVPhysics::GetPing"},
            {"107 GetClientBandwidth out", [=, &a] { return a.GetClientBandwidth(k, nullptr); }, 0, kNever, ""},
            {"109 GetClientData length", [=, &a] { return a.GetClientData(k, bytes, nullptr); }, 0, kNever, ""},
            {"111 GetClientAddr out", [=, &a] { return a.GetClientAddr(k, nullptr, &u16); }, QV_INVALIDPARAMS, 2, s + "GetClientAddr"},
            {"112 FinishClientConnect connected", [=, &a] { return a.FinishClientConnect(k); }, QV_ERROR, kNever, ""},
            {"115 IsObjectAttachedChild out", [=, &a] { return a.IsObjectAttachedChild(c, nullptr); }, QV_INVALIDPARAMS, 2, s + "IsObjectAttachedChild"},
            {"116 GetObjectName buffer", [=, &a] { return a.GetObjectName(c, nullptr, 8); }, QV_INVALIDPARAMS, 2, s + "GetObjectName"},
            {"116 GetObjectName size 0", [=, &a] { return a.GetObjectName(c, text, 0); }, QV_INVALIDPARAMS, 2, s + "GetObjectName"},
            {"117 GetNetFlags out", [=, &a] { return a.GetNetFlags(c, nullptr); }, QV_INVALIDPARAMS, 2, s + "GetNetFlags"},
            {"120 GetSaveVersion", [=, &a] { return a.GetSaveVersion(nullptr); }, QV_INVALIDPARAMS, 2, s + "GetSaveVersion"},
            {"121 GetServerSocket out", [=, &a] { return a.GetServerSocket(nullptr); }, QV_INVALIDPARAMS, 2, s + "GetServerSocket"},
            {"121 GetServerSocket no internet driver", [=, &a] { return a.GetServerSocket(&socket); }, QV_NOTFOUND, kNever, ""},
            {"122 GetClassDef forged", [=, &a] { return a.GetClassDef(&forgedClass, &u); }, QV_INVALIDPARAMS, 2, s + "GetClassDef"},
            {"122 GetClassDef out", [=, &a] { return a.GetClassDef(cls, nullptr); }, QV_INVALIDPARAMS, 2, s + "GetClassDef"},
            {"123 GetClassName forged", [=, &a] { return a.GetClassName(&forgedClass, text, sizeof(text)); }, QV_INVALIDPARAMS, 2, s + "GetClassName"},
            {"123 GetClassName size 0", [=, &a] { return a.GetClassName(cls, text, 0); }, QV_INVALIDPARAMS, 2, s + "GetClassName"},
            {"124 SetSkyTransform", [=, &a] { return a.SetSkyTransform(nullptr); }, QV_INVALIDPARAMS, 2, s + "SetSkyTransform"},
            {"125 GetNumServerEntries", [=, &a] { return a.GetNumServerEntries(nullptr); }, QV_INVALIDPARAMS, 2, s + "GetNumServerEntries"},
            {"126 GetServerEntry count", [=, &a] { return a.GetServerEntry(0, four, two); }, QV_ERROR, kNever, ""},
            {"126 GetServerEntry far", [=, &a] { return a.GetServerEntry(0xFFFFFFFFu, four, two); }, QV_ERROR, kNever, ""},
            {"m1 GetTcpIpAddress buffer", [=, &a] { return a.GetTcpIpAddress(nullptr, 8, &u16); }, QV_INVALIDPARAMS, 2, "IQVServer::GetTcpIpAddress"},
            {"m1 GetTcpIpAddress size 0", [=, &a] { return a.GetTcpIpAddress(text, 0, &u16); }, QV_INVALIDPARAMS, 2, "IQVServer::GetTcpIpAddress"},
            {"m3 FindObjectsInBox", [=, &a] { return Ptr(a.FindObjectsInBox(nullptr, &sv)); }, 0, kNever, ""},
            {"m4 FindObjectsTouchingSphere centre", [=, &a] { return Ptr(a.FindObjectsTouchingSphere(nullptr, 1)); }, 0, kNever, ""},
            {"m4 FindObjectsTouchingSphere radius", [=, &a] { return Ptr(a.FindObjectsTouchingSphere(&sv, -1)); }, 0, kNever, ""},
            {"m4 FindObjectsTouchingSphere NaN", [=, &a] { return Ptr(a.FindObjectsTouchingSphere(&sv, nan)); }, 0, kNever, ""},
            {"m5 SetObjectRotationQuiet in", [=, &a] { return a.SetObjectRotationQuiet(c, nullptr); }, QV_INVALIDPARAMS, 2, "IQVServer::SetObjectRotationQuiet"},
            {"m6 GetLastCollision", [=, &a] { return a.GetLastCollision(nullptr); }, QV_ERROR, kNever, ""},
            {"m6 GetLastCollision none", [=, &a] { return a.GetLastCollision(&collision); }, QV_ERROR, kNever, ""},
            {"m7 RelinquishList null", [=, &a] { return a.RelinquishList(nullptr); }, QV_ERROR, kNever, ""},
            {"m7 RelinquishList forged", [=, &a] { return a.RelinquishList(&forgedList); }, QV_ERROR, kNever, ""},
            {"m9 AddObjectToList null", [=, &a] { return Ptr(a.AddObjectToList(nullptr, c)); }, 0, kNever, ""},
            {"m9 AddObjectToList forged", [=, &a] { return Ptr(a.AddObjectToList(&forgedList, c)); }, 0, kNever, ""},
            {"m10 RemoveObjectFromList null", [=, &a] { return a.RemoveObjectFromList(nullptr, c); }, QV_ERROR, kNever, ""},
            {"m10 RemoveObjectFromList absent", [=, &a] { return a.RemoveObjectFromList(l, c); }, QV_ERROR, kNever, ""},
            {"m12 GetNextSavedClient forged", [=, &a] { return Ptr(a.GetNextSavedClient(record)); }, 0, kNever, ""},
            {"m12 GetNextSavedClient none", [=, &a] { return Ptr(a.GetNextSavedClient(nullptr)); }, 0, kNever, ""},
            {"m13 IsSavedClientLocal forged", [=, &a] { return a.IsSavedClientLocal(record); }, 0, kNever, ""},
            {"m14 GetSavedClientName forged", [=, &a] { return a.GetSavedClientName(record, text, sizeof(text)); }, 0, kNever, ""},
            {"m15 GetSavedClientObject forged", [=, &a] { return Ptr(a.GetSavedClientObject(record)); }, 0, kNever, ""},
            {"m16 GetClientByID out of range", [=, &a] { return Ptr(a.GetClientByID(0x10000)); }, 0, kNever, ""},
            {"m16 GetClientByID unused", [=, &a] { return Ptr(a.GetClientByID(0xFFFF)); }, 0, kNever, ""},
            {"m18 GetClientName size 0", [=, &a] { return a.GetClientName(k, text, 0); }, QV_INVALIDPARAMS, 2, "IQVServer::GetClientName"},
            {"m19 SetClientName text", [=, &a] { return a.SetClientName(k, nullptr, 5); }, QV_INVALIDPARAMS, 2, "IQVServer::SetClientName"},
            {"m24 KickClient host", [=, &a] { return a.KickClient(h); }, QV_ERROR, 1, "IQVServer::KickClient returned QV_ERROR (Cannot kick host.)"},
            {"m25 SetClientViewPos in", [=, &a] { return a.SetClientViewPos(k, nullptr); }, QV_INVALIDPARAMS, 2, "IQVServer::SetClientViewPos"},
            {"m26 GetNextObjectLink", [=, &a] { return Ptr(a.GetNextObjectLink(nullptr)); }, 0, kNever, ""},
            {"m28 CreateInterObjectLink null", [=, &a] { return a.CreateInterObjectLink(c, nullptr); }, QV_INVALIDPARAMS, 1, "IQVPhysics::CreateInterObjectLink"},
            {"m29 CreateAttachment offset", [=, &a] { return a.CreateAttachment(c, c2, "", nullptr, &sr, &attachment); }, QV_INVALIDPARAMS, 2, "IQVServer::CreateAttachment"},
            {"m29 CreateAttachment out", [=, &a] { return a.CreateAttachment(c, c2, "", &sv, &sr, nullptr); }, QV_INVALIDPARAMS, 2, "IQVServer::CreateAttachment"},
            {"m29 CreateAttachment to itself", [=, &a] { return a.CreateAttachment(c, c, "", &sv, &sr, &attachment); }, QV_ERROR, kNever, ""},
            {"m30 RemoveAttachment null", [=, &a] { return a.RemoveAttachment(nullptr); }, QV_INVALIDPARAMS, 2, "CQVServer::RemoveAttachment"},
            {"m30 RemoveAttachment forged", [=, &a] { return a.RemoveAttachment(reinterpret_cast<CAttachment*>(&forgedRecord)); }, QV_NOTFOUND, kNever, ""},
            {"m31 FindAttachment out", [=, &a] { return a.FindAttachment(c, c2, nullptr); }, QV_INVALIDPARAMS, 2, "IQVServer::FindAttachment"},
            {"m31 FindAttachment none", [=, &a] { return a.FindAttachment(c, c2, &attachment); }, QV_NOTFOUND, kNever, ""},
            {"m34 SetNextUpdate NaN", [=, &a] { return a.SetNextUpdate(c, nan); }, QV_INVALIDPARAMS, 2, "IQVServer::SetNextUpdate"},
            {"m38 GetBlockingPriority out", [=, &a] { return a.GetBlockingPriority(c, nullptr); }, QV_INVALIDPARAMS, 2, "IQVServer::GetBlockingPriority"},
            {"m40 GetSessionName buffer", [=, &a] { return a.GetSessionName(nullptr, 8); }, QV_INVALIDPARAMS, 1, "IQVPhysics::GetSessionName"},
            {"m40 GetSessionName size 0", [=, &a] { return a.GetSessionName(text, 0); }, QV_INVALIDPARAMS, 1, "IQVPhysics::GetSessionName"},
            {"m41 SetModelPlaying type", [=, &a] { return a.SetModelPlaying(c, true); }, QV_INVALIDPARAMS, 2, "IQVServer::SetModelPlaying"},
            {"m42 SaveObjects name", [=, &a] { return a.SaveObjects(nullptr, l, 0, 0); }, QV_ERROR, 2, "IQVPhysics::SaveObjects"},
            {"m42 SaveObjects forged", [=, &a] { return a.SaveObjects("save.sav", &forgedList, 0, 0); }, QV_ERROR, 2, "IQVPhysics::SaveObjects"},
            {"m43 SaveObjectsToStream", [=, &a] { return a.SaveObjectsToStream(nullptr, l, 0, 0); }, QV_ERROR, 2, "IQVPhysics::SaveObjects"},
            {"m44 RestoreObjects", [=, &a] { return a.RestoreObjects(nullptr, 0, 0); }, QV_ERROR, 2, "IQVPhysics::RestoreObjects"},
            {"m45 RestoreObjectsFromStream", [=, &a] { return a.RestoreObjectsFromStream(nullptr, 0, 0); }, QV_ERROR, 2, "IQVPhysics::RestoreObjects"},
            {"m46 LoadWorld", [=, &a] { return a.LoadWorld(nullptr, 0); }, QV_INVALIDPARAMS, 2, "IQVServer::LoadWorld"},
            {"m50 GetGameInfo data", [=, &a] { return a.GetGameInfo(nullptr, &u); }, QV_INVALIDPARAMS, 2, "IQVServer::GetGameInfo"},
            {"m50 GetGameInfo length", [=, &a] { return a.GetGameInfo(&info, nullptr); }, QV_INVALIDPARAMS, 2, "IQVServer::GetGameInfo"},
            {"m51 GetClass null", [=, &a] { return Ptr(a.GetClass(nullptr)); }, 0, kNever, ""},
            {"m51 GetClass unknown", [=, &a] { return Ptr(a.GetClass("NoSuchClass")); }, 0, kNever, ""},
            {"m53 IsKindOf forged", [=, &a] { return a.IsKindOf(&forgedClass, cls); }, 0, kNever, ""},
            {"m53 IsKindOf forged base", [=, &a] { return a.IsKindOf(cls, &forgedClass); }, 0, kNever, ""},
            {"m54 CreateObject forged", [=, &a] { return Ptr(a.CreateObject(&forgedClass, &createInfo)); }, 0, 2, "IQVServer::CreateObject"},
            {"m54 CreateObject info", [=, &a] { return Ptr(a.CreateObject(cls, nullptr)); }, 0, 2, "IQVServer::CreateObject"},
            {"m55 CreateObjectProps forged", [=, &a] { return Ptr(a.CreateObjectProps(&forgedClass, &createInfo, "")); }, 0, 2, "IQVServer::CreateObjectProps"},
            {"m55 CreateObjectProps text", [=, &a] { return Ptr(a.CreateObjectProps(cls, &createInfo, nullptr)); }, 0, 2, "IQVServer::CreateObjectProps"},
            {"m55 CreateObjectProps info", [=, &a] { return Ptr(a.CreateObjectProps(cls, nullptr, "")); }, 0, 2, "IQVServer::CreateObjectProps"},
        };
    }

    // Each row at DebugLevel 0, 1 and 2: its answer every time, its report
    // from its level on, and the objects and clients as they were.
    void Check(const std::vector<Row>& rows, const char* kind) {
        // Hands the table to the shared row checker together with a function that describes the
        // world as numbers. The kind labels the run, which matters because one table is run with
        // several bad handles.
        CheckBoundaryRows(rows, kind, [this] {
            // The snapshot is the live crate's position and the number of objects, four numbers in
            // all. The crate is the good object in most rows, so a setter that acted before
            // refusing, or a CreateObject that left something behind, would change it. A count
            // converts to double exactly up to 2 to the power 53.
            const QVVector at = crate->pos;
            return std::vector<double>{at.x, at.y, at.z, static_cast<double>(server->GetObjectList().count)};
        });
    }

    // Declared first and so destroyed last. The message references below it are let go while the
    // harness still exists.
    ServerHarness harness;
    // Built before SetUp starts the server and given no callbacks here.
    ScriptedServer script;
    // Borrowed from the harness, which owns the server; the fixture must not delete it.
    CServerMgr* server = nullptr;
    CQVObject* crate = nullptr;
    CQVObject* other = nullptr;
    // Stale once SetUp is done. Use it only as an argument to the interface.
    CQVObject* gone = nullptr;
    CServerClient* host = nullptr;
    CServerClient* client = nullptr;
    // Stale in the same way after the kick.
    CServerClient* goneClient = nullptr;
    // This reference and the next keep the message alive; the raw pointers after them own nothing.
    QVRef<IQVMessageWriter> writer;
    QVRef<IQVMessageReader> held;
    IQVMessageWriter* message = nullptr;
    IQVMessageReader* reader = nullptr;
    // Owned by the fixture and given back in TearDown. It stays null when SetUp stops before
    // creating it.
    ObjectList* list = nullptr;
    ClassData* crateClass = nullptr;
    // Bound while the fixture is being constructed, before SetUp has started a server, so the
    // reference must stay valid across that start. Calls through it begin only in SetUp, once the
    // world is running.
    IQVServer& api = sm_GetServerInterface();
};

// The same table runs twice. The null pass can be answered by a plain pointer check, but the stale
// pass needs the engine to know which objects are live. One expectation differs between them:
// breaking links with a null other party succeeds, and with a stale one it is refused.
TEST_F(ServerInterfaceBoundaryTest, NullAndStaleObjects) {
    Check(ObjectRows(nullptr), "null");
    Check(ObjectRows(gone), "stale");
}

TEST_F(ServerInterfaceBoundaryTest, LightSlotsRefuseAllButLiveLights) {
    Check(LightRows(nullptr), "null");
    Check(LightRows(gone), "stale");
    // The crate is alive, so a liveness check lets it through and only a check of the object's
    // type can produce the refusal.
    Check(LightRows(crate), "not a light");
}

// The null pass includes one call that succeeds, a send to all clients. The gone pass uses the
// client kicked in SetUp, and each slot must notice that it has left.
TEST_F(ServerInterfaceBoundaryTest, NullAndGoneClients) {
    Check(ClientRows(nullptr), "null");
    Check(ClientRows(goneClient), "gone");
}

// A single pass is enough, as these rows carry their own bad arguments and take no handle from
// outside.
TEST_F(ServerInterfaceBoundaryTest, OtherArguments) { Check(OtherRows(), "argument"); }

// One level-0 site (printed from DebugLevel 1) and one level-1 site
// (printed from 2): the error hook runs at every level, the line only from
// the site's level.
TEST_F(ServerInterfaceBoundaryTest, ReportsAreGatedByTheSitesLevel) {
    // One line of the truth table: the level set, and whether the level-0 site and the level-1
    // site should print at it.
    struct Case {
        std::int32_t debugLevel;
        bool failurePrints;
        bool argumentPrints;
    };
    // A site prints once DebugLevel is above its own level. At 0 neither line appears, at 1 only
    // the KickClient line does, and at 2 both do.
    for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{2, true, true}}) {
        SCOPED_TRACE(c.debugLevel);
        {
            // Each watch lives in its own block, so it counts the breaks of one call and is gone
            // before the next watch is made. A shared one would reach 2 on the second call.
            ReportWatch watch(c.debugLevel);
            // A refused kick leaves the host connected, so the same call can be repeated at each
            // level with the same result.
            EXPECT_EQ(api.KickClient(host), QV_ERROR);
            // The hook must have run once even at level 0, where nothing is printed.
            EXPECT_EQ(watch.Breaks(), 1);
            // Checks the whole line: prefix, slot name, result code and, in the parentheses, the
            // reason given for the refusal.
            EXPECT_EQ(watch.Prints().Contains("QV ERROR: IQVServer::KickClient returned QV_ERROR (Cannot kick host.)"),
                      c.failurePrints);
        }
        {
            ReportWatch watch(c.debugLevel);
            // A good output target, so that the null object is the only fault in the call.
            QVVector pos;
            EXPECT_EQ(api.GetObjectPos(nullptr, &pos), QV_INVALIDPARAMS);
            EXPECT_EQ(watch.Breaks(), 1);
            // This site gives no reason, which leaves a single space between the parentheses.
            EXPECT_EQ(watch.Prints().Contains("QV ERROR: CQVServer::GetObjectPos returned QV_INVALIDPARAMS ( )"),
                      c.argumentPrints);
        }
    }
}

}  // namespace
