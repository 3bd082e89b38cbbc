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
#include "net/messages/message_factory.h"
#include "objects/base/object_ref.h"
#include "objects/base/qv_object.h"
#include "qv_object_create_info.h"
#include "tests/client/support/client_fixture.h"
#include "tests/support/report_watch.h"

namespace {

constexpr int kNever = 99;

long long Ptr(const void* pointer) { return pointer ? 1 : 0; }

struct Row {
    std::string slot;
    std::function<long long()> call;
    long long answer;
    // The lowest DebugLevel that prints the row's report; kNever for none.
    int printsFrom;
    // The start of the report line, checked where it prints.
    std::string report;
};

class ClientInterfaceBoundary : public ClientFixture {
protected:
    void SetUp() override {
        SetUpClient("TestClient.dll");
        ASSERT_EQ(Init(), QV_OK);
        object = Add(OBJTYPE_OBJECT);
        light = Add(OBJTYPE_LIGHT);
        gone = Add(OBJTYPE_OBJECT);
        fromServer = Add(OBJTYPE_OBJECT, 60);
        ASSERT_TRUE(object && light && gone && fromServer);
        ASSERT_EQ(manager_->RemoveObject(gone), QV_OK);
        ASSERT_EQ(manager_->Update(), QV_OK);
        ASSERT_FALSE(manager_->GetObjectMgr().IsLive(gone));
        writer = QVRef<IQVMessageWriter>::Share(CreateMessageWriter());
        ASSERT_TRUE(writer);
        writer->WriteBits(5, 3);
        held = QVRef<IQVMessageReader>::Share(writer->Read());
        ASSERT_TRUE(held);
        reader = held.Get();
        ASSERT_EQ(api.RegisterConsoleProgram("taken", [](int, char**) {}), QV_OK);
    }
    CQVObject* Add(std::uint16_t type, std::uint16_t id = kNoObjectId) {
        ObjectCreateInfo info;
        info.objectType = type;
        CQVObject* made = nullptr;
        EXPECT_EQ(manager_->AddObject(id, info, &made, false, false), QV_OK);
        return made;
    }

    std::uint32_t LiveObjects() const {
        std::uint32_t count = 0;
        for (const ObjectListLink& head : manager_->GetObjectMgr().typeLists) {
            for (const ObjectListLink* link = head.next; link != &head; link = link->next) ++count;
        }
        return count;
    }

    // The slots that take one object, each given the bad one.
    std::vector<Row> ObjectRows(CQVObject* o) {
        const std::string s = "CQVClient::";
        IQVClient& a = api;
        static QVVector sv;
        static QVRotation sr;
        static QVTransform st;
        static QVRigidTransform srt;
        static float f;
        static std::uint32_t u;
        static std::uint16_t u16;
        static CQVObject* items[4];
        static CObjectRef node;
        static SegmentQuery query;
        static SegmentQueryResult hit;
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
        static char text[8];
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
        static IOutStream* out;
        static IInStream* in;
        static ChunkHeader* chunks;
        static std::uint8_t bytes[16];
        CQVObject* const c = object;
        CQVObject* const server = fromServer;
        IQVMessageReader* const m = reader;
        const float nan = std::numeric_limits<float>::quiet_NaN();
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

    void Check(const std::vector<Row>& rows, const char* kind) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(kind) + " " + row.slot);
            for (std::int32_t level = 0; level <= 2; ++level) {
                SCOPED_TRACE(level);
                const QVVector before = object->pos;
                const std::uint32_t objects = LiveObjects();
                ReportWatch watch(level);
                EXPECT_EQ(row.call(), row.answer);
                const std::vector<std::string> reports = watch.Reports();
                if (level >= row.printsFrom) {
                    EXPECT_EQ(reports.size(), 1u);
                    if (!reports.empty()) {
                        EXPECT_EQ(reports[0].rfind("QV ERROR: " + row.report, 0), 0u) << reports[0];
                    }
                } else {
                    EXPECT_TRUE(reports.empty()) << (reports.empty() ? "" : reports[0]);
                }
                EXPECT_EQ(object->pos, before);
                EXPECT_EQ(LiveObjects(), objects);
            }
        }
    }

    CQVObject* object = nullptr;
    CQVObject* light = nullptr;
    CQVObject* gone = nullptr;
    CQVObject* fromServer = nullptr;
    QVRef<IQVMessageWriter> writer;
    QVRef<IQVMessageReader> held;
    IQVMessageReader* reader = nullptr;
    IQVClient& api = cl_GetClientInterface();
};

TEST_F(ClientInterfaceBoundary, NullObjects) { Check(ObjectRows(nullptr), "null"); }
TEST_F(ClientInterfaceBoundary, RemovedObjects) { Check(ObjectRows(gone), "removed"); }
TEST_F(ClientInterfaceBoundary, OtherArguments) { Check(OtherRows(), "argument"); }
TEST_F(ClientInterfaceBoundary, LightSlotsRefuseNullRemovedAndOtherObjects) {
    Check(LightRows(nullptr), "null");
    Check(LightRows(gone), "removed");
    Check(LightRows(object), "not a light");
}

}  // namespace
