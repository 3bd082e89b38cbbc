// The file manager's settings (rows of the engine variable table).
#pragma once

#include <cstdint>

#include "core/console/engine_var_table.h"

namespace cv {

// Every asset and user-file access is logged while set. Read on the loader
// thread too: read it with con_LoadSetting.
extern std::int32_t ShowFileAccess;

}  // namespace cv

EngineVarRows GetFileSettingRows();
