// The module's side of the test program's probe: the engine's server
// interfaces reached through the module's own holders.
#include "qv_common.h"
#include "qv_model.h"
#include "qv_physics.h"
#include "qv_sound_mgr.h"
#include "tests/server/support/test_server_probe.h"

namespace {

QV_HOLDER(IQVCommon, g_common, kQVCommonServerName, kQVCommonVersion);
QV_HOLDER(IQVModel, g_model, kQVModelServerName, kQVModelVersion);
QV_HOLDER(IQVPhysics, g_physics, kQVPhysicsServerName, kQVPhysicsVersion);
QV_HOLDER(IQVSoundMgr, g_sounds, kSoundMgrServerName, kSoundMgrVersion);

// The probe keeps no state: a request goes straight to one of the holders above and the engine's
// result comes back unchanged. A null holder gives QV_NOTINITIALIZED instead of a call through a
// null pointer.
class CTestServerProbe final : public ITestServerProbe {
public:
    const char* GetClassName() const override { return "CTestServerProbe"; }
    // The casts to the shared base give the four branches one type, which the conditional operator
    // needs. A value other than Common, Model or Physics ends at the sound manager.
    const char* ClassNameOf(ProbedInterface which) override {
        const IQVInterface* const held = which == ProbedInterface::Common    ? static_cast<IQVInterface*>(g_common)
                                         : which == ProbedInterface::Model   ? static_cast<IQVInterface*>(g_model)
                                         : which == ProbedInterface::Physics ? static_cast<IQVInterface*>(g_physics)
                                                                             : static_cast<IQVInterface*>(g_sounds);
        // A null holder gives an empty text rather than null, so callers can compare the answer as
        // a string without checking it first.
        return held ? held->GetClassName() : "";
    }
    QVResult PlaySound(PlaySoundInfo* info, HQVSoundHandle* handle) override {
        return g_sounds ? g_sounds->PlaySound(info, handle) : QV_NOTINITIALIZED;
    }
    QVResult KillSoundLoop(HQVSoundHandle sound) override {
        return g_sounds ? g_sounds->KillSoundLoop(sound) : QV_NOTINITIALIZED;
    }
    QVResult SetCurAnim(CQVObject* object, ModelAnimHandle anim, bool interpolate) override {
        // The tracker is fixed to the main one, so no other tracker can be reached through this
        // call.
        return g_model ? g_model->SetCurAnim(object, kMainTrackerId, anim, interpolate) : QV_NOTINITIALIZED;
    }
    QVResult MoveObject(CQVObject* object, const QVVector& target) override {
        return g_physics ? g_physics->MoveObject(object, target, 0) : QV_NOTINITIALIZED;
    }
    QVResult SetObjectResource(CQVObject* object, std::uint32_t kind, const char* name) override {
        return g_common ? g_common->SetObjectResource(object, kind, 0, name) : QV_NOTINITIALIZED;
    }
};

CTestServerProbe g_probe;

}  // namespace

QV_REGISTER_IMPL(g_probe, kTestServerProbeName, kTestServerProbeVersion);
