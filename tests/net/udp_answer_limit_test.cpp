// The table that limits answers to queries and pings per source address.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "net/udp/udp_answer_limit.h"

namespace {

using Address = std::array<std::uint8_t, 4>;

constexpr std::uint32_t kPerSecond = 32;
constexpr std::uint32_t kSlots = 4096;

// Asks the given number of times at one instant and counts the grants. It goes on after a refusal,
// so refused requests reach the table too.
std::uint32_t AnswersFor(CUdpAnswerLimit& limit, const Address& address, std::uint32_t asked, std::uint32_t now) {
    std::uint32_t answered = 0;
    for (std::uint32_t i = 0; i < asked; ++i) answered += limit.Allow(address.data(), now) ? 1 : 0;
    return answered;
}

}  // namespace

// Forged sources, many more than the table has slots, within one second:
// an honest address still gets its answers.
TEST(UdpAnswerLimit, AForgedSourceFloodLeavesHonestAddressesTheirShare) {
    CUdpAnswerLimit limit;
    limit.SetLimits(kPerSecond, kSlots);
    constexpr std::uint32_t kNow = 5000;
    // 20480 different sources for 4096 slots. The index is spread over the last three bytes: 20479
    // becomes 0, 79, 255.
    for (std::uint32_t i = 0; i < 5 * kSlots; ++i) {
        const Address forged = {10, static_cast<std::uint8_t>(i >> 16), static_cast<std::uint8_t>(i >> 8),
                                static_cast<std::uint8_t>(i)};
        AnswersFor(limit, forged, 1, kNow);
    }
    const Address honest = {192, 0, 2, 7};
    // Only 10 ms later, so the answer cannot come from a new second having begun.
    EXPECT_EQ(AnswersFor(limit, honest, 1, kNow + 10), 1u);
}

TEST(UdpAnswerLimit, OneAddressGetsItsShareEachSecondAcrossTheClocksWrap) {
    struct Case {
        const char* name;
        std::uint32_t start;
    };
    // The second start lies 512 ms before the 32-bit clock wraps, so start + 999 reads as 487. The
    // limit must go by the elapsed difference, not by comparing raw times.
    const Case cases[] = {{"from zero", 0}, {"across the wrap", 0xFFFFFE00u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CUdpAnswerLimit limit;
        limit.SetLimits(kPerSecond, kSlots);
        const Address address = {127, 0, 0, 1};
        EXPECT_EQ(AnswersFor(limit, address, 3 * kPerSecond, c.start), kPerSecond);
        EXPECT_EQ(AnswersFor(limit, address, 1, c.start + 999), 0u) << "still the same second";
        EXPECT_EQ(AnswersFor(limit, address, 3 * kPerSecond, c.start + 1000), kPerSecond) << "a new second";
    }
    CUdpAnswerLimit none;
    // A limit of zero refuses even the first request.
    none.SetLimits(0, kSlots);
    const Address address = {127, 0, 0, 1};
    EXPECT_EQ(AnswersFor(none, address, 1, 0), 0u);
}
