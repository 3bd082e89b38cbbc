// The sample game's client shell and its receiver of the module record.
// Neither plays anything yet.
#include "game/client/game_client.h"
#include "qv_client_shell.h"
#include "qv_instance_handle.h"

namespace {

class CGameClientShell final : public IClientShell {
public:
    const char* GetClassName() const override { return "CGameClientShell"; }
    void PreUpdate() override {}
    void PostUpdate() override {}
    void Update() override {}
    void OnObjectRotate(CQVObject*, bool, QVRotation*) override {}
    QVResult OnEngineInitialized(RenderMode*, QVGuid*) override { return QV_OK; }
    void OnEngineTerm() override {}
    void OnEvent(std::uint32_t, std::uint32_t) override {}
    void OnObjectTouch(CQVObject*, CollisionInfo*, float) override {}
    void OnPlaySound(PlaySoundInfo*) override {}
    void OnSoundOcclusionHit(const QVSoundOcclusionHit*, float*, float*) override {}
    bool GetSoundFilterName(const QVVector&, char*) override { return false; }
    bool GetSoundFilterParamCount(const char*, std::uint32_t*) override { return false; }
    bool GetSoundFilterParam(const char*, std::uint32_t, char*, std::uint32_t, float*) override { return false; }
    void ProcessPacket(IQVMessageReader*, std::uint32_t, std::uint32_t) override {}
    void OnConsolePrint(QVConsolePrintRecord*) override {}
    void OnKeyUp(std::uint32_t) override {}
    void OnKeyDown(std::uint32_t, std::uint32_t) override {}
    void OnModelKey(CQVObject*, TrackerId, QVParsedCommand*) override {}
    void OnEnterWorld() override {}
    void OnExitWorld() override {}
    void OnMessage(IQVMessageReader*) override {}
    void PreLoadWorld(const char*) override {}
    void OnObjectMove(CQVObject*, bool, QVVector*) override {}
    void OnSFXMessage(CQVObject*, IQVMessageReader*) override {}
    void OnObjectRemoved(CQVObject*) override {}
    void OnObjectAdded(CQVObject*) override {}
};

class CGameInstanceHandle final : public IInstanceHandleClient {
public:
    const char* GetClassName() const override { return "CGameInstanceHandle"; }
    void SetInstanceHandle(LoadedModule* module) override { module_ = module; }
    LoadedModule* Module() const { return module_; }

private:
    LoadedModule* module_ = nullptr;
};

CGameClientShell g_shell;
QV_REGISTER_IMPL(g_shell, kClientShellName, kClientShellVersion);
CGameInstanceHandle g_instanceHandle;
QV_REGISTER_IMPL(g_instanceHandle, kInstanceHandleClientName, kInstanceHandleClientVersion);

}  // namespace

LoadedModule* gc_GetModuleRecord() { return g_instanceHandle.Module(); }
