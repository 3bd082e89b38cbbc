/*
 * Copies console prints to a file through the output's print hook. Opening readies the file before
 * installing the hook, and closing removes the hook before the file goes away. Both change the
 * file under the output lock, which also covers the hook's writes.
 */
#include "core/console/error_log.h"

#include <cstring>

#include "core/console/client_console.h"
#include "core/console/console_print.h"
#include "core/console/setting_load.h"
#include "core/errors/error_settings.h"
#include "core/os/win32_file.h"

namespace {

constexpr const char* kDefaultLogFile = "error.log";

// The destructor body runs before the file member is destroyed, so errlog_Close can still sync and
// close it.
struct ErrorLog {
    // A log left open at exit still gives its hook back.
    ~ErrorLog() { errlog_Close(); }
    CWin32WriteFile file;
};

ErrorLog& Log() {
    static ErrorLog log;
    return log;
}

const char* LogFileName() {
    const ConsoleVar* const variable = con_FindVar(con_GetClientConsole(), "errorlogfile");
    // An unset variable and one set to empty text both fall back to the default name.
    return (variable && variable->value && variable->value[0]) ? variable->value : kDefaultLogFile;
}

}  // namespace

void errlog_Open() {
    ErrorLog& log = Log();
    {
        CScopedLock lock(con_GetOutput().GetLock());
        if (log.file.IsOpen()) return;
        // Opened under the output lock: a print on another thread sees the
        // file either closed or whole.
        if (!log.file.Open(LogFileName(), false)) return;
    }
    con_SetPrintHook(errlog_Write);
}

void errlog_Write(const char* text) {
    ErrorLog& log = Log();
    if (!log.file.IsOpen()) return;
    if (!text) text = "";
    const std::size_t length = std::strlen(text);
    log.file.Write(text, static_cast<std::uint32_t>(length));
    // Keeps prints on separate lines: "abc" gains a line feed, "abc\n" does not, and null or empty
    // text writes a single line feed.
    if (length == 0 || text[length - 1] != '\n') log.file.Write("\n", 1);
    if (con_LoadSetting(cv::AlwaysFlushLog)) log.file.Sync();
}

void errlog_Close() {
    ErrorLog& log = Log();
    CScopedLock lock(con_GetOutput().GetLock());
    if (!log.file.IsOpen()) return;
    con_SetPrintHook(nullptr);
    log.file.Sync();
    log.file.Close();
}

bool errlog_IsOpen() {
    CScopedLock lock(con_GetOutput().GetLock());
    return Log().file.IsOpen();
}
