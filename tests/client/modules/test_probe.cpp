// The test client module's calls into the client's common, model and
// physics interfaces.
#include "qv_common.h"
#include "qv_model.h"
#include "qv_physics.h"
#include "tests/client/support/test_client_probe.h"

namespace tcm {

namespace {

// Lets the test program drive the client's common, model and physics interfaces from inside a
// module, through one registered probe object. Every call checks the pointer it needs first and
// answers with a null name or QV_NOTINITIALIZED when it is not set, so a missing interface shows
// up as a result to compare.
QV_HOLDER(IQVCommon, g_common, kQVCommonClientName, kQVCommonVersion);
QV_HOLDER(IQVModel, g_model, kQVModelClientName, kQVModelVersion);
QV_HOLDER(IQVPhysics, g_physics, kQVPhysicsClientName, kQVPhysicsVersion);

class CTestClientProbe final : public ITestClientProbe {
public:
    const char* GetClassName() const override { return "CTestClientProbe"; }

    void InterfaceNames(const char* names[3]) override {
        names[0] = g_common ? g_common->GetClassName() : nullptr;
        names[1] = g_model ? g_model->GetClassName() : nullptr;
        names[2] = g_physics ? g_physics->GetClassName() : nullptr;
    }

    void MoveAndPush(CQVObject* mover, const QVVector& target, const QVVector& pushTarget, CQVObject* crate,
                     QVResult results[2]) override {
        // MovePushObjects is called through the client type. The cast holds only while the object
        // registered under the client name is an IQVPhysicsClient; it keeps a null pointer null,
        // so the checks below still work.
        auto* const physics = static_cast<IQVPhysicsClient*>(g_physics);
        CQVObject* pushList[1] = {crate};
        results[0] = physics ? physics->MoveObject(mover, target, 0) : QV_NOTINITIALIZED;
        // Runs whatever the first move returned, so the push starts from wherever that move left
        // the mover.
        results[1] = physics ? physics->MovePushObjects(mover, pushTarget, pushList, 1) : QV_NOTINITIALIZED;
    }

    void Animate(CQVObject* model, ModelAnimHandle anim, QVResult results[2], std::uint32_t* type) override {
        results[0] = g_model ? g_model->SetCurAnim(model, kMainTrackerId, anim, false) : QV_NOTINITIALIZED;
        // Without the common interface *type is left untouched, so look at results[1] before
        // reading it.
        results[1] = g_common ? g_common->GetObjectType(model, type) : QV_NOTINITIALIZED;
    }
};

CTestClientProbe g_probe;

}  // namespace

}  // namespace tcm

QV_REGISTER_IMPL(tcm::g_probe, kTestClientProbeName, kTestClientProbeVersion);
