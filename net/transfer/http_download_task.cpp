/*
 * Streams one HTTP response body into the download file and turns the outcome into a task state.
 * Start issues the GET with this object as listener, and Think lets the client make progress and
 * call back. OnHttpProgress writes the body pieces, and OnHttpComplete closes the file and settles
 * between done and failed.
 */
#include "net/transfer/http_download_task.h"

#include "core/os/os_time.h"

// For a file of 1048576 bytes the body limit is 1048576 + 1024 + 1024 = 1050624.
CHttpDownloadTask::CHttpDownloadTask(const char* url, const char* destination, std::uint64_t fileSize, bool,
                                     const HttpTransferLimits& limits)
    : CFileTransferTask(destination, static_cast<std::uint32_t>(fileSize)),
      url_(url ? url : ""),
      bodyLimit_(BodyLimit(fileSize)),
      limits_(limits) {
    clientStarted_ = plat_HttpStartup();
}

CHttpDownloadTask::~CHttpDownloadTask() {
    // The request goes first, since it calls back into this object and its file.
    if (request_) plat_HttpCancel(request_);
    file_.Close();
    if (clientStarted_) plat_HttpShutdown();
}

void CHttpDownloadTask::Start() {
    state_ = kTaskStarting;
    startTime_ = os_GetTimeMS();
    const char* const headers = gzip_ ? "Accept-Encoding: gzip\r\n" : "";
    request_ = clientStarted_ ? plat_HttpGet(url_.c_str(), headers, limits_, this) : nullptr;
    if (!request_) Fail(kTaskErrorHttp);
}

void CHttpDownloadTask::Think() { plat_HttpThink(); }

bool CHttpDownloadTask::OnHttpProgress(CHttpRequest* request, HttpProgressState state, const void* data,
                                       std::uint64_t length, std::uint64_t, std::uint64_t) {
    if (state_ == kTaskFailed) return false;
    if (state == kHttpProgressStatusLine) {
        headerText_ = plat_HttpGetHeaders(request);
        return true;
    }
    if (state != kHttpProgressBody) return true;
    if (state_ == kTaskStarting) state_ = kTaskRunning;
    if (!file_.IsOpen() && !file_.Open(fileName_, false)) {
        Fail(kTaskErrorOpen);
        return false;
    }
    // Counted before the write, so the piece that passes the limit never reaches the disk.
    bodyBytes_ += length;
    // A source that sends more than the archive could need only fills the disk.
    if (bodyBytes_ > bodyLimit_ || length > UINT32_MAX || !file_.Write(data, static_cast<std::uint32_t>(length))) {
        Fail(kTaskErrorReadWrite);
        return false;
    }
    bytesDone_ += static_cast<std::uint32_t>(length);
    AddSample(static_cast<std::uint32_t>(length), os_GetTimeMS());
    return true;
}

void CHttpDownloadTask::OnHttpComplete(CHttpRequest*, std::int32_t result) {
    // The request is over, so the destructor must not cancel it.
    request_ = nullptr;
    result_ = result;
    // A task that already failed keeps its own error.
    if (state_ == kTaskFailed) {
        file_.Close();
        return;
    }
    if (result != 0) {
        file_.Close();
        Fail(kTaskErrorHttp);
        return;
    }
    // An empty body still replaces what an earlier attempt left.
    if (!file_.IsOpen() && !file_.Open(fileName_, false)) {
        Fail(kTaskErrorOpen);
        return;
    }
    // Closing can still fail, and then the file does not count as complete.
    state_ = file_.Close() ? kTaskDone : kTaskFailed;
    if (state_ == kTaskFailed) error_ = kTaskErrorReadWrite;
}
