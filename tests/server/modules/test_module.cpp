// The entry points of a test server module and its ties to the test program.
#include <cstdarg>
#include <cstdio>

#include "qv_object_dll.h"
#include "tests/server/modules/test_module.h"

namespace tsm {

namespace {

// Connects the engine's calls into the module with the test program. ObjectDLLSetup hands out the
// class list and keeps the server pointer, while Offer records each call and then lets the script
// answer it.
QV_HOLDER(ITestServerScript, g_script, kTestServerScriptName, kTestServerScriptVersion);

}  // namespace

// Built on first use, so static initializers in other sources can reach it in any order.
CCallRecord& Record() {
    static CCallRecord record;
    return record;
}

bool Offer(const TestServerCall& call, std::uintptr_t* result, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    Record().AddV(format, arguments);
    va_end(arguments);
    std::uintptr_t ignored = 0;
    // Without a script the line is still recorded and the caller's default answer stands.
    return g_script && g_script->OnCall(call, result ? result : &ignored);
}

IQVServer*& SetupServer() {
    static IQVServer* server = nullptr;
    return server;
}

}  // namespace tsm

QV_REGISTER_IMPL(tsm::Record(), kGameServerCallRecordName, kGameCallRecordVersion);

QV_EXPORT_SET_MASTER_DATABASE()

#ifndef QV_TEST_SERVER_NO_SETUP
QV_MODULE_EXPORT ClassDef** ObjectDLLSetup(std::uint32_t* classCount, IQVServer* server, std::uint32_t* unused) {
    std::uint32_t count = 0;
    ClassDef** const classes = tsm::Classes(&count);
    *classCount = count;
    if (unused) *unused = 0;
    tsm::SetupServer() = server;
    tsm::Record().Add("ObjectDLLSetup %u %s", count, tsm::Shown(server));
    return classes;
}
#endif
