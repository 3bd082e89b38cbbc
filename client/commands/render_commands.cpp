// Commands on the renderer.
#include "client/commands/client_commands.h"
#include "client/commands/command_handlers.h"
#include "files/resources/resource_mgr.h"
#include "render/render_bridge.h"

namespace client_commands {

// The renderer is ended before the hook is called, so the hook starts it from a stopped state.
void RestartRender(int, char**) {
    r_TermRender();
    const ClientCommandHooks& hooks = GetClientCommandHooks();
    if (!hooks.restartRender) return;
    const QVResult result = hooks.restartRender();
    // The shutdown flag is joined to the failure code, so the error handler receives both in one
    // value.
    if (result != QV_OK && hooks.processError) hooks.processError(result | ERROR_SHUTDOWN);
}

// Every texture is read again.
void RebindTextures(int, char**) { GetResourceMgr().ReloadByExtension("dds"); }

}  // namespace client_commands
