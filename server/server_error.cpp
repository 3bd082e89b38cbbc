/*
 * Keeps a single error in two file-local variables: each set overwrites code and text together,
 * and a text pointer obtained earlier shows whatever was formatted last.
 */
#include "server/server_error.h"

#include "core/errors/error_text.h"

namespace {

char16_t g_errorText[kServerErrorTextUnits] = {};
QVResult g_lastError = QV_OK;

}  // namespace

void sm_SetError(QVResult code, std::initializer_list<const char*> inserts) {
    sys_GetErrorText(g_errorText, kServerErrorTextUnits, code, inserts);
    g_lastError = code;
}

const char16_t* sm_GetErrorText() { return g_errorText; }

QVResult sm_GetLastError() { return g_lastError; }

void sm_ClearError() {
    g_errorText[0] = u'\0';
    g_lastError = QV_OK;
}
