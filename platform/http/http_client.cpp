// The HTTP client over libcurl's multi interface: one shared multi handle,
// one easy handle per request, everything driven from plat_HttpThink.
#include "platform/http/http_client.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Holds one transfer from plat_HttpGet until completion, cancel or the last shut-down. Copying is
// deleted because the destructor frees two raw libcurl objects, and a second owner would free them
// again.
class CHttpRequest {
public:
    CHttpRequest() = default;
    CHttpRequest(const CHttpRequest&) = delete;
    CHttpRequest& operator=(const CHttpRequest&) = delete;
    ~CHttpRequest() {
        // The easy handle goes first: libcurl does not copy the header list, so the list has to
        // outlive the handle that points to it.
        if (easy) curl_easy_cleanup(easy);
        if (headerList) curl_slist_free_all(headerList);
    }

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    IHttpRequestListener* listener = nullptr;
    std::string headers;
    std::uint64_t received = 0;
    // Set when the listener or the header limit ends the transfer. OnBody and OnHeader then refuse
    // further data without calling the listener again.
    bool stopped = false;
    // True while the easy handle sits in the multi handle, so that Detach takes it out exactly
    // once.
    bool added = false;
};

namespace {

struct HttpClient {
    std::uint32_t users = 0;
    CURLM* multi = nullptr;
    // Pointers to the requests serve callers as handles. Each request has its own allocation, so
    // they stay valid when the vector grows or another entry is erased.
    std::vector<std::unique_ptr<CHttpRequest>> requests;
};

HttpClient& Client() {
    static HttpClient client;
    return client;
}

constexpr const char* kWebSchemes = "http,https";
// The header text of one response is kept whole; a server that sends more
// than this is not serving a download.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

// Only the text is lowered, so the prefix must be given in lower case. A text shorter than the
// prefix ends the loop safely, as its terminating zero matches no prefix character.
bool StartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        char c = *text;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != *prefix) return false;
    }
    return true;
}

// Libcurl reports -1 while the length is unknown, as with a chunked response. That becomes 0, so a
// listener cannot tell an unknown total from an empty one.
std::uint64_t ContentLength(CURL* easy) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) return 0;
    return static_cast<std::uint64_t>(length);
}

// Runs inside curl_multi_perform for each block. The received count is raised before the listener
// is called, so it includes the block being handed over: blocks of 1000 and 500 bytes report 1000,
// then 1500.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* const request = static_cast<CHttpRequest*>(user);
    const std::size_t length = size * count;
    if (request->stopped) return 0;
    request->received += length;
    if (!request->listener->OnHttpProgress(request, kHttpProgressBody, data, length, request->received,
                                           ContentLength(request->easy))) {
        // A short count makes libcurl end the transfer with a write error.
        request->stopped = true;
        return 0;
    }
    return length;
}

// Libcurl passes one header line at a time, line ending included. The status line is stored before
// the listener hears of it, so plat_HttpGetHeaders already returns it inside that callback. With
// redirects, the listener gets one such call per response.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* const request = static_cast<CHttpRequest*>(user);
    const std::size_t length = size * count;
    if (request->stopped) return 0;
    const bool statusLine = length >= 5 && std::memcmp(data, "HTTP/", 5) == 0;
    // Each response of a redirect chain starts its own header block.
    if (statusLine) request->headers.clear();
    // The check comes before the append, so the text never grows past the limit: with 65500 bytes
    // held, a line of 36 still fits (65536), while one of 37 stops the request.
    if (request->headers.size() + length > kMaxHeaderBytes) {
        request->stopped = true;
        return 0;
    }
    request->headers.append(data, length);
    if (statusLine && !request->listener->OnHttpProgress(request, kHttpProgressStatusLine, nullptr, 0, 0, 0)) {
        request->stopped = true;
        return 0;
    }
    return length;
}

// Each option is set only if those before it succeeded, so one refusal makes the whole request
// fail to start instead of running with a limit or protocol rule absent.
bool Configure(CHttpRequest* request, const char* url, const HttpTransferLimits& limits) {
    CURL* const easy = request->easy;
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, url) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    // Keeps libcurl from using signals, which would act on the whole process, for its time-outs.
    ok = ok && curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kWebSchemes) == CURLE_OK;
    // Redirect targets have their own protocol list; the list above covers only the first URL.
    ok = ok && curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kWebSchemes) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(limits.maxRedirects)) == CURLE_OK;
    // HTTP errors must fail the request rather than deliver an error page.
    ok = ok && curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeoutMs)) ==
                   CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(limits.stallBytesPerSecond)) ==
                   CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stallSeconds)) == CURLE_OK;
    if (limits.noProxy) ok = ok && curl_easy_setopt(easy, CURLOPT_NOPROXY, limits.noProxy) == CURLE_OK;
    if (request->headerList) ok = ok && curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request->headerList) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEDATA, request) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_HEADERDATA, request) == CURLE_OK;
    return ok;
}

// Header lines separated by "\r\n"; empty lines are skipped.
bool AddHeaders(CHttpRequest* request, const char* extraHeaders) {
    // For "A: 1\r\n\r\nB: 2" the first line ends at 4, the next search starts and ends at 6 and
    // adds nothing, and the last line runs from 8 to the end at 12. Start then becomes 14, which
    // ends the loop.
    if (!extraHeaders) return true;
    const std::string text = extraHeaders;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        if (end > start) {
            const std::string line = text.substr(start, end - start);
            curl_slist* const grown = curl_slist_append(request->headerList, line.c_str());
            // A failed append leaves the old list intact and still owned by the request, whose
            // destructor frees it.
            if (!grown) return false;
            request->headerList = grown;
        }
        start = end + 2;
    }
    return true;
}

// Libcurl wants an easy handle out of its multi handle before either is cleaned up, so this runs
// before a request is destroyed and before the multi handle goes.
void Detach(HttpClient& client, CHttpRequest* request) {
    if (!request->added) return;
    curl_multi_remove_handle(client.multi, request->easy);
    request->added = false;
}

// Only requests still listed are touched.
void Remove(HttpClient& client, const CHttpRequest* request) {
    for (auto it = client.requests.begin(); it != client.requests.end(); ++it) {
        if (it->get() == request) {
            Detach(client, it->get());
            client.requests.erase(it);
            return;
        }
    }
}

}  // namespace

bool plat_HttpIsWebUrl(const char* url) {
    // The scheme is matched in any letter case, and a null URL is refused.
    if (!url || !(StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://"))) return false;
    // A valid URL encodes these; raw, they could end the request line.
    for (const char* c = url; *c; ++c) {
        const auto u = static_cast<unsigned char>(*c);
        // Covers the space, all control characters and DEL. The cast to unsigned matters: bytes
        // from 0x80 up would be negative as signed characters and be refused here too.
        if (u <= 0x20 || u == 0x7f) return false;
    }
    return true;
}

bool plat_HttpStartup() {
    HttpClient& client = Client();
    if (client.users == 0) {
        // A failure at either step leaves the user count at 0, so a later start-up tries again
        // from the beginning.
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return false;
        client.multi = curl_multi_init();
        if (!client.multi) {
            curl_global_cleanup();
            return false;
        }
    }
    ++client.users;
    return true;
}

void plat_HttpShutdown() {
    HttpClient& client = Client();
    // A call without a matching start-up is ignored, and only the last user goes on to the
    // clean-up.
    if (client.users == 0 || --client.users > 0) return;
    // Open requests are dropped without a completion callback. All of them leave the multi handle
    // before it is freed.
    for (const auto& request : client.requests) Detach(client, request.get());
    client.requests.clear();
    curl_multi_cleanup(client.multi);
    client.multi = nullptr;
    curl_global_cleanup();
}

CHttpRequest* plat_HttpGet(const char* url, const char* extraHeaders, const HttpTransferLimits& limits,
                           IHttpRequestListener* listener) {
    HttpClient& client = Client();
    if (!client.multi || !listener || !plat_HttpIsWebUrl(url)) return nullptr;
    // Until the request is listed, this pointer owns it, so each early return frees the easy
    // handle and the header lines gathered so far.
    auto request = std::make_unique<CHttpRequest>();
    request->listener = listener;
    request->easy = curl_easy_init();
    if (!request->easy || !AddHeaders(request.get(), extraHeaders) || !Configure(request.get(), url, limits)) {
        return nullptr;
    }
    if (curl_multi_add_handle(client.multi, request->easy) != CURLM_OK) return nullptr;
    request->added = true;
    client.requests.push_back(std::move(request));
    return client.requests.back().get();
}

void plat_HttpThink() {
    HttpClient& client = Client();
    if (!client.multi) return;
    int running = 0;
    // Does what work is possible now and returns without waiting; OnHeader and OnBody run inside
    // this call.
    curl_multi_perform(client.multi, &running);
    int left = 0;
    while (CURLMsg* const message = curl_multi_info_read(client.multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CHttpRequest* request = nullptr;
        for (const auto& candidate : client.requests) {
            if (candidate->easy == message->easy_handle) request = candidate.get();
        }
        if (!request) continue;
        // Copied out now, because the message is no longer valid once Detach removes its handle.
        auto result = static_cast<std::int32_t>(message->data.result);
        // A stopped request must not count as a success, even if libcurl ended the transfer
        // without an error.
        if (result == 0 && request->stopped) result = -1;
        // A final 3xx (no Location, or more choices) carries no file either.
        long status = 0;
        // The fail-on-error option acts only from status 400 up. So 204 stays a success here,
        // while a 304 that libcurl passed as complete becomes a failure.
        if (result == 0 && (curl_easy_getinfo(request->easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
                            status < 200 || status > 299)) {
            result = CURLE_HTTP_RETURNED_ERROR;
        }
        Detach(client, request);
        // The request is still listed during the callback, so the listener can read its headers.
        // It may also cancel it: the Remove below then finds no match and does nothing.
        request->listener->OnHttpComplete(request, result);
        Remove(client, request);
    }
}

// The text belongs to the request: the pointer holds until more header data arrives or the request
// is freed. A null request gives an empty string.
const char* plat_HttpGetHeaders(const CHttpRequest* request) { return request ? request->headers.c_str() : ""; }

// Remove only compares the pointer with the listed requests, so a request that has already
// completed is not dereferenced.
void plat_HttpCancel(CHttpRequest* request) {
    if (!request) return;
    Remove(Client(), request);
}
