/*
 * Splits a model key string into commands and passes them one by one to the game shell, as long as
 * the model's client record wants keys.
 */
#include "client/manager/client_model_keys.h"

#include "client/manager/client_mgr.h"
#include "core/console/tokenizer.h"
#include "objects/base/client_obj_data.h"
#include "objects/instances/model_instance.h"
#include "qv_client_shell.h"

namespace {

QV_HOLDER(IClientShell, g_pGameShell, kClientShellName, kClientShellVersion);

}  // namespace

void cl_DeliverModelKey(void* user, TrackerId tracker, const char* keyString) {
    auto* const object = static_cast<CModelInstance*>(user);
    const CClientObjData* const record = object ? CClientMgr::GetClientRecord(*object) : nullptr;
    // Tested before any parsing, so an object without a record, without the flag or without a game
    // shell costs no tokenizing.
    if (!record || !(record->clientFlags & kClientFlagModelKeys) || !g_pGameShell) return;
    CCommandTokenizer tokenizer(keyString);
    while (tokenizer.Next()) {
        // A command without words is skipped, so the game can count on args having a first entry.
        if (tokenizer.GetArgCount() < 1) continue;
        QVParsedCommand command;
        command.argCount = tokenizer.GetArgCount();
        command.args = tokenizer.GetArgv();
        g_pGameShell->OnModelKey(object, tracker, &command);
    }
}
