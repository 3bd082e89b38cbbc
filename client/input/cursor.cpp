/*
 * Implements the cursor interface on top of the platform backend. Loading takes a name through the
 * file manager to a disk file, decodes its bytes into an image and has the backend make a cursor,
 * which the game then holds as a handle. The visibility mode is the object's one piece of state;
 * it is applied to the system's show counter when it changes, when forced and on each refresh.
 */
#include "client/input/cursor.h"

#include <vector>

#include "client/input/cursor_file.h"
#include "core/memory/owned.h"
#include "core/os/os_path.h"
#include "core/os/win32_file.h"
#include "core/startup/input_backends.h"
#include "files/manager/file_mgr.h"

namespace {

constexpr const char* kCursorClassName = "CQVCursor";
constexpr std::uint32_t kModeHidden = 0;
constexpr std::uint32_t kModeShown = 1;

CQVCursor g_cursor;
QV_REGISTER_IMPL(g_cursor, kCursorName, kCursorVersion);

// The whole file, when it is small enough to be a cursor.
bool ReadDiskFile(const char* path, std::vector<std::uint8_t>* bytes) {
    CWin32ReadFile file;
    if (!file.Open(path)) return false;
    const std::uint64_t size = file.GetSize();
    // Checked before the buffer is sized, so a huge file costs no memory.
    if (size > kCursorFileMaxBytes) return false;
    bytes->resize(static_cast<std::size_t>(size));
    // An empty file counts as read here; cursor_ReadFile then refuses it as too short.
    return size == 0 || file.Read(bytes->data(), static_cast<std::uint32_t>(size));
}

// The image of the named file, read from a disk file the file manager makes
// available (a temporary copy of an archive member is deleted on every path).
QVResult ReadCursorImage(const char* fileName, CursorImage* image) {
    char path[kOsMaxPath];
    bool copied = false;
    if (!GetFileMgr().ExtractFile(fileName, path, sizeof(path), &copied)) return QV_FILENOTFOUND;
    std::vector<std::uint8_t> bytes;
    const bool read = ReadDiskFile(path, &bytes);
    // The copy goes before the bytes are judged, so a failed read or a damaged image leaves none
    // behind.
    if (copied) GetFileMgr().DeleteFile(path);
    if (!read || !cursor_ReadFile(bytes.data(), bytes.size(), image)) return QV_ERROR;
    return QV_OK;
}

}  // namespace

CQVCursor& cursor_GetCursor() { return g_cursor; }

const char* CQVCursor::GetClassName() const { return kCursorClassName; }

void CQVCursor::ApplyVisibility(std::uint32_t mode) {
    IPlatformCursor* const backend = sys_GetCursorBackend();
    if (!backend) return;
    if (mode == kModeHidden) {
        // The backend returns the counter after each step: from 1 the calls give 0 and then -1,
        // which ends the loop. One call is made even when the cursor is hidden already.
        while (backend->ShowCursor(false) >= 0) {
        }
    } else if (mode == kModeShown) {
        // From -2 the calls give -1 and then 0, where the cursor shows.
        while (backend->ShowCursor(true) < 0) {
        }
    }
}

QVResult CQVCursor::SetCursorMode(std::uint32_t mode, bool force) {
    if (IsCursorModeAvailable(mode) != QV_YES) return QV_UNSUPPORTED;
    // Applying an unchanged mode would push the counter one step further, for example from -1 to
    // -2, so it is skipped unless forced.
    if (mode != mode_ || force) {
        ApplyVisibility(mode);
        mode_ = mode;
    }
    return QV_OK;
}

QVResult CQVCursor::GetCursorMode(std::uint32_t* mode) {
    if (!mode) return QV_INVALIDPARAMS;
    *mode = mode_;
    return QV_OK;
}

// Each number is accepted; one other than 0 or 1 is stored as the mode but leaves the counter
// alone.
QVResult CQVCursor::IsCursorModeAvailable(std::uint32_t) { return QV_YES; }

QVResult CQVCursor::LoadCursorFromFile(const char* fileName, CursorHandle** out) {
    if (!out) return QV_INVALIDPARAMS;
    *out = nullptr;
    // The output is already null by now, so this and later failures leave no stale handle with the
    // caller.
    if (!fileName) return QV_INVALIDPARAMS;
    CursorImage image;
    const QVResult read = ReadCursorImage(fileName, &image);
    if (read != QV_OK) return read;
    IPlatformCursor* const backend = sys_GetCursorBackend();
    // Without a backend this is 0 and the load fails, so the backend is known to exist further
    // down.
    const PlatformCursorHandle cursor = backend ? backend->CreateCursor(image) : 0;
    if (!cursor) return QV_ERROR;
    QVOwned<CursorHandle> handle = qv_MakeOwned<CursorHandle>();
    if (!handle) {
        // Nothing else holds the new cursor yet, so it would leak if it were not destroyed here.
        backend->DestroyCursor(cursor);
        return QV_OUTOFMEMORY;
    }
    handle->cursor = cursor;
    *out = handle.release();
    return QV_OK;
}

QVResult CQVCursor::FreeCursor(CursorHandle* cursor) {
    if (!cursor) return QV_OK;
    IPlatformCursor* const backend = sys_GetCursorBackend();
    if (backend && cursor->cursor) backend->DestroyCursor(cursor->cursor);
    // Takes ownership of the raw handle back to destroy it; the caller's pointer is invalid
    // afterwards.
    QVOwned<CursorHandle>{cursor}.reset();
    return QV_OK;
}

QVResult CQVCursor::SetCursor(CursorHandle* cursor) {
    IPlatformCursor* const backend = sys_GetCursorBackend();
    if (!cursor || !cursor->cursor || !backend) return QV_INVALIDPARAMS;
    backend->SetCursor(cursor->cursor);
    return QV_OK;
}

QVResult CQVCursor::RefreshCursor() {
    // Applied even though the mode is unchanged, because the system's counter may have moved
    // meanwhile.
    ApplyVisibility(mode_);
    return QV_OK;
}
