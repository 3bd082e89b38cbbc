/*
 * Forwards the client interface's keyboard calls to the system layer and its cursor call to the
 * registered cursor, refusing null outputs with a reported error.
 */
#include "client/input/client_input_slots.h"

#include "core/errors/error_report.h"
#include "core/startup/client_globals.h"

namespace {

QV_HOLDER(IQVCursor, g_pCursor, kCursorName, kCursorVersion);

// Returns what the report returns, so callers can pass it straight on.
QVResult BadArgument(const char* operation) {
    return sys_ReportError(kReportArgument, QV_INVALIDPARAMS, operation, " ");
}

}  // namespace

QVResult cl_IsKeyDown(std::uint32_t key, bool* down) {
    if (!down) return BadArgument("CQVClient::IsKeyDown");
    *down = sys_IsKeyDown(key);
    return QV_OK;
}

QVResult cl_TranslateKey(std::uint32_t key, std::uint16_t* character) {
    if (!character) return BadArgument("CQVClient::TranslateKey");
    *character = static_cast<std::uint16_t>(sys_TranslateKey(key));
    return QV_OK;
}

IQVCursor* cl_GetCursor() { return g_pCursor; }

QVResult cl_FlushInput() {
    // Both queues and the pending messages must go, or older key presses could still arrive.
    sys_ClearKeyDowns();
    sys_ClearKeyUps();
    sys_FlushKeyMessages();
    return QV_OK;
}
