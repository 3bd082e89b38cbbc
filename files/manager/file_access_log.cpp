#include "files/manager/file_access_log.h"

#include "core/console/setting_load.h"
#include "core/errors/error_report.h"
#include "files/manager/file_settings.h"

void LogFileAccess(const char* kind, const char* path) {
    // The loader thread logs too, while the console may be setting this.
    if (con_LoadSetting(cv::ShowFileAccess) == 0) return;
    sys_DebugPrint("File Access: %s: %s", kind, path ? path : "");
}
