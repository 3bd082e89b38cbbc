// The test modules' runner of the game's server interface calls, reached by
// the test program through "ITestServerCalls.Default".
#include <cstring>

#include "qv_server.h"
#include "tests/server/modules/test_module.h"
#include "tests/server/support/server_game_calls.h"

namespace tsm {

namespace {

// Runs the game's server interface calls from inside the module and hands their text back to the
// test program. Run passes the held IQVServer to tsc_RunServerGameCalls; SetupServerIsHeld
// compares that same pointer with the one ObjectDLLSetup stored.
QV_HOLDER(IQVServer, g_server, kQVServerName, kQVServerVersion);

class CTestServerCalls final : public ITestServerCalls {
public:
    const char* GetClassName() const override { return "CTestServerCalls"; }
    bool Run(const ServerCallTargets& targets, char* transcript, std::uint32_t size) override {
        if (!g_server || !transcript || size == 0) return false;
        const std::string text = tsc_RunServerGameCalls(*g_server, targets);
        // Keeps one byte for the terminator, so a size of 8 holds at most 7 characters. The check
        // for size 0 above stops size - 1 from wrapping.
        const std::size_t kept = text.size() < size - 1 ? text.size() : size - 1;
        std::memcpy(transcript, text.data(), kept);
        transcript[kept] = '\0';
        return true;
    }
    bool SetupServerIsHeld() override { return g_server && SetupServer() == g_server; }
};

CTestServerCalls g_calls;
QV_REGISTER_IMPL(g_calls, kTestServerCallsName, kTestServerCallsVersion);

}  // namespace

}  // namespace tsm
