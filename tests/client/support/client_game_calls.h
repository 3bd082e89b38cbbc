// The client interface calls a game makes on its objects, lights, the
// console, streams and compression, with what each answered, one line per
// call; "ITestClientCalls.Default" runs them inside the test client modules.
// Built into the modules and the test program, so the same calls can be run
// across the module boundary and in-process.
#pragma once

#include <cstdint>
#include <string>

#include "qv_client.h"
#include "qv_registry.h"

inline constexpr const char* kTestClientCallsName = "ITestClientCalls.Default";
inline constexpr std::uint32_t kTestClientCallsVersion = 1;

// What the calls act on: a live object and a live light of the client's.
struct ClientCallTargets {
    CQVObject* object = nullptr;
    CQVObject* light = nullptr;
};

std::string tcc_RunClientGameCalls(IQVClient& client, const ClientCallTargets& targets);

class ITestClientCalls : public IQVInterface {
public:
    // Runs the calls through the module's "IQVClient.Default" and writes
    // their transcript, cut to size and terminated; false when the module
    // holds no client interface.
    virtual bool Run(const ClientCallTargets& targets, char* transcript, std::uint32_t size) = 0;  // 1

protected:
    ~ITestClientCalls() = default;
};
