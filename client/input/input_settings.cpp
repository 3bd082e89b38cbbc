/*
 * Holds the two variables InputDevice reads, and a row table that ties each to its name by
 * address.
 */
#include "client/input/input_settings.h"

namespace cv {

std::int32_t InputDebug = 0;
std::int32_t InputBuffer = 256;

}  // namespace cv

namespace {

constexpr EngineVarRow kRows[] = {
    EngineIntVar(10, "InputDebug", &cv::InputDebug),
    EngineIntVar(11, "InputBuffer", &cv::InputBuffer),
};

}  // namespace

EngineVarRows GetInputSettingRows() { return MakeEngineVarRows("input", kRows); }
