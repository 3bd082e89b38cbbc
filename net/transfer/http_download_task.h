// A transfer task that fetches one archive from a web source: a GET whose
// body is written, exactly as received, to the archive's download file.
#pragma once

#include <cstdint>
#include <string>

#include "net/transfer/transfer_task.h"
#include "platform/http/http_client.h"

class CHttpDownloadTask final : public CFileTransferTask, private IHttpRequestListener {
public:
    // The body of a plain or gzip-encoded archive is at most about its size;
    // this much more is allowed for the encoding's framing.
    static std::uint64_t BodyLimit(std::uint64_t fileSize) { return fileSize + fileSize / 1024 + 1024; }

    // The gzip request header is always sent, whatever the flag says. Holds
    // a use of the HTTP client for its whole life.
    CHttpDownloadTask(const char* url, const char* destination, std::uint64_t fileSize, bool gzip,
                      const HttpTransferLimits& limits);
    ~CHttpDownloadTask() override;

    // State 1 and the GET. A request that cannot start fails at once with
    // error 3, so that the next source is tried.
    void Start();
    // Lets the HTTP client work on all of its requests.
    void Think() override;

    const std::string& GetUrl() const { return url_; }
    const std::string& GetHeaderText() const { return headerText_; }
    std::int32_t GetResult() const { return result_; }

private:
    bool OnHttpProgress(CHttpRequest* request, HttpProgressState state, const void* data, std::uint64_t length,
                        std::uint64_t received, std::uint64_t total) override;
    void OnHttpComplete(CHttpRequest* request, std::int32_t result) override;

    std::string url_;
    CWin32WriteFile file_;
    std::string headerText_;
    std::int32_t result_ = 0;
    bool gzip_ = true;
    bool clientStarted_ = false;
    std::uint64_t bodyLimit_ = 0;
    std::uint64_t bodyBytes_ = 0;
    HttpTransferLimits limits_;
    CHttpRequest* request_ = nullptr;
};
