// Socket start-up and the few socket calls the engine wraps; everything else
// is plain BSD sockets.
#pragma once

using OsSocket = int;
inline constexpr OsSocket kOsInvalidSocket = -1;

// Nothing to start or stop here; both return 0 (success).
int os_SocketStartup();
int os_SocketCleanup();
// Clears the calling thread's last socket error.
void os_ClearSocketError();
// The calling thread's last socket error (0 for none).
int os_GetSocketError();
bool os_SetNonBlocking(OsSocket socket);
bool os_CloseSocket(OsSocket socket);
