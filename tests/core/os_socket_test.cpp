#include "core/os/os_socket.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(OsSocket, WrappersOverBsdSockets) {
    EXPECT_EQ(os_SocketStartup(), 0);
    const OsSocket socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_NE(socket, kOsInvalidSocket);
    EXPECT_EQ(::fcntl(socket, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_TRUE(os_SetNonBlocking(socket));
    EXPECT_NE(::fcntl(socket, F_GETFL) & O_NONBLOCK, 0);
    char byte;
    EXPECT_LT(::recv(socket, &byte, 1, 0), 0);
    EXPECT_EQ(os_GetSocketError(), EAGAIN);
    os_ClearSocketError();
    EXPECT_EQ(os_GetSocketError(), 0);
    EXPECT_TRUE(os_CloseSocket(socket));
    EXPECT_FALSE(os_CloseSocket(kOsInvalidSocket));
    EXPECT_FALSE(os_SetNonBlocking(kOsInvalidSocket));
    EXPECT_EQ(os_SocketCleanup(), 0);
}

}  // namespace
