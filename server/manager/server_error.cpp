/*
 * Routes errors to the running server's manager, which formats the text into its own buffer and
 * keeps the code beside it; each new error replaces the one before.
 */
#include "server/manager/server_error.h"

#include "core/base/wide_text.h"
#include "core/errors/error_text.h"
#include "server/manager/server_mgr.h"

void sm_SetError(QVResult code, std::initializer_list<const char*> inserts) {
    if (g_pServerMgr) g_pServerMgr->SetError(code, inserts);
}

void CServerMgr::SetError(QVResult code, std::initializer_list<const char*> inserts) {
    sys_GetErrorText(errorText_, kServerErrorTextUnits, code, inserts);
    lastError_ = code;
}

void CServerMgr::GetErrorString(char16_t* buffer, std::uint32_t count) const {
    WideStrcpy(buffer, errorText_, count);
}
