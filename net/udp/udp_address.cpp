/*
 * Turns text into IPv4 addresses and ports, and addresses back into text or a 16-byte
 * socket-address record. udp_BuildSockaddrFromString splits its text at the first colon, gives the
 * second half to udp_ParsePort and the first to udp_ResolveHost, and writes the caller's address
 * only when both succeed. The two record functions mirror each other's byte layout. No state is
 * kept between calls.
 */
#include "net/udp/udp_address.h"

#include <cstdio>
#include <cstring>

#include "net/udp/udp_wire.h"

namespace {

constexpr std::uint32_t kHostTextSize = 256;
constexpr std::uint16_t kFamilyIPv4 = 2;

// Also true for an empty text, which udp_ResolveHost has refused before it asks.
bool IsNumericText(const char* text) {
    for (const char* c = text; *c; ++c) {
        if ((*c < '0' || *c > '9') && *c != '.') return false;
    }
    return true;
}

}  // namespace

bool udp_ResolveHost(const char* host, std::uint8_t bytes[4]) {
    if (!host || !*host) return false;
    if (os_ParseIPv4(host, bytes)) return true;
    // A malformed dotted address ("1.2.3") is no host name; the resolver
    // would read it in an old shorthand as some other address.
    if (IsNumericText(host)) return false;
    return os_ResolveIPv4(host, bytes);
}

bool udp_ParsePort(const char* text, std::uint16_t* port) {
    if (!text || !*text) return false;
    std::uint32_t value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + static_cast<std::uint32_t>(*c - '0');
        // Testing after each digit keeps the value from overflowing: it is at most 65535 * 10 + 9
        // = 655359 here.
        if (value > 65535) return false;
    }
    if (value == 0) return false;
    if (port) *port = static_cast<std::uint16_t>(value);
    return true;
}

bool udp_BuildSockaddrFromString(const char* text, UdpAddress* address) {
    if (!text || !address) return false;
    char host[kHostTextSize];
    const char* colon = std::strchr(text, ':');
    const std::size_t hostLength = colon ? static_cast<std::size_t>(colon - text) : std::strlen(text);
    // At most 255 characters, which leaves room for the terminator.
    if (hostLength == 0 || hostLength >= sizeof(host)) return false;
    std::memcpy(host, text, hostLength);
    host[hostLength] = 0;

    UdpAddress result;
    result.port = kUdpDefaultPort;
    // The port is checked before the host, so a bad port costs no name lookup.
    if (colon && !udp_ParsePort(colon + 1, &result.port)) return false;
    if (!udp_ResolveHost(host, result.bytes)) return false;
    *address = result;
    return true;
}

void udp_FormatIp(const UdpAddress& address, char* buffer, std::uint32_t size) {
    if (!buffer || !size) return;
    std::snprintf(buffer, size, "%d.%d.%d.%d", address.bytes[0], address.bytes[1], address.bytes[2],
                  address.bytes[3]);
}

void udp_FormatAddress(const UdpAddress& address, char* buffer, std::uint32_t size) {
    if (!buffer || !size) return;
    std::snprintf(buffer, size, "%d.%d.%d.%d:%d", address.bytes[0], address.bytes[1], address.bytes[2],
                  address.bytes[3], address.port);
}

void udp_AddressToSockaddr(const UdpAddress& address, std::uint8_t bytes[kUdpSockaddrBytes]) {
    std::memset(bytes, 0, kUdpSockaddrBytes);
    bytes[0] = kFamilyIPv4 & 0xFF;
    bytes[1] = kFamilyIPv4 >> 8;
    // High byte first: port 27888 is 0x6CF0 and is stored as 6C F0.
    bytes[2] = static_cast<std::uint8_t>(address.port >> 8);
    bytes[3] = static_cast<std::uint8_t>(address.port & 0xFF);
    std::memcpy(bytes + 4, address.bytes, 4);
}

bool udp_AddressFromSockaddr(const std::uint8_t bytes[kUdpSockaddrBytes], UdpAddress* address) {
    if (!bytes || !address) return false;
    // Only the family is checked; the eight bytes after the address are not read.
    if ((bytes[0] | (bytes[1] << 8)) != kFamilyIPv4) return false;
    address->port = static_cast<std::uint16_t>((bytes[2] << 8) | bytes[3]);
    std::memcpy(address->bytes, bytes + 4, 4);
    return true;
}
