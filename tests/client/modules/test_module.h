// What the parts of a test client module share. One source set builds every
// test module; QV_TEST_CLIENT_VARIANT names the way the module is made.
#pragma once

#include <cstdint>

#include "tests/client/support/test_client_script.h"
#include "tests/support/call_record.h"

namespace tcm {

enum Variant {
    kRecording,         // the whole recording module
    kNoInstanceHandle,  // registers no "IInstanceHandleClient.Default"
};

inline constexpr Variant kVariant = QV_TEST_CLIENT_VARIANT;

// Every call the engine made into the module, one line each, read through
// "IGameCallRecord.Client".
CCallRecord& Record();
// Records the line, then offers the call to the test program's script; true
// when the script answered it (*result then holds the answer).
bool Offer(const TestClientCall& call, std::uintptr_t* result, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// "null" or "set": pointers are recorded by presence only, so records compare
// the same from run to run.
inline const char* Shown(const void* pointer) { return pointer ? "set" : "null"; }
// Writes the record to the user file named by QV_GAME_CALL_RECORD, when set.
void WriteRecordFile();

}  // namespace tcm
