/*
 * Exercises the socket wrappers with real sockets on the loopback address, so no outside network
 * is needed. The usual path is BoundLoopback for a socket with a free port, os_SendTo,
 * os_WaitReadable with a time limit, then os_ReceiveFrom. A wake handle can end such a wait from
 * elsewhere, and the last test covers address parsing and the Winsock names given to errno values.
 */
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
    // Shows that the socket starts out blocking, so the flag found below was set by the wrapper.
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

OsIPv4Address Loopback(std::uint16_t port) {
    OsIPv4Address address;
    address.bytes[0] = 127;
    address.bytes[3] = 1;
    address.port = port;
    return address;
}

// Port 0 lets the system pick a free port, and os_GetSocketName reads back which one it chose.
// Tests that run side by side therefore do not collide. The caller closes the socket.
OsSocket BoundLoopback(OsIPv4Address* bound) {
    const OsSocket socket = os_CreateUdpSocket();
    EXPECT_NE(socket, kOsInvalidSocket);
    EXPECT_TRUE(os_SetNonBlocking(socket));
    EXPECT_TRUE(os_Bind(socket, Loopback(0)));
    EXPECT_TRUE(os_GetSocketName(socket, bound));
    return socket;
}

TEST(OsSocket, DatagramsReportTheirFullLengthAndSender) {
    OsIPv4Address a;
    OsIPv4Address b;
    const OsSocket sa = BoundLoopback(&a);
    const OsSocket sb = BoundLoopback(&b);
    EXPECT_NE(a.port, 0);
    EXPECT_EQ(a.bytes[0], 127);

    std::uint8_t buffer[16];
    OsIPv4Address from;
    // Nothing has been sent yet, so the non-blocking socket fails at once instead of waiting.
    EXPECT_EQ(os_ReceiveFrom(sb, buffer, sizeof(buffer), &from), -1);
    EXPECT_TRUE(os_IsWouldBlockError(os_GetSocketError()));

    const std::uint8_t big[40] = {1, 2, 3};
    ASSERT_EQ(os_SendTo(sa, big, sizeof(big), b), 40);
    ASSERT_EQ(os_WaitReadable(sb, kOsInvalidWake, 2000), OsWaitResult::kReadable);
    // A datagram larger than the buffer shows its real length.
    EXPECT_EQ(os_ReceiveFrom(sb, buffer, sizeof(buffer), &from), 40);
    EXPECT_EQ(from, a);
    // The buffer holds the first 16 of the 40 bytes, though the returned length is larger than the
    // buffer.
    EXPECT_EQ(buffer[2], 3);

    ASSERT_EQ(os_SendTo(sa, big, 0, b), 0);
    ASSERT_EQ(os_WaitReadable(sb, kOsInvalidWake, 2000), OsWaitResult::kReadable);
    // An empty datagram is a valid message: 0 means it was received, while failure is -1.
    EXPECT_EQ(os_ReceiveFrom(sb, buffer, sizeof(buffer), &from), 0);
    os_CloseSocket(sa);
    os_CloseSocket(sb);
}

TEST(OsSocket, PortInUseWithoutReuseRefusesTheSecondBind) {
    OsIPv4Address held;
    const OsSocket first = BoundLoopback(&held);
    const OsSocket second = os_CreateUdpSocket();
    EXPECT_TRUE(os_SetReuseAddress(second, true));
    // Linux lets two UDP sockets share a port this way only if both asked for it, and the first
    // one did not.
    EXPECT_FALSE(os_Bind(second, held));
    EXPECT_TRUE(os_SetBroadcast(second, true));
    os_CloseSocket(first);
    os_CloseSocket(second);
}

TEST(OsSocket, WakeInterruptsAWaitUntilDrained) {
    const OsWakeHandle wake = os_CreateWake();
    ASSERT_NE(wake, kOsInvalidWake);
    EXPECT_EQ(os_WaitReadable(kOsInvalidSocket, wake, 0), OsWaitResult::kTimeout);
    os_SignalWake(wake);
    os_SignalWake(wake);
    EXPECT_EQ(os_WaitReadable(kOsInvalidSocket, wake, 5000), OsWaitResult::kWoken);
    // Seeing the signal does not use it up; it stays until os_DrainWake, which clears both signals
    // in one call.
    EXPECT_EQ(os_WaitReadable(kOsInvalidSocket, wake, 0), OsWaitResult::kWoken);
    os_DrainWake(wake);
    EXPECT_EQ(os_WaitReadable(kOsInvalidSocket, wake, 0), OsWaitResult::kTimeout);
    os_CloseWake(wake);
}

TEST(OsSocket, AddressesAndErrorNames) {
    std::uint8_t bytes[4];
    EXPECT_TRUE(os_ParseIPv4("10.20.30.40", bytes));
    EXPECT_EQ(bytes[3], 40);
    EXPECT_FALSE(os_ParseIPv4("1.2.3", bytes));
    EXPECT_FALSE(os_ParseIPv4("", bytes));
    EXPECT_TRUE(os_ResolveIPv4("localhost", bytes));
    EXPECT_EQ(bytes[0], 127);
    EXPECT_GE(os_ListIPv4Interfaces(nullptr, 0), 1) << "loopback at least";

    EXPECT_STREQ(os_GetSocketErrorName(EAGAIN), "WSAEWOULDBLOCK");
    EXPECT_STREQ(os_GetSocketErrorName(EMSGSIZE), "WSAEMSGSIZE");
    // Linux reports an unreachable UDP port as a refused connection, where Winsock reports a
    // reset, so the two share a name here.
    EXPECT_STREQ(os_GetSocketErrorName(ECONNREFUSED), "WSAECONNRESET");
    EXPECT_TRUE(os_IsConnectionResetError(ECONNREFUSED));
    EXPECT_STREQ(os_GetSocketErrorName(123456), "<unknown>");
}

}  // namespace
