// What the parts of a test server module share. One source set builds every
// test module; QV_TEST_SERVER_VARIANT names the way the module is made (or
// broken), and QV_TEST_SERVER_NO_SETUP leaves out "ObjectDLLSetup".
#pragma once

#include <cstdint>

#include "tests/support/call_record.h"
#include "qv_object_dll.h"
#include "tests/server/support/test_server_script.h"

namespace tsm {

enum Variant {
    kRecording,    // the whole recording module
    kNoClasses,    // no classes at all
    kNoSetup,      // no "ObjectDLLSetup" export
    kNoShell,      // registers no server shell
    kShellV3,      // its shell has version 3
    kInitFails,    // OnServerInitialized answers 5
    kNoArray,      // claims classes without an array
    kTooMany,      // claims more classes than an index holds
    kLoop,         // two classes each other's parent
    kNullEntry,    // a null entry in the class list
    kTooSmall,     // a class smaller than a game object
    kLongName,     // a class name too long for the lookup
};

inline constexpr Variant kVariant = QV_TEST_SERVER_VARIANT;

// Every call the engine made into the module, one line each, read through
// "IGameCallRecord.Server".
CCallRecord& Record();
// Records the line, then offers the call to the test program's script; true
// when the script answered it (*result then holds the answer).
bool Offer(const TestServerCall& call, std::uintptr_t* result, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// "null" or "set": pointers are recorded by presence only, so records compare
// the same from run to run.
inline const char* Shown(const void* pointer) { return pointer ? "set" : "null"; }

// The server interface "ObjectDLLSetup" received, or null before it ran.
IQVServer*& SetupServer();

// The module's class list.
ClassDef** Classes(std::uint32_t* count);

}  // namespace tsm
