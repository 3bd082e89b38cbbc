/*
 * Serves scripted HTTP responses from a background thread, one connection after another. The
 * constructor opens a stop pipe and a loopback listener and then starts the thread, which accepts
 * a client, reads its request head, records it and plays back the route set for that path. Routes
 * and recorded requests are shared with the test thread under one mutex, while the descriptors are
 * set before the thread starts and closed after it ends. Waits for a client's data and pauses
 * between pieces also watch the pipe, so the destructor can end them early.
 */
#include "loopback_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {

// No single step of a test exchange waits longer than this.
constexpr int kStepTimeoutMs = 10000;

// Codes outside this list get a filler word; the status number is still the route's own.
const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

}  // namespace

// On failure it returns before listenFd_ is set and no thread starts, so Running() reports false.
LoopbackHttpServer::LoopbackHttpServer() {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one; getsockname then writes the chosen port back into
    // the same address.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return;
    }
    port_ = ntohs(address.sin_port);
    listenFd_ = fd;
    // Started last, because Run reads the descriptors without a lock.
    thread_ = std::thread([this] { Run(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    if (wakeWrite_ >= 0) {
        // Nobody reads this byte, so the pipe stays readable and every later wait sees the stop
        // too.
        const char stop = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeWrite_, &stop, 1);
    }
    // The join comes before the closes, or the thread could poll a descriptor that is already
    // closed or reused.
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) ::close(listenFd_);
    if (wakeRead_ >= 0) ::close(wakeRead_);
    if (wakeWrite_ >= 0) ::close(wakeWrite_);
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackHttpServer::SetRoute(const std::string& path, const HttpRoute& route) {
    std::lock_guard<std::mutex> guard(mutex_);
    routes_[path] = route;
}

std::vector<RecordedRequest> LoopbackHttpServer::Requests() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return requests_;
}

bool LoopbackHttpServer::WaitReadable(int fd, int timeoutMs) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeoutMs);
    // Stop wins over waiting data. A hang-up or an error counts as readable, so the caller's next
    // recv reports the end of the connection.
    return ready > 0 && (fds[1].revents & POLLIN) == 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

bool LoopbackHttpServer::SendAll(int fd, const char* data, std::size_t size) const {
    while (size > 0) {
        // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that
        // has gone into an error return; without it SIGPIPE would end the test process.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

void LoopbackHttpServer::Run() {
    while (WaitReadable(listenFd_, -1)) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        Serve(fd);
        ::close(fd);
    }
}

void LoopbackHttpServer::Serve(int fd) {
    std::string head;
    char buffer[2048];
    // The head may arrive in several reads, so the end mark is searched in all that has been
    // gathered.
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (head.size() > 65536 || !WaitReadable(fd, kStepTimeoutMs)) return;
        const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
        if (got <= 0) return;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, which gives two characters from 4: "/a". A
    // query string stays part of the path.
    const std::size_t pathStart = head.find(' ');
    const std::size_t pathEnd = pathStart == std::string::npos ? pathStart : head.find(' ', pathStart + 1);
    const std::string path =
        pathEnd == std::string::npos ? std::string() : head.substr(pathStart + 1, pathEnd - pathStart - 1);
    // The route is copied under the lock and played without it, so a slow response does not block
    // SetRoute or Requests.
    HttpRoute route;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // The + 2 keeps the line end of the last header and drops the blank line.
        requests_.push_back({path, head.substr(0, head.find("\r\n\r\n") + 2)});
        const auto found = routes_.find(path);
        if (found != routes_.end()) {
            route = found->second;
        } else {
            route.status = 404;
            route.pieces = {"not found"};
        }
    }
    // Counts the full body even when closeAfter will cut it, so the client sees fewer bytes than
    // were announced.
    std::size_t bodySize = 0;
    for (const std::string& piece : route.pieces) bodySize += piece.size();
    std::string response = "HTTP/1.1 " + std::to_string(route.status) + " " + Reason(route.status) + "\r\n";
    for (const std::string& line : route.headers) response += line + "\r\n";
    if (route.contentLength) response += "Content-Length: " + std::to_string(bodySize) + "\r\n";
    response += "Connection: close\r\n\r\n";
    if (!SendAll(fd, response.data(), response.size())) return;
    std::size_t sent = 0;
    for (std::size_t i = 0; i < route.pieces.size(); ++i) {
        if (i > 0 && route.pauseMs > 0) {
            // A pause ends early only when the server stops.
            pollfd wake = {wakeRead_, POLLIN, 0};
            if (::poll(&wake, 1, route.pauseMs) != 0) return;
        }
        std::string piece = route.pieces[i];
        // With pieces of 4 and 4 bytes and closeAfter 6, the second is cut to 2 and the connection
        // closes. The return below keeps sent under closeAfter on each new round, so the
        // subtraction cannot wrap. A value of 0 sends headers only.
        if (sent + piece.size() > route.closeAfter) piece.resize(route.closeAfter - sent);
        if (!SendAll(fd, piece.data(), piece.size())) return;
        sent += piece.size();
        if (sent >= route.closeAfter) return;
        if (route.stall) {
            // Hold the connection until the client gives up on it.
            while (WaitReadable(fd, kStepTimeoutMs)) {
                if (::recv(fd, buffer, sizeof(buffer), 0) <= 0) return;
            }
            return;
        }
    }
}
