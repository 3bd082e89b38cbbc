#include "client/engine_settings.h"

#include <atomic>
#include <cstdint>
#include <vector>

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

namespace {

struct NumberDefault {
    std::int32_t* intTarget;
    float* floatTarget;
    std::int32_t intValue;
    float floatValue;
};

std::vector<NumberDefault> TakeDefaults() {
    std::vector<NumberDefault> defaults;
    const EngineVarRows* groups = nullptr;
    const std::size_t count = GetEngineSettingGroups(&groups);
    for (std::size_t group = 0; group < count; ++group) {
        for (std::size_t row = 0; row < groups[group].count; ++row) {
            const ConsoleVarDecl& decl = groups[group].rows[row].decl;
            if (decl.intTarget) defaults.push_back({decl.intTarget, nullptr, *decl.intTarget, 0.0f});
            if (decl.floatTarget) defaults.push_back({nullptr, decl.floatTarget, 0, *decl.floatTarget});
        }
    }
    defaults.push_back({&cv::UpdateServer, nullptr, cv::UpdateServer, 0.0f});
    return defaults;
}

// Every target is a constant-initialised global, so whatever order the
// libraries' statics start in, this reads the defaults.
const std::vector<NumberDefault>& Defaults() {
    static const std::vector<NumberDefault> defaults = TakeDefaults();
    return defaults;
}

// Taken as the program starts, before anything can configure a setting.
[[maybe_unused]] const bool g_defaultsTaken = !Defaults().empty();

}  // namespace

bool JoinEngineSettings() {
    const EngineVarRows* groups = nullptr;
    const std::size_t count = GetEngineSettingGroups(&groups);
    return con_JoinEngineVarTable(groups, count);
}

void ResetEngineSettings() {
    // Error reports on other threads read "DebugLevel" meanwhile.
    for (const NumberDefault& each : Defaults()) {
        if (each.intTarget) std::atomic_ref<std::int32_t>(*each.intTarget).store(each.intValue, std::memory_order_relaxed);
        if (each.floatTarget) std::atomic_ref<float>(*each.floatTarget).store(each.floatValue, std::memory_order_relaxed);
    }
}
