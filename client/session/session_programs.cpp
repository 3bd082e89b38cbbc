/*
 * Lets the console reset the connection statistics or set the history size of the user statistics.
 * Both programs ask StatsNetMgr for the net manager at the moment they run, so they follow a local
 * server as it comes and goes. With neither manager there they do nothing.
 */
#include "client/session/session_programs.h"

#include <cerrno>
#include <cstdlib>

#include "client/interface/client_session_slots.h"
#include "client/manager/client_mgr.h"
#include "core/console/console_print.h"
#include "server/manager/server_mgr.h"

namespace {

constexpr std::uint32_t kUsageColour = 0xFFC0C0FFu;

CNetMgr* StatsNetMgr() {
    if (g_pServerMgr) return &g_pServerMgr->GetNetMgr();
    return g_pClientMgr ? &g_pClientMgr->GetNetMgr() : nullptr;
}

void ResetConnStats(int /*argc*/, char** /*argv*/) {
    if (CNetMgr* const netMgr = StatsNetMgr()) netMgr->ResetConnStats();
}

// A size that is no whole number of samples (a negative one would wrap to
// billions of them) is refused like a missing one.
bool ReadHistorySize(const char* text, std::uint32_t* size) {
    if (!text) return false;
    char* end = nullptr;
    // strtol sets errno when the number overflows but never clears it, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || errno != 0 || value < 0 || value > static_cast<long>(UINT32_MAX)) return false;
    *size = static_cast<std::uint32_t>(value);
    return true;
}

void ShowConnStatsCustom(int argc, char** argv) {
    std::uint32_t size = 0;
    // argv[0] is the first argument here, not the program's name, so one argument is enough.
    if (argc < 1 || !ReadHistorySize(argv[0], &size)) {
        con_Printf(kUsageColour, 0, "Usage: ShowConnStatsCustom <history size>");
        return;
    }
    if (CNetMgr* const netMgr = StatsNetMgr()) netMgr->EnableUserStats(size);
}

}  // namespace

void cl_RegisterSessionPrograms() {
    cl_RegisterConsoleProgram("ResetConnStats", ResetConnStats);
    cl_RegisterConsoleProgram("ShowConnStatsCustom", ShowConnStatsCustom);
}
