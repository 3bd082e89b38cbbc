#include "core/errors/error_report.h"

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>

#include "core/console/console_print.h"
#include "core/console/console_settings.h"
#include "core/console/setting_load.h"
#include "core/os/os_system.h"
#include "core/errors/result_names.h"
#include "core/base/strings.h"

std::uint32_t g_BreakOnError = 0;

namespace {

constexpr std::size_t kDebugPrintBuffer = 500;
constexpr std::size_t kDebugPrintKept = 498;

// Reports come from any thread while the console may set the level.
std::int32_t CurrentDebugLevel() { return std::atomic_ref<std::int32_t>(cv::DebugLevel).load(std::memory_order_relaxed); }

}  // namespace

void sys_BreakOnError(QVResult) {
    if (std::atomic_ref<std::uint32_t>(g_BreakOnError).load(std::memory_order_relaxed)) std::raise(SIGTRAP);
}

namespace {

// The debug print's text in `buffer`, a text cut at kDebugPrintKept
// characters ended by '\n'; false for the empty text.
bool FormatDebugLine(char (&buffer)[kDebugPrintBuffer], const char* format, va_list arguments) {
    // A null format is the empty text, which prints nothing.
    if (!format) return false;
    const int length = SafeVsprintf(buffer, sizeof(buffer), format, arguments);
    std::size_t used = SafeStrlen(buffer);
    if (used == 0) return false;
    // Only a cut text gets a line feed: shorter ones print as formatted, so
    // a line may be printed in pieces.
    if (length < 0 || used >= kDebugPrintKept) {
        used = kDebugPrintKept;
        buffer[used++] = '\n';
        buffer[used] = 0;
    }
    return true;
}

}  // namespace

void sys_DebugPrint(const char* format, ...) {
    char buffer[kDebugPrintBuffer];
    va_list arguments;
    va_start(arguments, format);
    const bool any = FormatDebugLine(buffer, format, arguments);
    va_end(arguments);
    if (any) con_Print(kDebugPrintColour, 0, buffer);
}

void sys_DebugPrintEarly(const char* format, ...) {
    char buffer[kDebugPrintBuffer];
    va_list arguments;
    va_start(arguments, format);
    const bool any = FormatDebugLine(buffer, format, arguments);
    va_end(arguments);
    if (!any) return;
    con_Print(kDebugPrintColour, 0, buffer);
    if (!con_LoadSetting(cv::TraceConsole)) os_DebugOutput(buffer);
}

void sys_ConsolePrint(const char* text) { con_Print(kDebugPrintColour, 0, text); }

bool sys_ShouldReport(std::int32_t level) { return CurrentDebugLevel() >= level; }

QVResult sys_ReportError(std::int32_t level, QVResult code, const char* operation, const char* detail) {
    sys_BreakOnError(code);
    if (sys_ShouldReport(level)) {
        char name[96];
        QVResultNameText(code, name, sizeof(name));
        sys_DebugPrint("QV ERROR: %s returned %s (%s)", operation ? operation : "", name, detail ? detail : " ");
    }
    return code;
}
