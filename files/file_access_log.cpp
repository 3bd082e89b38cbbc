/*
 * Drops the call while the setting is zero, otherwise prints one debug line.
 */
#include "files/file_access_log.h"

#include "core/console/engine_vars.h"
#include "core/errors/error_report.h"

void LogFileAccess(const char* kind, const char* path) {
    if (cv::ShowFileAccess == 0) return;
    sys_DebugPrint("File Access: %s: %s", kind, path ? path : "");
}
