/*
 * Gets the server module out of the mounted content as a path on disk and has the class manager
 * load it from there. The flag saying whether that path is an extracted copy travels with it, and
 * both failures leave through one helper.
 */
#include "server/classes/server_module.h"

#include "core/errors/error_report.h"
#include "core/modules/bm_module.h"
#include "core/modules/bm_module_copy.h"
#include "files/manager/file_mgr.h"
#include "server/classes/class_mgr.h"
#include "server/manager/server_error.h"

namespace {

// The error is stored on the server before it is reported, and the caller gets the result of the
// report call.
QVResult Fail(QVResult code) {
    sm_SetError(code, {kServerModuleFile});
    return sys_ReportError(kReportFailure, code, "LoadServerObjects", kServerModuleFile);
}

bool ExtractFromContent(const char* name, char* buffer, std::uint32_t size, bool* copied) {
    return GetFileMgr().ExtractFile(name, buffer, size, copied);
}

}  // namespace

QVResult LoadServerObjects(CClassMgr& classes) {
    char path[kModulePathChars] = "";
    bool copied = false;
    if (!bm_ExtractModule(ExtractFromContent, kServerModuleFile, path, sizeof(path), &copied)) {
        return Fail(QV_ERRORCOPYINGFILE);
    }
    if (!classes.LoadObjectDLL(path, copied)) return Fail(QV_INVALIDOBJECTDLL);
    return QV_OK;
}
