// Process entry of the engine executable: hands the start-up code its window
// system and the client manager, renderer and sound it drives, then runs it.
#include "client/interface/render_services_adapter.h"
#include "client/manager/client_mgr.h"
#include "core/startup/engine_main.h"
#include "core/startup/input_backends.h"
#include "core/startup/main_window.h"
#include "core/startup/startup_hooks.h"
#include "core/os/os_module.h"
#include "core/os/sys_system.h"
#include "core/render_services/render_services.h"
#include "files/manager/file_mgr.h"
#include "platform/gfx/sdl/gfx_backend.h"
#include "platform/window/sdl_cursor.h"
#include "platform/window/sdl_input.h"
#include "platform/window/sdl_window.h"
#include "render/device/shell_factory.h"
#include "render/render_bridge.h"
#include "sound/sound_mgr.h"

namespace {

QVResult InitClientMgr(CClientMgr* manager, const ICommandLineArgs* commandLine, std::uint32_t fileCount,
                       const char* const* files) {
    return manager->Init(commandLine, fileCount, files);
}
QVResult UpdateClientMgr(CClientMgr* manager) { return manager->Update(); }
void TermClientMgr(CClientMgr* manager) { manager->Term(); }

bool IsSoundInitialised() { return GetSoundMgr()->IsInitialised(); }
void PauseSounds() { GetSoundMgr()->PauseSounds(); }
void ResumeSounds() { GetSoundMgr()->ResumeSounds(); }
void StopAllSounds(bool keepFlagged) { GetSoundMgr()->StopAllSounds(keepFlagged); }

void UserFilePath(const char* name, char* out, std::size_t size) {
    if (!out || size == 0) return;
    if (!GetFileMgr().GetUserFilePath(name, out, static_cast<std::uint32_t>(size))) out[0] = 0;
}

// The device backend the environment asks for, in the main window.
gfx::IShell* CreateGfxShell(PlatformWindowHandle window) {
    IPlatformWindow* const backend = sys_GetWindowBackend();
    return gfx::CreateEngineShell(backend ? backend->GetNativeWindow(window) : nullptr);
}

StartupHooks EngineHooks() {
    StartupHooks hooks;
    hooks.systemInit = sys_Init;
    hooks.systemTerm = sys_Term;
    hooks.createClientMgr = CreateClientMgr;
    hooks.initClientMgr = InitClientMgr;
    hooks.updateClientMgr = UpdateClientMgr;
    hooks.termClientMgr = TermClientMgr;
    hooks.deleteClientMgr = DeleteClientMgr;
    hooks.userFilePath = UserFilePath;
    hooks.isRendererInitialised = r_IsRendererInitialised;
    hooks.restartRender = r_RestartRender;
    hooks.termRender = r_TermRender;
    hooks.isSoundInitialised = IsSoundInitialised;
    hooks.pauseSounds = PauseSounds;
    hooks.resumeSounds = ResumeSounds;
    hooks.stopAllSounds = StopAllSounds;
    return hooks;
}

}  // namespace

int main(int argc, char** argv) {
    SdlWindowBackend window;
    // The window's event pump feeds the input devices.
    SdlInputBackend input(window);
    SdlCursorBackend cursor(window);
    sys_SetWindowBackend(&window);
    sys_SetInputBackend(&input);
    sys_SetCursorBackend(&cursor);
    sys_SetStartupHooks(EngineHooks());
    r_SetGfxShellFactory(CreateGfxShell);
    // The console window and the graphs draw with the renderer's text and textures.
    core_SetRenderServices(&cl_GetRenderServicesAdapter());
    // The executable's own module handle stands for its instance handle.
    const int result = EngineProcessMain(argc, argv, os_GetExeModule());
    core_SetRenderServices(nullptr);
    sys_SetCursorBackend(nullptr);
    sys_SetInputBackend(nullptr);
    sys_SetWindowBackend(nullptr);
    return result;
}
