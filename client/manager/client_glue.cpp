/*
 * Free functions with plain signatures that forward to g_pClientMgr, collected into two tables of
 * function pointers returned by value. Each function tests the manager on every call, so a table
 * stays callable before the manager exists and after it is gone. Without a manager, actions do
 * nothing and queries give a neutral answer.
 */
#include "client/manager/client_glue.h"

#include <cstring>

#include "client/manager/client_mgr.h"
#include "client/session/client_shell.h"
#include "qv_client.h"
#include "sound/queries/sound_queries.h"

namespace {

QV_HOLDER(IQVClient, g_pClientInterface, kQVClientName, kQVClientVersion);

// "ShowVersionInfo" asks the client interface, as the game would.
QVResult GetVersionInfo(ClientVersionInfo* record) {
    if (!g_pClientInterface || !g_pClientInterface->GetVersionInfo) return QV_ERROR;
    return g_pClientInterface->GetVersionInfo(record);
}

// The single detail becomes a one-element insert list, even when it is null.
void SetError(QVResult code, const char* detail) {
    if (g_pClientMgr) g_pClientMgr->SetError(code, {detail});
}

void RestartConsole() {
    if (g_pClientMgr) g_pClientMgr->RestartConsole();
}

void GetSkyDef(CQVObject*** objects, std::int32_t* count, float* transform) {
    if (g_pClientMgr) {
        g_pClientMgr->GetSkyDef(objects, count, transform);
        return;
    }
    // The renderer reads all three whatever happens.
    static constexpr float kIdentity[kSkyTransformWords] = {0, 0, 0, 0, 0, 0, 1};
    // Position 0,0,0 and rotation 0,0,0,1, so the buffer needs room for seven floats.
    if (transform) std::memcpy(transform, kIdentity, sizeof(kIdentity));
    if (objects) *objects = nullptr;
    if (count) *count = 0;
}

// Still true while EndShell runs the session's Shutdown, as the manager lets go of it only
// afterwards.
bool HasSession() { return g_pClientMgr && g_pClientMgr->GetShell(); }

void SendServerCommand(const char* line) {
    // Without a session the line is dropped, not queued.
    if (g_pClientMgr && g_pClientMgr->GetShell()) g_pClientMgr->GetShell()->SendServerCommand(line);
}

QVResult RestartRender() { return g_pClientMgr ? g_pClientMgr->RestartRender() : QV_OK; }

QVResult ProcessError(QVResult flags) { return g_pClientMgr ? g_pClientMgr->ProcessError(flags) : QV_OK; }

// Points into the manager itself, so it must not be kept past DeleteClientMgr.
ObjectMgr* ClientObjectMgr() { return g_pClientMgr ? &g_pClientMgr->GetObjectMgr() : nullptr; }

}  // namespace

RenderGlueHooks cl_RenderGlueHooks() {
    RenderGlueHooks hooks;
    hooks.setError = &SetError;
    hooks.restartConsole = &RestartConsole;
    hooks.getSkyDef = &GetSkyDef;
    return hooks;
}

ClientCommandHooks cl_ClientCommandHooks() {
    ClientCommandHooks hooks;
    hooks.hasSession = &HasSession;
    hooks.sendServerCommand = &SendServerCommand;
    hooks.restartRender = &RestartRender;
    hooks.processError = &ProcessError;
    hooks.clientObjectMgr = &ClientObjectMgr;
    hooks.showPlayingSounds = &snd_ShowPlayingSounds;
    hooks.getVersionInfo = &GetVersionInfo;
    return hooks;
}
