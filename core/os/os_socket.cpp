#include "core/os/os_socket.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

int os_SocketStartup() { return 0; }

int os_SocketCleanup() { return 0; }

void os_ClearSocketError() { errno = 0; }

int os_GetSocketError() { return errno; }

bool os_SetNonBlocking(OsSocket socket) {
    if (socket < 0) return false;
    const int flags = ::fcntl(socket, F_GETFL);
    return flags >= 0 && ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool os_CloseSocket(OsSocket socket) { return socket >= 0 && ::close(socket) == 0; }
