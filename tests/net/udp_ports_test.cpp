// Client ports, host texts and the session record's socket address.
#include <gtest/gtest.h>

#include <cstring>

#include "core/base/random.h"
#include "net/udp/udp_address.h"
#include "net/udp/udp_ports.h"

// Checks how a client picks its local port, how host text becomes an address, and how an address
// maps to the socket record. Port choice starts from the range and the MRU held in UdpClientPorts,
// and a retry goes on from the MRU the previous call stored. An MRU of 0 takes a random path, so
// it is tested with a fixed seed instead of a table row.
TEST(UdpClientPorts, FirstPortTable) {
    struct Case {
        const char* name;
        UdpClientPorts ports;
        std::int32_t first;
        std::int32_t mruAfter;
        bool changed;
    };
    const Case cases[] = {
        {"no client port", {0, 5, 7000}, 0, 7000, false},
        {"range 1 keeps the MRU", {7000, 1, 7003}, 7000, 7003, false},
        {"MRU -1 starts at the first port", {7000, 5, -1}, 7000, -1, false},
        {"MRU at the last port wraps to the first", {7000, 5, 7004}, 7000, 7000, true},
        {"MRU inside the range moves on", {7000, 5, 7001}, 7002, 7002, true},
        {"MRU outside the range starts over", {7000, 5, 9000}, 7000, 7000, true},
        {"range past 65535 stops there", {65534, 10, 65535}, 65534, 65534, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UdpClientPorts ports = c.ports;
        // Starting from the opposite of the expected flag makes a call that leaves it unwritten
        // fail.
        bool changed = !c.changed;
        EXPECT_EQ(udp_FirstClientPort(ports, &changed), c.first);
        EXPECT_EQ(ports.mru, c.mruAfter);
        EXPECT_EQ(changed, c.changed);
    }
}

TEST(UdpClientPorts, RandomStartIsSeededAndLeavesTheMru) {
    UdpClientPorts ports{7000, 5, 0};
    rnd_Seed(1234);
    bool changed = true;
    // With an MRU of 0 the start is drawn from the seeded generator. The MRU stays 0, so the
    // second call draws again and the same seed must repeat the port.
    const std::int32_t first = udp_FirstClientPort(ports, &changed);
    EXPECT_GE(first, 7000);
    EXPECT_LE(first, 7004);
    EXPECT_EQ(ports.mru, 0);
    EXPECT_FALSE(changed);
    rnd_Seed(1234);
    EXPECT_EQ(udp_FirstClientPort(ports, &changed), first);
}

TEST(UdpClientPorts, NextPortWalksTheRangeThenGivesUp) {
    UdpClientPorts walking{7000, 3, -1};
    bool changed = false;
    // The second argument counts attempts. With an MRU of -1 the port is first plus attempt: 1
    // gives 7001, 2 gives 7002, and 3 equals the range, which ends the walk with 0.
    EXPECT_EQ(udp_NextClientPort(walking, 1, &changed), 7001);
    EXPECT_EQ(udp_NextClientPort(walking, 2, &changed), 7002);
    EXPECT_EQ(udp_NextClientPort(walking, 3, &changed), 0);
    EXPECT_EQ(walking.mru, -1);

    // Each attempt steps on from the stored MRU: 7001 to 7002, then from the last port back to
    // 7000. Attempt 3 still gives 0, because the count ends the walk, not the position.
    UdpClientPorts mru{7000, 3, 7001};
    EXPECT_EQ(udp_NextClientPort(mru, 1, &changed), 7002);
    EXPECT_TRUE(changed);
    EXPECT_EQ(udp_NextClientPort(mru, 2, &changed), 7000);
    EXPECT_EQ(mru.mru, 7000);
    EXPECT_EQ(udp_NextClientPort(mru, 3, &changed), 0);
}

TEST(UdpAddressText, HostAndPortTable) {
    struct Case {
        const char* text;
        bool ok;
        std::uint8_t bytes[4];
        std::uint16_t port;
    };
    const Case cases[] = {
        {"127.0.0.1:5000", true, {127, 0, 0, 1}, 5000},
        {"10.1.2.3", true, {10, 1, 2, 3}, 27888},
        {"localhost:9", true, {127, 0, 0, 1}, 9},
        // Malformed dotted text is refused, never read as the broadcast
        // address or resolved in shorthand.
        {"1.2.3", false, {}, 0},
        {"1.2.3.4.5", false, {}, 0},
        {"256.0.0.1", false, {}, 0},
        {"1.2.3.4:0", false, {}, 0},
        {"1.2.3.4:65536", false, {}, 0},
        {"1.2.3.4:12ab", false, {}, 0},
        {"1.2.3.4:", false, {}, 0},
        {":5000", false, {}, 0},
        {"", false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        UdpAddress address;
        // No row expects port 1, so it shows whether a call wrote the port.
        address.port = 1;
        ASSERT_EQ(udp_BuildSockaddrFromString(c.text, &address), c.ok);
        if (!c.ok) {
            EXPECT_EQ(address.port, 1u) << "a refusal leaves the address alone";
            continue;
        }
        EXPECT_EQ(std::memcmp(address.bytes, c.bytes, 4), 0);
        EXPECT_EQ(address.port, c.port);
    }
}

TEST(UdpAddressText, SockaddrRecordLayout) {
    UdpAddress address;
    const std::uint8_t ip[4] = {192, 168, 7, 9};
    std::memcpy(address.bytes, ip, 4);
    address.port = 27888;  // 0x6CF0
    // The record starts uninitialised, so the eight trailing zeros compared below must come from
    // the call.
    std::uint8_t record[kUdpSockaddrBytes];
    udp_AddressToSockaddr(address, record);
    // The family 2 is stored low byte first, the port high byte first.
    const std::uint8_t expected[kUdpSockaddrBytes] = {2, 0, 0x6C, 0xF0, 192, 168, 7, 9, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(record, expected, sizeof(record)), 0);
    UdpAddress back;
    ASSERT_TRUE(udp_AddressFromSockaddr(record, &back));
    EXPECT_EQ(back, address);
    record[0] = 23;
    EXPECT_FALSE(udp_AddressFromSockaddr(record, &back));

    char text[kUdpAddressTextSize];
    udp_FormatAddress(address, text, sizeof(text));
    EXPECT_STREQ(text, "192.168.7.9:27888");
}
