// The HTTP client of content downloads: non-blocking GETs whose callbacks
// run inside plat_HttpThink on the calling thread. Only http and https are
// fetched (redirects too), redirects are limited, and every transfer has a
// connect time-out and a stall time-out; a response whose headers pass
// 64 KiB fails. A body is handed over exactly as received: no content
// decoding. Main thread only.
#pragma once

#include <cstdint>

class CHttpRequest;

enum HttpProgressState : std::int32_t {
    // The status line has been read: the headers start to arrive.
    kHttpProgressStatusLine = 6,
    // The headers are done and a block of the body has arrived.
    kHttpProgressBody = 7,
};

class IHttpRequestListener {
public:
    // False stops the request; its completion then reports a failure.
    virtual bool OnHttpProgress(CHttpRequest* request, HttpProgressState state, const void* data,
                                std::uint64_t length, std::uint64_t received, std::uint64_t total) = 0;
    // Result 0 is success (a final status of 2xx); any refusal, network
    // failure or other final status is non-zero. The request is freed right
    // after.
    virtual void OnHttpComplete(CHttpRequest* request, std::int32_t result) = 0;

protected:
    ~IHttpRequestListener() = default;
};

struct HttpTransferLimits {
    std::uint32_t connectTimeoutMs = 10000;
    // A transfer slower than this many bytes per second for the stall time
    // is given up.
    std::uint32_t stallBytesPerSecond = 1;
    std::uint32_t stallSeconds = 30;
    std::uint32_t maxRedirects = 5;
    // Skips any proxy for these hosts (comma-separated; "*" for all).
    const char* noProxy = nullptr;
};

// Counted: the first start-up initialises the client, the last shut-down
// frees it. False when the client cannot be initialised.
bool plat_HttpStartup();
void plat_HttpShutdown();

// Starts a GET. Extra header lines are separated by "\r\n" (may be null).
// Null when the request cannot start (no client, a scheme other than http
// or https, no memory): no callback follows.
CHttpRequest* plat_HttpGet(const char* url, const char* extraHeaders, const HttpTransferLimits& limits,
                           IHttpRequestListener* listener);
// Advances every open request; callbacks run inside.
void plat_HttpThink();
// The response header text received so far.
const char* plat_HttpGetHeaders(const CHttpRequest* request);
// Ends a request before its completion; no callback follows.
void plat_HttpCancel(CHttpRequest* request);
// True when the URL names an http or https resource and holds no space or
// control character.
bool plat_HttpIsWebUrl(const char* url);
