// How a test program steers the test server modules: the program registers
// a script as "ITestServerScript.Default", and the modules hand it every call
// the engine makes into their shell and their game objects, once the call is
// recorded. The script may call engine operations from there, as a game
// would, and may answer the calls that return something.
#pragma once

#include <cstdint>

#include "qv_registry.h"

inline constexpr const char* kTestServerScriptName = "ITestServerScript.Default";
inline constexpr std::uint32_t kTestServerScriptVersion = 1;

class CServerClient;
class IQVMessageReader;

// One call into a test module, with its arguments. Unused fields are null
// or zero.
struct TestServerCall {
    // The operation: a shell's ("OnAddClient") or a game object's
    // ("OnUpdate", "construct").
    const char* name = "";
    // For a game object, the label of the type that built it ("Base").
    const char* label = "";
    // The game object of an object operation.
    void* object = nullptr;
    CServerClient* client = nullptr;
    IQVMessageReader* message = nullptr;
    // The create info, property list, other object, message data or
    // write message.
    void* pointer = nullptr;
    // The numeric argument: a flag, a seed, seconds, a creation kind, a value.
    double number = 0.0;
    // Message ids and the two sender words of ProcessPacket.
    std::uint32_t words[2] = {0, 0};
};

class ITestServerScript : public IQVInterface {
public:
    // True answers the call with *result: the code of OnServerInitialized
    // and ProcessPacket, the CGameObject* of OnClientEnterWorld, the
    // acceptance of OnPreCreate. False keeps the module's default (0, null,
    // accepted).
    virtual bool OnCall(const TestServerCall& call, std::uintptr_t* result) = 0;  // 1

protected:
    ~ITestServerScript() = default;
};

// The test modules' own calls into the engine: a test program asks a module
// to run, as a game would, a fixed set of server interface calls through the
// module's registry, and compares the transcript with the same set run in
// the program itself.
inline constexpr const char* kTestServerCallsName = "ITestServerCalls.Default";
inline constexpr std::uint32_t kTestServerCallsVersion = 1;

class CQVObject;

// What the calls act on: a live object, a live light and a live client.
struct ServerCallTargets {
    CQVObject* object = nullptr;
    CQVObject* light = nullptr;
    CServerClient* client = nullptr;
};

class ITestServerCalls : public IQVInterface {
public:
    // Runs the calls through the module's "IQVServer.Default" and writes
    // their transcript, cut to size and terminated; false when the module
    // holds no server interface.
    virtual bool Run(const ServerCallTargets& targets, char* transcript, std::uint32_t size) = 0;  // 1
    // Whether "ObjectDLLSetup" received the interface the module's registry
    // holds.
    virtual bool SetupServerIsHeld() = 0;  // 2

protected:
    ~ITestServerCalls() = default;
};
