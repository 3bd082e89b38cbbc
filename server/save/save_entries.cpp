// The server interface's save and restore entries.
#include "core/errors/error_report.h"
#include "files/manager/file_mgr.h"
#include "files/manager/user_file_replace.h"
#include "qv_server.h"
#include "server/manager/server_mgr.h"
#include "server/save/save_objects.h"

namespace {

constexpr const char* kSaveEntry = "IQVPhysics::SaveObjects";
constexpr const char* kRestoreEntry = "IQVPhysics::RestoreObjects";

// Gives every failed argument or save the same code, QV_ERROR, reported under the entry's name.
QVResult EntryError(const char* entry) { return sys_ReportError(kReportArgument, QV_ERROR, entry, "QV_ERROR"); }

// A list the game passes must be one the server handed out.
bool ListUsable(const ObjectList* list) {
    // A null list passes even without a server, so callers test g_pServerMgr themselves.
    return !list || (g_pServerMgr && g_pServerMgr->OwnsObjectList(reinterpret_cast<const ServerObjectList*>(list)));
}

}  // namespace

QVResult sm_SaveObjectsToFile(const char* fileName, const ObjectList* list, std::uint32_t gameFlags,
                              std::uint32_t engineFlags) {
    // Arguments are checked before the file is opened, so a bad call creates no temporary file.
    if (!g_pServerMgr || !fileName || !ListUsable(list)) return EntryError(kSaveEntry);
    CUserFileReplace file;
    if (!file.Open(fileName)) return EntryError(kSaveEntry);
    // Commit runs only after the objects were written in full; a failure of either one abandons
    // the new file.
    if (sm_SaveObjects(*file.Stream(), list, gameFlags, engineFlags) != QV_OK || !file.Commit()) {
        file.Abandon();
        return EntryError(kSaveEntry);
    }
    return QV_OK;
}

QVResult sm_SaveObjectsToStream(IOutStream* stream, const ObjectList* list, std::uint32_t gameFlags,
                                std::uint32_t engineFlags) {
    if (!stream) return EntryError(kSaveEntry);
    const QVResult result =
        g_pServerMgr && ListUsable(list) ? sm_SaveObjects(*stream, list, gameFlags, engineFlags) : QV_ERROR;
    // From here the caller's stream is released on every path, also when the server is missing or
    // the list was refused.
    stream->Release();
    return result == QV_OK ? QV_OK : EntryError(kSaveEntry);
}

QVResult sm_RestoreObjectsFromFile(const char* fileName, std::uint32_t gameFlags, std::uint32_t engineFlags) {
    // The file is not opened at all without a server, so there is no stream left to release.
    IInStream* const stream = g_pServerMgr && fileName ? GetFileMgr().OpenUserFile(fileName) : nullptr;
    if (!stream) return EntryError(kRestoreEntry);
    const QVResult result = sm_RestoreObjects(*stream, gameFlags, engineFlags);
    stream->Release();
    // The restore's own code is passed on, unlike in the save entries, so callers can tell a wrong
    // version from an unknown class.
    return result;
}

QVResult sm_RestoreObjectsFromStream(IInStream* stream, std::uint32_t gameFlags, std::uint32_t engineFlags) {
    if (!stream) return EntryError(kRestoreEntry);
    // The result is kept in a local because the stream has to outlive the restore and be released
    // before returning.
    const QVResult result = g_pServerMgr ? sm_RestoreObjects(*stream, gameFlags, engineFlags) : EntryError(kRestoreEntry);
    stream->Release();
    return result;
}
