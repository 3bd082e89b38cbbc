#include "client/engine_settings.h"

#include "client/client_settings.h"
#include "client/input/input_settings.h"
#include "core/startup/core_settings.h"
#include "files/manager/file_settings.h"
#include "net/manager/net_settings.h"
#include "objects/base/objects_settings.h"
#include "render/render_settings.h"
#include "server/server_settings.h"
#include "sound/sound_settings.h"
#include "world/file/world_file_settings.h"

std::size_t GetEngineSettingGroups(const EngineVarRows** groups) {
    // Built on first use: the row lists are constant data, so this never
    // depends on the order in which the libraries' statics start up.
    static const EngineVarRows kGroups[] = {
        GetCoreSettingRows(),  GetFileSettingRows(),  GetNetSettingRows(),    GetObjectSettingRows(), GetServerSettingRows(),
        GetRenderSettingRows(), GetSoundSettingRows(), GetClientSettingRows(), GetInputSettingRows(),
        GetWorldFileSettingRows(),
    };
    if (groups) *groups = kGroups;
    return sizeof(kGroups) / sizeof(kGroups[0]);
}

bool JoinEngineSettings() {
    const EngineVarRows* groups = nullptr;
    const std::size_t count = GetEngineSettingGroups(&groups);
    return con_JoinEngineVarTable(groups, count);
}
