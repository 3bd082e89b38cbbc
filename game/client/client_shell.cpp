// The sample game's client shell and its receiver of the module record.
// Neither plays anything yet: each records the calls it gets.
#include <cstdlib>
#include <cstring>

#include "game/client/game_client.h"
#include "qv_client_shell.h"
#include "qv_file_mgr.h"
#include "qv_instance_handle.h"

namespace {

QV_HOLDER(IQVFileMgr, g_pFileMgr, kQVFileMgrName, kQVFileMgrVersion);

// Names the user file (in the data folder) that receives the record when the
// engine ends; unset, nothing is written.
constexpr const char* kRecordFileVariable = "QV_GAME_CALL_RECORD";

void WriteRecordFile() {
    const char* const name = std::getenv(kRecordFileVariable);
    if (!name || !*name || !g_pFileMgr) return;
    IOutStream* out = g_pFileMgr->CreateUserFile(name);
    if (!out) return;
    const char* const text = gc_GetCallRecord().Text();
    out->Write(text, static_cast<std::uint32_t>(std::strlen(text)));
    out->Release();
}

class CGameClientShell final : public IClientShell {
public:
    const char* GetClassName() const override { return "CGameClientShell"; }
    void PreUpdate() override { gc_GetCallRecord().Add("PreUpdate"); }
    void PostUpdate() override { gc_GetCallRecord().Add("PostUpdate"); }
    void Update() override { gc_GetCallRecord().Add("Update"); }
    void OnObjectRotate(CQVObject*, bool jump, QVRotation*) override {
        gc_GetCallRecord().Add("OnObjectRotate %d", jump ? 1 : 0);
    }
    QVResult OnEngineInitialized(RenderMode*, QVGuid*) override {
        gc_GetCallRecord().Add("OnEngineInitialized");
        return QV_OK;
    }
    void OnEngineTerm() override {
        gc_GetCallRecord().Add("OnEngineTerm");
        WriteRecordFile();
    }
    void OnEvent(std::uint32_t code, std::uint32_t value) override {
        gc_GetCallRecord().Add("OnEvent %u %u", code, value);
    }
};

class CGameInstanceHandle final : public IInstanceHandleClient {
public:
    const char* GetClassName() const override { return "CGameInstanceHandle"; }
    void SetInstanceHandle(LoadedModule* module) override {
        module_ = module;
        gc_GetCallRecord().Add("SetInstanceHandle %s", module ? "module" : "null");
    }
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
