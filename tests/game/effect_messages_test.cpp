// What reaches the client from anyone: special-effect messages and
// datagrams outside a connection are read only when whole and in range.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/memory/owned.h"
#include "game/client/effect_messages.h"
#include "net/messages/message_factory.h"
#include "qv_message.h"

namespace {

// One value and the number of bits it is written with; a message is built from a list of these.
struct Field {
    std::uint32_t value;
    std::uint32_t bits;
};

QVRef<IQVMessageReader> MessageOf(const std::vector<Field>& fields) {
    const QVRef<IQVMessageWriter> writer = QVRef<IQVMessageWriter>::Share(CreateServerMessageWriter());
    for (const Field& field : fields) writer->WriteBits(field.value, field.bits);
    return QVRef<IQVMessageReader>::Share(writer->Read());
}

// Carries the float's exact bits, so NaN and infinity reach the reader unchanged.
Field FloatField(float value) { return {std::bit_cast<std::uint32_t>(value), 32}; }

// A whole effect message has 8 bits of id and three floats of 32 bits, 104 bits together.
std::vector<Field> Effect(std::uint32_t id, float x, float y, float z) {
    return {{id, 8}, FloatField(x), FloatField(y), FloatField(z)};
}

TEST(EffectMessage, IsReadOnlyWhenWholeAndInReach) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<Field> cut = Effect(1, 0, 0, 400);
    // Takes one bit off the last float, leaving 103 bits; the longer message below has 105.
    cut.back().bits = 31;
    std::vector<Field> longer = Effect(1, 0, 0, 400);
    longer.push_back({0, 1});
    // The reach includes its limit: 65536 is accepted in both directions and 65537 is refused. NaN
    // needs a case of its own because comparisons with it are false, so a plain test for too large
    // a value would let it pass.
    const struct {
        const char* what;
        std::vector<Field> fields;
        bool read;
    } cases[] = {
        {"the pickup taken", Effect(1, 0.0f, 0.0f, 400.0f), true},
        {"at the edge of reach", Effect(1, -65536.0f, 65536.0f, 0.0f), true},
        {"an unknown effect", Effect(2, 0.0f, 0.0f, 400.0f), false},
        {"not a number", Effect(1, nan, 0.0f, 0.0f), false},
        {"infinite", Effect(1, 0.0f, 0.0f, -inf), false},
        {"out of reach", Effect(1, 0.0f, 65537.0f, 0.0f), false},
        {"cut", cut, false},
        {"too long", longer, false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QVRef<IQVMessageReader> reader = MessageOf(c.fields);
        const std::optional<EffectMessage> effect = ReadEffectMessage(*reader);
        ASSERT_EQ(effect.has_value(), c.read);
        // For a refused message the check above has already said everything, and there is no value
        // to look into.
        if (!effect) continue;
        EXPECT_EQ(effect->effect, 1u);
        EXPECT_EQ(effect->position.x, std::bit_cast<float>(c.fields[1].value));
        EXPECT_EQ(effect->position.z, std::bit_cast<float>(c.fields[3].value));
    }
}

// Takes the length apart from the name, so that a packet can claim a length its bytes don't have.
std::vector<Field> HostInfoPacket(std::uint32_t players, std::uint32_t most, const std::string& world,
                                  std::uint32_t length) {
    std::vector<Field> fields = {{0x48, 8}, {players, 8}, {most, 8}, {length, 8}};
    // Goes through an unsigned byte because char may be signed: 0xE9 would otherwise widen to
    // 0xFFFFFFE9 instead of 0xE9.
    for (const char c : world) fields.push_back({static_cast<std::uint8_t>(c), 8});
    return fields;
}

// States the true length of the name, 12 for "worlds\\annex".
std::vector<Field> HostInfoPacket(std::uint32_t players, std::uint32_t most, const std::string& world) {
    return HostInfoPacket(players, most, world, static_cast<std::uint32_t>(world.size()));
}

TEST(HostInfoPacket, IsReadOnlyWhenWholeAndInRange) {
    std::vector<Field> wrongId = HostInfoPacket(1, 8, "worlds\\annex");
    wrongId[0].value = 0x49;
    std::vector<Field> trailing = HostInfoPacket(1, 8, "worlds\\annex");
    trailing.push_back({0, 1});
    // 63 characters is the longest name accepted; one more is refused.
    const std::string longest(63, 'w');
    // The room must be from 1 to 64 and the players no more than the room. For the six letters of
    // "worlds", a stated length of 7 asks for a byte that isn't there, and 5 leaves one over; both
    // are refused, since the name must end exactly where the packet does.
    const struct {
        const char* what;
        std::vector<Field> fields;
        bool read;
    } cases[] = {
        {"a host of the annex", HostInfoPacket(1, 8, "worlds\\annex"), true},
        {"full, the longest name", HostInfoPacket(64, 64, longest), true},
        {"more players than room", HostInfoPacket(9, 8, "worlds\\annex"), false},
        {"no room", HostInfoPacket(0, 0, "worlds\\annex"), false},
        {"too much room", HostInfoPacket(1, 65, "worlds\\annex"), false},
        {"no name", HostInfoPacket(1, 8, ""), false},
        {"a name too long", HostInfoPacket(1, 8, longest + "w"), false},
        {"a name longer than its packet", HostInfoPacket(1, 8, "worlds", 7), false},
        {"a name shorter than its packet", HostInfoPacket(1, 8, "worlds", 5), false},
        {"a control character", HostInfoPacket(1, 8, "worlds\n"), false},
        {"a byte above ASCII", HostInfoPacket(1, 8, "w\xE9"), false},
        {"another packet", wrongId, false},
        {"a trailing bit", trailing, false},
        {"only an id", {{0x48, 8}}, false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QVRef<IQVMessageReader> reader = MessageOf(c.fields);
        const std::optional<HostInfo> info = ReadHostInfoPacket(*reader);
        ASSERT_EQ(info.has_value(), c.read);
        if (!info) continue;
        // The expected values come from the packet's own fields: 1 is the players, 2 the room and
        // 3 the length of the name.
        EXPECT_EQ(info->players, c.fields[1].value);
        EXPECT_EQ(info->mostPlayers, c.fields[2].value);
        EXPECT_EQ(info->world.size(), c.fields[3].value);
    }
}

}  // namespace
