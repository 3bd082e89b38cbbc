// The net manager's connection statistics and its trace lines.
#include <cstdio>

#include "net/manager/net_settings.h"
#include "core/errors/error_report.h"
#include "core/os/os_time.h"
#include "core/base/strings.h"
#include "net/manager/conn_stats.h"
#include "net/manager/net_conn.h"
#include "net/manager/net_mgr.h"

namespace {

constexpr std::size_t kTraceChars = 512;
constexpr std::size_t kRowChars = 160;

// Ping and loss as whole numbers in 0-9999.
void FormatClamped(char* buffer, std::size_t size, float value) {
    // The limits are tested before the cast, since converting a float that does not fit an int is
    // undefined. 42.7 prints as 42, 12000 as 9999; negative values and NaN fail both tests and
    // print as 0.
    int whole = 0;
    if (value >= 9999.0f) {
        whole = 9999;
    } else if (value > 0.0f) {
        whole = static_cast<int>(value);
    }
    SafeSprintf(buffer, size, "%d", whole);
}

}  // namespace

void CNetMgr::ResetConnStats() {
    for (std::uint32_t i = 0; i < connections_.Count(); ++i) connections_[i]->ClearStats();
}

// Reaches only the connections listed at the time of the call; one accepted later is not switched
// on by it.
void CNetMgr::EnableUserStats(std::uint32_t historySize) {
    for (std::uint32_t i = 0; i < connections_.Count(); ++i) connections_[i]->EnableUserStats(historySize);
}

void CNetMgr::PrintStatsRow(const char* label, const char* ping, const char* loss, const ConnStats& stats) {
    char row[kRowChars];
    // The column widths match the heading in PrintConnStats: 7, 9, 11, 15 and 15 characters
    // between the bars. Change both together.
    SafeSprintf(row, sizeof(row), "%-7s|%4s %4s|%5.1f %5.1f|%7.0f %7.0f|%7d %7d|", label, ping, loss,
                static_cast<double>(stats.packetsSent), static_cast<double>(stats.packetsReceived),
                static_cast<double>(stats.bitsSent), static_cast<double>(stats.bitsReceived),
                static_cast<int>(stats.rawBitsSent), static_cast<int>(stats.rawBitsReceived));
    // Rows without user statistics end after the raw columns, leaving the last two headings with
    // nothing beneath them.
    if (stats.userStatsOn) {
        char user[64];
        SafeSprintf(user, sizeof(user), "%5.1f %5.1f|%7.0f %7.0f|", static_cast<double>(stats.userPacketsSent),
                    static_cast<double>(stats.userPacketsReceived), static_cast<double>(stats.userBitsSent),
                    static_cast<double>(stats.userBitsReceived));
        SafeStrcat(row, user, sizeof(row));
    }
    sys_DebugPrint("%s", row);
}

void CNetMgr::PrintConnStats() {
    sys_DebugPrint("       |         |    PPS    |      bps      |    Raw bps    |  Usr PPS  |    Usr bps    |");
    sys_DebugPrint("Conn   |Ping Loss| Send Recv | Send     Recv | Send     Recv | Send Recv | Send     Recv |");
    sys_DebugPrint("-------+---------+-----------+---------------+---------------+-----------+---------------+");

    // Rates run to now, so a quiet connection shows falling numbers.
    const std::uint32_t now = os_GetTimeMS();
    ConnStats all;
    ConnStats local;
    ConnStats remote;
    for (std::uint32_t i = 0; i < connections_.Count(); ++i) {
        CNetConn* connection = connections_[i];
        // The spans must be brought up to now before GetStats reads them. The second loop relies
        // on this pass and does not repeat it.
        connection->UpdateStatSpans(now);
        ConnStats stats;
        connection->GetStats(&stats);
        all.Add(stats);
        (connection->IsLocal() ? local : remote).Add(stats);
    }
    PrintStatsRow("All", "", "", all);
    PrintStatsRow("  Local", "", "", local);
    PrintStatsRow("  Net", "", "", remote);

    for (std::uint32_t i = 0; i < connections_.Count(); ++i) {
        CNetConn* connection = connections_[i];
        if (connection->IsLocal()) continue;
        ConnStats stats;
        connection->GetStats(&stats);
        char label[16];
        char ping[16];
        char loss[16];
        // The number is the index in the connection list, local ones included: with a local
        // connection at 0, the first remote row is numbered 1. It can change when an earlier
        // connection leaves.
        SafeSprintf(label, sizeof(label), "     %-2d", static_cast<int>(i));
        FormatClamped(ping, sizeof(ping), connection->GetPing());
        FormatClamped(loss, sizeof(loss), connection->GetLoss());
        PrintStatsRow(label, ping, loss, stats);
    }
}

void CNetMgr::DebugPrint(CNetConn* connection, std::int32_t level, const char* format, ...) {
    // Both gates come before any formatting, so a silent trace costs little. At "TransportDebug" 4
    // received packets are shown but sent ones, at level 5, are not. A null connection skips the
    // local gate.
    if (cv::TransportDebug < level) return;
    if (connection && connection->IsLocal() && !cv::LocalDebug) return;
    char text[kTraceChars];
    va_list arguments;
    va_start(arguments, format);
    SafeVsprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    sys_DebugPrint(" %s%s", label_, text);
}
