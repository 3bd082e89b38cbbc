// How a test program steers the test client modules: the program registers
// a script as "ITestClientScript.Default", and the modules hand it every call
// the engine makes into their client shell and instance handle, once the
// call is recorded. The script may call engine operations from there, as a
// game would, and may answer the calls that return something.
#pragma once

#include <cstdint>

#include "qv_registry.h"

inline constexpr const char* kTestClientScriptName = "ITestClientScript.Default";
inline constexpr std::uint32_t kTestClientScriptVersion = 1;

class CQVObject;
class IQVMessageReader;

// One call into a test module, with its arguments. Unused fields are null
// or zero.
struct TestClientCall {
    // The slot's operation ("OnKeyDown", "OnEngineInitialized").
    const char* name = "";
    CQVObject* object = nullptr;
    IQVMessageReader* message = nullptr;
    // The record the slot carries: the render mode, the touch record, the
    // play-sound info, the print record, the parsed command, the position
    // or rotation; or the output of a query slot.
    void* pointer = nullptr;
    // A second record: the GUID of OnEngineInitialized.
    void* second = nullptr;
    // A name the slot carries (world, filter).
    const char* text = nullptr;
    // The numeric argument: a flag, a force.
    double number = 0.0;
    // Codes and values: event code and value, key and repeat, tracker,
    // the two sender words of ProcessPacket, a filter parameter index.
    std::uint32_t words[2] = {0, 0};
};

class ITestClientScript : public IQVInterface {
public:
    // True answers the call with *result: the code of OnEngineInitialized,
    // the answer of the filter queries. False keeps the module's default.
    virtual bool OnCall(const TestClientCall& call, std::uintptr_t* result) = 0;  // 1

protected:
    ~ITestClientScript() = default;
};
