// Addresses of UDP peers: parsing "host[:port]" texts, the dotted forms the
// messages print, and the 16-byte socket-address record that session
// records carry.
#pragma once

#include <cstdint>

#include "core/os/os_socket.h"

using UdpAddress = OsIPv4Address;

inline constexpr std::uint32_t kUdpSockaddrBytes = 16;
// "255.255.255.255:65535" and its terminator.
inline constexpr std::uint32_t kUdpAddressTextSize = 22;

// A host as dotted IPv4 text or a name to resolve. Text made only of digits
// and dots that is not a valid dotted address is refused, not resolved.
bool udp_ResolveHost(const char* host, std::uint8_t bytes[4]);
// "host[:port]": the host before the first colon, the port after it (27888
// without a colon). False when the host does not resolve or the port is not
// a number in 1-65535.
bool udp_BuildSockaddrFromString(const char* text, UdpAddress* address);
// A port text in 1-65535, digits only.
bool udp_ParsePort(const char* text, std::uint16_t* port);

// "%d.%d.%d.%d" and "%d.%d.%d.%d:%d".
void udp_FormatIp(const UdpAddress& address, char* buffer, std::uint32_t size);
void udp_FormatAddress(const UdpAddress& address, char* buffer, std::uint32_t size);

// The IPv4 socket-address layout: family 2 (little-endian 16 bits), the
// port in network order, the four address bytes, eight zero bytes.
void udp_AddressToSockaddr(const UdpAddress& address, std::uint8_t bytes[kUdpSockaddrBytes]);
bool udp_AddressFromSockaddr(const std::uint8_t bytes[kUdpSockaddrBytes], UdpAddress* address);
