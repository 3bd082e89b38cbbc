/*
 * Defines the file-access logging switch, off by default, and offers it as a "files" settings row.
 */
#include "files/manager/file_settings.h"

namespace cv {

std::int32_t ShowFileAccess = 0;

}  // namespace cv

namespace {

constexpr EngineVarRow kRows[] = {
    EngineIntVar(45, "ShowFileAccess", &cv::ShowFileAccess),
};

}  // namespace

EngineVarRows GetFileSettingRows() { return MakeEngineVarRows("files", kRows); }
