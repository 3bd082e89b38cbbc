// The game the client's console values ask for at start-up.
#include <gtest/gtest.h>

#include <string>

#include "game/client/game_start.h"

namespace {

// Runs a table of mode, world, address and port strings through ReadGameStartSettings. Accepted
// rows must give the listed mode and port; refused rows must return an error text and leave the
// settings as they were. With no mode, a world alone means a local game, and neither means no game
// at all. Two overlong strings follow the table.
TEST(GameStart, ReadsTheConsoleValuesAndRefusesWhatItCannotUse) {
    const struct {
        const char* mode;
        const char* world;
        const char* address;
        const char* port;
        bool read;
        GameMode expected;
        std::uint16_t expectedPort;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, true, GameMode::None, 0},
        {"", "", "", "", true, GameMode::None, 0},
        {nullptr, "worlds\\sample", nullptr, nullptr, true, GameMode::Local, 0},
        {"local", "worlds\\sample", nullptr, nullptr, true, GameMode::Local, 0},
        {"host", "worlds\\sample", nullptr, "27900", true, GameMode::Host, 27900},
        {"connect", nullptr, "10.0.0.2", "65535", true, GameMode::Connect, 65535},
        {"host", nullptr, nullptr, nullptr, false, GameMode::None, 0},
        {"local", "", nullptr, nullptr, false, GameMode::None, 0},
        {"Host", "worlds\\sample", nullptr, nullptr, false, GameMode::None, 0},
        {"join", nullptr, nullptr, nullptr, false, GameMode::None, 0},
        {"connect", nullptr, nullptr, "65536", false, GameMode::None, 0},
        {"connect", nullptr, nullptr, "-1", false, GameMode::None, 0},
        {"connect", nullptr, nullptr, "80x", false, GameMode::None, 0},
    };
    for (const auto& c : cases) {
        GameStartSettings settings;
        // A marker that shows both faults: a refused row must leave it standing, an accepted one
        // must replace it even when no address was given.
        settings.address = "untouched";
        std::string error;
        // Mode and port can be null, and a std::string must not be built from a null pointer.
        const std::string what = std::string(c.mode ? c.mode : "(unset)") + " " + (c.port ? c.port : "");
        ASSERT_EQ(ReadGameStartSettings(c.mode, c.world, c.address, c.port, &settings, &error), c.read) << what;
        if (!c.read) {
            EXPECT_FALSE(error.empty()) << what;
            EXPECT_EQ(settings.address, "untouched") << what;
            continue;
        }
        EXPECT_EQ(settings.mode, c.expected) << what;
        EXPECT_EQ(settings.port, c.expectedPort) << what;
        // The loopback default holds for every accepted row without an address, local games
        // included.
        EXPECT_EQ(settings.address, c.address && *c.address ? c.address : "127.0.0.1") << what;
    }
    GameStartSettings settings;
    std::string error;
    // The table accepts this call with a short world name, so the 100 characters are what gets it
    // refused.
    EXPECT_FALSE(ReadGameStartSettings("local", std::string(100, 'w').c_str(), nullptr, nullptr, &settings, &error));
    EXPECT_FALSE(ReadGameStartSettings("connect", nullptr, std::string(95, '1').c_str(), nullptr, &settings, &error));
}

}  // namespace
