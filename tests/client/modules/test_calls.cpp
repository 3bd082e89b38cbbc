// The test client modules' runner of the game's client interface calls,
// reached by the test program through "ITestClientCalls.Default".
#include <cstring>

#include "qv_client.h"
#include "tests/client/support/client_game_calls.h"

namespace tcm {

namespace {

QV_HOLDER(IQVClient, g_client, kQVClientName, kQVClientVersion);

class CTestClientCalls final : public ITestClientCalls {
public:
    const char* GetClassName() const override { return "CTestClientCalls"; }
    bool Run(const ClientCallTargets& targets, char* transcript, std::uint32_t size) override {
        if (!g_client || !transcript || size == 0) return false;
        const std::string text = tcc_RunClientGameCalls(*g_client, targets);
        const std::size_t kept = text.size() < size - 1 ? text.size() : size - 1;
        std::memcpy(transcript, text.data(), kept);
        transcript[kept] = '\0';
        return true;
    }
};

CTestClientCalls g_calls;

}  // namespace

}  // namespace tcm

QV_REGISTER_IMPL(tcm::g_calls, kTestClientCallsName, kTestClientCallsVersion);
