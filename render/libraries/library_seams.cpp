#include "render/libraries/library_seams.h"

#include <vector>

#include "core/console/client_console.h"
#include "core/errors/error_report.h"
#include "core/memory/owned.h"
#include "files/file_tables/client_file_mgr.h"
#include "render/device/d3d_device.h"
#include "render/effects/effect.h"

QV_HOLDER(IClientFileMgr, g_pClientFiles, kClientFileMgrName, kClientFileMgrVersion);

namespace {

std::vector<QVOwned<CEffect>>& LibraryEffects() {
    static std::vector<QVOwned<CEffect>> effects;
    return effects;
}

void ForgetEffectRecord(ClientFileRecord* record) {
    if (record->object) static_cast<CEffect*>(record->object)->SetFileRecord(nullptr);
    record->object = nullptr;
    record->release = nullptr;
}

}  // namespace

ConsoleVar* lib_GetConsoleVariable(const char* name) {
    ConsoleState* const console = con_GetClientConsole();
    return console && name ? con_FindVar(console, name) : nullptr;
}

const char* lib_GetConsoleVariableString(ConsoleVar* variable) { return variable ? variable->value : nullptr; }

bool lib_LoadLibraryEffect(const char* name, const void* data, std::uint32_t size) {
    if (!name || !*name || !g_pClientFiles) return false;
    ClientFileRecord* const record = g_pClientFiles->FindOrAdd(name, kClientFileEffect);
    if (!record) return false;
    if (record->object) return true;
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    QVOwned<CEffect> effect = qv_MakeOwned<CEffect>();
    if (!device || !effect || !effect->Build(device, data, size, nullptr, name)) {
        sys_DebugPrint("Warning: Failed to load library version of shader %s\n", name);
        return false;
    }
    record->object = effect.get();
    record->release = ForgetEffectRecord;
    effect->SetFileRecord(record);
    LibraryEffects().push_back(std::move(effect));
    return true;
}

void lib_TermLibraryEffects() {
    for (const QVOwned<CEffect>& effect : LibraryEffects()) {
        if (ClientFileRecord* const record = effect->GetFileRecord()) {
            record->object = nullptr;
            record->release = nullptr;
        }
    }
    LibraryEffects().clear();
}
