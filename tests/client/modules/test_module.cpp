// The entry points of a test client module and its ties to the test program.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qv_file_mgr.h"
#include "tests/client/modules/test_module.h"

namespace tcm {

namespace {

QV_HOLDER(ITestClientScript, g_script, kTestClientScriptName, kTestClientScriptVersion);
QV_HOLDER(IQVFileMgr, g_pFileMgr, kQVFileMgrName, kQVFileMgrVersion);

// Names the user file (in the data folder) that receives the record when the
// engine ends; unset, nothing is written.
constexpr const char* kRecordFileVariable = "QV_GAME_CALL_RECORD";

}  // namespace

CCallRecord& Record() {
    static CCallRecord record;
    return record;
}

bool Offer(const TestClientCall& call, std::uintptr_t* result, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    Record().AddV(format, arguments);
    va_end(arguments);
    std::uintptr_t ignored = 0;
    return g_script && g_script->OnCall(call, result ? result : &ignored);
}

void WriteRecordFile() {
    const char* const name = std::getenv(kRecordFileVariable);
    if (!name || !*name || !g_pFileMgr) return;
    IOutStream* out = g_pFileMgr->CreateUserFile(name);
    if (!out) return;
    const char* const text = Record().Text();
    out->Write(text, static_cast<std::uint32_t>(std::strlen(text)));
    out->Release();
}

}  // namespace tcm

QV_REGISTER_IMPL(tcm::Record(), kGameClientCallRecordName, kGameCallRecordVersion);

QV_EXPORT_SET_MASTER_DATABASE()
