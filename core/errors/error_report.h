// Error reporting: the error hook, the report line and the plain prints that
// every failure ends in.
//
// The report convention at a failing call site:
//     return sys_ReportError(kReportArgument, QV_INVALIDPARAMS, "CClientMgr::Init", " ");
// runs the error hook and, when "DebugLevel" is at least the site's level,
// prints "QV ERROR: <operation> returned <code name> (<detail>)".
#pragma once

#include <cstdint>

#include "qv_result.h"

#include "core/errors/error_settings.h"  // cv::DebugLevel, the report gate

// The report levels of call sites: the lowest "DebugLevel" that prints.
inline constexpr std::int32_t kReportAlways = 0;
inline constexpr std::int32_t kReportFailure = 1;   // most failures
inline constexpr std::int32_t kReportArgument = 2;  // most argument checks
inline constexpr std::int32_t kReportDetail = 3;    // a few checks worth less than a failure
inline constexpr std::int32_t kReportRenderCheck = 15;  // two renderer checks

// "breakonerror": the error hook raises SIGTRAP while it is set.
extern std::uint32_t g_BreakOnError;

// The colour of debug and interface prints.
inline constexpr std::uint32_t kDebugPrintColour = 0xFFFFFF00u;

// The error hook: breaks into the debugger when break-on-error is set.
void sys_BreakOnError(QVResult code);
// Formats into 500 bytes and prints at level 0. An empty result prints
// nothing; a result that does not fit or has 498 or more characters is cut
// to 498 characters and a '\n'; any other prints as formatted.
void sys_DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// sys_DebugPrint for what goes wrong before the configuration can turn the
// console's tracing on (mounting the game resources): the line also goes to
// the debug output (standard error under QV_DEBUG_OUTPUT=1) unless the
// console already traces it there.
void sys_DebugPrintEarly(const char* format, ...) __attribute__((format(printf, 1, 2)));
void sys_ConsolePrint(const char* text);

// True when a report of this level prints at the current "DebugLevel".
bool sys_ShouldReport(std::int32_t level);
// The whole report: the error hook, the gated line; returns the code. A null
// detail prints as " ".
QVResult sys_ReportError(std::int32_t level, QVResult code, const char* operation, const char* detail);
