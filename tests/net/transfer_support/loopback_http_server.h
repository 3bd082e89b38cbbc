// An HTTP/1.1 server for the download tests: 127.0.0.1 on a port the system
// picks, one thread, one connection at a time, "Connection: close". Each
// route scripts a response: status, header lines, body pieces with pauses,
// an early close or a stall. It records every request's header text.
// Nothing leaves the machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct HttpRoute {
    int status = 200;
    // Extra header lines without their "\r\n" ("Location: /b").
    std::vector<std::string> headers;
    // Sent one by one, with a pause between them.
    std::vector<std::string> pieces;
    int pauseMs = 0;
    // Content-Length of the whole body is sent unless cleared.
    bool contentLength = true;
    // Closes the connection after this many body bytes.
    std::size_t closeAfter = SIZE_MAX;
    // After the headers and the first piece, sends nothing more until the
    // client goes (or the server stops).
    bool stall = false;
};

struct RecordedRequest {
    std::string path;
    std::string headers;  // the whole request head
};

class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool Running() const { return listenFd_ >= 0; }
    std::uint16_t Port() const { return port_; }
    // "http://127.0.0.1:<port>" + path.
    std::string Url(const std::string& path) const;
    // Unknown paths answer 404.
    void SetRoute(const std::string& path, const HttpRoute& route);
    std::vector<RecordedRequest> Requests() const;

private:
    void Run();
    void Serve(int fd);
    // Waits for the socket to become readable (or the stop pipe); false on
    // stop or time-out.
    bool WaitReadable(int fd, int timeoutMs) const;
    bool SendAll(int fd, const char* data, std::size_t size) const;

    int listenFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, HttpRoute> routes_;
    std::vector<RecordedRequest> requests_;
    std::thread thread_;
};
