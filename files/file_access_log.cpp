#include "files/file_access_log.h"

#include "core/engine_vars.h"
#include "core/error_report.h"

void LogFileAccess(const char* kind, const char* path) {
    if (cv::ShowFileAccess == 0) return;
    sys_DebugPrint("File Access: %s: %s", kind, path ? path : "");
}
