// The client interface's shared object and light slots called with the
// handles a careless or hostile game passes: null, an object removed and
// settled, and for the light slots a live object that is no light. Each row
// gives its answer and the lowest "DebugLevel" that prints its report, and
// changes nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "client/interface/client_interface.h"
#include "client/manager/client_mgr.h"
#include "objects/base/object_ref.h"
#include "objects/base/qv_object.h"
#include "qv_object_create_info.h"
#include "tests/client/support/client_fixture.h"
#include "tests/support/report_watch.h"

namespace {

constexpr int kNever = 99;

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
        ASSERT_TRUE(object && light && gone);
        ASSERT_EQ(manager_->RemoveObject(gone), QV_OK);
        ASSERT_EQ(manager_->Update(), QV_OK);
        ASSERT_FALSE(manager_->GetObjectMgr().IsLive(gone));
    }
    CQVObject* Add(std::uint16_t type) {
        ObjectCreateInfo info;
        info.objectType = type;
        CQVObject* made = nullptr;
        EXPECT_EQ(manager_->AddObject(kNoObjectId, info, &made, false, false), QV_OK);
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
    IQVClient& api = cl_GetClientInterface();
};

TEST_F(ClientInterfaceBoundary, NullObjects) { Check(ObjectRows(nullptr), "null"); }
TEST_F(ClientInterfaceBoundary, RemovedObjects) { Check(ObjectRows(gone), "removed"); }
TEST_F(ClientInterfaceBoundary, LightSlotsRefuseNullRemovedAndOtherObjects) {
    Check(LightRows(nullptr), "null");
    Check(LightRows(gone), "removed");
    Check(LightRows(object), "not a light");
}

}  // namespace
