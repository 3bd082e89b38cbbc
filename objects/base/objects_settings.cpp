/*
 * Holds the model code's debug setting and binds it to its row for the variable table.
 */
#include "objects/base/objects_settings.h"

namespace cv {

std::int32_t DebugModelRez = 0;

}  // namespace cv

namespace {

constexpr EngineVarRow kRows[] = {
    EngineIntVar(84, "DebugModelRez", &cv::DebugModelRez),
};

}  // namespace

EngineVarRows GetObjectSettingRows() { return MakeEngineVarRows("objects", kRows); }
