// The client interface's shared object and light slots called with the
// handles a careless or hostile game passes: null, an object removed and
// settled, and for the light slots a live object that is no light. Each row
// gives its answer and the lowest "DebugLevel" that prints its report, and
// changes nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "client/interface/client_interface.h"
#include "client/manager/client_mgr.h"
#include "core/memory/owned.h"
#include "net/manager/net_mgr.h"
#include "net/messages/message_factory.h"
#include "objects/base/object_ref.h"
#include "objects/base/qv_object.h"
#include "qv_object_create_info.h"
#include "tests/client/support/client_fixture.h"
#include "tests/support/boundary_rows.h"

namespace {

// Stands in the level column of a row whose call answers without printing. Such a row still checks
// the answer, and it fails the slot if a report appears where silence is expected. A numbered
// level works as a threshold instead: 2 means quiet at "DebugLevel" 0 and 1 and printed from 2
// upward.
constexpr int kNever = kNeverReported;
using Row = BoundaryRow;

// Lets slots that return a pointer share the numeric answer column. A row can't name the address
// it expects, only whether there is one: GetTextureMgr expects 1, while
// GetConsoleVariable(nullptr) expects 0.
long long Ptr(const void* pointer) { return PresentOrNot(pointer); }

// Each test gets a fresh instance. SetUp makes the handles, a row builder turns them into a table
// of deferred calls, and Check runs the table. The builders call nothing themselves, so a row sees
// the state at the time Check runs it, not at the time it was built.
class ClientInterfaceBoundary : public ClientFixture {
protected:
    // The order matters: the client must be initialised before objects are added, and the removal
    // must be settled before a test uses the removed handle. The checks here are ASSERTs because a
    // fatal failure in SetUp makes the test framework skip the test body, so no table runs on
    // half-made handles.
    void SetUp() override {
        SetUpClient("TestClient.dll");
        ASSERT_EQ(Init(), QV_OK);
        object = Add(OBJTYPE_OBJECT);
        light = Add(OBJTYPE_LIGHT);
        gone = Add(OBJTYPE_OBJECT);
        // The explicit id 60 sets this object apart from the other three, which take kNoObjectId.
        // RemoveObject is expected to refuse it with QV_CANTREMOVESERVEROBJECT, while a plain bad
        // handle gets QV_INVALIDPARAMS.
        fromServer = Add(OBJTYPE_OBJECT, 60);
        // Add reports a failure but carries on, so this is what stops the test. Without it a null
        // in gone would quietly turn the removed-object pass into a second null pass.
        ASSERT_TRUE(object && light && gone && fromServer);
        ASSERT_EQ(manager_->RemoveObject(gone), QV_OK);
        // RemoveObject alone is not taken as the end of the object: an Update runs after it to
        // settle the removal, and the next line confirms that the manager no longer counts the
        // handle as live. Both steps must come before the rows, or the "removed" pass would test
        // an object still on its way out.
        ASSERT_EQ(manager_->Update(), QV_OK);
        ASSERT_FALSE(manager_->GetObjectMgr().IsLive(gone));
        writer = QVRef<IQVMessageWriter>::Share(CreateMessageWriter());
        ASSERT_TRUE(writer);
        // Something is written before Read so that the reader carries content. The SendTo rows
        // that pass this reader then fail because of their address or port, not because the
        // message is empty.
        writer->WriteBits(5, 3);
        held = QVRef<IQVMessageReader>::Share(writer->Read());
        ASSERT_TRUE(held);
        reader = held.Get();
        // Takes the name in advance so that the "68 RegisterConsoleProgram taken" row meets an
        // existing entry and gets QV_ALREADYEXISTS. Without this line the row would be a first
        // registration.
        ASSERT_EQ(api.RegisterConsoleProgram("taken", [](int, char**) {}), QV_OK);
    }
    // Adds one object through the manager and hands back its pointer, or null if the manager
    // filled none in. It uses EXPECT because ASSERT can't be used in a function that returns a
    // value, so the caller has to test the result. Leaving out the id passes kNoObjectId.
    CQVObject* Add(std::uint16_t type, std::uint16_t id = kNoObjectId) {
        ObjectCreateInfo info;
        info.objectType = type;
        CQVObject* made = nullptr;
        EXPECT_EQ(manager_->AddObject(id, info, &made, false, false), QV_OK);
        return made;
    }

    // Counts the objects by walking the manager's per-type lists, so an object added or dropped
    // under any type shows up in the total. Check records this number as part of the state that
    // the rows must leave alone.
    std::uint32_t LiveObjects() const {
        std::uint32_t count = 0;
        // The head must be taken by reference. The walk below ends when a link's address equals
        // the head's own address, and a copied head would have a different address, so the loop
        // would never stop.
        for (const ObjectListLink& head : manager_->GetObjectMgr().typeLists) {
            // Each list is a ring whose head is a marker and not an object. An empty list has
            // head.next pointing back at the head and adds 0; a list of two objects visits both
            // links, reaches the head again and adds 2.
            for (const ObjectListLink* link = head.next; link != &head; link = link->next) ++count;
        }
        return count;
    }

    // The slots that take one object, each given the bad one.
    std::vector<Row> ObjectRows(CQVObject* o) {
        // Reports are expected under the class name followed by the slot name. Rows 21 and 23 are
        // the exceptions to watch: the rigid transform slots are expected to report as
        // GetObjectTransform and SetObjectTransform, so a report under their own names would fail
        // the row.
        const std::string s = "CQVClient::";
        // A local reference lets the lambdas capture the interface itself without going through
        // this. Capturing it by reference binds to the interface object and not to the local name,
        // so the calls stay valid after this function has returned. The handle o is captured by
        // value for the same reason.
        IQVClient& a = api;
        // The buffers are static because the rows run later, inside Check, when ordinary locals of
        // this function would be gone. Statics are also not captured by [=], so the lambdas get
        // writable addresses and not const copies. The null and removed passes share the same
        // storage.
        static QVVector sv;
        static QVRotation sr;
        static QVTransform st;
        static QVRigidTransform srt;
        static float f;
        static std::uint32_t u;
        static std::uint16_t u16;
        // The length matches the capacity of 4 that the container rows pass. Change the two
        // together, or a slot that did fill the array could write past its end.
        static CQVObject* items[4];
        static CObjectRef node;
        static SegmentQuery query;
        static SegmentQueryResult hit;
        // In each row only the object is bad and the other arguments are usable, so a refusal can
        // be put down to the handle. Most setters and getters expect QV_INVALIDPARAMS with a
        // report at level 2. The container queries, the segment test and the model state reads
        // answer 0 in silence, the animation lookups answer -1, and LinkObjRef answers QV_ERROR
        // without a report.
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
            {"79 RemoveObject", [=, &a] { return a.RemoveObject(o); }, QV_INVALIDPARAMS, 2, s + "RemoveObject"},
            {"81 LinkObjRef", [=, &a] { return a.LinkObjRef(o, &node); }, QV_ERROR, kNever, ""},
        };
    }

    // The light slots, each given an object that is not a live light.
    std::vector<Row> LightRows(CQVObject* o) {
        const std::string s = "CQVClient::";
        IQVClient& a = api;
        static QVVector sv;
        static float f;
        static std::uint32_t u;
        // Only the two texture name getters use this, and they pass sizeof(text), which is 8. The
        // name is still the array inside the lambdas, so the size follows if the array is resized.
        static char text[8];
        // Every row expects the same outcome, QV_INVALIDPARAMS with a level 2 report under the
        // slot's own name. The other arguments are ordinary values, such as a radius of 5 or a
        // fade from 1 to 2, so that the object is the only reason to refuse. A new light slot
        // belongs here with the same three expectations.
        return {
            {"38 SetLightType", [=, &a] { return a.SetLightType(o, 1); }, QV_INVALIDPARAMS, 2, s + "SetLightType"},
            {"39 GetLightType", [=, &a] { return a.GetLightType(o, &u); }, QV_INVALIDPARAMS, 2, s + "GetLightType"},
            {"40 SetLightRadius", [=, &a] { return a.SetLightRadius(o, 5.0f); }, QV_INVALIDPARAMS, 2, s + "SetLightRadius"},
            {"41 GetLightRadius", [=, &a] { return a.GetLightRadius(o, &f); }, QV_INVALIDPARAMS, 2, s + "GetLightRadius"},
            {"42 SetLightIntensityScale", [=, &a] { return a.SetLightIntensityScale(o, 1.0f); }, QV_INVALIDPARAMS, 2, s + "SetLightIntensityScale"},
            {"43 GetLightIntensityScale", [=, &a] { return a.GetLightIntensityScale(o, &f); }, QV_INVALIDPARAMS, 2, s + "GetLightIntensityScale"},
            {"44 SetLightFadeDistance", [=, &a] { return a.SetLightFadeDistance(o, 1.0f, 2.0f); }, QV_INVALIDPARAMS, 2, s + "SetLightFadeDistance"},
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

    // Everything else on a live object or none: null outputs and inputs,
    // sizes and capacities of 0, NaN, names nobody registered.
    std::vector<Row> OtherRows() {
        const std::string s = "CQVClient::";
        IQVClient& a = api;
        static QVVector sv;
        static std::uint32_t u;
        static std::uint16_t u16;
        static char text[8];
        static CQVObject* items[4];
        static SegmentQueryResult hit;
        // These outputs are real addresses handed to the stream and chunk slots, so that in the
        // rows with a null input the input is the only thing wrong. The rows that test the output
        // pass nullptr in its place. Being static, the pointers start as null.
        static IOutStream* out;
        static IInStream* in;
        static ChunkHeader* chunks;
        // Sixteen bytes that no compressor produced, used as a valid buffer in most rows and as
        // the garbage input for DecompressBuffer. The capacity 0 row passes the same array as
        // source and destination with a destination size of 0, so a correct refusal writes nothing
        // into it.
        static std::uint8_t bytes[16];
        // The members are copied into locals so that [=] stores the pointers themselves in each
        // lambda. Naming the members inside the lambdas would capture this instead and read the
        // fields when the row runs.
        CQVObject* const c = object;
        CQVObject* const server = fromServer;
        IQVMessageReader* const m = reader;
        // NaN makes every ordered comparison false, so a check such as "scale < 0" would let it
        // through. The "25 SetObjectScale NaN" row holds the slot to refusing it explicitly.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // A slot with several arguments gets one row per bad argument, the rest being valid, so
        // each check is exercised alone: GetPointContainers is tried with no point, no array and a
        // maximum of 0. The silence differs between neighbours and must be kept as listed.
        // ConsolePrint and RunConsoleCommand report null at level 2, while the console variable
        // setters refuse it with the same code and print nothing. A taken or unknown program name
        // reports at level 1.
        return {
            {"10 SendTo message", [=, &a] { return a.SendTo(nullptr, "127.0.0.1", 27888); }, QV_INVALIDPARAMS, 2, s + "SendTo"},
            {"10 SendTo address", [=, &a] { return a.SendTo(m, nullptr, 27888); }, QV_INVALIDPARAMS, 2, s + "SendTo"},
            {"15 GetObjectRotation out", [=, &a] { return a.GetObjectRotation(c, nullptr); }, QV_INVALIDPARAMS, 2, s + "GetObjectRotation"},
            {"16 SetObjectRotation in", [=, &a] { return a.SetObjectRotation(c, nullptr); }, QV_INVALIDPARAMS, 2, s + "SetObjectRotation"},
            {"17 GetObjectPos out", [=, &a] { return a.GetObjectPos(c, nullptr); }, QV_INVALIDPARAMS, 2, s + "GetObjectPos"},
            {"18 SetObjectPos in", [=, &a] { return a.SetObjectPos(c, nullptr); }, QV_INVALIDPARAMS, 2, s + "SetObjectPos"},
            {"20 GetObjectTransform out", [=, &a] { return a.GetObjectTransform(c, nullptr); }, QV_INVALIDPARAMS, 2, s + "GetObjectTransform"},
            {"22 SetObjectTransform in", [=, &a] { return a.SetObjectTransform(c, nullptr); }, QV_INVALIDPARAMS, 2, s + "SetObjectTransform"},
            {"25 SetObjectScale NaN", [=, &a] { return a.SetObjectScale(c, nan); }, QV_INVALIDPARAMS, 2, s + "SetObjectScale"},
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
            {"76 GetObjectUnguaranteedData out", [=, &a] { return a.GetObjectUnguaranteedData(c, nullptr); }, QV_INVALIDPARAMS, 2, s + "GetObjectUnguaranteedData"},
            // The one site that prints at every level.
            {"79 RemoveObject of the server's", [=, &a] { return a.RemoveObject(server); }, QV_CANTREMOVESERVEROBJECT, 0, s + "RemoveObject"},
            {"78 GetWorldOffset", [=, &a] { return a.GetWorldOffset(nullptr); }, QV_INVALIDPARAMS, 2, s + "GetWorldOffset"},
            {"80 HashString text", [=, &a] { return a.HashString(nullptr, &u); }, QV_INVALIDPARAMS, 2, s + "HashString"},
            {"80 HashString out", [=, &a] { return a.HashString("x", nullptr); }, QV_INVALIDPARAMS, 2, s + "HashString"},
            {"81 LinkObjRef node", [=, &a] { return a.LinkObjRef(c, nullptr); }, QV_ERROR, kNever, ""},
            {"82 GetSkyTransform", [=, &a] { return a.GetSkyTransform(nullptr); }, QV_INVALIDPARAMS, 2, s + "GetSkyTransform"},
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
        };
    }

    // The client's own slots on a bad handle or argument, with no session,
    // world or selected driver.
    std::vector<Row> ClientOnlyRows(CQVObject* o) {
        const std::string s = "CQVClient::";
        IQVClient& a = api;
        static QVVector sv;
        static float f;
        static std::uint32_t u;
        static std::uint16_t u16;
        static std::uint8_t u8;
        static std::uint8_t address[4];
        static bool yes;
        static char text[8];
        static void* hook;
        CQVObject* const c = object;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // One NaN component is enough to spoil the point, the other two being 0. Unlike the static
        // buffers this is a local, which works because [=] copies it into the lambda: &nanPoint in
        // the row is the address of that copy, which lives as long as the row does.
        const QVVector nanPoint(nan, 0, 0);
        // Callbacks that do no work, so that rows testing another argument can supply a usable
        // function. With nullptr there, a refusal could come from the callback instead of from the
        // argument under test.
        const auto found = [](CQVObject*, void*) {};
        const auto polygon = [](std::uint32_t, const QVVector*, const QVVector*, PolyHandle, void*) { return true; };
        // The rows also fix the order of the checks. With no world, FindObjectsInBox with a null
        // centre still answers QV_INVALIDPARAMS, and only with good arguments does it reach
        // QV_NOTFOUND; GetServerIPAddress behaves alike with QV_NOTCONNECTED. SendToServer,
        // StartQuery and GetQueryResults go the other way: they are given null and answer
        // QV_NOTINITIALIZED, so the missing session or driver is noticed first. ProcessAttachments
        // is the odd one, answering QV_OK for a null or removed object.
        return {
            {"96 GetCustomRender", [=, &a] { return Ptr(a.GetCustomRender()); }, 1, kNever, ""},
            {"97 GetVideoTextureMgr", [=, &a] { return Ptr(a.GetVideoTextureMgr()); }, 1, kNever, ""},
            {"98 GetTextureMgr", [=, &a] { return Ptr(a.GetTextureMgr()); }, 1, kNever, ""},
            {"101 GetSoundPosition", [=, &a] { return a.GetSoundPosition(nullptr, &u, &u); }, QV_ERROR, kNever, ""},
            {"102 FindObjectsInBox centre", [=, &a] { return a.FindObjectsInBox(nullptr, &sv, found, nullptr); }, QV_INVALIDPARAMS, 2, s + "FindObjectsInBox"},
            {"102 FindObjectsInBox size", [=, &a] { return a.FindObjectsInBox(&sv, nullptr, found, nullptr); }, QV_INVALIDPARAMS, 2, s + "FindObjectsInBox"},
            {"102 FindObjectsInBox callback", [=, &a] { return a.FindObjectsInBox(&sv, &sv, nullptr, nullptr); }, QV_INVALIDPARAMS, 2, s + "FindObjectsInBox"},
            {"102 FindObjectsInBox NaN", [=, &a] { return a.FindObjectsInBox(&nanPoint, &sv, found, nullptr); }, QV_INVALIDPARAMS, 2, s + "FindObjectsInBox"},
            {"102 FindObjectsInBox no world", [=, &a] { return a.FindObjectsInBox(&sv, &sv, found, nullptr); }, QV_NOTFOUND, kNever, ""},
            {"103 FindWorldModelPolygons object", [=, &a] { return a.FindWorldModelPolygons(o, &sv, 1, 0, nullptr, polygon, nullptr); }, QV_INVALIDPARAMS, kNever, ""},
            {"103 FindWorldModelPolygons not a world model", [=, &a] { return a.FindWorldModelPolygons(c, &sv, 1, 0, nullptr, polygon, nullptr); }, QV_INVALIDPARAMS, kNever, ""},
            {"103 FindWorldModelPolygons callback", [=, &a] { return a.FindWorldModelPolygons(c, &sv, 1, 0, nullptr, nullptr, nullptr); }, QV_INVALIDPARAMS, kNever, ""},
            {"104 IsKeyDown", [=, &a] { return a.IsKeyDown(65, nullptr); }, QV_INVALIDPARAMS, 2, s + "IsKeyDown"},
            {"105 TranslateKey", [=, &a] { return a.TranslateKey(65, nullptr); }, QV_INVALIDPARAMS, 2, s + "TranslateKey"},
            {"106 GetDrawPrim", [=, &a] { return Ptr(a.GetDrawPrim()); }, 1, kNever, ""},
            {"109 GetSConValueFloat name", [=, &a] { return a.GetSConValueFloat(nullptr, &f); }, QV_INVALIDPARAMS, 2, s + "GetSConValueFloat"},
            {"109 GetSConValueFloat out", [=, &a] { return a.GetSConValueFloat("x", nullptr); }, QV_INVALIDPARAMS, 2, s + "GetSConValueFloat"},
            {"109 GetSConValueFloat unknown", [=, &a] { return a.GetSConValueFloat("NoSuchValue", &f); }, QV_NOTFOUND, 1, s + "GetSConValueFloat"},
            {"110 GetSConValueString name", [=, &a] { return a.GetSConValueString(nullptr, text, sizeof(text)); }, QV_INVALIDPARAMS, 2, s + "GetSConValueString"},
            {"110 GetSConValueString size 0", [=, &a] { return a.GetSConValueString("x", text, 0); }, QV_INVALIDPARAMS, 2, s + "GetSConValueString"},
            {"110 GetSConValueString unknown", [=, &a] { return a.GetSConValueString("NoSuchValue", text, sizeof(text)); }, QV_NOTFOUND, 1, s + "GetSConValueString"},
            {"111 SendToServer no session", [=, &a] { return a.SendToServer(nullptr, 0); }, QV_NOTINITIALIZED, 1, s + "SendToServer"},
            {"112 GetServerIPAddress out", [=, &a] { return a.GetServerIPAddress(nullptr, &u16); }, QV_INVALIDPARAMS, 2, s + "GetServerIPAddress"},
            {"112 GetServerIPAddress no session", [=, &a] { return a.GetServerIPAddress(address, &u16); }, QV_NOTCONNECTED, kNever, ""},
            {"113 ProcessAttachments", [=, &a] { return a.ProcessAttachments(o); }, QV_OK, kNever, ""},
            {"114 GetSectorState no world", [=, &a] { return a.GetSectorState(1, &u8, &u8); }, QV_NOTFOUND, kNever, ""},
            {"115 SetSectorOpen no world", [=, &a] { return a.SetSectorOpen(1, true); }, QV_NOTFOUND, kNever, ""},
            {"116 SetSectorsEnabled list", [=, &a] { return a.SetSectorsEnabled(nullptr, true); }, QV_INVALIDPARAMS, 2, "SetSectorsEnabled"},
            {"117 GetUDPSocket", [=, &a] { return a.GetUDPSocket(nullptr); }, QV_INVALIDPARAMS, 2, s + "GetUDPSocket"},
            {"118 StartQuery no driver", [=, &a] { return a.StartQuery(nullptr); }, QV_NOTINITIALIZED, 0, "StartQuery"},
            {"119 UpdateQuery no driver", [=, &a] { return a.UpdateQuery(); }, QV_NOTINITIALIZED, 0, "UpdateQuery"},
            {"120 GetQueryResults no driver", [=, &a] { return a.GetQueryResults(nullptr); }, QV_NOTINITIALIZED, 0, "GetQueryResults"},
            {"121 EndQuery no driver", [=, &a] { return a.EndQuery(); }, QV_NOTINITIALIZED, 0, "EndQuery"},
            {"122 GetClientShellFlag", [=, &a] { return a.GetClientShellFlag(nullptr); }, QV_ERROR, kNever, ""},
            {"123 GetEngineHook name", [=, &a] { return a.GetEngineHook(nullptr, &hook); }, QV_ERROR, kNever, ""},
            {"123 GetEngineHook out", [=, &a] { return a.GetEngineHook("hwnd", nullptr); }, QV_ERROR, kNever, ""},
            {"123 GetEngineHook unknown", [=, &a] { return a.GetEngineHook("NoSuchHook", &hook); }, QV_ERROR, kNever, ""},
            {"124 QueryPerformanceStats", [=, &a] { return a.QueryPerformanceStats(nullptr, true); }, QV_ERROR, kNever, ""},
            {"125 GetObjectGameData object", [=, &a] { return a.GetObjectGameData(o, &u); }, QV_INVALIDPARAMS, 2, s + "GetObjectGameData"},
            {"125 GetObjectGameData out", [=, &a] { return a.GetObjectGameData(c, nullptr); }, QV_INVALIDPARAMS, 2, s + "GetObjectGameData"},
            {"126 SetObjectGameData", [=, &a] { return a.SetObjectGameData(o, 7); }, QV_INVALIDPARAMS, 2, s + "SetObjectGameData"},
            {"127 IsServerObject object", [=, &a] { return a.IsServerObject(o, &yes); }, QV_INVALIDPARAMS, 2, s + "IsServerObject"},
            {"127 IsServerObject out", [=, &a] { return a.IsServerObject(c, nullptr); }, QV_INVALIDPARAMS, 2, s + "IsServerObject"},
            {"128 GetVarFloat", [=, &a] { return static_cast<long long>(a.GetVarFloat(nullptr)); }, 0, kNever, ""},
            {"129 GetVarString", [=, &a] { return Ptr(a.GetVarString(nullptr)); }, 0, kNever, ""},
            {"28 GetObjectShadowLOD not a model", [=, &a] { return a.GetObjectShadowLOD(c, &u); }, QV_INVALIDPARAMS, kNever, ""},
            {"29 SetObjectShadowLOD not a model", [=, &a] { return a.SetObjectShadowLOD(c, 1); }, QV_INVALIDPARAMS, kNever, ""},
            {"83 GetWorldNameEntry no world", [=, &a] { return a.GetWorldNameEntry(0, 0, nullptr, &u); }, QV_ERROR, kNever, ""},
            {"84 GetWorldAssetCRC out", [=, &a] { return a.GetWorldAssetCRC(nullptr); }, QV_INVALIDPARAMS, 2, s + "GetWorldAssetCRC"},
            {"84 GetWorldAssetCRC no session", [=, &a] { return a.GetWorldAssetCRC(&u); }, QV_ERROR, kNever, ""},
        };
    }

    // The 40 members on bad arguments; those that end the game, the session
    // or the renderer are left out, having nothing to refuse.
    std::vector<Row> MemberRows(CQVObject* o) {
        IQVClient& a = api;
        static float f;
        static float rect[4];
        static std::uint32_t u;
        static char text[8];
        static void* data;
        static NetSession* sessions;
        // The size row writes 4 into this record's size field just before the call, inside the
        // same lambda, so the wrong size is in place each time the row runs, whatever an earlier
        // run left there.
        static QVVersionInfo version;
        CQVObject* const c = object;
        // The camera rows use a comma expression that drops the call and answers 0, so what they
        // really test is the report: a null or removed object reports at level 2, while a live
        // object that is no camera stays silent. Some nulls are accepted here and must stay so:
        // IsDone(nullptr) answers 1, and GetSoundTimer and FreeSessionList answer QV_OK, although
        // FreeServiceList refuses null. Numbers repeat between tables, as with 10 SendTo and 10
        // GetLocalClientID, so identify a row by number and name together.
        return {
            {"0 GetTcpIpAddress buffer", [=, &a] { return a.GetTcpIpAddress(nullptr, 8, &u); }, QV_INVALIDPARAMS, 0, "GetTcpIpAddress"},
            {"0 GetTcpIpAddress size 0", [=, &a] { return a.GetTcpIpAddress(text, 0, &u); }, QV_INVALIDPARAMS, 0, "GetTcpIpAddress"},
            {"1 SaveConsoleVars file", [=, &a] { return a.SaveConsoleVars(nullptr, 0, nullptr); }, QV_ERROR, kNever, ""},
            {"1 SaveConsoleVars names", [=, &a] { return a.SaveConsoleVars("vars.cfg", 2, nullptr); }, QV_ERROR, kNever, ""},
            {"2 SaveAllConsoleVars", [=, &a] { return a.SaveAllConsoleVars(nullptr); }, QV_ERROR, kNever, ""},
            {"3 ExecuteConsoleFile", [=, &a] { return a.ExecuteConsoleFile(nullptr); }, QV_ERROR, kNever, ""},
            {"3 ExecuteConsoleFile missing", [=, &a] { return a.ExecuteConsoleFile("NoSuchFile.cfg"); }, QV_ERROR, kNever, ""},
            {"4 GetSoundTimer", [=, &a] { return a.GetSoundTimer(nullptr, &f); }, QV_OK, kNever, ""},
            {"5 GetSoundData", [=, &a] { return a.GetSoundData(nullptr, nullptr, nullptr, nullptr, nullptr); }, QV_ERROR, kNever, ""},
            {"6 IsDone", [=, &a] { return a.IsDone(nullptr); }, 1, kNever, ""},
            {"8 GetGameMode", [=, &a] { return a.GetGameMode(nullptr); }, QV_INVALIDPARAMS, kNever, ""},
            {"9 StartGame", [=, &a] { return a.StartGame(nullptr); }, QV_INVALIDPARAMS, 2, "StartGame"},
            {"10 GetLocalClientID out", [=, &a] { return a.GetLocalClientID(nullptr); }, QV_INVALIDPARAMS, kNever, ""},
            {"10 GetLocalClientID no session", [=, &a] { return a.GetLocalClientID(&u); }, QV_NOTCONNECTED, kNever, ""},
            {"12 IsConnected no session", [=, &a] { return a.IsConnected(); }, 0, kNever, ""},
            {"15 GetRenderMode", [=, &a] { return a.GetRenderMode(nullptr); }, QV_INVALIDPARAMS, 2, "GetRenderMode"},
            {"16 SetRenderMode", [=, &a] { return a.SetRenderMode(nullptr); }, QV_INVALIDPARAMS, 2, "SetRenderMode"},
            {"18 GetGameTime no session", [=, &a] { return static_cast<long long>(a.GetGameTime()); }, 0, kNever, ""},
            {"20 GetClientObject no session", [=, &a] { return Ptr(a.GetClientObject()); }, 0, kNever, ""},
            {"21 CreateObject", [=, &a] { return Ptr(a.CreateObject(nullptr)); }, 0, kNever, ""},
            {"22 GetCameraFOV object", [=, &a] { return (a.GetCameraFOV(o, &f, &f), 0); }, 0, 2, "CQVClient::GetCameraFOV"},
            {"22 GetCameraFOV not a camera", [=, &a] { return (a.GetCameraFOV(c, &f, &f), 0); }, 0, kNever, ""},
            {"23 SetCameraFOV object", [=, &a] { return (a.SetCameraFOV(o, 1, 1), 0); }, 0, 2, "CQVClient::SetCameraFOV"},
            {"24 GetCameraRect object", [=, &a] { return (a.GetCameraRect(o, rect), 0); }, 0, 2, "CQVClient::GetCameraRect"},
            {"25 SetCameraRect object", [=, &a] { return (a.SetCameraRect(o, rect), 0); }, 0, 2, "CQVClient::SetCameraRect"},
            {"26 FindParticleBlockers count", [=, &a] { return a.FindParticleBlockers(nullptr, nullptr, nullptr, nullptr); }, 1, kNever, ""},
            {"27 GetParticleBlocker", [=, &a] { return a.GetParticleBlocker(0, nullptr, nullptr, nullptr); }, 0, kNever, ""},
            {"29 GetServiceList", [=, &a] { return a.GetServiceList(nullptr); }, QV_INVALIDPARAMS, kNever, ""},
            {"32 GetSessionList no driver", [=, &a] { return a.GetSessionList(&sessions, nullptr); }, QV_NOTINITIALIZED, kNever, ""},
            {"33 FreeSessionList", [=, &a] { return a.FreeSessionList(nullptr); }, QV_OK, kNever, ""},
            {"30 FreeServiceList", [=, &a] { return a.FreeServiceList(nullptr); }, QV_INVALIDPARAMS, 2, "FreeServiceList"},
            {"31 SelectService", [=, &a] { return a.SelectService(nullptr); }, QV_INVALIDPARAMS, 2, "SelectService"},
            {"36 IsLobbyLaunched unknown driver", [=, &a] { return a.IsLobbyLaunched("NoSuchDriver"); }, QV_ERROR, 0, "IsLobbyLaunched"},
            {"37 GetLobbyLaunchInfo out", [=, &a] { return a.GetLobbyLaunchInfo(nullptr, nullptr); }, QV_INVALIDPARAMS, 0, "GetLobbyLaunchInfo"},
            {"37 GetLobbyLaunchInfo unknown driver", [=, &a] { return a.GetLobbyLaunchInfo("NoSuchDriver", &data); }, QV_ERROR, 0, "GetLobbyLaunchInfo"},
            {"GetVersionInfo record", [=, &a] { return a.GetVersionInfo(nullptr); }, QV_INVALIDPARAMS, kNever, ""},
            {"GetVersionInfo size", [=, &a] { return (version.size = 4, a.GetVersionInfo(&version)); }, QV_INVALIDPARAMS, kNever, ""},
        };
    }

    // With the "internet" driver started, as the pings and sockets start it
    // on demand: the datagram, ping and socket rows.
    std::vector<Row> NetworkingRows() {
        const std::string s = "CQVClient::";
        IQVClient& a = api;
        static std::uint32_t u;
        IQVMessageReader* const m = reader;
        // The StartPing rows are all refused, so no ping is ever begun by this table and the id
        // 12345 stays unknown to GetPingStatus and RemovePing. The last two rows repeat a start
        // that has already happened: AddInternetDriver objects with QV_ALREADYEXISTS, while
        // InitNetworking accepts it with QV_OK.
        return {
            {"10 SendTo port 0", [=, &a] { return a.SendTo(m, "127.0.0.1", 0); }, QV_ERROR, kNever, ""},
            {"10 SendTo not an address", [=, &a] { return a.SendTo(m, "1.2.3.999", 27888); }, QV_ERROR, kNever, ""},
            {"11 StartPing address", [=, &a] { return a.StartPing(nullptr, 27888, &u); }, QV_INVALIDPARAMS, 2, s + "StartPing"},
            {"11 StartPing out", [=, &a] { return a.StartPing("127.0.0.1", 27888, nullptr); }, QV_INVALIDPARAMS, 2, s + "StartPing"},
            {"11 StartPing port 0", [=, &a] { return a.StartPing("127.0.0.1", 0, &u); }, QV_ERROR, kNever, ""},
            {"12 GetPingStatus out", [=, &a] { return a.GetPingStatus(1, nullptr, &u); }, QV_INVALIDPARAMS, 2, s + "GetPingStatus"},
            {"12 GetPingStatus unknown", [=, &a] { return a.GetPingStatus(12345, &u, &u); }, QV_NOTFOUND, kNever, ""},
            {"13 RemovePing unknown", [=, &a] { return a.RemovePing(12345); }, QV_NOTFOUND, kNever, ""},
            {"117 GetUDPSocket", [=, &a] { return a.GetUDPSocket(nullptr); }, QV_INVALIDPARAMS, 2, s + "GetUDPSocket"},
            {"34 AddInternetDriver again", [=, &a] { return a.AddInternetDriver(); }, QV_ALREADYEXISTS, kNever, ""},
            {"28 InitNetworking again", [=, &a] { return a.InitNetworking(nullptr, 0); }, QV_OK, kNever, ""},
        };
    }

    // Runs one table and supplies the state its calls must leave unchanged. The kind names the bad
    // handle or argument of the pass, which tells failures apart when the same table is run more
    // than once in a test.
    void Check(const std::vector<Row>& rows, const char* kind) {
        // The state is given as a function and not as a value, so it is read afresh whenever it is
        // called. It reads through object, which must therefore stay live for as long as the rows
        // run; the rows that remove something are aimed at other handles.
        CheckBoundaryRows(rows, kind, [this] {
            const QVVector at = object->pos;
            // Position and counts are put into one list of doubles so that a single comparison
            // covers them; counts of this size convert exactly. A RemoveObject that wrongly
            // succeeded would lower the object count, and a second driver from AddInternetDriver
            // would raise the last number. State outside these five values is not watched, so a
            // new row that could disturb something else needs its value added here.
            return std::vector<double>{at.x, at.y, at.z, static_cast<double>(LiveObjects()),
                                       static_cast<double>(manager_->GetNetMgr().GetDriverCount())};
        });
    }

    // The live plain object: the good handle in rows that test another argument, and the wrong
    // type in rows that want a light, a camera, a model, a container or a world model.
    CQVObject* object = nullptr;
    CQVObject* light = nullptr;
    // Kept only as a handle to pass in. The object behind it has been removed, so nothing in the
    // tests may read through this pointer.
    CQVObject* gone = nullptr;
    CQVObject* fromServer = nullptr;
    QVRef<IQVMessageWriter> writer;
    // Keeps the message reader alive while rows hold the raw pointer taken from it. The tables are
    // temporaries inside the test bodies, so they are gone before the fixture releases this.
    QVRef<IQVMessageReader> held;
    IQVMessageReader* reader = nullptr;
    // Bound when the fixture is constructed, before SetUp runs, so the calls made through it must
    // wait until SetUp has initialised the client.
    IQVClient& api = cl_GetClientInterface();
};

TEST_F(ClientInterfaceBoundary, NullObjects) { Check(ObjectRows(nullptr), "null"); }
TEST_F(ClientInterfaceBoundary, RemovedObjects) { Check(ObjectRows(gone), "removed"); }
TEST_F(ClientInterfaceBoundary, OtherArguments) { Check(OtherRows(), "argument"); }
// The table runs twice because some of its rows use the handle. The rows that ignore it simply run
// again and must give the same answer the second time, so a row whose call changes its own later
// result doesn't belong in this table.
TEST_F(ClientInterfaceBoundary, ClientOnlySlots) {
    Check(ClientOnlyRows(nullptr), "null");
    Check(ClientOnlyRows(gone), "removed");
}
TEST_F(ClientInterfaceBoundary, Members) {
    Check(MemberRows(nullptr), "null");
    Check(MemberRows(gone), "removed");
}
// The driver is started only in this test, since rows in the other tables, such as "118 StartQuery
// no driver", depend on there being none. The asserts come before the table because its answers
// assume a running driver: without one, AddInternetDriver would have nothing to collide with.
TEST_F(ClientInterfaceBoundary, NetworkingOnceTheDriverIsStarted) {
    ASSERT_EQ(api.InitNetworking(nullptr, 0), QV_OK);
    ASSERT_NE(manager_->GetNetMgr().FindDriver("internet"), nullptr);
    // Datagrams leave only through an open socket.
    ASSERT_EQ(api.OpenSocket(0), QV_OK);
    Check(NetworkingRows(), "networking");
    // Takes down the driver started above. It has to follow Check, because the driver count is
    // part of the state that the rows are held to.
    manager_->GetNetMgr().RemoveAllDrivers();
}
// The third pass uses a live object of another type. The first two could be refused by a liveness
// check alone, so this one shows that the light slots check the object's type as well.
TEST_F(ClientInterfaceBoundary, LightSlotsRefuseNullRemovedAndOtherObjects) {
    Check(LightRows(nullptr), "null");
    Check(LightRows(gone), "removed");
    Check(LightRows(object), "not a light");
}

}  // namespace
